#include "nfemitidasbd.h"
#include "nfemitidasregras.h"
#include "foundation/support/excecao.h"

namespace msgNFBD {
const QString DetalheNaoGravado = QStringLiteral("Os itens da nota fiscal não foram gravados (Tabela %1).\r\n"
                                                 "A nota não foi gravada.");
}

TNFE_DADOS::TNFE_DADOS() {
    AdicionaListaDetalhe(QStringLiteral("NFEMITIDAENTRADA"));
    AdicionaListaDetalhe(QStringLiteral("NFEMITIDAITENS"));
}

TNFEmitidasBD::TNFEmitidasBD(TConexao *db, const TDicionarioClass *dic) : TTemplateBD(QStringLiteral("NFEMITIDA"), db, dic) {
    AdicionaTabelaDetalhe(QStringLiteral("NFEMITIDAENTRADA"));
    AdicionaTabelaDetalhe(QStringLiteral("NFEMITIDAITENS"), QStringLiteral("NEI_CODSEQ"));
    // The note's key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
}

TDadosObj *TNFEmitidasBD::NovoDetalhe(const QString &tabela) {
    if (tabela == "NFEMITIDAENTRADA") return new TNFEMITIDAENTRADA_Dados;
    if (tabela == "NFEMITIDAITENS") return new TFNFEMITIDAITENS_Dados;
    return nullptr;
}

TDadosObj *TNFEmitidasBD::PreparaReceberDetalhe(int indiceMestre, const QString &tabela) {
    const QString t = tabela.toUpper();
    if (t != "NFEMITIDAENTRADA" && t != "NFEMITIDAITENS") return nullptr;
    return TTemplateBD::PreparaReceberDetalhe(indiceMestre, t);
}

bool TNFEmitidasBD::GravarDadosDetalhes(int indiceMestre) {
    if (!FProtocoloDesatualizar.isEmpty()) {
        MarcaProtocoloDesatualizado(FProtocoloDesatualizar, Database());
        FProtocoloDesatualizar.clear();
    }
    TNFE_DADOS *n = Nota(indiceMestre);
    // A link or item that is not written would leave a saved note without it:
    // the whole save is refused and rolled back instead.
    if (!GravarDados(n->Entradas(), QStringLiteral("NFEMITIDAENTRADA"), false))
        throw Exception(msgNFBD::DetalheNaoGravado.arg("NFEMITIDAENTRADA"));
    if (!GravarDados(n->Itens(), QStringLiteral("NFEMITIDAITENS"), false))
        throw Exception(msgNFBD::DetalheNaoGravado.arg("NFEMITIDAITENS"));
    return true;
}
