#pragma once
#include "importacao.h"

// Item lines of issued (EI / 21), received (RI / 31) and entry (NI / 41)
// notes. An item follows its own note's fate in this run (TImportacao::Destino
// under ChaveNFEmitida, ChaveNFRecebida or ChaveNFEntrada): the items of a
// note refused or whose update was declined are skipped. An item whose note
// had no line in this run follows the last update answer.
void InsereItensEmitidos20(TLinhaImportacao &l);
void InsereItensRecebidos20(TLinhaImportacao &l);
void InsereItensEntrada20(TLinhaImportacao &l);

// The key the entry-note importer records its note's fate under.
QString ChaveNFEntrada(const QString &cnpj, const QString &serieCortada, qlonglong numero);
