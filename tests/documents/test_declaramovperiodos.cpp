#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/declaramovperiodos.h"
#include "documents/declaracaoregras.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/globais.h"
#include "shell/templatecadastro.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;
using G = TDeclaraMovPeriodosControle;

namespace {
// Sorts before CONTRIB, has no notes.
const QString CPF = QStringLiteral("11144477735");
} // namespace

class DeclaraMovPeriodos : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // As the program's connection sets it: the save asks the data layer
        // whether a changed protocol is a send's stamp.
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EMC', 'BELTRANO', 4106902, 'CURITIBA')", {CPF});
        // CONTRIB issued a note on 10/03/2026.
        esquema::insereEmitidaSimples(c(), "A", 1);
        usuario(0, 0);
        tela.mes = 3;
        tela.ano = "2026";
        ASSERT_TRUE(tela.Consultar());
        ASSERT_EQ(tela.cdsSemMovPrest.size(), 2);
        ASSERT_EQ(tela.cdsSemMovPrest[0].CAD_CNPJCPF, CPF);
    }
    void TearDown() override {
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    void usuario(int cod, int grupo) {
        if (grupo != 0)
            exec(c(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (:P1, 'G')", {grupo});
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (:P1, 'U', :P2, 'x', 'S', :P3, '')", {cod, QStringLiteral("U%1").arg(cod), grupo});
        SessaoPrograma().CodUsuario = cod;
    }
    // The stored flags of a taxpayer's month as "prestados tomados protocol".
    QString linha(const QString &cnpj, int ano = 2026, int mes = 3) {
        return valor(c(), "SELECT DCM_SEMMOVPRESTADOS || ' ' || DCM_SEMMOVTOMADOS || ' ' || "
                          "COALESCE(PTL_PROTOCOLORECEB, '') FROM DECLARACAOMOV"
                          " WHERE CAD_CNPJCPF = :P1 AND DCM_ANO = :P2 AND DCM_MES = :P3", {cnpj, ano, mes})
            .toString()
            .trimmed();
    }
    qlonglong declaracoes() { return conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV"); }
    G tela{nullptr};
};

TEST_P(DeclaraMovPeriodos, ATaxpayerWithNotesIsGreyAndCannotBeMarked) {
    const TLinhaSemMov &acme = tela.cdsSemMovPrest[1];
    EXPECT_TRUE(G::Cinza(acme));
    EXPECT_FALSE(G::Cinza(tela.cdsSemMovTomad[1]));   // no received notes
    EXPECT_FALSE(G::Cinza(tela.cdsSemMovPrest[0]));
    EXPECT_EQ(acme.NomeContrib, "ACME SERVICOS");
    EXPECT_EQ(acme.DCM_ANO, 2026);

    tela.DuploClique(G::Prestados, 1);
    EXPECT_EQ(p->last(), msgDMP::NotasCinza);
    EXPECT_EQ(tela.cdsSemMovPrest[1].DCM_SEMMOVPRESTADOS, "N");
    tela.DuploClique(G::Prestados, 0);
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "S");
    tela.DuploClique(G::Prestados, 0);
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "N");

    // The title click takes the opposite of the current row and skips rows with notes.
    tela.atualPrest = 0;
    tela.CliqueTitulo(G::Prestados);
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "S");
    EXPECT_EQ(tela.cdsSemMovPrest[1].DCM_SEMMOVPRESTADOS, "N");
    tela.CliqueTitulo(G::Prestados);
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "N");
    // The taken grid's title marks both (no received notes) and leaves the other flag alone.
    tela.CliqueTitulo(G::Tomados);
    EXPECT_EQ(tela.cdsSemMovTomad[0].DCM_SEMMOVTOMADOS, "S");
    EXPECT_EQ(tela.cdsSemMovTomad[1].DCM_SEMMOVTOMADOS, "S");
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "N");
}

TEST_P(DeclaraMovPeriodos, SavesMarkedTaxpayersAndNoDeclarationWithoutEitherKind) {
    p->clear();
    ASSERT_TRUE(tela.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(declaracoes(), 0);
    EXPECT_EQ(p->texts(), QStringList({msgDMP::Gravadas}));

    tela.DuploClique(G::Prestados, 0);
    tela.DuploClique(G::Tomados, 1);
    ASSERT_TRUE(tela.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CPF), "S N");
    EXPECT_EQ(linha(CONTRIB), "N S");
    // Queried again: the grids show what is stored.
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "S");
    EXPECT_EQ(tela.cdsSemMovTomad[1].DCM_SEMMOVTOMADOS, "S");
    // With no taxpayer listed there is nothing to say.
    tela.cdsSemMovPrest.clear();
    tela.cdsSemMovTomad.clear();
    p->clear();
    ASSERT_TRUE(tela.Gravar());
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join("|").toStdString();
}

// A transmitted month saved unchanged keeps its protocol; a changed one is
// outdated as the single declaration window does, so it is sent again.
TEST_P(DeclaraMovPeriodos, AStoredFlagOfTheOtherKindSurvivesAndAChangedTransmittedMonthIsOutdated) {
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'S', 'PROT1')", {CPF});
    esquema::insereProtocolo(c(), "PROT1", "S");
    auto desatualizados = [&] { return conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"); };
    ASSERT_TRUE(tela.Consultar());
    EXPECT_EQ(tela.cdsSemMovTomad[0].DCM_SEMMOVTOMADOS, "S");
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVTOMADOS, "S");
    ASSERT_TRUE(tela.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CPF), "N S PROT1");
    EXPECT_EQ(desatualizados(), 0);

    tela.DuploClique(G::Prestados, 0);
    ASSERT_TRUE(tela.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CPF), "S S .");
    EXPECT_EQ(desatualizados(), 1);
}

// Another user changes the same month while the grid is open: a flag he
// changed and this user did not stays his; a flag both changed, or a month
// outdated since the grid was read, refuses the whole save, the grids are read
// again and the marks not written are offered back. A month the send stamped
// since the read is the program's own stamp: taken, and outdated.
TEST_P(DeclaraMovPeriodos, AnotherUsersChangeOfTheSameMonthIsKeptOrRefusesTheSave) {
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'N', NULL)", {CPF});
    auto outra = esquema::OutraConexao(GetParam());
    struct Caso {
        const char *outro;   // the other user's statement
        bool recusa;
        const char *fica;
    };
    const Caso casos[] = {
        {"UPDATE DECLARACAOMOV SET DCM_SEMMOVTOMADOS = 'S'", false, "S S"},
        {"UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = 'S', DCM_SEMMOVTOMADOS = 'S'", true, "S S"},
        {"UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = 'PROT9'", false, "S N ."},
        {"UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = '.'", true, "N N ."},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.outro);
        exec(c(), "UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = 'N', DCM_SEMMOVTOMADOS = 'N', PTL_PROTOCOLORECEB = NULL");
        ASSERT_TRUE(tela.Consultar());
        tela.DuploClique(G::Prestados, 0);
        exec(*outra, k.outro);
        p->shown.clear();
        p->answers = {PromptAnswer::No};
        EXPECT_EQ(tela.Gravar(), !k.recusa);
        EXPECT_EQ(linha(CPF), k.fica);
        if (k.recusa) {
            EXPECT_EQ(p->texts(), QStringList({"Registro já alterado por outro usuário",
                                               MsgCadastro::RetomaLista({CPF + " - Sem Mov. Prestados: S"})}));
            EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, linha(CPF).left(1));   // read again
        }
    }
}

TEST_P(DeclaraMovPeriodos, ASaveAfterTheYearChangedWritesThePeriodQueried) {
    tela.DuploClique(G::Prestados, 0);
    tela.ano = "2030";   // not queried
    tela.mes = 7;
    ASSERT_TRUE(tela.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CPF), "S N");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV WHERE DCM_ANO = 2030"), 0);
}

TEST_P(DeclaraMovPeriodos, ARefusalInsideTheSaveRollsEverythingBackAndKeepsTheMarks) {
    // A note recorded after the query for a taxpayer marked later in the order.
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'N', 'S', NULL)", {CPF});
    ASSERT_TRUE(tela.Consultar());
    tela.DuploClique(G::Prestados, 0);       // CPF: an update, written first
    tela.DuploClique(G::Tomados, 1);         // ACME: a new declaration
    exec(c(), "INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, NFR_VLRISS,"
              " NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS, NFR_VLRSERVICO, NFR_VLRPRODUTO,"
              " NFR_VLRTOTAL, NFR_COMPLEMENTAR, BD_INTREF, USU_CODIGO)"
              " VALUES (:P1, 'A', 1, :P2, :P3, 0, 0, 0, 0, 0, 0, 0, 'N', 0, 0)",
         {CONTRIB, QDate(2026, 3, 31), esquema::TOMADOR});
    EXPECT_FALSE(tela.Gravar());
    EXPECT_EQ(p->last(), msgDCM::MovimentoTomado + "\r\n" + CONTRIB);
    EXPECT_EQ(linha(CPF), "N S");
    EXPECT_EQ(declaracoes(), 1);
    EXPECT_EQ(tela.cdsSemMovPrest[0].DCM_SEMMOVPRESTADOS, "S");   // marks kept

    // A user whose group may change but not insert declarations.
    exec(c(), "DELETE FROM NFRECEBIDA");
    usuario(7, 5);
    exec(c(), "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_DESCACTION, PGU_ATIVO,"
              " PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION)"
              " VALUES (5, 1, 'acCadDeclaracaoMov', 'x', 'S', 'N', 'S', 'N', 0)");
    EXPECT_FALSE(tela.Gravar());
    EXPECT_EQ(p->last(), MsgCadastro::DireitoIncluir);
    EXPECT_EQ(linha(CPF), "N S");
    EXPECT_EQ(declaracoes(), 1);

    // A statement the engine refuses: its error is shown, nothing written.
    exec(c(), "UPDATE PRIVILEGGRUPO SET PGU_INCLUSAO = 'S'");
    tela.cdsSemMovPrest[1].CAD_CNPJCPF = tela.cdsSemMovTomad[1].CAD_CNPJCPF = "123456789012345678";
    EXPECT_FALSE(tela.Gravar());
    EXPECT_TRUE(p->last().startsWith(msgDMP::ErroGravar)) << p->last().toStdString();
    EXPECT_EQ(declaracoes(), 1);
    EXPECT_EQ(linha(CPF), "N S");
}

TEST_P(DeclaraMovPeriodos, AnInvalidPeriodIsRefusedAndTheTablesKept) {
    tela.ano = "0";
    EXPECT_FALSE(tela.Consultar());
    EXPECT_EQ(p->last(), msgDCM::ObrigAno);
    EXPECT_EQ(tela.cdsSemMovPrest.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Bancos, DeclaraMovPeriodos, ::testing::ValuesIn(engines()), esquema::NomeBanco);
