/*
 * Declares the entry-notes record window. It owns its screen logic (TNFEntradaControle) through
 * m_nf and hands it to the base record cycle through Logica. It copies values between the boxes
 * and that logic in TelaParaControle and ControleParaTela.
 */
#pragma once
#include "documents/nfentradacontrole.h"
#include "cadastrologicawindow.h"
#include <memory>

class QAction;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class TMoedaNula;

// "|::.. Notas Fiscais de Entrada": a record window over the entry notes'
// screen logic (TNFEntradaControle), which gets the record cycle's hooks.
class TfrmNFEntrada : public TfrmCadastroLogica {
    Q_OBJECT
public:
    explicit TfrmNFEntrada(QWidget *parent = nullptr);
    ~TfrmNFEntrada() override;

    // NF dereferences m_nf without a check, so it can only be used while the logic exists.
    TNFEntradaControle &NF() { return *m_nf; }

    QRadioButton *rbTpJuridica, *rbTpFisica;
    QLineEdit *medCnpjCpf, *edRazaoPrestador;
    QToolButton *ceContribEmis;
    QLineEdit *edSerie, *edNota;
    QDateEdit *dtEmissao;
    QLineEdit *ceCadPrestServ, *edPrestServ;
    QToolButton *ceCadPrestServBotao;
    QTableView *gridItemNFEntrada;
    TDetalheDataset *cdsEntradaItem;
    QToolBar *tbItens;
    TMoedaNula *cedTotVlrEst;
    QLineEdit *ceCodContabil;
    QAction *acInserirItem, *acAlterarItem, *acExcluirItem, *acInserirMesmaSerie;

protected:
    // Returns a non-owning pointer: ownership stays in m_nf, and the base only borrows the logic.
    ITelaCadastro *Logica() const override { return m_nf.get(); }
    QList<QWidget *> CaixasChave() const override;
    void TelaParaControle() override;
    void ControleParaTela() override;

private:
    int linhaItem() const;
    std::unique_ptr<TNFEntradaControle> m_nf;
};
