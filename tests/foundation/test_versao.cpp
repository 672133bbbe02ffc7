/*
 * Tests the start-up version check on each engine. VersaoMaior compares dotted versions part by
 * part as numbers. TVerificacaoVersao::Executa decides, from the newest module-6 row of
 * VERSAORELEASE, the program's version and SemVersao, whether to restructure and whether to
 * accept; its hooks are lambdas that count their calls. TVersaoRelease writes rows and reads the
 * machine address through EnderecoMaquina. Each case runs on a Fresh database, and the helpers
 * create the table, insert rows and read the versions back in code order.
 */
#include "apoio.h"
#include "testdb.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/versao.h"
#include <gtest/gtest.h>

using namespace testdb;
using apoio::PromptRoteiro;

namespace {

// The table is built from the dictionary's own VERSAORELEASE columns in the engine's dialect.
void criaVersaoRelease(TConexao &c) {
    TDicionarioBase base;
    TQuery q(&c);
    q.SetText(c.Dialeto().montaSqlCriar("VERSAORELEASE", base.Tabela("VERSAORELEASE")->Campos));
    q.ExecSQL();
}

// Module 6 is the default because the checks read module-6 rows. A module-5 row shows that other
// modules are ignored.
void insereVersao(TConexao &c, int codigo, const QString &versao, int modulo = 6) {
    TQuery q(&c);
    q.SetText("INSERT INTO VERSAORELEASE (VSR_CODIGO, VSR_MODULO, VSR_DATAHORA, VSR_VERSAORELEASE) "
              "VALUES (:C, :M, :D, :V)");
    q.ParamByName("C", codigo);
    q.ParamByName("M", modulo);
    q.ParamByName("D", QDateTime::currentDateTime());
    q.ParamByName("V", versao);
    q.ExecSQL();
}

// Ordered by VSR_CODIGO, so the row written last comes last.
QStringList versoes(TConexao &c) {
    TQuery q(&c);
    q.SetText("SELECT VSR_VERSAORELEASE, VSR_IP FROM VERSAORELEASE ORDER BY VSR_CODIGO");
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) r << q.AsString("VSR_VERSAORELEASE");
    return r;
}

class VersaoTest : public ::testing::TestWithParam<Engine> {};

} // namespace

TEST(VersaoMaior, ComparesPartsAsNumbers) {
    PromptRoteiro g;
    struct Caso { const char *a, *b; bool maior; };
    const Caso casos[] = {
        {"4.0.7.1", "4.0.7", true},     {"4.0.10.0", "4.0.9.9", true}, {"4.0.9.5", "4.0.10.0", false},
        {"4.0.7.1", "4.0.7.1", false},  {"4.0.8.0", "4.0.7.1", true},  {" 5.0.0.0 ", "4.9.9.9", true},
        {"1.0.0.0", "1.0.0.01", false},
    };
    for (const Caso &c : casos) EXPECT_EQ(VersaoMaior(c.a, c.b), c.maior) << c.a << " > " << c.b;
    EXPECT_TRUE(g.p->shown.isEmpty());
    // A non-numeric part yields false and exactly one error message.
    EXPECT_FALSE(VersaoMaior("4.x.0.0", "4.0.0.0"));
    ASSERT_EQ(g.p->shown.size(), 1);
    EXPECT_TRUE(g.p->last().startsWith("Erro ao validar versão/release\r\n"));
}

// The decisions of the start-up, from the newest version row, the program's
// version and the switch "SEMVERSAO".
TEST_P(VersaoTest, StartUpDecisions) {
    struct Caso {
        const char *nome;
        const char *ultima;     // newest row; nullptr: table without module-6 rows
        const char *programa;
        bool semVersao;
        bool reestruturaOk;
        bool esperaReestrutura;
        bool esperaAceito;
        QStringList linhasDepois;
    };
    // A newer program restructures and writes its version only when the restructuring succeeds. An
    // older program is refused unless SemVersao is set. SemVersao also skips restructuring for a
    // newer program.
    const Caso casos[] = {
        {"same version", "4.0.7.1", "4.0.7.1", false, true, false, true, {"4.0.7.1"}},
        {"newer program", "4.0.7.1", "4.0.8.0", false, true, true, true, {"4.0.7.1", "4.0.8.0"}},
        {"newer program, failed restructuring", "4.0.7.1", "4.0.8.0", false, false, true, true, {"4.0.7.1"}},
        {"older program refused", "4.0.10.0", "4.0.9.5", false, true, false, false, {"4.0.10.0"}},
        {"older program with SEMVERSAO", "4.0.10.0", "4.0.9.5", true, true, false, true, {"4.0.10.0"}},
        {"newer program with SEMVERSAO", "4.0.7.1", "4.0.8.0", true, true, false, true, {"4.0.7.1"}},
        {"no row: first check writes it", nullptr, "4.0.7.1", false, true, false, true, {"4.0.7.1"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Fresh db(GetParam());
        criaVersaoRelease(db.conn());
        if (c.ultima) insereVersao(db.conn(), 1, c.ultima);
        else insereVersao(db.conn(), 1, "9.9.9.9", 5); // another module's row is ignored
        PromptRoteiro g;
        TVersaoRelease v(&db.conn());
        v.VersaoPrograma = c.programa;
        v.EnderecoMaquina = [] { return QStringLiteral("10.0.0.1/maquina"); };
        int reestruturas = 0, atualizaBase = 0, gravaRelease = 0;
        TVerificacaoVersao vv;
        vv.SemVersao = c.semVersao;
        vv.VersaoExiste = true;
        vv.Reestrutura = [&] { ++reestruturas; return c.reestruturaOk; };
        vv.AtualizaBase = [&] { ++atualizaBase; };
        vv.GravaUltRelease = [&] { ++gravaRelease; };
        EXPECT_EQ(vv.Executa(v), c.esperaAceito);
        EXPECT_EQ(reestruturas, c.esperaReestrutura ? 1 : 0);
        // AtualizaBase runs exactly as often as Reestrutura, and GravaUltRelease runs once in
        // every case, even a refused one.
        EXPECT_EQ(atualizaBase, reestruturas);
        EXPECT_EQ(vv.VersaoAlterada, c.esperaReestrutura);
        EXPECT_EQ(gravaRelease, 1);
        QStringList linhas = versoes(db.conn());
        if (!c.ultima) linhas.removeFirst();
        EXPECT_EQ(linhas, c.linhasDepois);
        if (c.esperaAceito) EXPECT_TRUE(g.p->shown.isEmpty()) << g.p->last().toStdString();
        else EXPECT_EQ(g.p->texts(), QStringList{QString::fromUtf8(MsgVersaoInferior)});
    }
}

// Without VERSAORELEASE the schema is compared; the table it creates gets its
// first row at the acceptance, not right after the restructuring.
TEST_P(VersaoTest, MissingTableRestructuresThenAcceptanceWritesFirstRow) {
    Fresh db(GetParam());
    PromptRoteiro g;
    TVersaoRelease v(&db.conn());
    v.VersaoPrograma = "4.0.7.1";
    v.EnderecoMaquina = [] { return QStringLiteral("10.0.0.1/maquina"); };
    TVerificacaoVersao vv;
    vv.ReestruturaPedida = false;
    // The table doesn't exist yet, so Reestrutura creates it. The row is expected only after
    // acceptance.
    vv.VersaoExiste = false;
    vv.Reestrutura = [&] { criaVersaoRelease(db.conn()); return true; };
    EXPECT_TRUE(vv.Executa(v));
    EXPECT_TRUE(vv.VersaoAlterada);
    EXPECT_EQ(versoes(db.conn()), QStringList{"4.0.7.1"});
}

// The machine's address can't be read: a warning, and the row still gets written.
TEST_P(VersaoTest, AddressFailureStillWritesRow) {
    Fresh db(GetParam());
    criaVersaoRelease(db.conn());
    insereVersao(db.conn(), 1, "1.0.0.0");
    PromptRoteiro g;
    TVersaoRelease v(&db.conn());
    v.VersaoPrograma = "1.0.0.1";
    // Throws instead of returning, to stand for an address that can't be read.
    v.EnderecoMaquina = []() -> QString { throw Exception("sem rede"); };
    v.AtualizaVersaoRelease(false);
    // The message and the exception text are joined without a separator.
    EXPECT_EQ(g.p->texts(), QStringList{"Erro ao recuperar IP da máquinasem rede"});
    TQuery q(&db.conn());
    q.SetText("SELECT VSR_CODIGO, VSR_IP, VSR_MODULO FROM VERSAORELEASE WHERE VSR_VERSAORELEASE = '1.0.0.1'");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The new row takes code 2, after the existing 1, and module 6. Its address is "Local "
    // followed by the exception text.
    EXPECT_EQ(q.AsInteger("VSR_CODIGO"), 2);
    EXPECT_EQ(q.AsInteger("VSR_MODULO"), 6);
    EXPECT_EQ(q.AsString("VSR_IP"), "Local sem rede");
}

INSTANTIATE_TEST_SUITE_P(Engines, VersaoTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
