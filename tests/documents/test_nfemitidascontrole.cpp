#include "esquema.h"
#include "rastrosql.h"
#include "foundation/support/sessao.h"
#include "documents/nfemitidascontrole.h"
#include "foundation/support/globais.h"
#include "shell/detalhe.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

class NFEmitidasTela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        bd = std::make_unique<TNFEmitidasBD>(&c(), dic());
        tela = std::make_unique<TNFEmitidasControle>(*bd);
        // The item dialog answers from a queue of items.
        tela->DialogoItem = [this](TItemNF &i, const QString &modo) {
            modos << modo;
            if (fila.isEmpty()) return false;
            const TItemNF f = fila.takeFirst();
            if (modo == "ta_Inserindo") propostos << i.codigo;
            i = TItemNF{modo == "ta_Inserindo" ? i.codigo : f.codigo, f.descricao, f.cst, f.atividade, f.aliquota,
                        f.total, ISSItem(f.total, f.aliquota)};
            return true;
        };
    }
    void digitaNota(const QString &numero) {
        tela->Novo();
        tela->contribuinte = CONTRIB;
        tela->medCnpjCpfExit();
        tela->tomador = TOMADOR;
        tela->pessoaTomador = TTipoPessoa::Fisica;
        tela->medCnpjCpf1Exit();
        tela->serie = "A";
        tela->edt_serieExit();
        tela->numero = numero;
        tela->edNotaExit();
    }
    std::unique_ptr<TNFEmitidasBD> bd;
    std::unique_ptr<TNFEmitidasControle> tela;
    QList<TItemNF> fila;
    QStringList modos, propostos;
};

TEST_P(NFEmitidasTela, RecordsANoteWithTwoItemsAndChangesIt) {
    digitaNota("15");
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->razaoPrestador, "ACME SERVICOS");
    EXPECT_EQ(tela->razaoTomador, "FULANO");
    EXPECT_EQ(tela->codIBGE, "4106902");      // the taker's city
    EXPECT_EQ(tela->cidade, "CURITIBA");

    // Without items the save opens the item dialog and saves nothing.
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->last(), "Não é Permitido Gravar uma NF sem Itens!");
    EXPECT_EQ(modos, QStringList({"ta_Inserindo"}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 0);
    // F9 saves first: the failed check ends it and nothing is cleared.
    EXPECT_FALSE(tela->NovoRecebedor());
    EXPECT_EQ(tela->tomador, TOMADOR);
    EXPECT_EQ(tela->numero, "15");

    fila = {{"", "Consultoria", 1, "0107", 5, 246.90}, {"", "Retencao", 2, "0107", 5, 0.30}};
    tela->InserirItem();
    tela->InserirItem();
    EXPECT_EQ(propostos, QStringList({"1", "2"}));
    EXPECT_EQ(tela->totServico, 24720);
    EXPECT_EQ(tela->baseCalcISS, 24690);
    EXPECT_EQ(tela->valorISS, 1235);
    EXPECT_EQ(tela->baseISSSubst, 30);
    EXPECT_EQ(tela->valorISSSubst, 2);
    EXPECT_EQ(tela->totNota, 24720);

    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRISS = 12.35 AND NFE_VLRISSSUBSTITUICAORF = 0.02"
                         " AND NFE_QAMMES = :P1 AND NFE_NRLOTE = 0 AND NFE_CODIBGE = 4106902",
                    {QDate::currentDate().month()}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_CODSEQ IN (1, 2)"), 2);
    EXPECT_EQ(tela->itens->Linhas().at(0).DBSTATUS, ta_Consultando);

    // Another window shows the note, removes the first item and changes the second.
    TNFEmitidasBD bd2(&c(), dic());
    TNFEmitidasControle t2(bd2);
    t2.DialogoItem = tela->DialogoItem;
    t2.contribuinte = CONTRIB;
    t2.serie = "A";
    t2.numero = "15";
    t2.Busca_NF();
    ASSERT_EQ(t2.FTipoAcao(), ta_Consultando);
    ASSERT_EQ(t2.itens->Visiveis(), 2);
    EXPECT_EQ(t2.valorISS, 1235);
    t2.ExcluirItem(0);
    EXPECT_EQ(t2.FTipoAcao(), ta_Alterando);
    fila = {{"2", "Retencao nova", 1, "0107", 2, 10.00}};
    t2.AlterarItem(0);
    EXPECT_EQ(t2.valorISS, 20);
    ASSERT_TRUE(t2.Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_VLRTOTAL = 10 AND CST_CODIGO = 1"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRTOTAL = 10 AND NFE_VLRISS = 0.2"), 1);

    // F10: next note, same parties.
    fila = {{"", "Outra", 1, "0107", 5, 100}};
    ASSERT_TRUE(t2.NovaSerie());
    EXPECT_EQ(t2.tomador, TOMADOR);
    t2.numero = "16";
    t2.edNotaExit();
    EXPECT_EQ(t2.FTipoAcao(), ta_Inserindo);
    t2.InserirItem();
    ASSERT_TRUE(t2.Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 2);
}

TEST_P(NFEmitidasTela, ChangingATransmittedNoteAsksAndMarksItsProtocol) {
    digitaNota("20");
    fila = {{"", "Consultoria", 1, "0107", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT9'");
    esquema::insereProtocolo(c(), "PROT9", "S");

    tela->serie = "A";
    tela->numero = "20";
    tela->Busca_NF();
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    // No: the note stays shown, unchanged.
    p->answers = {PromptAnswer::No};
    fila = {{"", "Mais", 1, "0107", 5, 50}};
    tela->InserirItem();
    EXPECT_EQ(p->last(), msgNF::AlterarTransmitida);
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(tela->itens->Visiveis(), 1);
    // Yes: the change is saved, the protocol row outdated and the note's protocol ".".
    p->answers = {PromptAnswer::Yes};
    tela->InserirItem();
    EXPECT_TRUE(tela->FAlteraTransmitida);
    ASSERT_TRUE(tela->Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"), 1);
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString(), ".");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    // Deleting asks as well; No keeps it.
    p->answers = {PromptAnswer::No};
    EXPECT_FALSE(tela->Excluir());
    EXPECT_EQ(p->last(), msgNF::ExcluirTransmitida);
    p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    EXPECT_TRUE(tela->Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 0);
}

// The month is sent while the note is being changed: the save asks the
// transmitted-note question (nothing written meanwhile). "Não" keeps the
// change being edited, item and all; "Sim" saves it over the send's stamp,
// which it outdates.
TEST_P(NFEmitidasTela, ANoteStampedSinceItWasOpenedAsksAgainAndKeepsTheChange) {
    digitaNota("20");
    fila = {{"", "Consultoria", 1, "0107", 5, 100}};
    tela->InserirItem();
    ASSERT_TRUE(tela->Gravar());
    tela->serie = "A";
    tela->numero = "20";
    tela->Busca_NF();
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    fila = {{"", "Mais", 1, "0107", 5, 50}};
    tela->InserirItem();
    ASSERT_EQ(tela->FTipoAcao(), ta_Alterando);

    auto outra = esquema::OutraConexao(GetParam());
    exec(*outra, "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT9', BD_INTREF = BD_INTREF + 1");
    esquema::insereProtocolo(*outra, "PROT9", "S");
    p->shown.clear();
    p->answers = {PromptAnswer::No};
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->texts(), QStringList({msgNF::AlterarTransmitida}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString(), "PROT9");
    EXPECT_EQ(tela->FTipoAcao(), ta_Alterando);
    EXPECT_EQ(tela->itens->Visiveis(), 2);

    p->shown.clear();
    p->answers = {PromptAnswer::Yes};
    EXPECT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(p->texts(), QStringList({msgNF::AlterarTransmitida}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString(), ".");
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString(), "N");
}

TEST_P(NFEmitidasTela, AFailedSaveKeepsWhatWasTypedAndALaterSaveSendsIt) {
    digitaNota("30");
    fila = {{"", "Consultoria", 1, "0107", 5, 100}};
    tela->InserirItem();
    // Someone else records the same note in the meantime.
    {
        TNFEmitidasBD bd2(&c(), dic());
        TNFEmitidasControle t2(bd2);
        t2.DialogoItem = tela->DialogoItem;
        t2.Novo();
        t2.contribuinte = CONTRIB;
        t2.tomador = TOMADOR;
        t2.serie = "A";
        t2.numero = "30";
        t2.codIBGE = "4106902";
        fila = {{"", "Outro", 1, "0107", 5, 40}};
        t2.InserirItem();
        ASSERT_TRUE(t2.Gravar()) << p->texts().join("|").toStdString();
    }
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->last(), MsgTemplate::ChaveExiste("NFEMITIDA"));
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    ASSERT_EQ(tela->itens->Visiveis(), 1);
    EXPECT_EQ(tela->itens->Linhas().at(0).DBSTATUS, ta_Inserindo);
    EXPECT_EQ(tela->totNota, 10000);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_DESCSERVICO = 'Consultoria'"), 0);

    exec(c(), "DELETE FROM NFEMITIDAITENS");
    exec(c(), "DELETE FROM NFEMITIDA");
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRTOTAL = 100"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 30"), 1);
    EXPECT_EQ(bd->FLista.Count(), 1);   // the failed attempt left no second note behind
}

TEST_P(NFEmitidasTela, PartiesAreCheckedWhenTheirBoxesAreLeft) {
    // Each exit says whether it accepts the box: a refusal stops the action that ran it.
    tela->contribuinte = TOMADOR;          // registered, but not a client
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), msgNF::SoClientes);
    EXPECT_TRUE(tela->contribuinte.isEmpty());

    tela->contribuinte = CONTRIB;
    tela->tomador = CONTRIB;
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), "Tomador/Recebedor não pode ser igual ao Contribuinte/Emissor!");
    EXPECT_TRUE(tela->tomador.isEmpty());

    tela->tomador = "11222333000182";
    tela->pessoaTomador = TTipoPessoa::Juridica;
    p->answers = {PromptAnswer::Yes};   // to mend it: refused
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(tela->tomador, "11222333000182");
    p->answers = {PromptAnswer::No};    // emptied: accepted
    EXPECT_TRUE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(tela->tomador.isEmpty());

    tela->tomador = "123456789";              // a foreign number is not checked
    tela->pessoaTomador = TTipoPessoa::Exterior;
    p->answers = {PromptAnswer::No};
    p->clear();
    EXPECT_FALSE(tela->medCnpjCpf1Exit());
    EXPECT_EQ(p->last(), "Recebedor não Cadastrado!\r\nDeseja Cadastrar?");

    exec(c(), "INSERT INTO NFANULADA VALUES (:P1, 1, 'B', 3, 'CANCELADA', :P2, 'x', ' ', 0)",
         {CONTRIB, QDate(2026, 3, 1)});
    tela->serie = "B";
    tela->numero = "3";
    EXPECT_FALSE(tela->edNotaExit());
    EXPECT_EQ(p->last(), msgNF::NotaCancelada);

    tela->codIBGE = "4106902";
    EXPECT_TRUE(tela->ceCodIBGEExit());
    EXPECT_EQ(tela->cidade, "CURITIBA");
    tela->codIBGE = "99x";
    EXPECT_FALSE(tela->ceCodIBGEExit());
    EXPECT_EQ(p->last(), "Cidade não Cadastrada!");
    EXPECT_TRUE(tela->codIBGE.isEmpty());
}

// A note's save is one unit of work: the rights and the checks are read in
// its one transaction (on Firebird each read ahead of it took a transaction
// of its own); a check that refuses is said after it, and nothing is written.
TEST_P(NFEmitidasTela, TheSaveReadsItsRightsAndChecksInsideItsOneTransaction) {
    digitaNota("15");
    fila = {{"", "Consultoria", 1, "0107", 5, 100.00}};
    tela->InserirItem();
    {
        const RastroSql rastro;
        ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
        const QByteArray t = rastro.Texto();
        const qsizetype inicio = t.indexOf("StartTransaction");
        ASSERT_GE(inicio, 0);
        EXPECT_FALSE(t.left(inicio).contains("SELECT")) << t.left(inicio).toStdString();
        EXPECT_TRUE(t.mid(inicio).contains("FROM USUARIOS"));
        EXPECT_TRUE(t.mid(inicio).contains("FROM DECLARACAOMOV"));
        EXPECT_EQ(rastro.Conta({"StartTransaction"}), 1);
    }

    // A cancelled note of the next number, stored after the number was typed.
    ASSERT_TRUE(tela->NovaSerie());
    tela->numero = "16";
    tela->edNotaExit();
    fila = {{"", "Consultoria", 1, "0107", 5, 100.00}};
    tela->InserirItem();
    exec(c(), "INSERT INTO NFANULADA VALUES (:P1, 1, 'A', 16, 'CANCELADA', :P2, 'x', ' ', 0)",
         {CONTRIB, QDate(2026, 3, 1)});
    p->clear();
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->texts(), QStringList{msgNF::NotaCancelada});
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 1);
}

// Each recalculation used to ask SITUACAOTRIB up to three times per item.
TEST_P(NFEmitidasTela, ReadsTheTaxSituationsOncePerNote) {
    const RastroSql rastro;
    const auto leituras = [&] { return rastro.Conta({"SITUACAOTRIB"}); };
    digitaNota("15");
    fila = {{"", "Consultoria", 1, "0107", 5, 100.00}, {"", "Retencao", 2, "0107", 5, 40.00},
            {"", "Suporte", 1, "0107", 2, 10.00}, {"", "Retencao 2", 2, "0107", 5, 20.00}};
    for (int i = 0; i < 3; ++i) tela->InserirItem();
    tela->AlterarItem(0);
    tela->ExcluirItem(1);
    EXPECT_EQ(leituras(), 1);
    EXPECT_EQ(tela->baseCalcISS, 1000);
    EXPECT_EQ(tela->baseISSSubst, 2000);
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();

    // The next note reads them again: a situation changed meanwhile counts.
    exec(c(), "UPDATE SITUACAOTRIB SET SIT_CODIGO = 1 WHERE CST_CODIGO = 2");
    const int antes = leituras();
    ASSERT_TRUE(tela->NovaSerie());
    tela->numero = "16";
    tela->edNotaExit();
    fila = {{"", "Retencao", 2, "0107", 5, 40.00}};
    tela->InserirItem();
    EXPECT_EQ(leituras(), antes + 1);
    EXPECT_EQ(tela->baseCalcISS, 4000);
    EXPECT_EQ(tela->baseISSSubst, 0);
}

// The save reads the tax situations in the statement of its blocking
// reasons, inside its transaction: the note-total rule holds the header to
// the situations stored then, not to the ones read while the note was typed.
TEST_P(NFEmitidasTela, TheSaveReadsTheTaxSituationsWithItsChecksAndHoldsTheTotalsToThem) {
    digitaNota("15");
    fila = {{"", "Consultoria", 1, "0107", 5, 100.00}};
    tela->InserirItem();
    {
        const RastroSql rastro;
        ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
        QStringList leituras;
        for (const QString &l : QString::fromUtf8(rastro.Texto()).split("\r\n"))
            if (l.contains("SITUACAOTRIB")) leituras << l;
        ASSERT_EQ(leituras.size(), 1) << leituras.join("\n").toStdString();
        EXPECT_TRUE(leituras[0].contains("FROM DECLARACAOMOV")) << leituras[0].toStdString();
    }

    // Typed with the situations as they were; another user reclassifies one before the save.
    ASSERT_TRUE(tela->NovaSerie());
    tela->numero = "16";
    tela->edNotaExit();
    fila = {{"", "Consultoria", 1, "0107", 5, 100.00}, {"", "Retencao", 2, "0107", 5, 40.00}};
    tela->InserirItem();
    tela->InserirItem();
    EXPECT_EQ(tela->baseISSSubst, 4000);
    exec(c(), "UPDATE SITUACAOTRIB SET SIT_CODIGO = 1 WHERE CST_CODIGO = 2");
    p->clear();
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->texts(), QStringList{"Falha na gravação do registro\r\n" + msgNFBD::TotaisNaoConferem});
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
}

// The note shown again after its save keeps the place's and the fiscal code's
// descriptions when their codes are the ones last read; a new code is read.
TEST_P(NFEmitidasTela, TheNoteShownAfterItsSaveRereadsOnlyChangedDescriptions) {
    exec(c(), "INSERT INTO CIDADE VALUES (3550308, 'SAO PAULO', 'SP')");
    exec(c(), "INSERT INTO CODFISCALSERVICOS (FPS_CODIGO, FPS_DESCRICAO) VALUES (7, 'Prestacao')");
    const RastroSql rastro;
    const auto leituras = [&] { return rastro.Conta({"FROM CIDADE", "FROM CODFISCALSERVICOS"}); };
    const auto grava = [&](const QString &numero, const QString &ibge, const QString &fps) {
        if (numero == "15") digitaNota(numero);
        else {
            ASSERT_TRUE(tela->NovaSerie());
            tela->numero = numero;
            tela->edNotaExit();
        }
        tela->codIBGE = ibge;
        tela->fpsCodigo = fps;
        fila = {{"", "Consultoria", 1, "0107", 5, 100.00}};
        tela->InserirItem();
        ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    };
    grava("15", "4106902", "7");
    EXPECT_EQ(tela->cidade, "CURITIBA");
    EXPECT_EQ(tela->fpsDescricao, "Prestacao");

    int antes = leituras();
    grava("16", "4106902", "7");
    EXPECT_EQ(leituras(), antes);
    EXPECT_EQ(tela->cidade, "CURITIBA");
    EXPECT_EQ(tela->fpsDescricao, "Prestacao");

    // Another place: its name is read; the fiscal code's stays.
    antes = leituras();
    grava("17", "3550308", "7");
    EXPECT_EQ(leituras(), antes + 1);
    EXPECT_EQ(tela->cidade, "SAO PAULO");
    EXPECT_EQ(tela->fpsDescricao, "Prestacao");

    // Without a fiscal code: nothing stored under it is shown.
    grava("18", "3550308", "");
    EXPECT_EQ(tela->fpsDescricao, "");

    // A note looked up reads both again.
    exec(c(), "UPDATE CIDADE SET CID_DESCRICAO = 'SAMPA' WHERE CID_CODIGO = 3550308");
    antes = leituras();
    tela->Novo();
    tela->contribuinte = CONTRIB;
    tela->serie = "A";
    tela->numero = "17";
    tela->Busca_NF();
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(leituras(), antes + 2);
    EXPECT_EQ(tela->cidade, "SAMPA");
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFEmitidasTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
