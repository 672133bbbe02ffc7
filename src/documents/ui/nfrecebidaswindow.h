/*
 * Declares the received-notes window: a TfrmNotaFiscal whose public members alias base widgets
 * under this form's names.
 */
#pragma once
#include "documents/nfrecebidascontrole.h"
#include "notafiscalwindow.h"

// "Notas fiscais / recebidos(as)".
class TfrmNFRecebidas : public TfrmNotaFiscal {
    Q_OBJECT
public:
    explicit TfrmNFRecebidas(QWidget *parent = nullptr);

    // The downcast holds because the constructor's factory always creates a TNFRecebidasControle.
    TNFRecebidasControle &NF() { return static_cast<TNFRecebidasControle &>(*m_nf); }

    QToolButton *ceContribEmis, *cePrestEmiss;
    QTableView *gridItemNFEntrada;
    TDetalheDataset *cdsRecebidaItens;
    TMoedaNula *cedBaseCalcServ, *cedTotalProduto;
    QAction *acNovoEmissor;
};
