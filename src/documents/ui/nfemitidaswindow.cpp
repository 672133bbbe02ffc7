/*
 * Configures the issued-notes window on the shared TfrmNotaFiscal. janela supplies the object
 * names, captions, group titles and item-grid headers. The base is given a TNFEmitidasBD and a
 * factory that builds TNFEmitidasControle over the database it is handed. The constructor then
 * exposes the base's widgets under this window's own names.
 */
#include "nfemitidaswindow.h"

namespace {
TJanelaNF janela() {
    return {"frmNFEmitidas",
            QStringLiteral("Notas fiscais emitidas"),
            26,
            QStringLiteral(" Contribuinte / Emissor "),
            QStringLiteral(" Tomador /  Recebedor "),
            QStringLiteral("Razão social / Nome do prestador de serviços:"),
            QStringLiteral("Razão social / Nome do tomador de serviços:"),
            "ceContEmis",
            "ceTomRec1",
            "gridNFEmitidaItens",
            "cdsNFEmitidaItens",
            "cedBaseCalcISS",
            "cedTotProduto",
            {QStringLiteral("Cód.serv."), QStringLiteral("Descrição serviço"), QStringLiteral("Cód. ativ."),
             QStringLiteral("CST"), QStringLiteral("Vlr. total"), QStringLiteral("Alíq. ISS"), QStringLiteral("Vlr. ISS")},
            {8, 43, 10, 5, 10, 7, 10},
            "acNovoRecebedor",
            QStringLiteral("Novo recebedor"),
            QStringLiteral("Nova série de NF"),
            QStringLiteral(" F9 - Insere com o mesmo contribuinte  F10 - Insere com o mesmo contribuinte e o mesmo "
                           "recebedor")};
}
} // namespace

TfrmNFEmitidas::TfrmNFEmitidas(QWidget *parent)
    : TfrmNotaFiscal(parent, janela(), std::make_unique<TNFEmitidasBD>(), [](TNotaFiscalBD &bd) {
          // The factory casts back to TNFEmitidasBD, the kind of database created for this window
          // just above.
          return std::make_unique<TNFEmitidasControle>(static_cast<TNFEmitidasBD &>(bd));
      }) {
    // Each member only points at a widget the base already holds in its m_ fields; nothing is
    // created here.
    ceContEmis = m_botaoContribuinte;
    ceTomRec1 = m_botaoTomador;
    gridNFEmitidaItens = m_grade;
    cdsNFEmitidaItens = m_itens;
    cedBaseCalcISS = m_baseCalc;
    cedTotProduto = m_totProduto;
    acNovoRecebedor = m_acF9;
    tsEntrada = m_tsEntrada;
    gridNFEntrada = m_gradeEntrada;
    cdsNFEntradaNumero = m_entradas;
}
