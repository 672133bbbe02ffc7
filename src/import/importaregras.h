#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

class TImportacao;
class TLinhaImportacao;
class TQuery;

// Pieces shared by the importers of entry and cancelled notes, registers,
// expenses and yearly information.

// The field a refused line names in its error text, and why it was refused.
struct TFalhaCampo {
    int campo = 0;
    QString coluna;
    QString mensagem;
};
using TVerificacao = std::optional<TFalhaCampo>;
// Ends the line with its per-line error text.
[[noreturn]] void Falha(TLinhaImportacao &l, const TFalhaCampo &f);

// The per-line error text of the line's table for an error caught inside an
// importer (a part of the line that must not undo the rest).
QString TextoErroLinha(TLinhaImportacao &l, const QString &tabela, const std::exception &e);

// A whole number written as such: blanks in front are skipped, anything
// after the digits (a trailing blank too) fails with the conversion's message.
int InteiroEstrito(const QString &texto);

// Field n read for a column: named for the error text, then converted.
QString TextoCampo(TLinhaImportacao &l, int n, const QString &tabela, const QString &coluna);   // cut
double NumeroCampo(TLinhaImportacao &l, int n, const QString &coluna);                          // strict
QDate DataCampo(TLinhaImportacao &l, int n, const QString &coluna);   // dd/MM/yyyy, a time part accepted

// The update question of a note: the prefix, the number, ", Série: ", the series and "?".
QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie);
// Writes a note: a new one is inserted; an existing one is updated when the
// update question (asked when due) allows it, else the line is logged with
// `ignorada` and counted as ignored. With a key, the note's fate is recorded
// under it for its item lines.
void GravaNota(TLinhaImportacao &l, TQuery &g, bool existe, const QString &pergunta, const QString &ignorada,
               const QString &chave = QString());
// Counts a written row as updated or inserted.
void ContaGravacao(TLinhaImportacao &l, bool atualizou);

// The taxpayer declared the month of the date (any row of DECLARACAOMOV,
// whatever its flags). An unreadable date raises the conversion's error.
bool DeclaracaoNoMes(TImportacao &run, const QString &cnpj, const QString &dataTexto);

// The warning "Campo <coluna> da Tabela de <tabela> está Vazio" with the line's index (from 0).
void MensagemCampoVazio(const QString &coluna, const QString &tabela, int indice);
