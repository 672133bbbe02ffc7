#include "fbservidor.h"
#include "relepausavel.h"
#include "testdb.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/support/errobanco.h"
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

using namespace testdb;

class ConexaoTest : public ::testing::TestWithParam<Engine> {};

TEST_P(ConexaoTest, BindsValuesAndTrimsFixedChar) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(5), V VARCHAR(20))");
    q.ExecSQL();
    q.SetText("INSERT INTO T1 (ID, C, V) VALUES (:ID, :C, :V)");
    q.ParamByName("ID", 1);
    q.ParamByName("C", "ab");
    q.ParamByName("V", "o'Brien \\ ; DROP");
    q.ExecSQL();
    q.SetText("SELECT ID, C, V FROM T1 WHERE V = :V");
    q.ParamByName("V", "o'Brien \\ ; DROP");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("id"), 1);
    EXPECT_EQ(q.AsString("C"), "ab");
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_P(ConexaoTest, TransactionRollbackAndSavepoint) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY)");
    q.ExecSQL();
    db->StartTransaction();
    q.SetText("INSERT INTO T2 (ID) VALUES (1)");
    q.ExecSQL();
    db->Savepoint("SP1");
    EXPECT_THROW(q.ExecSQL(), EDatabaseError); // duplicate key
    db->RollbackToSavepoint("SP1");
    q.SetText("INSERT INTO T2 (ID) VALUES (2)");
    q.ExecSQL();
    db->Commit();
    q.SetText("SELECT COUNT(*) AS N FROM T2");
    q.Open();
    EXPECT_EQ(q.AsInteger("N"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConexaoTest, ::testing::ValuesIn(engines(true)),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

TEST(QueryText, PositionalPlaceholders) {
    QStringList names;
    EXPECT_EQ(TQuery::Positional("SELECT ':X' , a::int FROM T WHERE A=:A AND B = :b_2", &names, BD_FireBird),
              "SELECT ':X' , a::int FROM T WHERE A=? AND B = ?");
    EXPECT_EQ(names, QStringList({"A", "b_2"}));
}

// A loop over one query that runs other statements must keep its rows.
TEST_P(ConexaoTest, OpenQuerySurvivesOtherStatements) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T3 (ID INTEGER NOT NULL PRIMARY KEY)");
    q.ExecSQL();
    for (int i = 1; i <= 5; ++i) {
        q.SetText("INSERT INTO T3 (ID) VALUES (:ID)");
        q.ParamByName("ID", i);
        q.ExecSQL();
    }
    TQuery outer(&db.conn());
    outer.SetText("SELECT ID FROM T3 ORDER BY ID");
    outer.Open();
    int seen = 0;
    for (; !outer.Eof(); outer.Next()) {
        TQuery inner(&db.conn());
        inner.SetText("SELECT COUNT(*) AS N FROM T3 WHERE ID <= :ID");
        inner.ParamByName("ID", outer.AsInteger("ID"));
        inner.Open();
        EXPECT_EQ(inner.AsInteger("N"), outer.AsInteger("ID"));
        ++seen;
    }
    EXPECT_EQ(seen, 5);
}

// An empty text is stored as '' on every engine; NULL only when asked for.
TEST_P(ConexaoTest, EmptyTextIsNotNull) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T4 (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
    q.ExecSQL();
    q.SetText("INSERT INTO T4 (ID, V) VALUES (:ID, :V)");
    q.ParamByName("ID", 1);
    q.ParamByName("V", QString());
    q.ExecSQL();
    q.ParamByName("ID", 2);
    q.ParamByName("V", QVariant());
    q.ExecSQL();
    q.SetText("SELECT ID FROM T4 WHERE V IS NULL");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("ID"), 2);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// The configured extra parameter reaches the driver as its connect options;
// what the driver cannot take is refused by name, before any connection.
TEST(ConexaoOpcoes, ExtraParameterBecomesTheDriversConnectOptions) {
    const struct {
        TBDSuportados motor;
        const char *extra;
        const char *opcoes;   // null: refused
    } casos[] = {
        {BD_PostgreSQL, "", ""},
        {BD_PostgreSQL, "SSLMODE=require", "sslmode=require"},
        {BD_PostgreSQL, "application_name=vardo; connect_timeout=5", "application_name=vardo;connect_timeout=5"},
        {BD_PostgreSQL, "host=outro", nullptr},
        {BD_PostgreSQL, "application_name=duas palavras", nullptr},
        {BD_PostgreSQL, "sslmode", nullptr},
        {BD_FireBird, "isc_dpb_sql_role_name=LEITOR", "ISC_DPB_SQL_ROLE_NAME=LEITOR"},
        {BD_FireBird, "PAGE SIZE=8192", nullptr},
        {BD_FireBird, "keepalives_idle=5; tcp_user_timeout=9000", "keepalives_idle=5;tcp_user_timeout=9000"},
        {BD_FireBird, "keepalives=0", nullptr},
        {BD_MySql, "MYSQL_OPT_CONNECT_TIMEOUT=10", "MYSQL_OPT_CONNECT_TIMEOUT=10"},
        {BD_MySql, "MYSQL_OPT_LOCAL_INFILE=1", nullptr},
        {BD_SqlServer, "SQL_ATTR_LOGIN_TIMEOUT=15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(GetDescBancoDados(c.motor).toStdString()) + " " + c.extra);
        TConexao t;
        CriaConexao(t, GetDescBancoDados(c.motor), "h:base", "u", "segredo", c.extra);
        if (c.opcoes) {
            EXPECT_EQ(t.OpcoesConexao(), QString(c.opcoes));
            continue;
        }
        try {
            t.OpcoesConexao();
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith("O parâmetro de conexão \"" + QString(c.extra).section(';', 0, 0).trimmed() +
                                               "\" não é aceito pelo banco de dados"))
                << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("segredo"));
        }
    }
}

TEST_P(ConexaoTest, TheExtraParameterIsAppliedWhenConnecting) {
    Fresh db(GetParam());
    TConexao t;
    db->CloneTo(t);
    if (GetParam() == Engine::Postgres) {
        t.Params << "application_name=vardo_teste";
        t.Open();
        TQuery q(&t);
        q.SetText("SELECT current_setting('application_name') AS N");
        q.Open();
        EXPECT_EQ(q.AsString("N"), "vardo_teste");
        return;
    }
    t.Params << "PAGE SIZE=8192";
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Connected());
}

namespace {
// How the kernel watches this process's connection to a port: keepalive
// idle, probe interval and count (seconds) and the write time-out (ms).
struct TVigiaSocket {
    int idle = -1, intervalo = -1, sondas = -1, tempoEscrita = -1;
    bool ligado = false;
};
// The connection's socket, not the watch's own session beside it.
TVigiaSocket vigiaDoSocket(int porta) {
    TVigiaSocket v;
    const auto semVigia = TravaSocketsDaVigia();
    for (const QString &n : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        const int fd = n.toInt();
        sockaddr_in a{};
        socklen_t t = sizeof a;
        struct stat st{};
        if (fd <= 2 || ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &t) != 0 || a.sin_family != AF_INET ||
            ntohs(a.sin_port) != porta || ::fstat(fd, &st) != 0 || SocketDaVigia(st.st_ino))
            continue;
        int ligado = 0;
        socklen_t l = sizeof(int);
        ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ligado, &l);
        v.ligado = ligado != 0;
        for (auto [opcao, campo] : {std::pair{TCP_KEEPIDLE, &v.idle}, std::pair{TCP_KEEPINTVL, &v.intervalo},
                                    std::pair{TCP_KEEPCNT, &v.sondas}, std::pair{TCP_USER_TIMEOUT, &v.tempoEscrita}}) {
            l = sizeof(int);
            ::getsockopt(fd, IPPROTO_TCP, opcao, campo, &l);
        }
    }
    return v;
}
} // namespace

// A server over TCP behind the relay: PostgreSQL's test cluster, or a
// throw-away Firebird server (embedded connections have no link to lose).
class ConexaoRede : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Postgres) m_pg = std::make_unique<Fresh>(Engine::Postgres);
        else if (!s_firebird) s_firebird = std::make_unique<TServidorFirebird>();
    }
    static void TearDownTestSuite() { s_firebird.reset(); }
    int portaServidor() const {
        return m_pg ? qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt() : s_firebird->Porta();
    }
    // A lost link is reopened at once, and each reopening counted.
    void viaRele(TConexao &t, const TRelePausavel &rele) {
        liga(t, rele.Porta());
        t.ReconnectTimeout = 0;
        t.AfterReconnect = [this](TConexao *) { ++m_reconexoes; };
    }
    void liga(TConexao &t, int porta) const {
        if (m_pg) {
            (*m_pg)->CloneTo(t);
            t.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(porta).arg(m_pg->name());
            return;
        }
        t.ServerType = BD_FireBird;
        t.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(porta).arg(s_firebird->Banco());
        t.Params = {"USER NAME=SYSDBA", "PASSWORD=" + s_firebird->Senha()};
    }
    // A table of its own, empty (the Firebird server's database is shared by the suite).
    void recria(TConexao &t, const QString &tabela) const {
        execSql(t, (m_pg ? QStringLiteral("CREATE TABLE %1") : QStringLiteral("RECREATE TABLE %1")).arg(tabela) +
                       QStringLiteral(" (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    }
    QString umaLinha(int n) const {
        return QStringLiteral("SELECT %1 AS N").arg(n) + (m_pg ? QString() : QStringLiteral(" FROM RDB$DATABASE"));
    }
    int valor(TConexao &t, int n) const {
        TQuery q(&t);
        q.SetText(umaLinha(n));
        q.Open();
        return q.AsInteger("N");
    }
    // More rows than one read brings over the link.
    QString muitasLinhas() const {
        return m_pg ? QStringLiteral("SELECT N FROM generate_series(1, 2000000) AS N")
                    : QStringLiteral("SELECT A.RDB$TYPE AS N FROM RDB$TYPES A, RDB$TYPES B");
    }
    // Another session (straight to the server) holds row 1 of the table in
    // its open transaction until solta() says so; back once it holds it.
    std::thread seguraLinha(const QString &tabela, std::function<bool()> solta) const {
        auto presa = std::make_shared<std::atomic<bool>>(false);
        std::thread t([this, tabela, solta = std::move(solta), presa] {
            TConexao d(QStringLiteral("detentora"));
            liga(d, portaServidor());
            d.Open();
            d.StartTransaction();
            execSql(d, QStringLiteral("UPDATE %1 SET V = 1 WHERE ID = 1").arg(tabela));
            *presa = true;
            while (!solta()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            d.Rollback();
        });
        while (!*presa) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return t;
    }
    // Runs f with the relay stopped: how long it took and the message it
    // ended with. Without a bound of the program's own f waits for the
    // server: a guard resumes the relay after 30 s.
    static std::pair<qint64, QString> comReleParado(TRelePausavel &rele, const std::function<void()> &f) {
        rele.Para();
        std::atomic<bool> fim{false};
        std::thread guarda([&] {
            for (int i = 0; i < 600 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            rele.Retoma();
        });
        QElapsedTimer relogio;
        relogio.start();
        QString mensagem;
        try {
            f();
        } catch (const EDatabaseError &e) {
            mensagem = e.Message();
        }
        const qint64 ms = relogio.elapsed();
        fim = true;
        guarda.join();
        return {ms, mensagem};
    }
    std::unique_ptr<Fresh> m_pg;
    int m_reconexoes = 0;
    static inline std::unique_ptr<TServidorFirebird> s_firebird;
};
INSTANTIATE_TEST_SUITE_P(Engines, ConexaoRede, ::testing::Values(Engine::Postgres, Engine::Firebird),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// Watch times small enough for a test: a stopped server is given up after
// about a second and a half.
const QString kVigiaCurta = QStringLiteral("vigia_espera_ms=500;vigia_sonda_ms=500;vigia_faltas=2");

// A connection to a server notices a dead link within a bounded time by
// default (the kernel's own would wait two hours before its first probe),
// and each bound is a setting of the extra parameter.
TEST_P(ConexaoRede, TheLinkIsWatchedWithBoundedTimesThatAreSettings) {
    TRelePausavel rele(portaServidor());
    for (const bool ajustada : {false, true}) {
        SCOPED_TRACE(ajustada ? "settings" : "defaults");
        TConexao t(QStringLiteral("viarele"));
        viaRele(t, rele);
        if (ajustada)
            t.Params << "keepalives_idle=2;keepalives_interval=3" << "keepalives_count=4; tcp_user_timeout=5000" << kVigiaCurta;
        t.Open();
        const TVigiaSocket v = vigiaDoSocket(rele.Porta());
        EXPECT_TRUE(v.ligado);
        // The program's own watch times stay out of what the driver is given;
        // a reconnect to a stopped PostgreSQL server is bounded by default.
        const QString doDriver = QSqlDatabase::database(t.QtConnectionName(), false).connectOptions();
        EXPECT_FALSE(doDriver.contains(QLatin1String("vigia_"))) << doDriver.toStdString();
        if (GetParam() == Engine::Postgres && !ajustada) {
            EXPECT_TRUE(doDriver.split(u';').contains(QLatin1String("connect_timeout=10"))) << doDriver.toStdString();
        }
        if (ajustada) {
            EXPECT_EQ(v.idle, 2);
            EXPECT_EQ(v.intervalo, 3);
            EXPECT_EQ(v.sondas, 4);
            EXPECT_EQ(v.tempoEscrita, 5000);
        } else {
            EXPECT_GT(v.idle, 0);
            EXPECT_LE(v.idle + v.intervalo * v.sondas, 60) << v.idle << " + " << v.intervalo << " x " << v.sondas;
            EXPECT_GT(v.tempoEscrita, 0);
            EXPECT_LE(v.tempoEscrita, 60000);
        }
        // The server watches its side with the same times: a session whose
        // program lost its link ends there too, with the locks it held,
        // instead of standing for hours as another user.
        if (GetParam() == Engine::Postgres) {
            QSqlQuery q(QSqlDatabase::database(t.QtConnectionName()));
            ASSERT_TRUE(q.exec("SELECT name, setting FROM pg_settings WHERE name IN ('tcp_keepalives_idle', "
                               "'tcp_keepalives_interval', 'tcp_keepalives_count', 'tcp_user_timeout') ORDER BY name"));
            QStringList lidas;
            while (q.next()) lidas << q.value(0).toString() + '=' + q.value(1).toString();
            EXPECT_EQ(lidas, ajustada ? QStringList({"tcp_keepalives_count=4", "tcp_keepalives_idle=2",
                                                     "tcp_keepalives_interval=3", "tcp_user_timeout=5000"})
                                      : QStringList({"tcp_keepalives_count=3", "tcp_keepalives_idle=10",
                                                     "tcp_keepalives_interval=5", "tcp_user_timeout=30000"}));
        }
    }
}

// A dead link: the relay forgets the connection while a statement waits for
// its answer, without a word (no close, no reset), as a router that lost it
// or a cable pulled. The keepalives notice it within their time (given small
// here through the extra parameter). A plain statement reopens the
// connection as after a server restart, the reconnection is recorded, and
// it runs again; one inside a transaction (which the link took with it), or
// the reading of more rows, tells the user the server is unreachable, and
// the next statement reopens.
TEST_P(ConexaoRede, ADeadLinkIsNoticedInBoundedTimeAndTheConnectionReopened) {
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.Params << "keepalives_idle=1;keepalives_interval=1;keepalives_count=2";
    t.Open();
    ASSERT_EQ(valor(t, 1), 1);
    enum Momento { Simples, EmTransacao, LendoLinhas };
    for (const Momento momento : {Simples, EmTransacao, LendoLinhas}) {
        SCOPED_TRACE(momento == Simples ? "plain" : momento == EmTransacao ? "in a transaction" : "reading rows");
        std::optional<TTransacao> transacao;
        if (momento == EmTransacao) transacao.emplace(t);
        // Rows beyond what the first read brought: the next ones are asked for over the link.
        TQuery linhas(&t);
        if (momento == LendoLinhas) {
            linhas.SetText(muitasLinhas());
            linhas.Open();
        }
        // The statement (or the request of more rows) leaves; the link dies while its answer is awaited.
        rele.Para();
        std::atomic<bool> derrubou{false}, fim{false};
        std::thread morte([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            derrubou = rele.Derruba();
            // Without a bound of the program's own it would wait for ever: the guard frees it.
            for (int i = 0; i < 1200 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!fim) rele.SoltaClientes();
        });
        QElapsedTimer relogio;
        relogio.start();
        int n = 0;
        QString mensagem;
        try {
            if (momento == LendoLinhas)
                while (!linhas.Eof()) linhas.Next();
            else
                n = valor(t, 2);
        } catch (const EDatabaseError &e) {
            mensagem = e.Message();
        }
        const qint64 ms = relogio.elapsed();
        fim = true;
        morte.join();
        ASSERT_TRUE(derrubou) << "the relay could not drop its connections silently (errno " << rele.Erro()
                              << "; CAP_NET_ADMIN is needed)";
        std::cout << "dead link noticed after " << ms << " ms\n";
        // 1 s idle and two probes 1 s apart: room for a loaded machine, far below the guard's 60 s.
        EXPECT_LT(ms, 30000);
        if (momento == Simples) {
            EXPECT_EQ(n, 2) << mensagem.toStdString();
            EXPECT_EQ(m_reconexoes, 1);
            continue;
        }
        EXPECT_TRUE(mensagem.startsWith(QString::fromUtf8(ErroBanco::SemServidor))) << mensagem.toStdString();
        transacao.reset();
        linhas.Close();
        EXPECT_EQ(valor(t, 3), 3);
    }
}


// A link lost under a statement of a transaction, or under its commit, is
// said in Portuguese alone: the engine's own words go with the error, for
// the error log. The next statement opens the connection again as a
// reconnection, recorded as any other.
TEST_P(ConexaoRede, ALostLinkIsSaidInPortugueseAloneAndItsReopeningRecorded) {
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.Open();
    for (const bool noCommit : {false, true}) {
        SCOPED_TRACE(noCommit ? "commit" : "statement in a transaction");
        std::optional<TTransacao> transacao(std::in_place, t);
        ASSERT_EQ(valor(t, 1), 1);
        rele.Solta();   // the server is gone: its side of the link closes
        QString mensagem, motor;
        try {
            if (noCommit) transacao->Commit();
            else valor(t, 2);
            ADD_FAILURE() << "the link was not lost";
        } catch (const EDatabaseError &e) {
            mensagem = e.Message();
            motor = e.TextoMotor;
        }
        EXPECT_EQ(mensagem.toStdString(), ErroBanco::SemServidor);
        EXPECT_FALSE(motor.isEmpty());
        EXPECT_FALSE(motor.contains(mensagem)) << motor.toStdString();
        transacao.reset();
        EXPECT_EQ(valor(t, 3), 3);
        EXPECT_EQ(m_reconexoes, noCommit ? 2 : 1);
    }
}

// A statement that fails inside a transaction leaves nothing prepared on the
// server: an import whose lines fail one by one, each under its savepoint,
// would otherwise pile one up in the session per line.
TEST(ConexaoPreparadas, AFailedStatementInATransactionLeavesNothingPreparedOnTheServer) {
    Fresh pg(Engine::Postgres);
    execSql(pg.conn(), "CREATE TABLE PREP (ID INTEGER PRIMARY KEY)");
    execSql(pg.conn(), "INSERT INTO PREP (ID) VALUES (1)");
    const QString conta = "SELECT COUNT(*) FROM pg_prepared_statements";
    const QStringList antes = linhas(pg.conn(), conta);
    {
        TTransacao t(pg.conn());
        for (int i = 0; i < 5; ++i) {
            pg->Savepoint("SP_LINHA");
            TQuery q(&pg.conn());
            q.SetText("INSERT INTO PREP (ID) VALUES (:ID)");
            q.ParamByName("ID", 1);
            EXPECT_THROW(q.ExecSQL(), EDatabaseError);
            pg->RollbackToSavepoint("SP_LINHA");
        }
        EXPECT_EQ(linhas(pg.conn(), conta), antes);
        TQuery q(&pg.conn());
        q.SetText("INSERT INTO PREP (ID) VALUES (:ID)");
        q.ParamByName("ID", 1);
        EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    }
    EXPECT_EQ(linhas(pg.conn(), conta), antes);
}

// A stopped server (the relay keeps the connection and accepts new ones,
// but nothing more comes back) holds a call on the calling thread for as
// long as it stays stopped: keepalives are answered. The watch asks the
// server on a fresh connection, hears nothing twice and ends the call with
// the Portuguese line; a commit so ended says its write may have been
// recorded. Once the server answers again the next statement reopens, and
// what the transaction cut held was never stored.
TEST_P(ConexaoRede, AStoppedServerEndsTheWaitingCallInBoundedTime) {
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.ReconnectTimeout = 0;
    t.Params << kVigiaCurta;
    t.Open();
    recria(t, QStringLiteral("VIGIA_PARADO"));
    TConexao direta(QStringLiteral("direta"));
    liga(direta, portaServidor());
    const auto valor = [](TConexao &c, const QString &sql) {
        TQuery q(&c);
        q.SetText(sql);
        q.Open();
        return q.Eof() ? -1 : q.AsInteger("N");
    };
    enum Chamada { Simples, EmTransacao, Confirmacao };
    for (const Chamada chamada : {Simples, EmTransacao, Confirmacao}) {
        SCOPED_TRACE(chamada == Simples ? "plain" : chamada == EmTransacao ? "in a transaction" : "commit");
        const int id = int(chamada) + 1;
        if (chamada != Simples) {
            t.StartTransaction();
            execSql(t, QStringLiteral("INSERT INTO VIGIA_PARADO (ID, V) VALUES (%1, 0)").arg(id));
        }
        const auto [ms, mensagem] = comReleParado(rele, [&] {
            if (chamada == Confirmacao) t.Commit();
            else valor(t, umaLinha(2));
        });
        std::cout << "stopped server given up after " << ms << " ms\n";
        EXPECT_LT(ms, 20000);   // about 1.5 s; the guard resumes the server at 30 s
        const char *linha = chamada == Confirmacao ? MsgGravacaoIncerta : ErroBanco::SemServidor;
        EXPECT_EQ(mensagem, QString::fromUtf8(linha));
        EXPECT_FALSE(t.InTransaction());
        rele.Retoma();
        EXPECT_EQ(valor(t, umaLinha(3)), 3);
        if (chamada == EmTransacao) {
            EXPECT_EQ(valor(direta, QStringLiteral("SELECT COUNT(*) AS N FROM VIGIA_PARADO WHERE ID = %1").arg(id)), 0);
        }
    }
}

// A statement that waits on a live server (a row another connection holds,
// released after a few probes' time) is merely slow: never cut.
TEST_P(ConexaoRede, ASlowCallOnALiveServerIsNotCut) {
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.Params << kVigiaCurta;
    t.Open();
    recria(t, QStringLiteral("VIGIA_LENTO"));
    execSql(t, QStringLiteral("INSERT INTO VIGIA_LENTO (ID, V) VALUES (1, 0)"));
    const auto solta = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    std::thread outra = seguraLinha(QStringLiteral("VIGIA_LENTO"), [solta] { return std::chrono::steady_clock::now() >= solta; });
    QElapsedTimer relogio;
    relogio.start();
    QString erro;
    try {
        t.StartTransaction();
        execSql(t, QStringLiteral("UPDATE VIGIA_LENTO SET V = 2 WHERE ID = 1"));
        t.Commit();
    } catch (const EDatabaseError &e) {
        erro = e.Message();
    }
    const qint64 ms = relogio.elapsed();
    outra.join();
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_GE(ms, 2000);   // it did wait on the lock, past several probes
    EXPECT_EQ(linhas(t, QStringLiteral("SELECT V FROM VIGIA_LENTO")), QStringList{"2"});
}

// Connections opened at once on several threads (a worker's own beside the
// window's) each keep their own link times, on the socket their calls wait
// on: an open never takes another's socket for its own.
TEST_P(ConexaoRede, ConnectionsOpenedAtOnceKeepTheirOwnLinkTimes) {
    TRelePausavel rele(portaServidor());
    constexpr int kThreads = 4;
    for (int rodada = 0; rodada < 4; ++rodada) {
        SCOPED_TRACE(rodada);
        std::atomic<int> prontas{0}, abertas{0}, vistas{0};
        int idle[kThreads] = {};
        bool alvo[kThreads] = {};
        QString erro[kThreads];
        std::vector<std::thread> ts;
        const auto todas = [](std::atomic<int> &n) {
            ++n;
            while (n < kThreads) std::this_thread::yield();
        };
        for (int i = 0; i < kThreads; ++i)
            ts.emplace_back([&, i] {
                TConexao c(QStringLiteral("junta%1").arg(i));
                viaRele(c, rele);
                c.Params << QStringLiteral("keepalives_idle=%1").arg(11 + i);
                todas(prontas);
                try {
                    c.Open();
                } catch (const EDatabaseError &e) {
                    erro[i] = e.Message();
                }
                todas(abertas);
                alvo[i] = c.AlvoResposta() && c.AlvoResposta()->valido();
                socklen_t l = sizeof(int);
                if (alvo[i]) ::getsockopt(c.AlvoResposta()->fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle[i], &l);
                todas(vistas);
            });
        for (auto &t : ts) t.join();
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_TRUE(erro[i].isEmpty()) << erro[i].toStdString();
            EXPECT_TRUE(alvo[i]) << i;
            EXPECT_EQ(idle[i], 11 + i);
        }
    }
}

// A reconnect to a server that stays stopped ends too, with the same line.
TEST_P(ConexaoRede, AnOpenToAStoppedServerEnds) {
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.Params << kVigiaCurta << QStringLiteral("connect_timeout=2");
    if (GetParam() == Engine::Firebird) t.Params.removeLast();   // libpq's alone
    const auto [ms, mensagem] = comReleParado(rele, [&] { t.Open(); });
    std::cout << "open to a stopped server ended after " << ms << " ms\n";
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(mensagem, QString::fromUtf8(ErroBanco::SemServidor));
    EXPECT_FALSE(t.Connected());
}

// Calls waiting at once on one stopped server are cut together, each
// within the bound of one call alone: the watch asks the server once for
// all of them, not twice for each in turn. Probes of 1.5 s make the
// difference plain: one call is given up after about 3.5 s, six asked
// about one after another would wait 18 s.
TEST_P(ConexaoRede, EveryCallWaitingOnAStoppedServerIsCutWithinOneCallsBound) {
    TRelePausavel rele(portaServidor());
    const QString vigia = QStringLiteral("vigia_espera_ms=500;vigia_sonda_ms=1500;vigia_faltas=2");
    for (const int chamadas : {1, 6}) {
        SCOPED_TRACE(chamadas);
        std::vector<qint64> ms(size_t(chamadas), -1);
        std::vector<QString> mensagem(static_cast<size_t>(chamadas));
        std::atomic<int> abertas{0};
        std::atomic<bool> parado{false};
        std::vector<std::thread> ts;
        for (int i = 0; i < chamadas; ++i)
            ts.emplace_back([&, i] {
                TConexao c(QStringLiteral("seis%1").arg(i));
                liga(c, rele.Porta());
                c.ReconnectTimeout = 0;
                c.Params << vigia;
                c.Open();
                ++abertas;
                while (!parado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QElapsedTimer relogio;
                relogio.start();
                try {
                    valor(c, 1);
                } catch (const EDatabaseError &e) {
                    mensagem[size_t(i)] = e.Message();
                }
                ms[size_t(i)] = relogio.elapsed();
                c.Close();
            });
        while (abertas < chamadas) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto [total, nada] = comReleParado(rele, [&] {
            parado = true;
            for (auto &t : ts) t.join();
        });
        std::cout << chamadas << " calls on a stopped server given up after " << total << " ms\n";
        for (int i = 0; i < chamadas; ++i) {
            EXPECT_EQ(mensagem[size_t(i)], QString::fromUtf8(ErroBanco::SemServidor)) << i;
            EXPECT_LT(ms[size_t(i)], 9000) << i;   // one call's bound about 3.5 s; in turn, up to 18 s
        }
        rele.Retoma();
        rele.Solta();
    }
}

// An open stuck on its server holds no other open of that server behind
// it, whether the server stopped or only its listener still answers a
// hello while its service hangs (the client library alone would wait
// three minutes): the open is cut within its bound, and an open waiting
// its turn ends with it, with the same line.
TEST_P(ConexaoRede, AnOpenStuckOnItsServerHoldsNoOtherOpenBehindIt) {
    enum Modo { Parado, SoOuvinte };
    for (const Modo modo : {Parado, SoOuvinte}) {
        SCOPED_TRACE(modo == Parado ? "stopped server" : "listener answers, service hangs");
        TRelePausavel rele(portaServidor());
        std::array<qint64, 2> fim{-1, -1};
        std::array<QString, 2> mensagem;
        std::atomic<bool> acabou{false};
        std::thread guarda([&] {
            for (int i = 0; i < 600 && !acabou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            rele.Retoma();
        });
        if (modo == Parado) rele.Para();
        else rele.ParaNovasAposResposta();
        QElapsedTimer relogio;
        relogio.start();
        std::vector<std::thread> ts;
        for (int i = 0; i < 2; ++i) {
            ts.emplace_back([&, i] {
                TConexao c(QStringLiteral("presa%1").arg(i));
                liga(c, rele.Porta());
                try {
                    c.Open();
                } catch (const EDatabaseError &e) {
                    mensagem[size_t(i)] = e.Message();
                }
                fim[size_t(i)] = relogio.elapsed();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));   // the first is in its open
        }
        for (auto &t : ts) t.join();
        acabou = true;
        guarda.join();
        std::cout << "stuck opens ended after " << fim[0] << " and " << fim[1] << " ms\n";
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(mensagem[i], QString::fromUtf8(ErroBanco::SemServidor)) << i;
            EXPECT_LT(fim[i], 25000) << i;   // the guard resumes the server at 30 s
        }
        EXPECT_LT(std::abs(fim[1] - fim[0]), 3000);   // one after the other: a whole bound apart
    }
}

// A server whose listener stopped while its sessions go on (PostgreSQL's
// postmaster frozen, its backends alive) is no stopped server: a statement
// waiting on a lock there is merely slow and never cut. Firebird's listener
// and sessions are one process.
TEST_P(ConexaoRede, AStoppedListenerBesideLiveSessionsCutsNoCall) {
    if (GetParam() == Engine::Firebird) GTEST_SKIP() << "one process serves the listener and the sessions";
    TRelePausavel rele(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, rele);
    t.Params << kVigiaCurta;
    t.Open();
    recria(t, QStringLiteral("VIGIA_ESCUTA"));
    execSql(t, QStringLiteral("INSERT INTO VIGIA_ESCUTA (ID, V) VALUES (1, 0)"));
    // The watch's own session beside the program's, made before the stop.
    for (int i = 0; i < 500 && rele.Aceitas() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto solta = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    std::thread outra = seguraLinha(QStringLiteral("VIGIA_ESCUTA"), [solta] { return std::chrono::steady_clock::now() >= solta; });
    rele.ParaNovas();
    QString erro;
    try {
        t.StartTransaction();
        execSql(t, QStringLiteral("UPDATE VIGIA_ESCUTA SET V = 2 WHERE ID = 1"));
        t.Commit();
    } catch (const EDatabaseError &e) {
        erro = e.Message();
    }
    outra.join();
    rele.Retoma();
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(m_reconexoes, 0);
    EXPECT_EQ(linhas(t, QStringLiteral("SELECT V FROM VIGIA_ESCUTA")), QStringList{"2"});
}

// Firebird opens while the watch probes the same server (a slow listener
// keeps each probe's socket open for a while): each open takes its own
// socket, never a probe's, for its link times and its watch.
TEST_P(ConexaoRede, OpensBesideTheWatchsProbesTakeTheirOwnSocket) {
    TRelePausavel rele(portaServidor());
    {
        TConexao prepara(QStringLiteral("prepara"));
        liga(prepara, portaServidor());
        prepara.Open();
        recria(prepara, QStringLiteral("VIGIA_SONDAS"));
        execSql(prepara, QStringLiteral("INSERT INTO VIGIA_SONDAS (ID, V) VALUES (1, 0)"));
    }
    rele.AtrasaNovas(300);
    std::atomic<bool> fim{false};
    std::thread outra = seguraLinha(QStringLiteral("VIGIA_SONDAS"), [&fim] { return bool(fim); });
    // The long call waits on the lock, probed over and over meanwhile.
    std::thread espera([&] {
        TConexao longa(QStringLiteral("longa"));
        liga(longa, rele.Porta());
        longa.Params << QStringLiteral("vigia_espera_ms=50;vigia_sonda_ms=5000;vigia_faltas=2");
        try {
            longa.Open();
            longa.StartTransaction();
            execSql(longa, QStringLiteral("UPDATE VIGIA_SONDAS SET V = 2 WHERE ID = 1"));
            longa.Rollback();
        } catch (const EDatabaseError &) {
        }
        longa.Close();
    });
    std::vector<std::shared_ptr<const TAlvoResposta>> alvos;
    std::vector<std::unique_ptr<TConexao>> cs;
    for (int i = 0; i < 8; ++i) {
        cs.push_back(std::make_unique<TConexao>(QStringLiteral("aberta%1").arg(i)));
        viaRele(*cs.back(), rele);
        cs.back()->Params << QStringLiteral("keepalives_idle=%1").arg(20 + i);
        cs.back()->Open();
        alvos.push_back(cs.back()->AlvoResposta());
    }
    fim = true;
    outra.join();
    espera.join();
    // The probes are over: a target that was one of theirs is closed now.
    for (size_t i = 0; i < alvos.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(alvos[i] && alvos[i]->valido());
        struct stat st{};
        ASSERT_EQ(::fstat(alvos[i]->fd, &st), 0);
        EXPECT_EQ(st.st_ino, alvos[i]->inode);
        int idle = -1;
        socklen_t l = sizeof idle;
        ::getsockopt(alvos[i]->fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &l);
        EXPECT_EQ(idle, 20 + int(i));
        EXPECT_EQ(valor(*cs[i], int(i)), int(i));
    }
}

// A worker whose own connection cannot open (the server has just gone)
// ends the call with the lost-connection line; the work never falls back
// to the calling thread, where nothing could cancel it.
TEST_P(ConexaoRede, AWorkerThatCannotOpenItsConnectionNeverRunsTheWorkOnTheCaller) {
    auto rele = std::make_unique<TRelePausavel>(portaServidor());
    TConexao t(QStringLiteral("viarele"));
    viaRele(t, *rele);
    t.Params << QStringLiteral("connect_timeout=2");
    if (GetParam() == Engine::Firebird) t.Params.removeLast();
    t.Open();
    rele.reset();   // its address refuses from now on
    ASSERT_TRUE(t.Connected());
    TTrabalhoBanco trabalho(t);
    const std::thread::id chamador = std::this_thread::get_id();
    std::atomic<int> aqui{0}, fora{0};
    QString mensagem;
    try {
        trabalho.Executa([&](TConexao &) { ++(std::this_thread::get_id() == chamador ? aqui : fora); });
    } catch (const EDatabaseError &e) {
        mensagem = e.Message();
    }
    EXPECT_EQ(aqui, 0);
    EXPECT_EQ(fora, 0);
    EXPECT_EQ(mensagem, QString::fromUtf8(ErroBanco::SemServidor));
}
