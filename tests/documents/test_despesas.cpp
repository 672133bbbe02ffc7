#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/despesascontrole.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;

TEST(PisoAno, RaisesOnlyWholeYearsBelowTheFloor) {
    const std::pair<int, int> casos[] = {{1750, 1899}, {175, 175}, {1898, 1899}, {1899, 1899}, {2026, 2026},
                                         {1, 1},       {1000, 1899}};
    for (const auto &[digitado, fica] : casos) EXPECT_EQ(PisoAno(digitado), fica) << digitado;
}

class DespesasTela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        bd = std::make_unique<TCadDespesasBD>(&c(), dic());
        tela = std::make_unique<TCadDespesasControle>(*bd);
        tela->Foco = [this](TFocoDEA f) { focos << f; };
    }
    // Taxpayer and year typed, each box left in turn.
    void abre(TCadDespesasControle &t, int ano) {
        t.FormShow();
        t.contribuinte = CONTRIB;
        t.medCnpjCpfExit();
        t.ano = QString::number(ano);
        t.edtAnoExit();
    }
    void linhaGravada(int ano, const QString &protocolo) {
        exec(c(), "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, "
                  "DEA_FUNCATIVOSINI, DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, "
                  "DEA_VLRCAPITALSOCIAL, PTL_PROTOCOLORECEB) VALUES (:P1, :P2, 10.5, 20, 3, 4, 5, 6, 7, 8, :P3)",
             {CONTRIB, ano, protocolo.isEmpty() ? QVariant() : QVariant(protocolo)});
    }
    QString coluna(const char *col, int ano) {
        return valor(c(), QStringLiteral("SELECT %1 FROM DECLARACAOANUAL WHERE CAD_CNPJCPF = :P1 AND DEA_ANO = :P2")
                              .arg(QLatin1String(col)),
                     {CONTRIB, ano})
            .toString()
            .trimmed();
    }
    std::unique_ptr<TCadDespesasBD> bd;
    std::unique_ptr<TCadDespesasControle> tela;
    QList<TFocoDEA> focos;
};

TEST_P(DespesasTela, RecordsANewYearAndShowsAStoredOne) {
    abre(*tela, 2025);
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->razaoPrestador, "ACME SERVICOS");
    tela->figuras[TCadDespesasControle::Receita] = 123456;
    tela->figuras[TCadDespesasControle::FuncIni] = 1270;   // 12,7 employees
    tela->figuras[TCadDespesasControle::CapitalSocial] = 99;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRRECEITA FROM DECLARACAOANUAL").toDouble(), 1234.56);
    EXPECT_EQ(coluna("DEA_FUNCATIVOSINI", 2025), "12");
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRCAPITALSOCIAL FROM DECLARACAOANUAL").toDouble(), 0.99);

    // Another window on the stored taxpayer-year shows it; a new year keeps
    // taxpayer and name with every figure 0.
    TCadDespesasBD bd2(&c(), dic());
    TCadDespesasControle outra(bd2);
    abre(outra, 2025);
    EXPECT_EQ(outra.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(outra.figuras[TCadDespesasControle::Receita], 123456);
    EXPECT_EQ(outra.figuras[TCadDespesasControle::FuncIni], 1200);
    outra.ano = "2026";
    outra.edtAnoExit();
    EXPECT_EQ(outra.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(outra.contribuinte, CONTRIB);
    EXPECT_EQ(outra.razaoPrestador, "ACME SERVICOS");
    EXPECT_EQ(outra.figuras, (std::array<qint64, TCadDespesasControle::QtFiguras>{}));
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join("|").toStdString();
}

TEST_P(DespesasTela, SaveChecksInTheirOrder) {
    linhaGravada(2025, {});
    struct Caso {
        QString contribuinte, ano;
        QString mensagem;
        TFocoDEA foco;
    } casos[] = {
        {"", "", msgDEA::ObrigContribuinte, TFocoDEA::Contribuinte},
        {CONTRIB, " ", msgDEA::ObrigAno, TFocoDEA::Ano},
        {CONTRIB, "2025", msgDEA::JaCadastrado, TFocoDEA::Nenhum},
    };
    for (const Caso &k : casos) {
        tela->Cadastro().Novo();
        // Typed without leaving the boxes: the save itself must refuse.
        tela->contribuinte = k.contribuinte;
        tela->ano = k.ano;
        focos.clear();
        p->clear();
        // The duplicate is reached only when the look-up before the save is
        // skipped: the record cycle of a tool calls the hooks directly.
        EXPECT_THROW(tela->antesDeGravar(), EAbort) << k.mensagem.toStdString();
        EXPECT_EQ(p->last(), k.mensagem);
        EXPECT_EQ(focos.value(0, TFocoDEA::Nenhum), k.foco);
        tela->Cadastro().Cancelar();
    }
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 1);

    // Through the window's cycle the typed duplicate shows the stored row
    // instead of a second one.
    tela->Cadastro().Novo();
    tela->contribuinte = CONTRIB;
    tela->ano = "2025";
    tela->Gravar();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 1);
}

TEST_P(DespesasTela, ATransmittedRowAsksBeforeAChangeOrADeleteAndKeepsItsProtocol) {
    linhaGravada(2025, "PROT9");
    abre(*tela, 2025);
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);

    // No: the row stays as stored.
    p->answers = {PromptAnswer::No};
    tela->Cadastro().SetFTipoAcao(ta_Alterando);
    EXPECT_NE(tela->FTipoAcao(), ta_Alterando);
    EXPECT_EQ(p->last(), msgDEA::AlterarTransmitido);

    // Yes: the change is saved and the protocol kept; no protocol row is touched.
    p->answers = {PromptAnswer::Yes};
    tela->Cadastro().SetFTipoAcao(ta_Alterando);
    ASSERT_EQ(tela->FTipoAcao(), ta_Alterando);
    tela->figuras[TCadDespesasControle::Despesa] = 5000;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL").toDouble(), 50.0);
    EXPECT_EQ(coluna("PTL_PROTOCOLORECEB", 2025), "PROT9");
    EXPECT_EQ(coluna("DEA_FUNCATIVOSFIM", 2025), "4");

    // Delete: No keeps the row, Yes (then the base's own question) removes it.
    p->answers = {PromptAnswer::No};
    EXPECT_FALSE(tela->Excluir());
    EXPECT_EQ(p->last(), msgDEA::ExcluirTransmitido);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 1);
    p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    EXPECT_TRUE(tela->Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 0);
}

// Two clerks change the same figure of a delivered year: the row keeps its
// protocol through the first save, so only the guard on what the second
// read tells his save from a send's stamp. The second is refused and the
// first's figure stays.
TEST_P(DespesasTela, TwoClerksOnADeliveredYearRefuseTheSecondSave) {
    linhaGravada(2025, "PROT9");
    auto conexaoB = esquema::OutraConexao(GetParam());
    TCadDespesasBD bdB(conexaoB.get(), dic());
    TCadDespesasControle telaB(bdB);
    abre(*tela, 2025);
    abre(telaB, 2025);
    for (TCadDespesasControle *t : {tela.get(), &telaB}) {
        p->answers = {PromptAnswer::Yes};   // change the delivered year
        t->Cadastro().SetFTipoAcao(ta_Alterando);
        ASSERT_EQ(t->FTipoAcao(), ta_Alterando);
    }
    tela->figuras[TCadDespesasControle::Despesa] = 5000;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(coluna("PTL_PROTOCOLORECEB", 2025), "PROT9");
    p->clear();
    telaB.figuras[TCadDespesasControle::Despesa] = 7000;
    EXPECT_FALSE(telaB.Gravar());
    ASSERT_FALSE(p->texts().isEmpty());
    EXPECT_EQ(p->texts().first(), MsgTemplate::JaAlterado) << p->texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL").toDouble(), 50.0);
    EXPECT_EQ(coluna("PTL_PROTOCOLORECEB", 2025), "PROT9");
}

// Below the window (the taxpayer register writes these rows too): a clerk
// whose read is stale saves one figure of the year. What happened since his
// read decides: a send's stamp alone is taken; the row's protocol changed
// with anything else, or outdated, is another user's change and his save
// writes nothing, even where the figure he changed was left alone.
TEST_P(DespesasTela, AStaleSaveOverTheYearsStoredProtocolIsRefusedUnlessOnlyASendStampedIt) {
    const QString anual = QStringLiteral("SELECT DEA_VLRDESPESA, DEA_VLRATIVO, PTL_PROTOCOLORECEB FROM DECLARACAOANUAL");
    struct Caso {
        const char *nome, *protocoloLido, *depois;
        bool grava;
        QString fica;   // the row afterwards: expense, assets, protocol
    } casos[] = {
        {"a send stamped it", nullptr, "UPDATE DECLARACAOANUAL SET PTL_PROTOCOLORECEB = 'PROT2'", true, "70|5|PROT2"},
        {"another clerk's figure and a send", nullptr,
         "UPDATE DECLARACAOANUAL SET DEA_VLRATIVO = 55, PTL_PROTOCOLORECEB = 'PROT2'", false, "20|55|PROT2"},
        {"a new send over another clerk's figure", "PROT9",
         "UPDATE DECLARACAOANUAL SET DEA_VLRATIVO = 55, PTL_PROTOCOLORECEB = 'PROT2'", false, "20|55|PROT2"},
        {"the delivery outdated", "PROT9", "UPDATE DECLARACAOANUAL SET PTL_PROTOCOLORECEB = '.'", false, "20|5|."},
    };
    auto conexaoB = esquema::OutraConexao(GetParam());
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        exec(c(), "DELETE FROM DECLARACAOANUAL");
        linhaGravada(2025, QString::fromLatin1(k.protocoloLido));
        TCadDespesasBD bdB(conexaoB.get(), dic());
        ASSERT_TRUE(bdB.Consultar(QStringLiteral("CAD_CNPJCPF"), CONTRIB, QStringLiteral("DEA_ANO = :DEA_ANO"), QString(),
                                  {{QStringLiteral("DEA_ANO"), 2025}}));
        exec(c(), QString::fromLatin1(k.depois));
        p->clear();
        bdB.Anual(0)->SetFStatus(ta_Alterando);
        bdB.Anual(0)->setDEA_VLRDESPESA(70);
        EXPECT_EQ(bdB.Gravar(), k.grava) << p->texts().join("|").toStdString();
        EXPECT_EQ(p->texts(), k.grava ? QStringList() : QStringList{MsgTemplate::JaAlterado});
        EXPECT_EQ(linhas(c(), anual), QStringList{k.fica});
    }
}

TEST_P(DespesasTela, TaxpayerChecks) {
    // Another register type (the taker) is refused and emptied.
    tela->contribuinte = esquema::TOMADOR;
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), msgDEA::SoClientes);
    EXPECT_TRUE(tela->contribuinte.isEmpty());

    // A row whose taxpayer is no longer registered asks to register it.
    exec(c(), "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, DEA_FUNCATIVOSINI,"
              " DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, DEA_VLRCAPITALSOCIAL)"
              " VALUES ('11144477735', 2024, 0, 0, 0, 0, 0, 0, 0, 0)");
    int cadastrou = 0;
    tela->CadastraContribuinte = [&] { ++cadastrou; };
    p->answers = {PromptAnswer::Yes};
    tela->contribuinte = "11144477735";
    tela->ano = "2024";
    tela->edtAnoExit();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(p->last(), msgDEA::EmissorNaoCadastrado);
    EXPECT_EQ(cadastrou, 1);
    EXPECT_TRUE(tela->razaoPrestador.isEmpty());
    EXPECT_EQ(tela->pessoa, TCadDespesasControle::TTipoPessoa::Fisica);
}

INSTANTIATE_TEST_SUITE_P(Bancos, DespesasTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
