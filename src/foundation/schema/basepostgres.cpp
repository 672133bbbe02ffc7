/*
 * Checks for and creates PostgreSQL databases by connecting with the configured account to the
 * server's maintenance database. BasePostgresAusente and CriaBasePostgres each open their own
 * connection through conectaManutencao, run one catalogue query and close it. CriaBasePostgres
 * then runs the CREATE DATABASE text that ComandoCriaBasePostgres builds. Database names reach SQL
 * only as quoted identifiers or bound parameters.
 */
#include "basepostgres.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/excecao.h"

namespace {

// An identifier as PostgreSQL reads it quoted: any name the user typed, never SQL.
QString identificador(const QString &nome) {
    // An empty name or one holding a NUL character is rejected, because a quoted PostgreSQL
    // identifier cannot hold either.
    if (nome.isEmpty() || nome.contains(QChar(0)))
        throw EDatabaseError(QStringLiteral("Nome de base de dados inválido: ") + nome);
    QString n = nome;
    // Embedded double quotes are doubled inside the surrounding quotes, so a"b becomes "a""b".
    return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void conectaManutencao(TConexao &c, const TServidorPostgres &s) {
    CriaConexao(c, QStringLiteral("POSTGRESQL"), s.host + QStringLiteral(":postgres"), s.usuario, s.senha,
                s.parametros);
    c.Name = QStringLiteral("manutencaoPostgres");
    c.Open();
}

} // namespace

bool BasePostgresAusente(const TServidorPostgres &s, const QString &base) {
    TConexao c(QStringLiteral("manutencaoPostgres"));
    conectaManutencao(c, s);
    TQuery q(&c);
    q.SetText(QStringLiteral("SELECT COUNT(*) AS N FROM pg_database WHERE datname = :NOME"));
    q.ParamByName(QStringLiteral("NOME"), base);
    q.Open();
    // The name is bound as a parameter and compared with datname by equality, so a name differing
    // only in letter case counts as missing.
    const bool ausente = q.AsInteger(QStringLiteral("N")) == 0;
    q.Close();
    c.Close();
    return ausente;
}

QString ComandoCriaBasePostgres(const QString &base, const QString &dono) {
    return QStringLiteral("CREATE DATABASE ") + identificador(base) +
           (dono.isEmpty() ? QString() : QStringLiteral(" OWNER ") + identificador(dono)) +
           QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0");
}

void CriaBasePostgres(const TServidorPostgres &s, const QString &base) {
    TConexao c(QStringLiteral("manutencaoPostgres"));
    conectaManutencao(c, s);
    TQuery q(&c);
    q.SetText(QStringLiteral("SELECT CASE WHEN rolcreatedb OR rolsuper THEN 1 ELSE 0 END AS PODE, "
                             "current_user AS CONTA FROM pg_roles WHERE rolname = current_user"));
    q.Open();
    // pg_roles gives the row of current_user, and PODE is 1 when that account has CREATEDB or is a
    // superuser.
    const bool pode = q.AsInteger(QStringLiteral("PODE")) == 1;
    const QString conta = q.AsString(QStringLiteral("CONTA"));
    q.Close();
    if (!pode) {
        c.Close();
        // The message hands the administrator the statement with OWNER set to this account, so the
        // new database would belong to it.
        throw EDatabaseError(QStringLiteral("A conta %1 não tem permissão para criar bases de dados no servidor.\r\n"
                                            "Peça ao administrador do banco de dados que execute:\r\n%2;")
                                 .arg(conta, ComandoCriaBasePostgres(base, conta)));
    }
    // Outside any transaction: PostgreSQL creates no database inside one.
    if (c.InTransaction()) c.Commit();
    // Without OWNER, PostgreSQL makes the connecting account the owner of the new database.
    q.SetText(ComandoCriaBasePostgres(base));
    q.ExecSQL();
    c.Close();
}
