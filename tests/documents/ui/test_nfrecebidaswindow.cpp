#include "esquema.h"
#include "principalteste.h"
#include "notajanela.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/nfrecebidaswindow.h"
#include "foundation/support/globais.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;
using notajanela::digita;
using notajanela::respondeItem;

// The window opens from the main window's action, in its MDI area.
class NFRecebidasJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (3, 'Ambos', 0, 0, 'S', 3)");
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CADATIVIDADE VALUES (:P1, '0107', 'S')", {TOMADOR});
    }
    // A new window each time, in the MDI area.
    TfrmNFRecebidas *abre() { return abreJanela<TfrmNFRecebidas>(QStringLiteral("acNFRecebidas")); }
    // A new note of CONTRIB's from TOMADOR, series A, typed up to its number.
    void cabecalho(TfrmNFRecebidas *w, const char *nota) {
        w->acNovo->trigger();
        digita(w->medCnpjCpf, CONTRIB);
        w->rbTpFisica1->click();
        digita(w->medCnpjCpf1, TOMADOR);
        digita(w->edt_serie, "A");
        digita(w->edNota, nota);
    }
    // The item dialog answers with an item of CST 2 worth valor.
    void item(TfrmNFRecebidas *w, const char *valor) {
        respondeItem(2, valor, "Consultoria");
        w->acInserirItem->trigger();
    }
    // Another issuer registered, and a note A/nota from TOMADOR with one item saved.
    TfrmNFRecebidas *notaComOutroEmissor(const QString &outro, const char *nome, const char *nota, const char *valor) {
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EIM', :P2, 4106902, 'CURITIBA')", {outro, QLatin1String(nome)});
        TfrmNFRecebidas *w = abre();
        if (!w) return nullptr;
        cabecalho(w, nota);
        item(w, valor);
        w->acGravar->trigger();
        return w;
    }
    qlonglong itens() { return conta(c(), "SELECT COUNT(*) FROM NFRECEBIDAITENS WHERE PDT_CNPJCPF = :P1", {TOMADOR}); }
};

// Another issuer typed over the note shown is a key typed: its name does not
// stand over the old note; the window looks up that issuer's note (none: a
// new one with the key typed), and the issuer typed back shows the note again.
TEST_P(NFRecebidasJanela, AnotherIssuerTypedOverTheNoteShownLooksItsNoteUp) {
    TfrmNFRecebidas *w = notaComOutroEmissor("11144477735", "OUTRO EMISSOR", "101", "246,90");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    QApplication::setActiveWindow(principal.get());   // the item dialog took it
    const auto emissor = [&](const char *numero) {
        QTest::mouseClick(w->medCnpjCpf1, Qt::LeftButton);
        w->medCnpjCpf1->selectAll();
        QTest::keyClicks(w->medCnpjCpf1, QLatin1String(numero));
        QTest::keyClick(w->medCnpjCpf1, Qt::Key_Tab);
    };
    emissor("11144477735");
    EXPECT_EQ(w->edRazaoTomador->text(), "OUTRO EMISSOR");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->cdsRecebidaItens->Visiveis(), 0);
    emissor(TOMADOR.toLatin1().constData());
    EXPECT_EQ(w->edRazaoTomador->text(), "FULANO");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->cdsRecebidaItens->Visiveis(), 1);
    EXPECT_EQ(itens(), 1);
}

TEST_P(NFRecebidasJanela, RecordsChangesAndDeletesAReceivedNote) {
    TfrmNFRecebidas *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Notas fiscais / recebidos(as)");
    EXPECT_EQ(w->acNovoEmissor->text(), "Novo Emissor");
    EXPECT_EQ(w->acNovoEmissor->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(w->acNovaSerie->text(), "Nova Série de NF");
    EXPECT_EQ(w->findChild<QTableView *>("gridItemNFEntrada"), w->gridItemNFEntrada);

    cabecalho(w, "101");
    EXPECT_EQ(w->edRazaoPrestador->text(), "ACME SERVICOS");
    EXPECT_EQ(w->edRazaoTomador->text(), "FULANO");
    EXPECT_EQ(w->edCidade->text(), "CURITIBA");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo) << p->texts().join("|").toStdString();

    // The item dialog offers the received kind's CSTs (2 and 3) and the issuer's activity.
    item(w, "246,90");
    respondeItem(3, "100,00", "Obra");
    w->acInserirItem->trigger();
    ASSERT_EQ(w->cdsRecebidaItens->Visiveis(), 2) << p->texts().join("|").toStdString();
    QAbstractItemModel *m = w->gridItemNFEntrada->model();
    EXPECT_EQ(m->index(0, 2).data().toString(), "0107");
    EXPECT_EQ(m->index(0, 7).data().toString(), TOMADOR);   // the issuer column
    EXPECT_EQ(m->index(0, 6).data().toString(), "12,35");
    EXPECT_EQ(w->cedBasCalcISSSub->Centavos(), 34690);     // both withheld on a received note
    EXPECT_EQ(w->cedVlrIssSub->Centavos(), 1735);
    EXPECT_EQ(w->cedBaseCalcServ->Centavos(), 0);
    EXPECT_EQ(w->cedTotNota->Centavos(), 34690);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1 AND NFR_NUMERONF = 101", {TOMADOR}), 1);
    EXPECT_EQ(itens(), 2);

    // Changed: a goods total and a third item.
    w->acAlterar->trigger();
    digita(w->cedTotalProduto, "10,00");
    respondeItem(2, "50,00", "Mais");
    w->acInserirItem->trigger();
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(itens(), 3);
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NFR_VLRTOTAL FROM NFRECEBIDA").toDouble()), 40690);

    // Deleted with its items.
    p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    w->acExcluir->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA"), 0) << p->texts().join("|").toStdString();
    EXPECT_EQ(itens(), 0);
}

// The rate that comes with the activity, typed after the total, recomputes the ISS.
TEST_P(NFRecebidasJanela, TheActivitysRateTypedLastStillGivesTheItemsISS) {
    exec(c(), "INSERT INTO CNAE VALUES ('0200', 'Outro', 2.5)");
    TfrmNFRecebidas *w = abre();
    ASSERT_NE(w, nullptr);
    cabecalho(w, "102");
    notajanela::respondeItemAtividadeDepois(2, "246,90", "0200");
    w->acInserirItem->trigger();
    ASSERT_EQ(w->cdsRecebidaItens->Visiveis(), 1) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->gridItemNFEntrada->model()->index(0, 6).data().toString(), "6,17");
    EXPECT_EQ(w->cedVlrIssSub->Centavos(), 617);
    EXPECT_EQ(w->cedTotNota->Centavos(), 24690);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NRI_VLRISS FROM NFRECEBIDAITENS").toDouble()), 617);
}

// No item column is narrower than its heading ("Cód. serv." and "Alíq. ISS" were cut).
TEST_P(NFRecebidasJanela, ItemColumnsShowTheirWholeHeadings) {
    TfrmNFRecebidas *w = abre();
    ASSERT_NE(w, nullptr);
    QTableView *g = w->gridItemNFEntrada;
    const QFontMetrics f = g->horizontalHeader()->fontMetrics();
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        if (g->isColumnHidden(c)) continue;
        const QString titulo = g->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GT(g->columnWidth(c), f.horizontalAdvance(titulo)) << titulo.toStdString();
    }
}

TEST_P(NFRecebidasJanela, F10KeepsTheIssuerAndF9EmptiesItEachAfterTheSave) {
    TfrmNFRecebidas *w = abre();
    ASSERT_NE(w, nullptr);
    cabecalho(w, "7");
    item(w, "10,00");
    // F10 saves first, then keeps taxpayer, issuer and series.
    w->acNovaSerie->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA"), 1) << p->texts().join("|").toStdString();
    EXPECT_EQ(SoNumero(w->medCnpjCpf1->text()), TOMADOR);
    EXPECT_EQ(w->edt_serie->text(), "A");
    // The kept series comes selected: a number typed there replaces it
    // whole instead of making "8A".
    EXPECT_EQ(w->edt_serie->selectedText(), "A");
    EXPECT_TRUE(w->edNota->text().isEmpty());
    EXPECT_EQ(w->cdsRecebidaItens->Visiveis(), 0);
    // The next number, then F9: saved too, and the issuer emptied.
    digita(w->edNota, "8");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    item(w, "20,00");
    w->acNovoEmissor->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {TOMADOR}), 2)
        << p->texts().join("|").toStdString();
    EXPECT_TRUE(SoNumero(w->medCnpjCpf1->text()).isEmpty());
    EXPECT_EQ(SoNumero(w->medCnpjCpf->text()), CONTRIB);
}

// A stored note keeps its issuer: while it is changed the issuer's box and
// its buttons take nothing, and the save writes the note under its own issuer.
TEST_P(NFRecebidasJanela, AStoredNoteIsNotSavedUnderAnotherIssuer) {
    const QString outro = QStringLiteral("11444777000161");
    TfrmNFRecebidas *w = notaComOutroEmissor(outro, "OUTRO LTDA", "5", "10,00");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    const QString emissor = w->medCnpjCpf1->text();

    w->acAlterar->trigger();
    EXPECT_FALSE(w->rbTpJuridica1->isEnabled());
    EXPECT_TRUE(w->medCnpjCpf1->isReadOnly());
    QTest::mouseClick(w->rbTpJuridica1, Qt::LeftButton);
    QTest::mouseClick(w->medCnpjCpf1, Qt::LeftButton);
    w->medCnpjCpf1->selectAll();
    QTest::keyClicks(w->medCnpjCpf1, outro);
    EXPECT_EQ(w->medCnpjCpf1->text(), emissor);
    p->clear();
    w->acGravar->trigger();
    EXPECT_EQ(p->texts(), QStringList());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_TRUE(w->rbTpJuridica1->isEnabled());
    EXPECT_FALSE(w->medCnpjCpf1->isReadOnly());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {TOMADOR}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA WHERE PDT_CNPJCPF = :P1", {outro}), 0);
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFRecebidasJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
