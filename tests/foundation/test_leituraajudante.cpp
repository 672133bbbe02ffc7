// On embedded Firebird a report's SQL runs in a helper process: whatever the
// text does to the engine (a parser deep in its recursion, a regular
// expression that never ends, blobs written into the file), the program goes
// on, the read ends within its limit with a message, the database file does
// not grow past its bound and no process is left behind.
#include "testdb.h"
#include "foundation/leitura/leituraajudante.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace testdb;

namespace {

// The processes this one started that are still there (not reaped, or alive).
QStringList filhos() {
    QStringList r;
    const QString eu = QString::number(::getpid());
    for (const QString &p : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + p + "/stat");
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString stat = QString::fromLatin1(f.readAll());
        const QStringList campos = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (campos.value(1) == eu) r << p + ' ' + stat.section('(', 1).section(')', 0, 0);
    }
    return r;
}

qint64 residente() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QString::fromLatin1(f.readAll()).split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

struct Limites {
    int ms = LimiteLeituraProtegidaMs;
    ~Limites() { LimiteLeituraProtegidaMs = ms; }
};

struct Fim {
    QString mensagem;   // empty: the read gave rows
    bool cancelada = false;
    qint64 ms = 0;
};

Fim le(TConexao &c, const QString &sql) {
    Fim f;
    QElapsedTimer relogio;
    relogio.start();
    try {
        LeituraProtegida(c, sql);
    } catch (const ETarefaCancelada &e) {
        f.mensagem = e.Message();
        f.cancelada = true;
    } catch (const EDatabaseError &e) {
        f.mensagem = e.Message();
    }
    f.ms = relogio.elapsed();
    if (qEnvironmentVariableIsSet("VARDO_TESTE_MOSTRA")) std::fprintf(stderr, "%lld ms: %s\n", f.ms, qPrintable(f.mensagem));
    return f;
}

QString cadeiaOu(int termos) {
    QString sql = "SELECT CAD_RAZSOCIAL AS X FROM CADASTRO WHERE CAD_RAZSOCIAL = 'x0'";
    for (int i = 1; i < termos; ++i) sql += QString(" OR CAD_RAZSOCIAL = 'x%1'").arg(i);
    return sql;
}

QString parenteses(int niveis) {
    return "SELECT " + QString(niveis, '(') + "1" + QString(niveis, ')') + " AS X FROM CADASTRO";
}

class LeituraAjudante : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(Engine::Firebird);
        execSql(c(), "CREATE TABLE CADASTRO (ID INTEGER NOT NULL PRIMARY KEY, CAD_RAZSOCIAL VARCHAR(100))");
        execSql(c(), "CREATE TABLE GRELITEM (ID INTEGER NOT NULL PRIMARY KEY, GRI_TEMPLATE BLOB SUB_TYPE TEXT)");
        execSql(c(), "INSERT INTO CADASTRO VALUES (1, 'Empresa Um')");
        execSql(c(), "INSERT INTO GRELITEM VALUES (1, 'modelo')");
    }
    TConexao &c() { return db->conn(); }
    // The program goes on: the database opens again at once, from another
    // connection too, and an ordinary read gives its rows.
    void segue() {
        auto outra = db->another();
        outra->Open();
        EXPECT_EQ(linhas(*outra, "SELECT CAD_RAZSOCIAL FROM CADASTRO"), QStringList{"Empresa Um"});
        EXPECT_EQ(LeituraProtegida(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO").Linhas.value(0).value(0).toString(),
                  "Empresa Um");
    }
    std::unique_ptr<Fresh> db;
};

} // namespace

// A text the engine's parser cannot take (its recursion past the stack, its
// memory past the bound) ends the helper, not the program: a message, within
// the time limit, and the program's own memory stays where it was.
TEST_F(LeituraAjudante, ATextTheEngineCannotParseEndsWithAMessage) {
    // The race checker slows the helper's own code several times over.
#if defined(__SANITIZE_THREAD__)
    constexpr qint64 kFolgaMs = 30000;
#else
    constexpr qint64 kFolgaMs = 10000;
#endif
    // The address checker holds freed blocks back (256 MB) before reuse.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kMemoriaMB = 300 + 256;
#else
    constexpr qint64 kMemoriaMB = 300;
#endif
    Limites antes;
    LimiteLeituraProtegidaMs = 20000;
    const qint64 memoria = residente();
    for (const QString &sql : {cadeiaOu(30000), cadeiaOu(60000), parenteses(5000)}) {
        const Fim f = le(c(), sql);
        if (!f.mensagem.isEmpty()) {
            EXPECT_TRUE(f.mensagem.startsWith("A consulta") || f.mensagem.startsWith("Erro na consulta"))
                << f.mensagem.toStdString();
        }
        EXPECT_LT(f.ms, 20000 + kFolgaMs) << sql.left(60).toStdString();
        EXPECT_LT(residente() - memoria, kMemoriaMB * 1024 * 1024) << sql.left(60).toStdString();
    }
    segue();
}

// Inside a transaction the caller holds the read runs in the helper too: the
// text that crashes the engine's parser ends with a message, the read sees
// what is committed (as another clerk would), and the caller's transaction
// goes on and keeps its work.
TEST_F(LeituraAjudante, AReadInsideTheCallersTransactionRunsInTheHelperToo) {
    Limites antes;
    LimiteLeituraProtegidaMs = 20000;
    for (const bool cancelavel : {false, true}) {
        std::optional<TLeituraCancelavel> escopo;
        if (cancelavel) escopo.emplace();
        TTransacao t(c());
        execSql(c(), QString("INSERT INTO GRELITEM VALUES (%1, 'novo')").arg(cancelavel ? 3 : 2));
        const Fim f = le(c(), cadeiaOu(30000));
        EXPECT_TRUE(f.mensagem.startsWith("A consulta") || f.mensagem.startsWith("Erro na consulta"))
            << f.mensagem.toStdString();
        EXPECT_TRUE(c().InTransaction());
        EXPECT_EQ(LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM GRELITEM").Linhas.value(0).value(0).toInt(),
                  cancelavel ? 2 : 1);
        execSql(c(), QString("UPDATE GRELITEM SET GRI_TEMPLATE = 'gravado' WHERE ID = %1").arg(cancelavel ? 3 : 2));
        t.Commit();
    }
    EXPECT_EQ(linhas(c(), "SELECT GRI_TEMPLATE FROM GRELITEM WHERE ID > 1 ORDER BY ID"),
              (QStringList{"gravado", "gravado"}));
    segue();
}

// Blobs the engine builds from a memo column go into the database file, which
// never shrinks: whatever spelling the text check lets through, the file
// grows less than 64 MB and the read ends with a message.
TEST_F(LeituraAjudante, TheFileGrowsLessThanItsBoundWhateverTheSpelling) {
    Limites antes;
    LimiteLeituraProtegidaMs = 30000;
    const char *textos[] = {
        "SELECT CHAR_LENGTH(LPAD(D.X, 500000000, 'x')) AS X FROM (SELECT FIRST 1 GRI_TEMPLATE AS X FROM GRELITEM) D",
        "SELECT CHAR_LENGTH(LPAD(D.X, 500000000, 'x')) AS X FROM (SELECT SKIP 0 GRI_TEMPLATE AS X FROM GRELITEM) D",
        "SELECT CHAR_LENGTH(LPAD(OVERLAY('a' PLACING GRI_TEMPLATE FROM 1), 500000000, 'x')) AS X FROM GRELITEM",
    };
    for (const char *sql : textos) {
        const qint64 tamanho = QFileInfo(db->name()).size();
        const Fim f = le(c(), sql);
        const qint64 cresceu = QFileInfo(db->name()).size() - tamanho;
        if (qEnvironmentVariableIsSet("VARDO_TESTE_MOSTRA")) std::fprintf(stderr, "cresceu %lld\n", cresceu);
        EXPECT_LT(cresceu, qint64(64) * 1024 * 1024) << sql << " -> " << f.mensagem.toStdString();
        EXPECT_LT(f.ms, 30000 + 10000) << sql;
    }
    segue();
}

// The engine's own judge of a closed database file: its full validation
// (empty output when the file is sound).
QString validacao(const QString &arquivo) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("gfix", {"-v", "-full", "-user", "SYSDBA", arquivo});
    if (!p.waitForFinished(120000)) return "gfix did not end";
    const QString saida = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? saida : "rc " + QString::number(p.exitCode()) + ": " + saida;
}

// Stopped at the growth bound, a read gives back what it wrote into the
// file: the next one reuses it, so reads stopped one after another do not
// add up; the program's own connection goes on writing, and the engine
// finds the file sound.
TEST_F(LeituraAjudante, ReadsStoppedAtTheGrowthBoundDoNotAddUpAndLeaveTheFileSound) {
    Limites antes;
    LimiteLeituraProtegidaMs = 60000;
    const QString sql = "SELECT CHAR_LENGTH(LPAD(D.X, 500000000, 'x')) AS X FROM "
                        "(SELECT FIRST 1 GRI_TEMPLATE AS X FROM GRELITEM) D";
    const qint64 tamanho = QFileInfo(db->name()).size();
    {
        // A scope's helper goes with it, so the file can be validated once
        // the program's connection closes.
        TLeituraCancelavel escopo;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(le(c(), sql).mensagem.toStdString(),
                      "A consulta faria o arquivo do banco de dados crescer mais de 32 MB e foi interrompida.");
    }
    const qint64 cresceu = QFileInfo(db->name()).size() - tamanho;
    EXPECT_LT(cresceu, qint64(64) * 1024 * 1024);
    c().StartTransaction();
    execSql(c(), "INSERT INTO CADASTRO VALUES (2, 'Empresa Dois')");
    c().Commit();
    EXPECT_EQ(linhas(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO ORDER BY ID"), (QStringList{"Empresa Um", "Empresa Dois"}));
    c().Close();
    EXPECT_EQ(validacao(db->name()).toStdString(), "");
}

// An ordinary read whose sort spills into the engine's temporary file is
// not stopped by the bounds on what a read may write.
TEST_F(LeituraAjudante, AReadThatSortsIntoATemporaryFileGivesItsRows) {
    execSql(c(), "CREATE TABLE LARGA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(1000))");
    execSql(c(), "CREATE TABLE DIGITO (N INTEGER NOT NULL PRIMARY KEY)");
    for (int i = 0; i < 10; ++i) execSql(c(), QString("INSERT INTO DIGITO VALUES (%1)").arg(i));
    execSql(c(), "INSERT INTO LARGA SELECT A.N * 1000 + B.N * 100 + C.N * 10 + D.N, "
                 "LPAD(A.N * 1000 + B.N * 100 + C.N * 10 + D.N, 900, 'x') FROM DIGITO A, DIGITO B, DIGITO C, DIGITO D "
                 "WHERE A.N < 6");
    {
        TLeituraCancelavel escopo;
        const TLinhasLidas r = LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM (SELECT DISTINCT T FROM LARGA) D");
        EXPECT_EQ(r.Linhas.value(0).value(0).toInt(), 6000);
        const TLinhasLidas o = LeituraProtegida(c(), "SELECT T FROM LARGA ORDER BY T DESC");
        EXPECT_EQ(o.Linhas.size(), 6000);
    }
    c().Close();
    EXPECT_EQ(validacao(db->name()).toStdString(), "");
}

// A regular expression the engine never ends is ended at the time limit, and
// on a cancel within a few seconds of it; no process is left running.
TEST_F(LeituraAjudante, AReadThatNeverEndsStopsAtTheLimitAndOnCancel) {
    Limites antes;
    LimiteLeituraProtegidaMs = 5000;
    const QString sql = "SELECT ID FROM CADASTRO WHERE '" + QString(27, 'a') + "b' SIMILAR TO '(a|aa|a)*'";
    const QStringList antesDeLer = filhos();
    // A read that does not end fails the test instead of hanging it.
    std::promise<void> terminou;
    std::thread vigia([fim = terminou.get_future()] {
        if (fim.wait_for(std::chrono::seconds(90)) == std::future_status::ready) return;
        std::fputs("A leitura não terminou.\n", stderr);
        std::abort();
    });
    const Fim f = le(c(), sql);
    EXPECT_TRUE(f.mensagem.contains("tempo limite")) << f.mensagem.toStdString();
    EXPECT_LT(f.ms, 5000 + 10000);

    LimiteLeituraProtegidaMs = 600000;
    {
        TLeituraCancelavel escopo;
        std::thread cancela([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            escopo.Cancela();
        });
        const Fim g = le(c(), sql);
        cancela.join();
        EXPECT_TRUE(g.cancelada) << g.mensagem.toStdString();
        EXPECT_LT(g.ms, 1500 + 10000);
    }
    terminou.set_value();
    vigia.join();
    segue();
    // The helper of the cancelled scope goes within its bound (the engine
    // ignores the cancel: it is killed, unless the expression's recursion
    // ends it first); the thread's own, kept for the next read, is the only
    // one left.
    QStringList depois;
    QElapsedTimer relogio;
    relogio.start();
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        depois = filhos();
        for (const QString &p : antesDeLer) depois.removeAll(p);
    } while (depois.size() > 1 && relogio.elapsed() < 20000);
    EXPECT_LE(depois.size(), 1) << depois.join(", ").toStdString();
}

// The helper shares the file's lock table with the program: ended in the
// middle of the engine's work (here a cancel at random moments of a read
// that writes blob pages, from its start and attach on), it must give its
// locks back, or the program's own next statement waits for ever. So it is
// asked to go, not killed: every round the program commits again, no helper
// is killed, and the engine finds no page the reads left behind.
TEST_F(LeituraAjudante, EndingTheHelperInTheMiddleOfItsWorkNeverFreezesTheProgram) {
    Limites antes;
    LimiteLeituraProtegidaMs = 60000;
    execSql(c(), "CREATE TABLE GRAVA_TESTE (N INTEGER NOT NULL PRIMARY KEY)");
    const QString sql = "SELECT CHAR_LENGTH(LPAD(D.X, 500000000, 'x')) AS X FROM "
                        "(SELECT FIRST 1 GRI_TEMPLATE AS X FROM GRELITEM) D";
    // The program's own work, on a connection of its own, all along.
    std::atomic<bool> parar{false};
    std::atomic<int> gravadas{0};
    QString erro;
    std::thread grava([&] {
        const auto outra = db->another(QStringLiteral("grava"));
        try {
            outra->Open();
            for (int n = 1; !parar; ++n) {
                outra->StartTransaction();
                execSql(*outra, QString("INSERT INTO GRAVA_TESTE (N) VALUES (%1)").arg(n));
                outra->Commit();
                gravadas = n;
            }
        } catch (const Exception &e) {
            erro = e.Message();
            gravadas = -1;
        }
    });
    const int mortos = AjudantesLeituraMortos();
    std::srand(66);
    for (int rodada = 0; rodada < 12 && gravadas >= 0; ++rodada) {
        {
            TLeituraCancelavel escopo;
            std::thread cancela([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 650));
                escopo.Cancela();
            });
            const Fim f = le(c(), sql);
            cancela.join();
            EXPECT_FALSE(f.mensagem.isEmpty());
        }
        // Held for good, the lock table cannot be left in order: the test
        // program ends here rather than hang.
        const int antesDaRodada = gravadas;
        QElapsedTimer relogio;
        relogio.start();
        while (gravadas >= 0 && gravadas < antesDaRodada + 2 && relogio.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (gravadas >= 0 && gravadas < antesDaRodada + 2) {
            ADD_FAILURE() << "the program's own statement never ended after round " << rodada;
            std::_Exit(1);
        }
    }
    parar = true;
    grava.join();
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(AjudantesLeituraMortos(), mortos);
    segue();
    AjudanteDaThread().Termina();
    c().Close();
    EXPECT_EQ(validacao(db->name()).toStdString(), "");
}

namespace {
const char *const kBancoFilho = "VARDO_TESTE_LEITURA_BANCO";
const char *const kTextoCrescimento = "SELECT CHAR_LENGTH(LPAD(D.X, 500000000, 'x')) AS X FROM "
                                      "(SELECT FIRST 1 GRI_TEMPLATE AS X FROM GRELITEM) D";

// The helpers this process started (their pids).
QList<qint64> ajudantes() {
    QList<qint64> r;
    for (const QString &f : filhos())
        if (f.section(' ', 1) == QLatin1String(::LeituraAjudante::Executavel)) r << f.section(' ', 0, 0).toLongLong();
    return r;
}
} // namespace

// The program run again by the test below: a report read that writes blob
// pages, its helper's pid printed once it runs.
TEST(LeituraAjudanteFilho, DISABLED_Le) {
    const QString banco = qEnvironmentVariable(kBancoFilho);
    if (banco.isEmpty()) GTEST_SKIP();
    TConexao c(QStringLiteral("filho"));
    c.ServerType = BD_FireBird;
    c.ServerTypeSet = true;
    c.RemoteDatabase = banco;
    c.Open();
    LimiteLeituraProtegidaMs = 120000;
    // Room to be still writing when the test kills this process.
    LimiteCrescimentoArquivoLeitura = qint64(256) * 1024 * 1024;
    std::thread mostra([] {
        QElapsedTimer relogio;
        relogio.start();
        while (ajudantes().isEmpty() && relogio.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::printf("AJUDANTE %lld\n", ajudantes().value(0));
        std::fflush(stdout);
    });
    TLeituraCancelavel escopo;
    try {
        LeituraProtegida(c, kTextoCrescimento);
    } catch (const Exception &) {
    }
    mostra.join();
}

// The program killed (kill -9) while its helper writes: the helper sees its
// end, stops the read and goes in order, so nothing of the read stays held
// or left in the file.
TEST_F(LeituraAjudante, AProgramKilledInTheMiddleOfAReadLeavesNoHelperAndASoundFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kBancoFilho, db->name());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=LeituraAjudanteFilho.DISABLED_Le"});
    QByteArray saida;
    QElapsedTimer relogio;
    relogio.start();
    while (!saida.contains("AJUDANTE ") && p.state() != QProcess::NotRunning && relogio.elapsed() < 60000) {
        p.waitForReadyRead(100);
        saida += p.readAllStandardOutput();
    }
    const qsizetype at = saida.indexOf("AJUDANTE ");
    ASSERT_GE(at, 0) << saida.toStdString();
    const pid_t ajudante = pid_t(saida.mid(at + 9).split('\n').value(0).toLongLong());
    ASSERT_GT(ajudante, 0) << saida.toStdString();
    // Well inside the read: the engine writes its pages.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(30000));
    relogio.restart();
    while (::kill(ajudante, 0) == 0 && relogio.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::kill(ajudante, 0), 0) << "the helper outlived the program";
    if (qEnvironmentVariableIsSet("VARDO_TESTE_MOSTRA"))
        std::fprintf(stderr, "helper gone after %lld ms, file %lld\n", relogio.elapsed(), QFileInfo(db->name()).size());
    segue();
    AjudanteDaThread().Termina();
    c().Close();
    EXPECT_EQ(validacao(db->name()).toStdString(), "");
}
