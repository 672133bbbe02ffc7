/*
 * Keeps one database per engine for the whole run, built once from the dictionary and emptied
 * again before each test. The BancoRel fixture makes that database the main connection and swaps
 * in a scripted prompt, putting the previous prompt back when the test ends. insere and exec are
 * the plain write helpers the data builders call.
 */
#include "bancorel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include <map>

namespace bancorel {

namespace {
const QStringList Tabelas = {
    "PROTORECEBIQAM", "CADASTRO", "CADASTROCOMP", "NFEMITIDA", "NFEMITIDAITENS", "NFRECEBIDA",
    "NFRECEBIDAITENS", "SITUACAOTRIB", "NFANULADA", "CONTADOR", "DECLARACAOMOV", "DECLARACAOANUAL",
    "DESPESAS", "CADATIVIDADE", "CNAE", "EMPRESA", "PARAMETROS", "VERSAORELEASE", "PLANOCTABC",
    "MOVPLANOCTABC", "LANCDEBITOS", "RELBOLETO",
};

// A function-local static, built on first use. The environment below clears it once all tests are
// over, so each database is released before static destruction begins.
std::map<testdb::Engine, std::unique_ptr<testdb::Fresh>> &bancos() {
    static std::map<testdb::Engine, std::unique_ptr<testdb::Fresh>> b;
    return b;
}
class Liberacao : public ::testing::Environment {
public:
    void TearDown() override { bancos().clear(); }
};
[[maybe_unused]] const auto *liberacao = ::testing::AddGlobalTestEnvironment(new Liberacao);
} // namespace

void exec(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.ExecSQL();
}

TConexao &BancoLimpo(testdb::Engine e) {
    auto &b = bancos()[e];
    // Only the first call for an engine creates the database and its tables. Later calls reuse it,
    // and so does the single dictionary shared by every engine.
    if (!b) {
        b = std::make_unique<testdb::Fresh>(e);
        static const TDicionarioBase dic;
        testdb::criaTabelasDicionario(b->conn(), dic, Tabelas, false);
    }
    TConexao &c = b->conn();
    // A test may leave a transaction open; rolling it back first keeps the deletes from becoming
    // part of it.
    if (c.InTransaction()) c.Rollback();
    for (const QString &t : GetTabelasBanco(&c, false)) {
        // Names are upper-cased before the lookup, so a listed table is emptied whatever case the
        // engine reports. Unlisted tables other than MOVRECEBER are left as they are.
        if (Tabelas.contains(t.toUpper())) exec(c, "DELETE FROM " + t);
        else if (t.compare("MOVRECEBER", Qt::CaseInsensitive) == 0) exec(c, "DROP TABLE " + t);   // a test made it
    }
    LiberaListaTabelas();
    return c;
}

void insere(TConexao &c, const QString &tabela, const QVariantMap &linha) {
    QStringList cols, marcas;
    // QVariantMap iterates in key order, so {"B": 2, "A": 1} on table T gives "INSERT INTO T (A,
    // B) VALUES (:A, :B)". Each value is then bound under its own key's name.
    for (auto it = linha.begin(); it != linha.end(); ++it) {
        cols << it.key();
        marcas << ":" + it.key();
    }
    TQuery q(&c);
    q.SetText("INSERT INTO " + tabela + " (" + cols.join(", ") + ") VALUES (" + marcas.join(", ") + ")");
    for (auto it = linha.begin(); it != linha.end(); ++it) q.ParamByName(it.key(), it.value());
    q.ExecSQL();
}

void BancoRel::SetUp() {
    m_c = &BancoLimpo(GetParam());
    SetMainDatabase(m_c);
    p = std::make_shared<ScriptedPrompt>();
    m_anterior = setPrompt(p);
}

void BancoRel::TearDown() {
    // Undoes SetUp in reverse order: the prompt comes back first, then the main connection is
    // cleared.
    setPrompt(m_anterior);
    SetMainDatabase(nullptr);
}

std::string NomeBanco(const ::testing::TestParamInfo<testdb::Engine> &i) {
    return testdb::engineName(i.param).toStdString();
}

} // namespace bancorel
