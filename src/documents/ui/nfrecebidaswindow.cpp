/*
 * Sets up the received-notes window. It gives the shared note-window base a description of its
 * texts, names, item headings and widths, a new received-note database object, and a factory that
 * builds TNFRecebidasControle over that object. The constructor then points this window's public
 * names at the widgets the base has built.
 */
#include "nfrecebidaswindow.h"

namespace {
// There are eight item widths, one for each heading; any item column past them is hidden by the
// base.
TJanelaNF janela() {
    return {"frmNFRecebidas",
            QStringLiteral("Notas fiscais / recebidos(as)"),
            27,
            QStringLiteral(" Contribuinte / Recebedor "),
            QStringLiteral(" Prestador / Emissor "),
            QStringLiteral("Razão social / Nome do tomador de serviços:"),
            QStringLiteral("Razão social / Nome do prestador de serviços:"),
            "ceContribEmis",
            "cePrestEmiss",
            "gridItemNFEntrada",
            "cdsRecebidaItens",
            "cedBaseCalcServ",
            "cedTotalProduto",
            {QStringLiteral("Cód. serv."), QStringLiteral("Descrição serviço"), QStringLiteral("Cód. ativ."),
             QStringLiteral("CST"), QStringLiteral("Vlr. total"), QStringLiteral("Alíq. ISS"), QStringLiteral("Vlr. ISS"),
             QStringLiteral("CNPJ/CPF")},
            {6, 45, 10, 5, 10, 5, 10, 19},
            "acNovoEmissor",
            QStringLiteral("Novo Emissor"),
            QStringLiteral("Nova Série de NF"),
            QStringLiteral(" F9 - Insere com o mesmo contribuinte  F10 - Insere com o mesmo contribuinte e o mesmo "
                           "emissor")};
}
} // namespace

TfrmNFRecebidas::TfrmNFRecebidas(QWidget *parent)
    : TfrmNotaFiscal(parent, janela(), std::make_unique<TNFRecebidaBD>(), [](TNotaFiscalBD &bd) {
          // The cast holds because the base calls this factory with the TNFRecebidaBD created just
          // before.
          return std::make_unique<TNFRecebidasControle>(static_cast<TNFRecebidaBD &>(bd));
      }) {
    // The base has built these widgets by now; these members are aliases of them, not new widgets.
    ceContribEmis = m_botaoContribuinte;
    cePrestEmiss = m_botaoTomador;
    gridItemNFEntrada = m_grade;
    cdsRecebidaItens = m_itens;
    cedBaseCalcServ = m_baseCalc;
    cedTotalProduto = m_totProduto;
    acNovoEmissor = m_acF9;
}
