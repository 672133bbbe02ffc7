#include "backupdados.h"
#include "backupinterno.h"
#include "foundation/db/conexao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/prompt.h"
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace BackupInterno;

// The server's own dump and restore programs.

QString TVulXMLBackup::ProgramaPostgres(int modo) {
    const QString nome = modo == 0 ? QStringLiteral("pg_dump") : QStringLiteral("pg_restore");
    const QString local = QStandardPaths::findExecutable(nome, {AppPaths::base()});
    return local.isEmpty() ? QStandardPaths::findExecutable(nome) : local;
}

namespace {
// Host and port of the connection ("host/port" or "host,port").
QStringList argsConexao(const TConexao &db) {
    QString host = db.Host();
    QString porta;
    for (QChar sep : {QChar('/'), QChar(',')}) {
        const int p = host.indexOf(sep);
        if (p > 0) { porta = host.mid(p + 1); host = host.left(p); }
    }
    QStringList a;
    if (!host.isEmpty()) a << QStringLiteral("--host=") + host;
    if (porta.toInt() > 0) a << QStringLiteral("--port=") + QString::number(porta.toInt());
    a << QStringLiteral("--username=") + db.UserName() << QStringLiteral("-w");
    return a;
}
} // namespace

QStringList TVulXMLBackup::ArgumentosDump(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--blobs"),
                                            QStringLiteral("--clean"), QStringLiteral("--file=") + arquivo,
                                            QStringLiteral("--dbname=") + m_db->DatabasePath()};
}

// --single-transaction with --exit-on-error: a failed restore changes nothing.
QStringList TVulXMLBackup::ArgumentosRestauracao(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--dbname=") + m_db->DatabasePath(),
                                            QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                            QStringLiteral("--single-transaction"),
                                            QStringLiteral("--exit-on-error"), arquivo};
}

bool TVulXMLBackup::rodaPostgres(int modo, const QStringList &args, QString *erro) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_db->Password());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray saida;
    QEventLoop laco;
    QObject::connect(&p, &QProcess::readyRead, [&] {
        saida += p.readAll();
        if (saida.size() > 8192) saida = saida.right(8192);
    });
    QObject::connect(&p, &QProcess::finished, &laco, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &laco, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) laco.quit();
    });
    // "Cancelar" stops the program: a restore runs in one transaction, which
    // the server undoes when the program's connection goes.
    bool cancelado = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, &laco, [&] {
        if (!cancelado && Cancelado && Cancelado()) {
            cancelado = true;
            p.kill();
        }
    });
    p.start(ProgramaPostgres(modo), args);
    // The window keeps drawing while the program runs.
    if (p.state() != QProcess::NotRunning) {
        vigia.start(100);
        laco.exec();
    }
    saida += p.readAll();
    if (cancelado) throw TRestauracaoCancelada();
    if (p.error() == QProcess::FailedToStart) {
        *erro = p.errorString();
        return false;
    }
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) *erro = QString::fromLocal8Bit(saida).trimmed().right(1000);
    return ok;
}

namespace BackupInterno {
bool programaPresente(int modo) {
    if (!TVulXMLBackup::ProgramaPostgres(modo).isEmpty()) return true;
    const QString nome = modo == 0 ? QStringLiteral("pg_dump") : QStringLiteral("pg_restore");
    prompt().warning(QStringLiteral("Não foi possível localizar o arquivo ") + nl() + AppPaths::file(nome) + nl() +
                     QStringLiteral("Para prosseguir copie o programa para o diretório do sistema "));
    return false;
}
} // namespace BackupInterno

// The dump goes to a name of its own in the same folder, the owner's only
// from the start, and takes the archive's name only once it is complete: a
// failure or a kill half-way leaves an earlier archive of that name whole.
bool TVulXMLBackup::ExportaBackup(const QString &arquivo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QString erro;
    progresso(0, 1, QStringLiteral("Criando backup do banco de dados!"));
    QTemporaryFile parcial(arquivo + QStringLiteral(".XXXXXX.parcial"));
    bool ok = parcial.open();
    if (!ok) erro = parcial.errorString();
    parcial.close();
    ok = ok && rodaPostgres(0, ArgumentosDump(parcial.fileName()), &erro);
    progresso(1, 1, QString());
    if (ok && QFileInfo(parcial.fileName()).size() > 0) {
        if (::rename(QFile::encodeName(parcial.fileName()).constData(), QFile::encodeName(arquivo).constData()) == 0) {
            parcial.setAutoRemove(false);
            prompt().information(QStringLiteral("Backup criado no diretório ") + nl() + arquivo);
            return true;
        }
        erro = QString::fromLocal8Bit(std::strerror(errno));
    }
    prompt().warning(QStringLiteral("Problemas ao criar backup ") + nl() + arquivo +
                     (erro.isEmpty() ? QString() : nl() + erro));
    return false;
}

bool TVulXMLBackup::ImportaBackup(const QString &arquivo) {
    QString erro;
    progresso(0, 1, S(kImportando));
    if (!QFileInfo::exists(arquivo)) erro = QStringLiteral("Arquivo não encontrado.");
    bool ok = false;
    try {
        ok = erro.isEmpty() && rodaPostgres(1, ArgumentosRestauracao(arquivo), &erro);
    } catch (const TRestauracaoCancelada &) {
        progresso(1, 1, QString());
        prompt().information(S(kCancelada));
        return false;
    }
    progresso(1, 1, QString());
    if (ok) {
        LiberaListaTabelas();
        prompt().information(QStringLiteral("Backup restaurado com sucesso"));
        return true;
    }
    prompt().warning(QStringLiteral("Problemas ao restaurar backup ") + nl() + arquivo + nl() + erro);
    return false;
}
