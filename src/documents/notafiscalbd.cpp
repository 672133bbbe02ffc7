/*
 * Keeps a note's details from being saved apart from a consistent header. Before any detail is
 * written, the header totals are recomputed from the kept items and compared in cents. Any
 * mismatch, or any detail list that fails to write, throws, which refuses the save.
 */
#include "notafiscalbd.h"
#include "nfemitidasregras.h"
#include "issregras.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"

namespace msgNFBD {
const QString DetalheNaoGravado = QStringLiteral("Os itens da nota fiscal não foram gravados (Tabela %1).\r\n"
                                                 "A nota não foi gravada.");
const QString TotaisNaoConferem = QStringLiteral("Os totais da nota fiscal não conferem com a soma dos seus itens.\r\n"
                                                 "A nota não foi gravada.");
}

std::optional<QString> TNotaFiscalBD::ConfereTotais(const TDadosObj &n) const {
    const TColunasTotaisNF &c = FColunasTotais;
    // A kind that names no items table skips the check.
    if (c.itens.isEmpty()) return std::nullopt;
    const auto centavos = [&n](const QString &coluna) {
        return coluna.isEmpty() ? 0 : Formats::ParaCentavos(n.GetValueCampo(coluna).toDouble());
    };
    QList<TItemISS> itens;
    if (const TDadosList *l = n.Detalhe(c.itens))
        for (int i = 0; i < l->Count(); ++i) {
            const TDadosObj *o = l->GetObject(i);
            // Items marked for removal are left out, since the saved note will not keep them.
            if (o->Status() == ta_Excluindo) continue;
            itens.append({Formats::ParaCentavosEstendido(o->GetValueCampo(c.itemTotal).toDouble()),
                          c.itemISS.isEmpty() ? 0 : Formats::ParaCentavosEstendido(o->GetValueCampo(c.itemISS).toDouble()),
                          c.itemCST.isEmpty() ? 0 : o->GetValueCampo(c.itemCST).toInt()});
        }
    bool confere;
    // With no ISS column, the one rule is that the service total in cents equals the sum of the
    // item totals.
    if (c.itemISS.isEmpty()) {
        qint64 soma = 0;
        for (const TItemISS &i : itens) soma += i.total;
        confere = centavos(c.servico) == soma;
    } else {
        // Uses the situations the running save stored through SituacoesLidasNaGravacao, and
        // otherwise reads them from the database. All five service figures must match the header,
        // and the note total must equal services plus products.
        const TTotaisServicos t = m_situacoesLidas ? Calcula_Total_Servicos(itens, c.tipo, *m_situacoesLidas)
                                                   : Calcula_Total_Servicos(itens, c.tipo, Database());
        confere = t == TTotaisServicos{centavos(c.servico), centavos(c.baseCalc), centavos(c.iss),
                                       centavos(c.baseSubst), centavos(c.issSubst)} &&
                  centavos(c.total) == t.totalServicos + centavos(c.produto);
    }
    if (confere) return std::nullopt;
    return msgNFBD::TotaisNaoConferem;
}

bool TNotaFiscalBD::GravarDadosDetalhes(int indiceMestre) {
    TDadosObj *n = FLista.GetObject(indiceMestre);
    // Whatever window or routine sent it, a note is never stored with totals
    // its items do not give.
    if (const auto m = ConfereTotais(*n)) throw Exception(*m);
    // A detail that is not written would leave a saved note without it.
    for (const pTabelaDetalhe &d : FDetalhes)
        if (TDadosList *l = n->Detalhe(d.Tabela); l && !GravarDados(*l, d.Tabela, false))
            throw Exception(msgNFBD::DetalheNaoGravado.arg(d.Tabela));
    return true;
}

TDadosObj *TNotaFiscalBD::PreparaReceberDetalhe(int indiceMestre, const QString &tabela) {
    const QString t = tabela.toUpper();
    // The name is upper-cased before the comparison, so "nfrecebidaitens" still matches;
    // unregistered tables get null and receive no row.
    for (const pTabelaDetalhe &d : FDetalhes)
        if (d.Tabela == t) return TTemplateBD::PreparaReceberDetalhe(indiceMestre, t);
    return nullptr;
}
