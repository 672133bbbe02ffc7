#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// How values are taken out of the city hall's replies and receipt files, and
// the small number-text routines the reply import uses. Pure text work.
namespace retorno {

// Lines of a reply: CR LF, CR or LF ends a line; a final line needs no end.
QStringList linhas(const QString &texto);
// The reply's bytes (Windows-1252) as lines.
QStringList linhasDe(const QByteArray &bytes);

// Quoted-value rule on one line: between the first and second double quote;
// all after a lone quote; empty without quotes.
QString pegaApenasoValor(const QString &linha);
// Quoted-value rule on a list of lines: the first line equal to "<NAME>"
// ignoring case, then from there the first one equal to it exactly; the
// value comes from the line after it (empty when it is the last line).
QString ConsultaValoresLinhas(const QStringList &linhas, const QString &nome);
// Whole-line rule: the line after the first line that, trimmed, is "<NAME>";
// an invalid variant when there is none (or when it is the last line).
QVariant ConsultaValor(const QStringList &linhas, const QString &nome);

bool IsDigit(const QString &texto);
QString SoNumero(const QString &texto);
QString TrocaVirgulaPorPonto(const QString &texto);
QString ApenasVirgulaDaCentena(const QString &texto);

// Trailing blanks and control characters removed (what a status text shows).
QString trimRight(const QString &s);

} // namespace retorno
