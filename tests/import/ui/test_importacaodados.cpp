#include "foundation/rotinasprograma.h"
#include "import/ui/importacaodados.h"
#include "shell/ui/registrojanelas.h"
#include "testdb.h"
#include <QFile>
#include <gtest/gtest.h>

// Before an import the size log of the last one is gone and its flag clear;
// over-long texts of this import are logged, and the flag is clear again at the end.
TEST(ImportacaoDados, SizeLogStartsEmptyForEachImport) {
    testdb::TempHome home;
    AnexaLogErros("linha de uma importação anterior");
    LogTamanhoRegistrado = true;

    TfrmImportacaoDados w;
    EXPECT_EQ(w.windowTitle(), "Importação de dados");
    bool vistoNoInicio = true, registrado = false;
    TfrmImportacaoDados::Importacao = [&](TfrmImportacaoDados &) {
        vistoNoInicio = QFile::exists(ArquivoLogErros()) || LogTamanhoRegistrado;
        RegistraLogTamanho("CADASTROUNICO", "CAD_NOME");
        registrado = LogTamanhoRegistrado;
    };
    w.btnImportarClick();
    TfrmImportacaoDados::Importacao = nullptr;
    EXPECT_FALSE(vistoNoInicio);
    EXPECT_TRUE(registrado);
    EXPECT_FALSE(LogTamanhoRegistrado);
    QFile f(ArquivoLogErros());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray conteudo = f.readAll();
    EXPECT_FALSE(conteudo.contains("anterior"));
    EXPECT_TRUE(conteudo.contains("CAD_NOME"));
}

// The window is offered only with its import installed: "Importar" never does nothing.
TEST(ImportacaoDados, RegisteredOnlyWithItsWork) {
    RegistroJanelas::Limpa();
    RegistraJanelasImportacao();
    EXPECT_FALSE(RegistroJanelas::Registrada("TfrmImportacaoDados"));
    TfrmImportacaoDados::Importacao = [](TfrmImportacaoDados &) {};
    RegistraJanelasImportacao();
    TfrmImportacaoDados::Importacao = nullptr;
    EXPECT_TRUE(RegistroJanelas::Registrada("TfrmImportacaoDados"));
    RegistroJanelas::Limpa();
}
