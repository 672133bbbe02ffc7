#include "testdb.h"
#include "foundation/support/sessao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "registrosteste.h"
#include "relebanco.h"
#include "foundation/leitura/leituraprotegida.h"
#include "saidadeerros.h"
#include <gtest/gtest.h>
#include <optional>

using namespace testdb;

using namespace testrecords;

TEST(ProcuraSql, LookupBindsTheValue) {
    TSqlProcura s = TProcurarBD::SqlLookup(Dic(), "GRUPOUSUARIO", "GUS_CODIGO", 5, "", "", "", false);
    EXPECT_EQ(s.Linhas, QStringList({"SELECT ", "GUS_CODIGO", ",GUS_DESCRICAO", " FROM GRUPOUSUARIO", " WHERE GUS_CODIGO = :PRC_VALOR"}));
    EXPECT_EQ(s.Params.value("PRC_VALOR").typeId(), QMetaType::Int);
    s = TProcurarBD::SqlLookup(Dic(), "CADASTRO", "CAD_CNPJCPF", "12345678000195", "CAD_TIPOCADASTRO = :TIPO",
                               "", "CAD_RAZSOCIAL", false);
    EXPECT_EQ(s.Params.value("PRC_VALOR"), QVariant(QString("12345678000195")));
    EXPECT_EQ(s.Linhas.mid(s.Linhas.size() - 3),
              QStringList({" WHERE CAD_CNPJCPF = :PRC_VALOR", " AND CAD_TIPOCADASTRO = :TIPO", " ORDER BY CAD_RAZSOCIAL"}));
    s = TProcurarBD::SqlLookup(Dic(), "GRUPOUSUARIO", "", QVariant(), "", "INNER JOIN X ON 1 = 1", "", true);
    EXPECT_EQ(s.Linhas, QStringList({"SELECT ", "GRUPOUSUARIO.GUS_CODIGO", ",GRUPOUSUARIO.GUS_DESCRICAO", " FROM GRUPOUSUARIO",
                                     "INNER JOIN X ON 1 = 1"}));
}

TEST(ProcuraSql, FilterRowsWildcardsJoinsAndFirstSearch) {
    TProcurarBD p(&Dic());
    p.CriarConfigurarFormProcurar("usuarios");
    EXPECT_EQ(p.Titulo(), "Procurar Usuários");
    // Own columns then the parent's, without repeating GUS_CODIGO.
    EXPECT_EQ(p.GetFieldNome("gus_descricao"), "GRUPOUSUARIO0.GUS_DESCRICAO");
    EXPECT_EQ(p.GetFieldNome("GUS_CODIGO"), "USUARIOS.GUS_CODIGO");
    const int nome = p.IndiceCampo("USU_NOME"), cod = p.IndiceCampo("USU_CODIGO");
    auto filtro = [&](int campo, const QString &valor, const QString &op = "=", const QString &cond = "AND") {
        TFiltroProcura &f = p.AdicionaFiltro();
        f.Campo = QString::number(campo);
        f.Valor = valor;
        f.Operacao = op;
        f.Condicao = cond;
    };
    filtro(nome, "ana", "=", "OR");
    filtro(cod, "1a2");
    filtro(nome, "silva", "<>");
    TSqlProcura s = p.MontaSql();
    ASSERT_TRUE(s.Erro.isEmpty());
    EXPECT_TRUE(s.Linhas.contains("LEFT JOIN GRUPOUSUARIO GRUPOUSUARIO0 ON "));
    EXPECT_TRUE(s.Linhas.contains("GRUPOUSUARIO0.GUS_CODIGO = USUARIOS.GUS_CODIGO"));
    const int w = s.Linhas.indexOf("WHERE ( UPPER(USUARIOS.USU_NOME) LIKE :USUARIOS_USU_NOME ESCAPE '\\')");
    ASSERT_GE(w, 0) << s.Linhas.join("\n").toStdString();
    EXPECT_EQ(s.Linhas[w + 1], " OR (USUARIOS.USU_CODIGO =:USUARIOS_USU_CODIGO)");
    EXPECT_EQ(s.Linhas[w + 2], " AND UPPER(USUARIOS.USU_NOME) NOT LIKE :USUARIOS_USU_NOME3 ESCAPE '\\'");
    EXPECT_EQ(s.Linhas.last(), "ORDER BY USUARIOS.USU_NOME, USUARIOS.USU_CODIGO, USUARIOS.USU_NOME");
    EXPECT_EQ(s.Params.value("USUARIOS_USU_NOME").toString(), "%ANA%");
    EXPECT_EQ(s.Params.value("USUARIOS_USU_CODIGO").toLongLong(), 12);

    // The first search of an unchecked "Trazer Dados Automaticamente" shows nothing.
    p.Filtros.clear();
    p.Modo = 99;
    p.TrazDados = false;
    EXPECT_EQ(p.MontaSql().Linhas.last(), "WHERE 1 = 2");
    p.TrazDados = true;
    EXPECT_NE(p.MontaSql().Linhas.last(), "WHERE 1 = 2");
}

TEST(ProcuraSql, TextRuleByLengthAndBadValues) {
    TProcurarBD p(&Dic());
    p.CriarConfigurarFormProcurar("CADASTRO");
    const int cnpj = p.IndiceCampo("CAD_CNPJCPF");   // 14 characters
    struct { QString valor, padrao; } casos[] = {
        {"12345678000195", "12345678000195"}, {"1234567800019", "1234567800019%"}, {"123456780001", "%123456780001%"},
        {"12_4%", "%12\\_4\\%%"}};
    for (const auto &c : casos) {
        p.Filtros.clear();
        TFiltroProcura &f = p.AdicionaFiltro();
        f.Campo = QString::number(cnpj);
        f.Valor = c.valor;
        EXPECT_EQ(p.MontaSql().Params.value("CADASTRO_CAD_CNPJCPF").toString(), c.padrao) << c.valor.toStdString();
    }
    EXPECT_TRUE(p.MontaSql().Linhas.filter("JOIN").isEmpty());
    p.Filtros.clear();
    TFiltroProcura &f = p.AdicionaFiltro();
    f.Campo = QString::number(p.IndiceCampo("CAD_CODIBGE"));
    f.Valor = "abc";
    EXPECT_EQ(p.MontaSql().Erro, "É permitido somente números para o campo de pesquisa!");
}

// The grid layout's stored text: separators inside a title can't break it,
// and a damaged text gives what can be read of it.
TEST(ProcuraLayout, StoredTextRoundTripAndDamagedInput) {
    const QList<TColunaLayout> l = {{"CAD_RAZSOCIAL", 240, "Razão Social"}, {"CAD_CNPJCPF", 90, "CNPJ/CPF"}};
    const QString t = TProcurarBD::LayoutParaTexto(l);
    EXPECT_EQ(t, "CAD_RAZSOCIAL\t240\tRazão Social#CAD_CNPJCPF\t90\tCNPJ/CPF");
    EXPECT_EQ(TProcurarBD::TextoParaLayout(t), l);
    EXPECT_EQ(TProcurarBD::TextoParaLayout(TProcurarBD::LayoutParaTexto({{"CAD_UF", 20, "Nº #1\tUF"}})),
              QList<TColunaLayout>({{"CAD_UF", 20, "Nº  1 UF"}}));
    EXPECT_EQ(TProcurarBD::TextoParaLayout("##CAD_UF\tx#\t30\tSem campo#CAD_CIDADE"),
              QList<TColunaLayout>({{"CAD_UF", 0, ""}, {"CAD_CIDADE", 0, ""}}));
    EXPECT_TRUE(TProcurarBD::TextoParaLayout("").isEmpty());
}

class ProcurarBDTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        CriaTabelas(db->conn(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"}, true);
        Prompt().clear();
    }
    void TearDown() override {
        SetMainDatabase(nullptr);
        SessaoPrograma().CodUsuario = 0;
    }
    std::unique_ptr<Fresh> db;
};

TEST_P(ProcurarBDTest, HostileValuesFindExactlyTheirRows) {
    const QStringList nomes = {"O'Brien Serviços", "C:\\dados\\novo", "x' OR '1'='1", "100% certo", "a_b ltda",
                               "Comum Ltda", "'; DROP TABLE CADASTRO; --"};
    for (int i = 0; i < nomes.size(); ++i) InsereCadastro(db->conn(), QString("0000000000000%1").arg(i), nomes[i]);
    TProcurarBD p(&Dic(), &db->conn());
    for (int i = 0; i < nomes.size(); ++i) {
        p.CriarConfigurarFormProcurar("CADASTRO");
        TFiltroProcura &f = p.AdicionaFiltro();
        f.Campo = QString::number(p.IndiceCampo("CAD_RAZSOCIAL"));
        f.Valor = nomes[i];
        ASSERT_TRUE(p.MontaSqlProcura()) << Prompt().last().toStdString();
        p.QyProcura.BuscarTudo();
        ASSERT_EQ(p.QyProcura.LinhasLidas(), 1) << nomes[i].toStdString();
        EXPECT_EQ(p.QyProcura.AsString("CAD_RAZSOCIAL"), nomes[i]);
        // And the direct lookup by key.
        ASSERT_TRUE(p.ExecutarProcura("CADASTRO", "CAD_CNPJCPF", QString("0000000000000%1").arg(i), "", ""));
        EXPECT_EQ(p.QyProcura.AsString("CAD_RAZSOCIAL"), nomes[i]);
    }
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "CAD_CNPJCPF", "x' OR '1'='1", "", ""));
    EXPECT_EQ(Conta(db->conn(), "SELECT COUNT(*) FROM CADASTRO"), nomes.size());
}

// "Cancelar" in the wait window ends a search as the user's cancel, whatever
// reads it: the query's open gives that one type, the search tells it as
// information, holds nothing, and the next search reads again.
TEST_P(ProcurarBDTest, ACancelledSearchEndsAsTheUsersCancelToldAsInformation) {
    InsereCadastro(db->conn(), "00000000000001", "Nome 1");
    TProcurarBD p(&Dic(), &db->conn());
    p.CriarConfigurarFormProcurar("CADASTRO");
    p.TrazDados = true;
    {
        TLeituraCancelavel escopo;
        escopo.Cancela();
        try {
            p.QyProcura.Open({"SELECT * FROM CADASTRO"}, {});
            ADD_FAILURE() << "the search opened";
        } catch (const ETarefaCancelada &e) {
            EXPECT_EQ(e.Message(), MsgLeituraCancelada);
        }
        EXPECT_FALSE(p.MontaSqlProcura());
    }
    EXPECT_EQ(Prompt().texts(), QStringList{MsgLeituraCancelada});
    EXPECT_EQ(Prompt().shown.value(0).kind, "information");
    EXPECT_FALSE(p.QyProcura.Active());
    ASSERT_TRUE(p.MontaSqlProcura()) << Prompt().last().toStdString();
    p.QyProcura.BuscarTudo();
    EXPECT_EQ(p.QyProcura.LinhasLidas(), 1);
}

TEST_P(ProcurarBDTest, SavedFiltersBelongToUserAndTable) {
    TProcurarBD p(&Dic(), &db->conn());
    SessaoPrograma().CodUsuario = 1;
    p.CriarConfigurarFormProcurar("CADASTRO");
    TFiltroProcura &f = p.AdicionaFiltro();
    f.Campo = "3";
    f.Valor = "O'Brien";
    TFiltroProcura &g = p.AdicionaFiltro();
    g.Campo = "0";
    p.ExcluiFiltro(1);                 // added and removed in the same dialog: nothing stored
    p.GravaTipoProcura();
    EXPECT_TRUE(Prompt().shown.isEmpty()) << Prompt().last().toStdString();
    p.CriarConfigurarFormProcurar("CADASTRO");
    p.GravaTipoProcura();
    EXPECT_EQ(Conta(db->conn(), "SELECT COUNT(*) FROM REGPROCURA WHERE RGP_DESCRICAO = 'Busca padrão do sistema'"), 1);
    EXPECT_EQ(Conta(db->conn(), "SELECT COUNT(*) FROM REGPROCURADET"), 1);

    p.CriarConfigurarFormProcurar("CADASTRO");
    ASSERT_EQ(p.Filtros.size(), 1);
    EXPECT_EQ(p.Filtros[0].Valor, "O'Brien");
    EXPECT_EQ(p.Filtros[0].DBSTATUS, "ta_Consultando");
    ASSERT_EQ(p.TiposProcura.size(), 1);

    SessaoPrograma().CodUsuario = 2;              // another user sees none of them
    p.CriarConfigurarFormProcurar("CADASTRO");
    EXPECT_TRUE(p.Filtros.isEmpty());

    SessaoPrograma().CodUsuario = 1;              // change, then delete
    p.CriarConfigurarFormProcurar("CADASTRO");
    p.Filtros[0].Valor = "Outro";
    p.Filtros[0].DBSTATUS = "ta_Alterando";
    p.GravaTipoProcura();
    p.CriarConfigurarFormProcurar("CADASTRO");
    EXPECT_EQ(p.Filtros.value(0).Valor, "Outro");
    p.ExcluiFiltro(0);
    p.GravaTipoProcura();
    EXPECT_EQ(Conta(db->conn(), "SELECT COUNT(*) FROM REGPROCURADET"), 0);
}

// A code more digits long than its integer column takes is refused before
// any SQL, naming the field as the dictionary describes it, by the direct
// lookup as by the search dialog's filter; a code that fits is found.
TEST_P(ProcurarBDTest, ACodeItsColumnCannotHoldIsRefusedByNameBeforeAnySql) {
    InsereCadastro(db->conn(), "00000000000001", "Comum Ltda");
    TQuery u(&db->conn());
    u.SetText("UPDATE CADASTRO SET CAD_CODIBGE = 4205407");
    u.ExecSQL();
    TProcurarBD p(&Dic(), &db->conn());
    const QVariant grandes[] = {QString("42054074205407"), qlonglong(42054074205407), QString("99999999999999999999"),
                                qlonglong(4294967296LL + 4205407)};
    for (const QVariant &v : grandes) {
        SCOPED_TRACE(v.toString().toStdString());
        try {
            p.ExecutarProcura("CADASTRO", "CAD_CODIBGE", v, "", "");
            ADD_FAILURE() << "not refused; found " << p.QyProcura.LinhasLidas();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString("Valor '%1' inválido para o campo Cód. IBGE").arg(v.toString()));
        }
    }
    ASSERT_TRUE(p.ExecutarProcura("CADASTRO", "CAD_CODIBGE", QString("4205407"), "", ""));
    EXPECT_EQ(p.QyProcura.AsString("CAD_RAZSOCIAL"), "Comum Ltda");

    p.CriarConfigurarFormProcurar("CADASTRO");
    TFiltroProcura &f = p.AdicionaFiltro();
    f.Campo = QString::number(p.IndiceCampo("CAD_CODIBGE"));
    f.Valor = "42054074205407";
    Prompt().clear();
    EXPECT_FALSE(p.MontaSqlProcura());
    EXPECT_EQ(Prompt().texts(), QStringList{"Valor '42054074205407' inválido para o campo Cód. IBGE"});
}

// A worker kept for a connection (a search's, the session's) reads from
// the database that connection has now: not the one a connection dead at the
// same address had, nor the one it had before it was opened again.
TEST_P(ProcurarBDTest, AKeptWorkerReadsTheDatabaseItsConnectionHasNow) {
    Fresh outro(GetParam());
    execSql(db->conn(), "CREATE TABLE MARCA (M INTEGER)");
    execSql(db->conn(), "INSERT INTO MARCA (M) VALUES (1)");
    execSql(outro.conn(), "CREATE TABLE MARCA (M INTEGER)");
    execSql(outro.conn(), "INSERT INTO MARCA (M) VALUES (2)");
    std::optional<TConexao> lugar;   // each connection made here has the same address
    TResultadoProcura r;
    const auto marcas = [&] {
        r.SetDatabase(&*lugar);
        r.Open({"SELECT M FROM MARCA"}, {});
        const int daProcura = r.AsInteger("M");
        r.Close();
        const int daSessao = TTrabalhoBanco::DaSessao(*lugar).Executa([](TConexao &c) { return linhas(c, "SELECT M FROM MARCA"); }).value(0).toInt();
        return QString("%1/%2").arg(daProcura).arg(daSessao);
    };
    const auto abre = [&](TConexao &de) {
        lugar.reset();
        lugar.emplace();
        de.CloneTo(*lugar);
        lugar->Open();
    };
    abre(db->conn());
    EXPECT_EQ(marcas().toStdString(), "1/1");
    abre(outro.conn());
    EXPECT_EQ(marcas().toStdString(), "2/2");
    lugar->Close();
    db->conn().CloneTo(*lugar);
    lugar->Open();
    EXPECT_EQ(marcas().toStdString(), "1/1");
    r.SetDatabase(nullptr);
    lugar.reset();
}

// Searches let go of while their worker still holds an open query, one after
// another: each query goes on its worker's thread before that worker's
// connection closes, so the engine's client library sees no statement freed
// from another thread (PostgreSQL's says "arrived from server while idle",
// "Unable to free statement" when one does; a crash under load).
TEST_P(ProcurarBDTest, SearchesLetGoWhileTheirWorkerReadsFreeTheirQueryOnIt) {
    for (int i = 0; i < 60; ++i) InsereCadastro(db->conn(), QString("%1").arg(i, 14, 10, QChar('0')), QString("Nome %1").arg(i));
    TSaidaDeErros erros;
    for (int i = 0; i < 40; ++i) {
        {
            TResultadoProcura r(&db->conn());
            // Bound values: PostgreSQL's statement is kept prepared on its connection.
            r.Open({"SELECT CAD_CNPJCPF, CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_RAZSOCIAL LIKE :N ORDER BY CAD_CNPJCPF"},
                   {{"N", "Nome%"}});
            ASSERT_EQ(r.Buscar(3), 3);
            ASSERT_FALSE(r.TudoLido());
        }
        ASSERT_EQ(linhas(db->conn(), "SELECT COUNT(*) FROM CADASTRO"), QStringList{"60"});
    }
    EXPECT_EQ(erros.Texto().toStdString(), "");
}

// The first page read with the open, kept aside: whatever the size around
// that page, paging hands every row once and in order, the count and the end
// are right, and a Cancelar closes the search without losing what was read.
TEST_P(ProcurarBDTest, RowsReadAheadWithTheOpenComeOnceInOrder) {
    for (int i = 0; i < 205; ++i) InsereCadastro(db->conn(), QString("%1").arg(i, 14, 10, QChar('0')), QString("Nome %1").arg(i));
    const int pagina = TResultadoProcura::Pagina;
    for (const int total : {0, 1, pagina, pagina + 1, pagina + 2, 205}) {
        SCOPED_TRACE(total);
        TResultadoProcura r(&db->conn());
        r.Open({"SELECT CAD_CNPJCPF FROM CADASTRO WHERE CAD_CNPJCPF < :L ORDER BY CAD_CNPJCPF"},
               {{"L", QString("%1").arg(total, 14, 10, QChar('0'))}}, pagina);
        EXPECT_EQ(r.LinhasLidas(), std::min(total, 1));
        EXPECT_EQ(r.TudoLido(), total <= 1);
        EXPECT_EQ(r.Total(), total);
        int vieram = r.LinhasLidas();
        for (int n; (n = r.Buscar(7)) > 0;) {
            EXPECT_LE(n, 7);
            vieram += n;
        }
        EXPECT_TRUE(r.TudoLido());
        ASSERT_EQ(r.LinhasLidas(), total);
        ASSERT_EQ(vieram, total);
        for (int i = 0; i < total; ++i) ASSERT_EQ(r.Valor(i, 0).toString().toInt(), i);
    }
    TResultadoProcura r(&db->conn());
    r.Open({"SELECT CAD_CNPJCPF FROM CADASTRO ORDER BY CAD_CNPJCPF"}, {}, pagina);
    EXPECT_TRUE(r.GoTo(pagina));   // from what was read ahead
    {
        TLeituraCancelavel escopo;
        escopo.Cancela();
        EXPECT_THROW(r.GoTo(pagina + 1), ETarefaCancelada);
    }
    EXPECT_TRUE(r.TudoLido());
    EXPECT_EQ(r.LinhasLidas(), pagina + 1);
    EXPECT_EQ(r.Valor(pagina, 0).toString().toInt(), pagina);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcurarBDTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// A search while the server stops answering (a link that forwards nothing
// more): the thread waits in the job service's wait, whose Cancelar ends the
// search with a message as information; once the server answers again the
// same search reads every row, page after page.
TEST(ProcurarBDServidorParado, CancelarEndsTheSearchAndTheNextOneReadsEveryRow) {
    Fresh db(Engine::Postgres);
    CriaTabelas(db.conn(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"}, true);
    for (int i = 0; i < 30; ++i) InsereCadastro(db.conn(), QString("%1").arg(i, 14, 10, QChar('0')), QString("Nome %1").arg(i));
    TReleBanco rb(db.conn());
    TProcurarBD p(&Dic(), &rb.Conexao());
    p.CriarConfigurarFormProcurar("CADASTRO");
    p.TrazDados = true;
    Prompt().clear();
    const auto d = rb.Parado([&] { return p.MontaSqlProcura() ? QString("aberta") : QString("recusada"); });
    EXPECT_EQ(d.Mensagem, "recusada");
    EXPECT_EQ(Prompt().texts(), QStringList{MsgLeituraCancelada});
    EXPECT_EQ(Prompt().shown.value(0).kind, "information");
    EXPECT_LT(d.Ms, 15000);
    EXPECT_FALSE(p.QyProcura.Active());

    ASSERT_TRUE(p.MontaSqlProcura()) << Prompt().last().toStdString();
    EXPECT_EQ(p.QyProcura.Total(), 30);
    p.QyProcura.BuscarTudo();
    EXPECT_EQ(p.QyProcura.LinhasLidas(), 30);
    ASSERT_TRUE(p.QyProcura.GoTo(29));
    EXPECT_EQ(p.QyProcura.AsString("CAD_RAZSOCIAL").left(5), "Nome ");
}
