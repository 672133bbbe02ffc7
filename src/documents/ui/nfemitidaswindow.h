#pragma once
#include "documents/nfemitidascontrole.h"
#include <QWidget>
#include <memory>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TCaixaValor;

// "Notas fiscais emitidas": the controls over the issued-notes screen logic.
class TfrmNFEmitidas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNFEmitidas(QWidget *parent = nullptr);
    ~TfrmNFEmitidas() override;

    TNFEmitidasControle &Controle() { return *m_controle; }

    QRadioButton *rbTpJuridica, *rbTpFisica, *rbTpJuridica1, *rbTpFisica1, *rdTpExterior;
    QLineEdit *medCnpjCpf, *edRazaoPrestador, *medCnpjCpf1, *edRazaoTomador;
    QToolButton *ceContEmis, *ceTomRec1;
    QLineEdit *edt_serie, *edNota, *ceCodIBGE, *edCidade;
    QDateEdit *dtEmissao;
    QTableWidget *gridNFEmitidaItens;
    TCaixaValor *cedTotServico, *cedBaseCalcISS, *cedISS, *cedBasCalcISSSub, *cedVlrIssSub, *cedTotProduto,
        *cedTotNota;
    QLabel *lbEstado;
    QAction *acNovo, *acGravar, *acExcluir, *acNovoRecebedor, *acNovaSerie, *acInserirItem, *acAlterarItem,
        *acExcluirItem;

    // The screen into the logic and back.
    void TelaParaControle();
    void ControleParaTela();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void executa(const std::function<void()> &f);
    std::unique_ptr<TNFEmitidasBD> m_bd;
    std::unique_ptr<TNFEmitidasControle> m_controle;
    bool m_sincronizando = false;
};

// Registers the documents' windows (issued notes, code registers) with the
// main window's registry.
void RegistraJanelasDocumentos();
