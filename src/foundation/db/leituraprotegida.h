#pragma once
#include "conexao.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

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

inline const QString MsgSomenteSelect = QStringLiteral("Somente uma instrução SELECT é permitida.");
