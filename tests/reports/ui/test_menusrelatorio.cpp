/*
 * Tests, on each test database engine, how stored reports reach windows and the main menu. It
 * covers linking them through the permission dialog, listing them in window menus and toolbar
 * buttons, running them with the window's record, and following what another connection stores.
 * MenusRelatorioTest builds a fresh database with folder 1 ("Fiscal") holding item 7 ("Notas do
 * mês"), plus a TdmGeraRel; MenuPrincipalRelTest adds a main window for a user of a limited group.
 * Modal dialogs are driven by zero-delay timers queued before the call that opens them. Rebuilds
 * are flushed by processing events and deferred deletes before asserting.
 */
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "reports/armazemrel.h"
#include "reports/dmgerarel.h"
#include "reports/dicionariorel.h"
#include "reports/exploradorrel.h"
#include "shell/grupousuariobd.h"
#include "shell/ui/cadgrupousuariowindow.h"
#include "reports/ui/janelasrelatorio.h"
#include "reports/ui/geradorwindow.h"
#include "reports/ui/execucaorelatorio.h"
#include "reports/criteriosrel.h"
#include "reports/motor/definicao.h"
#include "reports/motor/definicaoxml.h"
#include "foundation/records/dadosobj.h"
#include "shell/ui/principalwindow.h"
#include "foundation/support/globais.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

class MenusRelatorioTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        // Only the tables every test touches are created from the base dictionary; tests that need
        // more tables add their own.
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "PRIVILEGUSUARIO"});
        // The designer's saves read the user's right (users 0 and 5 below).
        for (const char *u : {"0", "5"})
            execSql(db->conn(), QStringLiteral("INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, "
                                               "PGU_ACTIONATIVO) VALUES (%1, 'acACESSO_GERADOR_RELATORIO', 'Gerador', 'S')")
                                    .arg(u));
        // Folder 1 of module 6 sits at the root (parent 0) and holds item 7. Every expectation
        // about "Fiscal", "Notas do mês" and acREL7 comes from these two rows.
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 1, 'Fiscal', 0)");
        execSql(db->conn(), "INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) VALUES (6, 1, 7, 'Notas do mês')");
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
    }
    void TearDown() override {
        // The report module is destroyed before the main database is unset, the reverse of the
        // order SetUp made them in.
        rel.reset();
        SetMainDatabase(nullptr);
    }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
};

// The permission dialog, when it opens, links the first folder and its
// first report, then "Ok".
void ligaNaPermissao() {
    // The timer is queued at zero delay, so it fires inside the modal loop of the trigger that
    // follows. That is why the dialog is found as the active modal widget.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *tree = d->findChild<QTreeWidget *>("tvRelatorios");
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        d->findChild<QPushButton *>("btnOk")->click();
    });
}

// The report buttons of a window's bar, in its order.
QList<QToolButton *> botoesDaBarra(QToolBar *barra) {
    // Only actions shown as tool buttons are kept, so separators and other widgets on the bar are
    // left out. The order is that of barra->actions().
    QList<QToolButton *> r;
    for (QAction *a : barra->actions())
        if (auto *b = qobject_cast<QToolButton *>(barra->widgetForAction(a))) r << b;
    return r;
}
// Returns the button captions in bar order, so a list comparison also checks the sort.
QStringList nomesDaBarra(QToolBar *barra) {
    QStringList r;
    for (QToolButton *b : botoesDaBarra(barra)) r << b->text();
    return r;
}

} // namespace

TEST_P(MenusRelatorioTest, PermissionDialogLinksAReportToTheWindowMenuAndToolbar) {
    QMenu opcoes;
    // Adds the permission entry for window class TfrmX to the options menu.
    rel->InserePermissaoRelatorios(&opcoes, "TfrmX", 32);
    QAction *perm = opcoes.findChild<QAction *>("acManutencaoTelaPorRelatorios");
    ASSERT_NE(perm, nullptr);
    EXPECT_EQ(perm->text(), QStringLiteral("Permissão de relatórios"));

    // Mark the folder and its report, then "Ok".
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Relatórios da Aplicação"));
        auto *tree = d->findChild<QTreeWidget *>("tvRelatorios");
        QTreeWidgetItem *pasta = tree->topLevelItem(0);
        EXPECT_EQ(pasta->text(0), QStringLiteral("Fiscal"));
        pasta->setCheckState(0, Qt::Checked);
        pasta->child(0)->setCheckState(0, Qt::Checked);
        d->findChild<QPushButton *>("btnOk")->click();
    });
    // The dialog's timer runs inside this call. When it returns, the link from TfrmX to item 7 in
    // folder 1 is stored.
    perm->trigger();

    QMenu menu;
    // Reads the stored links for TfrmX into the menu. The report's action is named acREL plus the
    // item id, and its export actions carry the id with a TB suffix.
    rel->CriaMenu(0, &menu, "TfrmX", &menu, 1);
    QAction *relatorio = menu.findChild<QAction *>("acREL7");
    ASSERT_NE(relatorio, nullptr);
    EXPECT_EQ(relatorio->text(), QStringLiteral("Notas do mês"));
    QAction *pdf = menu.findChild<QAction *>("acRelImprimir2PDF7TB");
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->text(), QStringLiteral("Exportar PDF"));

    QToolBar barra;
    // The same link also gives the bar a button captioned with the report name.
    rel->CriaBarraRel(&barra, &barra, "TfrmX");
    const auto botoes = barra.findChildren<QToolButton *>();
    bool achou = false;
    for (auto *b : botoes) achou |= b->text() == QStringLiteral("Notas do mês");
    EXPECT_TRUE(achou);

    // Running goes through the module's runner.
    TdmGeraRel::TPedidoRelatorio pedido;
    // Replacing the runner captures the request instead of producing output, so the test can check
    // what the PDF action asks for.
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    pdf->trigger();
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_EQ(pedido.Pasta, 1);
    EXPECT_EQ(pedido.Tipo, 1);
    // Janela carries the class name given to CriaMenu, and Item and Pasta come from the link made
    // in the dialog.
    EXPECT_EQ(pedido.Janela, QStringLiteral("TfrmX"));
}

TEST_P(MenusRelatorioTest, PrintViewDialogListsTheWindowsReports) {
    // No links: the three buttons are disabled.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->findChild<QPushButton *>("btnVisualizar")->isEnabled());
        EXPECT_FALSE(d->findChild<QPushButton *>("btnImprimir")->isEnabled());
        EXPECT_FALSE(d->findChild<QToolButton *>("btnOutlook")->isEnabled());
        d->findChild<QPushButton *>("btnFechar")->click();
    });
    // Returns once btnFechar closes the dialog the timer found, without running anything.
    rel->GeradorPrintPreview("TfrmX");

    // Links item 7 directly, without the dialog, so the second opening lists it.
    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) VALUES (1, 7, 'TfrmX', 6)");
    TdmGeraRel::TPedidoRelatorio pedido;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton *>("btnImprimir")->click();
    });
    // Printing from the dialog sends a request with Imprimir set and the report's stored name.
    rel->GeradorPrintPreview("TfrmX");
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_TRUE(pedido.Imprimir);
    EXPECT_EQ(pedido.Nome, QStringLiteral("Notas do mês"));
}

TEST_P(MenusRelatorioTest, SavingANewReportTellsThatGroupsSeeItUntilTheirRightsAreSet) {
    // The designer needs these extra tables, created here on top of the fixture's.
    criaTabelasDicionario(db->conn(), TDicionarioBase(), {"GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO", "INTREF"});
    TfrmGeradorRelatorios g(1, 0, true);
    QAction *salvar = g.findChild<QAction *>("acSalvar");
    ASSERT_NE(salvar, nullptr);
    // The save asks for a name, and this queued input answers it.
    p->inputs << QStringLiteral("Resumo");
    salvar->trigger();
    // Item() holds the new id once the report is saved.
    ASSERT_GT(g.Item(), 0);
    EXPECT_EQ(p->last(), QStringLiteral("Relatório salvo.\r\n\r\nEnquanto os direitos dos grupos sobre ele não forem "
                                        "definidos em \"Privilégios...\" (Apoio > Grupo de usuário), todos os grupos o "
                                        "veem no menu Relatórios."));
    // Saved again, it is no news.
    p->inputs << QStringLiteral("Resumo");
    // The second save of the same item gives only the short message, since the report is no longer
    // new.
    salvar->trigger();
    EXPECT_EQ(p->last(), QStringLiteral("Relatório salvo."));
}

TEST_P(MenusRelatorioTest, EveryRecordWindowLinksItsReportsFromItsRelatoriosMenu) {
    TDicionarioBase dic;
    // The default dictionary is set so the register window can be built. It is cleared at the end
    // because it points at a local.
    SetDicionarioPadrao(&dic);
    criaTabelasDicionario(db->conn(), dic, {"GRUPOUSUARIO", "PRIVILEGGRUPO", "INTREF", "USUARIOS"});
    InstalaRelatoriosCadastros();
    InstalaRelatoriosCadastros();   // once only
    auto w = std::make_unique<TfrmCadGrupoUsuario>();
    QList<QAction *> perm;
    // Counting by object name catches a duplicate that findChild would hide.
    for (QAction *a : w->imRelatarios->actions())
        if (a->objectName() == QLatin1String("acManutencaoTelaPorRelatorios")) perm << a;
    ASSERT_EQ(perm.size(), 1);
    EXPECT_EQ(perm.first()->text(), QStringLiteral("Permissão de relatórios"));
    // The category property holds the window's class name, the key the link is stored under.
    EXPECT_EQ(perm.first()->property("category").toString(), QStringLiteral("TfrmCadGrupoUsuario"));
    // Linked there, the report is in the next window of that class.
    ligaNaPermissao();
    perm.first()->trigger();
    w = std::make_unique<TfrmCadGrupoUsuario>();
    EXPECT_NE(w->imRelatarios->findChild<QAction *>("acREL7"), nullptr);
    // The window is destroyed before the dictionary it was built with is unset.
    w.reset();
    SetDicionarioPadrao(nullptr);
}

// A register window hands the record it shows to each report run from it,
// as the record is when the report runs: a report run from the main menu
// meanwhile, or another window's record, changes nothing of it.
TEST_P(MenusRelatorioTest, AReportRunFromARegisterWindowGetsTheRecordItShows) {
    TDicionarioBase dic;
    SetDicionarioPadrao(&dic);
    criaTabelasDicionario(db->conn(), dic, {"GRUPOUSUARIO", "PRIVILEGGRUPO", "INTREF", "USUARIOS"});
    execSql(db->conn(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Fiscais')");
    execSql(db->conn(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Balcao')");
    // A one-view report listing group names, with a "$" criterion on GUS_CODIGO. The test shows
    // that this criterion is asked for when run from the main menu, and taken from the shown
    // record when run from a window.
    TRelatorio r;
    r.Nome = "Grupo";
    r.AdicionaVisao(TVisaoDados::Consulta("Grupos", "SELECT GUS_CODIGO, GUS_DESCRICAO FROM GRUPOUSUARIO"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nome", {0, 0, 60, 5}, "GUS_DESCRICAO"));
    TCriterioRel c;
    c.Campo = "GUS_CODIGO";
    c.TipoDados = "dtInteger";
    c.Valor = "$";
    TQuery q(&db->conn());
    // The definition and its criteria become item 7's template, and the GRELTELA row links item 7
    // to the register window class.
    q.SetText("UPDATE GRELITEM SET GRI_TEMPLATE = :T WHERE GRI_ITEMID = 7");
    q.ParamByName("T", QString::fromUtf8(GravaCriterios(DefinicaoParaXML(r), {{"Grupos", {c}}})));
    q.ExecSQL();
    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) "
                        "VALUES (1, 7, 'TfrmCadGrupoUsuario', 6)");
    // TempHome gives the test its own home directory, so exports land in a known EXPORTADO folder.
    TempHome home;
    InstalaRelatoriosCadastros();
    // Each window consults one group and fetches it, so its current record is that group.
    auto janela = [](int grupo) {
        auto w = std::make_unique<TfrmCadGrupoUsuario>();
        EXPECT_TRUE(w->FTemplateBD()->Consultar("GUS_CODIGO", grupo));
        w->Controle().BuscarRegistros(0);
        return w;
    };
    auto fiscais = janela(1);
    auto balcao = janela(2);
    int perguntas = 0;
    // Counts the criteria prompts and cancels each one by returning false, so a run from the main
    // menu stops before exporting.
    PerguntaCriteriosTeste = [&](QList<TCriterioRel *> &) { return ++perguntas, false; };
    // The TXT export of the report, run by that window's menu: what it printed.
    auto exporta = [&](TfrmCadGrupoUsuario &w) {
        // The folder is emptied first, so exactly one TXT file means this run produced it.
        QDir(home.path() + "/EXPORTADO").removeRecursively();
        p->answers << PromptAnswer::No;   // not opened
        QAction *txt = w.findChild<QAction *>("acRelImprimir2TXT7TB");
        if (!txt) return QStringLiteral("sem ação");
        txt->trigger();
        const QStringList f = QDir(home.path() + "/EXPORTADO").entryList({"*.TXT"}, QDir::Files);
        // Distinct strings make a failed assertion tell whether the action or the file was absent.
        if (f.size() != 1) return QStringLiteral("sem arquivo");
        QFile a(home.path() + "/EXPORTADO/" + f.first());
        // simplified() collapses layout whitespace, so only the printed name is compared.
        return a.open(QIODevice::ReadOnly) ? QString::fromUtf8(a.readAll()).simplified() : QString();
    };

    // From the main menu the "$" criterion asks (cancelled: nothing runs).
    ExecutaRelatorioArmazenado({1, 7, "Grupo", QString(), 5, false, false});
    EXPECT_EQ(perguntas, 1);
    EXPECT_EQ(exporta(*fiscais), "Fiscais");
    EXPECT_EQ(exporta(*balcao), "Balcao");
    // Running Fiscais again after Balcao shows that each window keeps its own record. perguntas
    // staying at 1 shows that the window runs did not ask.
    EXPECT_EQ(exporta(*fiscais), "Fiscais");
    EXPECT_EQ(perguntas, 1);

    // The windows go before the test hook and the dictionary are reset.
    fiscais.reset();
    balcao.reset();
    PerguntaCriteriosTeste = nullptr;
    SetDicionarioPadrao(nullptr);
}

// Another PC, on its own connection (nothing is told here), links a new
// report to a register window, takes the shown one to the bin and renames
// the other: the window's report buttons follow when a button's menu opens
// or the window is activated, without reopening it. A button whose report
// is unchanged stays as it was; one whose report changed closes its menu.
TEST_P(MenusRelatorioTest, TheWindowsReportButtonsFollowWhatAnotherPCStores) {
    TDicionarioBase dic;
    SetDicionarioPadrao(&dic);
    criaTabelasDicionario(db->conn(), dic, {"GRUPOUSUARIO", "PRIVILEGGRUPO", "INTREF", "USUARIOS"});
    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) "
                        "VALUES (1, 7, 'TfrmCadGrupoUsuario', 6)");
    InstalaRelatoriosCadastros();
    QMdiArea area;
    // The MDI area owns the window through its sub-window. A second, plain sub-window lets the
    // test move activation away and back.
    auto *w = new TfrmCadGrupoUsuario;
    QMdiSubWindow *janela = area.addSubWindow(w);
    QMdiSubWindow *outraJanela = area.addSubWindow(new QWidget);
    area.show();
    area.setActiveSubWindow(janela);
    // Runs queued rebuilds and deletes replaced buttons, so the QPointer checks see them gone.
    auto esvazia = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    esvazia();
    auto nomes = [&] { return nomesDaBarra(w->ToolBarraRel); };
    auto botao = [&](const QString &nome) -> QToolButton * {
        for (QToolButton *b : botoesDaBarra(w->ToolBarraRel))
            if (b->text() == nome) return b;
        return nullptr;
    };
    // Pops the button's menu and reports whether it stayed open. The QPointer covers the menu
    // being deleted by a rebuild during the popup.
    auto abre = [&](QToolButton *b) {
        QPointer<QMenu> m = b->menu();
        m->popup(QPoint(0, 0));
        esvazia();
        const bool aberto = m && m->isVisible();
        if (m) m->hide();
        esvazia();
        return aberto;
    };
    ASSERT_EQ(nomes(), QStringList{QStringLiteral("Notas do mês")});
    // Held as a QPointer, so the test can later tell whether this same button survived or was
    // deleted.
    QPointer<QToolButton> notas = botao(QStringLiteral("Notas do mês"));

    // A second connection to the same database acts as the other PC.
    auto outra = db->another();
    int id = 0;
    {
        // Blocking the notice instance keeps this process from hearing about the change. Only the
        // refresh on opening a menu or activating the window can pick it up.
        const QSignalBlocker calado(&TAvisoRelatorios::Instancia());
        id = ImportaRelatorio("<relatorio versao=\"1\"/>", 1, "Balanço", dic, outra.get());
        execSql(*outra, QStringLiteral("INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) "
                                       "VALUES (1, %1, 'TfrmCadGrupoUsuario', 6)").arg(id));
    }
    // Opening the menu of an unchanged button refreshes the bar. The new report appears, sorted
    // before "Notas do mês", while this button stays the same object and its menu stays open.
    EXPECT_TRUE(abre(notas));
    EXPECT_EQ(nomes(), QStringList({QStringLiteral("Balanço"), QStringLiteral("Notas do mês")}));
    EXPECT_EQ(botao(QStringLiteral("Notas do mês")), notas.data());
    TdmGeraRel::TPedidoRelatorio pedido;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    // The new report's action uses the id returned by the import. Triggering it sends a request
    // tagged with the window's class.
    QAction *pdf = w->findChild<QAction *>(QStringLiteral("acRelImprimirPDF%1TB").arg(id));
    ASSERT_NE(pdf, nullptr);
    pdf->trigger();
    EXPECT_EQ(pedido.Item, id);
    EXPECT_EQ(pedido.Janela, QStringLiteral("TfrmCadGrupoUsuario"));

    // Items are read through the other connection, so the deletion and the rename below go through
    // it too.
    const QList<TItemRel> itens = ItensDaPasta(1, outra.get());
    auto item = [&](const QString &nome) {
        for (const TItemRel &i : itens)
            if (i.Nome == nome) return i;
        return TItemRel{};
    };
    {
        const QSignalBlocker calado(&TAvisoRelatorios::Instancia());
        ExcluiRelatorio(item(QStringLiteral("Notas do mês")), outra.get());
    }
    // Switching away and back activates the window, which refreshes the bar without any menu
    // opening.
    area.setActiveSubWindow(outraJanela);
    area.setActiveSubWindow(janela);
    esvazia();
    EXPECT_EQ(nomes(), QStringList{QStringLiteral("Balanço")});
    // The deleted report's button and its actions are destroyed, not just hidden.
    EXPECT_TRUE(notas.isNull());
    EXPECT_EQ(w->findChildren<QAction *>("acRelImprimirPDF7TB").size(), 0);

    QPointer<QToolButton> balanco = botao(QStringLiteral("Balanço"));
    {
        const QSignalBlocker calado(&TAvisoRelatorios::Instancia());
        RenomeiaRelatorio(item(QStringLiteral("Balanço")), QStringLiteral("Balanço anual"), outra.get());
    }
    // The renamed report's button is replaced while its menu opens, so that menu closes. Its
    // actions come back exactly once under the same id.
    EXPECT_FALSE(abre(balanco));
    EXPECT_EQ(nomes(), QStringList{QStringLiteral("Balanço anual")});
    EXPECT_EQ(w->findChildren<QAction *>(QStringLiteral("acRelImprimirPDF%1TB").arg(id)).size(), 1);

    area.closeAllSubWindows();
    esvazia();
    SetDicionarioPadrao(nullptr);
}

// Linked through the window's own "Permissão de relatórios", a report has
// its button in that window at once.
TEST_P(MenusRelatorioTest, AReportLinkedFromTheWindowGetsItsButtonThere) {
    TDicionarioBase dic;
    SetDicionarioPadrao(&dic);
    criaTabelasDicionario(db->conn(), dic, {"GRUPOUSUARIO", "PRIVILEGGRUPO", "INTREF", "USUARIOS"});
    InstalaRelatoriosCadastros();
    auto w = std::make_unique<TfrmCadGrupoUsuario>();
    auto nomes = [&] { return nomesDaBarra(w->ToolBarraRel); };
    EXPECT_EQ(nomes(), QStringList());
    // The timer is queued before the window's own permission action opens the dialog.
    ligaNaPermissao();
    w->findChild<QAction *>("acManutencaoTelaPorRelatorios")->trigger();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();   // the notice, then the read it queues
    // The new button comes from the window's own refresh, with no menu opened and no window
    // activated.
    EXPECT_EQ(nomes(), QStringList{QStringLiteral("Notas do mês")});
    w.reset();
    SetDicionarioPadrao(nullptr);
}

namespace {

// The main window with its stored reports, for a user of a limited group.
class MenuPrincipalRelTest : public MenusRelatorioTest {
protected:
    // Creates group 2 with user 5 in it, makes user 5 the session's user, and hangs the stored
    // reports on the main window's imRelatorio menu, passing AplicaDireitos as the callback.
    void SetUp() override {
        MenusRelatorioTest::SetUp();
        criaTabelasDicionario(db->conn(), TDicionarioBase(), {"GRUPOUSUARIO", "USUARIOS", "PRIVILEGGRUPO", "INTREF"}, false);
        execSql(db->conn(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Balcão')");
        execSql(db->conn(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_ATIVO, GUS_CODIGO) VALUES (5, 'ANA', 'ANA', 'S', 2)");
        // User 5 is one of the two users the base fixture gave the designer right.
        SessaoPrograma().CodUsuario = 5;
        w = std::make_unique<TfrmPrincipal>();
        rel->InstalaMenuPrincipal(w->Menu("imRelatorio"), w.get(), [this] { w->AplicaDireitos(); });
        w->AplicaDireitos();
    }
    void TearDown() override {
        w.reset();
        // Returns to user 0, so later fixtures do not run as user 5.
        SessaoPrograma().CodUsuario = 0;
        MenusRelatorioTest::TearDown();
    }
    // The queued rebuild, and the old entries gone for good.
    static void esvazia() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList relatorios() const {
        QStringList r;
        // A trailing "-" marks a disabled entry, so one string list shows both the actions and the
        // rights applied to them.
        for (QAction *a : w->AcoesRelatorio()) r << a->objectName() + (a->isEnabled() ? "" : "-");
        return r;
    }
    std::unique_ptr<TfrmPrincipal> w;
};

} // namespace

TEST_P(MenuPrincipalRelTest, ASavedReportIsInTheMainMenuAtOnceUnderTheGroupsRights) {
    EXPECT_EQ(relatorios(), QStringList{"acREL7"});
    // Saved by the designer: in the menu without a restart, once, in its folder.
    TArmazemGRel novo(1, 0);
    // Saving through TArmazemGRel in this process queues the menu rebuild that esvazia flushes
    // below.
    const int id = novo.Salva("Resumo", "<relatorio versao=\"1\"/>");
    esvazia();
    EXPECT_EQ(relatorios(), QStringList({"acREL7", QStringLiteral("acREL%1").arg(id)}));
    // Exactly one PDF action per report shows that the rebuild replaced the old entries instead of
    // adding to them.
    EXPECT_EQ(w->findChildren<QAction *>(QStringLiteral("acRelImprimir2PDF%1TB").arg(id)).size(), 1);
    EXPECT_EQ(w->findChildren<QAction *>("acRelImprimir2PDF7TB").size(), 1);
    // Until the group's rights name it the group sees it; a row turns it off,
    // on the next login and on the next rebuild alike.
    execSql(db->conn(), QStringLiteral("INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, "
                                       "PGU_DESCACTION, PGU_TAGACTION) VALUES (2, 1, 'N', 'acREL%1', 'Rel. Resumo', 1)").arg(id));
    // The PGU_ATIVO 'N' row for the new report's action disables it once rights are applied again.
    // Item 7 has no row, so it stays enabled.
    w->AplicaDireitos();
    EXPECT_EQ(relatorios(), QStringList({"acREL7", QStringLiteral("acREL%1-").arg(id)}));
    TItemRel notas;
    notas.Pasta = 1;
    notas.Id = 7;
    notas.Nome = QStringLiteral("Notas do mês");
    // The rename rebuilds the menu, and the disabled state survives it, so the rebuild applies the
    // group's rights again.
    RenomeiaRelatorio(notas, "Notas do ano");
    esvazia();
    EXPECT_EQ(relatorios(), QStringList({"acREL7", QStringLiteral("acREL%1-").arg(id)}));
    EXPECT_EQ(w->AcoesRelatorio().first()->text(), QStringLiteral("Notas do ano"));
    // The stored reports stay between the fixed entries and the explorer's.
    const QList<QAction *> itens = w->Menu("imRelatorio")->actions();
    // The explorer entry stays last, and fixed entries such as acRelDeclaracaoServicos come before
    // the stored folders.
    EXPECT_EQ(itens.last()->objectName(), QStringLiteral("acImpRelatorios"));
    const auto fiscal = std::find_if(itens.begin(), itens.end(), [](QAction *a) { return a->text() == QStringLiteral("Fiscal"); });
    ASSERT_NE(fiscal, itens.end());
    EXPECT_LT(itens.indexOf(w->Acao("acRelDeclaracaoServicos")), itens.indexOf(*fiscal));
}

// Another PC, on its own connection (nothing is told here), makes a folder
// with a report and a folder with only an empty sub-folder: the main menu
// shows them when it next opens, without a restart; a folder with no report
// under it is shown but does not open. Opened again unchanged, nothing is
// rebuilt; a report the other PC takes to the bin leaves it.
TEST_P(MenuPrincipalRelTest, WhatAnotherPCStoresIsInTheMenuWhenItOpens) {
    auto outra = db->another();
    int id = 0;
    TItemRel lido;
    {
        const QSignalBlocker calado(&TAvisoRelatorios::Instancia());
        const TDicionarioBase base;
        const int anual = CriaPastaRelatorio(0, "Anual", base, outra.get());
        // "Vazia" gets only a sub-folder, so it holds no report at any depth.
        CriaPastaRelatorio(CriaPastaRelatorio(0, "Vazia", base, outra.get()), "Sub", base, outra.get());
        id = ImportaRelatorio("<relatorio versao=\"1\"/>", anual, "Balanço", base, outra.get());
        // The item is read back through the other connection so it can be deleted later.
        lido = ItensDaPasta(anual, outra.get()).value(0);
    }
    // Flushing alone rebuilds nothing here, since the notices were blocked. The entries change
    // only when the menu opens.
    esvazia();
    QMenu *menu = w->Menu("imRelatorio");
    EXPECT_EQ(relatorios(), QStringList{"acREL7"});
    // Popping the menu up is what makes it check for stored changes.
    auto abre = [&] {
        menu->popup(QPoint(0, 0));
        esvazia();
        menu->hide();
    };
    auto entrada = [&](const QString &texto) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text() == texto) return a;
        return nullptr;
    };
    abre();
    EXPECT_EQ(relatorios(), QStringList({"acREL7", QStringLiteral("acREL%1").arg(id)}));
    ASSERT_NE(entrada("Anual"), nullptr);
    EXPECT_TRUE(entrada("Anual")->isEnabled());
    EXPECT_TRUE(entrada("Fiscal")->isEnabled());
    ASSERT_NE(entrada("Vazia"), nullptr);
    // A folder with no report under it is listed but disabled.
    EXPECT_FALSE(entrada("Vazia")->isEnabled());

    QAction *balanco = w->findChild<QAction *>(QStringLiteral("acREL%1").arg(id));
    abre();
    // Reopening with nothing changed keeps the same action object, so no rebuild took place.
    EXPECT_EQ(w->findChild<QAction *>(QStringLiteral("acREL%1").arg(id)), balanco);

    {
        const QSignalBlocker calado(&TAvisoRelatorios::Instancia());
        ExcluiRelatorio(lido, outra.get());
    }
    abre();
    EXPECT_EQ(relatorios(), QStringList{"acREL7"});
    ASSERT_NE(entrada("Anual"), nullptr);
    // After the deletion "Anual" has no report left, so it is disabled like "Vazia".
    EXPECT_FALSE(entrada("Anual")->isEnabled());
}

TEST_P(MenuPrincipalRelTest, TheGroupsRightsListTheStoredReports) {
    QStringList nomes;
    // Takes the rows LinhasDireitosFaltantes returns for group 2 when given no rows, filtered to
    // tag 1 and acREL actions. Item 7 is offered inactive, with "Rel. " before its name.
    for (const QVariantMap &l : LinhasDireitosFaltantes({}, 2))
        if (l.value("PGU_TAGACTION").toInt() == 1 && l.value("PGU_NOMEACTION").toString().startsWith("acREL"))
            nomes << l.value("PGU_NOMEACTION").toString() + "|" + l.value("PGU_DESCACTION").toString() + "|" +
                         l.value("PGU_ATIVO").toString();
    EXPECT_EQ(nomes, QStringList{QStringLiteral("acREL7|Rel. Notas do mês|N")});
}

// Both suites run once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MenuPrincipalRelTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Engines, MenusRelatorioTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
