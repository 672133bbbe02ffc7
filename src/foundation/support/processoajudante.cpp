/*
 * Starts a helper program with posix_spawn, linked by a Unix socket pair, and carries
 * length-prefixed QDataStream messages over that socket both ways. The program calls
 * IniciaAjudante. The helper calls PreparaAjudante as it starts, which ties its life to the
 * program and caps its address space. MemoriaResidenteDe lets the program watch the helper's
 * memory through /proc.
 */
#include "processoajudante.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
// Keeps every LC_ variable and the listed ones. Each entry ends with '=', so "TZ=" does not also
// match a longer name such as "TZX=".
bool variavelDoAjudante(const char *v) {
    static const char *const nomes[] = {"LANG=",          "LANGUAGE=",     "TZ=",           "LD_LIBRARY_PATH=",
                                        "FIREBIRD=",      "FIREBIRD_LOCK=", "FIREBIRD_TMP=", "TMPDIR=",
                                        "ASAN_OPTIONS=", "LSAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS="};
    if (std::strncmp(v, "LC_", 3) == 0) return true;
    for (const char *n : nomes)
        if (std::strncmp(v, n, std::strlen(n)) == 0) return true;
    return false;
}

// Sends all n bytes, resuming after interruptions and partial sends. MSG_NOSIGNAL makes a closed
// peer give an error instead of SIGPIPE. A zero or failed send gives false.
bool escreve(int fd, const char *p, qint64 n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= k;
    }
    return true;
}

// Reads exactly n bytes. End of stream (read returns 0) or an error before that gives false.
bool le(int fd, char *p, qint64 n) {
    while (n > 0) {
        const ssize_t k = ::read(fd, p, size_t(n));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= k;
    }
    return true;
}
} // namespace

QString CaminhoAjudante(const QString &nome, const QString &pastaDaCompilacao) {
    // Without a QCoreApplication there is no application folder, so only the build folder is
    // tried.
    const QString junto = QCoreApplication::instance()
                              ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + nome
                              : QString();
    if (!junto.isEmpty() && QFileInfo(junto).isExecutable()) return junto;
    return pastaDaCompilacao + QLatin1Char('/') + nome;
}

pid_t IniciaAjudante(const QByteArray &caminho, const QList<QByteArray> &argumentos, int &fd) {
    int par[2];
    // SOCK_CLOEXEC keeps both ends out of other children. The helper still gets par[1], because
    // dup2 onto 0 makes a descriptor without that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return 0;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, par[1], 0);
    // Closes every descriptor from 3 upward in the child, so only the socket on 0 and descriptors
    // 1 and 2 pass.
    posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
    std::vector<char *> argv{const_cast<char *>(caminho.constData())};
    for (const QByteArray &a : argumentos) argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    std::vector<char *> ambiente;
    // Only the allowed variables pass, as pointers to the program's own environ strings.
    for (char **v = environ; *v; ++v)
        if (variavelDoAjudante(*v)) ambiente.push_back(*v);
    ambiente.push_back(nullptr);
    pid_t p = 0;
    const int erro = ::posix_spawn(&p, caminho.constData(), &acoes, nullptr, argv.data(), ambiente.data());
    posix_spawn_file_actions_destroy(&acoes);
    ::close(par[1]);
    if (erro != 0) {
        ::close(par[0]);
        return 0;
    }
    fd = par[0];
    return p;
}

bool EnviaMensagem(int fd, const QVariantList &mensagem, qint64 limite) {
    QByteArray dados;
    {
        QDataStream s(&dados, QIODevice::WriteOnly);
        // Both sides use the same fixed stream version, so they agree on the layout.
        s.setVersion(QDataStream::Qt_6_4);
        s << mensagem;
        if (s.status() != QDataStream::Ok) return false;
    }
    // An oversize message is refused before anything is sent, so the stream stays in step.
    if (dados.size() > limite) return false;
    const quint32 n = quint32(dados.size());
    return escreve(fd, reinterpret_cast<const char *>(&n), sizeof n) && escreve(fd, dados.constData(), dados.size());
}

bool RecebeMensagem(int fd, QVariantList &mensagem, qint64 limite) {
    quint32 n = 0;
    // The length is checked against limite before the buffer is allocated.
    if (!le(fd, reinterpret_cast<char *>(&n), sizeof n) || n > limite) return false;
    QByteArray dados(qsizetype(n), Qt::Uninitialized);
    if (!le(fd, dados.data(), n)) return false;
    QDataStream s(dados);
    s.setVersion(QDataStream::Qt_6_4);
    mensagem.clear();
    s >> mensagem;
    // A stream that could not be decoded fails, and so does an empty list.
    return s.status() == QDataStream::Ok && !mensagem.isEmpty();
}

qint64 MemoriaResidenteDe(pid_t pid) {
    // statm gives sizes in pages, and its second field is the resident set.
    FILE *f = std::fopen(QByteArray("/proc/" + QByteArray::number(pid) + "/statm").constData(), "r");
    if (!f) return 0;
    long total = 0, r = 0;
    const int lidos = std::fscanf(f, "%ld %ld", &total, &r);
    std::fclose(f);
    // For example, 2000 resident pages of 4096 bytes give 8192000.
    return lidos == 2 ? qint64(r) * ::sysconf(_SC_PAGESIZE) : 0;
}

bool PreparaAjudante(qint64 pidPrograma, qint64 acimaMB, int sinalFim) {
    ::prctl(PR_SET_PDEATHSIG, sinalFim);
    // This is checked after prctl. If the program ended before the call, the helper was reparented
    // and getppid no longer matches.
    if (qint64(::getppid()) != pidPrograma) return false;
    ::dup2(2, 1);   // nothing a library prints reaches the conversation
// The checkers map their shadow memory as they go: a cap on the address
// space taken at the start would refuse it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (acimaMB > 0) {
        long paginas = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &paginas) != 1) paginas = 0;
            std::fclose(f);
        }
        // The cap is the current virtual size (statm's first field, in pages) plus acimaMB. 50000
        // pages of 4096 bytes and acimaMB 256 give 204800000 + 268435456 = 473235456. If statm
        // can't be read, the cap is acimaMB alone. The soft and hard limits are equal.
        const rlim_t teto = rlim_t(paginas) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(acimaMB) * 1024 * 1024;
        const rlimit r{teto, teto};
        ::setrlimit(RLIMIT_AS, &r);
    }
#endif
    return true;
}
