#include "notafiscalbd.h"
#include "nfemitidasregras.h"
#include "foundation/support/excecao.h"

namespace msgNFBD {
const QString DetalheNaoGravado = QStringLiteral("Os itens da nota fiscal não foram gravados (Tabela %1).\r\n"
                                                 "A nota não foi gravada.");
}

bool TNotaFiscalBD::GravarDadosDetalhes(int indiceMestre) {
    if (!FProtocoloDesatualizar.isEmpty()) {
        MarcaProtocoloDesatualizado(FProtocoloDesatualizar, Database());
        FProtocoloDesatualizar.clear();
    }
    TDadosObj *n = FLista.GetObject(indiceMestre);
    // A detail that is not written would leave a saved note without it.
    for (const pTabelaDetalhe &d : FDetalhes)
        if (TDadosList *l = n->Detalhe(d.Tabela); l && !GravarDados(*l, d.Tabela, false))
            throw Exception(msgNFBD::DetalheNaoGravado.arg(d.Tabela));
    return true;
}

TDadosObj *TNotaFiscalBD::PreparaReceberDetalhe(int indiceMestre, const QString &tabela) {
    const QString t = tabela.toUpper();
    for (const pTabelaDetalhe &d : FDetalhes)
        if (d.Tabela == t) return TTemplateBD::PreparaReceberDetalhe(indiceMestre, t);
    return nullptr;
}
