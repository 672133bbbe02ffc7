// The main window's backup and restore entries on a real archive.
#include "shellfixture.h"
#include "foundation/backupdados.h"
#include "foundation/support/apppaths.h"
#include "foundation/ui/aguardewindow.h"
#include "shell/ui/backupjanela.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

using namespace shelltest;

namespace {

class BackupJanela : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"PARAMETROS", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO"});
        RegistroJanelas::Limpa();
        RegistraJanelasBackup();
    }
    void TearDown() override {
        SetEscolheArquivoBackup({});
        RegistroJanelas::Limpa();
        TesteCadastro::TearDown();
    }
};

Tfrm_Aguarde *aguardeVisivel() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<Tfrm_Aguarde *>(w); a && a->isVisible()) return a;
    return nullptr;
}

// The backup folder stored, and every file dialog answered with arquivo.
void escolheSempre(const QString &arquivo) {
    QFile ini(AppPaths::file("CONFIGBD.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[BACKUP]\r\nCAMINHO=" + AppPaths::base().toUtf8() + "\r\n");
    SetEscolheArquivoBackup([arquivo](bool, const QString &, const QString &, const QString &) { return arquivo; });
}

// Counts the mouse presses that reach a window; clica sends it one.
struct ContaCliques : QObject {
    QWidget *janela;
    int n = 0;
    explicit ContaCliques(QWidget *w) : janela(w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        n += e->type() == QEvent::MouseButtonPress;
        return false;
    }
    void clica() {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(janela, &e);
    }
};

// What a main window met while the wait window showed a text starting with
// fase: a click sent to it and a close asked of it.
struct NoMeio {
    bool visto = false, fechou = true;
    QString aviso;   // what the wait window said after the close
};

// Runs the main window's action; the first time the wait window shows a text
// starting with fase, clicks the main window, asks it to close and hands the
// wait window to depois.
NoMeio fechaDurante(QWidget &w, ContaCliques &cliques, QAction *acao, const QString &fase,
                    const std::function<void(Tfrm_Aguarde *)> &depois = {}) {
    NoMeio r;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, &w, [&] {
        const QPointer<Tfrm_Aguarde> a = aguardeVisivel();
        if (r.visto || !a || !a->Label1->text().startsWith(fase)) return;
        r.visto = true;
        cliques.clica();
        r.fechou = w.close();
        r.aviso = a->Label1->text();
        if (depois) depois(a);
    });
    olha.start(0);
    acao->trigger();
    olha.stop();
    return r;
}

// The close asked for during the restore comes once it has ended, with its
// usual question (answered No: the window stays).
void fechamentoVemAgora(Ambiente &amb, QWidget &w) {
    amb.prompt().clear();
    amb.prompt().answers = {PromptAnswer::No};
    QApplication::processEvents();
    EXPECT_EQ(amb.prompt().texts(), QStringList({"Confirma a saída do sistema?"}));
    EXPECT_TRUE(w.isVisible());
}

} // namespace

// The restore reads and writes off the window's thread, its wait window in
// view: input reaches only that window ("Cancelar", Esc), and closing the
// main window meanwhile asks nothing (no exit backup in the middle), brings
// the wait window forward saying to wait for the end, and happens once the
// restore has ended as chosen: restored, or cancelled with nothing changed.
TEST_P(BackupJanela, ClosingDuringARestoreWaitsForItsEndAndCancelChangesNothing) {
    const QString arquivo = QDir(AppPaths::base()).filePath("janela.BKP");
    ASSERT_NO_FATAL_FAILURE(escolheSempre(arquivo));
    // Rows enough for the writing to take blocks.
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Antes')");
    amb->db().StartTransaction();
    QSqlQuery muitas(amb->db().db());
    ASSERT_TRUE(muitas.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (:I < 21000) DO BEGIN "
                            "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (:I, 'Grupo ' || :I); "
                            "I = :I + 1; END END"))
        << muitas.lastError().text().toStdString();
    muitas.finish();
    amb->db().Commit();
    TfrmPrincipal w;
    w.show();
    w.Acao("acCriaBackup")->trigger();
    ASSERT_TRUE(QFile::exists(arquivo)) << amb->prompt().last().toStdString();
    exec(amb->db(), "UPDATE GRUPOUSUARIO SET GUS_DESCRICAO = 'Depois' WHERE GUS_CODIGO = 1");
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Novo')");
    ContaCliques cliquesPrincipal(&w);

    enum Acao { Nenhuma, Cancelar, Esc };
    const struct {
        const char *fase;
        Acao acao;
        QStringList depois;
        QString fim;
    } casos[] = {
        {"Importando tabela: ", Cancelar, {"1|Depois", "2|Novo"},
         "Restauração do backup cancelada. O banco de dados não foi alterado."},
        {"Importando tabela: ", Esc, {"1|Depois", "2|Novo"},
         "Restauração do backup cancelada. O banco de dados não foi alterado."},
        {"Lendo o backup…", Nenhuma, {"1|Antes", "1000|Grupo 1000"}, "Backup restaurado com sucesso!"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.fase) + " " + std::to_string(c.acao));
        amb->prompt().clear();
        amb->prompt().answers = {PromptAnswer::Yes};   // the restore's confirmation
        bool aguardeAVista = false;
        QStringList ditoAntes;
        cliquesPrincipal.n = 0;
        const NoMeio r = fechaDurante(w, cliquesPrincipal, w.Acao("acRestauraBackup"), c.fase, [&](Tfrm_Aguarde *a) {
            aguardeAVista = a->isVisible() && a->Spb_CAncelar->isVisible() && w.isVisible();
            ditoAntes = amb->prompt().texts();
            if (c.acao == Cancelar) a->Spb_CAncelar->click();
            if (c.acao == Esc) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(a->Spb_CAncelar, &esc);
            }
        });
        ASSERT_TRUE(r.visto) << amb->prompt().texts().join(" / ").toStdString();
        EXPECT_EQ(cliquesPrincipal.n, 0) << "input to the main window is dropped meanwhile";
        EXPECT_FALSE(r.fechou);
        EXPECT_TRUE(r.aviso.startsWith(c.fase)) << r.aviso.toStdString();
        EXPECT_TRUE(r.aviso.endsWith("\n\nAguarde o fim da restauração…")) << r.aviso.toStdString();
        EXPECT_TRUE(aguardeAVista);
        EXPECT_EQ(ditoAntes.size(), c.acao == Nenhuma ? 0 : 1) << ditoAntes.join(" / ").toStdString();
        EXPECT_TRUE(amb->prompt().texts().value(0).startsWith("Backup criado em "));
        EXPECT_EQ(amb->prompt().last(), c.fim);
        EXPECT_EQ(testdb::linhas(amb->db(), "SELECT FIRST 2 GUS_CODIGO, GUS_DESCRICAO FROM GRUPOUSUARIO "
                                            "ORDER BY GUS_CODIGO"),
                  c.depois);
        EXPECT_EQ(aguardeVisivel(), nullptr);

        fechamentoVemAgora(*amb, w);
    }
}

class BackupJanelaPostgres : public BackupJanela {};

// On PostgreSQL the server's restore program runs while the same wait window
// shows: input reaches only that window, and a close of the main window
// meanwhile brings it forward and comes once the restore has ended.
TEST_P(BackupJanelaPostgres, ClosingDuringTheRestoreProgramWaitsForItsEnd) {
    const QString arquivo = QDir(AppPaths::base()).filePath("janela.BKP");
    ASSERT_NO_FATAL_FAILURE(escolheSempre(arquivo));
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Antes')");
    TfrmPrincipal w;
    w.show();
    w.Acao("acCriaBackup")->trigger();
    ASSERT_TRUE(QFile::exists(arquivo)) << amb->prompt().last().toStdString();
    exec(amb->db(), "UPDATE GRUPOUSUARIO SET GUS_DESCRICAO = 'Depois'");
    ContaCliques cliquesPrincipal(&w);

    amb->prompt().clear();
    const NoMeio r =
        fechaDurante(w, cliquesPrincipal, w.Acao("acRestauraBackup"), QStringLiteral("Importando backup de arquivos!"));
    ASSERT_TRUE(r.visto) << amb->prompt().texts().join(" / ").toStdString();
    EXPECT_EQ(cliquesPrincipal.n, 0) << "input to the main window is dropped meanwhile";
    EXPECT_FALSE(r.fechou);
    EXPECT_EQ(r.aviso, "Importando backup de arquivos!\n\nAguarde o fim da restauração…");
    EXPECT_EQ(amb->prompt().last(), "Backup restaurado com sucesso");
    EXPECT_EQ(testdb::linhas(amb->db(), "SELECT GUS_CODIGO, GUS_DESCRICAO FROM GRUPOUSUARIO"), QStringList({"1|Antes"}));
    EXPECT_EQ(aguardeVisivel(), nullptr);

    fechamentoVemAgora(*amb, w);
}

INSTANTIATE_TEST_SUITE_P(Bancos, BackupJanelaPostgres, ::testing::Values(testdb::Engine::Postgres),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Bancos, BackupJanela, ::testing::Values(testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
