#pragma once
#include "foundation/records/templatebd.h"

namespace msgNFBD {
extern const QString DetalheNaoGravado;
}

// What the issued and the received notes' data-access objects share: the
// note's details are written in the note's transaction, all or nothing, and a
// confirmed change of a transmitted note marks its protocol rows outdated in
// that same transaction.
class TNotaFiscalBD : public TTemplateBD {
public:
    using TTemplateBD::TTemplateBD;

    // The protocol of a transmitted note the user changed: its protocol rows
    // are marked outdated inside the next save's transaction (so a failed
    // save marks nothing). Consumed by that save.
    QString FProtocoloDesatualizar;

    // Details in their registered order; one that is not written refuses the
    // whole save (it is rolled back).
    bool GravarDadosDetalhes(int indiceMestre) override;
    // Only the registered detail tables receive rows.
    TDadosObj *PreparaReceberDetalhe(int indiceMestre, const QString &tabela) override;
};
