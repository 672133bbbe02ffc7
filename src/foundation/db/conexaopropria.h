#pragma once
#include "conexao.h"
#include "cancelamentobd.h"
#include "foundation/support/tarefa.h"
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// A worker's own database connection. A connection belongs to the thread
// that opened it, and a job that runs statements off the window's thread
// must not share the window's: its statements would wait on the window's
// and take part in its transactions. Made on the caller's thread from the
// caller's connection (its set-up is copied there, where that one lives;
// not its AfterReconnect, which belongs to the caller's thread), opened on
// the worker at first use and closed there. While open, the statement it
// runs is in reach of the cancel token given (the engine's own cancel),
// also after a reconnect, which is another connection to the engine.
class TConexaoPropria {
public:
    TConexaoPropria(const TConexao &origem, const QString &nome, std::shared_ptr<TCancelamento> cancelamento = {});
    explicit TConexaoPropria(const TConexao &origem, std::shared_ptr<TCancelamento> cancelamento = {})
        : TConexaoPropria(origem, origem.Name, std::move(cancelamento)) {}
    ~TConexaoPropria();
    TConexaoPropria(const TConexaoPropria &) = delete;
    TConexaoPropria &operator=(const TConexaoPropria &) = delete;

    // On the worker: the connection, opened at the first call (EDatabaseError
    // when it cannot open; the next call tries again).
    TConexao &Conexao();
    bool Aberta() const { return bool(m_conexao); }
    // On the worker: closes it, after what Guarda kept; the next Conexao
    // opens a fresh one.
    void Fecha();

    // On the worker: x, made over this thread's own connection (a query
    // left open), stays on this side: the caller's thread holds it weakly
    // only, so it can never be the one to destroy it (a statement freed on
    // another thread crosses the engine's wire). It goes here, by Solta or
    // before the connection closes. False on a thread without one.
    static bool Guarda(std::shared_ptr<void> x);
    // On the worker: lets go of what Guarda kept (nothing once it is gone).
    void Solta(const std::weak_ptr<void> &x);

    // On the worker, while it lives: the cancel reaches the connection a
    // statement runs on instead (one made from this, as the reading role's),
    // then this one again.
    class Mira {
    public:
        Mira(TConexaoPropria &propria, TConexao &alvo);
        ~Mira();
        Mira(const Mira &) = delete;
        Mira &operator=(const Mira &) = delete;
    private:
        TConexaoPropria &m_propria;
        bool m_outra;
    };

    // On the worker, while it lives: the statement is in reach of another
    // token instead of the connection's (work that must not stop at the
    // first cancel, such as storing what a server already took, ends on its
    // own limit), also after a reconnect.
    class Resguardo {
    public:
        Resguardo(TConexaoPropria &propria, TCancelamento &outro);
        ~Resguardo();
        Resguardo(const Resguardo &) = delete;
        Resguardo &operator=(const Resguardo &) = delete;
    private:
        TConexaoPropria &m_propria;
        TCancelamento *m_antes;
    };

    // A worker that owns it: aoIniciar runs first on it, aoTerminar last,
    // and then the connection closes there. A worker given up keeps it: it
    // closes on that worker once its work ends, never from another thread,
    // and the worker made next opens a fresh one.
    static std::unique_ptr<TTrabalhador> Trabalhador(std::shared_ptr<TConexaoPropria> propria,
                                                     std::function<void()> aoIniciar = {},
                                                     std::function<void()> aoTerminar = {});

private:
    void alcanca(TConexao *alvo);
    std::unique_ptr<TConexao> m_modelo;   // the set-up, copied on the caller's thread
    std::shared_ptr<TCancelamento> m_cancelamento;
    TCancelamento *m_resguardo = nullptr;  // on the worker: the token in force instead
    std::unique_ptr<TConexao> m_conexao;   // on the worker
    TCancelamento::Alcance m_alcance;      // on the worker
    std::vector<std::shared_ptr<void>> m_guardados;   // on the worker
};

// The one way to wait on the database where a stalled server or a dead link
// could hold the window's thread (a report's template, a search, a rights
// check): f(connection) runs on a worker over a connection of its own, kept
// for the next call, while the calling thread waits in the job service's
// wait. A cancel of the calling thread's current wait scope (the wait
// window's "Cancelar", TLeituraCancelavel) reaches the statement in the
// engine; work the engine does not stop within GracaMs is given up with its
// worker and connection (the next call opens others). Cancelled or given up,
// it ends with ETarefaCancelada. Inside a transaction the caller holds (its
// rows must be seen) or on a connection not open, f runs on the caller's
// connection and thread. A worker whose own connection cannot open ends
// the call with that open's error (a stopped server: the lost-connection
// line); the next call tries to open it again.
class TTrabalhoBanco {
public:
    // A wait with no scope of its own (no caller opened a wait window) gets
    // the one the window layer makes here: a scope (TLeituraCancelavel) held
    // while it lives, with a window shown after a moment whose "Cancelar"
    // cancels it. Called on the window's thread only; none set, none shown.
    using TFabricaEspera = std::function<std::shared_ptr<void>()>;
    static void DefineEsperaPadrao(TFabricaEspera f);

    explicit TTrabalhoBanco(TConexao &origem);
    ~TTrabalhoBanco();
    TTrabalhoBanco(const TTrabalhoBanco &) = delete;
    TTrabalhoBanco &operator=(const TTrabalhoBanco &) = delete;

    // After a cancel, how long the work gets to end before it is given up.
    int GracaMs = 3000;

    // What f captures by reference must outlive the wait only: work given
    // up keeps f, not what the caller holds (f owns what it needs then).
    template <class F>
    auto Executa(F f) -> std::invoke_result_t<F, TConexao &> {
        if (direto()) return f(m_origem);
        return NoTrabalhador(std::move(f));
    }
    // Writes: f(connection, confirma) as Executa, where f calls confirma
    // inside its transaction last thing before its commit. Work given up
    // before its commit began never commits afterwards, when a stalled
    // server answers: confirma refuses (the cancel) and its transaction is
    // undone. A commit that began is the point of no return: what f stored
    // comes back even when its wait ended at a Cancelar meanwhile. Only one
    // on its way when its wait was given up has an outcome nobody knows.
    using TConfirma = std::function<void()>;
    template <class F>
    auto Grava(F f) -> std::invoke_result_t<F, TConexao &, const TConfirma &> {
        using R = std::invoke_result_t<F, TConexao &, const TConfirma &>;
        const auto vigia = std::make_shared<TGravacaoVigiada<R>>();
        try {
            return Executa([f, vigia](TConexao &db) {
                R r = f(db, [vigia] { vigia->Confirma(); });
                vigia->Gravada(r);
                return r;
            });
        } catch (...) {
            if (std::optional<R> r = vigia->Desiste()) return std::move(*r);
            throw;
        }
    }
    // On the worker whatever the caller's connection does: work on what an
    // earlier call left there (an open query).
    template <class F>
    auto NoTrabalhador(F f) -> std::invoke_result_t<F, TConexao &> {
        using R = std::invoke_result_t<F, TConexao &>;
        auto fn = std::make_shared<F>(std::move(f));
        if constexpr (std::is_void_v<R>) {
            executa([fn](TConexao &c) { (*fn)(c); });
        } else {
            auto r = std::make_shared<std::optional<R>>();
            executa([fn, r](TConexao &c) { r->emplace((*fn)(c)); });
            return std::move(**r);
        }
    }
    // f(connection) queued on the worker without a wait: the caller looks
    // at the future between its own steps (a watch). f owns what it uses.
    // A future not ready when this goes has its worker given up.
    template <class F>
    auto Inicia(F f) -> std::future<std::invoke_result_t<F, TConexao &>> {
        using R = std::invoke_result_t<F, TConexao &>;
        auto tarefa = std::make_shared<std::packaged_task<R(TConexao &)>>(std::move(f));
        auto futuro = tarefa->get_future();
        m_pendente = inicia([tarefa](TConexao &c) { (*tarefa)(c); });
        return futuro;
    }
    // A time limit for each wait of Executa (0: none): past it the work is
    // cancelled, and given up after the grace, as at a "Cancelar".
    int LimiteMs = 0;

    // What work kept on the worker's side (TConexaoPropria::Guarda) goes
    // there, without a wait. Dropping this waits for that (up to GracaMs)
    // unless the worker is stuck: a worker given up lets it go when its
    // work ends, before its connection closes.
    void Descarta(std::weak_ptr<void> x);
    // Whether work given to Executa now would run on the worker.
    bool Fora() const { return !direto(); }
    // The one kept for the session's connection (the rights checks'), gone
    // with it; made and used on its thread.
    static TTrabalhoBanco &DaSessao(TConexao &origem);
    // The same for the connection given, or the program's when null
    // (EDatabaseError when there is none).
    static TTrabalhoBanco &DaSessao(TConexao *origem);
    // Whether this works for db as it is now (the same connection, not
    // opened again since): else a new one is due.
    bool De(const TConexao &db) const { return &db == &m_origem && db.Sessao() == m_sessao; }

private:
    // A write's work as its wait last left it (Grava).
    template <class R> class TGravacaoVigiada {
    public:
        void Confirma() {
            const std::lock_guard l(m_trava);
            if (m_desistida) throw ETarefaCancelada(MsgLeituraCancelada);
        }
        void Gravada(const R &r) {
            const std::lock_guard l(m_trava);
            m_gravada = r;
        }
        // The wait ended in an error: what was stored all the same, if anything.
        std::optional<R> Desiste() {
            const std::lock_guard l(m_trava);
            m_desistida = true;
            return m_gravada;
        }

    private:
        std::mutex m_trava;
        bool m_desistida = false;
        std::optional<R> m_gravada;
    };
    static std::shared_ptr<void> esperaPadrao();
    bool direto() const;
    void executa(const std::function<void(TConexao &)> &f);
    void larga();
    void prepara();
    std::future<void> inicia(std::function<void(TConexao &)> f);
    TConexao &m_origem;
    std::shared_ptr<TCancelamento> m_cancelamento;
    std::shared_ptr<TConexaoPropria> m_propria;
    std::unique_ptr<TTrabalhador> m_trabalhador;
    std::future<void> m_descarte, m_pendente;
    bool m_preso = false;    // the last wait ended before its work did
    quint64 m_sessao;        // m_origem's when this was made
};

// f(connection) by TTrabalhoBanco, on a worker made for this one call.
template <class F>
auto ForaDaJanela(TConexao &origem, F f) -> std::invoke_result_t<F, TConexao &> {
    TTrabalhoBanco t(origem);
    return t.Executa(std::move(f));
}
