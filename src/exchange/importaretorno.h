#pragma once
#include "memtable.h"
#include <QString>
#include <QStringList>
#include <functional>

class TConexao;
class TDicionarioClass;

// Reading the server's sections out of a reply or a receipt file.
namespace secoes {

// One column line of a debit / receivable section: `<ROW NAME="value"/>`.
// The name runs from the 6th character of the trimmed line to the first "=";
// the value from after the first double quote that follows the "=" up to the
// line's last three characters. Throws Exception on a line of another shape.
void linhaColuna(const QString &linha, QString *nome, QString *valor);

// The column lines of a section that starts at the line that, trimmed, is
// <TAG> and ends at the line that, trimmed, is </TAG>. False when absent;
// throws when it has no end.
bool colunasSecao(const QStringList &linhas, const QString &tag, QStringList *nomes, QStringList *valores);

// The n lines after the first line that, trimmed, is <TAG>; false when
// absent; throws when the reply ends before them.
bool linhasSecao(const QStringList &linhas, const QString &tag, int n, QStringList *out);

// Bank-name rule: the text after the first double quote, less the line's last 3 characters.
QString valorNome(const QString &linha);

// A decimal text of a section ("1.234,56" / "1.234.56") as a number, by the
// rule for numbers from outside (Formats::ExigeValorExterno): unreadable,
// not finite or past an amount column throws EConvertError naming the text.
double numero(const QString &valor);
// The date of dd/MM/yyyy [hh:mm:ss]; throws when it does not convert.
QDate data(const QString &valor);
// h:m[:s] as a time; throws when it does not convert.
QTime hora(const QString &valor);

} // namespace secoes

// Offline import of a receipt file's sections, in one transaction on the
// given connection: receivables, bank, account, payment-slip layout,
// company, protocol stamps and the protocol row. Rolls back and rethrows on
// any error. memo receives the lines for the window's log.
// tabelas: NFANULADA, NFEMITIDA, NFRECEBIDA, DESPESAS (memory tables).
void GeraBoletoLOCAL(const QStringList &linhas, const QList<const TMemTable *> &tabelas, const QString &protocolo,
                     const QString &emissorNFSe, TConexao *db, const std::function<void(const QString &)> &memo);

// The receipt file's lines as text for the XML parser: every "&" becomes
// "E", then every "<>" and "</>" is removed.
QString TextoXmlArquivoRetorno(const QStringList &linhas);

// The whole processing of one receipt file (what "Processar" does).
void ProcessaArquivoRetorno(const QString &arquivo, TConexao *db, const std::function<void(const QString &)> &memo);
