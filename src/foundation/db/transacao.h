#pragma once
#include "conexao.h"

// One nestable transaction. The outermost guard of a connection starts and
// owns its transaction; a guard opened while a transaction is already open
// (another guard's or its caller's) works in a savepoint inside it, so its
// failure undoes only its own work and its success commits nothing its
// caller holds. A guard left without Commit rolls its work back.
class TTransacao {
public:
    explicit TTransacao(TConexao &db);
    ~TTransacao();
    TTransacao(const TTransacao &) = delete;
    TTransacao &operator=(const TTransacao &) = delete;

    void Commit();
    void Rollback();
    // True when this guard owns the connection's transaction (no savepoint).
    bool Propria() const { return m_nivel == 0; }

private:
    TConexao &m_db;
    int m_nivel;
    bool m_aberta = true;
};

// Runs fn inside a guard: committed when it returns, rolled back when it raises.
template <typename F> void EmTransacao(TConexao &db, F &&fn) {
    TTransacao t(db);
    fn();
    t.Commit();
}
