/*
 * Shared helpers for the record and search tests: one dictionary, tables built from it, a row
 * counter, a scripted prompt, and CADASTRO inserts.
 */
#include "registrosteste.h"
#include "testdb.h"
#include "foundation/db/query.h"

namespace testrecords {

const TDicionarioBase &Dic() {
    // Built once, on first call, and shared by every later caller.
    static const TDicionarioBase d;
    return d;
}

// Tables as the schema step creates them (types, NOT NULL, primary key).
void CriaTabelas(TConexao &db, const QStringList &tabelas, bool notNull) {
    testdb::criaTabelasDicionario(db, Dic(), tabelas, notNull);
}

int Conta(TConexao &db, const QString &sqlCount) {
    TQuery q(&db);
    q.SetText(sqlCount);
    q.Open();
    // Only the first column of the first row is read.
    return q.Field(0).toInt();
}

ScriptedPrompt &Prompt() {
    // The same prompt object on every call, yet passed to setPrompt each time, not just the first.
    static std::shared_ptr<ScriptedPrompt> p = std::make_shared<ScriptedPrompt>();
    setPrompt(p);
    return *p;
}

void InsereCadastro(TConexao &db, const QString &cnpj, const QString &razao, const QString &tipo) {
    TQuery q(&db);
    q.SetText("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:C, :T, :R)");
    q.ParamByName("C", cnpj);
    q.ParamByName("T", tipo);
    q.ParamByName("R", razao);
    q.ExecSQL();
}

} // namespace testrecords
