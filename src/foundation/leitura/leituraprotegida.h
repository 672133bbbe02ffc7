#pragma once
#include "foundation/db/cancelamentobd.h"
#include "foundation/db/conexao.h"
#include "sqlleitura.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// SQL that comes from text users stored (report definitions, their criteria,
// the code of a report) is outside input. Before it reaches the engine it
// must be one SELECT or WITH statement that reads only the program's tables
// and views (those of the database's own schema, not its catalogue) and
// calls only the engine's allow-listed functions (ConfereLeitura). It then
// runs as one prepared statement in a read-only transaction of its own that
// is always rolled back, under a time limit that covers the fetching of its
// rows, and reads no more than a row and a byte limit: whatever the text
// says, it cannot change the database, reach past the program's tables nor
// hold the program. On PostgreSQL it runs on a connection of its own per
// thread that logs in as a role of the database that may only read the
// program's tables and is a member of nothing ("<database>_leitura", made
// where the account may make roles, its random password made once and kept
// in the database where only the account reads it), so that the server
// itself refuses a function the check would miss and nothing in the
// statement returns to the account; also inside a transaction the caller
// holds, which it then neither uses nor ends: it sees what is committed, as
// another clerk would. A read that cannot log in as the role is refused.
// Only where the account may not make the role it runs as the program's
// account, as on Firebird, and the administrator is told once what to run
// (nothing that widens the account); then, and on a Firebird server, inside a
// transaction the caller holds it runs in that transaction, under a savepoint
// that is always rolled back, and sees the caller's own rows. On embedded
// Firebird every read runs in the helper process (leituraajudante.h), in a
// transaction of its own, and sees what is committed, also inside a
// transaction the caller holds. On PostgreSQL the check reads the text with the server's own
// grammar, as the driver sends it. Errors come as
// EDatabaseError with a Portuguese message; the connection stays usable and
// a transaction its caller holds goes on.
struct TLinhasLidas {
    QStringList Colunas;
    QVector<QVector<QVariant>> Linhas;
    int Coluna(const QString &nome) const;   // without regard to case; -1 when absent
};

// ":NAME" placeholders are bound from parametros (by name, any case); one
// the list lacks is bound as NULL. primeiras > 0: only that many rows are
// fetched, the rest is never read (a single value); otherwise a result past
// the row limit stops with a message.
TLinhasLidas LeituraProtegida(TConexao &db, const QString &sql,
                              const QList<QPair<QString, QVariant>> &parametros = {}, int primeiras = 0);

// The time limit of each such statement, its execution and its fetching, in
// milliseconds (0: none).
extern int LimiteLeituraProtegidaMs;
// The most rows and bytes one such statement may give.
extern int LimiteLinhasLeituraProtegida;
extern qint64 LimiteBytesLeituraProtegida;
// What one such statement may take of the PostgreSQL server, in MB, set on
// the reading role where it is made (with its time limit): its temporary
// files, and the memory of each of its sorts and hashes.
extern int LimiteTemporarioLeituraMB;
extern int MemoriaLeituraMB;
// Firebird: the most the engine's temporary files (a sort's) may hold while
// such statements of the process run, in bytes (0: no limit).
extern qint64 LimiteTemporarioLeituraProtegida;

// After a restore replaced the database's tables (without their grants, as
// roles belong to the server): the reading role made where it is missing and
// granted the tables anew. Outside a transaction; PostgreSQL only.
void RenovaPapelLeitura(TConexao &db);
// PostgreSQL: a role of the database as the server has it. One with rights
// of its own (superuser, makes roles or databases, replicates, passes row
// security) or a member of another role is no wall for what runs as it.
enum class TDireitosPapel { Ausente, Nenhum, Proprios };
TDireitosPapel DireitosDoPapel(TConexao &db, const QString &papel);
// The schema where the role's password is kept, read by the account alone:
// no dump carries it.
inline const QString EsquemaSenhaLeitura = QStringLiteral("vardo_papeis");

// Tests only: a read without the statement check, to show what the server
// itself refuses; and the reading roles found so far forgotten, as in a
// program that starts again.
namespace LeituraProtegidaTeste {
TLinhasLidas SemConferencia(TConexao &db, const QString &sql);
void EsquecePapeis();
}

