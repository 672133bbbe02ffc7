#pragma once
#include "definicao.h"
#include <QByteArray>
#include <memory>

// Stored report definitions: our own XML, <relatorio versao="1">. Callbacks
// are not stored (fixed reports set them in code); event scripts are.
inline constexpr int VersaoDefinicaoXML = 1;

QByteArray DefinicaoParaXML(const TRelatorio &relatorio);
// Throws ERelatorio with a Portuguese message for a template of the older
// program ("object pp..." text or binary "TPF0"), which cannot be converted,
// for a newer version and for broken XML.
std::unique_ptr<TRelatorio> DefinicaoDeXML(const QByteArray &xml);
// True for the older program's template formats.
bool FormatoAntigoDefinicao(const QByteArray &dados);
