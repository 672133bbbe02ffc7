/*
 * Runs the tool windows against each database engine the suite is instantiated for. It covers the
 * parameters form reading, checking and saving the one PARAMETROS row; the SQL script runner, held
 * back by group rights and an access code typed into the prompt; the main window opening both
 * through the window registry; and the log and save-folder dialogs. Each Ferramentas test starts
 * from a fresh register holding one seeded parameters row. The user is reached only through the
 * scripted prompt, whose shown list records each message and whose inputs answer the input boxes.
 */
#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "shell/diretoriosalvar.h"
#include "shell/executasql.h"
#include "shell/loggerais.h"
#include "shell/ui/ferramentaswindow.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAction>
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

using namespace shelltest;

namespace {
// What was shown besides the access-code box.
QStringList mensagens(const ScriptedPrompt &p) {
    // Drops the entries of kind "input", so the access-code box never counts and a refused run
    // yields just the refusal text.
    QStringList r;
    for (const auto &m : p.shown)
        if (m.kind != "input") r << m.text;
    return r;
}
} // namespace

namespace {
// Runs once per engine from testdb::engines(); SetUp prepares the four register tables and seeds
// the single PARAMETROS row that both the parameters form and the script runner read.
class Ferramentas : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"PARAMETROS", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO"});
        // The seeded values are what the later checks compare against, including columns the form
        // only shows or never touches.
        exec(amb->db(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO, "
                        "PRT_BASE, PRT_LINKBOLETOSEFAZ, PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO) VALUES "
                        "('srv.test', 7070, '99999999999999', 'segredo', '01ABC', 'https://sefaz.test', 'x', 'S')");
    }
};
} // namespace

TEST_P(Ferramentas, ParametersShowTheRowWithTheKeyMaskedAndRefuseABadPort) {
    TfrmParametro w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "|::.. Parâmetro");
    EXPECT_EQ(w.edEndereco->text(), "srv.test");
    EXPECT_EQ(w.edPorta->text(), "7070");
    EXPECT_EQ(w.edChave->text(), "segredo");
    // The key is held in plain text but drawn masked, and the checkbox below switches the echo
    // mode both ways.
    EXPECT_EQ(w.edChave->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.edChave->displayText().contains("segredo"), false);
    w.ckMostraChave->setChecked(true);
    EXPECT_EQ(w.edChave->displayText(), "segredo");
    w.ckMostraChave->setChecked(false);
    EXPECT_EQ(w.edChave->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.edClientesDiversos->isReadOnly());
    EXPECT_TRUE(w.edLinkBoleto->isReadOnly());
    EXPECT_EQ(w.edBase->text(), "01");

    // The validator lets no bigger number be typed; a pasted one is still refused.
    w.edPorta->setText("70000");
    w.edEndereco->setText("novo.test");
    // The prompt is cleared before each save so texts() holds only that save's answer.
    amb->prompt().clear();
    w.bbGravar->click();
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgParametros::PortaInvalida});
    // A refused save writes nothing, so the address typed alongside the bad port is not stored
    // either.
    EXPECT_EQ(v("SELECT PRT_ENDERECONET FROM PARAMETROS").toString(), "srv.test");

    w.edPorta->setText("443");
    // Surrounding spaces are trimmed before storing: "  nova chave  " is saved as "nova chave".
    w.edChave->setText("  nova chave  ");
    amb->prompt().clear();
    w.bbGravar->click();
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgParametros::Gravado});
    EXPECT_EQ(v("SELECT PRT_PORTA FROM PARAMETROS").toInt(), 443);
    EXPECT_EQ(v("SELECT PRT_CHAVEVALIDACAO FROM PARAMETROS").toString(), "nova chave");
    EXPECT_EQ(v("SELECT PRT_ENDERECONET FROM PARAMETROS").toString(), "novo.test");
    // A column the form does not edit keeps its seeded value after a save.
    EXPECT_EQ(v("SELECT PRT_ENDERECODOWZENVO FROM PARAMETROS").toString(), "x");
    EXPECT_EQ(v("SELECT PRT_BASE FROM PARAMETROS").toString(), "01ABC");   // shown cut, stored whole

    // Cancelar brings the stored row back.
    w.edEndereco->setText("descartado");
    w.bbCancelar->click();
    EXPECT_EQ(w.edEndereco->text(), "novo.test");
}

TEST_P(Ferramentas, TheSqlRunnerRunsOnlyAfterTheRightAccessCode) {
    exec(amb->db(), "CREATE TABLE T (N INTEGER)");
    TfrmExecutaSQL w;
    EXPECT_EQ(w.windowTitle(), "Execução de SQL Script direto ao banco");
    EXPECT_EQ(w.spQtReg->value(), 1);
    EXPECT_EQ(w.spQtReg->maximum(), 1000000000);
    w.mmScript->setPlainText("INSERT INTO T (N) VALUES (1)\nINSERT INTO T (N) VALUES (2)");

    // Each of three wrong answers, the empty one included, draws the same refusal and runs
    // nothing.
    for (const char *errada : {"", "PVK7364#", "pvk7364"}) {
        amb->prompt().clear();
        amb->prompt().inputs = QStringList{QString::fromUtf8(errada)};
        w.bbExecutar->click();
        EXPECT_EQ(mensagens(amb->prompt()), QStringList{"Senha inválida"});
    }
    amb->prompt().clear();
    w.bbExecutar->click();   // the code box cancelled
    EXPECT_EQ(mensagens(amb->prompt()), QStringList{"Senha inválida"});
    // After four refusals the table is still empty, so no statement of the script ran.
    EXPECT_EQ(v("SELECT COUNT(*) FROM T").toInt(), 0);

    // The right code, typed in a masked box.
    struct PromptSenha : ScriptedPrompt {
        bool mascarada = false;
        bool input(const QString &c, const QString &l, QString &v, bool senha) override {
            mascarada = senha;
            return ScriptedPrompt::input(c, l, v, senha);
        }
    };
    auto p = std::make_shared<PromptSenha>();
    p->inputs = QStringList{"pvk7364#"};
    // setPrompt returns the prompt it replaces, so the earlier one is put back right after the
    // click.
    auto antes = setPrompt(p);
    w.bbExecutar->click();
    setPrompt(antes);
    EXPECT_TRUE(p->mascarada);
    // The input box's caption and label come recorded as one shown entry, joined by '|'.
    EXPECT_EQ(p->shown.value(0).text, "Informe a senha para continuar|Informe a senha");
    EXPECT_EQ(mensagens(*p), QStringList{"Script finalizado com sucesso"});
    // Both lines of the script ran, one INSERT per line, so T holds two rows.
    EXPECT_EQ(v("SELECT COUNT(*) FROM T").toInt(), 2);

    // A user whose group has no row for the runner is refused before the code.
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                    "VALUES (7, 'B', 'B', 'x', 'S', 5, '')");
    // User 7 belongs to group 5, which has no PRIVILEGGRUPO row, so the rights check refuses the
    // run even though the right code is scripted.
    SessaoPrograma().CodUsuario = 7;
    amb->prompt().clear();
    amb->prompt().inputs = QStringList{"pvk7364#"};
    w.bbExecutar->click();
    EXPECT_EQ(mensagens(amb->prompt()), QStringList{MsgExecutaSQL::SemDireito});
    EXPECT_EQ(v("SELECT COUNT(*) FROM T").toInt(), 2);
}

TEST_P(Ferramentas, TheSqlRunnerLoadsAScriptFileAndSaysWhenItCannot) {
    QTemporaryDir dir;
    const QString arq = dir.filePath("ATUALIZA.SQL");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("UPDATE PARAMETROS SET PRT_PORTA = 1\n");
    f.close();
    TfrmExecutaSQL w;
    // EscolheArquivo stands in for the file dialog, so the button loads a known path without user
    // input.
    w.EscolheArquivo = [&] { return arq; };
    w.spArquivo->click();
    EXPECT_EQ(w.edCaminho->text(), arq);
    EXPECT_EQ(w.mmScript->toPlainText(), "UPDATE PARAMETROS SET PRT_PORTA = 1\n");

    amb->prompt().clear();
    // A missing file makes CarregaArquivo return false and show one message that starts with
    // ArquivoIlegivel.
    EXPECT_FALSE(w.CarregaArquivo(dir.filePath("sumiu.sql")));
    ASSERT_EQ(amb->prompt().shown.size(), 1);
    EXPECT_TRUE(amb->prompt().last().startsWith(MsgExecutaSQL::ArquivoIlegivel));
    EXPECT_EQ(w.mmScript->toPlainText(), "UPDATE PARAMETROS SET PRT_PORTA = 1\n");   // the script stays
}

TEST_P(Ferramentas, TheMainWindowOpensTheParametersAndTheSqlRunner) {
    // The registry is global; clearing it before and after keeps window factories from one test
    // out of the next.
    RegistroJanelas::Limpa();
    RegistraJanelasFerramentas();
    {
        TfrmPrincipal w;
        w.show();
        w.Acao("acParametros")->trigger();
        w.Acao("acExecutaSql")->trigger();
        QStringList abertas;
        // Class names are sorted so that only which windows opened is checked, not the order of
        // the subwindow list.
        for (QMdiSubWindow *s : w.Area()->subWindowList()) abertas << s->widget()->metaObject()->className();
        abertas.sort();
        EXPECT_EQ(abertas, (QStringList{"TfrmExecutaSQL", "TfrmParametro"}));
        // frmParametro points to the open parameters form and is null again once the main window,
        // and the form with it, is destroyed.
        ASSERT_TRUE(TfrmParametro::frmParametro);
        EXPECT_EQ(TfrmParametro::frmParametro->edEndereco->text(), "srv.test");
    }
    EXPECT_EQ(TfrmParametro::frmParametro, nullptr);
    RegistroJanelas::Limpa();
}

// Ctrl+F4 closes the child window in front: from a box of the parameters,
// and right after a modal dialog closed, wherever the focus was left.
TEST_P(Ferramentas, CtrlF4ClosesTheWindowInFrontWhateverHoldsTheFocus) {
    RegistroJanelas::Limpa();
    RegistraJanelasFerramentas();
    {
        TfrmPrincipal w;
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.Acao("acExecutaSql")->trigger();
        w.Acao("acParametros")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(TfrmParametro::frmParametro);
        TfrmParametro::frmParametro->edEndereco->setFocus();
        // The key goes to whatever holds focus, here an editor inside the parameters form, so the
        // shortcut must work from a child widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        // The subwindow is deleted later; rounds of event processing and deferred deletes let
        // frmParametro be cleared before it is checked.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(TfrmParametro::frmParametro, nullptr);
        // Only the script runner is left open after the first Ctrl+F4.
        ASSERT_EQ(w.Area()->subWindowList().size(), 1);

        QDialog d(&w);
        // The dialog accepts itself on the first turn of its event loop, so exec returns without
        // input, leaving focus wherever it ended up.
        QTimer::singleShot(0, &d, &QDialog::accept);
        d.exec();
        QApplication::processEvents();
        QWidget *foco = QApplication::focusWidget();
        // After a modal dialog no widget may hold focus; then the key is sent to the main window
        // itself.
        QTest::keyClick(foco ? foco : static_cast<QWidget *>(&w), Qt::Key_F4, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.Area()->subWindowList().isEmpty());
    }
    RegistroJanelas::Limpa();
}

// Names each instance after its engine so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Bancos, Ferramentas, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(LogGeraisJanela, ShowsTheCollectorsLinesAndSavesThem) {
    TLogGerais log;
    log.Caption = "Transmissão";
    // The saved file ends each line with a newline, the last one included, while the log box joins
    // them without a trailing one.
    log.Linhas << "contribuinte 1: enviado" << "contribuinte 2: erro";
    TfrmLogGerais w;
    w.Mostra(log);
    EXPECT_EQ(w.windowTitle(), "Transmissão");
    EXPECT_TRUE(w.mmLog->isReadOnly());
    EXPECT_EQ(w.mmLog->toPlainText(), "contribuinte 1: enviado\ncontribuinte 2: erro");

    QTemporaryDir dir;
    w.EscolheArquivo = [&] { return dir.filePath("log.txt"); };
    w.bbSalvar->click();
    QFile f(dir.filePath("log.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "contribuinte 1: enviado\ncontribuinte 2: erro\n");
}

TEST(DiretorioSalvarJanela, OkGivesTheShownFolderAndCancelGivesNothing) {
    QTemporaryDir dir;
    {
        TfrmDiretorioSalvar d;
        // The dialog publishes itself in the static frmDiretorioSalvar on construction and clears
        // it on destruction.
        EXPECT_EQ(TfrmDiretorioSalvar::frmDiretorioSalvar, &d);
        d.MudaDiretorio(dir.path() + "/");
        // DiretorioEscolhido turns the shown path back into the folder with the trailing slash
        // dropped.
        EXPECT_EQ(DiretorioEscolhido(d.edCaminho->text()), dir.path());
        EXPECT_TRUE(d.edCaminho->isReadOnly());
        d.bbOk->click();
        EXPECT_TRUE(d.FOk);
        EXPECT_EQ(d.FDiretorio, dir.path());
    }
    EXPECT_EQ(TfrmDiretorioSalvar::frmDiretorioSalvar, nullptr);
    TfrmDiretorioSalvar d;
    d.MudaDiretorio(dir.path());
    // Cancel leaves FOk false and rejects the dialog.
    d.bbCancelar->click();
    EXPECT_FALSE(d.FOk);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}
