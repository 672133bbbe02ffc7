#pragma once
#include "documents/nfentradacontrole.h"
#include "shell/ui/templatecadastrowindow.h"
#include <memory>

class QAction;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class TMoedaNula;
class TSincroniaTela;

// "|::.. Notas Fiscais de Entrada": a record window over the entry notes'
// screen logic (TNFEntradaControle), which gets the record cycle's hooks.
class TfrmNFEntrada : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmNFEntrada(QWidget *parent = nullptr);
    ~TfrmNFEntrada() override;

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

    // ITelaCadastro: the screen goes to the logic, the hook runs, the logic
    // comes back to the screen.
    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override;
    void GuardaDetalhes() override;
    void RestauraDetalhes() override;
    void AtualizaTipoAcao() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void roda(const std::function<void()> &f);
    void TelaParaControle();
    void ControleParaTela();
    int linhaItem() const;
    std::unique_ptr<TSincroniaTela> m_sincronia;
    std::unique_ptr<TNFEntradaControle> m_nf;
    bool m_ligado = false;
    bool m_mostrada = false;
};
