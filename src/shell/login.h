#pragma once
#include <optional>
#include "foundation/support/sessao.h"
#include <QString>

class TConexao;

// First-run logins accepted on an empty USUARIOS table. They are settings
// (registry key "LOGIN") whose defaults are the system's own pairs.
struct TLoginPadrao {
    QString Usuario1, Senha1, Usuario2, Senha2;
    static TLoginPadrao Le();
};

// What the login dialog checks and writes, without the dialog.
// Modes: 0 login at start-up, 1 change of user, 2 change of password.
class TLoginBD {
public:
    // SenhaNaoAlterada: the user was accepted but the new password was not
    // stored (the warning was shown; the old password stays).
    enum class TResultado { Aceito, Invalido, Inativo, Encerrar, SenhaNaoAlterada };

    // The login's effects (user, settings file, session row) go to sessao.
    explicit TLoginBD(int modo, TConexao *db = nullptr, TSessao &sessao = SessaoPrograma());

    int Modo() const { return m_modo; }
    int Falhas() const { return m_falhas; }
    bool UsuariosExistem() const { return m_usuariosExistem; }
    bool UserExists();

    // The OK button: checks user and password and applies the login's effects.
    // Shows its own messages; Encerrar means the third failure (Cancel follows).
    TResultado Confirma(const QString &usuario, const QString &senha, const QString &novaSenha = QString());

    // OK is enabled only when these are filled (both new-password edits in mode 2).
    static bool PodeConfirmar(int modo, const QString &usuario, const QString &senha, const QString &novaSenha,
                              const QString &confSenha);

    // Session row of USUARIOSLOG, through the session's worker; sets the
    // session's SeqSessao. A write cancelled or failed raises (nothing stored).
    void GravaUsuarioLog(int codigo, const QString &login);
    // Stores the new password (hashed) of the accepted user; false (after the
    // warning) when it was not stored.
    bool GravaNovaSenha(const QString &novaSenha);

    // CONFIGTELA.INI, section LOGIN: the user typed last and the pre-filled password.
    struct TPreenchimento { QString Usuario; QString Senha; };
    TPreenchimento LeArquivoLogin() const;
    void GravaArquivoLogin(const QString &usuario) const;
    static QString ArquivoLogin();

    int CodUsuario() const { return m_codUsuario; }
    QString NomeUsuario() const { return m_nomeUsuario; }

private:
    bool confereSenha(const QString &senha, const QString &armazenada, bool *formaAntiga) const;
    void semeiaPrimeiroUsuario();

    TConexao *m_db;
    TSessao &m_sessao;
    int m_modo;
    int m_falhas = 0;
    bool m_usuariosExistem = false;
    int m_codUsuario = -1;
    QString m_nomeUsuario;
    std::optional<QString> m_senhaLida;   // the accepted user's stored password, as read
};
