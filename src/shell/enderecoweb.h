#pragma once
#include <QString>
#include <QUrl>

// An address that came from the database or the network (the manual link
// the city hall's refresh may set) is opened on the desktop only as a web
// page: an absolute http or https address with a host. Anything else
// (file:, javascript:, a relative path, an empty text) is refused.
bool EnderecoWebPermitido(const QString &endereco);

// What the help action opens for that address: the web page, or the
// program's own manual file when the address names it and it exists;
// an empty URL when the address is refused.
QUrl UrlManual(const QString &endereco, const QString &manualLocal);
