// The exchange's and the reports' windows and module members that the main
// window and the record windows call before those subsystems fill them.
#include "exchange/dmconexao.h"
#include "exchange/ui/janelastroca.h"
#include "exchange/ui/servicostroca.h"
#include "reports/dmgerarel.h"
#include "reports/ui/janelasrelatorio.h"
#include "shell/ui/registrojanelas.h"
#include "testdb.h"
#include <QAction>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The caption of each window one library registers, by class name.
QMap<QString, QString> captions(void (*registra)()) {
    // Cleared before and after, so only registra's windows are seen and later tests start with an
    // empty registry.
    RegistroJanelas::Limpa();
    registra();
    QMap<QString, QString> r;
    for (const QString &classe : RegistroJanelas::Classes()) {
        // Each window is created, checked to carry its registered class name, and destroyed after
        // its caption is read.
        std::unique_ptr<QWidget> w(RegistroJanelas::Cria(classe, nullptr));
        EXPECT_EQ(QString::fromLatin1(w->metaObject()->className()), classe);
        r.insert(classe, w->windowTitle());
    }
    RegistroJanelas::Limpa();
    return r;
}
} // namespace

// Only windows that do their work are registered; the others' actions say
// they are not available.
TEST(Servicos, OnlyWindowsThatWorkAreRegistered) {
    // A temporary home for the test's duration.
    testdb::TempHome home;
    auto troca = captions(&RegistraJanelasTroca);
    EXPECT_EQ(troca.keys(), QStringList({"TfmGeracaoLoteRPS", "TfrmBuscadadosPref", "TfrmExportaRPS",
                                         "TfrmLeituraProtocolo", "TfrmReciboRetencao"}));
    EXPECT_EQ(troca.value("TfrmLeituraProtocolo"), "|::.. Leitura de Protocolo de Recebimento");
    EXPECT_EQ(troca.value("TfrmBuscadadosPref"), "Atualizar tabelas do sistema");
    // The report library registers no window here.
    EXPECT_TRUE(captions(&RegistraJanelasRelatorio).isEmpty());
}

TEST(Servicos, ReportMenusAndRenameMap) {
    testdb::TempHome home;
    TdmGeraRel rel;
    QMenu menu;
    // Each call adds a separator and one action, giving four actions in order.
    rel.CriaPrintViewRelatorios(&menu, "TfrmNFEmitidas", 30);
    rel.InsereManutencaoPastas(&menu, 15);
    const QList<QAction *> a = menu.actions();
    ASSERT_EQ(a.size(), 4);
    EXPECT_TRUE(a[0]->isSeparator());
    EXPECT_EQ(a[1]->text(), "Visualizar/Imprimir relatórios");
    EXPECT_EQ(a[1]->objectName(), "acPrintViewRelatorios");
    EXPECT_EQ(a[1]->toolTip(), a[1]->text());
    EXPECT_EQ(a[1]->property("category").toString(), "TfrmNFEmitidas");
    EXPECT_TRUE(a[2]->isSeparator());
    EXPECT_EQ(a[3]->text(), "Importação de relatórios");
    EXPECT_EQ(a[3]->objectName(), "acImpRelatorios");
    EXPECT_TRUE(rel.ArquivoConfigGR.endsWith("/CONFIGGR.INI"));

    // Entries are appended in call order; the second one has no field names.
    TdmConexao dm({"vardomensal"});
    dm.Adiciona_Estruturas_Comparar("PARAMETROSPREF", "PARAMETROS", "PAR_ENDERECODOWZENVO", "PRT_ENDERECODOWZENVO");
    dm.Adiciona_Estruturas_Comparar("EMPRESAPREF", "EMPRESA", "", "");
    ASSERT_EQ(dm.EstruturasComparar.size(), 2);
    EXPECT_EQ(dm.EstruturasComparar[0].CampoServidor, "PAR_ENDERECODOWZENVO");
    EXPECT_EQ(dm.EstruturasComparar[0].CampoLocal, "PRT_ENDERECODOWZENVO");
    EXPECT_EQ(dm.EstruturasComparar[1].TabelaLocal, "EMPRESA");
}
