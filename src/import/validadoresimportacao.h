#pragma once
#include "documents/issregras.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class TImportacao;
class TLinhaImportacao;

// The small record validators the importers share. Look-ups are kept for the
// run (TImportacao::Cache).

// A SITUACAOTRIB row with that code that generates a debit: kind 1 for
// situation 1 or 3 (issued), kind 2 for situation 2 (received).
bool verificaCST(TImportacao &run, int codigo, int tipo);
// A tax-situation code the notes of that kind accept (the note windows'
// list: situation 1 or 3 for issued notes, 2 or 3 for received ones).
bool validaCST(TImportacao &run, int codigo, TTipoNotaISS tipo);
// A CNAE row with that code (a whole number).
bool validaItemLista(TImportacao &run, int codigo);
// services + products and the total, each rounded to 2 places, differ by at most 0.01.
bool validaValoresNota(double servicos, double produtos, double total);
// The text holds at least one digit.
bool validaInscMunicipal(const QString &texto);
// CADASTRO has the party; otherwise logs "[ LINHA - n] - [TABLE] role não
// cadastrado (CNPJ: 00.000.000/0000-00)." (CPF for other lengths), counts
// the line as ignored and returns false.
bool existeCadastro(TLinhaImportacao &l, const QString &documento, const QString &papel, const QString &tabela);

// A row of the table whose columns equal the values (bound, never spliced)
// exists; its PDT_CNPJCPF goes to cnpjExistente.
using TCondicoesNota = QList<std::pair<QString, QVariant>>;
bool ExisteNotaIgualSemMesmoTomador(TImportacao &run, const QString &tabela, const TCondicoesNota &condicoes,
                                    QString &cnpjExistente);

// A row of the table whose columns equal the values (bound) exists.
bool ExisteComCondicoes(TImportacao &run, const QString &tabela, const TCondicoesNota &condicoes);
// The highest value of the column among those rows plus one; 1 when none.
int ProximoCodigo(TImportacao &run, const QString &tabela, const QString &campo, const TCondicoesNota &condicoes);
