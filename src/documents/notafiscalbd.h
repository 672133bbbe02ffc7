#pragma once
#include "foundation/records/templatebd.h"
#include "issregras.h"
#include <optional>

namespace msgNFBD {
extern const QString DetalheNaoGravado;
extern const QString TotaisNaoConferem;
}

// The columns of a note kind whose header totals are the sums of its items.
// An empty ISS column: the items give one total (itemTotal into servico).
struct TColunasTotaisNF {
    QString itens, itemTotal, itemISS, itemCST;
    TTipoNotaISS tipo = TTipoNotaISS::Emitida;
    QString servico, baseCalc, iss, baseSubst, issSubst, produto, total;
};

// What the issued and the received notes' data-access objects share: the
// note's details are written in the note's transaction, all or nothing (a
// change of a transmitted note outdates its protocol in the base's save).
class TNotaFiscalBD : public TTemplateBD {
public:
    using TTemplateBD::TTemplateBD;

    // Details in their registered order; one that is not written refuses the
    // whole save (it is rolled back), and so does a header whose totals are
    // not the sums of the items the note keeps.
    bool GravarDadosDetalhes(int indiceMestre) override;
    // The refusal's message when the note's header totals are not what its
    // items (all but the ones removed) add up to.
    std::optional<QString> ConfereTotais(const TDadosObj &nota) const;

    // Only the registered detail tables receive rows.
    TDadosObj *PreparaReceberDetalhe(int indiceMestre, const QString &tabela) override;

    // The tax situations the running save's own checks read inside its
    // transaction (with another read, to spare a round trip): that save's
    // note-total rule takes them instead of reading them again. Ignored
    // outside a save; gone when it ends.
    void SituacoesLidasNaGravacao(TSituacoesISS s) {
        if (Gravando()) m_situacoesLidas = std::move(s);
    }

protected:
    void gravacaoTerminada() override { m_situacoesLidas.reset(); }
    // Each kind names its columns in its constructor.
    TColunasTotaisNF FColunasTotais;

private:
    std::optional<TSituacoesISS> m_situacoesLidas;
};
