/*
 * Tests, once per database engine, how the slip window uses its templates. Its hidden shortcuts
 * must reach the designer and loader hooks. The real template list and designer must save a placed
 * field into the picked row. Printing must move from the built-in layout to a stored template. The
 * fixture inserts a company row, then opens the slip window through the main window's action.
 * Tests that face a modal dialog create a Vigia before the call that blocks in it.
 */
#include "boletoteste.h"
#include "dadosrel.h"
#include "relatorioteste.h"
#include "foundation/db/rotinasbd.h"
#include "reports/motor/definicaoxml.h"
#include "reports/ui/boletowindow.h"
#include "reports/ui/geradorwindow.h"
#include "reports/ui/janelasrelatorio.h"
#include "shell/ui/frameconscontribuinte.h"
#include "ui/principalteste.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Lets gtest show QString values as quoted text when an expectation fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using boletoteste::CODIGO;
using boletoteste::Modelo;

namespace {

// Runs fn every few milliseconds while the code under test waits in a
// dialog, until fn says it is done or the step ends.
class Vigia {
public:
    // fn runs inside the event loop of whatever modal dialog the tested call has opened, so it can
    // inspect, fill and close that dialog.
    explicit Vigia(std::function<bool()> fn) : m_fn(std::move(fn)) {
        QObject::connect(&m_t, &QTimer::timeout, [this] {
            // Returning true stops the polling. Since the timer is a member, it also stops when
            // the Vigia leaves scope, even if fn never returned true.
            if (m_fn()) m_t.stop();
        });
        // The timer starts in the constructor, so the Vigia must exist before the call that opens
        // the dialog, or nothing answers it.
        m_t.start(10);
    }
private:
    std::function<bool()> m_fn;
    QTimer m_t;
};

class BoletoDesign : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        RegistraJanelasRelatorio();
        dm = std::make_unique<TdmBoleto>();
        // The company row is what later shows on the slip as "PREFEITURA DE TESTE".
        bancorel::insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}, {"EMP_FANTASIA", "P"},
                                          {"EMP_LOGRADOURO", "R"}, {"EMP_BAIRRO", "B"}, {"EMP_CIDADE", "C"},
                                          {"EMP_CEP", "80000000"}, {"EMP_CGC", "1"}, {"UF_SIGLA", "PR"}});
        // If the action is missing, w stays null and each test's ASSERT_TRUE(w) fails instead of
        // crashing.
        if (QAction *a = acao("acImprimeBoleto")) a->trigger();
        w = principal->findChild<TfrmGeraBoleto *>();
    }
    void TearDown() override {
        dm.reset();
        PrincipalTeste::TearDown();
    }
    std::unique_ptr<TdmBoleto> dm;
    TfrmGeraBoleto *w = nullptr;
};

} // namespace

TEST_P(BoletoDesign, TheHiddenKeysReachTheDesignerAndTheLoader) {
    ASSERT_TRUE(w);
    EXPECT_EQ(w->acDesignBoleto->shortcut(), QKeySequence("Ctrl+Alt+R"));
    EXPECT_EQ(w->acLoadRelatorio->shortcut(), QKeySequence("Ctrl+Alt+L"));
    dm->GravaModelo("Boleto padrão", Modelo("Um"));
    QStringList passos;
    // These hooks stand in for the real designer and file chooser, so each key press only records
    // what it was handed.
    w->Dialogos.MostraDesigner = [&](TdmBoleto &d) { passos << "designer " + d.NomeModelo; };
    w->Dialogos.EscolheArquivo = [&](const QString &filtro) {
        passos << "arquivo " + filtro;
        return QString();
    };
    QWidget *foco = w->frameConsultaContribuinte->medCnpjCpf;
    foco->setFocus();
    // The keys go to a field inside the taxpayer frame, so the window's shortcuts must fire with
    // focus in a child widget.
    QTest::keyClick(foco, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(foco, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(passos, QStringList({"designer Boleto padrão", "arquivo *.rtm"}));
}

// The real list and designer: the second template is picked, a city-hall
// field is placed on it and it is saved back into its row.
TEST_P(BoletoDesign, PickedTemplateOpensInTheSlipDesigner) {
    ASSERT_TRUE(w);
    dm->GravaModelo("Boleto padrão", Modelo("Um"));
    dm->GravaModelo("Segundo", Modelo("Dois"));
    QString titulo;
    QStringList visoes;
    // On the tick that finds the template list, row 1 ("Segundo", the second stored) is chosen and
    // accepted. Returning false keeps the watcher polling until the designer shows.
    Vigia v([&] {
        QWidget *m = QApplication::activeModalWidget();
        if (m && m->objectName() == u"dlgModelosBoleto") {
            m->findChild<QListWidget *>("lbModelos")->setCurrentRow(1);
            static_cast<QDialog *>(m)->accept();
            return false;
        }
        for (QWidget *t : QApplication::topLevelWidgets()) {
            auto *g = dynamic_cast<TfrmGeradorRelatorios *>(t);
            if (!g || !g->isVisible()) continue;
            titulo = g->windowTitle();
            auto *arvore = g->findChild<QTreeWidget *>("tvVisoes");
            for (int i = 0; arvore && i < arvore->topLevelItemCount(); ++i) visoes << arvore->topLevelItem(i)->text(0);
            EXPECT_EQ(g->findChild<QWidget *>("mmSQL"), nullptr);   // no query over the dictionary
            // The company name field is added from the DBEmpresa view and the preview must give
            // one page. The template is then saved under "Segundo" and the designer closed, and
            // returning true ends the polling.
            g->AdicionaCampoVisao("DBEmpresa", "EMP_RAZAOSOC");
            EXPECT_EQ(g->Visualiza(), 1);
            g->Salva("Segundo");
            g->close();
            return true;
        }
        return false;
    });
    // trigger blocks first in the modal list and then in the designer, while the Vigia answers
    // both.
    w->acDesignBoleto->trigger();
    EXPECT_EQ(titulo, "Personalização de boleto");
    EXPECT_EQ(visoes, QStringList({"DBGeraBoleto", "DBEmpresa"}));
    EXPECT_EQ(dm->Modelos().size(), 2);
    // Row 2 holds "Segundo"; its saved XML must carry the new field bound to DBEmpresa.
    const std::unique_ptr<TRelatorio> salvo = DefinicaoDeXML(dm->LeModelo(2).Template);
    const TElemento *e = salvo->Elemento("emp_razaosoc");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Visao, "DBEmpresa");
    EXPECT_TRUE(salvo->Visoes.isEmpty());   // the rows are not stored
    EXPECT_EQ(dm->LeModelo(1).Template, Modelo("Um"));
}

TEST_P(BoletoDesign, TheSlipPrintsThroughTheStoredTemplate) {
    ASSERT_TRUE(w);
    // MOVRECEBER exists only for this test. The Remove guard drops it and calls LiberaListaTabelas
    // on every exit, a failed ASSERT included.
    esquema::exec(c(), "CREATE TABLE MOVRECEBER (CAD_CNPJCPF VARCHAR(14), MRC_ANODIVIDA INTEGER, MRC_MESDIVIDA INTEGER,"
                       " MRC_BOLETOCODBARRAS VARCHAR(60))");
    struct Remove {
        TConexao &c;
        ~Remove() {
            esquema::exec(c, "DROP TABLE MOVRECEBER");
            LiberaListaTabelas();
        }
    } remove{c()};
    dadosrel::contribuinte(c(), esquema::CONTRIB, "ACME");
    esquema::exec(c(), "INSERT INTO MOVRECEBER VALUES (:P1, 2026, 3, :P2)", {esquema::CONTRIB, CODIGO});
    w->frameConsultaContribuinte->SetNumero(esquema::CONTRIB);
    // With year 2026 this is meant to pick the inserted row's period, month 3.
    w->cbMes->setCurrentIndex(2);
    w->speAno->setValue(2026);
    // The watcher closes a print dialog if one shows, but it stops on the first tick that finds
    // any modal window.
    auto imprime = [&] {
        Vigia v([] {
            QWidget *m = QApplication::activeModalWidget();
            if (m && m->inherits("QPrintDialog")) m->close();
            return m != nullptr;
        });
        w->Imprimir(true);
        return w->UltimoDocumento().Textos();
    };
    // No template yet: the built-in layout.
    EXPECT_TRUE(imprime().contains("QUALQUER BANCO ATÉ O VENCIMENTO"));
    dm->GravaModelo("Boleto padrão", Modelo("GUIA DO ISS"));
    // With a stored "Boleto padrão" the texts are only the template's own, the taxpayer and the
    // company; the bar code still comes from the row's CODIGO.
    EXPECT_EQ(imprime(), QStringList({"GUIA DO ISS", "ACME", "PREFEITURA DE TESTE"}));
    EXPECT_EQ(relteste::LeCodigoBarras(w->UltimoDocumento()), CODIGO);
}

// Each test runs once per engine, named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, BoletoDesign, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
