/*
 * Exercises the party-register and coded-register rules. The pure checks (number outcomes, labels,
 * activity grids, integer keys, rates and the first empty field) run without a database. The
 * CadastroBanco fixture runs the database-backed checks once for each engine that engines()
 * returns. Its SetUp seeds one city row and one PARAMETROS row, and the later tests depend on
 * both. The save-check test reuses one screen state: each call must report the next failing check,
 * and the test then mends that field. The table's order is therefore the order in which
 * VerificaGravacaoCadastro has to run its checks.
 */
#include "esquema.h"
#include "testdb.h"
#include "documents/cadastrounicoregras.h"
#include "documents/cadastroscodigoregras.h"
#include "documents/tipocadastrobd.h"
#include "foundation/support/excecao.h"
#include "shell/detalhe.h"
#include <gtest/gtest.h>
#include <algorithm>

using namespace testdb;
using esquema::exec;

TEST(CadastroUnico, PersonTypeLabels) {
    // Only the foreign person type's label is pinned, and it must match exactly, colon included.
    EXPECT_EQ(RotuloNumero(TTipoPessoa::Exterior), "DUNS NUMBER:");
}

TEST(CadastroUnico, NumberRulesOnLeavingTheBox) {
    using S = TSaidaNumero;
    using P = TTipoPessoa;
    // Each case gives the typed number, the register type, the person type, whether the number
    // already exists and whether it is the miscellaneous-clients number, together with the outcome
    // expected when the box is left.
    struct Caso { QString numero, tipo; P pessoa; bool existe, diverso; S saida; };
    // A valid CPF or CNPJ gives Novo, and changing its last digit makes it invalid. A
    // repeated-digit CPF is refused. A foreign number gets no digit check. An existing number
    // gives Existente even with a bad digit. The miscellaneous number gives ClienteDiversoEMC
    // under EMC but Novo under EIM.
    const Caso casos[] = {
        {"52998224725", "EMC", P::Fisica, false, false, S::Novo},
        {"52998224726", "EMC", P::Fisica, false, false, S::CPFInvalido},
        {"11111111111", "EIM", P::Fisica, false, false, S::CPFInvalido},
        {"00000000000", "EIM", P::Fisica, false, false, S::Novo},
        {"11222333000181", "EMC", P::Juridica, false, false, S::Novo},
        {"11222333000182", "EMC", P::Juridica, false, false, S::CNPJInvalido},
        {"00000000000000", "EMC", P::Juridica, false, false, S::Novo},
        {"123456789", "EFM", P::Exterior, false, false, S::Novo},
        {"52998224726", "EMC", P::Fisica, true, false, S::Existente},
        {"99999999999", "EMC", P::Fisica, false, true, S::ClienteDiversoEMC},
        {"99999999999", "EIM", P::Fisica, false, true, S::Novo},   // check digits never tested
    };
    // The streamed number and type identify the failing row, since the table's cases have no
    // names.
    for (const Caso &c : casos)
        EXPECT_EQ(AvaliaNumeroCadastro(c.numero, c.tipo, c.pessoa, c.existe, c.diverso), c.saida)
            << c.numero.toStdString() << " " << c.tipo.toStdString();

    // VerificaDocumento returns the redigit prompt for a bad check digit and an empty string for
    // an accepted number; the CNPJ cases show that dots, slash and dash are accepted.
    EXPECT_EQ(VerificaDocumento(TTipoPessoa::Fisica, "52998224726"), "CPF inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(VerificaDocumento(TTipoPessoa::Juridica, "11.222.333/0001-82"), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(VerificaDocumento(TTipoPessoa::Juridica, "11.222.333/0001-81"), "");
    EXPECT_EQ(VerificaDocumento(TTipoPessoa::Juridica, "00.000.000/0000-00"), "");
    // A box holding only spaces gets no message, so a blank field is not reported as an invalid
    // document here.
    EXPECT_EQ(VerificaDocumento(TTipoPessoa::Fisica, "  "), "");
}

TEST(CadastroUnico, ActivityGridRules) {
    // This detail dataset stands in for the activity grid, with the four columns the helpers read
    // and write.
    TDetalheDataset ativ("CADATIVIDADE", {"CAD_CNPJCPF", "CNE_CODIGO", "CNE_DESCRICAO", "CNE_PRINCIPAL"});
    // NovaAtividade builds the row map without adding it, so the dataset is still empty at this
    // point and the first activity comes out as main.
    const QVariantMap primeira = NovaAtividade(ativ, "52998224725", "0107", "Informatica");
    EXPECT_EQ(primeira.value("CNE_PRINCIPAL").toString(), "S");   // the first one is the main one
    EXPECT_EQ(primeira.value("CAD_CNPJCPF").toString(), "52998224725");
    ativ.Adiciona(primeira);
    // With one row already present, the next activity is created with CNE_PRINCIPAL "N".
    ativ.Adiciona(NovaAtividade(ativ, "52998224725", "0108", "Outra"));
    EXPECT_EQ(ativ.Valor(1, "CNE_PRINCIPAL").toString(), "N");
    // The lookup ignores spaces around the code sought.
    EXPECT_TRUE(ExisteAtividade(ativ, " 0107 "));
    EXPECT_FALSE(ExisteAtividade(ativ, "0109"));
    EXPECT_EQ(QtdAtivPrincipais(ativ), 1);
    // Altera lets the grid hold two main activities; QtdAtivPrincipais only counts them, and the
    // save check below rejects a count of two.
    ativ.Altera(1, "CNE_PRINCIPAL", "S");
    EXPECT_EQ(QtdAtivPrincipais(ativ), 2);
    // A removed row is neither found nor counted.
    ativ.DetalheExcluirTela(0);
    EXPECT_FALSE(ExisteAtividade(ativ, "0107"));
    EXPECT_EQ(QtdAtivPrincipais(ativ), 1);

    // TemLinhaDeOutroNumero reports a row whose CAD_CNPJCPF differs from the given number; an
    // empty dataset has no such row.
    EXPECT_FALSE(TemLinhaDeOutroNumero(ativ, "52998224725"));
    EXPECT_TRUE(TemLinhaDeOutroNumero(ativ, "11222333000181"));
    EXPECT_FALSE(TemLinhaDeOutroNumero(TDetalheDataset("CADASTROCOMP", {"CAD_CNPJCPF"}), "11222333000181"));
}

// SetUp seeds city 4106902 (CURITIBA, PR), which later serves as a valid municipality code. It
// also seeds PRT_CLIENTESDIVERSO, which makes 99999999999 the miscellaneous-clients number.
class CadastroBanco : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
        exec(c(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '99999999999')");
    }
};

TEST_P(CadastroBanco, SaveChecksRunInOrderWithTheirMessages) {
    // The screen starts with type, number and name blank, two main activities and an e-mail the
    // check rejects.
    TTelaCadastro t;
    t.atividadesPrincipais = 2;
    t.email = "fulano";
    t.pessoa = TTipoPessoa::Fisica;
    // Each step holds the expected message, its severity, the field to focus and the edit that
    // clears this check so the next one surfaces.
    struct Passo { QString msg; TTipoMensagem tipo; TFocoCad foco; std::function<void()> conserta; };
    // Two checks share a message: the city code 9999 fails exactly like a blank one because no
    // CIDADE row has it. A bracketed e-mail passes the format check but fails its own. An Exterior
    // person with a non-EFM type fails only after the EMC miscellaneous-number refusal has been
    // cleared.
    const std::vector<Passo> passos = {
        {"Obrigatório o preenchimento do campo:\rTipo cadastro", TTipoMensagem::Aviso, TFocoCad::Tipo,
         [&] { t.tipo = "EMC"; }},
        {"Obrigatório o preenchimento do campo:\rCNPJ/CPF", TTipoMensagem::Aviso, TFocoCad::Numero,
         [&] { t.numero = "99999999999"; }},
        {"Obrigatório o preenchimento do campo:\rRazão social", TTipoMensagem::Aviso, TFocoCad::Razao,
         [&] { t.razaoSocial = "FULANO"; }},
        {"Selecione apenas uma Atividade Principal!", TTipoMensagem::Informacao, TFocoCad::Atividades,
         [&] { t.atividadesPrincipais = 0; }},
        {"E-Mail Inválido!", TTipoMensagem::Aviso, TFocoCad::Email, [&] { t.email = "<f@x.com>"; }},
        {"E-Mail Inválido!\rCaracteres '<' e '>' não são permitidos.", TTipoMensagem::Aviso, TFocoCad::Email,
         [&] { t.email = "f@x.com"; }},
        {"Obrigatório o preenchimento do campo:\rCód. município", TTipoMensagem::Aviso, TFocoCad::CodIBGE,
         [&] { t.codIBGE = "9999"; }},
        {"Obrigatório o preenchimento do campo:\rCód. município", TTipoMensagem::Aviso, TFocoCad::CodIBGE,
         [&] { t.codIBGE = "4106902"; }},
        {"Tipo Cadastro inválido para contribuinte Cliente Diversos.", TTipoMensagem::Informacao, TFocoCad::Nenhum,
         [&] { t.numero = "52998224725"; t.pessoa = TTipoPessoa::Exterior; }},
        {"Tipo Exterior somente permitido para Empresas de Fora do Municipio.", TTipoMensagem::Informacao,
         TFocoCad::Nenhum, [&] { t.pessoa = TTipoPessoa::Fisica; }},
        {"Obrigatório o preenchimento do campo: Inscrição Municipal", TTipoMensagem::Aviso, TFocoCad::InscMunicipal,
         [&] { t.inscMunicipal = "123"; }},
    };
    int n = 0;
    for (const Passo &p : passos) {
        // The step number in the trace names which check broke the expected order.
        SCOPED_TRACE(++n);
        const auto f = VerificaGravacaoCadastro(t, &c());
        // ASSERT stops at the first step that unexpectedly passes, so later steps never run on a
        // state the mends did not build.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->mensagem, p.msg);
        EXPECT_EQ(f->tipo, p.tipo);
        EXPECT_EQ(f->foco, p.foco);
        p.conserta();
    }
    EXPECT_FALSE(VerificaGravacaoCadastro(t, &c()).has_value());

    // A foreign party of another municipality needs no city code.
    TTelaCadastro e{"EFM", "123456789", "ACME", 0, "", "", TTipoPessoa::Exterior, ""};
    EXPECT_FALSE(VerificaGravacaoCadastro(e, &c()).has_value());
    // The miscellaneous-clients number may be another company of the municipality.
    TTelaCadastro d{"EIM", "99999999999", "DIVERSOS", 1, "", "4106902", TTipoPessoa::Fisica, ""};
    EXPECT_FALSE(VerificaGravacaoCadastro(d, &c()).has_value());
    // EhClienteDiverso compares against the PARAMETROS number seeded in SetUp.
    EXPECT_TRUE(EhClienteDiverso("99999999999", &c()));
    EXPECT_FALSE(EhClienteDiverso("52998224725", &c()));
}

TEST_P(CadastroBanco, TypeListDependsOnTheCityHallCompany) {
    // Each item is flattened as "legenda=valor", so caption and stored value are compared
    // together.
    auto legendas = [&](const QString &org) {
        QStringList r;
        for (const auto &i : ListaTiposCadastro(org, "CURITIBA", &c())) r << i.legenda + "=" + i.valor;
        return r;
    };
    const QStringList padrao = {"EIM Empresa do Município=EIM", "EMC Empresa do Município (Cliente)=EMC",
                                "EFM Empresa Fora do Município=EFM"};
    // Without any EMPRESA row, the default captions come back.
    EXPECT_EQ(legendas("11222333000181"), padrao);   // no company row
    exec(c(), "INSERT INTO EMPRESA (EMP_CODIGO, EMP_RAZAOSOC, EMP_FANTASIA, EMP_LOGRADOURO, EMP_BAIRRO, EMP_CIDADE,"
              " EMP_CEP, EMP_CGC, UF_SIGLA) VALUES (1, 'PREFEITURA', 'P', 'R', 'B', 'C', '80000000', '11222333000181', 'PR')");
    // An EMPRESA row exists, but its EMP_CGC differs from the number asked, so the defaults still
    // apply.
    EXPECT_EQ(legendas("00000000000191"), padrao);
    // A matching EMP_CGC switches to the city-hall wording, which names the city passed in; the
    // values stay EIM/EMC/EFM, in a different order.
    EXPECT_EQ(legendas("11222333000181"),
              QStringList({"EMC Declarante=EMC", "EIM Cliente/Fornecedor de CURITIBA=EIM",
                           "EFM Cliente/Fornecedor de Outro Município=EFM"}));
}

TEST_P(CadastroBanco, LoadedActivitiesShowTheirDescriptions) {
    // Only 0107 gets a CNAE description; 0999 stays unmatched.
    exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
    TDadosList ativ;
    for (const char *codigo : {"0107", "0999"}) {
        auto a = std::make_unique<TCADATIVIDADE_Dados>();
        a->setCNE_CODIGO(codigo);
        ativ.Add(std::move(a));
    }
    // Shown twice: the description column is added once.
    for (int vez = 0; vez < 2; ++vez) DescreveAtividades(ativ, &c());
    EXPECT_EQ(ativ.GetObject(0)->GetValueCampo("CNE_DESCRICAO").toString(), "Informatica");
    EXPECT_EQ(ativ.GetObject(1)->GetValueCampo("CNE_DESCRICAO").toString(), "");   // not in the list
    const auto &extras = ativ.GetObject(0)->CamposExtras();
    // After two calls the extra-field list still holds CNE_DESCRICAO once.
    EXPECT_EQ(std::count_if(extras.cbegin(), extras.cend(), [](const TCamposBD &x) { return x.Nome == "CNE_DESCRICAO"; }),
              1);
}

TEST_P(CadastroBanco, PartyWithYearlyRowsIsNotDeleted) {
    // With no DECLARACAOANUAL row, deletion is allowed; one yearly row for the number then blocks
    // it.
    EXPECT_FALSE(VerificaExclusaoCadastro("52998224725", &c()).has_value());
    exec(c(), "INSERT INTO DECLARACAOANUAL VALUES ('52998224725', 2025, 1, 1, 1, 1, 1, 1, 1, 1, NULL)");
    EXPECT_EQ(VerificaExclusaoCadastro("52998224725", &c()), msgCad::TemDeclaracaoAnual);
}

TEST_P(CadastroBanco, DeletedPartyTakesItsRowsOrStaysWithYearlyRows) {
    TCAD_DADOS cad;
    cad.setCAD_CNPJCPF("52998224725");
    cad.Socios().Add(std::make_unique<TCADASTROCOMP_Dados>());
    cad.Atividades().Add(std::make_unique<TCADATIVIDADE_Dados>());
    // estados reads the party, partner and activity statuses, in that order.
    auto estados = [&] {
        return QList<TTipoAcao>{cad.Status(), cad.Socios().GetObject(0)->Status(), cad.Atividades().GetObject(0)->Status()};
    };
    // All three start as ta_Consultando, so any status change made by PreparaExclusaoCadastro
    // shows up.
    for (TDadosObj *o : {static_cast<TDadosObj *>(&cad), cad.Socios().GetObject(0), cad.Atividades().GetObject(0)})
        o->SetFStatus(ta_Consultando);
    exec(c(), "INSERT INTO DECLARACAOANUAL VALUES ('52998224725', 2025, 1, 1, 1, 1, 1, 1, 1, 1, NULL)");
    cad.SetFStatus(ta_Excluindo);
    // The refusal puts the party back from ta_Excluindo to ta_Consultando and leaves the child
    // rows as they were.
    EXPECT_EQ(PreparaExclusaoCadastro(cad, &c()), msgCad::TemDeclaracaoAnual);
    EXPECT_EQ(estados(), QList<TTipoAcao>({ta_Consultando, ta_Consultando, ta_Consultando}));

    exec(c(), "DELETE FROM DECLARACAOANUAL");
    cad.SetFStatus(ta_Excluindo);
    // Without yearly rows the preparation passes and carries ta_Excluindo down to the partner and
    // the activity.
    EXPECT_FALSE(PreparaExclusaoCadastro(cad, &c()).has_value());
    EXPECT_EQ(estados(), QList<TTipoAcao>({ta_Excluindo, ta_Excluindo, ta_Excluindo}));
}

TEST_P(CadastroBanco, CityAndStateDeleteChecks) {
    EXPECT_FALSE(VerificaExclusaoCidade(4106902, &c()).has_value());  // no BAIRRO table at all
    exec(c(), "CREATE TABLE BAIRRO (BAI_CODIGO INTEGER NOT NULL, CID_CODIGO INTEGER NOT NULL)");
    EXPECT_FALSE(VerificaExclusaoCidade(4106902, &c()).has_value());
    exec(c(), "INSERT INTO BAIRRO VALUES (1, 4106902)");
    // A BAIRRO row pointing at the city blocks its deletion, and the message names "Bairro".
    EXPECT_EQ(VerificaExclusaoCidade(4106902, &c()),
              QString("Esse registro esta vinculado aos registros de \"Bairro\", não será possível sua exclusão."));
    // SetUp's only city is in PR, so PR is blocked while SC, with no city, is free.
    EXPECT_EQ(VerificaExclusaoUF("PR", &c()),
              QString("Esse registro esta vinculado aos registros de \"Cidade\", não será possível sua exclusão."));
    EXPECT_FALSE(VerificaExclusaoUF("SC", &c()).has_value());
}

// Each TEST_P runs once per engine from engines(), and NomeBanco names each instance.
INSTANTIATE_TEST_SUITE_P(Bancos, CadastroBanco, ::testing::ValuesIn(engines()), esquema::NomeBanco);

TEST(CadastrosCodigo, IntegerKeysKeepTheirDigitsWithoutLeadingZeros) {
    // Leading zeros are stripped and non-digits dropped; "000" keeps a single "0", and text with
    // no digits gives no value.
    EXPECT_EQ(NormalizaCodigoInteiro("004106902"), QString("4106902"));
    EXPECT_EQ(NormalizaCodigoInteiro("12ab3"), QString("123"));
    EXPECT_EQ(NormalizaCodigoInteiro("000"), QString("0"));
    EXPECT_FALSE(NormalizaCodigoInteiro("abc").has_value());
    EXPECT_EQ(MsgCodigoSoNumeros, "Código Somente com Números!");

    // Rates as shown (thousands dots) and as typed (a dot is the decimal comma).
    const std::pair<const char *, double> taxas[] = {{"2,5", 2.5}, {"2.5", 2.5}, {"1.234,5", 1234.5}, {"-0,5", -0.5}};
    for (const auto &[texto, v] : taxas) EXPECT_DOUBLE_EQ(LeAliquota(texto), v) << texto;
    // LeAliquota must throw an Exception quoting the text for a second comma; reaching ADD_FAILURE
    // means it returned instead.
    try {
        LeAliquota("2,5,1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "'2,5,1' não é um valor válido");
    }

    // A value of only spaces counts as empty. The result pairs the zero-based index of the first
    // empty field with its required-field message, so the later blank "Descrição Banco" is not
    // reported.
    const auto f = PrimeiroCampoVazio({{"Código", "1"}, {"Código Reduzido", " "}, {"Descrição Banco", ""}});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->first, 1);
    EXPECT_EQ(f->second, "Obrigatório o preenchimento do campo:\rCódigo Reduzido");
    EXPECT_FALSE(PrimeiroCampoVazio({{"Código", "1"}}).has_value());
}
