#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/declaracaocontrole.h"
#include "documents/nfemitidascontrole.h"
#include "foundation/support/globais.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;
using esquema::valor;

class DeclaracaoTela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        bd = std::make_unique<TDeclaracaoBD>(&c(), dic());
        tela = std::make_unique<TDeclaracaoControle>(*bd);
        tela->Foco = [this](TFocoDCM f) { focos << f; };
    }
    // A new window on the taxpayer's month, each box left in turn.
    void abre(TDeclaracaoControle &t, int mes, int ano = 2026) {
        t.FormShow();
        t.contribuinte = CONTRIB;
        t.medCnpjCpfExit();
        t.mes = mes;
        t.edtMesExit();
        t.ano = QString::number(ano);
        t.edtAnoExit();
    }
    // The stored row as "prestados tomados protocol".
    QString linha(int mes) {
        return valor(c(), "SELECT DCM_SEMMOVPRESTADOS || ' ' || DCM_SEMMOVTOMADOS || ' ' || "
                          "COALESCE(PTL_PROTOCOLORECEB, '') FROM DECLARACAOMOV"
                          " WHERE CAD_CNPJCPF = :P1 AND DCM_ANO = 2026 AND DCM_MES = :P2", {CONTRIB, mes})
            .toString()
            .trimmed();
    }
    std::unique_ptr<TDeclaracaoBD> bd;
    std::unique_ptr<TDeclaracaoControle> tela;
    QList<TFocoDCM> focos;
};

TEST_P(DeclaracaoTela, RecordsLooksUpAndChangesOnlyTheFlags) {
    abre(*tela, 3);
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(tela->razaoPrestador, "ACME SERVICOS");
    tela->semMovTomad = false;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(linha(3), "S N");

    // Another window: leaving the boxes on the stored month shows it.
    TDeclaracaoBD bd2(&c(), dic());
    TDeclaracaoControle outra(bd2);
    outra.semMovTomad = true;
    abre(outra, 3);
    EXPECT_EQ(outra.FTipoAcao(), ta_Consultando);
    EXPECT_TRUE(outra.semMovPrest);
    EXPECT_FALSE(outra.semMovTomad);

    // An empty period starts a new declaration with what is on screen.
    outra.mes = 4;
    outra.edtMesExit();
    EXPECT_EQ(outra.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(outra.contribuinte, CONTRIB);
    EXPECT_EQ(outra.mes, 4);
    EXPECT_FALSE(outra.semMovTomad);
    outra.mes = 3;
    outra.edtMesExit();
    ASSERT_EQ(outra.FTipoAcao(), ta_Consultando);

    // A click on a box edits the shown declaration; only its flags change.
    outra.semMovPrest = false;
    outra.semMovTomad = true;
    outra.ColocaEmAlteracao();
    EXPECT_EQ(outra.FTipoAcao(), ta_Alterando);
    ASSERT_TRUE(outra.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(3), "N S");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV"), 1);

    // Deleting asks the base's question.
    p->answers = {PromptAnswer::Yes};
    EXPECT_TRUE(outra.Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV"), 0);
}

TEST_P(DeclaracaoTela, ChangingATransmittedMonthMarksItsProtocolForRetransmission) {
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'S', 'N', NULL)", {CONTRIB});
    esquema::insereProtocolo(c(), "PROT1", "S");
    esquema::insereProtocolo(c(), "PROT2", "S");
    abre(*tela, 3);
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);
    // Another user transmits the month after the window loaded it.
    exec(*esquema::OutraConexao(GetParam()), "UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = 'PROT1'");
    auto marcados = [&] { return conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"); };

    // The send's stamp is the program's own: the change made on what was
    // loaded is saved and outdates the delivery.
    tela->semMovTomad = true;
    tela->ColocaEmAlteracao();
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(3), "S S .");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"
                         " AND PTL_PROTOCOLORECEB = 'PROT1'"), 1);
    EXPECT_EQ(marcados(), 1);
}

TEST_P(DeclaracaoTela, APeriodChosenAndNotLeftIsLookedUpBeforeTheSave) {
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'S', 'N', NULL)", {CONTRIB});
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 6, 'N', 'S', NULL)", {CONTRIB});
    abre(*tela, 3);
    tela->semMovTomad = true;
    tela->ColocaEmAlteracao();
    // May chosen, the list not left: a new declaration for May, March untouched.
    tela->mes = 5;
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(3), "S N");
    EXPECT_EQ(linha(5), "S S");

    // June has one: it is shown, and nothing is written.
    tela->semMovPrest = true;
    tela->ColocaEmAlteracao();
    tela->mes = 6;
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_FALSE(tela->semMovPrest);
    EXPECT_EQ(linha(5), "S S");
    EXPECT_EQ(linha(6), "N S");
}

TEST_P(DeclaracaoTela, RefusalsSaveNothing) {
    // Another register type is refused and the box emptied.
    tela->FormShow();
    tela->contribuinte = TOMADOR;   // "EIM"
    focos.clear();
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), ConsultaContribuinte::MsgSoClientes);
    EXPECT_TRUE(tela->contribuinte.isEmpty());
    EXPECT_EQ(focos, QList<TFocoDCM>({TFocoDCM::Contribuinte}));

    // A failed check shows its message and sends the focus to its field.
    abre(*tela, 3);
    tela->ano.clear();
    focos.clear();
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->last(), msgDCM::ObrigAno);
    EXPECT_EQ(focos, QList<TFocoDCM>({TFocoDCM::Ano}));
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);

    // Another user declared the month meanwhile: the insert is refused, the screen kept.
    tela->ano = "2026";
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'S', NULL)", {CONTRIB});
    for (int vez = 0; vez < 2; ++vez) {
        p->clear();
        EXPECT_FALSE(tela->Gravar());
        EXPECT_EQ(p->texts(), QStringList({MsgTemplate::ChaveExiste("DECLARACAOMOV")})) << vez;
        EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
        EXPECT_EQ(tela->contribuinte, CONTRIB);
        EXPECT_EQ(linha(3), "N S");
    }

    // A typed number is a bound value.
    tela->contribuinte = "1' OR '1'='1";
    tela->ano = "2026";
    tela->BuscaReg();
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV"), 1);
}

TEST_P(DeclaracaoTela, AnIssuedNoteInAMonthDeclaredWithoutServicesProvidedIsRefused) {
    for (const auto &[mes, prestados] : {std::pair{3, true}, std::pair{4, false}}) {
        abre(*tela, mes);
        tela->semMovPrest = prestados;
        tela->semMovTomad = !prestados;
        ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
        tela->Cadastro().Cancelar();
    }
    ASSERT_EQ(linha(3), "S N");
    ASSERT_EQ(linha(4), "N S");

    TNFEmitidasBD nbd(&c(), dic());
    TNFEmitidasControle nf(nbd);
    nf.DialogoItem = [](TItemNF &i, const QString &) {
        i = TItemNF{i.codigo, "Consultoria", 1, "0107", 5, 100, 5};
        return true;
    };
    auto nota = [&](const QString &numero, const QDate &emissao) {
        nf.Novo();
        nf.contribuinte = CONTRIB;
        nf.medCnpjCpfExit();
        nf.tomador = TOMADOR;
        nf.pessoaTomador = TTipoPessoa::Fisica;
        nf.medCnpjCpf1Exit();
        nf.serie = "A";
        nf.edt_serieExit();
        nf.numero = numero;
        nf.edNotaExit();
        nf.emissao = emissao;
        nf.InserirItem();
        return nf.Gravar();
    };
    // The last day of the declared month is refused with the issued notes' message.
    EXPECT_FALSE(nota("1", QDate(2026, 3, 31)));
    EXPECT_EQ(p->last(), msgNF::SemMovimento);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 0);
    // A month declared only without services taken takes the note.
    nf.Cadastro().Cancelar();
    EXPECT_TRUE(nota("2", QDate(2026, 4, 1))) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 1);
}

INSTANTIATE_TEST_SUITE_P(Bancos, DeclaracaoTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
