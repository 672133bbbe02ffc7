#include "leituraajudante.h"
#include "leituraprotegidainterna.h"
#include "foundation/db/firebirdnativo.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/processoajudante.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <vector>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int LimiteMemoriaLeituraMB = 512;
qint64 LimiteCrescimentoArquivoLeitura = qint64(32) * 1024 * 1024;

// ---- the helper's socket ----

namespace {
enum Tipo { Pedido = 1, Parte, Termino, Falha, Anexado };
// A message past this ends the conversation; rows go in parts well below it.
constexpr qint64 kLimiteMensagem = 64LL * 1024 * 1024;
constexpr qint64 kParte = 4LL * 1024 * 1024;

bool envia(int fd, const QVariantList &mensagem) { return EnviaMensagem(fd, mensagem, kLimiteMensagem); }
bool recebe(int fd, QVariantList &mensagem) { return RecebeMensagem(fd, mensagem, kLimiteMensagem); }

QString MsgCrescimento(qint64 bytes) {
    return QStringLiteral("A consulta faria o arquivo do banco de dados crescer mais de %1 MB e foi interrompida.")
        .arg(bytes / (1024 * 1024));
}

QString caminhoAjudante() {
    return CaminhoAjudante(QString::fromLatin1(LeituraAjudante::Executavel), QStringLiteral(VARDO_DIR_BINARIOS));
}

qint64 tamanhoArquivo(const QByteArray &caminho) {
    struct stat st;
    return ::stat(caminho.constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

[[noreturn]] void falhaAjudante() {
    throw EDatabaseError(QStringLiteral("Não foi possível iniciar o programa que executa as consultas dos relatórios "
                                        "(%1). Verifique a instalação do sistema.")
                             .arg(caminhoAjudante()));
}
} // namespace

// ---- the program's side ----

namespace {
std::atomic<int> g_mortos{0};

// How long a helper asked to go may take before it is killed: idle, its
// detach writes the engine's cache; busy, the engine stops the read at the
// cancel or at the file's wall, within a moment on a loaded machine too;
// past the time limit, the engine has ignored its own limit for seconds:
// a statement that never looks at a cancel (a regular expression), which
// takes no lock meanwhile; before its attach ends, the engine may be
// setting up what it shares with other processes.
constexpr int kPrazoOciosoMs = 5000, kPrazoOcupadoMs = 5000, kPrazoVencidoMs = 2000, kPrazoAnexandoMs = 30000;
} // namespace

int AjudantesLeituraMortos() { return g_mortos; }

TAjudanteLeitura::~TAjudanteLeitura() { encerra(!m_morto); }

TAjudanteLeitura &AjudanteDaThread() {
    thread_local TAjudanteLeitura ajudante;
    return ajudante;
}

// The thread in Le sees it within its poll's period and ends the helper.
void TAjudanteLeitura::Mata() { m_morto = true; }

void TAjudanteLeitura::encerra(bool ocioso, bool vencido) {
    // The socket's end is its sign to go: a read in flight is cancelled in
    // the engine, which gives back what it holds; then it detaches.
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (const pid_t p = m_pid.exchange(0)) {
        const int prazo = ocioso       ? kPrazoOciosoMs
                          : !m_anexado ? kPrazoAnexandoMs
                          : vencido    ? kPrazoVencidoMs
                                       : kPrazoOcupadoMs;
        QElapsedTimer relogio;
        relogio.start();
        for (;;) {
            const pid_t r = ::waitpid(p, nullptr, WNOHANG);
            if (r == p || (r < 0 && errno != EINTR)) return;
            if (relogio.elapsed() > prazo) break;
            ::usleep(2000);
        }
        ::kill(p, SIGKILL);
        ++g_mortos;
        while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

void TAjudanteLeitura::inicia() {
    const QByteArray caminho = QFile::encodeName(caminhoAjudante());
    int fd = -1;
    const pid_t p = IniciaAjudante(caminho,
                                   {LeituraAjudante::Argumento, QByteArray::number(LimiteMemoriaLeituraMB),
                                    QByteArray::number(qint64(::getpid()))},
                                   fd);
    if (!p) falhaAjudante();
    m_fd = fd;
    m_pid = p;
}

TLinhasLidas TAjudanteLeitura::Le(const TBancoAjudante &db, const QString &positional, const QList<QVariant> &valores,
                                  int primeiras) {
    if (m_morto) {
        encerra();
        throw ETarefaCancelada(MsgLeituraCancelada);
    }
    const QVariantList pedido{int(Pedido),
                              db.Arquivo,
                              db.Usuario,
                              db.Senha,
                              positional,
                              QVariantList(valores.begin(), valores.end()),
                              primeiras,
                              LimiteLeituraProtegidaMs,
                              LimiteLinhasLeituraProtegida,
                              LimiteBytesLeituraProtegida,
                              LimiteTemporarioLeituraProtegida,
                              LimiteCrescimentoArquivoLeitura};
    // A file made anew under the same name (a restore) gets a helper attached to it.
    const QByteArray arquivo = QFile::encodeName(db.Arquivo);
    struct stat st {};
    const QByteArray chave = ::stat(arquivo.constData(), &st) == 0
                                 ? arquivo + '\n' + QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                       QByteArray::number(qulonglong(st.st_ino))
                                 : arquivo;
    if (chave != std::exchange(m_chave, chave)) encerra(true);
    // Until the helper says its attach is done.
    m_anexado = false;
    // A helper that went meanwhile (its thread's end takes it) is started again.
    if (!m_pid || m_fd < 0 || !envia(m_fd, pedido)) {
        encerra();
        inicia();
        if (!envia(m_fd, pedido)) {
            encerra();
            falhaAjudante();
        }
    }
    const qint64 tamanhoInicial = tamanhoArquivo(arquivo);
    const qint64 limiteMemoria = qint64(LimiteMemoriaLeituraMB) * 1024 * 1024;
    // The engine's own limit stops most reads; what it does not stop (a
    // regular expression, a parser deep in its recursion) ends here.
    const qint64 prazo = LimiteLeituraProtegidaMs > 0 ? qint64(LimiteLeituraProtegidaMs) + 3000 : 0;
    QElapsedTimer relogio;
    relogio.start();
    TLinhasLidas r;
    const auto interrompe = [this](const QString &mensagem) {
        encerra();
        throw EDatabaseError(mensagem);
    };
    for (;;) {
        if (m_morto) {
            encerra();
            throw ETarefaCancelada(MsgLeituraCancelada);
        }
        if (prazo > 0 && relogio.elapsed() > prazo) {
            encerra(false, true);
            LeituraTempoEsgotado();
        }
        if (limiteMemoria > 0 && MemoriaResidenteDe(m_pid) > limiteMemoria)
            interrompe(QStringLiteral("A consulta passou do limite de memória de %1 MB e foi interrompida.")
                           .arg(LimiteMemoriaLeituraMB));
        if (LimiteCrescimentoArquivoLeitura > 0 &&
            tamanhoArquivo(arquivo) - tamanhoInicial > LimiteCrescimentoArquivoLeitura)
            interrompe(MsgCrescimento(LimiteCrescimentoArquivoLeitura));
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, 20);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        QVariantList m;
        if (n < 0 || !recebe(m_fd, m)) {
            if (m_morto) continue;
            // The helper ended by itself: the engine crashed or ran out of
            // the memory the system gives it.
            interrompe(QStringLiteral("A consulta fez o mecanismo do banco de dados falhar e foi interrompida; o "
                                      "programa segue funcionando. Revise a consulta do relatório."));
        }
        switch (m.value(0).toInt()) {
        case Anexado:
            m_anexado = true;
            break;
        case Parte:
            if (r.Colunas.isEmpty()) r.Colunas = m.value(1).toStringList();
            for (const QVariant &l : m.value(2).toList()) {
                const QVariantList v = l.toList();
                r.Linhas.append(QVector<QVariant>(v.begin(), v.end()));
            }
            break;
        case Termino:
            if (r.Colunas.isEmpty()) r.Colunas = m.value(1).toStringList();
            return r;
        case Falha:
            throw EDatabaseError(m.value(1).toString(), m.value(2).toInt(), m.value(3).toString());
        default:
            interrompe(QStringLiteral("A consulta recebeu uma resposta inválida e foi interrompida."));
        }
    }
}

// ---- the helper's side ----

namespace {
// The attachment the helper's watch may cancel, set once the attach ends
// and cleared with the detach, under one lock.
std::mutex g_travaAnexo;
isc_db_handle g_anexoAtual = 0;
QByteArray g_arquivoAtual;
// The program has gone or asked the helper to go.
std::atomic<bool> g_fim{false};

// The size past which the system refuses the process's writes (RLIMIT_FSIZE;
// a negative bytes: none but the hard limit): the limit set, 0 if refused.
qint64 fixaTeto(qint64 bytes) {
    rlimit r {};
    if (::getrlimit(RLIMIT_FSIZE, &r) != 0) return 0;
    r.rlim_cur = bytes < 0 || (r.rlim_max != RLIM_INFINITY && rlim_t(bytes) > r.rlim_max) ? r.rlim_max : rlim_t(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &r) == 0 ? qint64(r.rlim_cur) : 0;
}

void cancelaAnexo() {
    const std::lock_guard trava(g_travaAnexo);
    if (!g_anexoAtual) return;
    ISC_STATUS_ARRAY st;
    isc_db_handle h = g_anexoAtual;
    fb_cancel_operation(st, &h, fb_cancel_raise);
    // A read that builds a long text in the file does not look at the
    // cancel: the file stops growing now, so the engine ends it in order.
    struct stat arquivo {};
    if (::stat(g_arquivoAtual.constData(), &arquivo) == 0) fixaTeto(arquivo.st_size);
}

// The program's end (its side of the socket closed, or SIGTERM when the
// program itself went): the read in flight is cancelled, so the engine ends
// it and gives back its locks and pages, and the helper detaches and goes.
// An engine that never looks at the cancel is left to the program's kill,
// or, with the program gone, to the helper's own end a while later.
void vigiaFim(int fd) {
    sigset_t termino;
    sigemptyset(&termino);
    sigaddset(&termino, SIGTERM);
    const int sinais = ::signalfd(-1, &termino, SFD_CLOEXEC);
    pollfd p[2]{{fd, POLLRDHUP, 0}, {sinais, POLLIN, 0}};
    while (::poll(p, sinais >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {}
    g_fim = true;
    cancelaAnexo();
    // An idle helper sees the end at its next read of the socket.
    ::shutdown(fd, SHUT_RDWR);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ::kill(::getpid(), SIGKILL);
}

struct TAnexo {
    isc_db_handle h = 0;
    QString chave;
    ~TAnexo() { solta(); }
    void solta() {
        if (!h) return;
        const std::lock_guard trava(g_travaAnexo);
        ISC_STATUS_ARRAY st;
        isc_detach_database(st, &h);
        h = 0;
        g_anexoAtual = 0;
        g_arquivoAtual.clear();
    }
    void abre(const QString &caminho, const QString &usuario, const QString &senha) {
        const QString k = caminho + u'\n' + usuario;
        if (h && k == chave) return;
        solta();
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        const auto item = [&dpb](char codigo, const QByteArray &v) {
            dpb.append(codigo);
            dpb.append(char(qMin<qsizetype>(v.size(), 255)));
            dpb.append(v.left(255));
        };
        item(isc_dpb_user_name, usuario.toUtf8());
        if (!senha.isEmpty()) item(isc_dpb_password, senha.toUtf8());
        item(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
        const QByteArray arquivo = QFile::encodeName(caminho);
        ISC_STATUS_ARRAY st{};
        isc_attach_database(st, short(arquivo.size()), arquivo.constData(), &h, short(dpb.size()), dpb.constData());
        if (fbnativo::falhou(st)) {
            h = 0;
            const QString motor = fbnativo::textoErro(st);
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados para a consulta do relatório."),
                                 int(isc_sqlcode(st)), motor);
        }
        chave = k;
        const std::lock_guard trava(g_travaAnexo);
        g_anexoAtual = h;
        g_arquivoAtual = arquivo;
    }
};

// The wall the system keeps under the program's watch of the file: past it
// a write fails (SIGXFSZ only noted), so the engine ends the statement by
// itself and the read's transaction goes back in order, its temporary pages
// given back to the file for the next read; a kill would leave them there.
volatile sig_atomic_t g_passouTeto = 0;
void aoPassarTeto(int) { g_passouTeto = 1; }

// The file's free pages as the engine counts them (0: unknown).
qint64 livreNoArquivo(isc_db_handle h) {
    const char itens[] = {isc_info_page_size, fb_info_pages_free, isc_info_end};
    char buf[64];
    ISC_STATUS_ARRAY st{};
    if (isc_database_info(st, &h, short(sizeof itens), itens, short(sizeof buf), buf) != 0) return 0;
    qint64 pagina = 0, livres = 0;
    for (const char *p = buf; p + 3 <= buf + sizeof buf && *p != isc_info_end;) {
        const char item = *p;
        const short n = short(isc_vax_integer(p + 1, 2));
        if (n < 0 || p + 3 + n > buf + sizeof buf) return 0;
        const qint64 v = isc_portable_integer(reinterpret_cast<const ISC_UCHAR *>(p + 3), n);
        if (item == isc_info_page_size) pagina = v;
        else if (item == fb_info_pages_free) livres = v;
        p += 3 + n;
    }
    return pagina * livres;
}

// A read may take the pages free in the file and grow it by what the bound
// leaves beyond them: a read stopped there gives its pages back, and the
// next one that tries the same finds them, not new room.
// The wall holds every file the engine writes, its sorts' temporary files
// too: the wall in bytes (0: none).
qint64 poeTeto(isc_db_handle h, const QString &caminho, qint64 crescimento) {
    struct stat st {};
    if (crescimento <= 0 || ::stat(QFile::encodeName(caminho).constData(), &st) != 0) return 0;
    return fixaTeto(st.st_size + qMax<qint64>(0, crescimento - livreNoArquivo(h)));
}

// Outside a read (the engine's flush at the detach) nothing is held back.
void tiraTeto() { fixaTeto(-1); }

// The conversation is over: detached in order (the engine writes what its
// cache holds, the pages a read gave back among them), then gone.
[[noreturn]] void termina(TAnexo &anexo) {
    tiraTeto();
    anexo.solta();
    ::_exit(0);
}

// The rows in parts of a few MB, then the end.
bool enviaLinhas(int fd, const TLinhasLidas &r) {
    QVariantList parte;
    qint64 bytes = 0;
    for (const auto &linha : r.Linhas) {
        QVariantList l(linha.begin(), linha.end());
        for (const QVariant &v : linha)
            bytes += v.typeId() == QMetaType::QString ? v.toString().size() * 2 + 16
                     : v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() + 16 : 16;
        parte.append(QVariant(std::move(l)));
        if (bytes > kParte) {
            if (!envia(fd, {int(Parte), r.Colunas, parte})) return false;
            parte.clear();
            bytes = 0;
        }
    }
    if (!parte.isEmpty() && !envia(fd, {int(Parte), r.Colunas, parte})) return false;
    return envia(fd, {int(Termino), r.Colunas});
}
} // namespace

void LeituraAjudante::Atende(int fd) {
    struct sigaction sa {};
    sa.sa_handler = aoPassarTeto;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
    std::thread(vigiaFim, fd).detach();
    TAnexo anexo;
    for (;;) {
        QVariantList m;
        if (!recebe(fd, m) || m.value(0).toInt() != Pedido) termina(anexo);
        QVariantList resposta;
        g_passouTeto = 0;
        try {
            anexo.abre(m.value(1).toString(), m.value(2).toString(), m.value(3).toString());
            if (g_fim || !envia(fd, {int(Anexado)})) termina(anexo);
            LimiteLeituraProtegidaMs = m.value(7).toInt();
            LimiteLinhasLeituraProtegida = m.value(8).toInt();
            LimiteBytesLeituraProtegida = m.value(9).toLongLong();
            LimiteTemporarioLeituraProtegida = m.value(10).toLongLong();
            const qint64 crescimento = m.value(11).toLongLong();
            const qint64 teto = poeTeto(anexo.h, m.value(1).toString(), crescimento);
            const QVariantList v = m.value(5).toList();
            TLinhasLidas r;
            try {
                r = LeituraFirebirdAnexo(anexo.h, m.value(4).toString(), QList<QVariant>(v.begin(), v.end()),
                                         m.value(6).toInt());
            } catch (const EDatabaseError &e) {
                tiraTeto();
                // A sort's temporary file stopped by the wall comes as the
                // engine's want of temporary space.
                const bool temporario = e.TextoMotor.contains(QLatin1String("temporary directories"));
                if (!g_passouTeto && !temporario) throw;
                // The pages the read gave back are written while the program
                // still waits for it (a cancel there kills as ever), not when
                // the helper goes at the end of the run.
                anexo.solta();
                if (!temporario && e.TextoMotor.contains(m.value(1).toString()))
                    throw EDatabaseError(MsgCrescimento(crescimento), e.Code, e.TextoMotor);
                // Past the wall or the watch's limit, whichever is lower.
                const qint64 limite = LimiteTemporarioLeituraProtegida > 0 && teto > 0
                                          ? qMin(teto, LimiteTemporarioLeituraProtegida)
                                          : qMax(teto, LimiteTemporarioLeituraProtegida);
                throw EDatabaseError(QStringLiteral("A consulta passou do limite de %1 MB de espaço temporário e foi "
                                                    "interrompida.")
                                         .arg(Formats::FormatFloat(QStringLiteral("#,##0"),
                                                                   double(qMax<qint64>(1, limite / (1024 * 1024))))),
                                     e.Code, e.TextoMotor);
            }
            tiraTeto();
            if (!enviaLinhas(fd, r)) termina(anexo);
            continue;
        } catch (const EDatabaseError &e) {
            resposta = {int(Falha), e.Message(), e.Code, e.TextoMotor};
        } catch (const Exception &e) {
            resposta = {int(Falha), e.Message(), 0, QString()};
        } catch (const std::bad_alloc &) {
            resposta = {int(Falha),
                        QStringLiteral("A consulta passou do limite de memória de %1 MB e foi interrompida.")
                            .arg(LimiteMemoriaLeituraMB),
                        0, QString()};
        }
        tiraTeto();
        if (!envia(fd, resposta)) termina(anexo);
    }
}
