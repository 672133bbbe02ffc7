/*
 * Tests the data-access objects for emitted notes, party registers and tax-situation codes, once
 * per database engine given by engines(). The note helpers work in a fixed order: novaNota takes a
 * slot with PreparaReceberDados, fills the header and points FIndex at it; novoItem then copies
 * that header's key into each new item; totais brings the header in line with the items; and
 * carrega reloads a stored note by number. Each test then calls Gravar or Excluir and checks the
 * stored rows with counts. Failed saves are expected to throw EAbort, leave the tables as they
 * were and leave the prompt texts checked here.
 */
#include "esquema.h"
#include "testdb.h"
#include "documents/cadastroscodigobd.h"
#include "documents/cadastrounicoregras.h"
#include "documents/nfemitidasbd.h"
#include "documents/nfemitidasregras.h"
#include "documents/tipocadastrobd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <functional>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;

namespace {
using esquema::CONTRIB;
using esquema::insereProtocolo;
using esquema::TOMADOR;

using Base = esquema::BancoTeste;

// Call only after the note's contributor, series and number are set, because the item copies them
// as its key. Its sequence comes from GetAutoIncDetalhe(1). The resave test expects a third item
// on a loaded note with two items to get sequence 3, and expects that adding an item turns a shown
// note into an update.
TFNFEMITIDAITENS_Dados *novoItem(TNFEmitidasBD &bd, int nota, const QString &cod, double total, double iss) {
    auto *i = static_cast<TFNFEMITIDAITENS_Dados *>(bd.PreparaReceberDetalhe(nota, "NFEMITIDAITENS"));
    i->setTabela("NFEMITIDAITENS", &esquema::Dicionario());
    TNFE_DADOS *n = bd.Nota(nota);
    i->setCAD_CNPJCPF(n->CAD_CNPJCPF());
    i->setNFE_SERIE(n->NFE_SERIE());
    i->setNFE_NUMERONF(n->NFE_NUMERONF());
    i->setNEI_CODSERVICO(cod);
    i->setNEI_CODSEQ(bd.GetAutoIncDetalhe(1));
    i->setNEI_DESCSERVICO("Servico " + cod);
    i->setNEI_ALIQISS(5);
    i->setNEI_VLRTOTAL(total);
    i->setNEI_VLRISS(iss);
    i->setATV_CODIGO("0107");
    i->setCST_CODIGO(1);
    i->SetFStatus(ta_Inserindo);
    return i;
}

// The header totals match the two items the tests usually add: service 0.30 + 246.90 = 247.20 and
// ISS 0.02 + 12.35 = 12.37. An empty protocol means the note was never sent. FIndex is set to the
// new slot so that Gravar and Nota(bd.FIndex) act on it.
int novaNota(TNFEmitidasBD &bd, int numero, const QString &protocolo = QString()) {
    const int i = bd.PreparaReceberDados();
    TNFE_DADOS *n = bd.Nota(i);
    n->setTabela("NFEMITIDA", &esquema::Dicionario());
    n->setCAD_CNPJCPF(CONTRIB);
    n->setNFE_SERIE("A");
    n->setNFE_NUMERONF(numero);
    n->setNFE_DTEMISSAO(QDateTime(QDate(2026, 3, 10), QTime()));
    n->setPDT_CNPJCPF(TOMADOR);
    n->setNFE_VLRSERVICO(247.20);
    n->setNFE_VLRTOTAL(247.20);
    n->setNFE_VLRBASECALCISS(247.20);
    n->setNFE_VLRISS(12.37);
    n->setNFE_COMPLEMENTAR("N");
    n->setPTL_PROTOCOLORECEB(protocolo);
    n->setUSU_CODIGO(1);
    n->setNFE_CODIBGE(4106902);
    n->setNFE_QAMMES(3);
    n->setNFE_QAMANO(2026);
    n->setNFE_NRLOTE(0);
    n->SetFStatus(ta_Inserindo);
    bd.FIndex = i;
    return i;
}

// The header totals of items of CST 1 (all on the ISS base) worth servico and iss.
void totais(TNFE_DADOS *n, double servico, double iss) {
    n->setNFE_VLRSERVICO(servico);
    n->setNFE_VLRBASECALCISS(servico);
    n->setNFE_VLRISS(iss);
    // The total is service plus products, the rule the header-total test checks. For example,
    // 247.20 with 100 of products gives 347.20.
    n->setNFE_VLRTOTAL(servico + n->NFE_VLRPRODUTO());
}

// Clearing FLista first stops records from an earlier query staying in the list. Callers then read
// the loaded note through bd.FIndex.
bool carrega(TNFEmitidasBD &bd, int numero) {
    bd.FLista.Clear();
    return bd.Consultar("CAD_CNPJCPF", CONTRIB, "NFE_NUMERONF = :NUM AND NFE_SERIE = :SER", QString(),
                        {{"NUM", numero}, {"SER", "A"}});
}

} // namespace

// novoItem always uses CST_CODIGO 1, so every test in this fixture depends on the row inserted in
// SetUp.
class NFEmitidasBD : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // CST 1 puts an item on the ISS base.
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
    }
};

TEST_P(NFEmitidasBD, SaveAndResaveANoteWithItems) {
    {
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1);
        novoItem(bd, n, "1", 0.30, 0.02);
        novoItem(bd, n, "2", 246.90, 12.35);
        auto *e = static_cast<TNFEMITIDAENTRADA_Dados *>(bd.PreparaReceberDetalhe(n, "NFEMITIDAENTRADA"));
        e->setTabela("NFEMITIDAENTRADA", dic());
        e->setCAD_CNPJCPF(CONTRIB); e->setNFE_SERIE("A"); e->setNFE_NUMERONF(1);
        e->setNEO_SERIE("E"); e->setNEO_NUMERO(9);
        e->SetFStatus(ta_Inserindo);
        // A detail table the note does not own gives nullptr instead of a slot.
        EXPECT_EQ(bd.PreparaReceberDetalhe(n, "OUTRA"), nullptr);
        ASSERT_TRUE(bd.Gravar());
        EXPECT_EQ(bd.Nota(n)->Status(), ta_Consultando);
    }
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAENTRADA"), 1);

    TNFEmitidasBD bd(&c(), dic());
    ASSERT_TRUE(carrega(bd, 1));
    TNFE_DADOS *nota = bd.Nota(bd.FIndex);
    nota->SetFStatus(ta_Consultando);   // as the window shows it
    ASSERT_EQ(nota->Itens().Count(), 2);
    EXPECT_EQ(nota->Entradas().Count(), 1);
    EXPECT_DOUBLE_EQ(nota->NFE_VLRISS(), 12.37);
    auto *i2 = nota->Itens().Objeto<TFNFEMITIDAITENS_Dados>(1);
    EXPECT_EQ(i2->NEI_CODSERVICO(), "2");
    EXPECT_DOUBLE_EQ(i2->NEI_VLRISS(), 12.35);

    // A new item makes the shown note an update, and continues the sequence.
    nota->Itens().Objeto<TFNFEMITIDAITENS_Dados>(0)->SetFStatus(ta_Excluindo);
    i2->setNEI_VLRTOTAL(100);
    i2->setNEI_VLRISS(5);
    i2->SetFStatus(ta_Alterando);
    // Marking existing items deleted or changed leaves the header's own status as shown. Only the
    // new item below turns it into an update.
    EXPECT_EQ(nota->Status(), ta_Consultando);
    auto *i3 = novoItem(bd, bd.FIndex, "3", 10, 0.5);
    EXPECT_EQ(i3->NEI_CODSEQ(), 3);
    EXPECT_EQ(nota->Status(), ta_Alterando);
    // Item 1 is being deleted, so the header is rebuilt from items 2 and 3: 100 + 10 = 110 service
    // and 5 + 0.5 = 5.5 ISS.
    totais(nota, 110, 5.5);
    ASSERT_TRUE(bd.Gravar());

    // Item 1 is gone, and item 2 (changed) and item 3 (new) remain.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_CODSERVICO = '1'"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_CODSEQ = 3 AND NEI_VLRTOTAL = 10"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NEI_CODSERVICO = '2' AND NEI_VLRISS = 5"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRTOTAL = 110"), 1);
    EXPECT_TRUE(p->shown.isEmpty()) << p->texts().join("|").toStdString();
}

TEST_P(NFEmitidasBD, ALostItemRefusesTheWholeSave) {
    {
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1);
        novoItem(bd, n, "1", 10, 0.5);
        totais(bd.Nota(n), 10, 0.5);
        ASSERT_TRUE(bd.Gravar());
    }
    TNFEmitidasBD bd(&c(), dic());
    ASSERT_TRUE(carrega(bd, 1));
    TNFE_DADOS *nota = bd.Nota(bd.FIndex);
    nota->SetFStatus(ta_Consultando);
    // Meanwhile another window stored item 2 with the next sequence.
    exec(c(), "INSERT INTO NFEMITIDAITENS VALUES (:P1, 'A', 1, '2', 2, 'outro', 5, 1, 20, '0107', 1)", {CONTRIB});
    // This object loaded only item 1, so the new item is numbered to follow it, which clashes with
    // the row just written behind its back.
    novoItem(bd, bd.FIndex, "2", 30, 1.5);
    totais(nota, 40, 2);
    // The whole save aborts. The header total of 40 must not reach the table, and no transaction
    // may stay open.
    EXPECT_THROW(bd.Gravar(), EAbort);
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_EQ(p->shown[0].text, "Chave já existe ( Tabela NFEMITIDAITENS )");
    EXPECT_EQ(p->shown[1].text, "Falha na gravação do registro\r\n" + msgNFBD::DetalheNaoGravado.arg("NFEMITIDAITENS"));
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRTOTAL = 40"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    // The refused save keeps the note and its new item for another try.
    EXPECT_EQ(nota->Status(), ta_Alterando);
    EXPECT_EQ(nota->Itens().Count(), 2);
}

// Whatever sent the change (a window's header or items, a grid, a routine
// that writes one row), the save of a transmitted note outdates its
// protocol and leaves "." on it, in its own transaction: a failed save marks
// nothing, and a save that changes nothing keeps the delivery.
TEST_P(NFEmitidasBD, AChangeToATransmittedNoteOutdatesItsMonthInTheSave) {
    {
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1, "PROT1");
        novoItem(bd, n, "1", 10, 0.5);
        totais(bd.Nota(n), 10, 0.5);
        ASSERT_TRUE(bd.Gravar());
    }
    // Series B is a second note with no protocol. It is the case where a change must mark nothing.
    esquema::insereEmitidaSimples(c(), "B", 7);
    exec(c(), "INSERT INTO CODFISCALSERVICOS VALUES (14, 'Conserto')");
    // Counts the rows flagged 'N', meaning outdated. With two PROT1 rows and one PROT2 row seeded
    // for each case, an outdated series A note should flag exactly the two PROT1 rows.
    const auto marcadas = [&] { return conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N'"); };
    const auto protocolo = [&](const char *serie) {
        return esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA WHERE NFE_SERIE = :P1", {serie}).toString();
    };
    const struct {
        const char *caso, *serie;
        std::function<void(TNFEmitidasBD &, TNFE_DADOS *)> muda;
        int marcadas;
        const char *protocolo;
    } casos[] = {
        {"a header column", "A", [](TNFEmitidasBD &, TNFE_DADOS *n) { n->SetValueCampo("FPS_CODIGO", 14); }, 2, "."},
        {"a new item", "A",
         [](TNFEmitidasBD &bd, TNFE_DADOS *n) {
             novoItem(bd, bd.FIndex, "2", 30, 1.5);
             totais(n, 40, 2);
         },
         2, "."},
        {"an item's text", "A",
         [](TNFEmitidasBD &, TNFE_DADOS *n) {
             TDadosObj *i = n->Itens().GetObject(0);
             i->SetValueCampo("NEI_DESCSERVICO", "Outro texto");
             i->SetFStatus(ta_Alterando);
         },
         2, "."},
        {"nothing", "A", [](TNFEmitidasBD &, TNFE_DADOS *) {}, 0, "PROT1"},
        {"a note never sent", "B", [](TNFEmitidasBD &, TNFE_DADOS *n) { n->SetValueCampo("FPS_CODIGO", 14); }, 0, ""},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.caso);
        // Each case starts from the same state: note A delivered under PROT1, and PROT2 present as
        // a row that must never be touched.
        exec(c(), "DELETE FROM PROTORECEBIQAM");
        exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT1' WHERE NFE_SERIE = 'A'");
        insereProtocolo(c(), "PROT1", "S");
        insereProtocolo(c(), "PROT1", "S");
        insereProtocolo(c(), "PROT2", "S");
        TNFEmitidasBD bd(&c(), dic());
        bd.FLista.Clear();
        ASSERT_TRUE(bd.Consultar("CAD_CNPJCPF", CONTRIB, "NFE_SERIE = :SER", QString(), {{"SER", k.serie}}));
        TNFE_DADOS *nota = bd.Nota(bd.FIndex);
        nota->SetFStatus(ta_Alterando);
        k.muda(bd, nota);
        // In the nothing case the header is marked as changed but no value differs. The test
        // expects the protocol kept and nothing marked.
        ASSERT_TRUE(bd.Gravar()) << p->texts().join("|").toStdString();
        EXPECT_EQ(marcadas(), k.marcadas);
        // The protocol of another month, PROT2, must stay current in every case.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT2' AND PTL_ATUALIZADO = 'S'"), 1);
        EXPECT_EQ(protocolo(k.serie).trimmed().toStdString(), k.protocolo);
        // The record kept in memory holds what was stored.
        EXPECT_EQ(protocolo(k.serie), bd.Nota(bd.FIndex)->PTL_PROTOCOLORECEB());
    }

    // A save that fails marks nothing and leaves the delivery on the note.
    exec(c(), "DELETE FROM PROTORECEBIQAM");
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT1' WHERE NFE_SERIE = 'A'");
    insereProtocolo(c(), "PROT1", "S");
    TNFEmitidasBD bd(&c(), dic());
    ASSERT_TRUE(carrega(bd, 1));
    TNFE_DADOS *nota = bd.Nota(bd.FIndex);
    nota->SetFStatus(ta_Alterando);
    // This item row, written directly, makes the save of item 9 fail. The abort must also undo the
    // protocol marking done in the same save.
    exec(c(), "INSERT INTO NFEMITIDAITENS VALUES (:P1, 'A', 1, '9', 9, 'outro', 5, 1, 20, '0107', 1)", {CONTRIB});
    novoItem(bd, bd.FIndex, "9", 30, 1.5);
    totais(nota, 40, 2);
    EXPECT_THROW(bd.Gravar(), EAbort);
    EXPECT_EQ(marcadas(), 0);
    EXPECT_EQ(protocolo("A"), "PROT1");
}

// The registers a send stamps, changed by a routine that writes one row
// through the generic data-access object: the same rule.
TEST_P(NFEmitidasBD, AChangedCancelledNoteOrDeclarationOutdatesItsMonth) {
    // A cancelled note under PROT1 and a monthly declaration under PROT2, each edited below
    // through the generic TTemplateBD built from the table name.
    esquema::insereAnulada(c(), "A", 5, "PROT1");
    exec(c(), "INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS,"
              " PTL_PROTOCOLORECEB) VALUES (:P1, 2026, 3, 'S', 'N', 'PROT2')",
         {CONTRIB});
    insereProtocolo(c(), "PROT1", "S");
    insereProtocolo(c(), "PROT2", "S");
    const struct {
        const char *tabela, *coluna, *valor, *protocolo;
    } casos[] = {{"NFANULADA", "NFA_OBSERVACAO", "extraviada no malote", "PROT1"},
                 {"DECLARACAOMOV", "DCM_SEMMOVTOMADOS", "S", "PROT2"}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.tabela);
        TTemplateBD bd(k.tabela, &c(), dic());
        ASSERT_TRUE(bd.Consultar("CAD_CNPJCPF", CONTRIB));
        TDadosObj *o = bd.Mestre(bd.FIndex);
        o->SetValueCampo(k.coluna, k.valor);
        o->SetFStatus(ta_Alterando);
        ASSERT_TRUE(bd.Gravar()) << p->texts().join("|").toStdString();
        // Only the rows of the edited record's own protocol are flagged, and the record itself is
        // left with "." as its protocol.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = :P1 AND PTL_ATUALIZADO = 'N'",
                        {k.protocolo}),
                  1);
        EXPECT_EQ(esquema::valor(c(), QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM %1").arg(k.tabela)).toString().trimmed(),
                  ".");
    }
}

// The note's total is its items' services and its products: a header that
// leaves the products out, counts them twice or is a cent off is refused
// whole; the one that adds them is stored.
TEST_P(NFEmitidasBD, TheHeaderTotalIsTheItemsServicesAndTheProducts) {
    const QString recusa = "Falha na gravação do registro\r\n" + msgNFBD::TotaisNaoConferem;
    const struct {
        double total;
        bool grava;
    } casos[] = {{247.20, false}, {447.20, false}, {347.21, false}, {347.20, true}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.total);
        p->clear();
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1);
        novoItem(bd, n, "1", 0.30, 0.02);
        novoItem(bd, n, "2", 246.90, 12.35);
        bd.Nota(n)->setNFE_VLRPRODUTO(100);
        bd.Nota(n)->setNFE_VLRTOTAL(k.total);
        if (k.grava) {
            ASSERT_TRUE(bd.Gravar()) << p->texts().join("|").toStdString();
        } else {
            EXPECT_THROW(bd.Gravar(), EAbort);
            EXPECT_EQ(p->texts(), QStringList({recusa}));
        }
        // Earlier cases were refused whole, so these rows exist only after the accepted case,
        // which comes last.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRTOTAL = 347.2 AND NFE_VLRPRODUTO = 100"),
                  k.grava ? 1 : 0);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), k.grava ? 2 : 0);
    }
}

// Whoever fills the note, its header must be what its items add up to: a
// save that would store other totals is refused whole, and the stored note
// stays as it was.
TEST_P(NFEmitidasBD, AHeaderThatIsNotTheSumOfItsItemsIsRefused) {
    const QString recusa = "Falha na gravação do registro\r\n" + msgNFBD::TotaisNaoConferem;
    const struct {
        const char *caso;
        std::function<void(TNFE_DADOS *)> muda;
    } casos[] = {{"serviço", [](TNFE_DADOS *n) { n->setNFE_VLRSERVICO(247.21); }},
                 {"ISS", [](TNFE_DADOS *n) { n->setNFE_VLRISS(12.36); }},
                 {"base", [](TNFE_DADOS *n) { n->setNFE_VLRBASECALCISS(0); }},
                 {"total", [](TNFE_DADOS *n) { n->setNFE_VLRTOTAL(247.19); }},
                 {"substituição", [](TNFE_DADOS *n) { n->setNFE_VLRISSSUBSTITUICAORF(1); }}};
    // Each case moves one header field away from what the two items give. Every one must be
    // refused before any row, header or item, is written.
    for (const auto &k : casos) {
        SCOPED_TRACE(k.caso);
        p->clear();
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1);
        novoItem(bd, n, "1", 0.30, 0.02);
        novoItem(bd, n, "2", 246.90, 12.35);
        k.muda(bd.Nota(n));
        EXPECT_THROW(bd.Gravar(), EAbort);
        EXPECT_EQ(p->texts(), QStringList({recusa}));
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 0);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 0);
    }
    {
        TNFEmitidasBD bd(&c(), dic());
        const int n = novaNota(bd, 1);
        novoItem(bd, n, "1", 0.30, 0.02);
        novoItem(bd, n, "2", 246.90, 12.35);
        ASSERT_TRUE(bd.Gravar());
    }
    // An item removed with the header left as it was, then an item added:
    // refused, the stored note keeps both items and its totals.
    TNFEmitidasBD bd(&c(), dic());
    ASSERT_TRUE(carrega(bd, 1));
    TNFE_DADOS *nota = bd.Nota(bd.FIndex);
    nota->SetFStatus(ta_Consultando);
    // Deleting item 1 leaves items worth 246.90 while the header still says 247.20, so this save
    // is refused.
    nota->Itens().GetObject(0)->SetFStatus(ta_Excluindo);
    nota->SetFStatus(ta_Alterando);
    p->clear();
    EXPECT_THROW(bd.Gravar(), EAbort);
    EXPECT_EQ(p->texts(), QStringList({recusa}));
    // The header now claims only item 3's 1000 and 50, but item 2 still adds 246.90 and 12.35, so
    // this is refused too.
    novoItem(bd, bd.FIndex, "3", 1000, 50);
    totais(nota, 1000, 50);
    p->clear();
    EXPECT_THROW(bd.Gravar(), EAbort);
    EXPECT_EQ(p->texts(), QStringList({recusa}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    // Both refusals left the stored note with its original two items and totals.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRSERVICO = 247.2 AND NFE_VLRISS = 12.37"), 1);
    // With the header the items give, the same change goes in.
    totais(nota, 1246.90, 62.35);
    // Item 2 and item 3 give 246.90 + 1000 = 1246.90 of service and 12.35 + 50 = 62.35 of ISS.
    // Item 1 is deleted in this save, which again leaves two rows.
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_VLRSERVICO = 1246.9 AND NFE_VLRTOTAL = 1246.9"), 1);
}

// Runs every NFEmitidasBD test once per engine, named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, NFEmitidasBD, ::testing::ValuesIn(engines()), esquema::NomeBanco);

class CadastroBD : public Base {};

// Stores a party with one partner and two activities, reloads it, deletes one activity, and then
// deletes the whole party with its details.
TEST_P(CadastroBD, PartyWithPartnerAndActivities) {
    {
        TTipoCadBD bd(&c(), dic());
        const int i = bd.PreparaReceberDados();
        TCAD_DADOS *cad = bd.Cadastro(i);
        cad->setTabela("CADASTRO", dic());
        cad->setCAD_CNPJCPF(CONTRIB);
        cad->setCAD_TIPOCADASTRO("EMC");
        cad->setCAD_RAZSOCIAL("ACME SERVICOS");
        cad->setCAD_INSCMUNICIPAL("123");
        cad->setCAD_CODIBGE(4106902);
        cad->SetFStatus(ta_Inserindo);
        auto *s = static_cast<TCADASTROCOMP_Dados *>(bd.PreparaReceberDetalhe(i, "CADASTROCOMP"));
        s->setTabela("CADASTROCOMP", dic());
        s->setCAD_CNPJCPF(CONTRIB);
        s->setCAC_SOCRESPONSAVEL("FULANO");
        s->setCAC_CNPJCPFSOCIORESP(TOMADOR);
        s->SetFStatus(ta_Inserindo);
        // The first activity is marked principal ('S'). The reload expects it back first.
        for (const auto &[cod, pr] : {std::pair{"0107", "S"}, std::pair{"0108", "N"}}) {
            auto *a = static_cast<TCADATIVIDADE_Dados *>(bd.PreparaReceberDetalhe(i, "CADATIVIDADE"));
            a->setTabela("CADATIVIDADE", dic());
            a->setCAD_CNPJCPF(CONTRIB);
            a->setCNE_CODIGO(cod);
            a->setCNE_PRINCIPAL(pr);
            a->SetFStatus(ta_Inserindo);
        }
        ASSERT_TRUE(bd.Gravar());
    }
    TTipoCadBD bd(&c(), dic());
    ASSERT_TRUE(bd.Consultar("CAD_CNPJCPF", CONTRIB));
    TCAD_DADOS *cad = bd.Cadastro(bd.FIndex);
    EXPECT_EQ(cad->CAD_TIPOCADASTRO(), "EMC");
    ASSERT_EQ(cad->Socios().Count(), 1);
    EXPECT_EQ(cad->Socios().Objeto<TCADASTROCOMP_Dados>(0)->CAC_CNPJCPFSOCIORESP(), TOMADOR);
    ASSERT_EQ(cad->Atividades().Count(), 2);
    EXPECT_EQ(cad->Atividades().Objeto<TCADATIVIDADE_Dados>(0)->CNE_PRINCIPAL(), "S");
    EXPECT_EQ(cad->Anuais().Count(), 0);

    // Removing an activity; then the party with its partner and activities.
    cad->Atividades().Objeto<TCADATIVIDADE_Dados>(1)->SetFStatus(ta_Excluindo);
    // The header is marked changed so the save also writes the detail deletion set just above.
    cad->SetFStatus(ta_Alterando);
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE"), 1);

    ASSERT_TRUE(bd.Consultar("CAD_CNPJCPF", CONTRIB));
    cad = bd.Cadastro(bd.FIndex);
    // Deletion is only attempted once VerificaExclusaoCadastro returns an empty result for this
    // party.
    EXPECT_FALSE(VerificaExclusaoCadastro(CONTRIB, &c()).has_value());
    // Every partner and activity is marked for deletion before the header, so that Excluir removes
    // all three tables' rows.
    for (TDadosList *l : {&cad->Socios(), &cad->Atividades()})
        for (int k = 0; k < l->Count(); ++k) l->GetObject(k)->SetFStatus(ta_Excluindo);
    cad->SetFStatus(ta_Excluindo);
    ASSERT_TRUE(bd.Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE"), 0);
}

INSTANTIATE_TEST_SUITE_P(Bancos, CadastroBD, ::testing::ValuesIn(engines()), esquema::NomeBanco);

class CodigoBD : public Base {};

TEST_P(CodigoBD, NewTaxSituationIsStoredWithSituationZero) {
    TSitTribBD bd(&c(), dic());
    // Checks the auto-increment mode this object is built with, as it stands.
    EXPECT_EQ(bd.FTipoGeraAutoInc, 2);
    const int i = bd.PreparaReceberDados();
    TCST_DADOS *o = bd.Registro(i);
    o->setTabela("SITUACAOTRIB", dic());
    o->setCST_CODIGO(12);
    o->setCST_DESCRICAO("Nova");
    o->SetFStatus(ta_Inserindo);
    ASSERT_TRUE(bd.Gravar());
    // The record never sets SIT_CODIGO, CDT_TIPOCADASTRO, DVD_CODIGO or CST_GERADEBITO, yet the
    // stored row must hold 0, 0, 0 and 'S'.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM SITUACAOTRIB WHERE CST_CODIGO = 12 AND SIT_CODIGO = 0 AND "
                         "CDT_TIPOCADASTRO = 0 AND DVD_CODIGO = 0 AND CST_GERADEBITO = 'S'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Bancos, CodigoBD, ::testing::ValuesIn(engines()), esquema::NomeBanco);
