#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/nfrecebidascontrole.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "shell/detalhe.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

namespace {
// A second issuer (valid CNPJ) and the miscellaneous-clients number.
const QString OUTRO = QStringLiteral("11444777000161");
const QString DIVERSOS = QStringLiteral("99999999999");
} // namespace

// CONTRIB receives notes; TOMADOR and OUTRO issue them.
class NFRecebidas : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EIM', 'OUTRO LTDA', 4106902, 'CURITIBA')", {OUTRO});
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (3, 'Ambos', 0, 0, 'S', 3)");
        exec(c(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, :P1)",
             {DIVERSOS});
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        bd = std::make_unique<TNFRecebidaBD>(&c(), dic());
        tela = std::make_unique<TNFRecebidasControle>(*bd);
        // The item dialog answers from a queue of items.
        tela->DialogoItem = [this](TItemNF &i, const QString &modo) {
            if (fila.isEmpty()) return false;
            const TItemNF f = fila.takeFirst();
            i = TItemNF{modo == "ta_Inserindo" ? i.codigo : f.codigo, f.descricao, f.cst, "0107", f.aliquota, f.total,
                        ISSItem(f.total, f.aliquota)};
            return true;
        };
    }
    // A new note of CONTRIB from the issuer, series A, typed box by box.
    void digitaNota(const QString &emissor, const QString &numero) {
        tela->Novo();
        tela->contribuinte = CONTRIB;
        tela->medCnpjCpfExit();
        tela->tomador = emissor;
        tela->pessoaTomador = emissor.size() == 11 ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
        tela->medCnpjCpf1Exit();
        tela->serie = "A";
        tela->edt_serieExit();
        tela->numero = numero;
        tela->edNotaExit();
    }
    qlonglong notas(const QString &emissor) {
        return conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {emissor});
    }
    std::unique_ptr<TNFRecebidaBD> bd;
    std::unique_ptr<TNFRecebidasControle> tela;
    QList<TItemNF> fila;
};

TEST_P(NFRecebidas, SaveChecksRunInOrderWithTheirMessages) {
    // March declared without services taken.
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'S', NULL)", {CONTRIB});

    TTelaNFEmitida t;               // everything wrong; each step mends one field
    t.tomador = "";
    struct Passo { int n; QString msg; TFocoNF foco; std::function<void()> conserta; };
    const std::vector<Passo> passos = {
        {1, "Obrigatório o preenchimento do campo:\rCNPJ/CPF do Contribuinte/Recebedor", TFocoNF::Contribuinte,
         [&] { t.contribuinte = CONTRIB; }},
        {2, "Obrigatório o preenchimento do campo:\rCNPJ/CPF", TFocoNF::Tomador, [&] { t.tomador = DIVERSOS; }},
        {3, "O campo CPF/ CNPJ do prestador do serviço é obrigatório nas notas fiscais recebidas.", TFocoNF::Tomador,
         [&] { t.tomador = "11.222.333/0001-81"; }},
        {4, "Não é permitido o mesmo receptor e emissor na mesma nota!", TFocoNF::Tomador, [&] { t.tomador = TOMADOR; }},
        {5, "Obrigatório o preenchimento do campo:\rSérie", TFocoNF::Serie, [&] { t.serie = "A"; }},
        {6, "Obrigatório o preenchimento do campo:\rNº da Nota", TFocoNF::Numero, [&] { t.numero = "7"; }},
        {7, "Obrigatório o preenchimento do campo:\rData Emissão", TFocoNF::Emissao,
         [&] { t.emissao = QDate(2026, 3, 15); }},
        {8, "Obrigatório o preenchimento do campo:\rLocal da Prestação de Serviço", TFocoNF::LocalPrestacao,
         [&] { t.localPrestacao = "4106902"; }},
        {9, "Não é Permitido Gravar uma NF sem Itens!", TFocoNF::Nenhum, [&] { t.itens = {{"1", 1, true}}; }},
        {10, "Obrigatório o preenchimento do campo:\rTotal da Nota", TFocoNF::TotalNota, [&] { t.totalNota = -1; }},
        {11,
         "Este contribuinte possui uma declaração sem movimento de serviços tomados para este período.\r\n"
         "Para emitir esta Nota Fiscal é necessário excluir esta declaração!",
         TFocoNF::Nenhum, [&] { t.emissao = QDate(2026, 4, 1); }},
    };
    for (const Passo &p : passos) {
        const auto f = VerificaGravacaoNFRecebida(t, &c());
        ASSERT_TRUE(f.has_value()) << p.n;
        EXPECT_EQ(f->verificacao, p.n);
        EXPECT_EQ(f->mensagem, p.msg);
        EXPECT_EQ(f->foco, p.foco) << p.n;
        EXPECT_EQ(f->abreItem, p.n == 9);
        p.conserta();
    }
    // A total below zero shows something: it passes, as any total but 0.
    EXPECT_FALSE(VerificaGravacaoNFRecebida(t, &c()).has_value());

    // Only services taken count: a month declared without services rendered does not block.
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 4, 'S', 'N', NULL)", {CONTRIB});
    EXPECT_FALSE(VerificaGravacaoNFRecebida(t, &c()).has_value());
    // No cancelled-note rule applies to received notes.
    exec(c(), "INSERT INTO NFANULADA VALUES (:P1, 1, 'A', 7, 'CANCELADA', :P2, 'x', ' ', 0)",
         {CONTRIB, QDate(2026, 3, 1)});
    EXPECT_FALSE(VerificaGravacaoNFRecebida(t, &c()).has_value());
}

TEST_P(NFRecebidas, TwoIssuersWithTheSameSeriesAndNumberAreTwoNotes) {
    digitaNota(TOMADOR, "15");
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->razaoPrestador, "ACME SERVICOS");
    EXPECT_EQ(tela->razaoTomador, "FULANO");
    EXPECT_EQ(tela->cidade, "CURITIBA");   // the issuer's city
    fila = {{"", "Consultoria", 1, "", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();

    digitaNota(OUTRO, "15");
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);   // not the first issuer's note
    EXPECT_EQ(tela->itens->Visiveis(), 0);
    fila = {{"", "Obra", 1, "", 2, 300}, {"", "Projeto", 1, "", 2, 50}};
    tela->InserirItem();
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(notas(TOMADOR), 1);
    EXPECT_EQ(notas(OUTRO), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {OUTRO}), 2);

    // Typing the issuer decides which note is shown.
    tela->tomador = TOMADOR;
    tela->Busca_NF();
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(tela->totNota, 10000);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    tela->tomador = OUTRO;
    tela->Busca_NF();
    EXPECT_EQ(tela->totNota, 35000);
    EXPECT_EQ(tela->itens->Visiveis(), 2);
}

TEST_P(NFRecebidas, AChangedIssuerOnScreenNeverOverwritesAnotherNote) {
    digitaNota(TOMADOR, "15");
    fila = {{"", "Consultoria", 1, "", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());
    digitaNota(OUTRO, "15");
    fila = {{"", "Obra", 1, "", 2, 300}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());

    // TOMADOR's note shown, edited, the issuer box changed to OUTRO, saved.
    tela->tomador = TOMADOR;
    tela->Busca_NF();
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    fila = {{"", "Mais", 1, "", 5, 40}};
    tela->InserirItem();
    auto total = [&](const QString &emissor) {
        return Formats::ParaCentavos(
            esquema::valor(c(), "SELECT NFR_VLRTOTAL FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {emissor}).toDouble());
    };
    // A stored note does not change its issuer: the save is refused with its
    // reason, nothing is written and the screen keeps what was typed.
    for (const QString &emissor : {OUTRO, QStringLiteral("11144477735")}) {
        tela->tomador = emissor;
        p->clear();
        EXPECT_FALSE(tela->Gravar());
        EXPECT_EQ(p->texts(), QStringList{msgNFR::EmissorGravado});
        EXPECT_EQ(tela->FTipoAcao(), ta_Alterando);
        EXPECT_EQ(tela->tomador, emissor);
        EXPECT_EQ(tela->itens->Visiveis(), 2);
        EXPECT_EQ(total(TOMADOR), 10000);
        EXPECT_EQ(total(OUTRO), 30000);
    }
    EXPECT_EQ(notas("11144477735"), 0);
    // Back to its own issuer it saves; each row still holds its own note.
    tela->tomador = TOMADOR;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(total(OUTRO), 30000);
    EXPECT_EQ(total(TOMADOR), 14000);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {TOMADOR}), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {OUTRO}), 1);
}

TEST_P(NFRecebidas, WithheldISSSplitOfReceivedNotes) {
    // SIT 1 own ISS; SIT 2 and 3 withheld (3 counts as own ISS on issued notes).
    digitaNota(TOMADOR, "40");
    fila = {{"", "Proprio", 1, "", 5, 100}, {"", "Retido", 2, "", 5, 200}, {"", "Ambos", 3, "", 2, 0.75}};
    for (int i = 0; i < 3; ++i) tela->InserirItem();
    EXPECT_EQ(tela->totServico, 30075);
    EXPECT_EQ(tela->baseCalcISS, 10000);
    EXPECT_EQ(tela->valorISS, 500);
    EXPECT_EQ(tela->baseISSSubst, 20075);
    EXPECT_EQ(tela->valorISSSubst, 1002);   // 10,00 + 0,02 (0,015 rounded up)
    EXPECT_EQ(tela->totNota, 30075);
    ASSERT_TRUE(tela->Gravar());
    auto centavos = [&](const char *coluna) {
        return Formats::ParaCentavos(esquema::valor(c(), QStringLiteral("SELECT ") + coluna + " FROM NFRECEBIDA").toDouble());
    };
    EXPECT_EQ(centavos("NFR_VLRBASESBTISSRF"), 20075);
    EXPECT_EQ(centavos("NFR_VLRISSSUBSTITUICAORF"), 1002);
    EXPECT_EQ(centavos("NFR_VLRBASECALCISS"), 10000);
    EXPECT_EQ(centavos("NFR_VLRISS"), 500);
    // The item dialog would offer the received kind's CSTs.
    EXPECT_EQ(tela->Tipo().tipo, TTipoNotaISS::Recebida);
}

TEST_P(NFRecebidas, PartiesAreCheckedWhenTheirBoxesAreLeft) {
    tela->Novo();
    // The miscellaneous-clients number is no issuer.
    tela->contribuinte = CONTRIB;
    tela->tomador = DIVERSOS;
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), msgNFR::PrestadorObrigatorio);
    // The same number in both parties empties the issuer.
    tela->tomador = CONTRIB;
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), msgNFR::EmissorIgual);
    EXPECT_TRUE(tela->tomador.isEmpty());
    // A taxpayer that is not a client keeps its number.
    tela->contribuinte = TOMADOR;
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), msgNFR::SoClientes);
    EXPECT_EQ(tela->contribuinte, TOMADOR);
    // An unregistered taxpayer is offered to the register, then emptied.
    p->answers = {PromptAnswer::No};
    tela->contribuinte = "11144477735";
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), msgNFR::PrestadorNaoCadastrado);
    EXPECT_TRUE(tela->contribuinte.isEmpty());
    // An invalid CNPJ asks to be typed again.
    tela->contribuinte = CONTRIB;
    tela->tomador = "11444777000100";
    tela->pessoaTomador = TTipoPessoa::Juridica;
    p->answers = {PromptAnswer::Yes};
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), msgCad::CNPJInvalido);
}

TEST_P(NFRecebidas, TransmittedNoteAsksItsOwnQuestionsAndMarksItsProtocol) {
    digitaNota(TOMADOR, "20");
    fila = {{"", "Consultoria", 1, "", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());
    digitaNota(OUTRO, "20");   // same series and number, untransmitted
    fila = {{"", "Obra", 1, "", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());
    exec(c(), "UPDATE NFRECEBIDA SET PTL_PROTOCOLORECEB = 'PROT9' WHERE PDT_CNPJCPF = :P1", {TOMADOR});
    esquema::insereProtocolo(c(), "PROT9", "S");

    // The other issuer's note is not the transmitted one: no question.
    tela->tomador = OUTRO;
    tela->Busca_NF();
    fila = {{"", "Mais", 1, "", 5, 10}};
    tela->InserirItem();
    EXPECT_EQ(tela->FTipoAcao(), ta_Alterando);
    EXPECT_TRUE(p->texts().filter("transmitida").isEmpty());
    tela->Gravar();

    tela->tomador = TOMADOR;
    tela->Busca_NF();
    p->answers = {PromptAnswer::Yes};
    fila = {{"", "Mais", 1, "", 5, 10}};
    tela->InserirItem();
    EXPECT_EQ(p->last(), msgNFR::AlterarTransmitida);
    ASSERT_TRUE(tela->Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"), 1);
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {TOMADOR})
                  .toString(), ".");
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {OUTRO})
                  .toString().trimmed(), "");

    // Deleting asks as well; No keeps it, Yes takes it with its items only.
    p->answers = {PromptAnswer::No};
    EXPECT_FALSE(tela->Excluir());
    EXPECT_EQ(p->last(), msgNFR::ExcluirTransmitida);
    p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    EXPECT_TRUE(tela->Excluir());
    EXPECT_EQ(notas(TOMADOR), 0);
    EXPECT_EQ(notas(OUTRO), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {TOMADOR}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {OUTRO}), 2);
}

TEST_P(NFRecebidas, DuringAnInsertAnUnknownKeyKeepsTheItemsTyped) {
    digitaNota(TOMADOR, "50");
    tela->emissao = QDate(2026, 3, 9);
    fila = {{"", "Consultoria", 1, "", 5, 100}};
    tela->InserirItem();
    tela->numero = "51";
    p->answers = {PromptAnswer::No};   // not saved on the way
    tela->edNotaExit();
    EXPECT_EQ(p->last(), msgNF::AlteracoesItens);
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    EXPECT_EQ(tela->emissao, QDate(2026, 3, 9));
    // A failed save loses nothing typed.
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'S', NULL)", {CONTRIB});
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->last(), msgNFR::SemMovimento);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    exec(c(), "DELETE FROM DECLARACAOMOV");
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE NFR_NUMERONF = 51"), 1);
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFRecebidas, ::testing::ValuesIn(engines()), esquema::NomeBanco);
