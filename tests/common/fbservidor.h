/*
 * Builds a private Firebird installation in a temporary folder and runs its server until
 * destruction. The constructor works in a fixed order: link the system install's pieces into the
 * root, pick a port, write firebird.conf, let isql create the security database, SYSDBA and
 * BANCO.FDB, then start the server and wait for its port. Both child processes get ambiente(),
 * which points Firebird at this root so they read the written configuration.
 */
#pragma once
// A throw-away Firebird server for tests that need one over TCP (embedded
// connections have no link to lose): its own root folder and configuration,
// a security database with SYSDBA and a random password, one database
// (BANCO.FDB) and the server listening on 127.0.0.1 on a free port. It
// stops with the object, or with the test program if that dies first.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

class TServidorFirebird {
public:
    static constexpr const char *kPrograma = "/usr/sbin/firebird";
    TServidorFirebird() {
        if (!QFile::exists(QLatin1String(kPrograma)))
            throw std::runtime_error("no Firebird server (package firebird3.0-server; scripts/setup installs it)");
        if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
        const QString raiz = m_dir.path();
        const QString fb = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
        // FIREBIRD points at the temporary root, so the plugins, character sets, UDF folder and
        // plugin configuration of the system install are linked in rather than copied.
        for (const char *n : {"plugins", "intl", "UDF", "plugins.conf"})
            QFile::link(fb + u'/' + QLatin1String(n), raiz + u'/' + QLatin1String(n));
        QDir(raiz).mkpath(QStringLiteral("lock"));
        QDir(raiz).mkpath(QStringLiteral("tmp"));
        m_porta = portaLivre();
        QFile conf(raiz + QStringLiteral("/firebird.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\n"
                                  "SecurityDatabase = %2/security3.fdb\nAuthServer = Srp\nUserManager = Srp\n")
                       .arg(m_porta)
                       .arg(raiz)
                       .toUtf8());
        conf.close();
        // 64 random bits written in base 36: at most 13 characters of digits and lower-case
        // letters.
        m_senha = QString::number(QRandomGenerator::system()->generate64(), 36);
        QProcess isql;
        isql.setProcessEnvironment(ambiente());
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")});
        isql.write(QStringLiteral("CREATE DATABASE '%1/security3.fdb';\nCREATE USER SYSDBA PASSWORD '%2';\nCOMMIT;\n"
                                  "CREATE DATABASE '%3' DEFAULT CHARACTER SET UTF8;\n")
                       .arg(raiz, m_senha, Banco())
                       .toUtf8());
        isql.closeWriteChannel();
        // isql runs with -b, so a failing statement ends it with a nonzero exit code; its error
        // text goes into the exception.
        if (!isql.waitForFinished(30000) || isql.exitCode() != 0)
            throw std::runtime_error("isql-fb: " + isql.readAllStandardError().toStdString());
        m_servidor.setProcessEnvironment(ambiente());
        // PR_SET_PDEATHSIG makes the kernel kill the server when the test process dies, so a
        // crashed test leaves no server running.
        m_servidor.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_servidor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_servidor.setStandardOutputFile(QProcess::nullDevice());
        m_servidor.start(QLatin1String(kPrograma), {});
        if (!m_servidor.waitForStarted(10000)) throw std::runtime_error("the Firebird server did not start");
        QElapsedTimer relogio;
        relogio.start();
        // waitForStarted only means the process runs; this loop polls every 20 ms for up to 10 s
        // until a TCP connect succeeds, and gives up early if the server exits.
        while (!escutando()) {
            if (relogio.elapsed() > 10000 || m_servidor.state() != QProcess::Running)
                throw std::runtime_error("the Firebird server does not listen");
            QThread::msleep(20);
        }
    }
    ~TServidorFirebird() {
        // A terminate first; kill only when the server has not stopped within 5 s.
        m_servidor.terminate();
        if (!m_servidor.waitForFinished(5000)) m_servidor.kill();
        m_servidor.waitForFinished(5000);
    }
    int Porta() const { return m_porta; }
    QString Senha() const { return m_senha; }
    QString Banco() const { return m_dir.path() + QStringLiteral("/BANCO.FDB"); }

private:
    QProcessEnvironment ambiente() const {
        QProcessEnvironment a = QProcessEnvironment::systemEnvironment();
        a.insert(QStringLiteral("FIREBIRD"), m_dir.path());
        a.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.path() + QStringLiteral("/lock"));
        a.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.path() + QStringLiteral("/tmp"));
        // The tools must not pick up credentials from the caller's environment.
        a.remove(QStringLiteral("ISC_USER"));
        a.remove(QStringLiteral("ISC_PASSWORD"));
        return a;
    }
    static sockaddr_in local(int porta) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(porta));
        return a;
    }
    static int portaLivre() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = local(0);
        socklen_t n = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
        ::close(s);
        return ntohs(a.sin_port);
    }
    bool escutando() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = local(m_porta);
        // A fresh socket per probe; a successful connect means the server listens.
        const bool ok = ::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }
    QTemporaryDir m_dir;
    QProcess m_servidor;
    QString m_senha;
    int m_porta = 0;
};
