/*
 * Filters addresses before the desktop opens them. Only absolute http or https URLs with a host
 * are accepted, plus the program's own manual file.
 */
#include "enderecoweb.h"
#include <QDir>
#include <QFileInfo>

bool EnderecoWebPermitido(const QString &endereco) {
    const QUrl url(endereco.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString esquema = url.scheme();   // QUrl keeps it in lower case
    return esquema == QLatin1String("http") || esquema == QLatin1String("https");
}

QUrl UrlManual(const QString &endereco, const QString &manualLocal) {
    const QString e = endereco.trimmed();
    if (EnderecoWebPermitido(e)) return QUrl(e, QUrl::StrictMode);
    // A local path is accepted only when the manual path is set, the address is absolute, both
    // paths match after cleanPath and the file exists. For example, "/a/b/../manual.pdf" matches
    // "/a/manual.pdf".
    if (!manualLocal.isEmpty() && QDir::isAbsolutePath(e) &&
        QDir::cleanPath(e) == QDir::cleanPath(manualLocal) && QFileInfo::exists(e))
        return QUrl::fromLocalFile(e);
    return {};
}
