#pragma once
#include "importacao.h"

// Issued (E / 20) and received (R / 30) note headers.

// Field numbers of a header's values, by layout and note kind.
struct TCamposNota {
    int total, servicos, iss, cfps, base, baseRF, issRF, produtos;
};
TCamposNota CamposNota(TLayoutImportacao layout, bool emitida);

void InsereNFEmitida20(TLinhaImportacao &l);
void InsereNFRecebida20(TLinhaImportacao &l);

// The keys their items find them by in TImportacao::Destino.
QString ChaveNFEmitida(const QString &cnpj, const QString &serieCortada, qlonglong numero);
QString ChaveNFRecebida(const QString &cnpj, const QString &serieCortada, qlonglong numero, const QString &emissor);
