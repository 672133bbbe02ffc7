#pragma once
#include "excecao.h"
#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// The one way to run work off a thread that must stay alive (the window's):
// a worker of its own runs it (TTrabalhador), one token cancels it
// wherever it is (TCancelamento), and the caller waits in one place
// (TTrabalhador::Aguarda) with an explicit input policy and a bound after
// the cancel. Work that does not end within that bound is given up: its
// thread is left to the process, never waited for.
//
// The rules that keep it safe:
// - Work that hands calls back (NoChamador) is waited for in Aguarda, never
//   with the future's own get() or wait(): no one would answer the call.
//   The test programs turn VigiaChamador on, so such a get() fails there.
// - Work captures by reference only what outlives it even when it is given
//   up (a wait that cannot give up, or state held by shared_ptr). A wait
//   gives up only with a token or a limit in its TEspera: work that holds
//   the caller's state looks at the token itself and is waited to its end.
// - Work on a worker uses the caller's connection only inside a call handed
//   back; a connection of its own is opened and closed in the worker's hooks.
// - One cancel form, the token: a window's "Cancelar" cancels one; work
//   looks at it between its steps (Cancelado, Sinal) and stops by Confere
//   (ETarefaCancelada) or by returning; what must stop with it (a
//   statement, a socket, a script, another token) is put in its reach
//   (Alcanca), never asked for by a callback polled in the wait.
// - The window's thread waits for work only here: in Aguarda, or, for what
//   needs its thread's events (a reply, a program's end), in a loop of
//   ProcessaEventos, the token looked at there or its cancel posted to that
//   object. A modal window's own loop (a dialog's exec()) waits for the
//   user, not for work; a worker's local loop (its sockets) gets no input.
// - A cancel never blocks the thread that waits: the token's actions run on
//   a thread of their own, and what may block there (a server's round
//   trip) goes to EmSegundoPlano owning what it uses.
// - Work given up goes on running until it ends on its own; what it holds
//   goes with it, so it must not hold what the caller uses next.

// One cancel token. Cancela() (any thread) sets the cancel at once and runs,
// once each, the actions the work put in reach (the engine's cancel of a
// statement, the script engine's interrupt, a socket's abort) on a thread of
// their own, outside any lock: a cancel that the network holds up never
// holds the thread that asked for it, nor the wait. An action put after the
// cancel runs at once, on such a thread too. An action must be quick, or
// hand what may block to a thread of its own (EmSegundoPlano) holding only
// what it owns: the end of its reach waits for an action that is running.
class TCancelamento {
public:
    TCancelamento() = default;
    ~TCancelamento();
    TCancelamento(const TCancelamento &) = delete;
    TCancelamento &operator=(const TCancelamento &) = delete;

    void Cancela();
    bool Cancelado() const { return m_cancelado.load(); }
    // Between the steps of work: once cancelled, ends the work with
    // ETarefaCancelada.
    void Confere() const;
    // The cancel as a flag, for code that looks between its steps without a
    // lock (a loop that checks a std::atomic<bool>); it turns on in Cancela.
    const std::atomic<bool> &Sinal() const { return m_cancelado; }
    // Once cancelled, runs the actions again: a cancel sent just before the
    // work reached the engine would be lost. The wait repeats it.
    void Repete();
    // The work's point of no return (a commit begins): false when it was
    // cancelled already, which then holds; otherwise a later Cancela does
    // nothing but mark itself refused, for the window to take its button
    // away and say why.
    bool Fecha();
    bool Fechado() const;
    bool Recusado() const;
    // Cancels itself when ms have passed (0 or less: never), unless it goes
    // first: the time limit of work that runs on the caller's own thread (a
    // statement on the caller's connection), where no wait counts the time.
    void CancelaApos(int ms);

    struct Acao;
    // While it lives, its action is in reach of a cancel; once it goes, the
    // action no longer runs (one running meanwhile ends first).
    class Alcance {
    public:
        Alcance() = default;
        Alcance(Alcance &&o) noexcept : m_dono(std::exchange(o.m_dono, nullptr)), m_acao(std::move(o.m_acao)) {}
        Alcance &operator=(Alcance &&o) noexcept;
        ~Alcance();
    private:
        friend class TCancelamento;
        Alcance(TCancelamento *dono, std::shared_ptr<Acao> acao) : m_dono(dono), m_acao(std::move(acao)) {}
        TCancelamento *m_dono = nullptr;
        std::shared_ptr<Acao> m_acao;
    };
    [[nodiscard]] Alcance Alcanca(std::function<void()> acao);

    // Runs f on a thread of its own, left to the process: the blocking part
    // of a cancel (a round trip to a server that may not answer).
    static void EmSegundoPlano(std::function<void()> f);

private:
    mutable std::mutex m_trava;   // the list of actions
    std::atomic<bool> m_cancelado{false};
    std::atomic<bool> m_comPrazo{false};
    bool m_fechado = false, m_recusado = false;   // under m_trava
    std::vector<std::shared_ptr<Acao>> m_acoes;
};

// How the calling thread waits for the work.
struct TEspera {
    TCancelamento *Cancelamento = nullptr;   // its cancel ends the wait; also cancelled at a limit
    int LimiteMs = 0;                        // time limit (0: none)
    qint64 LimiteMemoria = 0;                // growth of the program's memory, in bytes (0: none)
    qint64 MemoriaInicial = 0;               // what the growth counts from (0: the memory at the start)
    int GracaMs = 1000;                      // after a cancel, how long the work gets to end (the
                                             // cancel repeated meanwhile)
};

enum class TFimEspera { Pronta, Cancelada, Tempo, Memoria };

// Input while a wait pumps the thread's events: paint, timers and sockets go
// on, but user input (keys, mouse, closing a window) reaches only what a
// permission in force lets through (the wait window's "Cancelar" and Esc);
// everything else is dropped, not kept for later. Permissions nest.
class TEntradaPermitida {
public:
    explicit TEntradaPermitida(std::function<bool(QObject *)> permite);
    // One that also sees the event: a close of the main window let through
    // to its own handler, which decides what a close means meanwhile.
    explicit TEntradaPermitida(std::function<bool(QObject *, QEvent *)> permite);
    ~TEntradaPermitida();
    TEntradaPermitida(const TEntradaPermitida &) = delete;
    TEntradaPermitida &operator=(const TEntradaPermitida &) = delete;
    static bool Permite(QObject *destino, QEvent *evento);
private:
    std::function<bool(QObject *, QEvent *)> m_permite;
};

// The input policy on the thread's events for as long as it lives, for a
// loop that ProcessaEventos does not run (a QEventLoop waiting for a
// program's end).
class TEntradaFiltrada {
public:
    TEntradaFiltrada();
    ~TEntradaFiltrada();
    TEntradaFiltrada(const TEntradaFiltrada &) = delete;
    TEntradaFiltrada &operator=(const TEntradaFiltrada &) = delete;
private:
    std::unique_ptr<QObject> m_filtro;
};

// One pass over the calling thread's pending events under the input policy
// (waitForMore: sleeps until one comes). Long work done on the window's own
// thread (a page drawn, a row written) calls it between steps.
void ProcessaEventos(bool esperaMais = false);

// A worker thread of its own. Work runs on it in the order given; Executa
// returns a future whose exception is the work's. The hooks run on the
// worker, first and last (a connection of its own is opened and closed
// there). The destructor waits for the work queued, unless the worker was
// given up.
class TTrabalhador {
public:
    explicit TTrabalhador(std::function<void()> aoIniciar = {}, std::function<void()> aoTerminar = {});
    ~TTrabalhador();
    TTrabalhador(const TTrabalhador &) = delete;
    TTrabalhador &operator=(const TTrabalhador &) = delete;

    template <class F>
    auto Executa(F f) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto tarefa = std::make_shared<std::packaged_task<R()>>(std::move(f));
        auto futuro = tarefa->get_future();
        poe([tarefa] { (*tarefa)(); });
        return futuro;
    }

    // Waits on the calling thread until the future is ready or the wait ends
    // early (see TEspera): a cancel or a limit cancels the token, and work
    // still running after the grace is given up (Abandonado()). Meanwhile
    // the thread runs the calls the work hands back (NoChamador) and, after
    // a short moment, its events under the input policy.
    template <class R>
    TFimEspera Aguarda(const std::future<R> &futuro, const TEspera &espera) {
        return aguarda([&] { return futuro.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       espera);
    }

    // From work on a worker: f runs on the thread waiting for it, and its
    // exception comes out here. Anywhere else f just runs. Work given up
    // stays here for good.
    static void NoChamador(const std::function<void()> &f);
    // For tests: a call handed back that no thread is in Aguarda to answer
    // within ms (a plain get() on the future) fails with std::logic_error
    // instead of hanging. 0 (the default) waits for ever. Returns the one
    // in force before.
    static int VigiaChamador(int ms);

    // The thread is left to the process at the lowest priority; queued work
    // is dropped and the destructor no longer waits for it.
    void Abandona();
    bool Abandonado() const;

    struct Estado;
private:
    void poe(std::function<void()> trabalho);
    TFimEspera aguarda(const std::function<bool()> &pronta, const TEspera &espera);
    std::shared_ptr<Estado> m;
};

// The program's resident memory, in bytes (0 where it cannot be read).
qint64 MemoriaResidente();
