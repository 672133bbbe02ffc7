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
#include <QLabel>
#include <QPointer>
#include <QPushButton>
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

} // namespace

// The restore's wait window is modal and has "Cancelar", which undoes the
// whole restore; closing the main window meanwhile asks nothing (no exit
// backup in the middle), brings the wait window forward saying to wait for
// the end, and happens once the restore has ended.
TEST_P(BackupJanela, ACancelledRestoreChangesNothingAndClosingWaitsForItsEnd) {
    const QString arquivo = QDir(AppPaths::base()).filePath("janela.BKP");
    {
        QFile ini(AppPaths::file("CONFIGBD.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BACKUP]\r\nCAMINHO=" + AppPaths::base().toUtf8() + "\r\n");
    }
    SetEscolheArquivoBackup([&](bool, const QString &, const QString &, const QString &) { return arquivo; });
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Antes')");
    TfrmPrincipal w;
    w.show();
    w.Acao("acCriaBackup")->trigger();
    ASSERT_TRUE(QFile::exists(arquivo)) << amb->prompt().last().toStdString();
    exec(amb->db(), "UPDATE GRUPOUSUARIO SET GUS_DESCRICAO = 'Depois'");
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Novo')");

    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};   // the restore's confirmation
    bool visto = false, modal = false, comCancelar = false, fechou = true, aguardeAVista = false;
    QStringList ditoAntes;
    QString aviso;
    QTimer::singleShot(0, &w, [&] {
        const QPointer<Tfrm_Aguarde> a = aguardeVisivel();
        if (!a) return;
        visto = true;
        modal = a->windowModality() == Qt::ApplicationModal;
        comCancelar = a->Spb_CAncelar->isVisible();
        fechou = w.close();
        aviso = a->Label1->text();
        aguardeAVista = a->isVisible() && a->Spb_CAncelar->isVisible() && w.isVisible();
        ditoAntes = amb->prompt().texts();
        if (a) a->Spb_CAncelar->click();
    });
    w.Acao("acRestauraBackup")->trigger();
    ASSERT_TRUE(visto) << amb->prompt().texts().join(" / ").toStdString();
    EXPECT_TRUE(modal);
    EXPECT_TRUE(comCancelar);
    EXPECT_FALSE(fechou);
    EXPECT_TRUE(aviso.endsWith("\n\nAguarde o fim da restauração…")) << aviso.toStdString();
    EXPECT_TRUE(aviso.startsWith("Importando ")) << aviso.toStdString();
    EXPECT_TRUE(aguardeAVista);
    ASSERT_EQ(ditoAntes.size(), 1) << ditoAntes.join(" / ").toStdString();
    EXPECT_TRUE(ditoAntes[0].startsWith("Backup criado em "));
    EXPECT_EQ(amb->prompt().last(), "Restauração do backup cancelada. O banco de dados não foi alterado.");
    EXPECT_EQ(testdb::linhas(amb->db(), "SELECT GUS_CODIGO, GUS_DESCRICAO FROM GRUPOUSUARIO ORDER BY GUS_CODIGO"),
              QStringList({"1|Depois", "2|Novo"}));
    EXPECT_EQ(aguardeVisivel(), nullptr);

    // The close asked for during the restore comes now, with its usual question.
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::No};
    QApplication::processEvents();
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Confirma a saída do sistema?"}));
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Bancos, BackupJanela, ::testing::Values(testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
