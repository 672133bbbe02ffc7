#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/nfentradacontrole.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "shell/detalhe.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

// CONTRIB (a client) records entry notes; service code 14 exists.
class NFEntrada : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CODFISCALSERVICOS VALUES (14, 'Conserto')");
        // A user of group 0: every right.
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        bd = std::make_unique<TNFEntradaBD>(&c(), dic());
        tela = std::make_unique<TNFEntradaControle>(*bd);
        // The item dialog answers from a queue; an empty queue cancels.
        tela->DialogoItem = [this](TItemNFEntrada &i) {
            ++dialogos;
            if (fila.isEmpty()) return false;
            i = fila.takeFirst();
            return true;
        };
    }
    // A note of CONTRIB typed box by box.
    void digitaNota(const QString &serie, const QString &numero) {
        tela->Novo();
        tela->contribuinte = CONTRIB;
        tela->medCnpjCpfExit();
        tela->serie = serie;
        tela->edSerieExit();
        tela->numero = numero;
        tela->edNotaExit();
    }
    void item(const QString &bens, qint64 valor) {
        fila.append({bens, "Servico " + bens, valor});
        tela->InserirItem();
    }
    qlonglong notas() { return conta(c(), "SELECT COUNT(*) FROM NFENTRADA"); }
    qlonglong itens() { return conta(c(), "SELECT COUNT(*) FROM NFENTRADAITEM"); }
    std::unique_ptr<TNFEntradaBD> bd;
    std::unique_ptr<TNFEntradaControle> tela;
    QList<TItemNFEntrada> fila;
    int dialogos = 0;
};

TEST_P(NFEntrada, SaveChecksRunInOrderWithTheirMessages) {
    TTelaNFEntrada t;   // everything wrong; each step mends one field
    struct Passo { int n; QString msg; TFocoNFE foco; std::function<void()> conserta; };
    const std::vector<Passo> passos = {
        {1, "Obrigatório o preenchimento do campo:\rCNPJ/CPF Contribuinte/Emissor", TFocoNFE::Contribuinte,
         [&] { t.contribuinte = CONTRIB; }},
        {2, "Obrigatório o preenchimento do campo:\rSérie", TFocoNFE::Serie, [&] { t.serie = "A"; }},
        {3, "Obrigatório o preenchimento do campo:\rNº da Nota", TFocoNFE::Numero, [&] { t.numero = "7"; }},
        {4, "Obrigatório o preenchimento do campo:\rData Emissão", TFocoNFE::Emissao,
         [&] { t.emissao = QDate(1899, 12, 30); }},
        {4, "Obrigatório o preenchimento do campo:\rData Emissão", TFocoNFE::Emissao,
         [&] { t.emissao = QDate(2026, 3, 15); }},
        // A code without digits, with letters, or too large for the column: the same check.
        {5, "Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço", TFocoNFE::Servico,
         [&] { t.fpsCodigo = "abc"; }},
        {5, "Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço", TFocoNFE::Servico,
         [&] { t.fpsCodigo = "12a"; }},
        {5, "Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço", TFocoNFE::Servico,
         [&] { t.fpsCodigo = "99999999999"; }},
        {5, "Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço", TFocoNFE::Servico,
         [&] { t.fpsCodigo = " 14 "; }},
        {6, "Não é Permitido Gravar uma NF sem Itens!", TFocoNFE::Nenhum, [&] { t.itens = 1; }},
    };
    for (const Passo &p : passos) {
        const auto f = VerificaGravacaoNFEntrada(t);
        ASSERT_TRUE(f.has_value()) << p.n;
        EXPECT_EQ(f->verificacao, p.n);
        EXPECT_EQ(f->mensagem, p.msg);
        EXPECT_EQ(f->foco, p.foco) << p.n;
        EXPECT_EQ(f->abreItem, p.n == 6);
        p.conserta();
    }
    EXPECT_FALSE(VerificaGravacaoNFEntrada(t).has_value());

    // Through the save: a code without digits shows the check's message, nothing is written.
    digitaNota("A", "7");
    item("Mesa", 1000);
    tela->fpsCodigo = "abc";
    p->clear();
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->texts(), QStringList{msgNFE::ObrigServico});
    EXPECT_EQ(notas(), 0);
    EXPECT_EQ(tela->itens->Visiveis(), 1);   // the typed item stays
    tela->fpsCodigo = "14";
    EXPECT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(esquema::valor(c(), "SELECT FPS_CODIGO FROM NFENTRADA").toInt(), 14);
}

TEST_P(NFEntrada, ItemsSumAndAreSavedChangedAndDeletedWithTheNote) {
    digitaNota("A'", "7");   // a quote in the series is a value like any other
    ASSERT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->razaoPrestador, "ACME SERVICOS");
    item("Mesa", 1050);
    item("Cadeira", 25);
    EXPECT_EQ(tela->vlrEstimado, 1075);
    // An item changed before the save is still a new item, with the new values.
    fila.append({"Mesa grande", "Montagem", 2000});
    tela->AlterarItem(0);
    EXPECT_EQ(tela->vlrEstimado, 2025);
    // A removed unsaved item leaves no trace and lowers the total at once.
    tela->ExcluirItem(1);
    EXPECT_EQ(tela->vlrEstimado, 2000);
    EXPECT_EQ(tela->itens->Linhas().size(), 1);
    tela->fpsCodigo = "14";
    tela->codContabil = "1.1.2";
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(notas(), 1);
    EXPECT_EQ(esquema::valor(c(), "SELECT NOI_DESCBENSOBJETOS FROM NFENTRADAITEM").toString(), "Mesa grande");
    EXPECT_EQ(esquema::valor(c(), "SELECT NOI_DESCSERVICOS FROM NFENTRADAITEM").toString(), "Montagem");
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NEO_VLRESTIMADO FROM NFENTRADA").toDouble()), 2000);

    // Shown again from its key: items, total, description and code.
    digitaNota("A'", "7");
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    EXPECT_EQ(tela->fpsDescricao, "Conserto");
    EXPECT_EQ(tela->codContabil, "1.1.2");
    EXPECT_EQ(tela->emissao, QDate::currentDate());
    // A second item and the loaded one removed: the total follows, the save replaces.
    item("Armario", 700);
    tela->ExcluirItem(0);
    EXPECT_EQ(tela->vlrEstimado, 700);
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(itens(), 1);
    EXPECT_EQ(esquema::valor(c(), "SELECT NOI_DESCBENSOBJETOS FROM NFENTRADAITEM").toString(), "Armario");
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NEO_VLRESTIMADO FROM NFENTRADA").toDouble()), 700);

    // Deleted: its items first, then the note.
    p->answers = {PromptAnswer::Yes};
    EXPECT_TRUE(tela->Excluir()) << p->texts().join("|").toStdString();
    EXPECT_EQ(notas(), 0);
    EXPECT_EQ(itens(), 0);
}

TEST_P(NFEntrada, ANoteWithoutItemsIsNotSavedEvenWhenTheDialogAddsOne) {
    digitaNota("B", "1");
    tela->fpsCodigo = "14";
    fila.append({"Mesa", "", 500});
    p->clear();
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->texts(), QStringList{"Não é Permitido Gravar uma NF sem Itens!"});
    EXPECT_EQ(dialogos, 1);
    EXPECT_EQ(notas(), 0);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    EXPECT_EQ(tela->vlrEstimado, 500);
    EXPECT_TRUE(tela->Gravar());
    EXPECT_EQ(itens(), 1);
}

TEST_P(NFEntrada, F10KeepsTaxpayerAndSeriesAndTheNextNumberStartsANote) {
    digitaNota("C", "10");
    item("Mesa", 100);
    tela->fpsCodigo = "14";
    ASSERT_TRUE(tela->Gravar());
    tela->InserirMesmaSerie();
    EXPECT_EQ(tela->contribuinte, CONTRIB);
    EXPECT_EQ(tela->serie, "C");
    EXPECT_TRUE(tela->numero.isEmpty());
    EXPECT_TRUE(tela->fpsCodigo.isEmpty());
    EXPECT_EQ(tela->codContabil, "0");
    EXPECT_EQ(tela->vlrEstimado, 0);
    EXPECT_EQ(tela->itens->Visiveis(), 0);
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);   // a new note at once: note 10 stays as stored
    tela->numero = "11";
    tela->edNotaExit();
    ASSERT_EQ(tela->FTipoAcao(), ta_Inserindo);
    item("Cadeira", 200);
    tela->fpsCodigo = "14";
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA WHERE NEO_SERIE = 'C'"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADAITEM WHERE NEO_NUMERO = 10"), 1);

    // F10 on an empty window does nothing.
    NFEntrada::tela = std::make_unique<TNFEntradaControle>(*bd);
    tela->serie = "X";
    tela->InserirMesmaSerie();
    EXPECT_EQ(tela->codContabil, "");
}

TEST_P(NFEntrada, BoxExitsAskAndRefuseWithTheirMessages) {
    // Pending items when a new number is typed: asked once; No drops them.
    digitaNota("D", "1");
    item("Mesa", 100);
    p->clear();
    p->answers = {PromptAnswer::No};
    tela->numero = "2";
    tela->edNotaExit();
    EXPECT_EQ(p->texts(), QStringList{"Existem Alterações nos Itens da NF, Deseja Salvar?"});
    EXPECT_EQ(tela->itens->Visiveis(), 0);
    EXPECT_EQ(notas(), 0);

    // A service code that does not exist asks to register it; the description stays empty.
    int cadastros = 0;
    tela->CadastroServico = [&] { ++cadastros; };
    p->clear();
    p->answers = {PromptAnswer::Yes};
    tela->fpsCodigo = "99";
    tela->fpsDescricao = "velha";
    EXPECT_FALSE(tela->ceCadPrestServExit());
    EXPECT_EQ(p->texts(), QStringList{"Prestação de Serviço não Cadastrada!\r\nDeseja Cadastrar?"});
    EXPECT_EQ(cadastros, 1);
    EXPECT_TRUE(tela->fpsDescricao.isEmpty());
    tela->fpsCodigo = "014";
    EXPECT_TRUE(tela->ceCadPrestServExit());
    EXPECT_EQ(tela->fpsCodigo, "14");
    EXPECT_EQ(tela->fpsDescricao, "Conserto");
    // Letters only: no look-up, no question.
    p->clear();
    tela->fpsCodigo = "abc";
    EXPECT_TRUE(tela->ceCadPrestServExit());
    EXPECT_TRUE(p->texts().isEmpty());

    // Only clients of the city: anyone else is refused and the box emptied.
    tela->Novo();
    tela->contribuinte = TOMADOR;
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), "Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes.");
    EXPECT_TRUE(tela->contribuinte.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFEntrada, ::testing::ValuesIn(engines()), esquema::NomeBanco);
