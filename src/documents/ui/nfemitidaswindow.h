/*
 * Declares the issued-notes window. It is a TfrmNotaFiscal whose NF casts the base's logic to
 * TNFEmitidasControle, with public pointers to base widgets that the constructor fills.
 */
#pragma once
#include "documents/nfemitidascontrole.h"
#include "notafiscalwindow.h"

// "Notas fiscais emitidas".
class TfrmNFEmitidas : public TfrmNotaFiscal {
    Q_OBJECT
public:
    explicit TfrmNFEmitidas(QWidget *parent = nullptr);

    TNFEmitidasControle &NF() { return static_cast<TNFEmitidasControle &>(*m_nf); }

    QToolButton *ceContEmis, *ceTomRec1;
    QTableView *gridNFEmitidaItens;
    TDetalheDataset *cdsNFEmitidaItens;
    TMoedaNula *cedBaseCalcISS, *cedTotProduto;
    QAction *acNovoRecebedor;
    // The hidden page "Notas de Entrada".
    QWidget *tsEntrada;
    QTableView *gridNFEntrada;
    TDetalheDataset *cdsNFEntradaNumero;
};
