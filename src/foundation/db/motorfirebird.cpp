#include "motorfirebird.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ibase.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- the embedded engine's configuration ----

namespace {
const char *const kRaizesFirebird[] = {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                                       "/usr/lib64/firebird", "/usr/lib/firebird/3.0", "/opt/firebird"};

bool raizComMotor(const QString &raiz) { return QFileInfo::exists(raiz + QStringLiteral("/plugins/libEngine12.so")); }

// The system engine's root: the one the environment names, else the usual places.
QString raizDoSistema() {
    const QString doAmbiente = qEnvironmentVariable("FIREBIRD");
    if (!doAmbiente.isEmpty() && raizComMotor(doAmbiente)) return doAmbiente;
    for (const char *r : kRaizesFirebird)
        if (raizComMotor(QString::fromLatin1(r))) return QString::fromLatin1(r);
    return {};
}

const char *const kItensRaiz[] = {"plugins", "UDF", "lib", "firebird.msg", "plugins.conf", "databases.conf",
                                  "fbtrace.conf"};
// The character sets' module is loaded only from inside the root: copied.
const char *const kItensIntl[] = {"intl/fbintl.conf", "intl/libfbintl.so"};
// Held locked (flock) by the process that made the root while it lives; a
// root whose lock can be taken has lost its owner.
const char *const kDono = "dono";
const char *const kPrefixoRaiz = "vardofb-";

// What goes when the process ends, in order (a trailing '/' marks a folder):
// made whole before the engine starts, so a signal handler can walk it.
std::vector<QByteArray> g_apagar;
pid_t g_donoRaiz = 0;
int g_trava = -1;

void apagaRaizPropria() {
    if (g_apagar.empty() || ::getpid() != g_donoRaiz) return;
    for (const QByteArray &c : g_apagar)
        if (c.endsWith('/')) ::rmdir(c.constData());
        else ::unlink(c.constData());
}

// SIGTERM and SIGINT where the program keeps no handler of its own: the
// engine is shut down in order (each attachment detached, its locks given
// back), then the process ends, as the signal meant. Ending it at once
// instead would be unsafe: a process dead while holding the lock table
// that another process shares on the same file leaves that one waiting
// for ever.
// The client library would do that shutdown itself, but under load it was
// seen not to start it at all, and the shutdown waits for the statement
// running in the engine: one that never looks at it (a regular expression
// that backtracks without end) never ends. So the signal is ours (the
// library, taking the signals at its first use, calls a handler already
// there instead of shutting down), a thread of ours runs the shutdown, and
// past a bound the process ends anyway: what it committed is on disk
// already. The price: a process ended there in the middle of the engine's
// work may leave a lock of the engine's shared areas behind.
// Meanwhile a statement cut by the shutdown is no lost database to tell
// anyone about: its thread waits for the end (AguardaFimPorSinal).
constexpr int kPrazoEncerramentoS = 20;
std::atomic<bool> g_encerrandoPorSinal{false};
// Set in the handler, read by whichever thread ends the process (the
// client's own, when its shutdown calls back): a lock-free atomic, which
// another thread sees, where a volatile flag holds for the handler's thread.
std::atomic<int> g_sinal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_avisoSinal[2] = {-1, -1};

[[noreturn]] void terminaPorSinal() {
    static std::atomic_flag uma = ATOMIC_FLAG_INIT;
    if (uma.test_and_set())
        for (;;) ::pause();   // the other caller ends the process
    apagaRaizPropria();
    const int recebido = g_sinal.load();
    const int sinal = recebido ? recebido : SIGTERM;
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    ::sigaction(sinal, &padrao, nullptr);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sinal);
    ::pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sinal);
    ::_exit(128 + sinal);
}

int aoDesligarMotor(const int motivo, const int etapa, void *) {
    if (motivo == fb_shutrsn_signal && etapa == fb_shut_finish) terminaPorSinal();
    return 0;
}

void aoSinal(const int sinal, siginfo_t *, void *) {
    int nenhum = 0;
    g_sinal.compare_exchange_strong(nenhum, sinal);
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_avisoSinal[1], &c, 1);
}

void encerraPorSinal() {
    char c;
    ssize_t n;
    do n = ::read(g_avisoSinal[0], &c, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return;
    g_encerrandoPorSinal = true;
    std::thread([] {
        fb_shutdown(0, fb_shutrsn_signal);
        terminaPorSinal();
    }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(kPrazoEncerramentoS));
    terminaPorSinal();
}

// Each signal nobody handles yet (the program takes them itself after
// login); one ignored is taken too, as the library would.
void tomaSinais() {
    std::vector<int> livres;
    for (const int sinal : {SIGTERM, SIGINT}) {
        struct sigaction atual {};
        if (::sigaction(sinal, nullptr, &atual) == 0 && !(atual.sa_flags & SA_SIGINFO) &&
            (atual.sa_handler == SIG_DFL || atual.sa_handler == SIG_IGN))
            livres.push_back(sinal);
    }
    if (livres.empty() || ::pipe2(g_avisoSinal, O_CLOEXEC) != 0) return;
    try {
        std::thread(encerraPorSinal).detach();
    } catch (const std::system_error &) {
        return;   // the library's own shutdown, as it comes
    }
    struct sigaction sa {};
    sa.sa_sigaction = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    for (const int sinal : livres) ::sigaction(sinal, &sa, nullptr);
}

// The owner's lock, taken before the file gets its name, so that no other
// process ever finds it unlocked while this one lives.
bool trancaRaiz(const QByteArray &raiz) {
    const QByteArray provisorio = raiz + "/." + kDono;
    const int fd = ::open(provisorio.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(provisorio.constData(), (raiz + '/' + kDono).constData()) != 0) {
        ::close(fd);
        ::unlink(provisorio.constData());
        return false;
    }
    g_trava = fd;
    return true;
}

// Everything directly in a folder, never following a link (the root's
// links lead to the system engine's own files); its one sub-folder (intl)
// emptied the same way.
void esvaziaPasta(int dir, int nivel) {
    DIR *d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const char *nome = e->d_name;
        if (!std::strcmp(nome, ".") || !std::strcmp(nome, "..") || !std::strcmp(nome, kDono)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), nome, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (nivel > 0) continue;
            const int sub = ::openat(::dirfd(d), nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) esvaziaPasta(sub, nivel + 1);
            ::unlinkat(::dirfd(d), nome, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(d), nome, 0);
        }
    }
    ::closedir(d);
}
} // namespace

void AguardaFimPorSinal() {
    // Bounded beyond the shutdown's own bound: the error gets through only
    // if even that could not end the process.
    for (int i = 0; g_encerrandoPorSinal && i < (kPrazoEncerramentoS + 10) * 10; ++i) ::usleep(100 * 1000);
}

void ApagaRaizesAbandonadas(const QString &pasta) {
    const QByteArray base = QFile::encodeName(pasta);
    DIR *d = ::opendir(base.constData());
    if (!d) return;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray nome(e->d_name);
        if (!nome.startsWith(kPrefixoRaiz) || nome.size() != qsizetype(std::strlen(kPrefixoRaiz)) + 6) continue;
        const QByteArray raiz = base + '/' + nome;
        struct stat st {};
        if (::lstat(raiz.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // No lock file: made by an older version, or one being made now.
        const int trava = ::open((raiz + '/' + kDono).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (trava < 0) continue;
        if (::flock(trava, LOCK_EX | LOCK_NB) == 0) {
            const int dir = ::open(raiz.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir >= 0) esvaziaPasta(dir, 0);
            ::unlink((raiz + '/' + kDono).constData());
            ::rmdir(raiz.constData());
        }
        ::close(trava);
    }
    ::closedir(d);
}

QString RaizMotorFirebirdPropria() {
    return g_donoRaiz == ::getpid() ? QFile::decodeName(qgetenv("FIREBIRD")) : QString();
}

bool ConfiguraMotorFirebirdEmbutido() {
    static std::once_flag uma;
    static bool feito = false;
    std::call_once(uma, [] {
        ISC_STATUS_ARRAY st;
        fb_shutdown_callback(st, aoDesligarMotor, fb_shut_finish, nullptr);
        tomaSinais();
        const QString origem = raizDoSistema();
        if (origem.isEmpty()) return;
        // Roots left by processes that did not end normally (killed).
        ApagaRaizesAbandonadas(QDir::tempPath());
        QByteArray modelo = QFile::encodeName(QDir::tempPath()) + '/' + kPrefixoRaiz + "XXXXXX";
        if (!::mkdtemp(modelo.data())) return;
        if (!trancaRaiz(modelo)) {
            ::rmdir(modelo.constData());
            return;
        }
        std::vector<QByteArray> apagar;
        for (const char *i : kItensRaiz) {
            const QString alvo = QFileInfo(origem + u'/' + QLatin1String(i)).canonicalFilePath();
            if (!alvo.isEmpty()) (void)::symlink(QFile::encodeName(alvo).constData(), (modelo + '/' + i).constData());
            apagar.push_back(modelo + '/' + i);
        }
        if (::mkdir((modelo + "/intl").constData(), 0700) == 0)
            for (const char *i : kItensIntl)
                QFile::copy(origem + u'/' + QLatin1String(i), QFile::decodeName(modelo + '/' + i));
        for (const char *i : kItensIntl) apagar.push_back(modelo + '/' + i);
        apagar.push_back(modelo + "/intl/");
        apagar.push_back(modelo + "/firebird.conf");
        apagar.push_back(modelo + '/' + kDono);
        apagar.push_back(modelo + '/');
        g_apagar = std::move(apagar);
        g_donoRaiz = ::getpid();
        std::atexit(apagaRaizPropria);
        // Shared: the reading helper attaches to the same file. Each
        // attachment then keeps a cache of its own, as large as one
        // attachment's of the default mode. A helper killed for a statement
        // that ignores the cancel leaves its locks to the engine's search
        // for dead holders, which runs after a wait of DeadlockTimeout: at
        // its default (10 s) the program's next save stalled that long.
        QFile conf(QFile::decodeName(modelo + "/firebird.conf"));
        if (!conf.open(QIODevice::WriteOnly) ||
            conf.write("ServerMode = SuperClassic\nDefaultDbCachePages = 2048\nDeadlockTimeout = 2\n") < 0)
            return;
        conf.close();
        ::setenv("FIREBIRD", modelo.constData(), 1);
        feito = true;
    });
    return feito;
}
