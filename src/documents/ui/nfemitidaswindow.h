#pragma once
#include "documents/nfemitidascontrole.h"
#include "shell/ui/templatecadastrowindow.h"
#include <memory>

class QAction;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class TMoedaNula;
class TDetalheDataset;

// "Notas fiscais emitidas": a record window over the issued-notes screen
// logic (TNFEmitidasControle), which gets the record cycle's hooks.
class TfrmNFEmitidas : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmNFEmitidas(QWidget *parent = nullptr);
    ~TfrmNFEmitidas() override;

    TNFEmitidasControle &NF() { return *m_nf; }

    QRadioButton *rbTpJuridica, *rbTpFisica, *rbTpJuridica1, *rbTpFisica1, *rdTpExterior;
    QLineEdit *medCnpjCpf, *edRazaoPrestador, *medCnpjCpf1, *edRazaoTomador;
    QToolButton *ceContEmis, *ceTomRec1, *ceCodIBGEBotao;
    QLineEdit *edt_serie, *edNota, *ceCodIBGE, *edCidade;
    QDateEdit *dtEmissao;
    QTableView *gridNFEmitidaItens;
    TDetalheDataset *cdsNFEmitidaItens;
    TMoedaNula *cedTotServico, *cedBaseCalcISS, *cedISS, *cedBasCalcISSSub, *cedVlrIssSub, *cedTotProduto,
        *cedTotNota;
    // Never shown; they carry the note's values.
    QLineEdit *ceCadPrestServ, *edPrestServ;
    QGroupBox *rdgTpnota;
    QRadioButton *rdgTpnotaNormal, *rdgTpnotaComplementar;
    // The hidden page "Notas de Entrada".
    QWidget *tsEntrada;
    QTableView *gridNFEntrada;
    TDetalheDataset *cdsNFEntradaNumero;
    QToolBar *tbItens;
    QAction *acNovoRecebedor, *acNovaSerie, *acInserirItem, *acAlterarItem, *acExcluirItem;

    // ITelaCadastro: the screen goes to the logic, the hook runs, the logic
    // comes back to the screen.
    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override;
    void depoisDeGravar() override;
    void GuardaDetalhes() override;
    void RestauraDetalhes() override;
    void AtualizaTipoAcao() override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Runs logic between the screen's copy into it and back (once, however nested).
    class Sincroniza;
    void roda(const std::function<void()> &f);
    void TelaParaControle();
    void ControleParaTela();
    int linhaItem() const;
    std::unique_ptr<TNFEmitidasControle> m_nf;
    int m_profundidade = 0;
    bool m_ligado = false;   // the logic knows the record cycle
};
