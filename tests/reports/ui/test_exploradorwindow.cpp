/*
 * Tests the report explorer window, once per database engine. It covers a single instance per MDI
 * area, running, renaming, deleting and emptying the bin, and refusal of a rename when another
 * connection changed the row. It also covers importing templates, with legacy and too-deeply
 * nested files refused, live refresh when a report is saved elsewhere, and commands that follow
 * the current user's designer right. Moving reports and folders by command and by drag is tested
 * too. The fixture stores folder 1 "Fiscal" holding report 7 "Notas". Tests reach the window
 * through TfrmExploradorRelatorios::Aberto(), and escolhePasta answers the modal folder chooser
 * from a timer.
 */
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "reports/armazemrel.h"
#include "reports/dmgerarel.h"
#include "reports/exploradorrel.h"
#include "reports/ui/exploradorwindow.h"
#include "reports/ui/geradorwindow.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

class ExploradorWindowTest : public ::testing::TestWithParam<Engine> {
protected:
    // Each test gets a fresh database, set as the main one, so the storage functions used below
    // (ItensDaPasta, PastasRelatorio) read it.
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "INTREF", "PRIVILEGUSUARIO"});
        // Folder 1 has parent 0, the root; report 7 in it has no template yet.
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 1, 'Fiscal', 0)");
        execSql(db->conn(), "INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) VALUES (6, 1, 7, 'Notas')");
        // The scripted prompt records each message in shown and answers from the queued inputs and
        // answers.
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
    }
    void TearDown() override {
        // Closing and pumping events removes the explorer (Aberto() is null afterwards) before the
        // report module and the database go.
        area.closeAllSubWindows();
        QApplication::processEvents();
        rel.reset();
        SetMainDatabase(nullptr);
    }
    // findChild gives null for an unknown name, and callers dereference the result directly.
    QAction *acao(TfrmExploradorRelatorios *e, const char *nome) { return e->findChild<QAction *>(nome); }
    // User 0, the one at the program, gets the designer right.
    void comGerador() {
        // An active 'S' row grants the designer right to user 0, and the session is then set to
        // that user.
        execSql(db->conn(), "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, PGU_ACTIONATIVO) "
                            "VALUES (0, 'acACESSO_GERADOR_RELATORIO', 'Gerador', 'S')");
        SessaoPrograma().CodUsuario = 0;
    }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
    QMdiArea area;
};

} // namespace

TEST_P(ExploradorWindowTest, OneExplorerRunsRenamesDeletesAndEmptiesTheBin) {
    ManutencaoPastasRelatorios(&area);
    // The second call reuses the open explorer, so the area still holds one subwindow.
    ManutencaoPastasRelatorios(&area);
    ASSERT_EQ(area.subWindowList().size(), 1);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Explorar Relatórios"));
    // Without the designer right: no new report, no design, no import.
    EXPECT_FALSE(acao(e, "acNovoRelatorio")->isVisible());
    EXPECT_FALSE(acao(e, "imImportar")->isVisible());
    // ... and the window says why, and where the switch is.
    auto *aviso = e->findChild<QLabel *>("lbSemGerador");
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(aviso->isVisibleTo(e));
    EXPECT_TRUE(aviso->text().contains(QStringLiteral("\"Possui Acesso ao Gerador de Relatório\" na aba \"Privilégios\"")));

    e->SelecionaPasta(1);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 1);
    // Run from here, a report has no record to feed its "$" criteria.
    TdmGeraRel::TPedidoRelatorio pedido;
    // The field starts true so the test can see the explorer clear it. The hook captures the
    // request instead of running the report.
    pedido.UsaParametros = true;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    acao(e, "acImprimir")->trigger();
    EXPECT_FALSE(pedido.UsaParametros);
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_TRUE(pedido.Imprimir);

    // The queued input is the new name returned by the rename prompt.
    p->inputs << QStringLiteral("Notas do mês");
    e->Itens()->setFocus();
    acao(e, "acRenomear")->trigger();
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Notas do mês"));

    acao(e, "acApagar")->trigger();   // answered Yes: to the bin
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);
    e->SelecionaPasta(PastaLixeira);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 1);
    // Emptying deletes from storage too, as ItensDaPasta(PastaLixeira) shows, not just from the
    // list.
    acao(e, "acEsvaziarLixeira")->trigger();
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);
    EXPECT_TRUE(ItensDaPasta(PastaLixeira).isEmpty());

    // Closed, the next request opens a new one.
    area.closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_EQ(TfrmExploradorRelatorios::Aberto(), nullptr);
    ManutencaoPastasRelatorios(&area);
    EXPECT_NE(TfrmExploradorRelatorios::Aberto(), nullptr);
}

// Another program renamed the listed report: this rename is refused, writes
// nothing, and the list shows the stored name.
TEST_P(ExploradorWindowTest, ARenameOfAReportRenamedMeanwhileIsRefusedAndTheListReloads) {
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    e->SelecionaPasta(1);
    // A second connection acts as the other program, changing the row after the explorer listed
    // it.
    auto outra = db->another();
    execSql(*outra, "UPDATE GRELITEM SET GRI_DESCRICAO = 'Do outro' WHERE GRI_ITEMID = 7");
    p->inputs << QStringLiteral("Minhas notas");
    e->Itens()->setFocus();
    acao(e, "acRenomear")->trigger();
    // The explorer's name is stale, so the update is refused with this message and the list
    // reloads from storage.
    EXPECT_EQ(p->last(), QStringLiteral("Registro já alterado por outro usuário"));
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 1);
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Do outro"));
    EXPECT_EQ(linhas(*outra, "SELECT GRI_DESCRICAO FROM GRELITEM"), QStringList({"Do outro"}));
}

TEST_P(ExploradorWindowTest, FullSettingsImportATemplateIntoTheFolder) {
    comGerador();
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(acao(e, "imImportar")->isVisible());
    EXPECT_FALSE(e->findChild<QLabel *>("lbSemGerador")->isVisibleTo(e));
    QTemporaryDir t;
    // The name has two dots; the import drops only the .rtm suffix, keeping "Resumo.mensal".
    const QString arquivo = t.filePath("Resumo.mensal.rtm");
    // The static hook stands in for the file dialog and always returns this path.
    TfrmExploradorRelatorios::EscolheArquivo = [&](QWidget *) { return arquivo; };
    e->SelecionaPasta(1);
    // A template of the older program is refused and nothing is stored.
    QFile velho(arquivo);
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write("object ppReport1: TppReport\r\n");
    velho.close();
    acao(e, "imImportar")->trigger();
    EXPECT_TRUE(p->last().contains("não pode ser convertido")) << p->last().toStdString();
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 1);
    // Nor is one nested 8,000 deep, which overflowed the stack: it is
    // measured before it is parsed, off the window's thread.
    QByteArray fundo;
    // 8000 opening triples followed by 8000 matching closes make well-formed XML nested 24,000
    // elements deep.
    for (int i = 0; i < 8000; ++i)
        fundo += "<relatorio versao=\"1\"><banda tipo=\"detalhe\"><elemento tipo=\"subrelatorio\">";
    for (int i = 0; i < 8000; ++i) fundo += "</elemento></banda></relatorio>";
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write(fundo);
    velho.close();
    p->clear();
    acao(e, "imImportar")->trigger();
    EXPECT_TRUE(p->last().startsWith("O modelo de relatório tem níveis encaixados demais")) << p->last().toStdString();
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 1);
    p->clear();
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    // An empty version-1 template is accepted and listed after "Notas" in the chosen folder.
    velho.write("<relatorio versao=\"1\"/>");
    velho.close();
    acao(e, "imImportar")->trigger();
    EXPECT_EQ(p->shown.value(0).text, QStringLiteral("Arquivo importado com sucesso!"));
    EXPECT_EQ(e->PastaAtual(), 1);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 2);
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Notas"));
    EXPECT_EQ(e->Itens()->topLevelItem(1)->text(0), QStringLiteral("Resumo.mensal"));
}

TEST_P(ExploradorWindowTest, AReportSavedElsewhereShowsAtOnceAndKeepsTheSelection) {
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    e->SelecionaPasta(1);
    // The right is granted after the window opened. Selecting the folder again lists the new row
    // 8, and the second row, "Resumo", is made current.
    comGerador();
    execSql(db->conn(), "INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) VALUES (6, 1, 8, 'Resumo')");
    e->SelecionaPasta(1);
    e->Itens()->setCurrentItem(e->Itens()->topLevelItem(1));
    // The designer saves a new report into the folder on screen.
    TArmazemGRel novo(1, 0);
    novo.Salva("Anual", "<relatorio versao=\"1\"/>");
    QApplication::processEvents();
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 3);
    // "Anual" sorts first, yet the current row stays on "Resumo" after the reload.
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Anual"));
    EXPECT_EQ(e->Itens()->currentItem()->text(0), QStringLiteral("Resumo"));
    EXPECT_EQ(e->PastaAtual(), 1);
}

// A window opened by the administrator serves whoever uses the program now:
// after "Altera Usuário" to a user without the designer right, its designer
// commands, and a designer he left open, are refused with the message.
// Back in front after another user took the program ("Altera Usuário"),
// the commands shown follow the new user's right.
TEST_P(ExploradorWindowTest, TheCommandsShownFollowTheUserWhenTheWindowTakesTheFocusBack) {
    comGerador();
    area.show();
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(acao(e, "acNovoRelatorio")->isVisible());
    QLineEdit fora;
    // Focus moves to another top-level widget first, so that activating the area again counts as
    // the explorer taking focus back.
    fora.show();
    QApplication::setActiveWindow(&fora);
    fora.setFocus();
    QApplication::processEvents();
    // User 5 has no PRIVILEGUSUARIO row.
    SessaoPrograma().CodUsuario = 5;   // no designer right
    QApplication::setActiveWindow(&area);
    e->Itens()->setFocus();
    // Several passes let the activation and focus events reach the explorer.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(acao(e, "acNovoRelatorio")->isVisible());
    EXPECT_TRUE(e->findChild<QLabel *>("lbSemGerador")->isVisibleTo(e));
    // User 0 is restored for the tests that follow in the same process.
    SessaoPrograma().CodUsuario = 0;
}

TEST_P(ExploradorWindowTest, DesignerCommandsReadTheRightOfWhoeverUsesTheProgramNow) {
    // The designer needs these dictionary tables, and report 7 gets a template it can load.
    criaTabelasDicionario(db->conn(), TDicionarioBase(), {"GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO"});   // the designer's
    execSql(db->conn(), "UPDATE GRELITEM SET GRI_TEMPLATE = '<relatorio versao=\"1\"/>' WHERE GRI_ITEMID = 7");
    comGerador();
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(acao(e, "acNovoRelatorio")->isVisible());
    e->SelecionaPasta(1);
    // A designer opened while user 0 held the right, standing for one the user left open.
    TfrmGeradorRelatorios deixado(1, 7, true);
    // An empty choice keeps the import from showing a file dialog should it pass the right check.
    TfrmExploradorRelatorios::EscolheArquivo = [](QWidget *) { return QString(); };

    SessaoPrograma().CodUsuario = 5;   // no designer right
    const QString semGerador = QString::fromUtf8(MsgSemGerador);
    // Each command is refused with MsgSemGerador and adds no subwindow, so the area keeps only the
    // explorer.
    for (const char *nome : {"acNovoRelatorio", "acDesenho", "imImportar"}) {
        p->clear();
        acao(e, nome)->trigger();
        EXPECT_EQ(p->last(), semGerador) << nome;
        EXPECT_EQ(area.subWindowList().size(), 1) << nome;
    }
    EXPECT_FALSE(acao(e, "acNovoRelatorio")->isVisible());
    EXPECT_TRUE(e->findChild<QLabel *>("lbSemGerador")->isVisibleTo(e));
    // Save and preview on the designer already open check the right at call time and throw
    // Exception with the same message.
    for (const auto &comando : std::initializer_list<std::function<void()>>{[&] { deixado.Salva("Notas"); },
                                                                             [&] { deixado.Visualiza(); }}) {
        try {
            comando();
            ADD_FAILURE() << "aceitou";
        } catch (const Exception &x) {
            EXPECT_EQ(x.Message(), semGerador);
        }
    }
    // Name and template are unchanged, so the refused save wrote nothing.
    EXPECT_EQ(linhas(db->conn(), "SELECT GRI_DESCRICAO, GRI_TEMPLATE FROM GRELITEM"),
              QStringList{"Notas|<relatorio versao=\"1\"/>"});
    SessaoPrograma().CodUsuario = 0;
}

namespace {

// Returns the first exact match anywhere in the tree, or null.
QTreeWidgetItem *achaItem(QTreeWidget *t, const QString &nome) {
    const auto l = t->findItems(nome, Qt::MatchExactly | Qt::MatchRecursive);
    return l.isEmpty() ? nullptr : l.first();
}

// Answers the folder chooser: the named folder and "Ok"; the names it shows
// disabled go to desabilitadas.
void escolhePasta(const QString &nome, QStringList *desabilitadas = nullptr) {
    // Waits for a folder dialog not answered before, on screen: events pumped
    // before it opens (a wait of the job service on a loaded machine) must
    // not take the answer. A dialog it cannot answer is closed, so the test
    // fails instead of hanging.
    auto *vigia = new QTimer;
    // Ticks are counted: 3000 ticks at 10 ms is about 30 s before giving up on the dialog.
    auto tentativas = std::make_shared<int>(0);
    vigia->setInterval(10);
    QObject::connect(vigia, &QTimer::timeout, [vigia, tentativas, nome, desabilitadas] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A dialog already marked respondido is skipped, so a later escolhePasta cannot answer one
        // this call answered while it is closing.
        if (d && (!d->isVisible() || d->property("respondido").toBool())) d = nullptr;
        QTreeWidget *t = d ? d->findChild<QTreeWidget *>("tvDestino") : nullptr;
        if (!t && ++*tentativas < 3000) return;
        vigia->stop();
        vigia->deleteLater();
        if (!t) {
            ADD_FAILURE() << "the folder dialog did not open";
            return;
        }
        d->setProperty("respondido", true);
        // Disabled names are read before a choice is made, in tree order.
        if (desabilitadas)
            for (QTreeWidgetItemIterator it(t); *it; ++it)
                if ((*it)->isDisabled()) *desabilitadas << (*it)->text(0);
        QTreeWidgetItem *i = achaItem(t, nome);
        if (!i) {
            ADD_FAILURE() << "no folder " << nome.toStdString();
            // Rejecting lets the blocked command return, so the test goes on instead of hanging.
            d->reject();
            return;
        }
        t->setCurrentItem(i);
        d->findChild<QPushButton *>("btnOk")->click();
    });
    vigia->start();
}

// Gives the stored item names of the folder in ItensDaPasta order, joined by commas; an empty
// folder gives an empty string.
QString nomes(int pasta) {
    QStringList r;
    for (const TItemRel &i : ItensDaPasta(pasta)) r << i.Nome;
    return r.join(u',');
}

// Gives -99 when no folder has that id, a value distinct from the root's 0.
int paiDe(int pasta) {
    for (const TPastaRel &p : PastasRelatorio())
        if (p.Id == pasta) return p.Pai;
    return -99;
}

} // namespace

TEST_P(ExploradorWindowTest, CommandsMoveReportsAndFoldersAndRestoreFromTheBin) {
    // Folder 2 "Mensal" goes under Fiscal, and folder 3 "Anual" at the root.
    execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 2, 'Mensal', 1)");
    execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 3, 'Anual', 0)");
    area.show();
    // Moving is allowed with the restricted settings too.
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    e->SelecionaPasta(1);
    e->Itens()->setFocus();
    // The chooser's answer is armed before the trigger, because acMoverPara blocks in the modal
    // dialog.
    escolhePasta("Anual");
    acao(e, "acMoverPara")->trigger();
    EXPECT_EQ(nomes(3), QStringLiteral("Notas"));
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);

    // A folder can't go into itself nor under its own sub-folders.
    e->SelecionaPasta(1);
    QApplication::setActiveWindow(&area);
    // With focus on the folder tree the command moves the selected folder rather than a report.
    e->Pastas()->setFocus();
    ASSERT_TRUE(e->Pastas()->hasFocus());
    QStringList desabilitadas;
    escolhePasta("Anual", &desabilitadas);
    acao(e, "acMoverPara")->trigger();
    // Fiscal itself and its child Mensal are the disabled destinations.
    EXPECT_EQ(desabilitadas, QStringList({"Fiscal", "Mensal"}));
    EXPECT_EQ(paiDe(1), 3);
    QApplication::processEvents();
    EXPECT_EQ(achaItem(e->Pastas(), "Fiscal")->parent()->text(0), QStringLiteral("Anual"));

    // To the bin and back, into another folder.
    e->SelecionaPasta(3);
    e->Itens()->setFocus();
    // Restore appears only while the bin is selected.
    EXPECT_FALSE(acao(e, "acRestaurar")->isVisible());
    acao(e, "acApagar")->trigger();
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Notas"));
    e->SelecionaPasta(PastaLixeira);
    EXPECT_TRUE(acao(e, "acRestaurar")->isVisible());
    // Restoring asks for a destination folder, here Mensal (id 2).
    escolhePasta("Mensal");
    acao(e, "acRestaurar")->trigger();
    EXPECT_EQ(nomes(2), QStringLiteral("Notas"));
    EXPECT_EQ(nomes(PastaLixeira), QString());
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);
}

TEST_P(ExploradorWindowTest, DraggingOntoAFolderOfTheTreeMovesIt) {
    execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 2, 'Mensal', 1)");
    execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 3, 'Anual', 0)");
    area.resize(900, 600);
    area.show();
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    QApplication::processEvents();
    // A row of a pane (by its text) dropped on a folder of the tree.
    auto solta = [&](QTreeWidget *origem, const QString &linha, const QString &destino) {
        const QModelIndexList achados = origem->model()->match(origem->model()->index(0, 0), Qt::DisplayRole, linha, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(achados.size(), 1) << linha.toStdString();
        std::unique_ptr<QMimeData> m(origem->model()->mimeData(achados));
        ASSERT_TRUE(m);
        QTreeWidgetItem *alvo = achaItem(e->Pastas(), destino);
        ASSERT_NE(alvo, nullptr);
        const QPoint ponto = e->Pastas()->visualItemRect(alvo).center();
        QDragEnterEvent entrar(ponto, Qt::MoveAction, m.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e->Pastas()->viewport(), &entrar);
        QDragMoveEvent mover(ponto, Qt::MoveAction, m.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e->Pastas()->viewport(), &mover);
        // An accepted move event means the tree would take the drop on that row.
        EXPECT_TRUE(mover.isAccepted());
        QDropEvent soltar(QPointF(ponto), Qt::MoveAction, m.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e->Pastas()->viewport(), &soltar);
        QApplication::processEvents();
    };
    e->SelecionaPasta(1);
    solta(e->Itens(), "Notas", "Anual");
    EXPECT_EQ(nomes(3), QStringLiteral("Notas"));
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);   // the list on screen follows
    // The screen list follows the move, and the current folder stays 1.
    EXPECT_EQ(e->PastaAtual(), 1);

    // Into the bin, and out of it again.
    e->SelecionaPasta(3);
    solta(e->Itens(), "Notas", "Lixeira");
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Notas"));
    e->SelecionaPasta(PastaLixeira);
    solta(e->Itens(), "Notas", "Fiscal");
    EXPECT_EQ(nomes(1), QStringLiteral("Notas"));

    // Folders: under another, to the root; never into their own subtree.
    solta(e->Pastas(), "Anual", "Mensal");
    EXPECT_EQ(paiDe(3), 2);
    EXPECT_EQ(achaItem(e->Pastas(), "Anual")->parent()->text(0), QStringLiteral("Mensal"));
    p->clear();
    solta(e->Pastas(), "Fiscal", "Anual");
    EXPECT_EQ(paiDe(1), 0);
    EXPECT_TRUE(p->last().contains(QStringLiteral("Uma pasta não pode ser movida para dentro dela mesma.")))
        << p->last().toStdString();
    // "Todas as Pastas" is the root row; dropping Mensal there sets its parent to 0.
    solta(e->Pastas(), "Mensal", "Todas as Pastas");
    EXPECT_EQ(paiDe(2), 0);
    // The root and the bin are not dragged.
    const QModelIndexList raiz = e->Pastas()->model()->match(e->Pastas()->model()->index(0, 0), Qt::DisplayRole,
                                                             "Lixeira", 1, Qt::MatchExactly);
    ASSERT_EQ(raiz.size(), 1);
    // The bin row yields no drag data, so it cannot be dragged.
    EXPECT_EQ(e->Pastas()->model()->mimeData(raiz), nullptr);
}

// Each test runs once per engine, named after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, ExploradorWindowTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
