#pragma once
#include "shell/ui/templatecadastrowindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QUrl;
class TDetalheDataset;

// "|::.. Usuários": the system's users, their group and permission flags.
// The password box starts empty: a typed password (with its confirmation)
// replaces the stored hash, an empty one keeps it.
class TfrmCadUsuario : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmCadUsuario(QWidget *parent = nullptr);

    QLineEdit *edCodigo, *edNome, *edLogin, *edSenha, *edConfirmaSenha, *cbCodGrupo, *edNomeGrupo, *edEmail;
    QCheckBox *chkAtivo;
    QLabel *urlEmail;
    QWidget *tsPrivilegios;
    QPushButton *Atualiza;
    QTableView *wwDBGrid2;
    TDetalheDataset *cdsPrivilegioUsuario;

    // Handlers (tests call them too).
    bool edCodigoExit();
    bool cbCodGrupoExit();
    void cbCodGrupoButtonClick();
    void AtualizaClick();
    void wwDBGrid2TitleButtonClick(int coluna);
    void urlEmailMouseDown();
    // Where the e-mail link goes (tests record it instead).
    static std::function<void(const QUrl &)> AbreEmail;

    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void antesDeGravar() override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void posNovo();
    void legenda();
    QString m_senhaGravada;
};

// Leaving the integer key box of the users or groups window: a key without
// digits is refused with the warning; otherwise it is reduced to its digits
// and the record of that key is shown (Achou) or a new one starts with it (Novo).
enum class TSaidaCodigo { Nada, Invalido, Achou, Novo };
TSaidaCodigo SaidaCodigoInteiro(TTemplateCadastro &c, QLineEdit *edCodigo);

// Registers the shell's register windows (users, groups) for the main window's actions.
void RegistraJanelasUsuarios();
