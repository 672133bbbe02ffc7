#include "testdb.h"
#include "reports/dicionariorel.h"
#include "reports/dmgerarel.h"
#include "reports/ui/execucaorelatorio.h"
#include "reports/ui/geradorwindow.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace testdb;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class GeradorTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base,
                              {"GRELITEM", "GRELPASTA", "GRELTELA", "GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO", "INTREF"});
        // Two related tables, as the data dictionary describes them.
        TDicionarioClass dic;
        dic.SetNomeTabela("CONTRIB", "Contribuintes");
        dic.AdicionaCampos("CONTRIB", "CDT_NUMERO", tc_Integer, 0, "Número", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("CONTRIB", "CDT_NOME", tc_Varchar, 40, "Nome", tc_Dados, 0, {}, false);
        dic.SetNomeTabela("NOTAS", "Notas");
        dic.AdicionaCampos("NOTAS", "NFE_NUMERO", tc_Integer, 0, "Nota", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("NOTAS", "CDT_NUMERO", tc_Integer, 0, "Contribuinte", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("NOTAS", "NFE_VALOR", tc_Float, 0, "Valor", tc_Dados, 0, {}, false);
        dic.AdicionaForeignFK("NOTAS", "CONTRIB", {"CDT_NUMERO"}, {"CDT_NUMERO"});
        ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));
        execSql(db->conn(), "CREATE TABLE CONTRIB (CDT_NUMERO INTEGER, CDT_NOME VARCHAR(40))");
        execSql(db->conn(), "CREATE TABLE NOTAS (NFE_NUMERO INTEGER, CDT_NUMERO INTEGER, NFE_VALOR NUMERIC(15,2))");
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (15, 'Padaria Central')");
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (16, 'Oficina Boa')");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (1, 15, 100.50)");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (2, 15, 20.25)");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (3, 16, 7.00)");
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
        AbreArquivoOuPasta = [](const QString &) {};
    }
    void TearDown() override {
        PerguntaCriteriosTeste = nullptr;
        rel.reset();
        SetMainDatabase(nullptr);
    }
    std::unique_ptr<Fresh> db;
    TempHome home;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
};

} // namespace

TEST_P(GeradorTest, AReportDesignedFromScratchRunsFromItsMenuEntry) {
    TfrmGeradorRelatorios g(0, 0, true);
    g.AdicionaTabela("CONTRIB");
    g.AdicionaTabela("NOTAS");   // the join comes from the dictionary's relation
    ASSERT_EQ(g.Consulta().Juncoes.size(), 1);
    for (const auto &[t, c] : std::initializer_list<std::pair<const char *, const char *>>{
             {"CONTRIB", "CDT_NUMERO"}, {"CONTRIB", "CDT_NOME"}, {"NOTAS", "NFE_NUMERO"}, {"NOTAS", "NFE_VALOR"}})
        g.AdicionaCampo(t, c);
    g.AdicionaOrdem("CONTRIB", "CDT_NUMERO");
    g.AdicionaOrdem("NOTAS", "NFE_NUMERO");
    g.AdicionaCriterio("CONTRIB", "CDT_NUMERO", TOperadorBusca::Igual, QString(), true, true);
    EXPECT_EQ(g.Consulta().Criterios[0].TipoDados, "dtInteger");
    EXPECT_EQ(g.Consulta().Sql(),
              "SELECT CONTRIB.CDT_NUMERO, CONTRIB.CDT_NOME, NOTAS.NFE_NUMERO, NOTAS.NFE_VALOR\nFROM CONTRIB\n"
              "INNER JOIN NOTAS ON NOTAS.CDT_NUMERO = CONTRIB.CDT_NUMERO\nORDER BY CONTRIB.CDT_NUMERO, NOTAS.NFE_NUMERO");
    EXPECT_EQ(g.findChild<QPlainTextEdit *>("mmSQL")->toPlainText(), g.Consulta().Sql());

    g.AdicionaElemento({TTipoBanda::Titulo, -1}, TElemento::Rotulo("titulo", {0, 0, 100, 8}, "Notas por contribuinte"));
    g.AdicionaGrupo("CDT_NUMERO");
    g.AdicionaElemento({TTipoBanda::CabecalhoGrupo, 0}, TElemento::CampoTexto("nome", {0, 0, 80, 5}, "CDT_NOME"));
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("nota", {0, 0, 20, 5}, "NFE_NUMERO"));
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("valor", {30, 0, 30, 5}, "NFE_VALOR", "#,##0.00"));
    g.AdicionaElemento({TTipoBanda::RodapeGrupo, 0},
                       TElemento::Calculado("soma", {30, 0, 30, 5}, TTipoCalculo::Soma, "NFE_VALOR", TReinicio::Grupo, "grupo1", "#,##0.00"));
    // Moving on the canvas snaps to whole millimetres.
    g.MoveElementoSelecionado(QRectF(30.4, 0.6, 29.7, 5.2));
    EXPECT_EQ(g.ElementoSelecionado()->Area, QRectF(30, 1, 30, 5));

    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &cs) {
        cs[0]->Valor = "15";
        return true;
    };
    EXPECT_EQ(g.Visualiza(), 1);
    const int id = g.Salva("Notas por contribuinte");
    EXPECT_GT(id, 0);

    // The main menu lists it; its PDF export asks the criterion and writes the file.
    QMenu menu;
    rel->CriaMenu(0, &menu, QString(), &menu, 1);
    QAction *pdf = menu.findChild<QAction *>(QStringLiteral("acRelImprimir2PDF%1TB").arg(id));
    ASSERT_NE(pdf, nullptr);
    p->answers << PromptAnswer::No;
    pdf->trigger();
    const QString arquivo = QDir(home.path()).filePath("EXPORTADO/Notas por contribuinte.PDF");
    ASSERT_TRUE(QFile::exists(arquivo)) << p->last().toStdString();
    QProcess t;
    t.start("pdftotext", {"-layout", arquivo, "-"});
    t.waitForFinished(30000);
    const QString texto = QString::fromUtf8(t.readAllStandardOutput());
    EXPECT_TRUE(texto.contains("Padaria Central"));
    EXPECT_TRUE(texto.contains("120,75"));
    EXPECT_FALSE(texto.contains("Oficina Boa"));

    // Opened again, the design comes back as saved.
    TfrmGeradorRelatorios de(0, id, true);
    EXPECT_EQ(de.Consulta().Tabelas, QStringList({"CONTRIB", "NOTAS"}));
    EXPECT_EQ(de.Consulta().Criterios.size(), 1);
    EXPECT_NE(de.Relatorio().Elemento("soma"), nullptr);
}

TEST_P(GeradorTest, RestrictedDesignerShowsOnlyTheLayout) {
    TfrmGeradorRelatorios g(0, 0, false);
    QStringList abas;
    for (int i = 0; i < g.Abas()->count(); ++i) abas << g.Abas()->tabText(i);
    EXPECT_EQ(abas, QStringList({"Desenho", "Visualizar"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, GeradorTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
