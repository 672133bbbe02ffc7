#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A watch over calls that wait on a database server. A stopped server (its
// process frozen, its machine's kernel still acknowledging TCP) holds a
// statement for ever: keepalives never fire. Calls that have waited past a
// grace make a process-wide watcher ask their server, once for all of them
// (one probe per server at a time), whether it lives: on a fresh connection,
// the hello any live listener answers at once, and on PostgreSQL, where the
// listener is one process and the sessions others, a statement on a session
// of the watch's own kept beside the calls. An answer from either means the
// calls are merely slow and go on waiting; silent rounds in a row shut every
// waiting call's socket down together, and each call fails as a lost link
// does. The watched connections are never touched but for that shutdown,
// made through a duplicate the watch owns.

enum class TProtocoloServidor { PostgreSQL, Firebird };

struct TTemposResposta {
    int esperaMs = 3000;   // a call waits this long before the server is asked
    int sondaMs = 2000;    // a probe round's limit, connect and reply together
    int faltas = 2;        // silent rounds in a row that end the calls
};

// The socket a connection's calls wait on, as found when it was opened:
// descriptor and inode, so a descriptor the library closed and the kernel
// handed to another socket since is never shut. Shared, never changed once
// made: a call holds it while it waits.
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
    // An open's own bound: past it the call is cut whatever the probes say
    // (a listener may answer while the service behind it hangs). Zero: none.
    int limiteMs = 0;
    bool valido() const { return fd >= 0 || achaNaAbertura; }
};
using TAlvoCompartilhado = std::shared_ptr<const TAlvoResposta>;

// The target for a connected socket, or an invalid one when it is not a
// TCP link (a socket file, an embedded engine).
TAlvoResposta AlvoDoSocket(int fd, TProtocoloServidor protocolo, const TTemposResposta &tempos);

// Asks the target's server whether it lives: a fresh connection and the
// engine's hello. True when it answered (any reply or an orderly close)
// within limiteMs.
bool ServidorResponde(const TAlvoResposta &alvo, int limiteMs);

// PostgreSQL: the watch keeps a session of its own on the target's server
// (libpq connection string conninfo, any database the user may reach), so
// a stopped listener beside live sessions is no stopped server. Opened in
// the background, once per server; opened again after it is lost.
void MantemTestemunha(const TAlvoResposta &alvo, const std::string &conninfo);

// The watch's own sockets (probes, its sessions) are made and closed under
// this lock: a listing of the process's sockets taken under it can tell
// them apart (SocketDaVigia) and never take one for a connection's.
std::unique_lock<std::mutex> TravaSocketsDaVigia();
bool SocketDaVigia(ino_t inode);   // under TravaSocketsDaVigia

// Held around a blocking driver call on the calling thread. Costs two
// uncontended locks of a slot of its own thread; nothing when the target
// is not valid.
class TEsperaResposta {
public:
    explicit TEsperaResposta(const TAlvoCompartilhado &alvo);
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
template <class F> bool Vigiada(const TAlvoCompartilhado &alvo, bool &cortada, F &&chamada) {
    TEsperaResposta espera(alvo);
    const bool ok = chamada();
    cortada = !ok && espera.Cortada();
    return ok;
}
