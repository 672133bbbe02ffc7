#include "testdb.h"
#include "reports/exploradorrel.h"
#include "reports/menurel.h"
#include "reports/projetorel.h"
#include "foundation/db/query.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

using namespace testdb;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ExploradorRelTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "INTREF"});
    }
    int relatorio(int pasta, int id, const QString &nome) {
        execSql(db->conn(), QStringLiteral("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) "
                                           "VALUES (6, %1, %2, '%3')").arg(pasta).arg(id).arg(nome));
        return id;
    }
    QString nomes(int pasta) {
        QStringList r;
        for (const TItemRel &i : ItensDaPasta(pasta, &db->conn())) r << i.Nome;
        return r.join(u',');
    }
    QString pastas() {
        QStringList r;
        for (const TPastaRel &p : PastasRelatorio(&db->conn())) r << QStringLiteral("%1<%2").arg(p.Nome).arg(p.Pai);
        return r.join(u',');
    }
    std::unique_ptr<Fresh> db;
    TDicionarioBase base;
};

} // namespace

TEST_P(ExploradorRelTest, FoldersReportsBinRenameAndMove) {
    const int fiscal = CriaPastaRelatorio(0, "Fiscal", base, &db->conn());
    const int mensal = CriaPastaRelatorio(fiscal, "Mensal", base, &db->conn());
    EXPECT_EQ(fiscal, 1);
    EXPECT_EQ(mensal, 2);
    EXPECT_EQ(pastas(), QStringLiteral("Fiscal<0,Mensal<1"));
    relatorio(fiscal, 1, "Notas");
    relatorio(mensal, 2, "Resumo");
    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) VALUES (1, 1, 'TfrmX', 6)");

    RenomeiaRelatorio(1, "  Notas emitidas ", &db->conn());
    EXPECT_EQ(nomes(fiscal), QStringLiteral("Notas emitidas"));
    EXPECT_ANY_THROW(RenomeiaRelatorio(1, "  ", &db->conn()));
    RenomeiaPastaRelatorio(mensal, "Do mês", &db->conn());

    // A moved report keeps its window links.
    MoveRelatorio(1, mensal, &db->conn());
    EXPECT_EQ(nomes(mensal), QStringLiteral("Notas emitidas,Resumo"));
    EXPECT_EQ(RelatoriosDaBarra("TfrmX", &db->conn()).size(), 1);

    // A folder can't go inside itself.
    try {
        MovePastaRelatorio(fiscal, mensal, &db->conn());
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Uma pasta não pode ser movida para dentro dela mesma."));
    }

    // Delete: to the bin and out of the window's toolbar; in the bin: for good.
    ExcluiRelatorio(1, &db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Notas emitidas"));
    EXPECT_TRUE(RelatoriosDaBarra("TfrmX", &db->conn()).isEmpty());
    MoveRelatorio(1, fiscal, &db->conn());   // back from the bin, links and all
    EXPECT_EQ(RelatoriosDaBarra("TfrmX", &db->conn()).size(), 1);
    ExcluiRelatorio(1, &db->conn());
    ExcluiRelatorio(1, &db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QString());
    TQuery q(&db->conn());
    q.SetText("SELECT COUNT(*) FROM GRELTELA");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 0);

    // A deleted folder takes its sub-folders; their reports go to the bin, and emptying it removes them.
    ExcluiPastaRelatorio(fiscal, &db->conn());
    EXPECT_EQ(pastas(), QString());
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Resumo"));
    EsvaziaLixeira(&db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QString());
}

// Two designers of one report: the second save finds the report changed and
// stores nothing; a rename from the explorer is not undone by a save that
// did not change the name; a save over a report deleted meanwhile says so.
TEST_P(ExploradorRelTest, ADesignIsSavedLikeARecordAgainstASecondConnection) {
    TConexao &a = db->conn();
    const std::unique_ptr<TConexao> b = db->another();
    TRelatorioLido lidoA;
    const int id = GravaRelatorioDesenhado(1, 0, "Notas", "<relatorio v=\"1\"/>", lidoA, &a);
    TRelatorioLido lidoB = LeRelatorioDesenhado(1, id, b.get());
    lidoA = LeRelatorioDesenhado(1, id, &a);
    auto guardado = [&] { return linhas(*b, "SELECT GRI_DESCRICAO, GRI_TEMPLATE FROM GRELITEM").join(u';'); };
    auto recusa = [&](const QString &nome, const QByteArray &modelo, TRelatorioLido &lido, TConexao &c) {
        try {
            GravaRelatorioDesenhado(1, id, nome, modelo, lido, &c);
            return QStringLiteral("gravou");
        } catch (const Exception &e) {
            return e.Message();
        }
    };

    GravaRelatorioDesenhado(1, id, "Notas", "<relatorio v=\"A\"/>", lidoA, &a);
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"B\"/>", lidoB, *b), QStringLiteral("Registro já alterado por outro usuário"));
    EXPECT_EQ(guardado(), QStringLiteral("Notas|<relatorio v=\"A\"/>"));
    EXPECT_EQ(lidoB.Modelo, QByteArray("<relatorio v=\"1\"/>"));   // still what B loaded: B's next try is refused too

    RenomeiaRelatorio(id, "Notas emitidas", b.get());
    GravaRelatorioDesenhado(1, id, "Notas", "<relatorio v=\"A2\"/>", lidoA, &a);
    EXPECT_EQ(guardado(), QStringLiteral("Notas emitidas|<relatorio v=\"A2\"/>"));
    // A new name is guarded as well.
    lidoB = LeRelatorioDesenhado(1, id, b.get());
    GravaRelatorioDesenhado(1, id, "Notas de A", "<relatorio v=\"A2\"/>", lidoA, &a);
    EXPECT_EQ(recusa("Notas de B", "<relatorio v=\"A2\"/>", lidoB, *b), QStringLiteral("Registro já alterado por outro usuário"));
    EXPECT_EQ(guardado(), QStringLiteral("Notas de A|<relatorio v=\"A2\"/>"));

    const QString semRelatorio = MsgRelatorioNaoExisteMais("Notas de A");
    ExcluiRelatorio(id, b.get());   // to the bin
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"A3\"/>", lidoA, a), semRelatorio);
    ExcluiRelatorio(id, b.get());   // for good
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"A3\"/>", lidoA, a), semRelatorio);
    EXPECT_EQ(guardado(), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, ExploradorRelTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
