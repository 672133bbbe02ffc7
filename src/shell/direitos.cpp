/*
 * Reads a user's group and the rights of groups and users from the database. Each public check
 * runs as one job through TTrabalhoBanco::DaSessao(db).Executa. grupoGravado is the single query
 * for the user's recorded group, and grupoDoUsuario narrows it to groups that exist, which every
 * group-based check builds on. DireitosDoLogin wraps EstadosAcoesLogin in a retry loop that denies
 * everything whenever a read fails.
 */
#include "direitos.h"
#include "foundation/support/sessao.h"
#include "foundation/support/globais.h"
#include "foundation/db/query.h"
#include "foundation/db/cancelamentobd.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include <memory>

// Only "S" after trimming counts as true. Lower-case "s", "N" and null all read as false.
static bool sim(const QVariant &v) { return v.toString().trimmed() == QLatin1String("S"); }

// The user's recorded group and whether it exists (the administrators' group
// 0 always does), read together: every rights check starts here.
struct TGrupoGravado {
    int codigo;
    bool existe;
};
// The LEFT JOIN still yields the user's row when the group row is missing, with GRUPO null. A user
// with group 5 and no group 5 gives {5,false}, and group 0 gives {0,true} whether or not it is
// registered. A missing user or a null group gives nothing.
static std::optional<TGrupoGravado> grupoGravado(int codUsuario, TConexao &db) {
    TQuery q(&db);
    q.SQL << QStringLiteral("SELECT U.GUS_CODIGO, G.GUS_CODIGO AS GRUPO FROM USUARIOS U")
          << QStringLiteral("LEFT JOIN GRUPOUSUARIO G ON G.GUS_CODIGO = U.GUS_CODIGO WHERE U.USU_CODIGO = :USU_CODIGO");
    q.ParamByName(QStringLiteral("USU_CODIGO"), codUsuario);
    q.Open();
    if (q.Eof() || q.IsNull(QStringLiteral("GUS_CODIGO"))) return std::nullopt;
    const int g = q.AsInteger(QStringLiteral("GUS_CODIGO"));
    return TGrupoGravado{g, g == 0 || !q.IsNull(QStringLiteral("GRUPO"))};
}

static std::optional<int> grupoDoUsuario(int codUsuario, TConexao &db) {
    const auto g = grupoGravado(codUsuario, db);
    if (!g || !g->existe) return std::nullopt;
    return g->codigo;
}

// Each check reads through the one wait on the database off the window's
// thread, on the worker the session's connection keeps: a server that stops
// answering holds the wait, whose "Cancelar" ends it, never the window; no
// login per check. Inside a transaction the caller holds, on the caller's
// connection, which sees its rows. What a check's work captures it owns
// (work given up keeps it).

std::optional<int> GrupoDoUsuario(int codUsuario, TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([codUsuario](TConexao &c) { return grupoDoUsuario(codUsuario, c); });
}

// Returns a code only for a group that is recorded but missing, which is the case
// MsgDireitos::GrupoAusente reports.
std::optional<int> GrupoAusenteDoUsuario(int codUsuario, TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([codUsuario](TConexao &c) -> std::optional<int> {
        const auto g = grupoGravado(codUsuario, c);
        if (g && !g->existe) return g->codigo;
        return std::nullopt;
    });
}

TDireitosJanela DireitosJanela(int codUsuario, const QString &nomeAcao, const TDireitosJanela &anteriores,
                               TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([codUsuario, nomeAcao, anteriores](TConexao &c) -> TDireitosJanela {
        const auto grupo = grupoDoUsuario(codUsuario, c);
        if (!grupo) return {};
        // Group 0 gets every right without reading PRIVILEGGRUPO at all.
        if (*grupo == 0) return {true, true, true};
        TQuery q(&c);
        q.SQL << QStringLiteral("SELECT PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO FROM PRIVILEGGRUPO")
              << QStringLiteral("WHERE GUS_CODIGO = :GUS_CODIGO AND UPPER(PGU_NOMEACTION) = :PGU_NOMEACTION");
        q.ParamByName(QStringLiteral("GUS_CODIGO"), *grupo);
        q.ParamByName(QStringLiteral("PGU_NOMEACTION"), nomeAcao.trimmed().toUpper());
        q.Open();
        // Without a row for the action, the rights the window already had are returned unchanged.
        if (q.Eof()) return anteriores;
        return {sim(q.FieldByName(QStringLiteral("PGU_INCLUSAO"))), sim(q.FieldByName(QStringLiteral("PGU_ALTERACAO"))),
                sim(q.FieldByName(QStringLiteral("PGU_EXCLUSAO")))};
    });
}

QHash<QString, bool> EstadosAcoesLogin(int codUsuario, const QStringList &acoesGovernadas, TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([codUsuario, acoesGovernadas](TConexao &c) {
        QHash<QString, bool> r;
        const auto grupo = grupoDoUsuario(codUsuario, c);
        // A user without a usable group has every governed action disabled.
        if (!grupo) {
            for (const QString &a : acoesGovernadas) r.insert(a, false);
            return r;
        }
        TQuery q(&c);
        q.SQL << QStringLiteral("SELECT PGU_NOMEACTION, PGU_ATIVO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = :GUS_CODIGO");
        q.ParamByName(QStringLiteral("GUS_CODIGO"), *grupo);
        q.Open();
        QHash<QString, bool> linhas;
        for (; !q.Eof(); q.Next()) {
            // Names are trimmed but compared with the governed names case-sensitively, unlike
            // DireitosJanela. Only the first row for each name counts, and actions without a row
            // are absent from the result.
            const QString nome = q.AsString(QStringLiteral("PGU_NOMEACTION")).trimmed();
            if (!linhas.contains(nome)) linhas.insert(nome, sim(q.FieldByName(QStringLiteral("PGU_ATIVO"))));
        }
        for (const QString &a : acoesGovernadas)
            if (linhas.contains(a)) r.insert(a, linhas.value(a));
        return r;
    });
}

// Rethrows the exception currently being handled, so it may only be called from inside a catch
// handler. Without an active exception, the bare throw calls std::terminate.
QString MotivoDaFalha() {
    try {
        throw;
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

TDireitosLogin DireitosDoLogin(int codUsuario, const QHash<QString, bool> &acoes,
                               const std::function<bool(const QString &)> &tentaDeNovo, TConexao *db) {
    // Each pass starts from a fresh result, so a later successful read carries no message from an
    // earlier failure.
    for (;;) {
        TDireitosLogin r;
        try {
            const QHash<QString, bool> lidos = EstadosAcoesLogin(codUsuario, acoes.keys(), db);
            // Every action given is filled in, using the default from acoes when the group has no
            // row. With acoes {A:true, B:false} and a row with A set to "N", the result is
            // {A:false, B:false}.
            for (auto it = acoes.cbegin(); it != acoes.cend(); ++it) r.Estados.insert(it.key(), lidos.value(it.key(), *it));
            return r;
        } catch (...) {
            r.Falha = MsgDireitos::FalhaLeitura(MotivoDaFalha());
        }
        for (auto it = acoes.cbegin(); it != acoes.cend(); ++it) r.Estados.insert(it.key(), false);
        // The loop repeats only while tentaDeNovo exists and answers true. Otherwise the
        // all-denied result and its message are returned.
        if (!tentaDeNovo || !tentaDeNovo(r.Falha)) return r;
    }
}

// -1 becomes the session's user. -9 drops the user condition, so a matching row for any user
// counts. Any other negative value returns false without a query. valor must equal PGU_ACTIONATIVO
// exactly.
bool VerificarPermissaoUsuario(const QString &flag, int usuario, const QString &valor, TConexao *db) {
    if (usuario == -1) usuario = SessaoPrograma().CodUsuario;
    else if (usuario < 0 && usuario != -9) return false;
    return TTrabalhoBanco::DaSessao(db).Executa([flag, usuario, valor](TConexao &c) {
        TQuery q(&c);
        q.SQL << QStringLiteral("SELECT COUNT(*) AS QT FROM PRIVILEGUSUARIO")
              << QStringLiteral("WHERE PGU_ACTIONNOME = :PGU_ACTIONNOME AND PGU_ACTIONATIVO = :PGU_ACTIONATIVO");
        if (usuario != -9) q.SQL << QStringLiteral("AND USU_CODIGO = :USU_CODIGO");
        q.ParamByName(QStringLiteral("PGU_ACTIONNOME"), flag);
        q.ParamByName(QStringLiteral("PGU_ACTIONATIVO"), valor);
        if (usuario != -9) q.ParamByName(QStringLiteral("USU_CODIGO"), usuario);
        q.Open();
        return !q.Eof() && q.AsInteger(QStringLiteral("QT")) > 0;
    });
}
