#include "../../documents/ui/principalteste.h"
#include "bancoimportacao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/textcodec.h"
#include "import/ui/importacaodados.h"
#include "foundation/ui/aguardewindow.h"
#include "shell/ui/ferramentaswindow.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace importteste;

namespace {
// Runs fn on the modal window of type W once it is up, again at each tick
// while it stays up, and stops once it has gone.
template <class W> void quandoAbrir(std::function<void(W *)> fn) {
    // Owned by the application: a window that never shows up must not leak it.
    auto *t = new QTimer(QCoreApplication::instance());
    auto visto = std::make_shared<bool>(false);
    QObject::connect(t, &QTimer::timeout, [t, fn, visto] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            *visto = true;
            fn(w);
        } else if (*visto) {
            t->stop();
            t->deleteLater();
        }
    });
    t->start(20);
}
} // namespace

class JanelaImportacao : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        RegistraDicionarioRotinas(&esquema::Dicionario());
        RegistraJanelasImportacao();
        RegistraJanelasFerramentas();   // the log window
        insereCadastros(c());
    }
    TfrmImportacaoDados *abre() {
        acao("acImportaDados")->trigger();
        auto *s = principal->findChild<QMdiArea *>()->activeSubWindow();
        return s ? qobject_cast<TfrmImportacaoDados *>(s->widget()) : nullptr;
    }
};

// The main window's action opens a new import window each time, with the
// latest layout chosen; "Importar" waits for a file loaded.
TEST_P(JanelaImportacao, OpensFromTheMainWindow) {
    EXPECT_EQ(acao("acImportaDados")->toolTip(), "Importar movimentação de N.F de terceiros");
    EXPECT_EQ(acao("acImportaDados")->iconText(), "Importar dados");
    TfrmImportacaoDados *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Importação de dados");
    EXPECT_EQ(w->cbVersao->currentText(), "Layout Importação 2.20 ou Superior");
    EXPECT_EQ(w->cbDelimitador->currentText(), "#");
    EXPECT_FALSE(w->btnImportar->isEnabled());
    w->edtcaminhoArq->setText("  ");
    EXPECT_FALSE(w->btnImportar->isEnabled());
    w->edtcaminhoArq->setText("x.TXT");
    EXPECT_FALSE(w->btnImportar->isEnabled());
    EXPECT_NE(abre(), w);
}

// A Windows-1252 file chosen through the open button is imported from the editor;
// its refused note shows in the summary and in the log window, and the
// accented text arrives intact.
TEST_P(JanelaImportacao, ImportsAFileChosenThroughTheOpenButtonAndShowsTheLog) {
    TNotaTeste n;
    TItemTeste i;
    i.descricao = "Manutenção elétrica";
    TNotaTeste semItens;
    semItens.numero = "2";
    const QString caminho = QDir(m_home.path()).filePath("MOVIMENTO.TXT");
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toWin1252(QStringList{LinhaNota(n, TLayoutImportacao::V220, ';'),
                                      LinhaItem(i, TLayoutImportacao::V220, ';'),
                                      LinhaNota(semItens, TLayoutImportacao::V220, ';')}
                              .join("\r\n")));
    }
    TfrmImportacaoDados *w = abre();
    ASSERT_NE(w, nullptr);
    w->cbDelimitador->setCurrentIndex(1);

    w->EscolheArquivo = [&] { return caminho; };   // the file dialog's choice
    w->btnAbrirArquivo->click();
    EXPECT_EQ(w->edtcaminhoArq->text(), caminho);
    EXPECT_TRUE(w->memoArqTxt->toPlainText().contains("Manutenção elétrica"));
    ASSERT_TRUE(w->btnImportar->isEnabled());

    QString logMostrado;
    quandoAbrir<TfrmLogGerais>([&](TfrmLogGerais *log) {
        logMostrado = log->mmLog->toPlainText();
        log->bbFechar->click();
    });
    w->btnImportar->click();

    EXPECT_EQ(p->texts(), QStringList{"Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos     = "
                                      "2\r\nIgnorados    = 1"});
    EXPECT_EQ(logMostrado, "[ LINHA - 3 ] - [NFEMITIDA] A NF não possui itens.");
    EXPECT_EQ(esquema::valor(c(), "SELECT NEI_DESCSERVICO FROM NFEMITIDAITENS").toString(), "Manutenção elétrica");
    EXPECT_FALSE(w->memoArqTxt->toPlainText().contains("_20"));   // marks written back and removed
    EXPECT_FALSE(LogTamanhoRegistrado);
    EXPECT_TRUE(w->btnFechar->isEnabled());
}

// The wait window's "Cancelar", pressed while the lines are written, stops
// the import: nothing of the file is stored, and the summary says so.
TEST_P(JanelaImportacao, CancelInTheWaitWindowStoresNothingAndSaysSo) {
    QStringList linhas;
    for (int k = 1; k <= 300; ++k) {
        TNotaTeste n;
        n.numero = QString::number(k);
        TItemTeste i;
        i.numero = n.numero;
        linhas << LinhaNota(n, TLayoutImportacao::V220, '#') << LinhaItem(i, TLayoutImportacao::V220, '#');
    }
    TfrmImportacaoDados *w = abre();
    ASSERT_NE(w, nullptr);
    const QString caminho = QDir(m_home.path()).filePath("MOVIMENTO.TXT");
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toWin1252(linhas.join("\r\n")));
    }
    w->EscolheArquivo = [&] { return caminho; };
    w->btnAbrirArquivo->click();
    ASSERT_TRUE(w->btnImportar->isEnabled());
    // Cancelar once the lines are being written; a log window would be a
    // failure, closed so the test goes on.
    bool cancelou = false;
    QString log;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (auto *a = qobject_cast<Tfrm_Aguarde *>(m); a && !cancelou && a->Label1->text() == "Importando..." &&
                                                        a->Contador() > 0) {
            cancelou = true;
            a->Spb_CAncelar->click();
        } else if (auto *l = qobject_cast<TfrmLogGerais *>(m)) {
            log = l->mmLog->toPlainText();
            l->bbFechar->click();
        }
    });
    olha.start(20);
    w->btnImportar->click();
    olha.stop();
    EXPECT_EQ(log, "");
    ASSERT_TRUE(cancelou) << "pressed while the lines were written";
    ASSERT_EQ(p->texts().size(), 1);
    EXPECT_TRUE(p->texts().first().startsWith("Atualização cancelada pelo usuário!")) << p->texts().first().toStdString();
    EXPECT_EQ(esquema::valor(c(), "SELECT COUNT(*) FROM NFEMITIDA").toInt(), 0);
    EXPECT_TRUE(w->btnImportar->isEnabled());
}

// A file that can not be read leaves the editor as it was, with a clear message.
TEST_P(JanelaImportacao, AnUnreadableFileKeepsTheEditor) {
    TfrmImportacaoDados *w = abre();
    ASSERT_NE(w, nullptr);
    w->memoArqTxt->setPlainText("20#texto do usuário");
    w->EscolheArquivo = [] { return QStringLiteral("/nao/existe/MOV.TXT"); };
    w->btnAbrirArquivo->click();
    EXPECT_EQ(w->memoArqTxt->toPlainText(), "20#texto do usuário");
    ASSERT_FALSE(p->texts().isEmpty());
    EXPECT_TRUE(p->texts().last().startsWith("Não foi possível abrir o arquivo /nao/existe/MOV.TXT"));
}

// A path typed or pasted into the box is read on Enter or on leaving it, as
// one chosen in the dialog; until then "Importar" is not offered, and a path
// that can not be read keeps it off and the editor as it was.
TEST_P(JanelaImportacao, ATypedPathIsReadAsAChosenOne) {
    const QString caminho = QDir(m_home.path()).filePath("DIGITADO.TXT");
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toWin1252("20#linha do arquivo digitado"));
    }
    TfrmImportacaoDados *w = abre();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    w->edtcaminhoArq->setFocus();
    QTest::keyClicks(w->edtcaminhoArq, caminho);
    EXPECT_FALSE(w->btnImportar->isEnabled());
    QTest::keyClick(w->edtcaminhoArq, Qt::Key_Return);
    EXPECT_EQ(w->memoArqTxt->toPlainText(), "20#linha do arquivo digitado");
    EXPECT_TRUE(w->btnImportar->isEnabled());
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();

    w->edtcaminhoArq->selectAll();
    QTest::keyClicks(w->edtcaminhoArq, "/nao/existe/MOV.TXT");
    EXPECT_FALSE(w->btnImportar->isEnabled());
    QTest::keyClick(w->edtcaminhoArq, Qt::Key_Return);
    EXPECT_EQ(w->memoArqTxt->toPlainText(), "20#linha do arquivo digitado");
    EXPECT_FALSE(w->btnImportar->isEnabled());
    ASSERT_FALSE(p->texts().isEmpty());
    EXPECT_TRUE(p->texts().last().startsWith("Não foi possível abrir o arquivo /nao/existe/MOV.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Engines, JanelaImportacao, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
