#pragma once
#include "rodabenchmarks.h"
#include "testdb.h"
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
