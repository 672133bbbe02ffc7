#pragma once
#include "foundation/records/templatebd.h"
#include <QList>
#include <optional>

// A user of the system (USUARIOS) with its permission flags.
class TUSUARIOS_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"USU_CODIGO", tc_Integer}, {"USU_NOME", tc_Varchar}, {"USU_LOGIN", tc_Char},
                 {"USU_SENHA", tc_Varchar}, {"USU_EMAIL", tc_Varchar}, {"USU_ATIVO", tc_Char},
                 {"GUS_CODIGO", tc_Integer}, {"USU_HISTORICO", tc_Varchar})
    DADOS_INTEGER(USU_CODIGO)
    DADOS_TEXTO(USU_NOME)
    DADOS_TEXTO(USU_LOGIN)
    DADOS_TEXTO(USU_SENHA)
    DADOS_TEXTO(USU_EMAIL)
    DADOS_TEXTO(USU_ATIVO)
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(USU_HISTORICO)
};

class TPRIVILEGUSUARIO_Dados : public TDadosObj {
public:
    DADOS_TABELA({"USU_CODIGO", tc_Integer}, {"PGU_ACTIONNOME", tc_Char}, {"PGU_ACTIONDESC", tc_Varchar},
                 {"PGU_ACTIONATIVO", tc_Char})
    DADOS_INTEGER(USU_CODIGO)
    DADOS_TEXTO(PGU_ACTIONNOME)
    DADOS_TEXTO(PGU_ACTIONDESC)
    DADOS_TEXTO(PGU_ACTIONATIVO)
};

// The users register's data-access object: USUARIOS with its flags.
class TUsuarioBD : public TTemplateBD {
public:
    explicit TUsuarioBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);
    TUSUARIOS_DADOS *Usuario(int i) const { return FLista.Objeto<TUSUARIOS_DADOS>(i); }
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TUSUARIOS_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};

namespace MsgUsuario {
inline const QString Email = QStringLiteral("Email está incorreto!");
inline const QString GrupoNaoCadastrado = QStringLiteral("Grupo de Usuário não Cadastrado!\r\nDeseja Cadastrar?");
inline const QString ConfirmacaoSenha = QStringLiteral("A confirmação não confere com a senha digitada!");
inline const QString GrupoInexistente = QStringLiteral("Grupo de Usuário não Cadastrado!");
}

// What the users window holds when it saves.
struct TTelaUsuario {
    QString Codigo, Nome, Login, Senha, ConfirmaSenha, Grupo, Email;
    bool TemSenhaGravada = false;   // the shown user already has a password
};

// The save checks in order: the first failing one as (field, message), the
// field being one of "Codigo", "Nome", "Login", "Senha", "ConfirmaSenha",
// "Grupo", "Email". A shown user keeps its password when none is typed; a
// typed one must match its confirmation.
std::optional<QPair<QString, QString>> VerificaUsuario(const TTelaUsuario &t);

// The stored password: the hash of the typed one (trimmed, upper case, as the
// login compares it), or the stored text when nothing was typed.
QString SenhaParaGravar(const QString &digitada, const QString &armazenada);

// A permission flag the user lacks: name, caption.
struct TFlagUsuario { QString Nome, Descricao; };
// The permission-only actions, in order, of which the user holds no stored
// row whose name begins with the action's name (case ignored).
QList<TFlagUsuario> FlagsFaltantes(int codUsuario, TConexao *db = nullptr);

// The description of a group; nullopt when it does not exist. Group 0 (the
// first user's) needs no row and exists with an empty description.
std::optional<QString> DescricaoGrupo(int grupo, TConexao *db = nullptr);
// ... of a group code as typed: a code that is not a whole number is no group.
std::optional<QString> DescricaoGrupo(const QString &codigo, TConexao *db = nullptr);

// The save checks, then the group: one typed and never checked (or removed
// meanwhile) is no group.
std::optional<QPair<QString, QString>> VerificaUsuarioAoGravar(const TTelaUsuario &t, TConexao *db = nullptr);
