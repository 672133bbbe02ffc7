#pragma once
#include "foundation/db/conexao.h"
#include "leituraprotegida.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <sys/types.h>

// On embedded Firebird the engine runs inside the process that reads: a
// statement that crashes its parser, fills the memory or grows the database
// file would do so to the program. So outside SQL runs there in a helper
// process attached to the same file (the engine shares it between processes
// in its SuperClassic mode, which the program's own connections use too),
// started with the standard descriptors only and a small environment, its
// memory capped by the system. The program watches it while it reads and
// ends it on a cancel, past the time limit and past its memory limit; an
// end of the helper's own (the engine's crash) comes as a message. The
// system refuses its writes past the file's size plus what of
// LimiteCrescimentoArquivoLeitura the file's free pages leave, so the engine
// ends such a read by itself and gives its pages back (a kill, as when the
// program sees the file pass the bound anyway, leaves them in the file).
// The engine's shared locks do not survive their holder's death, so the
// helper is not killed while its engine may hold one: it is asked to go (the
// socket closed, or SIGTERM when the program goes, whatever ends it), the
// engine cancels its read, and it detaches and ends; only one that does not
// within a bound is killed.

// The helper's memory the program allows, in MB (the system's cap is set above it).
extern int LimiteMemoriaLeituraMB;
// How much the database file may grow while a read runs, in bytes (less
// the pages already free in it).
extern qint64 LimiteCrescimentoArquivoLeitura;

// The database the helper attaches to.
struct TBancoAjudante {
    QString Arquivo, Usuario, Senha;
    static TBancoAjudante De(const TConexao &db) { return {db.DatabasePath(), db.UserName(), db.Password()}; }
};

// One helper: started at the first read, kept for the next ones (a report
// of many reads starts one), ended and reaped when the object goes. A read
// outside a report's scope uses its thread's (AjudanteDaThread).
class TAjudanteLeitura {
public:
    TAjudanteLeitura() = default;
    ~TAjudanteLeitura();
    TAjudanteLeitura(const TAjudanteLeitura &) = delete;
    TAjudanteLeitura &operator=(const TAjudanteLeitura &) = delete;

    // The read in the helper, watched while it runs (Mata may be called
    // from another thread meanwhile).
    TLinhasLidas Le(const TBancoAjudante &db, const QString &positional, const QList<QVariant> &valores,
                    int primeiras);
    // From any thread: the read in flight fails as cancelled, its helper
    // asked to go and killed only if it does not.
    void Mata();
    // Between reads: asked to go in order, killed if it does not.
    void Termina() { encerra(!m_morto); }
    pid_t Pid() const { return m_pid; }

private:
    void inicia();
    // Asked to go (a read in flight cancelled, then its detach: its cache
    // written, the pages its reads gave back with it), killed only if it
    // does not within a bound (ocioso: no read in flight; vencido: past the
    // time limit, the engine having ignored its own).
    void encerra(bool ocioso = false, bool vencido = false);
    std::atomic<pid_t> m_pid{0};
    std::atomic<bool> m_morto{false};
    bool m_anexado = false;   // its attach has ended
    int m_fd = -1;
    QByteArray m_chave;   // the file it is attached to
};

// How many helpers the program had to kill (SIGKILL), the process's whole
// life: a helper killed in the middle of the engine's work may leave one of
// the engine's shared locks held, so only an engine that ignores the cancel
// gets there.
int AjudantesLeituraMortos();

// The calling thread's helper, which goes with the thread.
TAjudanteLeitura &AjudanteDaThread();

namespace LeituraAjudante {
// The helper's side: answers the program on fd until it goes.
[[noreturn]] void Atende(int fd);
inline const char *const Argumento = "--leitura-relatorio";
inline const char *const Executavel = "vardoleitura";
} // namespace LeituraAjudante
