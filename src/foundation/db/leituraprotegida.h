#pragma once
#include "conexao.h"
#include "foundation/support/excecao.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// SQL that comes from text users stored (report definitions, their criteria,
// the code of a report) is outside input. It runs here as one prepared
// statement (the engines refuse a second one), inside a read-only
// transaction of its own that is always rolled back, and under a time limit:
// whatever the text says, it cannot change the database nor hold the program.
// Errors come as EDatabaseError with a Portuguese message; the connection
// stays usable and a transaction its caller holds goes on.
struct TLinhasLidas {
    QStringList Colunas;
    QVector<QVector<QVariant>> Linhas;
    int Coluna(const QString &nome) const;   // without regard to case; -1 when absent
};

// ":NAME" placeholders are bound from parametros (by name, any case); one
// the list lacks is bound as NULL.
TLinhasLidas LeituraProtegida(TConexao &db, const QString &sql,
                              const QList<QPair<QString, QVariant>> &parametros = {});

// The time limit of each such statement, in milliseconds (0: none).
extern int LimiteLeituraProtegidaMs;

// The first, friendly check: one SELECT or WITH statement, nothing after
// it. Quoted texts (with the escapes PostgreSQL's E'' strings allow),
// dollar-quoted texts and comments do not count. Only a courtesy: the
// engine's refusals above are what keeps the database safe.
bool EhSelectUnico(const QString &statement);

// While one of these lives on a thread, the protected reads that thread
// makes outside a transaction of its own run on a worker of the job service
// over a connection of their own (PostgreSQL and Firebird), and the thread
// waits in the service's one wait until the rows are in: a wait window's
// "Cancelar" can be pressed meanwhile. Cancela(), from that handling or any
// thread, stops the running statement in the engine and fails it, and every
// later read of the scope, with ELeituraCancelada; a statement the engine
// does not stop within a few seconds is given up, not waited for. A read inside a transaction
// the caller holds must see its data: it runs on the caller's connection,
// as without a scope. Scopes nest; the innermost one is the current one.
class TLeituraCancelavel {
public:
    TLeituraCancelavel();
    ~TLeituraCancelavel();
    TLeituraCancelavel(const TLeituraCancelavel &) = delete;
    TLeituraCancelavel &operator=(const TLeituraCancelavel &) = delete;

    void Cancela();
    bool Cancelada() const;
    // The calling thread's current scope (nullptr: none).
    static TLeituraCancelavel *Atual();

    struct Dados;
private:
    friend TLinhasLidas LeituraProtegida(TConexao &, const QString &, const QList<QPair<QString, QVariant>> &);
    std::unique_ptr<Dados> d;
    TLeituraCancelavel *m_anterior;
};

inline const QString MsgLeituraCancelada = QStringLiteral("A consulta foi cancelada pelo usuário.");

class ELeituraCancelada : public EDatabaseError {
public:
    ELeituraCancelada() : EDatabaseError(MsgLeituraCancelada) { MarcaCanceladaPeloUsuario(); }
};

inline const QString MsgSomenteSelect = QStringLiteral("Somente uma instrução SELECT é permitida.");
