#include "testdb.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/proximachave.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace testdb;

namespace {


// INTREF as the dictionary gives it, and a register CLIENTE keyed by CLI_CODIGO.
class ProximaChaveTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        TDicionarioBase base;
        const TTabelas *intref = base.Tabela("INTREF");
        ASSERT_NE(intref, nullptr);
        execSql(db->conn(), db->conn().Dialeto().montaSqlCriar("INTREF", intref->Campos));
        dic.SetNomeTabela("CLIENTE", "Clientes");
        dic.AdicionaCampos("CLIENTE", "EMP_ID", tc_Integer, 0, "", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("CLIENTE", "CLI_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("CLIENTE", "CLI_NOME", tc_Varchar, 40, "", tc_Dados, 0, {}, false);
        execSql(db->conn(), "CREATE TABLE CLIENTE (EMP_ID INTEGER NOT NULL, CLI_CODIGO INTEGER NOT NULL, CLI_NOME VARCHAR(40))");
    }
    void insere(int codigo, int empresa = 1) {
        TQuery q(&db->conn());
        q.SetText("INSERT INTO CLIENTE (EMP_ID, CLI_CODIGO) VALUES (:E, :C)");
        q.ParamByName("E", empresa);
        q.ParamByName("C", codigo);
        q.ExecSQL();
    }
    int contador() {
        TQuery q(&db->conn());
        q.SetText("SELECT ITF_VALOR FROM INTREF WHERE ITF_NOMETABELA = 'CLIENTE' AND ITF_SEQUENCIA = 0");
        q.Open();
        return q.Eof() ? -1 : q.AsInteger("ITF_VALOR");
    }
    std::unique_ptr<Fresh> db;
    TDicionarioClass dic;
};

} // namespace

// First key re-bases on the table's maximum; then the counter advances.
TEST_P(ProximaChaveTest, SequenceStartsAfterTableMaximum) {
    for (int k : {3, 57, 12}) insere(k);
    TProximaChave pc(&dic);
    EXPECT_EQ(pc.GetProximaChave("cliente", &db->conn()), 58);
    EXPECT_EQ(contador(), 58);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 59);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 60);
    // Another company keeps its own counter; with the company column the maximum is per company.
    insere(7, 2);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn(), 2, "EMP_ID"), 8);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 61);
}

// Returned keys go out again, last returned first, before the counter moves.
TEST_P(ProximaChaveTest, PoolIsUsedLastReturnedFirst) {
    TProximaChave pc(&dic);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 1);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 2);
    pc.GuardaChave("CLIENTE", 12, &db->conn());
    pc.GuardaChave("CLIENTE", 15, &db->conn());
    pc.GuardaChave("CLIENTE", 0, &db->conn());
    pc.GuardaChave("CLIENTE", -4, &db->conn());
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 15);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 12);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 3);
}

// A key someone typed by hand is skipped; so is a pooled key that is now taken.
TEST_P(ProximaChaveTest, SkipsKeysAlreadyInTheTable) {
    TProximaChave pc(&dic);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 1);
    insere(2);
    insere(3);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 4);
    pc.GuardaChave("CLIENTE", 9, &db->conn());
    insere(9);
    EXPECT_EQ(pc.GetProximaChave("CLIENTE", &db->conn()), 5);
}

TEST_P(ProximaChaveTest, TableWithoutKeyColumn) {
    auto p = std::make_shared<ScriptedPrompt>();
    auto old = setPrompt(p);
    TProximaChave pc(&dic);
    EXPECT_EQ(pc.GetProximaChave("NAOEXISTE", &db->conn()), 0);
    setPrompt(old);
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->last(), "Tabela não definida no dicionário de dados \r\nNome da tabela NAOEXISTE");
}

// Two connections asking at the same time never get the same key.
TEST_P(ProximaChaveTest, TwoConnectionsGetDistinctKeys) {
    TProximaChave(&dic).GetProximaChave("CLIENTE", &db->conn()); // the counter row exists: 1
    TProximaChave(&dic).GuardaChave("CLIENTE", 1, &db->conn());
    constexpr int kPorThread = 20;
    std::vector<int> chaves[2];
    std::atomic<int> erros{0};
    auto trabalho = [&](int i) {
        try {
            TDicionarioClass meu = dic; // the dictionary's lookup cache is per thread
            auto c = db->another(QStringLiteral("t%1").arg(i));
            TProximaChave pc(&meu);
            for (int k = 0; k < kPorThread; ++k) chaves[i].push_back(pc.GetProximaChave("CLIENTE", c.get()));
        } catch (...) {
            ++erros;
        }
    };
    std::thread t0(trabalho, 0), t1(trabalho, 1);
    t0.join();
    t1.join();
    ASSERT_EQ(erros, 0);
    std::set<int> todas(chaves[0].begin(), chaves[0].end());
    todas.insert(chaves[1].begin(), chaves[1].end());
    EXPECT_EQ(todas.size(), size_t(2 * kPorThread));
    EXPECT_EQ(*todas.begin(), 1);
    EXPECT_EQ(*todas.rbegin(), 2 * kPorThread);
}

// Inside a caller's transaction a handed-back key is kept with the caller's
// work: nothing is committed early, and a failing step loses none of it.
TEST_P(ProximaChaveTest, HandedBackKeyInsideACallersTransactionStaysItsPart) {
    QStringList erros;
    TProximaChave::SetRegistroErro([&](const Exception &, const QString &m) { erros << m; });
    auto outra = db->another();
    auto conta = [](TConexao &c, const QString &sql) {
        TQuery q(&c);
        q.SetText(sql);
        q.Open();
        return q.Field(0).toInt();
    };
    TProximaChave pc(&dic);
    {
        TTransacao t(db->conn());
        insere(5);
        pc.GuardaChave("CLIENTE", 3, &db->conn(), 1);
        pc.GuardaChave(QString(50, 'T'), 4, &db->conn(), 1);   // longer than ITF_NOMETABELA: refused
        ASSERT_FALSE(erros.isEmpty());
        EXPECT_EQ(erros.filter("Error INTREF " + QString(50, 'T')).size(), erros.size());
        ASSERT_TRUE(db->conn().InTransaction());
        insere(6);   // the transaction goes on
        EXPECT_EQ(conta(*outra, "SELECT COUNT(*) FROM INTREF"), 0);
        t.Commit();
    }
    EXPECT_EQ(conta(*outra, "SELECT COUNT(*) FROM CLIENTE"), 2);
    EXPECT_EQ(conta(*outra, "SELECT COUNT(*) FROM INTREF WHERE ITF_VALOR = 3"), 1);
    TProximaChave::SetRegistroErro(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProximaChaveTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
