/*
 * Creates and drops throwaway test databases on Firebird, PostgreSQL or MariaDB, configured from
 * VARDO_TEST_* environment variables. Fresh makes a database with a unique name and opens the
 * connection that tests use. another and viaRele clone that connection's settings, and the
 * destructor drops the database and the roles a test may have left behind. Free helpers run SQL,
 * read rows as text, script prompts, flag messages shown inside an open transaction, and build
 * tables from the dictionary. Firebird files and TempHome folders all sit under one per-process
 * temporary root.
 */
#include "testdb.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/prompt.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionario.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <QFile>
#if defined(__SANITIZE_THREAD__)
#include "motorpreso.h"
#endif

namespace testdb {

static QString env(const char *n, const char *def = "") {
    const QString v = qEnvironmentVariable(n);
    return v.isEmpty() ? QString::fromLatin1(def) : v;
}

static QString tempRoot() {
    // A function-local static, created on first use and removed with all its contents when the
    // process ends.
    static QTemporaryDir dir(QDir::tempPath() + "/vardotest-XXXXXX");
    return dir.path();
}

QString engineName(Engine e) {
    switch (e) {
    case Engine::Firebird: return "Firebird";
    case Engine::Postgres: return "PostgreSQL";
    case Engine::MariaDb: return "MariaDB";
    }
    // Reached only for a value outside the enum.
    return {};
}

bool available(Engine e) {
    switch (e) {
    case Engine::Firebird: return true;
    // A server engine counts as available only when its host variable is set.
    case Engine::Postgres: return !env("VARDO_TEST_PG_HOST").isEmpty();
    case Engine::MariaDb: return !env("VARDO_TEST_MY_HOST").isEmpty();
    }
    return false;
}

std::vector<Engine> engines(bool withMariaDb) {
    std::vector<Engine> r{Engine::Firebird};
    // CI always has PostgreSQL; a developer running one test binary by hand may not.
    if (available(Engine::Postgres) || qEnvironmentVariableIsSet("CI")) r.push_back(Engine::Postgres);
    if (withMariaDb && available(Engine::MariaDb)) r.push_back(Engine::MariaDb);
    return r;
}

static void adminExec(TBDSuportados t, const QString &host, const QString &user, const QString &pass,
                      const QString &adminDb, const QString &sql) {
    // A short-lived connection to the server's maintenance database, because CREATE and DROP
    // DATABASE cannot run on the database they name. It closes when it goes out of scope.
    TConexao admin(QStringLiteral("admin"));
    admin.ServerType = t;
    admin.RemoteDatabase = host + ':' + adminDb;
    admin.Params = {"USER NAME=" + user, "PASSWORD=" + pass};
    admin.Open();
    TQuery q(&admin);
    q.SetText(sql);
    q.ExecSQL();
}

Fresh::Fresh(Engine e) : m_engine(e), m_conn(std::make_unique<TConexao>()) {
    // Id128 gives 32 hex digits without braces, and the first 12 keep names short but unique per
    // run.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    switch (e) {
    case Engine::Firebird: {
        m_name = tempRoot() + "/VARDO_" + id + ".FDB";
        QString err;
        if (!CriaBancoFirebird(m_name, "SYSDBA", "", &err)) throw EDatabaseError(err);
#if defined(__SANITIZE_THREAD__)
        // Made with the process's first embedded database: a child process
        // that never uses the engine pays nothing.
        seguraMotorFirebird(tempRoot());
#endif
        m_conn->ServerType = BD_FireBird;
        m_conn->RemoteDatabase = m_name;
        m_conn->Params = {"USER NAME=SYSDBA", "PASSWORD=masterkey"};
        break;
    }
    case Engine::Postgres: {
        if (!available(e)) throw EDatabaseError("PostgreSQL de teste não configurado (VARDO_TEST_PG_HOST)");
        // Lowercased because the name is interpolated unquoted, and PostgreSQL folds unquoted
        // identifiers to lower case.
        m_name = "vardo_" + id.toLower();
        // The server address takes the form "host/port", and ":database" is appended to it, e.g.
        // "localhost/5432:vardo_ab12…".
        const QString host = env("VARDO_TEST_PG_HOST") + '/' + env("VARDO_TEST_PG_PORT", "5432");
        adminExec(BD_PostgreSQL, host, env("VARDO_TEST_PG_USER", "postgres"), env("VARDO_TEST_PG_PASSWORD"),
                  "postgres", "CREATE DATABASE " + m_name + " ENCODING 'UTF8' TEMPLATE template0");
        m_conn->ServerType = BD_PostgreSQL;
        m_conn->RemoteDatabase = host + ':' + m_name;
        m_conn->Params = {"USER NAME=" + env("VARDO_TEST_PG_USER", "postgres"), "PASSWORD=" + env("VARDO_TEST_PG_PASSWORD")};
        break;
    }
    case Engine::MariaDb: {
        if (!available(e)) throw EDatabaseError("MariaDB de teste não configurado (VARDO_TEST_MY_HOST)");
        m_name = "vardo_" + id.toLower();
        const QString host = env("VARDO_TEST_MY_HOST") + '/' + env("VARDO_TEST_MY_PORT", "3306");
        adminExec(BD_MySql, host, env("VARDO_TEST_MY_USER", "root"), env("VARDO_TEST_MY_PASSWORD"), "mysql",
                  "CREATE DATABASE " + m_name + " CHARACTER SET utf8mb4");
        m_conn->ServerType = BD_MySql;
        m_conn->RemoteDatabase = host + ':' + m_name;
        m_conn->Params = {"USER NAME=" + env("VARDO_TEST_MY_USER", "root"), "PASSWORD=" + env("VARDO_TEST_MY_PASSWORD")};
        break;
    }
    }
    // All settings are fixed before Open, so the first connection already uses them.
    m_conn->ServerTypeSet = true;
    m_conn->ReconnectTimeout = 0;
    m_conn->Open();
}

Fresh::~Fresh() {
    // The test's own connection is closed first, so it does not hold the database being dropped.
    m_conn->Close();
    m_conn.reset();
    try {
        if (m_engine == Engine::Firebird) {
            QFile::remove(m_name);
        } else if (m_engine == Engine::Postgres) {
            const auto admin = [](const QString &sql) {
                adminExec(BD_PostgreSQL, env("VARDO_TEST_PG_HOST") + '/' + env("VARDO_TEST_PG_PORT", "5432"),
                          env("VARDO_TEST_PG_USER", "postgres"), env("VARDO_TEST_PG_PASSWORD"), "postgres", sql);
            };
            // WITH (FORCE) ends any sessions still open, such as those from another() or
            // viaRele().
            admin("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
            // Roles live in the server, not the database: the reports' reading role goes too.
            admin("DO $$DECLARE r text; BEGIN FOR r IN SELECT rolname FROM pg_roles WHERE rolname LIKE '" +
                  m_name.left(40) + "%leitura' LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END$$");
            // And the role a restore ran as (looked up first: dropping none prints a notice).
            const QString papel = "vardo_restauracao_" + QString::fromLatin1(QCryptographicHash::hash(
                                      m_name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
            admin("DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + papel +
                  "') THEN DROP ROLE " + papel + "; END IF; END$$");
        } else {
            adminExec(BD_MySql, env("VARDO_TEST_MY_HOST") + '/' + env("VARDO_TEST_MY_PORT", "3306"),
                      env("VARDO_TEST_MY_USER", "root"), env("VARDO_TEST_MY_PASSWORD"), "mysql",
                      "DROP DATABASE IF EXISTS " + m_name);
        }
    } catch (...) {
    }
}

// This is a second, independent session to the same database, owned by the caller.
std::unique_ptr<TConexao> Fresh::another(const QString &name) const {
    auto c = std::make_unique<TConexao>(name);
    m_conn->CloneTo(*c);
    c->Open();
    return c;
}

std::unique_ptr<TConexao> Fresh::viaRele(int porta, const QString &name) const {
    auto c = std::make_unique<TConexao>(name);
    m_conn->CloneTo(*c);
    // Only the address changes: the relay listens on loopback at porta and forwards to the real
    // server, and the database name stays the same.
    c->RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(porta).arg(m_name);
    c->ReconnectTimeout = 0;
    c->Open();
    return c;
}

QStringList linhas(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) {
        QStringList l;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const QVariant v = q.Field(i);
            // Doubles are written with 12 significant digits, so 0.30000000000000004 reads "0.3".
            // Other values are trimmed, which drops the padding of fixed-width CHAR columns.
            // Fields are joined with '|', e.g. "1|abc".
            l << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 12) : v.toString().trimmed());
        }
        r << l.join('|');
    }
    return r;
}

void execSql(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.ExecSQL();
}

std::shared_ptr<ScriptedPrompt> scriptedPrompt() {
    auto p = std::make_shared<ScriptedPrompt>();
    // Installed globally; the returned pointer is how the test scripts its answers.
    setPrompt(p);
    return p;
}

// Messages that come while a transaction is open by design.
static bool isenta(const QString &texto) {
    // The guard routines' own misuse warning: it is shown because a
    // transaction is open, and the guard then goes on inside it.
    return texto.startsWith(QStringLiteral("Já existe uma transação aberta para esse lançamento!"));
}

void confereForaDeTransacao(const QString &texto) {
    if (isenta(texto)) return;
    const QStringList abertas = TConexao::ComTransacaoAberta();
    // With no connection holding a transaction, any message is fine.
    if (abertas.isEmpty()) return;
    ADD_FAILURE() << "shown while a transaction is open on " << abertas.join(", ").toStdString() << ": "
                  << texto.toStdString();
}

// Every text the scripted prompt shows is then checked against the open transactions.
void vigiaTransacoes() { ScriptedPrompt::setVigia(confereForaDeTransacao); }

void criaTabelasDicionario(TConexao &db, const TDicionarioClass &dic, const QStringList &tabelas, bool comChave) {
    for (const QString &nome : tabelas) {
        const TTabelas *t = dic.Tabela(nome);
        // An unknown name throws here, and tables created earlier in the list remain.
        if (!t) throw EDatabaseError("Tabela fora do dicionário: " + nome);
        QList<TCampos> campos = t->Campos;
        // Working on a copy leaves the dictionary's own fields untouched. Without keys, NOT NULL
        // is dropped as well, so partial rows can be inserted.
        if (!comChave)
            for (TCampos &c : campos) c.NotNull = false;
        TQuery q(&db);
        q.SetText(db.Dialeto().montaSqlCriar(t->NomeTabela, campos));
        q.ExecSQL();
        QStringList pk;
        for (const TCamposPK &k : t->CamposPK) pk << k.NomeCampo;
        // The primary-key constraint is added only when keys are wanted and the table declares key
        // fields.
        if (comChave && !pk.isEmpty()) {
            q.SetText(db.Dialeto().montaSqlConstraint(t->NomeTabela, pk));
            q.ExecSQL();
        }
    }
}

TempHome::TempHome() {
    // Each instance gets its own folder, so homes never collide within a run.
    m_path = tempRoot() + "/home_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    QDir().mkpath(m_path);
    AppPaths::setBaseForTests(m_path);
}

TempHome::~TempHome() {
    // An empty base is passed to undo the redirection before the folder is deleted.
    AppPaths::setBaseForTests(QString());
    QDir(m_path).removeRecursively();
}

} // namespace testdb
