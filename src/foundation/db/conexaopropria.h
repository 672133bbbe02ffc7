#pragma once
#include "conexao.h"
#include "foundation/support/tarefa.h"
#include <QString>
#include <functional>
#include <memory>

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
    // On the worker: closes it; the next Conexao opens a fresh one.
    void Fecha();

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
};
