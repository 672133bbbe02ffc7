#pragma once
#include "testdb.h"
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace shelltest {

// Runs one statement on the connection, in a transaction of its own.
void exec(TConexao &db, const QString &sql, const QVariantMap &params = {});
QVariant valor(TConexao &db, const QString &sql, const QVariantMap &params = {});

// The access tables: USUARIOS, USUARIOSLOG, GRUPOUSUARIO, PRIVILEGGRUPO,
// PRIVILEGUSUARIO, PARAMETROS (only the columns these tests need).
void criaTabelasAcesso(TConexao &db);

// A column of PRIVILEGGRUPO renamed: renamed away, every rights read fails
// with the engine's error until it is renamed back.
inline void renomeiaColunaDireitos(TConexao &db, const char *de, const char *para) {
    const QString sql = db.ServerType == BD_PostgreSQL ? QStringLiteral("ALTER TABLE PRIVILEGGRUPO RENAME COLUMN %1 TO %2")
                                                       : QStringLiteral("ALTER TABLE PRIVILEGGRUPO ALTER COLUMN %1 TO %2");
    exec(db, sql.arg(QLatin1String(de), QLatin1String(para)));
}

using testdb::criaTabelasDicionario;

// A fresh database as the main connection, a temporary program folder and
// config folder, the process state reset and a script for the prompts.
class Ambiente {
public:
    explicit Ambiente(testdb::Engine e);
    ~Ambiente();
    TConexao &db() { return m_fresh.conn(); }
    // Another user's connection to the same database.
    std::unique_ptr<TConexao> outra() const { return m_fresh.another(); }
    ScriptedPrompt &prompt() { return *m_prompt; }
private:
    testdb::Fresh m_fresh;
    testdb::TempHome m_home;
    QTemporaryDir m_cfg;
    QByteArray m_oldCfg;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::shared_ptr<IPrompt> m_oldPrompt;
};

// A test run on every engine, each case in a fresh Ambiente.
class TesteBanco : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override { amb = std::make_unique<Ambiente>(GetParam()); }
    QVariant v(const QString &sql, const QVariantMap &p = {}) { return valor(amb->db(), sql, p); }
    std::unique_ptr<Ambiente> amb;
};

// ... with the access tables (users, groups, rights, parameters).
class TesteAcesso : public TesteBanco {
protected:
    void SetUp() override {
        TesteBanco::SetUp();
        criaTabelasAcesso(amb->db());
    }
};

// ... with the dictionary's tables, user 0 logged in and the UF register's
// action as the one that opened the window.
class TesteCadastro : public TesteBanco {
protected:
    void preparaCadastro(const QStringList &tabelas);
    // User 1 logs in, in a group whose rights on acCadUF are the given
    // 'S'/'N' flags, with the UF 'MG' stored.
    void entraComDireitosUF(const char *inclui, const char *altera, const char *exclui);
    void TearDown() override;
    TDicionarioBase dic;
};

} // namespace shelltest
