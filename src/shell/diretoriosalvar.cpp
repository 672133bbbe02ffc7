/*
 * Normalises a chosen folder path: it is trimmed, converted to forward slashes and stripped of
 * trailing slashes, while a lone "/" is kept.
 */
#include "diretoriosalvar.h"
#include <QDir>

QString DiretorioEscolhido(const QString &pasta) {
    QString p = QDir::fromNativeSeparators(pasta.trimmed());
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}
