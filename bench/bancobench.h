#pragma once
#include "rodabenchmarks.h"
#include "testdb.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/excecao.h"
#include <memory>

// An embedded Firebird database with the tables the schema step makes.
inline std::unique_ptr<testdb::Fresh> BancoReestruturado() {
    auto f = std::make_unique<testdb::Fresh>(testdb::Engine::Firebird);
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

// The rows of a table (a run's own check, outside the timing).
inline qlonglong ContaLinhas(TConexao &c, const char *tabela) {
    TQuery q(&c);
    q.SetText(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabela));
    q.Open();
    return q.Field(0).toLongLong();
}
