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

// Empties a table between runs. On Firebird the deleted rows' old versions
// are cleared too, by reading the table: left to the engine, the first read
// of the next run clears them, so a run that reads as it writes (a rule's
// checks) pays for them inside its time and writes into the freed pages,
// while one that only writes appends new ones.
inline void EsvaziaTabela(TConexao &c, const char *tabela) {
    testdb::execSql(c, QStringLiteral("DELETE FROM ") + QLatin1String(tabela));
    if (c.ServerType == BD_FireBird) ContaLinhas(c, tabela);
}

// Empties the issued notes and their items between runs.
inline void LimpaNotasEmitidas(TConexao &c) {
    EsvaziaTabela(c, "NFEMITIDAITENS");
    EsvaziaTabela(c, "NFEMITIDA");
}
