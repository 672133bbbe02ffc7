/*
 * Converts to and from Windows-1252 and decodes imported text, each call building a stateless Qt
 * converter of its own.
 */
#include "textcodec.h"
#include <QStringDecoder>
#include <QStringEncoder>

QByteArray toWin1252(const QString &s) {
    QStringEncoder enc("windows-1252", QStringConverter::Flag::Stateless);
    return enc.encode(s);
}

QString fromWin1252(const QByteArray &b) {
    QStringDecoder dec("windows-1252", QStringConverter::Flag::Stateless);
    return dec.decode(b);
}

bool representavelWin1252(const QString &s) {
    QStringEncoder enc("windows-1252", QStringConverter::Flag::Stateless);
    const QByteArray b = enc.encode(s);
    // Decoding the bytes back and comparing also refuses any character the encoding did not give
    // back unchanged.
    return !enc.hasError() && fromWin1252(b) == s;
}

QString decodeImportText(const QByteArray &b) {
    QByteArray body = b;
    // A UTF-8 byte-order mark is dropped before either decoding.
    if (body.startsWith("\xEF\xBB\xBF")) body = body.mid(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString s = utf8.decode(body);
    // One invalid UTF-8 sequence sends the whole body to Windows-1252.
    if (!utf8.hasError()) return s;
    return fromWin1252(body);
}
