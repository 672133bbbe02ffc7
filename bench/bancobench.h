#pragma once
#include "rodabenchmarks.h"
#include "testdb.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/excecao.h"
#include <memory>

// An empty database of the benchmarks' engine with the tables the schema step makes.
inline std::unique_ptr<testdb::Fresh> BancoReestruturado() {
    auto f = std::make_unique<testdb::Fresh>(MotorBench());
    TConexao &c = f->conn();
    TReestruturaBase r;
    if (!r.Execute(&c, &dicionarioBench(), false, int(c.ServerType)))
        throw EDatabaseError(QStringLiteral("Reestruturação falhou:\n") + r.Log.join('\n'));
    return f;
}

// Empties the issued notes and their items between runs.
inline void LimpaNotasEmitidas(TConexao &c) {
    testdb::execSql(c, "DELETE FROM NFEMITIDAITENS");
    testdb::execSql(c, "DELETE FROM NFEMITIDA");
}

// A count a run checks outside the timing, read by the bare driver.
inline qlonglong ContaSql(TConexao &c, const QString &sql) {
    QSqlQuery q(c.db());
    if (!q.exec(sql) || !q.next()) throw EDatabaseError(q.lastError().text());
    return q.value(0).toLongLong();
}

// The rows of a table.
inline qlonglong ContaLinhas(TConexao &c, const char *tabela) {
    return ContaSql(c, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabela));
}
