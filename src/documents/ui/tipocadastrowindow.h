#pragma once
#include "documents/cadastrounicoregras.h"
#include "shell/ui/templatecadastrowindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Cadastro único": the parties the fiscal documents name, with their
// responsible partner and their service activities.
class TfrmTemplateTipoCadastro : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmTemplateTipoCadastro(QWidget *parent = nullptr);

    QComboBox *cbTipoCad, *cbTipoPes, *cbbUF;
    QLabel *lbCNPJCPF;
    QLineEdit *meCNPJCPF, *edRazaoSoc, *edNomeFant, *edInscMun, *edEnd, *edNum, *edComp, *edBai, *ceCodIBGE,
        *edCidade, *edCEP, *edEmail, *edHP, *edFone, *edFax;
    QTableView *gridSocio, *wwDBGrid1;
    TDetalheDataset *cdsSocio, *cdsAtividadeFiscal;
    QPushButton *btInserirSocio, *btInserirAtivid, *btExcluirDivid;

    // A new activity row; the first one is the principal.
    void InserirAtividade(const QString &codigo);
    void InserirSocio(const QVariantMap &valores);

    void antesDeGravar() override;
    void ExcluirRegistroDetalhe() override;
    // Leaving the number box: an existing party is shown, a bad check digit
    // is asked about, a new number starts a new record.
    void meCNPJCPFExit();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) override;

private:
    TTipoPessoa pessoa() const;
    void setPessoa(TTipoPessoa t);
    void mascaraNumero();
    QString numero() const;
};
