#include "backupdados.h"
#include "backupinterno.h"
#include "backupconferenciapg.h"
#include "foundation/db/conexao.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <optional>
#include <csignal>
#include <sys/file.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <algorithm>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace BackupInterno;

namespace {
// Whether the restore's session has waited on another's lock past the limit.
bool esperaBloqueio(TConexao &db, const QString &sessao, int limiteMs) {
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE application_name = ? AND wait_event_type = 'Lock' "
                             "AND clock_timestamp() - query_start > ? * INTERVAL '1 millisecond'"));
    q.addBindValue(sessao);
    q.addBindValue(limiteMs);
    return q.exec() && q.next();
}

void encerraSessao(TConexao &db, const QString &sessao) {
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = ?"));
    q.addBindValue(sessao);
    q.exec();
}

// The tables of the connection's schema as the server numbers them. The
// restore drops and creates each one again, so the numbers change only when
// its transaction committed: after a cancel, what tells whether it came in
// time.
QString tabelasDoServidor(TConexao &db) {
    QSqlQuery q(db.db());
    if (!q.exec(QStringLiteral("SELECT COALESCE(string_agg(c.oid::text, ',' ORDER BY c.oid), '') FROM pg_class c "
                               "WHERE c.relkind = 'r' AND c.relnamespace = "
                               "(SELECT n.oid FROM pg_namespace n WHERE n.nspname = current_schema())")) ||
        !q.next())
        throw EDatabaseError(q.lastError().text());
    return q.value(0).toString();
}

bool sessaoAtiva(TConexao &db, const QString &sessao) {
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE application_name = ?"));
    q.addBindValue(sessao);
    if (!q.exec()) throw EDatabaseError(q.lastError().text());
    return q.next();
}

const char *const kCancelamentoTardio =
    "O cancelamento chegou quando o backup já estava gravado no banco de dados: a restauração foi concluída.";
const char *const kCancelamentoIncerto =
    "A restauração foi interrompida, mas o servidor não respondeu a tempo para confirmar se o banco de dados "
    "ficou como estava. Confira os dados antes de continuar.";

const char *const kDanificado =
    "O arquivo não é um backup do banco de dados ou está danificado. O banco de dados não foi alterado.";
const char *const kRecusada = "O servidor recusou a restauração do backup. O banco de dados não foi alterado.";

// pg_restore's output as the user reads it. Its text names statements whole
// and repeats whatever bytes a damaged archive held: a damaged archive gets
// one sentence; a refusal of the server, the common failures' Portuguese
// line or one sentence with the server's first line below it, printable
// characters only. pg_restore speaks English here (LC_MESSAGES=C).
QString mensagemRestauracao(const QString &saida) {
    static const char *const danos[] = {
        "does not appear to be a valid archive", "could not read from input file", "unexpected end of file",
        "did not find magic string", "unsupported version", "could not uncompress", "could not decompress",
        "block id", "dumpid", "invalid byte sequence", "syntax error", "corrupt", "unrecognized file format",
        "invalid OID", "could not open input file"};
    QString linha;
    for (const QString &l : saida.split(u'\n'))
        if (l.contains(QLatin1String("error:"))) {
            linha = l.mid(l.indexOf(QLatin1String("error:")) + 6).trimmed();
            break;
        }
    if (linha.isEmpty()) linha = saida.section(u'\n', 0, 0).trimmed();
    // Without a word (a program that broke on what it read): the archive.
    if (linha.isEmpty()) return S(kDanificado);
    for (const char *d : danos)
        if (linha.contains(QLatin1String(d), Qt::CaseInsensitive)) return S(kDanificado);
    const QString traduzida = LinhaErroBanco(linha);
    if (!traduzida.isEmpty()) return traduzida;
    linha.remove(QStringLiteral("could not execute query:"));
    linha.remove(QStringLiteral("ERROR:"));
    QString limpa;
    for (QChar c : linha.simplified())
        if (c.isPrint()) limpa += c;
    return S(kRecusada) + (limpa.isEmpty() ? QString() : nl() + limpa.simplified().left(200));
}

const char *const kEmUso =
    "O banco de dados está em uso por outra sessão, que não liberou as tabelas a tempo. "
    "Peça aos outros usuários que saiam do sistema e restaure o backup novamente.";
} // namespace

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

// Roles belong to the server, not to the database: the archive carries no
// grants nor owners, so it restores on another server or under another name;
// nor the reading role's password, which the account alone reads.
QStringList TVulXMLBackup::ArgumentosDump(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--blobs"),
                                            QStringLiteral("--clean"), QStringLiteral("--no-privileges"),
                                            QStringLiteral("--no-owner"),
                                            QStringLiteral("--exclude-schema=") + EsquemaSenhaLeitura,
                                            QStringLiteral("--file=") + arquivo,
                                            QStringLiteral("--dbname=") + m_db->DatabasePath()};
}

// --single-transaction with --exit-on-error: a failed restore changes nothing.
// The grants and owners of an older archive name roles this server may lack:
// left out, the restored tables belong to the account.
QStringList TVulXMLBackup::ArgumentosRestauracao(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--dbname=") + m_db->DatabasePath(),
                                            QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                            QStringLiteral("--no-privileges"), QStringLiteral("--no-owner"),
                                            QStringLiteral("--single-transaction"),
                                            QStringLiteral("--exit-on-error"), QStringLiteral("--verbose"), arquivo};
}

bool TVulXMLBackup::rodaPostgres(int modo, const QStringList &args, QString *erro) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_senhaPapel.isEmpty() ? m_db->Password() : m_senhaPapel);
    // Its messages are read here (mensagemRestauracao), in the one language they have.
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    // The name the restore's session goes by on the server, to watch it.
    const QString sessao = QStringLiteral("vardomensal-restauracao-%1").arg(QCoreApplication::applicationPid());
    if (modo == 1) env.insert(QStringLiteral("PGAPPNAME"), sessao);
    p.setProcessEnvironment(env);
    // The program ends with ours, however ours ends: a restore left running
    // alone would commit after the user was gone.
    const pid_t pai = ::getpid();
    p.setChildProcessModifier([pai] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != pai) ::_exit(127);
    });
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The output's end, and the line of its first error, which the text
    // after it (a statement) may push out of that end.
    QByteArray saida, primeiroErro, linhas;
    const auto le = [&](bool fim) {
        const QByteArray novo = p.readAll();
        saida += novo;
        if (modo == 1) linhas += novo;   // whole lines are looked at for the tables' names
        if (primeiroErro.isEmpty()) {
            // Taken once its line is whole: the program writes it in pieces.
            const qsizetype i = saida.indexOf("error:");
            if (i >= 0 && (fim || saida.indexOf('\n', i) >= 0))
                primeiroErro = saida.mid(saida.lastIndexOf('\n', i) + 1, 4096);
            else if (i >= 0)
                return;
        }
        if (saida.size() > 8192) saida = saida.right(8192);
    };
    // The restore names each table as it comes to its rows (--verbose).
    std::function<void()> tabelas;
    QObject::connect(&p, &QProcess::readyRead, [&] {
        le(false);
        if (tabelas) tabelas();
    });
    // The watch and the end of the restore's session ask the server on a
    // connection of their own, off this thread: a link that stalls holds
    // them, never the window nor its "Cancelar".
    TTrabalhoBanco servidor(*m_db);
    servidor.LimiteMs = 1500;
    servidor.GracaMs = 500;
    std::future<bool> olhada;
    // The restore runs in one transaction, which the server undoes when its
    // session ends. A session waiting on a lock would keep its place in the
    // queue (and the readers behind it) after the program is gone: the
    // server ends it too, if it answers within a moment.
    bool semResposta = false;
    const auto para = [&] {
        p.kill();
        if (modo != 1) return;
        try {
            servidor.Executa([sessao](TConexao &c) { encerraSessao(c, sessao); });
        } catch (const Exception &) {
            // Not answering: the server ends the session once it sees the program gone.
            semResposta = true;
        }
    };
    // "Cancelar" stops the program; so does a lock another session holds
    // past EsperaBloqueioMs, with a message rather than a silent wait.
    bool cancelado = false, bloqueado = false;
    m_cancelamentoTardio = false;
    tabelas = [&] {
        for (qsizetype i; (i = linhas.indexOf('\n')) >= 0;) {
            const QByteArray l = linhas.left(i);
            linhas.remove(0, i + 1);
            const qsizetype k = l.indexOf("processing data for table \"");
            if (k < 0) continue;
            QString t = QString::fromUtf8(l.mid(k + 27)).section(u'"', 0, 0);
            t = t.section(u'.', -1).toUpper();
            progresso(0, 1, QStringLiteral("Importando tabela: ") + t);
            if (!cancelado && Cancelamento && Cancelamento->Cancelado()) {
                cancelado = true;
                para();
            }
        }
        if (linhas.size() > 65536) linhas.clear();
    };
    // What the tables are before the restore, to tell after a cancel whether it committed.
    std::optional<QString> tabelasAntes;
    if (modo == 1) {
        try {
            tabelasAntes = servidor.Executa([](TConexao &c) { return tabelasDoServidor(c); });
        } catch (const Exception &) {
        }
    }
    QElapsedTimer desdeOlhada;
    desdeOlhada.start();
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, &p, [&] {
        if (cancelado || bloqueado) return;
        if (Cancelamento && Cancelamento->Cancelado()) {
            cancelado = true;
            para();
        } else if (olhada.valid()) {
            if (olhada.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
            bool espera = false;
            try {
                espera = olhada.get();
            } catch (...) {
                // A watch that failed says nothing of the locks.
            }
            desdeOlhada.restart();
            if (espera) {
                bloqueado = true;
                para();
            }
        } else if (modo == 1 && desdeOlhada.elapsed() >= 250) {
            olhada = servidor.Inicia(
                [sessao, ms = EsperaBloqueioMs](TConexao &c) { return esperaBloqueio(c, sessao, ms); });
        }
    });
    p.start(ProgramaPostgres(modo), args);
    // The window keeps drawing while the program runs, in the job service's
    // one pass over the events (its input policy); the watch wakes it.
    vigia.start(100);
    while (p.state() != QProcess::NotRunning) ProcessaEventos(true);
    vigia.stop();
    le(true);
    tabelas = {};
    // Killed, the program may have had its commit under way: the server
    // says whether the tables are the archive's now. Never "cancelled" when
    // the restore went through, nor when it can't be told.
    if (cancelado && modo == 1) {
        std::optional<bool> feito;
        if (tabelasAntes && !semResposta) {
            try {
                servidor.LimiteMs = 5000;
                feito = servidor.Executa([sessao, antes = *tabelasAntes](TConexao &c) {
                    for (int i = 0; i < 40 && sessaoAtiva(c, sessao); ++i) QThread::msleep(100);
                    if (sessaoAtiva(c, sessao)) throw Exception(QStringLiteral("sessão ativa"));
                    return tabelasDoServidor(c) != antes;
                });
            } catch (const Exception &) {
            }
        }
        if (!feito) {
            *erro = S(kCancelamentoIncerto);
            return false;
        }
        if (*feito) {
            m_cancelamentoTardio = true;
            return true;
        }
    }
    if (cancelado) throw ETarefaCancelada();
    if (p.error() == QProcess::FailedToStart) {
        *erro = p.errorString();
        return false;
    }
    const bool ok = !bloqueado && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        *erro = modo == 1 ? mensagemRestauracao(p.exitStatus() == QProcess::CrashExit ? QString()
                                                : QString::fromUtf8(primeiroErro.isEmpty() ? saida : primeiroErro))
                          : QString::fromLocal8Bit(saida).trimmed().right(1000);
    if (bloqueado) *erro = S(kEmUso);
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

namespace {
// What a dump of that archive killed half-way left: <archive>.XXXXXX.parcial,
// six letters or digits. A dump still running holds a lock on its file,
// which then stays.
void removeRestosParciais(const QString &arquivo) {
    const QFileInfo alvo(arquivo);
    const QString antes = alvo.fileName() + '.', depois = QStringLiteral(".parcial");
    const QDir pasta = alvo.absoluteDir();
    for (const QFileInfo &f : pasta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString n = f.fileName();
        if (f.isSymLink() || n.size() != antes.size() + 6 + depois.size() || !n.startsWith(antes) ||
            !n.endsWith(depois))
            continue;
        const QStringView meio = QStringView(n).mid(antes.size(), 6);
        if (!std::all_of(meio.begin(), meio.end(), [](QChar c) { return c.isDigit() || (c.unicode() < 0x80 && c.isLetter()); }))
            continue;
        const int fd = ::open(QFile::encodeName(f.filePath()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(QFile::encodeName(f.filePath()).constData());
        ::close(fd);
    }
}
} // namespace

// The dump goes to a name of its own in the same folder, the owner's only
// from the start, and takes the archive's name only once it is complete: a
// failure or a kill half-way leaves an earlier archive of that name whole,
// and the next dump of that name removes what a killed one left.
bool TVulXMLBackup::ExportaBackup(const QString &arquivo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QString erro;
    progresso(0, 1, QStringLiteral("Criando backup do banco de dados!"));
    QTemporaryFile parcial(arquivo + QStringLiteral(".XXXXXX.parcial"));
    bool ok = parcial.open();
    if (!ok) erro = parcial.errorString();
    // Kept open and locked while the dump writes it, so no other backup of
    // that name takes it for a leftover; the lock goes with the program
    // however it ends. A folder without locks keeps every such file.
    else ::flock(parcial.handle(), LOCK_EX | LOCK_NB);
    removeRestosParciais(arquivo);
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

// The archive is outside input: checked whole before anything changes, then
// restored with the checked list, as a role that cannot reach the server's
// files or programs where the account could.
bool TVulXMLBackup::ImportaBackup(const QString &arquivo) {
    QString erro, motor;
    if (!QFileInfo::exists(arquivo)) erro = QStringLiteral("Arquivo não encontrado.");
    else if (!confirmaSessoes()) return false;
    progresso(0, 1, S(kImportando));
    bool ok = false;
    TEsquemaPg esquema;
    TPapelRestauracao papel;
    QTemporaryFile lista;
    try {
        int conferido = 1;
        QByteArray itens;
        const bool confere = !BackupPgTeste::SemConferenciaAtiva();
        if (erro.isEmpty() && confere) {
            QStringList opcoes = ArgumentosRestauracao(arquivo).mid(argsConexao(*m_db).size());
            opcoes.removeLast();
            opcoes.removeIf([](const QString &a) { return a.startsWith(QLatin1String("--dbname=")); });
            conferido = ConfereArquivoPg(*m_db, m_dic, Cancelamento, arquivo, opcoes, esquema, itens, &erro, &motor);
            if (conferido > 0 && !erro.isEmpty()) conferido = 0;
        } else if (erro.isEmpty()) {
            esquema = EsquemaPg(*m_db, m_dic);
        }
        if (conferido < 0) {
            progresso(1, 1, QString());
            return false;
        }
        QStringList args = ArgumentosRestauracao(arquivo);
        if (erro.isEmpty() && confere) {
            if (!lista.open() || lista.write(itens) != itens.size() || !lista.flush()) erro = lista.errorString();
            else args.insert(args.size() - 1, QStringLiteral("--use-list=") + lista.fileName());
        }
        bool emUso = false;
        if (erro.isEmpty() && !PreparaPapelRestauracao(*m_db, esquema, papel, EsperaBloqueioMs, &emUso, &erro, &motor) &&
            emUso)
            erro = S(kEmUso);
        if (erro.isEmpty() && !papel.nome.isEmpty()) {
            for (QString &a : args)
                if (a.startsWith(QLatin1String("--username="))) a = QStringLiteral("--username=") + papel.nome;
            m_senhaPapel = papel.senha;
        }
        ok = erro.isEmpty() && rodaPostgres(1, args, &erro);
        // The server's own line goes to the log; the user reads the sentence.
        if (!ok && erro.startsWith(S(kRecusada))) {
            motor += erro.mid(S(kRecusada).size()).trimmed();
            erro = S(kRecusada);
        }
    } catch (const ETarefaCancelada &) {
        m_senhaPapel.clear();
        DevolvePapelRestauracao(*m_db, esquema, papel);
        progresso(1, 1, QString());
        prompt().information(S(kCancelada));
        return false;
    } catch (const Exception &e) {
        motor += e.Message();
        erro = S(kRecusada);
    }
    m_senhaPapel.clear();
    // The server went silent on a cancel a moment ago: giving the tables back
    // on this link would hold the window's thread. The account keeps every
    // right over them; the next restore gives them back.
    const bool incerto = erro == S(kCancelamentoIncerto);
    if (!incerto) DevolvePapelRestauracao(*m_db, esquema, papel);
    RegistraTextoPg(arquivo, motor);
    progresso(1, 1, QString());
    if (ok) {
        LiberaListaTabelas();
        // The restored tables came without grants: the reports' reading role gets them again.
        RenovaPapelLeitura(*m_db);
        prompt().information(QStringLiteral("Backup restaurado com sucesso") +
                             (m_cancelamentoTardio ? nl() + S(kCancelamentoTardio) : QString()));
        return true;
    }
    if (!incerto && !erro.contains(QLatin1String("não foi alterado")))
        erro += QStringLiteral(" O banco de dados não foi alterado.");
    prompt().warning(QStringLiteral("Problemas ao restaurar backup ") + nl() + arquivo + nl() + erro);
    return false;
}
