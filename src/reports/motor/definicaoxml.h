#pragma once
#include "definicao.h"
#include <QByteArray>
#include <atomic>
#include <memory>

struct TEspera;

// Stored report definitions: our own XML, <relatorio versao="1">. Callbacks
// are not stored (fixed reports set them in code); event scripts are.
inline constexpr int VersaoDefinicaoXML = 1;

QByteArray DefinicaoParaXML(const TRelatorio &relatorio);
// Throws ERelatorio with a Portuguese message for a template of the older
// program ("object pp..." text or binary "TPF0"), which cannot be converted,
// for a newer version, for broken XML and for one past the limits below.
// cancelado (optional): looked at while reading; set, the read stops with
// ETarefaCancelada.
std::unique_ptr<TRelatorio> DefinicaoDeXML(const QByteArray &xml, const std::atomic<bool> *cancelado = nullptr);
// The same read on a worker of its own while the calling thread waits in the
// job service's wait (the current TLeituraCancelavel, a wait window's
// "Cancelar", stops it): a large template never holds the window.
std::unique_ptr<TRelatorio> DefinicaoDeXMLEmEspera(const QByteArray &xml);

// A definition is outside input: its size, its nesting and its number of XML
// elements are checked in one flat pass before any tree is built. Far beyond
// any report a person designs, far below what a stack or the memory holds.
inline constexpr qsizetype TamanhoMaximoDefinicao = 8 * 1024 * 1024;
inline constexpr int ProfundidadeMaximaDefinicao = 64;
inline constexpr int ElementosMaximosDefinicao = 50000;
// Throws ERelatorio naming what is too large (see DefinicaoDeXML); the size
// alone for a file not read yet.
void ConfereTamanhoDefinicao(qint64 tamanho);
void ConfereLimitesDefinicao(const QByteArray &xml, const std::atomic<bool> *cancelado = nullptr);
// True for the older program's template formats.
bool FormatoAntigoDefinicao(const QByteArray &dados);
