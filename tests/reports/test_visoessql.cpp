// Views over SQL on each engine: values always bound, details read per
// master row, column names found whatever case the engine gives them.
#include "relatorioteste.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "reports/execucaorel.h"
#include "reports/motor/definicaoxml.h"
#include "testdb.h"
#include "foundation/leitura/leituraprotegida.h"
#include "reports/funcoesrelatorio.h"
#include "foundation/logerro.h"
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

using namespace relteste;
using namespace testdb;


class VisoesSQL : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        execSql(c(), "CREATE TABLE NOTA (NOTA_ID INTEGER NOT NULL, CONTRIB VARCHAR(14), VALOR DOUBLE PRECISION, "
                     "EMISSAO DATE)");
        execSql(c(), "CREATE TABLE ITEM (NOTA_ID INTEGER NOT NULL, DESCR VARCHAR(40), VALOR DOUBLE PRECISION)");
        for (const char *s : {"INSERT INTO NOTA VALUES (1, '111', 10.5, '2026-01-05')",
                              "INSERT INTO NOTA VALUES (2, '111', 20.25, '2026-01-06')",
                              "INSERT INTO NOTA VALUES (3, '222', 5, '2026-02-01')",
                              "INSERT INTO ITEM VALUES (1, 'Consultoria', 7.5)",
                              "INSERT INTO ITEM VALUES (1, 'Projeto', 3)",
                              "INSERT INTO ITEM VALUES (3, 'Obra', 5)"})
            execSql(c(), s);
    }
    TConexao &c() { return db->conn(); }
    std::unique_ptr<Fresh> db;
};

TEST_P(VisoesSQL, MasterAndItemQueriesRunWithBoundValues) {
    TRelatorio r;
    r.Nome = "Notas";
    // A value that would break the statement were it pasted into the text.
    r.AdicionaVisao(TVisaoDados::Consulta("Notas",
                                          "SELECT NOTA_ID, CONTRIB, VALOR, EMISSAO FROM NOTA "
                                          "WHERE EMISSAO BETWEEN :DTINICIO AND :DTFINAL AND CONTRIB <> :NAO "
                                          "ORDER BY NOTA_ID",
                                          {{"DTINICIO", QDate(2026, 1, 1)}, {"DTFINAL", QDate(2026, 12, 31)},
                                           {"NAO", "x' OR '1'='1"}},
                                          &c()));
    auto sub = std::make_shared<TRelatorio>();
    TVisaoDados &itens = sub->AdicionaVisao(TVisaoDados::Consulta(
        "Itens", "SELECT DESCR, VALOR FROM ITEM WHERE NOTA_ID = :NOTA_ID ORDER BY DESCR", {}, &c()));
    itens.Mestre = "Notas";
    itens.Ligacoes = {{"NOTA_ID", "NOTA_ID"}};
    sub->Detalhe.Altura = 4;
    sub->Detalhe.Adiciona(TElemento::CampoTexto("descr", {0, 0, 40, 4}, "descr"));   // any case
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 10, 5}, "NOTA_ID"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("emissao", {10, 0, 25, 5}, "EMISSAO"));
    r.Detalhe.Adiciona(TElemento::Sub("itens", {40, 6, 80, 0}, sub));
    r.Sumario.Altura = 5;
    r.Sumario.Adiciona(TElemento::Calculado("total", {0, 0, 30, 5}, TTipoCalculo::Soma, "VALOR", TReinicio::Relatorio,
                                            {}, "#,##0.00"));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    EXPECT_EQ(doc.Textos(), (QStringList{"1", "05/01/2026", "Consultoria", "Projeto", "2", "06/01/2026", "3",
                                         "01/02/2026", "Obra", "35,75"}));
    EXPECT_EQ(TextosDe(doc, "emissao").size(), 3);
}

TEST_P(VisoesSQL, StoredViewThatWritesIsRefusedAndChangesNothing) {
    TRelatorio r;
    r.Nome = "Apaga";
    TVisaoDados &v = r.AdicionaVisao(TVisaoDados::Consulta("V", "DELETE FROM NOTA", {}, &c()));
    v.SomenteConsulta = true;
    r.Detalhe.Altura = 5;
    EXPECT_EQ(ErroDe(r), "A consulta da visão de dados \"V\" não é uma única instrução SELECT: "
                         "um relatório só pode ler dados.");
    TQuery q(&c());
    q.SetText("SELECT COUNT(*) FROM NOTA");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 3);
}

// A stored view runs one statement in a read-only transaction: whatever its
// text, the rows stay and the user is told why the report stopped.
TEST_P(VisoesSQL, StoredViewTextsCannotWrite) {
    const QString apaga = CriaFuncaoQueApaga(c(), "NOTA");
    const QString naoSelect = "A consulta da visão de dados \"V\" não é uma única instrução SELECT: "
                              "um relatório só pode ler dados.";
    // What reaches past the tables is refused before it runs, by name.
    const QString recusada = GetParam() == Engine::Postgres
                                 ? "Visão de dados \"V\": A consulta chama a função APAGA_TUDO, o que não é "
                                   "permitido em um relatório."
                                 : "Visão de dados \"V\": A consulta lê APAGA_TUDO, que não é uma tabela do programa.";
    const QString casos[][2] = {
        {"SELECT 1 AS X FROM NOTA --'\n; DELETE FROM NOTA WHERE NOTA_ID = 1; COMMIT; SELECT 2 AS X FROM NOTA",
         naoSelect},
        {"SELECT E'\\'' AS X FROM NOTA; DELETE FROM NOTA; COMMIT; SELECT 2 AS X FROM NOTA", naoSelect},
        {"SELECT 1 AS X FROM NOTA --'\n; CREATE TABLE SOBRA (A INTEGER); COMMIT;", naoSelect},
        {"WITH D AS (DELETE FROM NOTA RETURNING NOTA_ID) SELECT COUNT(*) AS X FROM D", naoSelect},
        {apaga, recusada},
    };
    auto roda = [&](const QString &sql) {
        TRelatorio r;
        r.Nome = "Apaga";
        // Read-only by default, not by a flag its loader sets.
        r.AdicionaVisao(TVisaoDados::Consulta("V", sql, {}, &c()));
        r.Detalhe.Altura = 5;
        r.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 10, 5}, "X"));
        return ErroDe(r);
    };
    // Under a wait window's cancel the statements run on a connection of
    // their own: the same texts get the same refusals.
    for (const bool cancelavel : {false, true}) {
        std::optional<TLeituraCancelavel> escopo;
        if (cancelavel) escopo.emplace();
        for (const auto &k : casos) EXPECT_EQ(roda(k[0]), k[1]) << k[0].toStdString() << " cancelavel " << cancelavel;
    }
    // Inside a transaction the caller holds: its own work goes on and is kept.
    {
        TTransacao t(c());
        execSql(c(), "INSERT INTO NOTA VALUES (4, '333', 1, '2026-03-01')");
        EXPECT_EQ(roda(apaga), recusada);
        execSql(c(), "INSERT INTO NOTA VALUES (5, '333', 1, '2026-03-02')");
        t.Commit();
    }
    EXPECT_EQ(linhas(c(), "SELECT COUNT(*) FROM NOTA"), QStringList{"5"});
    EXPECT_EQ(linhas(c(), "SELECT COUNT(*) FROM ITEM"), QStringList{"3"});
    EXPECT_FALSE(c().InTransaction());
    RemoveFuncaoQueApaga(c());
}

// A read the engine refuses stops the run with the reason in Portuguese; the
// engine's own text, which that message says was recorded, goes with the
// report's error to the error log (the row's detail and the file's line).
TEST_P(VisoesSQL, TheEnginesTextOfARefusedViewReachesTheErrorLog) {
    TRelatorio r;
    r.Nome = "Divide";
    r.AdicionaVisao(TVisaoDados::Consulta("V", "SELECT NOTA_ID / (NOTA_ID - NOTA_ID) AS X FROM NOTA", {}, &c()));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 10, 5}, "X"));
    const QRegularExpression motor("divi(de|sion) by zero", QRegularExpression::CaseInsensitiveOption);
    for (const bool cancelavel : {false, true}) {
        std::optional<TLeituraCancelavel> escopo;
        if (cancelavel) escopo.emplace();
        try {
            ExecutaRelatorio(r, Opcoes());
            ADD_FAILURE() << "sem erro";
        } catch (const std::exception &e) {
            const QString mensagem = LogErro::MensagemExcecao(e);
            EXPECT_TRUE(mensagem.startsWith(QString::fromUtf8(
                "Visão de dados \"V\": Erro na consulta do relatório: uma divisão por zero.")))
                << mensagem.toStdString();
            EXPECT_FALSE(mensagem.contains(motor)) << mensagem.toStdString();
            EXPECT_EQ(LogErro::ClasseExcecao(e), "ERelatorio");
            EXPECT_TRUE(LogErro::DetalheExcecao(e).contains(motor)) << LogErro::DetalheExcecao(e).toStdString();
            EXPECT_TRUE(LogErro::MensagemArquivo(e).contains(motor)) << LogErro::MensagemArquivo(e).toStdString();
        }
    }
    // The same read from the report's code, which does not catch its error;
    // an error the code caught leaves nothing for a later one.
    InstalaFuncoesRelatorio();
    TConexao *principal = GetDatabase();
    SetMainDatabase(&c());
    const QString le = "BuscaValorBancoDados('SELECT NOTA_ID / (NOTA_ID - NOTA_ID) AS X FROM NOTA', 'X')";
    for (const bool pega : {false, true}) {
        TRelatorio codigo;
        codigo.Nome = "Código";
        codigo.AdicionaVisao(TVisaoDados::Memoria("M", {"A"}, {{QVariant(1)}}));
        codigo.Detalhe.Altura = 5;
        codigo.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x")).EventoTexto =
            pega ? "try { " + le + "; } catch (e) {} throw new Error('outro');" : "return " + le + ";";
        try {
            ExecutaRelatorio(codigo, Opcoes());
            ADD_FAILURE() << "sem erro";
        } catch (const std::exception &e) {
            const QString mensagem = LogErro::MensagemExcecao(e);
            EXPECT_TRUE(mensagem.contains(pega ? "outro" : "uma divisão por zero")) << mensagem.toStdString();
            EXPECT_FALSE(mensagem.contains(motor)) << mensagem.toStdString();
            EXPECT_EQ(LogErro::MensagemArquivo(e).contains(motor), !pega) << LogErro::MensagemArquivo(e).toStdString();
        }
    }
    SetMainDatabase(principal);
}

// A stored view still running in the engine stops when the user cancels,
// whether the cancel comes from the caller's own events (as the wait
// window's button) or from another thread: the report is named and the
// connection reads on. Unstopped, the statement would run past the bound.
TEST_P(VisoesSQL, ACancelStopsAStoredViewRunningInTheEngine) {
    TRelatorio r;
    r.Nome = "Lenta";
    r.AdicionaVisao(TVisaoDados::Consulta("V", ConsultaLenta(GetParam(), "NOTA"), {}, &c()));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 10, 5}, "X"));
    for (const bool deOutraThread : {false, true}) {
        SCOPED_TRACE(deOutraThread ? "outra thread" : "eventos");
        TLeituraCancelavel escopo;
        QElapsedTimer relogio;
        relogio.start();
        {
            CancelaDepois cancela(escopo, 500, deOutraThread);
            EXPECT_EQ(ErroDe<ETarefaCancelada>(r), "Geração do relatório \"Lenta\" cancelada pelo usuário.");
        }
        EXPECT_LT(relogio.elapsed(), 20000);
        // A cancelled run reads nothing more.
        EXPECT_THROW(LeituraProtegida(c(), "SELECT NOTA_ID FROM NOTA"), ETarefaCancelada);
    }
    EXPECT_EQ(linhas(c(), "SELECT COUNT(*) FROM NOTA"), QStringList{"3"});

    // Report code reading the database stops the same way, naming the event.
    InstalaFuncoesRelatorio();
    TConexao *principal = GetDatabase();
    SetMainDatabase(&c());
    TRelatorio codigo;
    codigo.Nome = "Código";
    codigo.AdicionaVisao(TVisaoDados::Memoria("M", {"A"}, {{QVariant(1)}}));
    codigo.Detalhe.Altura = 5;
    codigo.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x")).EventoTexto =
        "return BuscaValorBancoDados('" + ConsultaLenta(GetParam(), "NOTA") + "', 'X');";
    {
        TLeituraCancelavel escopo;
        QObject contexto;
        QTimer::singleShot(500, &contexto, [&escopo] { escopo.Cancela(); });
        EXPECT_EQ(ErroDe<ETarefaCancelada>(codigo),
                  "Geração do relatório \"Código\" cancelada pelo usuário no evento texto do elemento \"r\".");
    }
    SetMainDatabase(principal);

    TLeituraCancelavel escopo;
    EXPECT_EQ(LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM NOTA").Linhas.value(0).value(0).toInt(), 3);
    // Inside the caller's transaction the read runs apart from it (the
    // reading role's connection, the helper process) and sees what is
    // committed, not the caller's row.
    {
        TTransacao t(c());
        execSql(c(), "INSERT INTO NOTA VALUES (4, '333', 1, '2026-03-01')");
        EXPECT_EQ(LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM NOTA").Linhas.value(0).value(0).toInt(), 3);
        EXPECT_TRUE(c().InTransaction());
        t.Rollback();
    }
}

// A stored template's view reads the program's tables and nothing else: a
// server function, a system catalogue or a sequence is refused by name, on
// either engine, before the statement reaches it.
TEST_P(VisoesSQL, StoredViewReachingPastTheTablesIsRefusedByName) {
    const char *casos[][2] = {
        // Aimed at no session: this server is shared.
        {"SELECT COUNT(pg_terminate_backend(pid)) AS X FROM pg_stat_activity WHERE pid = 0", "pg_terminate_backend"},
        {"SELECT pg_read_file('/etc/hostname') AS X FROM NOTA", "pg_read_file"},
        {"SELECT NOTA_ID AS X FROM NOTA WHERE set_config('role', 'postgres', true) IS NOT NULL", "set_config"},
        {"SELECT 1 AS X FROM RDB$DATABASE", "RDB$DATABASE"},
        {"SELECT COUNT(*) AS X FROM MON$ATTACHMENTS", "MON$ATTACHMENTS"},
        {"SELECT GEN_ID(G_NOTA, 1) AS X FROM NOTA", "GEN_ID"},
        {"SELECT UPPER((SELECT current_setting('data_directory'))) AS X FROM NOTA", "current_setting"},
    };
    for (const auto &k : casos) {
        TRelatorio r;
        r.Nome = "Alheia";
        r.AdicionaVisao(TVisaoDados::Consulta("V", QString::fromUtf8(k[0]), {}, &c()));
        r.Detalhe.Altura = 5;
        r.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 10, 5}, "X"));
        // As a stored template brings it.
        std::unique_ptr<TRelatorio> lido = DefinicaoDeXML(DefinicaoParaXML(r));
        lido->Visoes[0].Conexao = &c();
        const QString m = ErroDe(*lido);
        EXPECT_TRUE(m.startsWith("Visão de dados \"V\": A consulta ")) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(k[1]))) << k[0] << " -> " << m.toStdString();
    }
    EXPECT_EQ(linhas(c(), "SELECT COUNT(*) FROM NOTA"), QStringList{"3"});
}

// A view stops at the row limit with a message naming the view and the limit.
TEST_P(VisoesSQL, AViewPastTheRowLimitStopsNamingIt) {
    const int antes = LimiteLinhasLeituraProtegida;
    LimiteLinhasLeituraProtegida = 2;
    TRelatorio r;
    r.Nome = "Muitas";
    r.AdicionaVisao(TVisaoDados::Consulta("Notas", "SELECT NOTA_ID FROM NOTA", {}, &c()));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 10, 5}, "NOTA_ID"));
    EXPECT_EQ(ErroDe(r), "Visão de dados \"Notas\": A consulta passou do limite de 2 linhas e foi interrompida.");
    LimiteLinhasLeituraProtegida = 3;
    EXPECT_EQ(ErroDe(r), "sem erro");
    LimiteLinhasLeituraProtegida = antes;
}

// The names a stored criterion puts into the statement must be plain names
// the database knows; anything else stops the report before it runs.
TEST_P(VisoesSQL, StoredCriteriaNamesAreCheckedAgainstTheCatalogue) {
    TConexao *antes = GetDatabase();
    SetMainDatabase(&c());
    TRelatorio r;
    r.Nome = "Notas";
    r.AdicionaVisao(TVisaoDados::Consulta("Notas", "SELECT NOTA_ID FROM NOTA ORDER BY NOTA_ID"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 10, 5}, "NOTA_ID"));
    auto roda = [&](const QString &tabela, const QString &campo) {
        TCriterioRel k;
        k.TabelaAlias = tabela;
        k.Campo = campo;
        k.TipoDados = "dtInteger";
        k.Operador = TOperadorBusca::Maior;
        k.Valor = "1";
        const QByteArray modelo = GravaCriterios(DefinicaoParaXML(r), {{"Notas", {k}}});
        try {
            auto rel = PreparaRelatorioArmazenado(modelo, false, {}, {});
            return ExecutaRelatorio(*rel, Opcoes()).Textos().join(",");
        } catch (const ERelatorio &e) {
            return e.Message();
        }
    };
    EXPECT_EQ(roda("NOTA", "NOTA_ID"), "2,3");
    EXPECT_EQ(roda("NOTA", "NOTA_ID > 0 OR 1=1 OR NOTA_ID"),
              "O critério do relatório usa um nome de campo inválido: \"NOTA.NOTA_ID > 0 OR 1=1 OR NOTA_ID\".");
    EXPECT_EQ(roda("NOTA WHERE 1=1; DELETE FROM NOTA --", "NOTA_ID"),
              "O critério do relatório usa um nome de campo inválido: \"NOTA WHERE 1=1; DELETE FROM NOTA --.NOTA_ID\".");
    EXPECT_EQ(roda("NOTA", "NADA"), "O campo \"NOTA.NADA\" de um critério do relatório não existe no banco de dados.");
    EXPECT_EQ(roda("", "NADA"), "O campo \"NADA\" de um critério do relatório não existe no banco de dados.");
    EXPECT_EQ(linhas(c(), "SELECT COUNT(*) FROM NOTA"), QStringList{"3"});
    SetMainDatabase(antes);
}

INSTANTIATE_TEST_SUITE_P(Bancos, VisoesSQL, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<Engine> &i) { return engineName(i.param).toStdString(); });

// Event code runs on a thread of its own, and what it reads comes from the
// report's thread: the current rows of the master and detail views, the
// calculated values, the page, the database through the report functions
// and the prompt. The pages are the same as when it ran on the report's
// thread, and the run leaves no transaction open.
TEST_P(VisoesSQL, EventCodeReadsTheReportAndTheDatabase) {
    InstalaFuncoesRelatorio();
    TConexao *principal = GetDatabase();
    SetMainDatabase(&c());
    auto promptAntes = setPrompt(std::make_shared<ScriptedPrompt>());   // InputBox: cancelled, the default
    TRelatorio r;
    r.Nome = "Código";
    r.Script = "var lidos = 0;";
    r.AdicionaVisao(TVisaoDados::Consulta("Notas", "SELECT NOTA_ID, CONTRIB FROM NOTA ORDER BY NOTA_ID", {}, &c()));
    TVisaoDados &itens = r.AdicionaVisao(TVisaoDados::Consulta(
        "Itens", "SELECT DESCR FROM ITEM WHERE NOTA_ID = :NOTA_ID ORDER BY DESCR", {}, &c()));
    itens.Mestre = "Notas";
    itens.Ligacoes = {{"NOTA_ID", "NOTA_ID"}};
    r.Detalhe.Altura = 130;   // two rows a page
    r.Detalhe.Adiciona(TElemento::Calculado("conta", {0, 0, 10, 5}, TTipoCalculo::Contagem, {}, TReinicio::Relatorio));
    r.Detalhe.Adiciona(TElemento::Rotulo("info", {10, 0, 180, 5}, "x")).EventoTexto =
        "lidos++;\n"
        "return [Texto, Campo('NOTA_ID'), CampoVisao('Itens', 'DESCR'), Calculado('conta'), Pagina(), lidos,\n"
        "  BuscaValorBancoDados('SELECT COUNT(*) AS N FROM ITEM WHERE NOTA_ID = ' + Campo('NOTA_ID'), 'N'),\n"
        "  BuscaMemoBancoDados(\"SELECT CONTRIB FROM NOTA WHERE NOTA_ID = \" + Campo('NOTA_ID'), 'CONTRIB'),\n"
        "  InputBox('Título', 'Valor:', 'padrão')].join('|');";
    r.Detalhe.Adiciona(TElemento::Rotulo("par", {190, 0, 10, 5}, "par")).EventoVisivel =
        "return Campo('NOTA_ID') % 2 == 0;";
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    // The memo comes with its line break.
    EXPECT_EQ(TextosDe(doc, "info").join("\n").toStdString(), "x|1|Consultoria|1|1|1|2|111\r\n|padrão\n"
                                                               "x|2||2|1|2|0|111\r\n|padrão\n"
                                                               "x|3|Obra|3|1|3|1|222\r\n|padrão");
    EXPECT_EQ(TextosDe(doc, "par"), QStringList{"par"});
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_FALSE(c().InTransaction());
    // An error in what the code reads stops the run with that error.
    r.Detalhe.Elementos[1].EventoTexto = "return Campo('NADA');";
    EXPECT_EQ(ErroDe(r), "O campo \"NADA\" não existe nos dados do relatório \"Código\".");
    setPrompt(promptAntes);
    SetMainDatabase(principal);
}
