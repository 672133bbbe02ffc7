#pragma once
#include "conexao.h"
#include "foundation/support/tarefa.h"
#include <QString>
#include <ibase.h>
#include <memory>

typedef struct pg_conn PGconn;

// The cancels of what runs on the database: the engine's own cancel of a
// statement, and the scope whose cancel the waits on the database follow.

inline const QString MsgLeituraCancelada = QStringLiteral("A consulta foi cancelada pelo usuário.");

// While one of these lives on a thread, the protected reads that thread
// makes outside a transaction of its own run on a worker of the job service
// over a connection of their own (PostgreSQL and Firebird), and the thread
// waits in the service's one wait until the rows are in: a wait window's
// "Cancelar" can be pressed meanwhile. Cancela(), from that handling or any
// thread, stops the running statement in the engine and fails it, and every
// later read of the scope, with ETarefaCancelada; a statement the engine
// does not stop within a few seconds is given up, not waited for. A read inside a transaction
// the caller holds runs on the calling thread, as without a scope (on
// embedded Firebird, in the scope's helper all the same). Scopes nest; the
// innermost one is the current one.
class TLeituraCancelavel {
public:
    TLeituraCancelavel();
    ~TLeituraCancelavel();
    TLeituraCancelavel(const TLeituraCancelavel &) = delete;
    TLeituraCancelavel &operator=(const TLeituraCancelavel &) = delete;

    void Cancela();
    bool Cancelada() const;
    // While it lives, a cancel of the calling thread's current scope (if
    // any) cancels t too: work of its own, with its own token, follows the
    // wait window.
    [[nodiscard]] static TCancelamento::Alcance Segue(TCancelamento &t);
    // The calling thread's current scope (nullptr: none).
    static TLeituraCancelavel *Atual();

    // What the protected reads keep for the scope (their workers, the
    // reading helper), made by the first of them on the scope's thread and
    // gone with the scope; they follow its token.
    struct Dados;
    std::shared_ptr<Dados> &DadosDasLeituras() { return d; }
    const std::shared_ptr<TCancelamento> &Cancelamento() const { return m_cancelamento; }

private:
    // Kept by the workers' connections: a worker given up outlives the scope.
    std::shared_ptr<TCancelamento> m_cancelamento = std::make_shared<TCancelamento>();
    std::shared_ptr<Dados> d;
    TLeituraCancelavel *m_anterior;
};

// While the result lives, a cancel of the token stops in the engine the
// statement the connection runs (PostgreSQL and Firebird; other engines:
// nothing). Made on the thread that opened the connection; the engine's
// error then comes from the statement as a cancel (the caller looks at the
// token to tell it from another error).
[[nodiscard]] TCancelamento::Alcance AlcancaComando(TCancelamento &cancelamento, TConexao &db);
// The same for what a Firebird attachment of the process runs.
[[nodiscard]] TCancelamento::Alcance AlcancaAnexoFirebird(TCancelamento &cancelamento, isc_db_handle anexo);
// Only where the engine's own cancel can reach the statement.
bool ComandoCancelavel(const TConexao &db);

// The client libraries' handles of an open connection: libpq's (nullptr
// when not PostgreSQL) and the Firebird attachment Qt opened.
PGconn *ConexaoPg(const TConexao &db);
isc_db_handle AnexoFirebird(const TConexao &db);
