// The nestable transaction guard: the outermost one owns the transaction, an
// inner one is a savepoint that neither commits nor loses its caller's work.
#include "testdb.h"
#include "apoio.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/templatebd.h"
#include "foundation/db/transacao.h"
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <QSemaphore>
#include <thread>

using namespace testdb;

namespace {

class TransacaoTest : public apoio::BancoTest {
protected:
    void SetUp() override {
        BancoTest::SetUp();
        SetMainDatabase(&c());
        execSql(c(), "CREATE TABLE TT (ID INTEGER NOT NULL PRIMARY KEY)");
        outra = db->another();
        outra->Open();
    }
    void TearDown() override { SetMainDatabase(nullptr); }
    void insere(int id) { execSql(c(), QString("INSERT INTO TT (ID) VALUES (%1)").arg(id)); }
    // What the table holds, read inside the open transaction.
    QString aqui() { return ids(c()); }
    // What another connection sees: only committed rows.
    QString fora() { return ids(*outra); }
    static QString ids(TConexao &k) {
        TQuery q(&k);
        q.SetText("SELECT ID FROM TT ORDER BY ID");
        q.Open();
        QStringList r;
        for (; !q.Eof(); q.Next()) r << q.Field(0).toString();
        return r.join(',');
    }
    std::unique_ptr<TConexao> outra;
};

TEST_P(TransacaoTest, InnerGuardIsASavepointOfTheOuterTransaction) {
    {
        TTransacao t(c());
        EXPECT_TRUE(t.Propria());
        insere(1);
        {
            TTransacao falha(c());
            EXPECT_FALSE(falha.Propria());
            insere(2);
            // A statement that fails inside (PostgreSQL would abort the whole transaction).
            EXPECT_THROW(insere(1), EDatabaseError);
        }   // left without Commit: back to its savepoint
        EXPECT_TRUE(c().InTransaction());
        EXPECT_THROW(EmTransacao(c(), [&] { insere(5); throw Exception("parou"); }), Exception);
        {
            TTransacao ok(c());
            insere(3);
            ok.Commit();
        }
        EXPECT_TRUE(c().InTransaction());
        EXPECT_EQ(aqui(), "1,3");
        EXPECT_EQ(fora(), "");   // the inner commit committed nothing
        t.Commit();
    }
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(fora(), "1,3");

    // The outer rollback takes the committed inner work with it.
    {
        TTransacao t(c());
        EmTransacao(c(), [&] { insere(4); });
    }
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(fora(), "1,3");
}

// As an import goes: a level per line, one after the other inside one
// transaction; a line that fails undoes itself alone, whatever came before
// it (a committed line, a nested level, a savepoint named by its routine).
TEST_P(TransacaoTest, LevelsOneAfterAnotherEachUndoOnlyThemselves) {
    TTransacao t(c());
    EmTransacao(c(), [&] { insere(1); });
    {
        TTransacao falha(c());
        insere(2);
        EXPECT_THROW(insere(1), EDatabaseError);
    }
    EmTransacao(c(), [&] {
        insere(3);
        EmTransacao(c(), [&] { insere(4); });
    });
    EXPECT_THROW(EmTransacao(c(), [&] {
                     insere(5);
                     EmTransacao(c(), [&] { insere(6); });
                     throw Exception("parou");
                 }),
                 Exception);
    EmTransacao(c(), [&] { insere(7); });
    c().Savepoint("PONTO");
    insere(8);
    c().RollbackToSavepoint("PONTO");
    c().ReleaseSavepoint("PONTO");
    EmTransacao(c(), [&] { insere(9); });
    EXPECT_EQ(aqui(), "1,3,4,7,9");
    EXPECT_EQ(c().Niveis(), 1);
    t.Commit();
    EXPECT_EQ(fora(), "1,3,4,7,9");
}

TEST_P(TransacaoTest, GuardRoutinesInsideACallersTransactionDontEndIt) {
    apoio::PromptRoteiro p;
    const QString ja = "Já existe uma transação aberta para esse lançamento!\r\nO sistema utilizará esta transação para finalizar\r\nIDERRO ";
    TTransacao t(c());
    insere(1);
    TQuery q(&c());
    IniciaTransacao(c());
    insere(2);
    FinalizaTransacao(c(), true);
    IniciaTransacao(q);
    insere(3);
    FinalizaTransacao(q, false);   // undoes its own part only
    IniciaTransacao();
    EXPECT_TRUE(c().InTransaction());
    FinalizaTransacao(true);
    EXPECT_EQ(p.p->texts(), QStringList({ja + "003", ja + "002", ja + "001"}));
    TQySistema s;
    s.Executa("INSERT INTO TT (ID) VALUES (4)", &c(), true);

    EXPECT_TRUE(c().InTransaction());
    EXPECT_EQ(aqui(), "1,2,4");
    EXPECT_EQ(fora(), "");
    t.Rollback();
    EXPECT_EQ(fora(), "");

    // A transaction the caller started by hand is kept the same way.
    c().StartTransaction();
    insere(7);
    IniciaTransacao(c());
    insere(8);
    FinalizaTransacao(c(), true);
    EXPECT_TRUE(c().InTransaction());
    EXPECT_EQ(fora(), "");
    c().Rollback();
    EXPECT_EQ(aqui(), "");
}

const TDicionarioBase &Dic() {
    static const TDicionarioBase d;
    return d;
}

TDadosObj *novoGrupo(TTemplateBD &bd, int codigo, const QString &desc) {
    TDadosObj *g = bd.Mestre(bd.PreparaReceberDados());
    g->setTabela("GRUPOUSUARIO", &Dic());
    g->SetValueCampo("GUS_CODIGO", codigo);
    g->SetValueCampo("GUS_DESCRICAO", desc);
    g->SetFStatus(ta_Inserindo);
    return g;
}

TEST_P(TransacaoTest, SaveInsideACallersTransactionUndoesOnlyItself) {
    criaTabelasDicionario(c(), Dic(), {"GRUPOUSUARIO"});
    apoio::PromptRoteiro p;
    auto grupos = [&](TConexao &k) { return apoio::conta(k, "SELECT COUNT(*) FROM GRUPOUSUARIO"); };
    TTransacao t(c());
    insere(1);
    TTemplateBD bd("GRUPOUSUARIO", &c(), &Dic());
    novoGrupo(bd, 1, "Um");
    ASSERT_TRUE(bd.Gravar());
    EXPECT_TRUE(c().InTransaction());   // the save committed nothing of the caller's
    EXPECT_EQ(grupos(*outra), 0);

    TTemplateBD ruim("GRUPOUSUARIO", &c(), &Dic());
    TDadosObj *dois = novoGrupo(ruim, 2, "Dois");
    novoGrupo(ruim, 3, QString(60, 'x'));   // longer than the column
    // Inside the caller's transaction the outcome is taken, not shown: the
    // caller shows it once its own transaction has ended.
    const TResultadoGravacao r = ruim.Grava();
    EXPECT_EQ(r.estado, TResultadoGravacao::Falhou);
    ASSERT_FALSE(r.mensagens.isEmpty());
    EXPECT_TRUE(r.mensagens.first().texto.startsWith("Falha na gravação do registro\r\n"));
    EXPECT_TRUE(p.p->shown.isEmpty());
    EXPECT_TRUE(c().InTransaction());
    EXPECT_EQ(dois->Status(), ta_Inserindo);   // the records match what the database kept
    EXPECT_EQ(grupos(c()), 1);
    EXPECT_EQ(aqui(), "1");

    t.Commit();
    EXPECT_EQ(grupos(*outra), 1);
    EXPECT_EQ(fora(), "1");
}

// Every scripted prompt of the test run fails the test when a transaction is
// open on any connection, the one a worker thread holds included.
TEST_P(TransacaoTest, AMessageWhileAnyConnectionHoldsATransactionFailsTheTest) {
    auto p = scriptedPrompt();
    c().Name = "principal";
    p->information("Antes");
    EXPECT_TRUE(TConexao::ComTransacaoAberta().isEmpty());

    c().StartTransaction();
    EXPECT_EQ(TConexao::ComTransacaoAberta(), QStringList{"principal"});
    EXPECT_NONFATAL_FAILURE(p->information("Gravado"), "transaction is open on principal: Gravado");
    EXPECT_NONFATAL_FAILURE(p->yesNo("Continua?"), "Continua?");
    c().Rollback();

    QSemaphore aberta, conferida;
    std::thread dona([&] {
        TConexao k("daThread");
        outra->CloneTo(k);
        k.Open();
        k.StartTransaction();
        aberta.release();
        conferida.acquire();
    });
    aberta.acquire();
    EXPECT_NONFATAL_FAILURE(p->warning("Aviso"), "open on daThread");
    conferida.release();
    dona.join();
    p->error("Depois");
    EXPECT_TRUE(TConexao::ComTransacaoAberta().isEmpty());
    EXPECT_EQ(p->shown.size(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, TransacaoTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
