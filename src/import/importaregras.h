#pragma once
#include "validadoresimportacao.h"
#include <QDate>
#include <QString>
#include <QStringList>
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

// A whole number written as such: blanks in front are skipped, anything
// after the digits (a trailing blank too) fails with the conversion's message.
int InteiroEstrito(const QString &texto);

// Field n read for a column: named for the error text, then converted.
QString TextoCampo(TLinhaImportacao &l, int n, const QString &tabela, const QString &coluna);   // cut
double NumeroCampo(TLinhaImportacao &l, int n, const QString &coluna);                          // strict
QDate DataCampo(TLinhaImportacao &l, int n, const QString &coluna);   // dd/MM/yyyy, a time part accepted

// The update question of a note: the prefix, the number, ", Série: ", the series and "?".
QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie);
// The write of a row from its line (a note, a month's expenses, a year's
// information). Made at the point the line looks its row up: whether the key
// (bound, never spliced) is stored already, and the update or the insert
// statement (kept for the run as "<TABELA>:ATUALIZA" or "<TABELA>:INSERE")
// with the key bound. The importer binds the other columns on Comando and
// writes it with Grava or GravaAposPergunta.
class TGravacaoLinha {
public:
    TGravacaoLinha(TLinhaImportacao &l, const QString &tabela, const TCondicoesNota &chave, const QString &atualiza,
                   const QString &insere);
    bool Existe() const { return m_existe; }
    TQuery &Comando() { return m_comando; }
    // Writes the row and counts it as updated or inserted.
    void Grava();
    // A new note is inserted; an existing one is updated when the update
    // question (asked when due) allows it, else the line is logged with
    // `ignorada` and counted as ignored. With a key, the note's fate is
    // recorded under it for its item lines.
    void GravaAposPergunta(const QString &pergunta, const QString &ignorada, const QString &destino = QString());

private:
    TLinhaImportacao &m_linha;
    QString m_tabela;
    TCondicoesNota m_chave;
    bool m_existe;
    TQuery &m_comando;
};
// Counts a written row as updated or inserted.
void ContaGravacao(TLinhaImportacao &l, bool atualizou);

// The taxpayer declared the month of the date (any row of DECLARACAOMOV,
// whatever its flags). An unreadable date raises the conversion's error.
bool DeclaracaoNoMes(TImportacao &run, const QString &cnpj, const QString &dataTexto);

// The warning "Campo <coluna> da Tabela de <tabela> está Vazio" with the line's index (from 0),
// shown once the file's transaction has ended.
void MensagemCampoVazio(TImportacao &run, const QString &coluna, const QString &tabela, int indice);
