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

// The one rule for what a file we write may hold: no control character
// but tab, CR and LF (no C0, DEL or C1 code), no half of a surrogate pair
// and no U+FFFE/U+FFFF. XML readers refuse them; text readers show garbage.
// A surrogate unit counts here: whether it is half of a whole pair is for
// the routines below, which see its neighbour.
inline bool CaractereProibido(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
    if (c < 0x7F) return false;
    if (c <= 0x9F) return true;
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}
// The first UTF-16 unit of s the rule refuses (a broken surrogate pair
// included), or -1.
qsizetype PrimeiroCaractereProibido(QStringView s);
enum class TQuebrasTexto { Mantem, Espaco };
// s with those characters dropped, but a separator code (vertical tab, form
// feed, field separators, NEL) between two words becomes a space. Espaco is for a value that must stay on
// its line (an element on its line, a fixed-width field, a report cell): a
// line break (CR LF taken as one) or a tab becomes one space.
QString TextoGravavel(const QString &s, TQuebrasTexto quebras = TQuebrasTexto::Mantem);
