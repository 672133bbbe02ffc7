#pragma once
#include "documents/notafiscalcontrole.h"
#include "cadastrologicawindow.h"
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

// What a note window names and says differently.
struct TJanelaNF {
    const char *nome;
    QString titulo;
    int ajuda;
    QString grupoContribuinte, grupoTomador, rotuloRazaoContribuinte, rotuloRazaoTomador;
    const char *botaoContribuinte, *botaoTomador, *grade, *detalhe, *baseCalc, *totProduto;
    QStringList titulosItens;
    QList<int> largurasItens;   // the visible columns, in characters
    const char *acaoF9;
    QString legendaF9, legendaF10, rodape;
};

// A note window (issued or received): parties, series, number, date, place of
// service, items and totals over the note kind's screen logic, which gets the
// record cycle's hooks.
class TfrmNotaFiscal : public TfrmCadastroLogica {
    Q_OBJECT
public:
    ~TfrmNotaFiscal() override;

    QRadioButton *rbTpJuridica, *rbTpFisica, *rbTpJuridica1, *rbTpFisica1, *rdTpExterior;
    QLineEdit *medCnpjCpf, *edRazaoPrestador, *medCnpjCpf1, *edRazaoTomador;
    QToolButton *ceCodIBGEBotao;
    QLineEdit *edt_serie, *edNota, *ceCodIBGE, *edCidade;
    QDateEdit *dtEmissao;
    TMoedaNula *cedTotServico, *cedISS, *cedBasCalcISSSub, *cedVlrIssSub, *cedTotNota;
    // Never shown; they carry the note's values.
    QLineEdit *ceCadPrestServ, *edPrestServ;
    QGroupBox *rdgTpnota;
    QRadioButton *rdgTpnotaNormal, *rdgTpnotaComplementar;
    QToolBar *tbItens;
    QAction *acNovaSerie, *acInserirItem, *acAlterarItem, *acExcluirItem;

    // A new note starts at the taxpayer.
    void LimpaTela() override;
    // A goods total that is not an amount stops the save before the logic's checks.
    void antesDeGravar() override;

protected:
    TfrmNotaFiscal(QWidget *parent, const TJanelaNF &janela, std::unique_ptr<TNotaFiscalBD> bd,
                   const std::function<std::unique_ptr<TNotaFiscalControle>(TNotaFiscalBD &)> &criaControle);
    bool eventFilter(QObject *o, QEvent *e) override;
    ITelaCadastro *Logica() const override { return m_nf.get(); }
    QList<QWidget *> CaixasChave() const override;
    void TelaParaControle() override;
    void ControleParaTela() override;

    // The kind's own names for the shared widgets.
    QToolButton *m_botaoContribuinte, *m_botaoTomador;
    QTableView *m_grade;
    TDetalheDataset *m_itens;
    TMoedaNula *m_baseCalc, *m_totProduto;
    QAction *m_acF9;
    // The hidden page of entry-note links (issued notes only).
    QWidget *m_tsEntrada = nullptr;
    QTableView *m_gradeEntrada = nullptr;
    TDetalheDataset *m_entradas = nullptr;
    std::unique_ptr<TNotaFiscalControle> m_nf;

private:
    int linhaItem() const;
};
