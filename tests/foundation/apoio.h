#pragma once
// Pieces several foundation tests share.
#include "testdb.h"
#include "foundation/prompt.h"
#include "foundation/query.h"
#include "foundation/reestrutura.h"
#include <gtest/gtest.h>
#include <memory>

namespace apoio {

// The statement's first column, as a number (counts, maxima).
inline int conta(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.Open();
    return q.Field(0).toInt();
}

// A scripted prompt of its own for the object's life; the previous one comes back after.
struct PromptRoteiro {
    std::shared_ptr<ScriptedPrompt> p = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<IPrompt> antigo = setPrompt(p);
    ~PromptRoteiro() { setPrompt(antigo); }
    int conta(const QString &kind) const {
        int n = 0;
        for (const auto &s : p->shown) n += s.kind == kind;
        return n;
    }
};

// Two tables: TABUM goes through, TABDOIS (a text column of negative size) fails.
inline void tabelasComFalha(TDicionarioClass &dic) {
    dic.SetNomeTabela("TABUM", "Um");
    dic.AdicionaCampos("TABUM", "UM_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.SetNomeTabela("TABDOIS", "Dois");
    dic.AdicionaCampos("TABDOIS", "DOIS_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("TABDOIS", "DOIS_RUIM", TTypeCampo(tc_Char), -5, "", tc_Dados, 0, {}, false);
}

// A fresh database of the test's engine.
class BancoTest : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override { db = std::make_unique<testdb::Fresh>(GetParam()); }
    TConexao &c() { return db->conn(); }
    int tipo() { return int(c().ServerType); }
    std::unique_ptr<testdb::Fresh> db;
};

} // namespace apoio
