#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TConexao;

// Rights of the user's group over the main window's actions and the windows
// they open (PRIVILEGGRUPO), and the users' permission flags (PRIVILEGUSUARIO).
// Every read goes to the database; nothing is cached between reads.

// The group of a user; empty when the user has no USUARIOS row, no group, or
// a group other than 0 that GRUPOUSUARIO lacks (such a user has no rights).
std::optional<int> GrupoDoUsuario(int codUsuario, TConexao *db = nullptr);
// The group a user names that GRUPOUSUARIO lacks; empty otherwise.
std::optional<int> GrupoAusenteDoUsuario(int codUsuario, TConexao *db = nullptr);

namespace MsgDireitos {
// Said at login to a user whose group is gone: he has no rights.
inline QString GrupoAusente(int grupo) {
    return QStringLiteral("O grupo de usuário %1 não está cadastrado.\r\n"
                          "Este usuário fica sem acesso às funções do sistema até ser ligado a um grupo cadastrado.")
        .arg(grupo);
}
// A rights read that failed (an engine error, a server lost or stalled,
// Cancelar in the wait): what was governed stays denied.
inline QString FalhaLeitura(const QString &motivo) {
    return QStringLiteral("Não foi possível ler os direitos de acesso do usuário:\r\n%1\r\n"
                          "As funções controladas por direitos ficam bloqueadas até que os direitos sejam lidos.")
        .arg(motivo);
}
inline const QString TentarNovamente =
    QStringLiteral("Deseja ler os direitos novamente agora? Também é possível depois, pelo menu Apoio, em \"Altera Usuário\".");
}

struct TDireitosJanela {
    bool Incluir = false;
    bool Alterar = false;
    bool Excluir = false;
    bool operator==(const TDireitosJanela &) const = default;
};

// A window's rights for the action that opened it: group 0 has all three;
// a user without a group none; otherwise the group's row for the action
// (names compared upper-cased and trimmed); without a row, the rights the
// window had ("anteriores").
TDireitosJanela DireitosJanela(int codUsuario, const QString &nomeAcao, const TDireitosJanela &anteriores,
                               TConexao *db = nullptr);

// Login enabling: for the given governed actions, the enabled state that the
// group's rows give (only actions that have a row appear). A user without a
// group gets every given action disabled.
QHash<QString, bool> EstadosAcoesLogin(int codUsuario, const QStringList &acoesGovernadas, TConexao *db = nullptr);

// The login's enabling, failing closed: acoes maps each governed action to
// its state when the group has no row for it; Estados gets every one. A
// read that fails denies them all and Falha says why (the message of
// MsgDireitos::FalhaLeitura); tentaDeNovo, given that message, reads again
// while it answers true.
struct TDireitosLogin {
    QHash<QString, bool> Estados;
    QString Falha;   // empty when the rights were read
};
TDireitosLogin DireitosDoLogin(int codUsuario, const QHash<QString, bool> &acoes,
                               const std::function<bool(const QString &)> &tentaDeNovo = {}, TConexao *db = nullptr);

// The message of the exception being handled, for a read that failed.
QString MotivoDaFalha();

// A user's permission flag: usuario >= 0 that user, -1 the logged-in user,
// -9 any user, other negatives false.
bool VerificarPermissaoUsuario(const QString &flag, int usuario, const QString &valor, TConexao *db = nullptr);
