// The main window's backup entries and its exit offer, on a test database.
#include "principalteste.h"
#include "foundation/backupdados.h"
#include "shell/ui/backupjanela.h"
#include "foundation/ui/aguardewindow.h"
#include <QFile>

using testdb::Engine;

namespace {
class BackupJanela : public PrincipalTeste {
protected:
    void TearDown() override {
        SetEscolheArquivoBackup({});
        PrincipalTeste::TearDown();
    }
};
} // namespace

TEST_P(BackupJanela, CreateAndRestoreEntriesRunAgainstTheDatabase) {
    EXPECT_FALSE(TfrmPrincipal::BackupDisponivel());
    acao("acCriaBackup")->trigger();
    EXPECT_EQ(p->last(), "Esta janela ainda não está disponível nesta versão do sistema.");

    RegistraJanelasBackup();
    EXPECT_TRUE(TfrmPrincipal::BackupDisponivel());
    const QString arquivo = m_home.path() + "/janela.BKP";
    SetEscolheArquivoBackup([&](bool, const QString &, const QString &, const QString &) { return arquivo; });
    p->clear();
    acao("acCriaBackup")->trigger();
    EXPECT_EQ(p->last(), "Exportação das tabelas concluída!");
    ASSERT_TRUE(QFile::exists(arquivo));

    esquema::exec(c(), "DELETE FROM USUARIOS");
    p->clear();
    p->answers = {PromptAnswer::Yes};
    acao("acRestauraBackup")->trigger();
    EXPECT_EQ(p->last(), "Backup restaurado com sucesso!");
    EXPECT_EQ(esquema::conta(c(), "SELECT COUNT(*) FROM USUARIOS"), 1);
    EXPECT_EQ(AguardeCompartilhado(), nullptr) << "the wait window is gone";

    // Cancelling the file choice does nothing and says nothing.
    SetEscolheArquivoBackup({});
    p->clear();
    acao("acRestauraBackup")->trigger();
    EXPECT_TRUE(p->shown.isEmpty());
}

// Archives are the form of every engine but PostgreSQL (whose dump has its own tests).
INSTANTIATE_TEST_SUITE_P(Bancos, BackupJanela, ::testing::Values(Engine::Firebird), esquema::NomeBanco);
