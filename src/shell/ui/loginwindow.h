#pragma once
#include "shell/login.h"
#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;
class QWidget;

// The login dialog: 0 login at start-up, 1 change of user, 2 change of password.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(int modo, QWidget *parent = nullptr, TConexao *db = nullptr);

    QLineEdit *edUsuario = nullptr;
    QLineEdit *edSenha = nullptr;
    QLineEdit *edNovaSenha = nullptr;
    QLineEdit *edConfSenha = nullptr;
    QPushButton *bbOk = nullptr;
    QPushButton *bbCancelar = nullptr;
    QWidget *pnLogin = nullptr;
    QWidget *pnAlterarSenha = nullptr;

    void bbOkClick();
    void bbCancelarClick();
    QString UsuarioDigitado() const;
    TLoginBD &Login() { return m_login; }
    // The start-up login was cancelled (or failed three times): the program ends.
    bool EncerraPrograma() const { return m_encerra; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void habilitaOk();
    void saiConfSenha();
    // Warns and goes back to the new password when the confirmation differs.
    bool novaSenhaConfere();
    TLoginBD m_login;
    bool m_encerra = false;
    bool m_preenchido = false;
    bool m_verificando = false;
};
