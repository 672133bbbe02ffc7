// The functions report code calls, exercised the way a report uses them:
// through the script engine under their registered names.
#include "notasrel.h"
#include "relatorioteste.h"
#include "foundation/db/transacao.h"
#include "reports/funcoesrelatorio.h"
#include "reports/funcoesrelatoriojs.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/apppaths.h"
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <gtest/gtest.h>

using esquema::exec;
using esquema::conta;

namespace {
// A script error becomes a string starting with "ERRO: " followed by the error's message, so tests
// compare failures and results alike as text. Any other value goes through toString, which gives
// booleans as "true" or "false" and numbers in script notation such as "2.68".
QString roda(QJSEngine &js, const QString &expressao) {
    const QJSValue v = js.evaluate(expressao);
    if (v.isError()) return "ERRO: " + v.property("message").toString();
    return v.toString();
}

// One row of an expression table: the script to evaluate and the expected text, both read as UTF-8
// by the tests that use it.
struct Caso {
    const char *expressao;
    const char *esperado;
};
} // namespace

TEST(FuncoesRelatorio, RegisteredInOrderWithCategoriesAndSignatures) {
    // The list order is asserted, so adding or moving a function shifts the indexes checked below.
    const auto &fs = FuncoesRelatorio();
    QStringList nomes, bd;
    for (const auto &f : fs) {
        nomes << f.nome;
        // Every function must be in one of exactly these two categories. The ones in
        // "Desenvolvimento BD" are collected so they can be compared as a list.
        if (f.categoria == "Desenvolvimento BD") bd << f.nome;
        else EXPECT_EQ(f.categoria, "Desenvolvimento") << f.nome.toStdString();
        // The declaration names the function it declares.
        EXPECT_TRUE(f.assinatura.startsWith("function " + f.nome)) << f.assinatura.toStdString();
    }
    EXPECT_EQ(nomes, QStringList({"Arredondamento", "PegaValorPorExtenso", "RetornaMesExtenso", "FormataCNPJCPF",
                                  "FormataCEP", "FormataFone", "FormataMinutosEmHoras", "FormataMinutosEmHoras2",
                                  "CalcVlrCorrigido", "GetQtMesesPeriodo", "BuscaValorCorrecao",
                                  "BuscaValorBancoDados", "BuscaMemoBancoDados", "GetPathApplicacaoSemBarra",
                                  "GetPathFileExists", "InputBox", "PegaValorPorExtensoSemMoeda", "AnsiUpperCase",
                                  "AnsiLowerCase", "ReplaceString", "FormataM2"}));
    EXPECT_EQ(bd, QStringList({"BuscaValorBancoDados", "BuscaMemoBancoDados", "FormataM2"}));
    // By the name list above, index 8 is CalcVlrCorrigido and index 19 is ReplaceString.
    EXPECT_EQ(fs[8].classe, "TCalculaValorCorrigido");
    EXPECT_EQ(fs[19].assinatura,
              "function ReplaceString( const TextoAntigo, NovoTexto : String; var TextoCompleto : String) : String;");

    // Unregistering takes every name away again.
    QJSEngine js;
    RegistraFuncoesRelatorio(js);
    EXPECT_TRUE(js.globalObject().property("FormataM2").isCallable());
    // Removing after registering must leave each registered name undefined on the global object,
    // not merely uncallable.
    RemoveFuncoesRelatorio(js);
    for (const auto &f : fs) EXPECT_TRUE(js.globalObject().property(f.nome).isUndefined()) << f.nome.toStdString();
}

TEST(FuncoesRelatorio, CaseTable) {
    testdb::TempHome home;
    QJSEngine js;
    RegistraFuncoesRelatorio(js);
    // Rounding -2.5 to 0 places gives -3, so halves round away from zero, and a request for 12
    // places stops at 10. FormataMinutosEmHoras drops the sign of -90 and lets hours pass two
    // digits, so 6000 minutes is 100:00. FormataMinutosEmHoras2 pads nothing and drops the
    // fraction of 90.4. Script Date months count from 0, so month 2 is March; counting from 2025
    // month 11 gives November, December, January and February, which is 4. A text date gives 0.
    const Caso casos[] = {
        {"Arredondamento(2.675, 2)", "2.68"},
        {"Arredondamento(-2.5, 0)", "-3"},
        {"Arredondamento(1.123456789012345, 12)", "1.123456789"},   // at most 10 places
        {"PegaValorPorExtenso(1)", "um real"},
        {"PegaValorPorExtenso(1234.56)", "um mil e duzentos e trinta e quatro reais, cinquenta e seis centavos"},
        {"PegaValorPorExtenso(0.01)", "um centavo de real"},
        {"PegaValorPorExtensoSemMoeda(2)", "dois "},
        {"RetornaMesExtenso(1)", "Janeiro"},
        {"RetornaMesExtenso(12)", "Dezembro"},
        {"RetornaMesExtenso(13)", ""},
        {"RetornaMesExtenso(0)", ""},
        {"FormataCNPJCPF('J', '11222333000181')", "11.222.333/0001-81"},
        {"FormataCNPJCPF('F', '52998224725')", "529.982.247-25"},
        {"FormataCEP('80010000')", "80010-000"},
        {"FormataFone('4133334444')", "(041) 3333-4444"},   // 10 digits: a '0' in front first
        {"FormataMinutosEmHoras(75)", "01:15"},
        {"FormataMinutosEmHoras(-90)", "01:30"},
        {"FormataMinutosEmHoras(6000)", "100:00"},
        {"FormataMinutosEmHoras2(75)", "1:15"},
        {"FormataMinutosEmHoras2(90.4)", "1:30"},
        {"GetQtMesesPeriodo(new Date(2026, 2, 15), 2026, 1)", "2"},    // Jan, Feb; March not counted
        {"GetQtMesesPeriodo(new Date(2026, 2, 15), 2026, 5)", "8"},    // 13 - 5
        {"GetQtMesesPeriodo(new Date(2026, 2, 15), 2025, 11)", "4"},
        {"GetQtMesesPeriodo('15/03/2025', 2026, 1)", "0"},
        {"AnsiUpperCase('ação é útil')", "AÇÃO É ÚTIL"},
        {"AnsiLowerCase('AÇÃO É ÚTIL')", "ação é útil"},
        {"ReplaceString('abcabc', 'b', 'x')", "axcaxc"},
        {"ReplaceString('abcABC', 'B', 'x')", "abcAxC"},   // case-sensitive
        {"InputBox('Título', 'Valor:', 'padrão')", "padrão"},   // cancelled
        {"GetPathFileExists('')", "false"},
        {"RetornaMesExtenso('x')", ""},
    };
    // setPrompt returns the prompt it replaces. With an empty ScriptedPrompt, InputBox acts as
    // cancelled and returns its default. The loop uses only EXPECT, so the restore below always
    // runs.
    auto anterior = setPrompt(std::make_shared<ScriptedPrompt>());
    for (const Caso &c : casos)
        EXPECT_EQ(roda(js, QString::fromUtf8(c.expressao)), QString::fromUtf8(c.esperado)) << c.expressao;
    setPrompt(anterior);
}

TEST(FuncoesRelatorio, CorrectedAmountFormatAndDaysLate) {
    const QDateTime agora(QDate(2026, 3, 11), QTime(12, 0));
    const QDateTime venc(QDate(2026, 3, 1), QTime(12, 0));
    // 10 days × 1,50 + 1000 × 2 % = 1.035,00
    EXPECT_EQ(FuncaoRel::CalcVlrCorrigido(1000, 1.5, 2, venc, agora), "$1.035,00");
    EXPECT_EQ(FuncaoRel::CalcVlrCorrigido(1000, 1.5, 2, agora.addDays(3), agora), "$1.000,00");   // not late
    EXPECT_EQ(FuncaoRel::CalcVlrCorrigido(-10, 0, 0, venc, agora), "($10,00)");

    // A script date and a day count both reach the routine.
    QJSEngine js;
    RegistraFuncoesRelatorio(js);
    // With both rates zero the lateness adds nothing, so this line only shows that a script Date
    // is accepted.
    EXPECT_EQ(roda(js, "CalcVlrCorrigido(1000, 0, 0, new Date(2000, 0, 1))"), "$1.000,00");
    // A plain number is read as a day count whose fraction is the time of day, so the .5 gives
    // 12:00.
    EXPECT_EQ(TFuncoesRelatorioJS::dataHora(js.toScriptValue(46082.5)), QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    // A text that is not a date throws a script error that names the text.
    EXPECT_EQ(roda(js, "CalcVlrCorrigido(1000, 0, 0, 'ontem')"), "ERRO: 'ontem' não é uma data válida.");
}

TEST(FuncoesRelatorio, AnswersTheInputBoxAndTestsFiles) {
    testdb::TempHome home;
    // The scripted prompt answers "42" and records what it showed, which is the caption, '|' and
    // the prompt joined together.
    auto p = std::make_shared<ScriptedPrompt>();
    p->inputs << "42";
    auto anterior = setPrompt(p);
    QJSEngine js;
    RegistraFuncoesRelatorio(js);
    EXPECT_EQ(roda(js, "InputBox('Parâmetro', 'Informe o ano:', '2026')"), "42");
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].text, "Parâmetro|Informe o ano:");
    setPrompt(anterior);

    const QString pasta = roda(js, "GetPathApplicacaoSemBarra()");
    EXPECT_FALSE(pasta.endsWith('/'));
    const QString arquivo = QDir(home.path()).filePath("x.txt");
    // Opening the file for writing creates it empty, and the temporary QFile closes it when it is
    // destroyed at the end of the statement.
    QFile(arquivo).open(QIODevice::WriteOnly);
    js.globalObject().setProperty("arquivo", arquivo);
    js.globalObject().setProperty("pasta", home.path());
    EXPECT_EQ(roda(js, "GetPathFileExists(arquivo)"), "true");
    EXPECT_EQ(roda(js, "GetPathFileExists(pasta)"), "false");   // a folder is no file
    EXPECT_EQ(roda(js, "GetPathFileExists(arquivo + '.naoha')"), "false");
}

TEST(FuncoesRelatorio, SplitsTheAreasText) {
    // Pieces are split on "-_". A lone '-' or '_' inside a piece is dropped, so "1-0_0" becomes
    // "100", and a trailing separator adds no empty piece.
    EXPECT_EQ(FuncaoRel::PedacosM2("120,50-_80,00-_45"), QStringList({"120,50", "80,00", "45"}));
    EXPECT_EQ(FuncaoRel::PedacosM2("1-0_0-_2"), QStringList({"100", "2"}));
    EXPECT_EQ(FuncaoRel::PedacosM2("10-_"), QStringList({"10"}));
}

// ---- the functions that read the database ----

class FuncoesRelatorioBD : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // Registering in SetUp gives every test of the fixture the functions on js. Cities 1 to 3
        // are the rows that the queries below count and read.
        RegistraFuncoesRelatorio(js);
        exec(c(), "INSERT INTO CIDADE VALUES (1, 'CURITIBA', 'PR')");
        exec(c(), "INSERT INTO CIDADE VALUES (2, 'LONDRINA', 'PR')");
        exec(c(), "INSERT INTO CIDADE VALUES (3, 'MARINGA', 'PR')");
    }
    void TearDown() override {
        // Only the tables a test created are dropped, so tests that created none skip the DROP.
        // LiberaListaTabelas follows the drops, just as it follows the creates in
        // OtherProductsTablesAbsentOrPresent.
        for (const char *t : {"UNIDADEAVALIACAO", "MOEDA", "MOVINDICES", "PARAMETRO"})
            if (TabelaCriadaBanco(&c(), t)) exec(c(), QString("DROP TABLE ") + t);
        LiberaListaTabelas();
        BancoTeste::TearDown();
    }
    // The :: prefix reaches the namespace function, which this member of the same name would
    // otherwise hide.
    QString roda(const QString &e) { return ::roda(js, e); }
    QJSEngine js;
};

TEST_P(FuncoesRelatorioBD, ReadsAValueAndAMemo) {
    // A NULL value and a missing row both give an empty string. Lower case, leading spaces and a
    // trailing semicolon are accepted, and the first row is returned. The memo form puts "\r\n"
    // after every row, including the last, and gives an empty string when there are no rows. A
    // WITH query counts as one SELECT.
    const Caso casos[] = {
        {"BuscaValorBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO = 2', 'CID_DESCRICAO')", "LONDRINA"},
        {"BuscaValorBancoDados('SELECT CAST(NULL AS VARCHAR(10)) AS X FROM CIDADE WHERE CID_CODIGO = 3', 'X')", ""},
        {"BuscaValorBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO = 9', 'CID_DESCRICAO')", ""},    // no row
        {"BuscaValorBancoDados('  select cid_descricao from cidade order by cid_codigo;', 'CID_DESCRICAO')", "CURITIBA"},
        {"BuscaMemoBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO < 3 ORDER BY CID_CODIGO', "
         "'CID_DESCRICAO')",
         "CURITIBA\r\nLONDRINA\r\n"},
        {"BuscaMemoBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO > 9', 'CID_DESCRICAO')", ""},
        {"BuscaValorBancoDados('WITH C AS (SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO = 1) SELECT CID_DESCRICAO "
         "FROM C', 'CID_DESCRICAO')",
         "CURITIBA"},
    };
    for (const Caso &k : casos) EXPECT_EQ(roda(k.expressao), QString::fromUtf8(k.esperado)) << k.expressao;
}

// A single value fetches one row: the third row, whose value the engine
// cannot compute, is never read.
TEST_P(FuncoesRelatorioBD, ASingleValueFetchesOneRow) {
    // Without ORDER BY, the first row (code 1) gives 10 / 2 = 5. The memo form reads on to code 3,
    // whose divisor is 0, and fails.
    EXPECT_EQ(roda("BuscaValorBancoDados('SELECT 10 / (3 - CID_CODIGO) AS X FROM CIDADE', 'X')"), "5");
    EXPECT_TRUE(roda("BuscaMemoBancoDados('SELECT 10 / (3 - CID_CODIGO) AS X FROM CIDADE', 'X')").startsWith("ERRO: "));
}

// Template text never changes the database: one statement runs, read-only,
// and a clear Portuguese error stops the report's code.
TEST_P(FuncoesRelatorioBD, RunsOnlyOneReadingStatement) {
    // The statement calls a database function that deletes from CIDADE, and the refusal text
    // differs by engine.
    const QString apaga = relteste::CriaFuncaoQueApaga(c(), "CIDADE");
    const QString umSelect = QString::fromUtf8("ERRO: Somente uma instrução SELECT é permitida.");
    // What reaches past the tables is refused before it runs, by name.
    const QString recusada = QString::fromUtf8(
        GetParam() == testdb::Engine::Postgres
            ? "ERRO: A consulta chama a função APAGA_TUDO, o que não é permitido em um relatório."
            : "ERRO: A consulta lê APAGA_TUDO, que não é uma tabela do programa.");
    // Each case either writes or chains several statements. The two that hide a quote in a comment
    // or escape it as E'\'' check that the statement is split where the database itself would
    // split it.
    const QString casos[][2] = {
        {"BuscaValorBancoDados('DELETE FROM CIDADE', 'X')", umSelect},
        {"BuscaMemoBancoDados('SELECT CID_DESCRICAO FROM CIDADE; DELETE FROM CIDADE', 'CID_DESCRICAO')", umSelect},
        {"BuscaValorBancoDados('UPDATE CIDADE SET CID_DESCRICAO = NULL', 'X')", umSelect},
        // A quote inside a comment, an escaped quote, a COMMIT in the middle.
        {"BuscaValorBancoDados('SELECT 1 AS X FROM CIDADE --\\'\\n; DELETE FROM CIDADE WHERE CID_CODIGO = 1; "
         "COMMIT; SELECT 2 AS X FROM CIDADE', 'X')",
         umSelect},
        {"BuscaValorBancoDados('SELECT E\\'\\\\\\'\\' AS X FROM CIDADE; DELETE FROM CIDADE; COMMIT; "
         "SELECT 2 AS X FROM CIDADE', 'X')",
         umSelect},
        {"BuscaValorBancoDados('CREATE TABLE SOBRA (A INTEGER); COMMIT;', 'X')", umSelect},
        {"BuscaValorBancoDados('" + apaga + "', 'X')", recusada},
        {"BuscaMemoBancoDados('" + apaga + "', 'X')", recusada},
    };
    for (const auto &k : casos) EXPECT_EQ(roda(k[0]), k[1]) << k[0].toStdString();
    // Only Postgres runs this case: a DELETE inside a WITH is refused even though the statement
    // begins as a query.
    if (GetParam() == testdb::Engine::Postgres) {
        EXPECT_EQ(roda("BuscaValorBancoDados('WITH D AS (DELETE FROM CIDADE RETURNING CID_DESCRICAO) SELECT "
                       "COUNT(*) AS N FROM D', 'N')"),
                  umSelect);
    }
    EXPECT_TRUE(roda("BuscaValorBancoDados('SELECT NADA FROM CIDADE', 'NADA')").startsWith("ERRO: "));
    EXPECT_TRUE(roda("BuscaValorBancoDados('SELECT CID_DESCRICAO FROM CIDADE', 'OUTRA')").startsWith("ERRO: "));
    // None of the refused or failed statements left a change, a created table or an open
    // transaction behind.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 3);
    EXPECT_FALSE(TabelaCriadaBanco(&c(), "SOBRA"));
    EXPECT_FALSE(c().InTransaction());
    // The connection still works after the refused and failed statements.
    EXPECT_EQ(roda("BuscaValorBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO = 1', 'CID_DESCRICAO')"),
              "CURITIBA");

    // Inside a transaction the caller holds: refused the same way, and the
    // caller's work goes on writing and is kept.
    {
        // Inside the caller's transaction the function counts 3 rows and does not see the
        // uncommitted CASCAVEL. After the commit, both inserts made around the refused call are
        // kept, which gives 5.
        TTransacao t(c());
        exec(c(), "INSERT INTO CIDADE VALUES (4, 'CASCAVEL', 'PR')");
        EXPECT_EQ(roda("BuscaValorBancoDados('" + apaga + "', 'X')"), recusada);
        // It reads apart from it (the reading role's connection, the helper
        // process) what is committed.
        EXPECT_EQ(roda("BuscaValorBancoDados('SELECT COUNT(*) AS N FROM CIDADE', 'N')"), "3");
        exec(c(), "INSERT INTO CIDADE VALUES (5, 'TOLEDO', 'PR')");
        t.Commit();
    }
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 5);
    relteste::RemoveFuncaoQueApaga(c());
}

// A statement that runs too long is stopped with a message; the connection
// goes on. Only the outcome is asserted: the time limit is the program's.
TEST_P(FuncoesRelatorioBD, ALongStatementStopsAtTheTimeLimit) {
    // The limit is a global, so it is saved, shortened and put back to leave the program's value
    // for later tests. EXPECT does not stop the test, so the restore is reached.
    const int antes = LimiteLeituraProtegidaMs;
    LimiteLeituraProtegidaMs = 300;
    const QString lenta = relteste::ConsultaLenta(GetParam(), "CIDADE");
    EXPECT_EQ(roda("BuscaValorBancoDados('" + lenta + "', 'X')"),
              QString::fromUtf8("ERRO: A consulta passou do tempo limite de 1 segundo e foi interrompida."));
    LimiteLeituraProtegidaMs = antes;
    // A normal read after the timeout shows the connection is still usable.
    EXPECT_EQ(roda("BuscaValorBancoDados('SELECT CID_DESCRICAO FROM CIDADE WHERE CID_CODIGO = 2', 'CID_DESCRICAO')"),
              "LONDRINA");
}

// The tables of the municipal finance schema are not ours: without them the
// two functions stop with a message naming the table.
TEST_P(FuncoesRelatorioBD, OtherProductsTablesAbsentOrPresent) {
    EXPECT_EQ(roda("FormataM2('10-_20', 1, 5, 2026)"),
              QString::fromUtf8("ERRO: A função FormataM2 precisa da tabela UNIDADEAVALIACAO, que não existe neste "
                                "banco de dados."));
    // Text with no digit returns empty before the missing table is checked.
    EXPECT_EQ(roda("FormataM2('sem área', 1, 5, 2026)"), "");   // no digit: nothing to look up
    EXPECT_EQ(roda("BuscaValorCorrecao('UFM', 100, new Date(2026, 0, 1))"),
              QString::fromUtf8("ERRO: A função BuscaValorCorrecao precisa da tabela MOEDA, que não existe neste "
                                "banco de dados."));

    // Property 5 has units 1 and 3 active, unit 2 cancelled in 2025 and unit 4 cancelled in 2027.
    // Unit 1 of property 6 must not count for property 5.
    exec(c(), "CREATE TABLE UNIDADEAVALIACAO (IMO_CODIGO INTEGER, UNA_NRUNIDADE INTEGER, UNA_DTCANCELAMENTO DATE)");
    exec(c(), "INSERT INTO UNIDADEAVALIACAO VALUES (5, 3, NULL)");
    exec(c(), "INSERT INTO UNIDADEAVALIACAO VALUES (5, 1, NULL)");
    exec(c(), "INSERT INTO UNIDADEAVALIACAO VALUES (5, 2, :P1)", {QDate(2025, 6, 1)});   // cancelled before 2026
    exec(c(), "INSERT INTO UNIDADEAVALIACAO VALUES (5, 4, :P1)", {QDate(2027, 2, 1)});   // cancelled later
    exec(c(), "INSERT INTO UNIDADEAVALIACAO VALUES (6, 1, NULL)");
    LiberaListaTabelas();
    // The unit's position among the property's units still active in the year, ordered by number,
    // picks the piece. In 2026 the active units are 1, 3 and 4, so unit 3 is second (20) and unit
    // 4 is third (30). In 2024 unit 2 is also active and is second (20). Two pieces have no third,
    // and unit 9 is not one of property 5's, so both of those give an empty string.
    const Caso m2[] = {
        {"FormataM2('10,5-_20-_30-_40', 1, 5, 2026)", "10,5"},
        {"FormataM2('10,5-_20-_30-_40', 3, 5, 2026)", "20"},   // unit 2 is gone in 2026: unit 3 is second
        {"FormataM2('10,5-_20-_30-_40', 4, 5, 2026)", "30"},
        {"FormataM2('10,5-_20-_30-_40', 2, 5, 2024)", "20"},   // in 2024 unit 2 still counts
        {"FormataM2('10,5-_20', 4, 5, 2026)", ""},             // fewer pieces than the position
        {"FormataM2('10,5-_20', 9, 5, 2026)", ""},             // not a unit of the property
    };
    for (const Caso &k : m2) EXPECT_EQ(roda(k.expressao), QString::fromUtf8(k.esperado)) << k.expressao;

    exec(c(), "CREATE TABLE MOEDA (MOD_CODIGO VARCHAR(10))");
    exec(c(), "CREATE TABLE MOVINDICES (MOD_CODIGO VARCHAR(10), MOV_DATA DATE, MOV_VLRALIQUOTA DOUBLE PRECISION)");
    exec(c(), "CREATE TABLE PARAMETRO (MOD_CODCORRECAO VARCHAR(10))");
    exec(c(), "INSERT INTO MOEDA VALUES ('UFM')");
    exec(c(), "INSERT INTO MOVINDICES VALUES ('UFM', :P1, 2.0)", {QDate(2025, 12, 1)});
    exec(c(), "INSERT INTO MOVINDICES VALUES ('UFM', :P1, 2.5)", {QDate(2026, 2, 1)});
    LiberaListaTabelas();
    // 2,5 × 100 / 2,0 − 100 = 25
    EXPECT_EQ(FuncaoRel::BuscaValorCorrecao("UFM", 100, QDate(2026, 1, 1), QDate(2026, 3, 1)), "25,00");
}

// Runs every test of the fixture once per engine that testdb::engines() returns, naming each run
// with esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, FuncoesRelatorioBD, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
