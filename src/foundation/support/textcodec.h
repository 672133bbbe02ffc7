#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

// Windows-1252 is the city hall's and the RPS files' encoding.
// A character outside it is written as "?".
QByteArray toWin1252(const QString &s);
// The same, appended to out.
void appendWin1252(QByteArray &out, QStringView s);
// The same bytes written at p, which has room for s.size() bytes; gives the end.
char *escreveWin1252(char *p, QStringView s);
QString fromWin1252(const QByteArray &b);
// Every character of s has a Windows-1252 byte (none would be lost in toWin1252).
bool representavelWin1252(const QString &s);
// Outside text files: UTF-8 when they are valid UTF-8, else Windows-1252.
QString decodeImportText(const QByteArray &b);
