#pragma once
#include "foundation/db/conexao.h"
#include "foundation/support/prompt.h"
#include <QString>
#include <memory>
#include <vector>

// Fresh, empty databases for tests. Firebird runs embedded on a temporary
// VARDO*.FDB file; PostgreSQL (and MariaDB when started) come from the
// servers scripts/test starts, given in VARDO_TEST_PG_* / VARDO_TEST_MY_*.
class TDicionarioClass;

namespace testdb {

enum class Engine { Firebird, Postgres, MariaDb };

// Opens a new empty database of that engine; fails the test when the
// server is missing (never skips in CI). Dropped when the object goes.
class Fresh {
public:
    explicit Fresh(Engine e);
    ~Fresh();
    TConexao &conn() { return *m_conn; }
    TConexao *operator->() { return m_conn.get(); }
    Engine engine() const { return m_engine; }
    QString name() const { return m_name; }   // the file path or database name
    // Another connection to the same database (for concurrency tests).
    std::unique_ptr<TConexao> another(const QString &name = QStringLiteral("outra")) const;
    // Another, open, to the same server database through a relay listening
    // on 127.0.0.1 at that port; a lost link is reopened at once.
    std::unique_ptr<TConexao> viaRele(int porta, const QString &name = QStringLiteral("viarele")) const;
private:
    Engine m_engine;
    QString m_name;
    std::unique_ptr<TConexao> m_conn;
};

// The engines every database test runs on (MariaDB only when its server is up).
std::vector<Engine> engines(bool withMariaDb = false);
QString engineName(Engine e);
bool available(Engine e);

// Runs one statement on the connection.
void execSql(TConexao &c, const QString &sql);
// The rows of a query, each as its trimmed values joined by "|" (floating
// point values with 12 significant digits).
QStringList linhas(TConexao &c, const QString &sql);
// Installs a fresh scripted prompt and returns it.
std::shared_ptr<ScriptedPrompt> scriptedPrompt();

// Fails the running test when a message or question comes while any
// connection of the process has a transaction open: a unit of work must not
// hold its rows while the user reads.
void confereForaDeTransacao(const QString &texto);
// Makes every scripted prompt of the run check that (the test programs' main does).
void vigiaTransacoes();

// Creates the named dictionary tables with the schema step's own DDL. With
// comChave false the tables get neither primary keys nor NOT NULL flags
// (tests that insert partial or repeated rows).
void criaTabelasDicionario(TConexao &db, const TDicionarioClass &dic, const QStringList &tabelas,
                           bool comChave = true);

// A temporary program folder (VARDO_HOME) for the life of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_path; }
private:
    QString m_path;
};

} // namespace testdb
