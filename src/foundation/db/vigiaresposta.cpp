#include "vigiaresposta.h"
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

using Relogio = std::chrono::steady_clock;

TAlvoResposta AlvoDoSocket(int fd, TProtocoloServidor protocolo, const TTemposResposta &tempos) {
    TAlvoResposta a;
    struct stat st{};
    a.tamanho = sizeof a.servidor;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&a.servidor), &a.tamanho) != 0 ||
        (a.servidor.ss_family != AF_INET && a.servidor.ss_family != AF_INET6))
        return {};
    a.fd = fd;
    a.inode = st.st_ino;
    a.protocolo = protocolo;
    a.tempos = tempos;
    return a;
}

namespace {
void poeInt(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// The first packet a client sends, answered by any live server before it
// knows who asks: PostgreSQL's SSLRequest (answered 'S' or 'N'), Firebird's
// op_connect offering one protocol (answered op_accept or op_reject).
std::vector<uint8_t> ola(TProtocoloServidor p) {
    std::vector<uint8_t> b;
    if (p == TProtocoloServidor::PostgreSQL) {
        poeInt(b, 8);
        poeInt(b, 80877103);
        return b;
    }
    poeInt(b, 1);    // op_connect
    poeInt(b, 19);   // op_attach
    poeInt(b, 3);    // connect version 3
    poeInt(b, 1);    // generic architecture
    poeInt(b, 0);    // no file name
    poeInt(b, 1);    // one protocol offered
    poeInt(b, 0);    // no user identification
    for (uint32_t v : {10u, 1u, 2u, 5u, 2u}) poeInt(b, v);   // version 10, generic, rpc..lazy send, weight
    return b;
}

int restaMs(Relogio::time_point fim) {
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count()));
}

bool espera(int s, short evento, Relogio::time_point fim) {
    for (;;) {
        pollfd p{s, evento, 0};
        const int r = ::poll(&p, 1, restaMs(fim));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}
} // namespace

bool ServidorResponde(const TAlvoResposta &alvo, int limiteMs) {
    const Relogio::time_point fim = Relogio::now() + std::chrono::milliseconds(limiteMs);
    const int s = ::socket(alvo.servidor.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool vivo = false;
    if (::connect(s, reinterpret_cast<const sockaddr *>(&alvo.servidor), alvo.tamanho) == 0 || errno == EINPROGRESS) {
        int erro = 0;
        socklen_t n = sizeof erro;
        if (espera(s, POLLOUT, fim) && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0) {
            const std::vector<uint8_t> b = ola(alvo.protocolo);
            if (::send(s, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size()) && espera(s, POLLIN, fim)) {
                char c;
                vivo = ::recv(s, &c, 1, 0) >= 0;   // a reply or an orderly close; a reset is no answer
            }
        }
    }
    ::close(s);
    return vivo;
}

namespace {
std::atomic<uint64_t> proximoId{1};

// One per thread that ever waited on a server: what it waits on now.
struct Vaga {
    const uint64_t id = proximoId++;   // never reused, as an address may be
    std::mutex trava;
    bool ativa = false;
    uint64_t geracao = 0;   // one more for each call
    const TAlvoResposta *alvo = nullptr;   // the caller's, alive while the call is
    bool cortada = false;
};

void vigia();

struct Vagas {
    std::mutex trava;
    std::vector<std::shared_ptr<Vaga>> todas;
    std::once_flag inicio;
};
Vagas &vagas() {
    static Vagas *v = new Vagas;   // never destroyed: threads may end after static objects
    return *v;
}

struct VagaDaThread {
    std::shared_ptr<Vaga> vaga = std::make_shared<Vaga>();
    VagaDaThread() {
        Vagas &v = vagas();
        std::call_once(v.inicio, [] { std::thread(vigia).detach(); });
        std::lock_guard l(v.trava);
        v.todas.push_back(vaga);
    }
    ~VagaDaThread() {
        Vagas &v = vagas();
        std::lock_guard l(v.trava);
        std::erase(v.todas, vaga);
    }
};
Vaga &minhaVaga() {
    thread_local VagaDaThread v;
    return *v.vaga;
}

// The watcher: looks at every thread's call a few times a second. Probes
// run here, outside every lock a call takes.
void vigia() {
    struct Acompanhada {
        uint64_t geracao = 0;
        Relogio::time_point proxima;
        int faltas = 0;
    };
    std::unordered_map<uint64_t, Acompanhada> acompanhadas;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::shared_ptr<Vaga>> todas;
        {
            std::lock_guard l(vagas().trava);
            todas = vagas().todas;
        }
        std::unordered_map<uint64_t, Acompanhada> vistas;
        for (const std::shared_ptr<Vaga> &v : todas) {
            TAlvoResposta alvo;
            uint64_t geracao;
            {
                std::lock_guard l(v->trava);
                if (!v->ativa || v->cortada) continue;
                alvo = *v->alvo;
                geracao = v->geracao;
            }
            Acompanhada a = acompanhadas[v->id];
            const Relogio::time_point agora = Relogio::now();
            if (a.geracao != geracao) a = {geracao, agora + std::chrono::milliseconds(alvo.tempos.esperaMs), 0};
            if (agora >= a.proxima && alvo.fd < 0) alvo = alvo.achaNaAbertura();
            if (agora >= a.proxima && alvo.fd >= 0) {
                if (ServidorResponde(alvo, alvo.tempos.sondaMs)) {
                    a.faltas = 0;
                    a.proxima = Relogio::now() + std::chrono::milliseconds(alvo.tempos.esperaMs);
                } else if (++a.faltas >= alvo.tempos.faltas) {
                    std::lock_guard l(v->trava);
                    struct stat st{};
                    // Still the same call on the same socket: shut, never closed (the library owns it).
                    if (v->ativa && v->geracao == geracao && ::fstat(alvo.fd, &st) == 0 && st.st_ino == alvo.inode) {
                        ::shutdown(alvo.fd, SHUT_RDWR);
                        v->cortada = true;
                    }
                }
            }
            vistas[v->id] = a;
        }
        acompanhadas.swap(vistas);
    }
}
} // namespace

TEsperaResposta::TEsperaResposta(const TAlvoResposta &alvo) {
    if (!alvo.valido()) return;
    Vaga &v = minhaVaga();
    std::lock_guard l(v.trava);
    if (v.ativa) return;   // inside a watched call already
    v.ativa = true;
    ++v.geracao;
    v.alvo = &alvo;
    v.cortada = false;
    m_ativa = true;
}

TEsperaResposta::~TEsperaResposta() {
    if (!m_ativa) return;
    Vaga &v = minhaVaga();
    std::lock_guard l(v.trava);
    v.ativa = false;
}

bool TEsperaResposta::Cortada() const {
    if (!m_ativa) return false;
    Vaga &v = minhaVaga();
    std::lock_guard l(v.trava);
    return v.cortada;
}
