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
// kills it on a cancel, past the time limit and past its memory limit; an
// end of the helper's own (the engine's crash) comes as a message. The
// system refuses its writes past the file's size plus what of
// LimiteCrescimentoArquivoLeitura the file's free pages leave, so the engine
// ends such a read by itself and gives its pages back (a kill, as when the
// program sees the file pass the bound anyway, leaves them in the file). An
// idle helper detaches and ends in order. The helper goes with the program
// whatever ends it.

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
// of many reads starts one), killed and reaped when the object goes. A read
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
    // From any thread: the helper killed now; the read in flight fails as cancelled.
    void Mata();
    // Between reads, while the thread that started it lives (the helper
    // goes with that thread): asked to go in order, killed if it does not.
    void Termina() { encerra(!m_morto); }
    pid_t Pid() const { return m_pid; }

private:
    void inicia();
    // emOrdem: the helper is idle; it is asked to detach and go (its cache
    // written, the pages its reads gave back with it) and killed only if it
    // does not. Otherwise killed at once.
    void encerra(bool emOrdem = false);
    std::atomic<pid_t> m_pid{0};
    std::atomic<bool> m_morto{false};
    int m_fd = -1;
    QByteArray m_chave;   // the file it is attached to
};

// The calling thread's helper, which goes with the thread.
TAjudanteLeitura &AjudanteDaThread();

namespace LeituraAjudante {
// The helper's side: answers the program on fd until it goes.
[[noreturn]] void Atende(int fd);
inline const char *const Argumento = "--leitura-relatorio";
inline const char *const Executavel = "vardoleitura";
} // namespace LeituraAjudante
