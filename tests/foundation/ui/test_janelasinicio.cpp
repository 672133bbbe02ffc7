#include "apoiojanela.h"
#include "testdb.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/configbdwindow.h"
#include "foundation/ui/janelaespera.h"
#include "foundation/ui/promptjanelas.h"
#include "foundation/ui/sobrewindow.h"
#include "foundation/ui/templategeralwindow.h"
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using apoio::PromptRoteiro;

namespace {

class frmNFEmitidas : public TfrmTemplateGeral {
public:
    frmNFEmitidas() {
        setObjectName("frmNFEmitidas");
        edit = new QLineEdit(this);
        Corpo()->addWidget(edit);
    }
    QLineEdit *edit;
};

void mostraAtiva(QWidget &w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

TEST(TemplateGeral, AltF12ShowsTheInternalNameAndEscCloses) {
    testdb::TempHome home;
    PromptRoteiro pr;
    frmNFEmitidas w;
    mostraAtiva(w);
    w.edit->setFocus();
    QTest::keyClick(w.edit, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(pr.p->texts(), QStringList({"frmNFEmitidas"}));
    QTest::keyClick(w.edit, Qt::Key_F12, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(pr.p->shown.size(), 1);
    EXPECT_FALSE(w.GPanelBarraSuperior->isVisible());
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST(TemplateGeral, PlacementIsKeptInConfigTelaByClassName) {
    testdb::TempHome home;
    {
        frmNFEmitidas w;
        w.show();
        w.resize(432, 321);
        QCoreApplication::processEvents();
        w.close();
    }
    TIniFile ini(QDir(home.path()).filePath("CONFIGTELA.INI"));
    EXPECT_EQ(ini.ReadInteger("frmNFEmitidas", "Width"), 0);   // the section is the class, not the name
    EXPECT_EQ(ini.ReadInteger(TfrmTemplateGeral::staticMetaObject.className(), "Width"), 432);
    frmNFEmitidas outra;
    outra.show();
    EXPECT_EQ(outra.size(), QSize(432, 321));
}

TEST(Aguarde, StatisticsLine) {
    EXPECT_EQ(Tfrm_Aguarde::LinhaEstatistica(20, 100, 5, 1), "Reg. 20/100 Média: 4 p seg - Tempo Total 5 seg");
    EXPECT_EQ(Tfrm_Aguarde::LinhaEstatistica(30, 100, 4, 2), "Reg. 30/100 Média: 450 p min - Tempo Total 4 seg");
    EXPECT_EQ(Tfrm_Aguarde::LinhaEstatistica(10, 250, 4, 3),
              "Reg. 10/250 Média: 150 p min ou 2,5p seg - Tempo Total 4 seg");
    EXPECT_EQ(Tfrm_Aguarde::LinhaEstatistica(5000, 9000, 0, 1), "Reg. 5000/9000 Média: 5.000 p seg - Tempo Total 1 seg");
}

TEST(Aguarde, StatisticsEveryIntervalBounceAndCancel) {
    Tfrm_Aguarde w;
    QDateTime agora(QDate(2024, 1, 1), QTime(10, 0, 0));
    w.Agora = [&] { return agora; };
    w.setaMaximo(100, "Gravando", 1, 10);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Label1->text(), "Gravando");
    for (int i = 1; i <= 19; ++i) w.incrementa(1);
    agora = agora.addSecs(5);
    EXPECT_TRUE(w.Label2->text().startsWith("Reg. 10/100"));
    w.incrementa(1);
    EXPECT_EQ(w.Label2->text(), "Reg. 20/100 Média: 4 p seg - Tempo Total 5 seg");
    EXPECT_EQ(w.ProgressBar1->value(), 20);

    // A later run without statistics leaves the line alone.
    w.setaMaximo(0, QString(), 0, 0);
    for (int i = 0; i < 30; ++i) w.incrementa(1);
    EXPECT_EQ(w.Label2->text(), "Reg. 20/100 Média: 4 p seg - Tempo Total 5 seg");
    EXPECT_EQ(w.ProgressBar1->maximum(), 250);
    for (int i = 0; i < 220; ++i) w.incrementa(1);
    EXPECT_EQ(w.ProgressBar1->value(), 250);
    w.incrementa(10);
    EXPECT_EQ(w.ProgressBar1->value(), 240);   // turned down at the top

    w.Spb_CAncelar->click();
    EXPECT_TRUE(w.isVisible());
    w.incrementa(1);
    EXPECT_TRUE(w.Cancelado());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Mostrado());
}

// While long work shows progress, a click on another window is dropped (not
// kept for after the work); the wait window's Cancelar gets through.
TEST(Aguarde, WhileWorkShowsProgressOnlyTheWaitWindowTakesInput) {
    QWidget outra;
    auto *botao = new QPushButton("Outro", &outra);
    outra.show();
    int cliques = 0;
    QObject::connect(botao, &QPushButton::clicked, [&] { ++cliques; });
    const auto clica = [](QWidget *w) {
        const QPointF meio = QRect(QPoint(), w->size()).center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                w, new QMouseEvent(t, meio, w->mapToGlobal(meio), Qt::LeftButton,
                                   t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    };
    Tfrm_Aguarde w;
    w.setaMaximo(10, "Gravando");
    w.Spb_CAncelar->setVisible(true);
    for (int i = 0; i < 10 && !w.Cancelado(); ++i) {
        if (i == 2) clica(botao);
        if (i == 5) clica(w.Spb_CAncelar);
        w.incrementa(1);
    }
    EXPECT_TRUE(w.Cancelado());
    EXPECT_EQ(w.Contador(), 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(cliques, 0);

    Aguarde("Processando", true);
    clica(botao);
    Aguarde("Processando", true);
    Aguarde(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(cliques, 0);
}

// A question asked while a wait holds other input back (report code's
// InputBox, a send's question) is a window of its own: its answer gets
// through, or the wait could never end.
TEST(Aguarde, AQuestionAskedDuringAWaitTakesItsAnswer) {
    const TEntradaPermitida soAguarde([](QObject *) { return false; });
    bool resposta = false, respondida = false;
    QString texto = "velho";
    bool digitou = false;
    QTimer::singleShot(0, [&] {
        resposta = TPromptJanelas().yesNo("Pergunta?", "", false);
        digitou = TPromptJanelas().input("Titulo", "Valor:", texto);
        respondida = true;
    });
    int tentativas = 0;
    QTimer clica;
    QObject::connect(&clica, &QTimer::timeout, [&] {
        // Past a while the box is closed from here, so the test ends and fails.
        if (++tentativas > 40) {
            for (QWidget *j : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(j); d && d->isVisible()) d->done(QDialog::Rejected);
            return;
        }
        QWidget *m = QApplication::activeModalWidget();
        if (!m) return;
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            if (QAbstractButton *sim = box->button(QMessageBox::Yes)) QTest::mouseClick(sim, Qt::LeftButton);
        } else if (auto *linha = m->findChild<QLineEdit *>()) {
            QTest::keyClicks(linha, "x");
            QTest::keyClick(linha, Qt::Key_Return);
        }
    });
    clica.start(50);
    QElapsedTimer relogio;
    relogio.start();
    while (!respondida && relogio.elapsed() < 30000) ProcessaEventos(true);
    ASSERT_TRUE(respondida);
    EXPECT_TRUE(resposta);
    EXPECT_TRUE(digitou);
    EXPECT_NE(texto, "velho");
}

TEST(Aguarde, SharedWindowComesAndGoes) {
    Aguarde("Processando", true);
    ASSERT_TRUE(AguardeCompartilhado());
    EXPECT_TRUE(AguardeCompartilhado()->isVisible());
    EXPECT_TRUE(AguardeCompartilhado()->Spb_CAncelar->isVisibleTo(AguardeCompartilhado()));
    Aguarde("Outra", false);
    EXPECT_EQ(AguardeCompartilhado()->Label1->text(), "Outra");
    EXPECT_FALSE(AguardeCompartilhado()->Spb_CAncelar->isVisibleTo(AguardeCompartilhado()));
    Aguarde("");
    EXPECT_EQ(AguardeCompartilhado(), nullptr);
    Aguarde("");   // nothing to free
    FreeUniqueAguarde();
}

TEST(ConfigBDWindow, PagesFieldsAndRestore) {
    PromptRoteiro pr;
    TDadosConfigBD d;
    d.FPermissaoConfigBD = 2;
    d.PaginaErro = true;
    d.MemoErro = "recusada";
    d.Bancos = QStringList({"Interbase", "MySql", "Oracle", "SqlServer", "FireBird", "PostgreSQL"});
    d.IndiceBanco = 4;
    d.Caminho = "/x/VARDO.FDB";
    d.Usuario = "SYSDBA";
    d.ModoRestauracao = true;
    TfrmConfigBD w;
    w.Carrega(d, [](const QString &b) {
        TValoresBanco v;
        v.Trocar = true;
        v.Host = "host-" + b;
        return v;
    });
    EXPECT_EQ(w.windowTitle(), "Configurações de acesso ao banco de dados");
    // After a failure the error shows above fields that can still be corrected.
    w.show();
    EXPECT_TRUE(w.tbError->isVisible());
    EXPECT_TRUE(w.edCaminho->isVisible());
    EXPECT_TRUE(w.edCaminho->isEnabled());
    EXPECT_FALSE(w.edCaminho->isReadOnly());
    EXPECT_TRUE(w.SpeedButton1->isVisible());
    EXPECT_EQ(w.Memo1->toPlainText(), "recusada");
    w.acTrocaExecute();
    EXPECT_FALSE(w.tbError->isVisible());
    EXPECT_TRUE(w.edCaminho->isVisible());
    EXPECT_EQ(w.cbBancoDados->currentText(), "FireBird");
    EXPECT_EQ(w.edUsuario->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.tbManutencaoBD->isVisibleTo(&w));

    // Typing does not select an engine; choosing one shows its section.
    QTest::keyClick(w.cbBancoDados, 'P');
    EXPECT_EQ(w.cbBancoDados->currentText(), "FireBird");
    w.cbBancoDados->setCurrentIndex(5);
    emit w.cbBancoDados->activated(5);
    EXPECT_EQ(w.edHostIP->text(), "host-PostgreSQL");

    w.cbBancoDados->setCurrentIndex(4);
    w.Restaurarbackup1Click();
    EXPECT_EQ(pr.p->last(), "Opção não disponível para esse banco de dados");
    EXPECT_FALSE(w.RestauracaoEscolhida());
    w.cbBancoDados->setCurrentIndex(5);
    w.Restaurarbackup1Click();
    EXPECT_TRUE(w.RestauracaoEscolhida());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    TDadosConfigBD saida;
    saida.Bancos = d.Bancos;
    w.Descarrega(saida);
    EXPECT_TRUE(saida.RestauracaoEscolhida);
    EXPECT_EQ(saida.IndiceBanco, 5);
    EXPECT_EQ(saida.Caminho, "");   // the PostgreSQL section had none
}

// Each engine shows the boxes it needs; the port box goes into the file as "host/port", as before.
TEST(ConfigBDWindow, EachEngineShowsItsBoxesAndThePortIsStoredWithTheHost) {
    const QStringList bancos({"Interbase", "MySql", "Oracle", "SqlServer", "FireBird", "PostgreSQL"});
    TDadosConfigBD d;
    d.Bancos = bancos;
    d.IndiceBanco = 4;
    d.Caminho = "/pasta/VARDO.FDB";
    TfrmConfigBD w;
    // No file yet: choosing another engine brings no stored values.
    w.Carrega(d, [](const QString &) { return TValoresBanco(); });
    w.show();
    EXPECT_TRUE(w.SpeedButton1->isVisible());
    EXPECT_TRUE(w.edPorta->isVisible());
    EXPECT_EQ(w.lbCaminho->text(), "Caminho base");

    w.cbBancoDados->setCurrentIndex(5);
    emit w.cbBancoDados->activated(5);
    EXPECT_FALSE(w.SpeedButton1->isVisible());
    EXPECT_EQ(w.lbCaminho->text(), "Nome da base");
    EXPECT_EQ(w.edCaminho->text(), "");   // the Firebird file is no PostgreSQL database
    EXPECT_EQ(w.edPorta->placeholderText(), "5432");
    EXPECT_TRUE(w.edPorta->isVisible());

    struct Caso {
        const char *nome;
        int banco;
        QString carregado, host, porta;   // the file's host; what the boxes then hold
        QString salvo;                     // the file's host after OK
    };
    const QList<Caso> casos{
        {"porta na caixa", 5, "", "db.exemplo", "5433", "db.exemplo/5433"},
        {"lido do arquivo", 5, "db.exemplo/5433", "", "", "db.exemplo/5433"},
        {"vírgula mantida", 3, "srv,1444", "", "", "srv,1444"},
        {"digitada no host", 5, "", "srv/6000", "", "srv/6000"},
        {"servidor local", 5, "", "", "5433", "localhost/5433"},
        {"sem porta", 5, "", "db.exemplo", "", "db.exemplo"},
        {"base local", 4, "", "", "", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TDadosConfigBD e;
        e.Bancos = bancos;
        e.IndiceBanco = c.banco;
        e.Host = c.carregado;
        TfrmConfigBD j;
        j.Carrega(e);
        if (!c.carregado.isEmpty()) {
            const QStringList partes = c.carregado.split(QRegularExpression("[/,]"));
            EXPECT_EQ(j.edHostIP->text(), partes[0]);
            EXPECT_EQ(j.edPorta->text(), partes[1]);
        } else {
            j.edHostIP->setText(c.host);
            j.edPorta->setText(c.porta);
        }
        TDadosConfigBD saida;
        saida.Bancos = bancos;
        j.Descarrega(saida);
        EXPECT_EQ(saida.Host, c.salvo);
    }
}

TEST(Sobre, SplashAndAboutModes) {
    auto *s = new TfrmSobre;
    EXPECT_EQ(frmSobre(), s);
    EXPECT_EQ(s->windowTitle(), "Sobre");
    EXPECT_EQ(s->lbVersao->text(), QStringLiteral("Versão: ") + VARDO_VERSION);
    s->SetpTipoAbertura(0);
    EXPECT_EQ(s->size(), QSize(502, 416));
    EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
    s->show();
    s->close();   // frees itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmSobre(), nullptr);
}

// Qt's own texts speak Portuguese whatever the desktop's language, Qt's own
// dialogs replace the desktop's, and every window carries the program's icon.
TEST(Aplicacao, PortugueseQtTextsAndTheProgramIcon) {
    ASSERT_TRUE(TAplicacao::PreparaJanelas());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Folder"), "Folder");
    // The file dialog's type column, which Qt's catalogue leaves in English.
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Folder"), "Pasta");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "Pasta");
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "%1 File").arg("BKP"), "Arquivo BKP");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    const QIcon icone = TAplicacao::IconePrograma();
    EXPECT_FALSE(icone.pixmap(32, 32).isNull());
    TfrmTemplateGeral w;
    EXPECT_EQ(w.windowIcon().pixmap(32, 32).toImage(), icone.pixmap(32, 32).toImage());
}

// Digits typed into an empty masked box land from its first place, whether
// the box got the focus from the program, from Tab or from a click in its middle.
TEST(Aplicacao, AnEmptyMaskedBoxTakesTypingFromItsStart) {
    ASSERT_TRUE(TAplicacao::PreparaJanelas());
    QWidget janela;
    auto *antes = new QLineEdit(&janela);
    auto *caixa = new QLineEdit(&janela);
    caixa->setGeometry(0, 30, 300, 24);
    caixa->setInputMask(QStringLiteral("00.000.000/0000-00;_"));
    janela.show();
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    for (const char *como : {"programa", "tab", "clique"}) {
        SCOPED_TRACE(como);
        caixa->clear();
        antes->setFocus();
        if (QByteArray(como) == "programa") {
            caixa->setFocus(Qt::ActiveWindowFocusReason);
            caixa->setCursorPosition(caixa->displayText().size());
            QTest::qWait(1);
            caixa->setFocus(Qt::OtherFocusReason);
        } else if (QByteArray(como) == "tab") {
            QTest::keyClick(antes, Qt::Key_Tab);
        } else {
            QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(150, 12));
        }
        QTest::qWait(5);
        ASSERT_TRUE(caixa->hasFocus());
        QTest::keyClicks(caixa, QStringLiteral("11222333000181"));
        EXPECT_EQ(caixa->text(), QStringLiteral("11.222.333/0001-81"));
    }
    // A box already holding digits keeps the cursor where the user put it.
    caixa->setText(QStringLiteral("11222333000181"));
    antes->setFocus();
    QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(250, 12));
    QTest::qWait(5);
    EXPECT_GT(caixa->cursorPosition(), 0);
}

TEST(Janelas, NoDialogCutsOffAStripAtItsBottom) {
    testdb::TempHome home;
    TDadosConfigBD d;
    d.Bancos = QStringList({"Interbase", "MySql", "Oracle", "SqlServer", "FireBird", "PostgreSQL"});
    d.IndiceBanco = 4;
    for (const bool erro : {false, true}) {
        SCOPED_TRACE(erro ? "after a failure" : "first start");
        d.PaginaErro = erro;
        d.FPermissaoConfigBD = erro ? 2 : 0;
        d.MemoErro = erro ? "falhou" : "";
        TfrmConfigBD w;
        w.Carrega(d);
        EXPECT_EQ(apoio::cortados(w), QStringList());
    }
    auto *sobre = new TfrmSobre;
    sobre->SetpTipoAbertura(1);
    EXPECT_EQ(apoio::cortados(*sobre), QStringList());
    sobre->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A box filled by the program (a name looked up from a code) shows the start
// of its text, whatever its width; a box the user types in is left alone.
TEST(Aplicacao, AReadOnlyBoxShowsTheStartOfItsText) {
    ASSERT_TRUE(TAplicacao::PreparaJanelas());
    QWidget janela;
    auto *nome = new QLineEdit(&janela);
    nome->setReadOnly(true);
    nome->setGeometry(0, 0, 80, 24);
    auto *digitado = new QLineEdit(&janela);
    digitado->setGeometry(0, 30, 80, 24);
    const QString longo = QStringLiteral("PRESTADORA DE SERVIÇOS DE CONTABILIDADE LTDA");
    nome->setText(longo);   // before the window is shown
    janela.show();
    QApplication::processEvents();
    EXPECT_EQ(nome->cursorPosition(), 0);
    nome->setText(longo + QStringLiteral(" ME"));   // after
    EXPECT_EQ(nome->cursorPosition(), 0);
    digitado->setFocus();
    QTest::keyClicks(digitado, longo);
    EXPECT_EQ(digitado->cursorPosition(), longo.size());
}

// The message box is wide enough for its caption in the window manager's
// title bar (drawn bold and larger, beside an icon and three buttons).
TEST(Aplicacao, AMessageBoxIsAsWideAsItsCaption) {
    TPromptJanelas caixas;
    for (const QString &titulo : {QString(), QStringLiteral("Atualização de Tabelas do Sistema - Prefeitura")}) {
        SCOPED_TRACE(titulo.toStdString());
        QString visto;
        int largura = 0;
        QTimer::singleShot(0, [&] {
            auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!b) return;
            visto = b->windowTitle();
            largura = b->width();
            b->accept();
        });
        caixas.information(QStringLiteral("Ok."), titulo);
        ASSERT_FALSE(visto.isEmpty());
        QFont f = QApplication::font("QMdiSubWindowTitleBar");
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.25);
        EXPECT_GE(largura, QFontMetrics(f).horizontalAdvance(visto) + 3 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
}

// A question that appears while the user types (Ctrl+End asking about pending
// changes, " alterada" still coming) is not answered by those characters: not
// by the space (the focused button), a letter (a button's "&Sim") or Enter.
// Once the typing stopped for a moment, a key answers.
TEST(Aplicacao, AQuestionIsNotAnsweredByTheKeysTypedAsItAppears) {
    TPromptJanelas caixas;
    bool abertaAposDigitar = false;
    const auto foco = [](QWidget *b) { return b->focusWidget() ? b->focusWidget() : b; };
    QTimer responde, limite;
    responde.setSingleShot(true);
    QObject::connect(&responde, &QTimer::timeout, [&] {
        if (auto *c = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) QTest::keyClick(foco(c), Qt::Key_N);
    });
    // Past a while the box is closed from here, so the test ends and fails.
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] {
        if (auto *c = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) c->reject();
    });
    limite.start(20000);
    QTimer::singleShot(0, &responde, [&] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b) return;
        QTest::keyClicks(foco(b), QStringLiteral(" alterada s"));
        QTest::keyClick(foco(b), Qt::Key_Return);
        abertaAposDigitar = b->isVisible();
        responde.start(1500);
    });
    const bool sim = caixas.yesNo(QStringLiteral("Existem alterações pendentes!\r\nDeseja salvar as alterações?"));
    EXPECT_TRUE(abertaAposDigitar);
    EXPECT_FALSE(sim);
}

// The work goes on a moment after "Cancelar" (the engine stops the statement,
// the worker lets go): the wait window stays until then and says so, its
// button spent, instead of leaving a frozen screen with nothing on it. Esc
// cancels alike.
TEST(JanelaEspera, CancelarKeepsTheWindowSayingSoUntilTheWorkEnds) {
    for (const bool porEsc : {false, true}) {
        TJanelaEspera espera(QStringLiteral("Aguardando a resposta do banco de dados..."), nullptr, 0);
        QProgressDialog *d = espera.Dialogo();
        QElapsedTimer t;
        t.start();
        while (!d->isVisible() && t.elapsed() < 5000) QTest::qWait(20);
        ASSERT_TRUE(d->isVisible());
        auto *cancelar = d->findChild<QPushButton *>();
        ASSERT_TRUE(cancelar);
        if (porEsc) QTest::keyClick(d, Qt::Key_Escape);
        else QTest::mouseClick(cancelar, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(espera.Cancelado()) << porEsc;
        EXPECT_TRUE(d->isVisible()) << porEsc;
        EXPECT_TRUE(d->labelText().startsWith(QStringLiteral("Cancelando"))) << d->labelText().toStdString();
        EXPECT_FALSE(cancelar->isEnabled()) << porEsc;
    }
}
