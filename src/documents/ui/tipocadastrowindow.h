#pragma once
#include "documents/cadastrounicoregras.h"
#include "shell/ui/templatecadastrowindow.h"
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TProcurarBD;

// "Cadastro único": the parties the fiscal documents name, with their
// responsible partner and their service activities. The screen rules live in
// cadastrounicoregras; this window runs them through the record window's hooks.
class TfrmTemplateTipoCadastro : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmTemplateTipoCadastro(QWidget *parent = nullptr);

    QComboBox *cbTipoCad, *cbTipoPes, *cbbUF;
    QLabel *lbCNPJCPF;
    QLineEdit *meCNPJCPF, *edRazaoSoc, *edNomeFant, *edInscMun, *edEnd, *edNum, *edComp, *edBai, *ceCodIBGE,
        *edCidade, *edCEP, *edEmail, *edHP, *edFone, *edFax;
    QToolButton *btCodIBGE;
    QWidget *tbSocio;
    // The partner tab: the current row of cdsSocio.
    QComboBox *cbTipPesSoc, *cbbUFSocio;
    QLineEdit *dbResponsavel, *dbCNPJSoc, *dbLogradouroSoc, *DBEdit6, *dbComplementoSoc, *dbBairroSoc, *dbCidadeSoc,
        *dbCEPSoc;
    QTableView *wwDBGrid1;
    TDetalheDataset *cdsSocio, *cdsAtividadeFiscal;
    QPushButton *btInserirAtivid, *btExcluirDivid;

    // Handlers (tests call them too).
    // Exit checks: false when the box is refused (it keeps the focus).
    bool meCNPJCPFExit();
    bool ceCodIBGEExit();
    void ceCodIBGEButtonClick();
    bool dbCNPJSocExit();
    void cbTipoCadExit();
    void btInserirAtividClick();

    void LimpaTela() override;
    void MostraRegistro(int index) override;
    QStringList CamposObrigatoriosVazios() override;
    void antesDeGravar() override;
    void ExcluirRegistroDetalhe() override;
    QVariant ValorEditor(QWidget *editor, const QString &coluna) const override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) override;

private:
    TTipoPessoa pessoa() const;
    void setPessoa(TTipoPessoa t);
    void mascaraNumero();
    QString numero() const;
    TTipoPessoa pessoaSocio() const;
    void setPessoaSocio(TTipoPessoa t);
    void socioAltera(const QString &coluna, const QVariant &valor);
    void mostraSocio();
    bool teclaRecusada(QObject *o, QEvent *e) const;
    // The state list follows the chosen city.
    void ufDaCidade();
    void foco(TFocoCad f);
    TProcurarBD &procura() const;
    bool saida(bool (TfrmTemplateTipoCadastro::*f)());

    QHash<QString, QLineEdit *> m_socio;   // partner column -> its edit
    bool m_saindo = false;                 // an exit handler is running (its message takes the focus)
};
