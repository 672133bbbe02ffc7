/*
 * Tests the protocol-reading dialog: its Process button is disabled for an empty or blank path,
 * and a missing file gives one error prompt and leaves the log empty. The main window's
 * acLeituraProtocolo action opens it modally. The prompt is swapped for a scripted one and
 * restored afterwards.
 */
#include "testdb.h"
#include "exchange/ui/janelastroca.h"
#include "exchange/ui/leituraprotocolowindow.h"
#include "foundation/support/prompt.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(LeituraProtocoloWindow, ProcessEnabledOnlyWithAPathAndErrorsAreShown) {
    testdb::TempHome home;
    testdb::Fresh db(testdb::Engine::Firebird);
    auto scripted = std::make_shared<ScriptedPrompt>();
    auto anterior = setPrompt(scripted);
    TfrmLeituraProtocolo w(nullptr, &db.conn());
    EXPECT_EQ(w.windowTitle(), "|::.. Leitura de Protocolo de Recebimento");
    EXPECT_FALSE(w.btnProcessar->isEnabled());
    // Spaces alone do not count as a path.
    w.edtcaminho->setText("   ");
    EXPECT_FALSE(w.btnProcessar->isEnabled());
    // A non-blank path enables the button even though the file is absent; the error comes only on
    // processing.
    w.edtcaminho->setText(home.path() + "/NAOEXISTE.XML");
    EXPECT_TRUE(w.btnProcessar->isEnabled());
    w.btnProcessar->click();
    ASSERT_EQ(scripted->shown.size(), 1);
    EXPECT_EQ(scripted->shown[0].kind, "error");
    EXPECT_TRUE(scripted->last().startsWith("Não foi possível abrir o arquivo ")) << scripted->last().toStdString();
    EXPECT_TRUE(w.mmLog->toPlainText().isEmpty());
    setPrompt(anterior);
}

TEST(LeituraProtocoloWindow, MainWindowActionOpensItModally) {
    testdb::TempHome home;
    RegistroJanelas::Limpa();
    RegistraJanelasTroca();
    TfrmPrincipal principal;
    bool aberta = false, modal = false;
    // Reads visibility and modality, then closes the dialog so trigger can return.
    QTimer::singleShot(0, [&] {   // runs inside the dialog's own loop
        auto *w = principal.findChild<TfrmLeituraProtocolo *>();
        aberta = w && w->isVisible();
        modal = w && QApplication::activeModalWidget() == w;
        if (w) w->close();
    });
    principal.Acao("acLeituraProtocolo")->trigger();
    EXPECT_TRUE(aberta);
    EXPECT_TRUE(modal);
    RegistroJanelas::Limpa();
}
