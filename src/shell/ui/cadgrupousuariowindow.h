#pragma once
#include "shell/privilegiogrupos.h"
#include "shell/ui/templatecadastrowindow.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDetalheDataset;

// "|::.. Grupo de Usuários": the user groups. The button beside the
// description gives the group a row for every governed action it lacks,
// saves it and opens the privilege tree.
class TfrmCadGrupoUsuario : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmCadGrupoUsuario(QWidget *parent = nullptr);

    QLineEdit *edCodigo, *edDesc;
    QToolButton *SpeedButton1;
    QLabel *lbPrivilegios;
    QTableView *grdPrivilegios;   // laid out hidden: the rights are edited in the tree
    TDetalheDataset *cdsPrivilegioGrupo;

    bool edCodigoExit();
    void SpeedButton1Click();
    // Shows the tree modally (tests drive it instead).
    static std::function<void(class TfrmPrivilegioGruposTreeview &)> ExecutorArvore;

    void MostraRegistro(int index) override;
    void antesDeGravar() override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void posNovo();
};

// "Privilégio Grupos": the rights of one group as a tree of ticks.
class TfrmPrivilegioGruposTreeview : public QDialog {
    Q_OBJECT
public:
    TfrmPrivilegioGruposTreeview(int grupo, const QString &descricao, QWidget *parent = nullptr);
    ~TfrmPrivilegioGruposTreeview() override;

    QLineEdit *edtGrupousuarios;
    QComboBox *cbModulos;
    QPushButton *bbBuscar, *btnGravar, *btnFechar;
    QTreeWidget *fcPrivilegios;
    QProgressBar *gugProcesso;

    void CarregaPrivilegioGrupos(int grupo, int modulo);
    // A node ticked or unticked as the user does it.
    void MarcarDesmarcarNodes(QTreeWidgetItem *node, bool marcado);
    void btnGravarClick();
    // The node of an action (level 1) by its description, or a right of it (level 2).
    QTreeWidgetItem *Node(const QString &descricao, const QString &direito = QString()) const;
    const TPrivilegiosGrupo &Privilegios() const { return m_priv; }

private:
    void mostra();
    int m_grupo;
    TPrivilegiosGrupo m_priv;
    bool m_mostrando = false;
};
