/*
 * Controls access to the SQL script runner and runs a script line by line inside transactions that
 * are committed in batches. The password is read from the registry, and the user's right comes
 * from the group checks in direitos. ExecutaScript reports either success or the first failing
 * line as a 1-based line number with a message.
 */
#include "executasql.h"
#include "direitos.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/settings.h"
#include <memory>

const char *const SenhaExecutaSQLPadrao = "pvk7364#";

// Reads the EXECUTASQL/SENHA registry value, falling back to the built-in default when it is
// absent.
QString SenhaExecutaSQL() {
    return TRegistroWin().BuscaRegistro(QStringLiteral("EXECUTASQL"), QStringLiteral("SENHA"), SenhaExecutaSQLPadrao);
}

// Two separate reads are made. Group 0 is always allowed, and any other group needs an enabled
// acExecutaSql row, where a missing row means no permission.
bool PodeExecutarSQL(int codUsuario, TConexao *db) {
    const auto grupo = GrupoDoUsuario(codUsuario, db);
    if (!grupo) return false;
    if (*grupo == 0) return true;
    const QString acao = QStringLiteral("acExecutaSql");
    return EstadosAcoesLogin(codUsuario, {acao}, db).value(acao, false);
}

namespace {
QString texto(const std::exception &e) {
    // The program's Exception type carries its own message. Any other exception falls back to
    // what() read as UTF-8.
    if (const auto *x = dynamic_cast<const Exception *>(&e)) return x->Message();
    return QString::fromUtf8(e.what());
}
} // namespace

TResultadoScript ExecutaScript(TConexao &db, const QStringList &linhas, int intervaloCommit) {
    // An interval below 1 is raised to 1, which keeps the modulo below from dividing by zero.
    if (intervaloCommit < 1) intervaloCommit = 1;
    TResultadoScript r;
    auto t = std::make_unique<TTransacao>(db);
    int p = 0;
    try {
        for (; p < linhas.size(); ++p) {
            const QString &linha = linhas[p];
            if (!linha.isEmpty() && !linha.contains(QLatin1String("/*")) && !linha.trimmed().isEmpty()) {
                TQuery q(&db);
                q.SetText(linha);
                const QStringList nomes = q.ParamNames();
                // Only the first named parameter is bound, always to 0. Any further parameters
                // stay unbound.
                if (!nomes.isEmpty()) q.ParamByName(nomes.first(), 0);
                q.ExecSQL();
            }
            if (p % intervaloCommit == 0) {
                t->Commit();
                t = std::make_unique<TTransacao>(db);
            }
        }
        t->Commit();
    } catch (const std::exception &e) {
        t.reset();   // rolls the open part back
        r.Ok = false;
        // p still holds the line whose statement or commit threw, so the reported number is that
        // line counted from 1.
        r.LinhaErro = p + 1;
        r.Mensagem = MsgExecutaSQL::Erro + QString::number(p + 1) + texto(e);
        return r;
    }
    r.Mensagem = MsgExecutaSQL::Sucesso;
    return r;
}
