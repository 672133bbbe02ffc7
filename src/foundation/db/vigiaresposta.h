#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <functional>

// A watch over a call that waits on a database server. A stopped server
// (its process frozen, its machine's kernel still acknowledging TCP) holds
// a statement for ever: keepalives never fire. A call that has waited past
// a grace makes a process-wide watcher ask the server, on a fresh
// connection to the same address, for the hello any live server answers at
// once. An answer means the call is merely slow and goes on waiting; two
// silent probes in a row shut the call's socket down, and the call fails
// as a lost link does. The watched connection itself is never touched but
// for that shutdown.

enum class TProtocoloServidor { PostgreSQL, Firebird };

struct TTemposResposta {
    int esperaMs = 3000;   // a call waits this long before the server is asked
    int sondaMs = 2000;    // a probe's limit, connect and reply together
    int faltas = 2;        // silent probes in a row that end the call
};

// The socket a connection's calls wait on, as found when it was opened:
// descriptor and inode, so a descriptor the library closed and the kernel
// handed to another socket since is never shut.
struct TAlvoResposta {
    int fd = -1;
    ino_t inode = 0;
    TProtocoloServidor protocolo = TProtocoloServidor::PostgreSQL;
    TTemposResposta tempos;
    sockaddr_storage servidor{};   // the peer: where a probe goes
    socklen_t tamanho = 0;
    // An open, whose socket is not known before it returns: finds it when
    // the watch needs it (an invalid target while there is none yet).
    std::function<TAlvoResposta()> achaNaAbertura;
    bool valido() const { return fd >= 0 || achaNaAbertura; }
};

// The target for a connected socket, or an invalid one when it is not a
// TCP link (a socket file, an embedded engine).
TAlvoResposta AlvoDoSocket(int fd, TProtocoloServidor protocolo, const TTemposResposta &tempos);

// Asks the target's server whether it lives: a fresh connection and the
// engine's hello. True when it answered (any reply or an orderly close)
// within limiteMs.
bool ServidorResponde(const TAlvoResposta &alvo, int limiteMs);

// Held around a blocking driver call on the calling thread; the target
// must outlive it. Costs two uncontended locks of a slot of its own
// thread; nothing when the target is not valid.
class TEsperaResposta {
public:
    explicit TEsperaResposta(const TAlvoResposta &alvo);
    ~TEsperaResposta();
    TEsperaResposta(const TEsperaResposta &) = delete;
    TEsperaResposta &operator=(const TEsperaResposta &) = delete;
    // The watcher shut the call's socket: the server stopped answering.
    bool Cortada() const;

private:
    bool m_ativa = false;
};

// Runs a driver call returning its success under the watch; cortada tells
// whether the watch ended it.
template <class F> bool Vigiada(const TAlvoResposta &alvo, bool &cortada, F &&chamada) {
    TEsperaResposta espera(alvo);
    const bool ok = chamada();
    cortada = !ok && espera.Cortada();
    return ok;
}
