#pragma once
#include "foundation/db/textosql.h"
#include <QString>
#include <QStringList>
#include <functional>

// The one reading of a statement text that comes from outside (report SQL,
// criteria): is it one SELECT or WITH statement, which relations does it
// read, which functions does it call. Quoted texts (with the escapes the
// engine gives them), dollar-quoted texts and comments do not count.

inline const QString MsgSomenteSelect = QStringLiteral("Somente uma instrução SELECT é permitida.");

// One SELECT or WITH statement that writes nothing, nothing after it but ';'.
bool EhSelectUnico(const QString &statement, TBDSuportados engine = BD_PostgreSQL);

// The statement without the ';' that end it (and what follows them).
QString TextoDaInstrucao(const QString &statement, TBDSuportados engine);

// Empty when the statement is one SELECT or WITH that reads only relations
// tabelaConhecida accepts (or the common table expressions it defines
// itself) and calls only functions of the engine's allow-list; otherwise the
// Portuguese reason, naming what is refused: another function, a
// schema-qualified name, a system catalogue (pg_*, information_schema,
// RDB$, MON$, SEC$), a cast to a type outside the plain ones, a row lock,
// INTO, a sequence.
QString ConfereLeitura(const QString &statement, TBDSuportados engine,
                       const std::function<bool(const QString &nome)> &tabelaConhecida);

// What the check knows of the database. A qualified name x.y may be a
// column of the relation x stands for or, on PostgreSQL, a call of the
// function y with the row x (and "(expression).y" a call with that value):
// y must be a column of the program table x, and where x's columns are not
// known (a derived table, a common table expression, an expression), y must
// not be a function of the engine outside the allow-list.
struct TCatalogoLeitura {
    std::function<bool(const QString &nome)> tabela;   // a program table or view
    // A column of that program table (as tabela accepted it); unset: columns not known.
    std::function<bool(const QString &tabela, const QString &coluna)> coluna;
    // A function of the engine, in any schema, by the name the engine
    // resolves (folded to lower case unless quoted); unset: every name is.
    std::function<bool(const QString &nome)> funcao;
    // Firebird: a BLOB column of any program table or view, by the name the
    // engine resolves (upper case unless quoted); unset: none is. A blob a
    // statement builds from one (or by CAST ... AS BLOB, LIST) is written
    // into the database file, which never shrinks again: refused.
    std::function<bool(const QString &nome)> blob;
};
QString ConfereLeitura(const QString &statement, TBDSuportados engine, const TCatalogoLeitura &catalogo);

// PostgreSQL: the statement as the server receives it from the driver
// (":NAME" and "?" made "$n", in the order nomes gets their names, empty
// for a "?"), without the ';' that end it. What ConfereLeitura checked.
QString ComandoServidorPg(const QString &statement, QStringList *nomes);

// The refusal of a control character other than tab, CR and LF ("" when none).
QString CaractereDeControle(const QString &statement);

// Whether the engine's allow-list takes that function (any case).
bool FuncaoPermitidaLeitura(const QString &nome, TBDSuportados engine);
