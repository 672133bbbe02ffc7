#include "backupinterno.h"

namespace BackupInterno {

namespace {

// A UTF-16 unit XML 1.0 refuses, a surrogate only when it is not half of a
// whole pair (i is its place in s).
bool unidadeRecusada(QStringView s, qsizetype i) {
    const char16_t c = s[i].unicode();
    if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
    if (c < 0xD800) return false;
    if (QChar::isHighSurrogate(c)) return !(i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()));
    if (QChar::isLowSurrogate(c)) return !(i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()));
    // Past the surrogates, only U+FFFE and U+FFFF are refused, so U+FFFD passes.
    return c == 0xFFFE || c == 0xFFFF;
}

int valorHexa(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

} // namespace

bool precisaCodificar(QStringView s) {
    // Text already starting with the marker is encoded as well; otherwise decoding would drop that
    // unit and read its backslashes as escapes.
    if (!s.isEmpty() && s[0] == kMarcaCodificado) return true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // The range test skips the call for most units, since only those below 0x20 or from 0xD800
        // up can be refused.
        if ((c < 0x20 || c >= 0xD800) && unidadeRecusada(s, i)) return true;
    }
    return false;
}

QString codificaTexto(QStringView s) {
    QString r;
    r.reserve(s.size() + 8);
    r += kMarcaCodificado;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\') r += QLatin1String("\\\\");
        else if (unidadeRecusada(s, i)) r += QStringLiteral("\\u%1").arg(uint(s[i].unicode()), 4, 16, QLatin1Char('0'));
        else r += s[i];
    }
    return r;
}

bool decodificaTexto(QString &s) {
    if (s.isEmpty() || s[0] != kMarcaCodificado) return true;
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s[i] != u'\\') {
            r += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == u'\\') {
            r += u'\\';
            ++i;
            continue;
        }
        // A lone trailing backslash, or fewer than four units after it, returns false and leaves s
        // as it was.
        if (i + 5 >= s.size() || s[i + 1] != u'u') return false;
        int u = 0;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const int h = valorHexa(s[k].unicode());
            if (h < 0) return false;
            u = u * 16 + h;
        }
        r += QChar(char16_t(u));
        i += 5;
    }
    // s is replaced only when the whole string decoded.
    s = std::move(r);
    return true;
}

qsizetype primeiroByteInvalidoXml(QByteArrayView b) {
    const auto *p = reinterpret_cast<const uchar *>(b.data());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
            ++i;
            continue;
        }
        // The length of the sequence and the least value it may hold (no
        // overlong forms).
        int k;
        char32_t v, minimo;
        // For C3 A9, k=2 and v=3, then (3<<6)|0x29 = 0xE9, which is at least 0x80 and so accepted.
        // For C0 80, v=0 is overlong and refused.
        if ((c & 0xE0) == 0xC0) k = 2, v = c & 0x1F, minimo = 0x80;
        else if ((c & 0xF0) == 0xE0) k = 3, v = c & 0x0F, minimo = 0x800;
        else if ((c & 0xF8) == 0xF0) k = 4, v = c & 0x07, minimo = 0x10000;
        else return i;
        // A sequence cut off at the end is reported at its first byte.
        if (i + k > n) return i;
        for (int j = 1; j < k; ++j) {
            if ((p[i + j] & 0xC0) != 0x80) return i;
            v = (v << 6) | (p[i + j] & 0x3F);
        }
        if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return i;
        i += k;
    }
    return -1;
}

} // namespace BackupInterno
