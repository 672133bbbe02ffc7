/*
 * Supplies the users register's data access and the checks and lookups its window runs around a
 * save. The data-access object ties USUARIOS to its PRIVILEGUSUARIO rows, while the free functions
 * work on a TTelaUsuario snapshot or query the connection directly. VerificaUsuarioAoGravar runs
 * every field check before the group lookup, so the database is queried only for a form whose
 * fields pass.
 */
#include "usuariobd.h"
#include "acoesprincipal.h"
#include "senhahash.h"
#include "templatecadastro.h"
#include "foundation/db/query.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/segredos.h"

TUsuarioBD::TUsuarioBD(TConexao *db, const TDicionarioClass *dic) : TTemplateBD(QStringLiteral("USUARIOS"), db, dic) {
    SetTipoGeraAutoInc(2, QStringLiteral("USU_CODIGO"));
    AdicionaTabelaDetalhe(QStringLiteral("PRIVILEGUSUARIO"), QStringLiteral("USU_CODIGO"));
}

std::unique_ptr<TDadosObj> TUsuarioBD::NovoDetalhe(const QString &tabela) {
    // The table name is matched ignoring case; any other detail table gets a plain TDadosObj.
    if (tabela.compare(QLatin1String("PRIVILEGUSUARIO"), Qt::CaseInsensitive) == 0) return std::make_unique<TPRIVILEGUSUARIO_Dados>();
    return std::make_unique<TDadosObj>();
}

std::optional<QPair<QString, QString>> VerificaUsuario(const TTelaUsuario &t) {
    // Each password is handed over both as typed and in the trimmed upper-case form that is
    // compared and hashed.
    for (const QString &s : {t.Senha, t.ConfirmaSenha}) {
        Segredos::Registra(s);
        Segredos::Registra(s.trimmed().toUpper());
    }
    auto falta = [](const char *campo, const char *rotulo) {
        return QPair<QString, QString>(QString::fromLatin1(campo),
                                       MsgCadastro::Obrigatorio + u'\r' + QString::fromUtf8(rotulo));
    };
    if (t.Codigo.trimmed().isEmpty()) return falta("Codigo", "Código");
    if (t.Nome.trimmed().isEmpty()) return falta("Nome", "Nome");
    if (t.Login.trimmed().isEmpty()) return falta("Login", "Login");
    const bool digitou = !t.Senha.trimmed().isEmpty();
    if (!digitou && !t.TemSenhaGravada) return falta("Senha", "Senha");
    // The comparison ignores end blanks and case, so "abc " confirms "ABC". With nothing typed and
    // a password already stored, the confirmation is not checked at all.
    if (digitou && t.Senha.trimmed().toUpper() != t.ConfirmaSenha.trimmed().toUpper())
        return QPair<QString, QString>(QStringLiteral("ConfirmaSenha"), MsgUsuario::ConfirmacaoSenha);
    if (t.Grupo.trimmed().isEmpty()) return falta("Grupo", "Grupo de Usuários");
    if (!t.Email.trimmed().isEmpty() && !ConsistenciaEmail(t.Email.trimmed()))
        return QPair<QString, QString>(QStringLiteral("Email"), MsgUsuario::Email);
    return std::nullopt;
}

QString SenhaParaGravar(const QString &digitada, const QString &armazenada) {
    const QString s = digitada.trimmed().toUpper();
    Segredos::Registra(s);
    // Example: "  abc" becomes "ABC" and is hashed; a blank entry returns the stored text
    // untouched rather than hashing it again.
    return s.isEmpty() ? armazenada : SenhaHash::Gera(s);
}

QList<TFlagUsuario> FlagsFaltantes(int codUsuario, TConexao *db) {
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT * FROM PRIVILEGUSUARIO") << QStringLiteral("WHERE USU_CODIGO = :USU_CODIGO")
          << QStringLiteral("ORDER BY PGU_ACTIONDESC");
    q.ParamByName(QStringLiteral("USU_CODIGO"), codUsuario);
    q.Open();
    QStringList gravadas;
    // Stored names are trimmed so the padding of the char column does not spoil the prefix test
    // below.
    for (; !q.Eof(); q.Next()) gravadas << q.AsString(QStringLiteral("PGU_ACTIONNOME")).trimmed();
    QList<TFlagUsuario> r;
    for (const TAcaoPermissao &a : AcoesPermissao()) {
        bool tem = false;
        // A prefix match counts, so a stored "ACX1" covers the action "acX". The result follows
        // AcoesPermissao's order, not the query's.
        for (const QString &g : std::as_const(gravadas)) tem = tem || g.startsWith(a.Nome, Qt::CaseInsensitive);
        if (!tem) r.append({a.Nome, a.Caption});
    }
    return r;
}

std::optional<QString> DescricaoGrupo(int grupo, TConexao *db) {
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO WHERE GUS_CODIGO = :GUS_CODIGO");
    q.ParamByName(QStringLiteral("GUS_CODIGO"), grupo);
    q.Open();
    if (!q.Eof()) return q.AsString(QStringLiteral("GUS_DESCRICAO"));
    // A found row wins even for group 0; only a missing group 0 falls back to an empty
    // description.
    if (grupo == 0) return QString();
    return std::nullopt;
}

std::optional<QString> DescricaoGrupo(const QString &codigo, TConexao *db) {
    bool ok = false;
    // Blanks around the code are dropped; an empty or non-numeric code fails conversion and is no
    // group.
    const int grupo = codigo.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return DescricaoGrupo(grupo, db);
}

std::optional<QPair<QString, QString>> VerificaUsuarioAoGravar(const TTelaUsuario &t, TConexao *db) {
    if (auto erro = VerificaUsuario(t)) return erro;
    if (!DescricaoGrupo(t.Grupo, db)) return QPair<QString, QString>(QStringLiteral("Grupo"), MsgUsuario::GrupoInexistente);
    return std::nullopt;
}
