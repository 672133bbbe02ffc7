#include "vigiaresposta.h"
#include <fcntl.h>
#include <libpq-fe.h>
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
#include <map>
#include <set>
#include <string>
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

namespace {
std::mutex g_travaSockets;
std::set<ino_t> g_socketsDaVigia;

// A socket of the watch's own, known as such before any listing can see it.
int socketDaVigia(int familia) {
    std::lock_guard l(g_travaSockets);
    const int s = ::socket(familia, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct stat st{};
    if (s >= 0 && ::fstat(s, &st) == 0) g_socketsDaVigia.insert(st.st_ino);
    return s;
}

void fechaSocketDaVigia(int s) {
    std::lock_guard l(g_travaSockets);
    struct stat st{};
    if (::fstat(s, &st) == 0) g_socketsDaVigia.erase(st.st_ino);
    ::close(s);
}
} // namespace

std::unique_lock<std::mutex> TravaSocketsDaVigia() { return std::unique_lock(g_travaSockets); }

bool SocketDaVigia(ino_t inode) { return g_socketsDaVigia.count(inode) > 0; }

bool ServidorResponde(const TAlvoResposta &alvo, int limiteMs) {
    const Relogio::time_point fim = Relogio::now() + std::chrono::milliseconds(limiteMs);
    const int s = socketDaVigia(alvo.servidor.ss_family);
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
    fechaSocketDaVigia(s);
    return vivo;
}

namespace {
// A server the watch asks about: one probe round at a time, for every call
// waiting on it.
struct Servidor {
    // Under g_travaServidores.
    bool sondando = false;
    bool temResultado = false, vivo = false;
    int faltas = 0;
    uint64_t rodada = 0;         // a round's result counts only while it is the current one
    Relogio::time_point proxima{};
    std::string conninfo;        // PostgreSQL: the watch's session
    bool testemunhaEmUso = false;   // one thread at a time opens or asks it
    // Only by the thread that set testemunhaEmUso.
    PGconn *testemunha = nullptr;
    bool pendente = false;       // a statement sent, its reply not read yet
};
std::mutex g_travaServidores;
std::map<std::string, std::shared_ptr<Servidor>> &servidores() {
    static auto *m = new std::map<std::string, std::shared_ptr<Servidor>>;   // never destroyed: detached threads use it
    return *m;
}

std::string chave(const TAlvoResposta &a) {
    std::string k(reinterpret_cast<const char *>(&a.servidor), a.tamanho);
    k.push_back(char(a.protocolo));
    return k;
}

std::shared_ptr<Servidor> servidor(const TAlvoResposta &a) {   // under g_travaServidores
    std::shared_ptr<Servidor> &s = servidores()[chave(a)];
    if (!s) s = std::make_shared<Servidor>();
    return s;
}

void largaTestemunha(Servidor &s) {
    if (!s.testemunha) return;
    const int fd = PQsocket(s.testemunha);
    {
        std::lock_guard l(g_travaSockets);
        struct stat st{};
        if (fd >= 0 && ::fstat(fd, &st) == 0) g_socketsDaVigia.erase(st.st_ino);
        PQfinish(s.testemunha);
    }
    s.testemunha = nullptr;
    s.pendente = false;
}

// Its session's statement answered (now or an earlier one late) by fim.
bool testemunhaResponde(Servidor &s, Relogio::time_point fim) {
    if (!s.testemunha) return false;
    if (!s.pendente) {
        if (!PQsendQuery(s.testemunha, "SELECT 1")) {
            largaTestemunha(s);
            return false;
        }
        s.pendente = true;
    }
    for (;;) {
        if (!PQconsumeInput(s.testemunha)) {
            largaTestemunha(s);
            return false;
        }
        if (!PQisBusy(s.testemunha)) {
            bool ok = true;
            while (PGresult *r = PQgetResult(s.testemunha)) {
                ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK;
                PQclear(r);
            }
            s.pendente = false;
            if (!ok) largaTestemunha(s);
            return ok;
        }
        if (!espera(PQsocket(s.testemunha), POLLIN, fim)) return false;
    }
}

bool pegaTestemunha(Servidor &s) {
    std::lock_guard l(g_travaServidores);
    if (s.testemunhaEmUso) return false;
    s.testemunhaEmUso = true;
    return true;
}

void devolveTestemunha(Servidor &s) {
    std::lock_guard l(g_travaServidores);
    s.testemunhaEmUso = false;
}

// One round for a server, on a thread of its own: its listener's hello and,
// at the same time, its sessions' answer through the watch's own.
void sonda(std::shared_ptr<Servidor> s, TAlvoResposta alvo, int limiteMs, uint64_t rodada) {
    const Relogio::time_point fim = Relogio::now() + std::chrono::milliseconds(limiteMs);
    const bool comTestemunha = pegaTestemunha(*s);
    if (comTestemunha && s->testemunha) {
        // A reply already read belongs to an earlier round: only one to a
        // statement sent now, or still awaited, tells the sessions live now.
        if (s->pendente && PQconsumeInput(s->testemunha) && !PQisBusy(s->testemunha)) {
            while (PGresult *r = PQgetResult(s->testemunha)) PQclear(r);
            s->pendente = false;
        }
        if (!s->pendente && PQsendQuery(s->testemunha, "SELECT 1")) s->pendente = true;
    }
    bool vivo = ServidorResponde(alvo, limiteMs);
    if (comTestemunha) {
        if (!vivo) vivo = testemunhaResponde(*s, fim);
        devolveTestemunha(*s);
    }
    std::lock_guard l(g_travaServidores);
    s->sondando = false;
    if (rodada != s->rodada) return;
    s->temResultado = true;
    s->vivo = vivo;
}

void abreTestemunha(std::shared_ptr<Servidor> s, std::string conninfo) {
    // Its socket is the watch's: the listing of an open must skip it.
    PGconn *c = PQconnectStart(conninfo.c_str());
    {
        const Relogio::time_point fim = Relogio::now() + std::chrono::seconds(10);
        PostgresPollingStatusType estado = PGRES_POLLING_WRITING;
        while (c && PQstatus(c) != CONNECTION_BAD && estado != PGRES_POLLING_OK && estado != PGRES_POLLING_FAILED) {
            {
                std::lock_guard l(g_travaSockets);
                struct stat st{};
                if (PQsocket(c) >= 0 && ::fstat(PQsocket(c), &st) == 0) g_socketsDaVigia.insert(st.st_ino);
            }
            if (!espera(PQsocket(c), estado == PGRES_POLLING_READING ? POLLIN : POLLOUT, fim)) break;
            estado = PQconnectPoll(c);
        }
        if (c && (PQstatus(c) != CONNECTION_OK || PQsetnonblocking(c, 1) != 0)) {
            s->testemunha = c;
            largaTestemunha(*s);
            c = nullptr;
        }
    }
    s->testemunha = c;
    s->pendente = false;
    devolveTestemunha(*s);
}

std::atomic<uint64_t> proximoId{1};

// One per thread that ever waited on a server: what it waits on now.
struct Vaga {
    const uint64_t id = proximoId++;   // never reused, as an address may be
    std::mutex trava;
    bool ativa = false;
    uint64_t geracao = 0;   // one more for each call
    TAlvoCompartilhado alvo;   // held while the call is
    Relogio::time_point desde;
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

// Shuts the call's socket through a duplicate of the watch's own: the
// descriptor may have been closed and handed to another socket, and the
// duplicate is then another inode and left alone.
bool corta(Vaga &v, uint64_t geracao, const TAlvoResposta &alvo) {
    std::lock_guard l(v.trava);
    if (!v.ativa || v.geracao != geracao || v.cortada) return false;
    const int d = ::fcntl(alvo.fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0) return false;
    struct stat st{};
    if (::fstat(d, &st) == 0 && st.st_ino == alvo.inode) {
        ::shutdown(d, SHUT_RDWR);
        v.cortada = true;
    }
    ::close(d);
    return v.cortada;
}

// The watcher: looks at every thread's call a few times a second, groups
// those past their grace by server, starts one round per server at a time
// and cuts them all when their server stays silent.
void vigia() {
    struct Acompanhada {
        uint64_t geracao = 0;
        TAlvoResposta achado;   // an open's socket, once found
    };
    std::unordered_map<uint64_t, Acompanhada> acompanhadas;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::shared_ptr<Vaga>> todas;
        {
            std::lock_guard l(vagas().trava);
            todas = vagas().todas;
        }
        struct Esperando {
            std::shared_ptr<Vaga> vaga;
            uint64_t geracao;
            TAlvoResposta alvo;
        };
        std::map<std::string, std::vector<Esperando>> porServidor;
        std::unordered_map<uint64_t, Acompanhada> vistas;
        const Relogio::time_point agora = Relogio::now();
        for (const std::shared_ptr<Vaga> &v : todas) {
            TAlvoCompartilhado alvo;
            uint64_t geracao;
            Relogio::time_point desde;
            {
                std::lock_guard l(v->trava);
                if (!v->ativa || v->cortada) continue;
                alvo = v->alvo;
                geracao = v->geracao;
                desde = v->desde;
            }
            if (agora < desde + std::chrono::milliseconds(alvo->tempos.esperaMs)) continue;
            Acompanhada a = acompanhadas[v->id];
            if (a.geracao != geracao) a = {geracao, {}};
            if (a.achado.fd < 0) a.achado = alvo->fd >= 0 ? *alvo : alvo->achaNaAbertura();
            vistas[v->id] = a;
            if (a.achado.fd < 0) continue;
            if (alvo->limiteMs > 0 && agora >= desde + std::chrono::milliseconds(alvo->limiteMs)) {
                corta(*v, geracao, a.achado);
                continue;
            }
            a.achado.tempos = alvo->tempos;
            a.achado.achaNaAbertura = nullptr;
            porServidor[chave(a.achado)].push_back({v, geracao, a.achado});
        }
        acompanhadas.swap(vistas);

        std::lock_guard l(g_travaServidores);
        for (auto &[k, s] : servidores())
            if (!porServidor.count(k) && (s->faltas || s->temResultado || s->sondando)) {
                // Nothing waits on it: the next wait starts afresh, whatever a round under way finds.
                s->faltas = 0;
                s->temResultado = false;
                ++s->rodada;
            }
        for (auto &[k, calls] : porServidor) {
            const std::shared_ptr<Servidor> s = servidor(calls.front().alvo);
            TTemposResposta t = calls.front().alvo.tempos;
            for (const Esperando &e : calls) {
                t.esperaMs = std::min(t.esperaMs, e.alvo.tempos.esperaMs);
                t.sondaMs = std::min(t.sondaMs, e.alvo.tempos.sondaMs);
                t.faltas = std::min(t.faltas, e.alvo.tempos.faltas);
            }
            if (s->temResultado) {
                s->temResultado = false;
                if (s->vivo) {
                    s->faltas = 0;
                    s->proxima = Relogio::now() + std::chrono::milliseconds(t.esperaMs);
                } else if (++s->faltas >= t.faltas) {
                    for (const Esperando &e : calls) corta(*e.vaga, e.geracao, e.alvo);
                    s->faltas = 0;
                    continue;
                }
            }
            if (!s->sondando && Relogio::now() >= s->proxima) {
                s->sondando = true;
                std::thread(sonda, s, calls.front().alvo, t.sondaMs, s->rodada).detach();
            }
        }
    }
}
} // namespace

void MantemTestemunha(const TAlvoResposta &alvo, const std::string &conninfo) {
    if (alvo.fd < 0 || alvo.protocolo != TProtocoloServidor::PostgreSQL || conninfo.empty()) return;
    std::shared_ptr<Servidor> s;
    {
        std::lock_guard l(g_travaServidores);
        s = servidor(alvo);
        if (s->testemunhaEmUso || s->testemunha) return;
        s->conninfo = conninfo;
        s->testemunhaEmUso = true;
    }
    std::thread(abreTestemunha, s, conninfo).detach();
}

TEsperaResposta::TEsperaResposta(const TAlvoCompartilhado &alvo) {
    if (!alvo || !alvo->valido()) return;
    Vaga &v = minhaVaga();
    std::lock_guard l(v.trava);
    if (v.ativa) return;   // inside a watched call already
    v.ativa = true;
    ++v.geracao;
    v.alvo = alvo;
    v.desde = Relogio::now();
    v.cortada = false;
    m_ativa = true;
}

TEsperaResposta::~TEsperaResposta() {
    if (!m_ativa) return;
    Vaga &v = minhaVaga();
    TAlvoCompartilhado solto;   // let go outside the lock
    std::lock_guard l(v.trava);
    v.ativa = false;
    solto = std::move(v.alvo);
}

bool TEsperaResposta::Cortada() const {
    if (!m_ativa) return false;
    Vaga &v = minhaVaga();
    std::lock_guard l(v.trava);
    return v.cortada;
}
