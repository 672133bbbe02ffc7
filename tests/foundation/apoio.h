#pragma once
// Pieces several foundation tests share.
#include "testdb.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include <gtest/gtest.h>
#include "foundation/configbd.h"
#include "foundation/dmtemplateconexao.h"
#include <QDir>
#include <QFile>
#include <memory>

namespace apoio {

// The server's own dump programs, put in the program folder (the major version must match the server's).
inline void programasPostgres(const QString &pasta) {
    const QStringList versoes = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(versoes.isEmpty());
    QString maior = versoes.first();
    for (const QString &v : versoes)
        if (v.toInt() > maior.toInt()) maior = v;
    for (const char *p : {"pg_dump", "pg_restore"})
        ASSERT_TRUE(QFile::link("/usr/lib/postgresql/" + maior + "/bin/" + p, pasta + "/" + p));
}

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

// The configuration that names the database of that connection.
inline void configuraPara(TConfigBD &cfg, TConexao &c) {
    cfg.FBancoDados = GetDescBancoDados(c.ServerType);
    cfg.FHost = c.Host();
    cfg.FCaminho = c.DatabasePath();
    cfg.FUser = c.UserName();
    cfg.FPassWord = c.Password();
}

// A module connected to the database, as the start-up leaves it.
struct ModuloConectado {
    TdmTemplateConexao m{QStringList{"vardomensal"}};
    explicit ModuloConectado(TConexao &origem) {
        origem.CloneTo(m.sdbConexao);
        m.sdbConexao.ReconnectTimeout = 0;
        m.sdbConexao.Open();
        m.FConectado = true;
    }
};

// The error-log table (the system never creates it); without LES_ERRO every insert fails.
inline void criaTabelaLog(TConexao &c, bool completa = true) {
    TQuery q(&c);
    const bool fb = c.ServerType == BD_FireBird;
    q.SetText(QString("CREATE TABLE LOGERROSISTEMA (LES_ID INTEGER NOT NULL PRIMARY KEY, LES_DATA TIMESTAMP, "
                      "LES_MAQUINA VARCHAR(100), USU_CODIGO INTEGER, MOD_CODIGO INTEGER, LES_MODULO VARCHAR(100), "
                      "LES_ERROINF %1%2)")
                  .arg(fb ? "BLOB SUB_TYPE TEXT" : "TEXT", completa ? ", LES_ERRO VARCHAR(250)" : ""));
    q.ExecSQL();
}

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
