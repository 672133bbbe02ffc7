/*
 * Checks the per-item ISS arithmetic and how service totals are split by tax situation. The first
 * test needs no database: it runs the extended-cent routine CalculaISSItem and the double-based
 * ISSItem over the same table of cases. The ISSBanco fixture seeds SITUACAOTRIB with five CSTs.
 * Their generates-ISS flag and situation code drive both ListaCST and Calcula_Total_Servicos, and
 * each database test runs once per engine returned by engines().
 */
#include "esquema.h"
#include "testdb.h"
#include "documents/issregras.h"
#include "foundation/support/formats.h"
#include <gtest/gtest.h>

using namespace testdb;
using Formats::ParaCentavosEstendido;

TEST(ISSItem, CaseTableRoundsHalfCentsAwayFromZero) {
    struct Caso { double total, aliquota, iss; };
    // Each row is total, rate in percent and expected tax. For example, 0.30 at 5 gives 0.015,
    // which rounds to 0.02, while 0.09 at 5 gives 0.0045 and drops to 0.00.
    const Caso casos[] = {
        {1000.00, 5, 50.00}, {10.00, 2.5, 0.25}, {0.99, 5, 0.05},  {0.30, 5, 0.02},
        {0.90, 5, 0.05},     {0.75, 2, 0.02},    {246.90, 5, 12.35}, {0.50, 1, 0.01},
        {0.10, 5, 0.01},     {0.09, 5, 0.00},    {123456.78, 3.33, 4111.11}, {0, 5, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString("%1 x %2").arg(c.total).arg(c.aliquota).toStdString());
        EXPECT_EQ(CalculaISSItem(ParaCentavosEstendido(c.total), ParaCentavosEstendido(c.aliquota)),
                  ParaCentavosEstendido(c.iss));
        EXPECT_DOUBLE_EQ(ISSItem(c.total, c.aliquota), c.iss);
    }
    // A negative product keeps its sign and rounds away from zero too.
    EXPECT_EQ(CalculaISSItem(-30, 500), -2);
}

class ISSBanco : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // code, description, generates ISS, situation
        const QList<QVariantList> csts = {{1, "Tributado emitida", "S", 1}, {2, "Retido", "S", 2},
                                          {3, "Ambas", "S", 3},            {4, "Isento", "N", 1},
                                          {5, "Nova", "S", 0}};
        for (const auto &cst : csts)
            esquema::exec(c(),
                          "INSERT INTO SITUACAOTRIB (CST_CODIGO, CST_DESCRICAO, CDT_TIPOCADASTRO, DVD_CODIGO, "
                          "CST_GERADEBITO, SIT_CODIGO) VALUES (:P1, :P2, 0, 0, :P3, :P4)",
                          cst);
    }
};

// Emitida lists situations 1 and 3, and Recebida lists 2 and 3. CST 5, with situation 0, appears
// in neither list, and CST 4 is listed even though it generates no ISS. Each label reads
// code-description, and the first member of each pair holds the code.
TEST_P(ISSBanco, CSTListsFollowTheNoteKind) {
    const auto e = ListaCST(TTipoNotaISS::Emitida, &c());
    const auto r = ListaCST(TTipoNotaISS::Recebida, &c());
    QStringList te, tr;
    for (const auto &p : e) te << p.second;
    for (const auto &p : r) tr << p.second;
    EXPECT_EQ(te, QStringList({"1-Tributado emitida", "3-Ambas", "4-Isento"}));
    EXPECT_EQ(tr, QStringList({"2-Retido", "3-Ambas"}));
    EXPECT_EQ(e.first().first, 1);
}

// All six items count toward totalServicos, even CST 99 and CST 5 with situation 0. CST 4 has
// situation 1 but is flagged N, so neither note kind puts its 40000 into a base. An empty list
// gives default-built totals.
TEST_P(ISSBanco, SplitByTaxSituation) {
    // total, ISS, CST: one item per situation, plus an unknown CST
    const QList<TItemISS> itens = {{10000, 500, 1}, {20000, 1000, 2}, {30000, 1500, 3},
                                   {40000, 2000, 4}, {50000, 2500, 5}, {60000, 3000, 99}};
    const TTotaisServicos emitida = Calcula_Total_Servicos(itens, TTipoNotaISS::Emitida, &c());
    EXPECT_EQ(emitida.totalServicos, 210000);
    EXPECT_EQ(emitida.baseCalcISS, 40000);     // situations 1 and 3
    EXPECT_EQ(emitida.valorISS, 2000);
    EXPECT_EQ(emitida.baseISSSubst, 20000);    // situation 2
    EXPECT_EQ(emitida.valorISSSubst, 1000);

    const TTotaisServicos recebida = Calcula_Total_Servicos(itens, TTipoNotaISS::Recebida, &c());
    EXPECT_EQ(recebida.totalServicos, 210000);
    EXPECT_EQ(recebida.baseCalcISS, 10000);    // situation 1
    EXPECT_EQ(recebida.valorISS, 500);
    EXPECT_EQ(recebida.baseISSSubst, 50000);   // situations 2 and 3
    EXPECT_EQ(recebida.valorISSSubst, 2500);

    EXPECT_EQ(Calcula_Total_Servicos({}, TTipoNotaISS::Emitida, &c()), TTotaisServicos{});
}

INSTANTIATE_TEST_SUITE_P(Bancos, ISSBanco, ::testing::ValuesIn(engines()), esquema::NomeBanco);
