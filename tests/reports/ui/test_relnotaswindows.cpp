// The note report windows as the user meets them: opened from the main
// window's "Relatórios" actions, their criteria checks and messages.
#include "janelaprocurafalsa.h"
#include "notasrel.h"
#include "relatorioteste.h"
#include "reports/motor/dispositivos.h"
#include "ui/principalteste.h"
#include "reports/ui/janelasrelatorio.h"
#include "reports/ui/relnotaswindows.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QDateEdit>
#include <QDir>
#include <QTimer>
#include <QToolButton>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

using esquema::CONTRIB;
using esquema::TOMADOR;

namespace {
// Emitting editingFinished runs the box's handler without focus or keystrokes.
void digita(QLineEdit *e, const QString &texto) {
    e->setText(texto);
    emit e->editingFinished();
}
// Types into a box and leaves it with Tab, as the user does.
void digitaESai(QLineEdit *e, const QString &texto) {
    // Select-all makes the typed text replace what was there; Tab moves focus out, which runs the
    // leave handling a real user triggers.
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Tab);
}

// One note report window: its action, expected caption, date-check messages and no-data message.
struct Janela {
    const char *acao, *caption;
    const char *msgInicio, *msgFinal;   // empty: the window has no date check
    const char *semDados;
};
// The two summary windows have empty date messages, so date checks are skipped for them.
const Janela kJanelas[] = {
    {"acRelatorioNFAnulada", "Relatório de NF anuladas", "O campo data início inválido",
     "O campo data final inválido", "Nenhuma nota fiscal anulada encontrada para esse período"},
    {"acRelNFEmissao", "Relatório de notas fiscais emitidas", "O campo data início não pode estar em branco",
     "O campo data final não pode estar em branco", "Nenhuma emissão de NF não localizada nesse período"},
    {"acRelNFRecebida", "Relatório de nota fiscal recebida", "O campo data início é inválido",
     "O campo data final é inválido", "Nenhuma Nota Fiscal recebida nesse período"},
    {"acRelSitTribContribuinteNFE", "Resumo NF emitida por situação tributária e contribuinte", "", "",
     "Não existe nenhum dado com este Contribuinte"},
    {"acRelNFR_SitTribContrib", "Resumo NF recebida por situação tributária e contribuinte", "", "",
     "Não existe nenhum dado com este Contribuinte"},
};
} // namespace

class RelNotasJanelas : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        RegistraJanelasRelatorio();
        notasrel::insereDados(c());
    }
    // Takes the widget of the active MDI subwindow after triggering; null when no subwindow is
    // active or it is not a report window.
    TfrmTemplateRelatorioBase *abre(const char *acaoNome) {
        acao(acaoNome)->trigger();
        auto *s = principal->Area()->activeSubWindow();
        return s ? qobject_cast<TfrmTemplateRelatorioBase *>(s->widget()) : nullptr;
    }
    // The first three casts cover the windows with a period member; the two summary windows reach
    // the last line.
    static TPeriodoRelatorio &periodo(TfrmTemplateRelatorioBase *w) {
        if (auto *x = qobject_cast<TfrmRelNFAnuladas *>(w)) return x->periodo;
        if (auto *x = qobject_cast<TfrmRelNFEmitidas *>(w)) return x->periodo;
        if (auto *x = qobject_cast<TfrmRelNFRecebidas *>(w)) return x->periodo;
        return qobject_cast<TfrmRelResumoNotas *>(w)->periodo;
    }
    // True only when all three buttons are enabled, i.e. a run left nothing disabled.
    static bool botoesLigados(TfrmTemplateRelatorioBase *w) {
        return w->bbVisualizar->isEnabled() && w->bbImprimir->isEnabled() && w->bbFechar->isEnabled();
    }
};

// One window per action, brought to the front with its criteria when asked
// again, and back to the default period once closed and opened anew.
TEST_P(RelNotasJanelas, EachActionOpensItsOneWindow) {
    // The default period is the first of the current month through today, read once for all
    // windows.
    const QDate hoje = QDate::currentDate();
    for (const Janela &j : kJanelas) {
        SCOPED_TRACE(j.acao);
        auto *w = abre(j.acao);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(j.caption));
        EXPECT_EQ(w->lbRelatorio, QString::fromUtf8(j.caption));
        EXPECT_EQ(periodo(w).dtpInicio->date(), QDate(hoje.year(), hoje.month(), 1));
        EXPECT_EQ(periodo(w).dtpFinal->date(), hoje);
        // A changed start date shows whether a second trigger reuses the window or resets it.
        periodo(w).dtpInicio->setDate(QDate(2026, 3, 1));
        const int abertas = principal->Area()->subWindowList().size();
        // Same window, same subwindow count: no second copy is opened.
        EXPECT_EQ(abre(j.acao), w);
        EXPECT_EQ(principal->Area()->subWindowList().size(), abertas);
        EXPECT_EQ(periodo(w).dtpInicio->date(), QDate(2026, 3, 1));
        // Flushing deferred deletes destroys the closed window now, so the next trigger builds a
        // new one instead of finding the old.
        w->bbFechar->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *nova = abre(j.acao);
        ASSERT_NE(nova, nullptr);
        EXPECT_EQ(periodo(nova).dtpInicio->date(), QDate(hoje.year(), hoje.month(), 1));
        nova->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Bad criteria and empty periods: the message, nothing printed, the buttons
// usable again.
TEST_P(RelNotasJanelas, DateChecksAndEmptyPeriods) {
    for (const Janela &j : kJanelas) {
        SCOPED_TRACE(j.acao);
        auto *w = abre(j.acao);
        ASSERT_NE(w, nullptr);
        auto &per = periodo(w);
        // Only windows with date messages run the date checks.
        if (*j.msgInicio) {
            // Each bad date gives its own message: start first, then end after start is fixed.
            per.dtpInicio->setDate(QDate(1899, 12, 30));
            w->bbVisualizar->click();
            per.dtpInicio->setDate(QDate(2026, 3, 1));
            per.dtpFinal->setDate(QDate(1899, 12, 30));
            w->bbVisualizar->click();
            EXPECT_EQ(p->texts(), QStringList({QString::fromUtf8(j.msgInicio), QString::fromUtf8(j.msgFinal)}));
            p->shown.clear();
        }
        // A period the seeded data leaves empty; both runs must report it.
        per.dtpInicio->setDate(QDate(2025, 1, 1));
        per.dtpFinal->setDate(QDate(2025, 1, 31));
        w->bbVisualizar->click();
        w->bbImprimir->click();   // the printer run goes straight to the query
        EXPECT_EQ(p->texts(), QStringList({QString::fromUtf8(j.semDados), QString::fromUtf8(j.semDados)}));
        EXPECT_EQ(w->PaginasUltimaExecucao(), 0);
        // After the empty runs the buttons are usable again and no wait cursor is left.
        EXPECT_TRUE(botoesLigados(w));
        EXPECT_FALSE(QApplication::overrideCursor());
        p->shown.clear();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_P(RelNotasJanelas, TakerAndDeclarantLookups) {
    auto *emitidas = qobject_cast<TfrmRelNFEmitidas *>(abre("acRelNFEmissao"));
    ASSERT_NE(emitidas, nullptr);
    // An unknown number gives a message and clears the name.
    digita(emitidas->edtTomador->edtCnpjCpf, "00000000000");
    EXPECT_EQ(p->texts(), QStringList({"Contribuinte não localizado"}));
    EXPECT_TRUE(emitidas->edtTomador->edtNome->text().isEmpty());
    // Found though it is neither CNPJ nor CPF.
    digita(emitidas->edtTomador->edtCnpjCpf, notasrel::DUNS);   // any registration type
    EXPECT_EQ(emitidas->edtTomador->edtNome->text(), "GLOBAL INC");
    digita(emitidas->edtTomador->edtCnpjCpf, "");
    EXPECT_TRUE(emitidas->edtTomador->edtNome->text().isEmpty());
    // The search button looks in every registration type.
    TJanelaProcuraFalsa::Instala();
    TJanelaProcuraFalsa::Escolhe("CAD_CNPJCPF", TOMADOR);
    emitidas->edtTomador->btnProcura->click();
    ASSERT_EQ(TJanelaProcuraFalsa::pedidos.size(), 1);
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos[0].tabela, "CADASTRO");
    // An empty condition means no filter on registration type.
    EXPECT_TRUE(TJanelaProcuraFalsa::pedidos[0].condicao.trimmed().isEmpty());
    EXPECT_EQ(emitidas->edtTomador->Numero(), TOMADOR);
    EXPECT_EQ(emitidas->edtTomador->edtNome->text(), "FULANO");

    // The received notes' declarant box takes any registered number and sets
    // the person type by its length; an unknown number is left alone.
    auto *recebidas = qobject_cast<TfrmRelNFRecebidas *>(abre("acRelNFRecebida"));
    ASSERT_NE(recebidas, nullptr);
    EXPECT_EQ(recebidas->frameConsultaContribuinte->gbContribuinte->title(), " Declarante");
    // Cleared so the final check covers only the declarant steps.
    p->shown.clear();
    auto *f = recebidas->frameConsultaContribuinte;
    // TOMADOR switches the frame to "Física" and fills its name.
    digitaESai(f->medCnpjCpf, TOMADOR);   // not an issuer, a CPF typed with "Jurídica" chosen
    EXPECT_TRUE(f->rbTpFisica->isChecked());
    EXPECT_EQ(f->Numero(), TOMADOR);
    EXPECT_EQ(f->edRazaoPrestador->text(), "FULANO");
    f->rbTpJuridica->click();
    digitaESai(f->medCnpjCpf, notasrel::DIVERSOS);
    EXPECT_TRUE(f->rbTpJuridica->isChecked());
    EXPECT_EQ(f->edRazaoPrestador->text(), "CONSUMIDOR FINAL");
    // An unknown number keeps the last name and gives no message.
    digitaESai(f->medCnpjCpf, "00000000000000");
    EXPECT_EQ(f->edRazaoPrestador->text(), "CONSUMIDOR FINAL");
    EXPECT_TRUE(p->texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bancos, RelNotasJanelas, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);

// Each window previews its report over the March notes (the preview opens
// and is closed), and the same pages export to a PDF an outside reader reads.
TEST_P(RelNotasJanelas, PreviewAndPdfOfEachReport) {
    // Each report's action and the texts its PDF must contain.
    struct Caso {
        const char *acao;
        QStringList noPdf;
    } casos[] = {
        {"acRelatorioNFAnulada", {"DUNS NUMBER", "12-345-6789", "Total de Notas por Contribuinte:", "EXTRAVIADA"}},
        {"acRelNFEmissao",
         {"Relatório de Notas Fiscais Emitidas - Período de 01/03/2026 até 31/03/2026", "CLIENTES DIVERSOS",
          "1.01 - Consultoria", "Total Geral:", "2.534,50"}},
        {"acRelNFRecebida", {"DUNS NUMBER:", "Prestador", "Total Geral:", "560,00"}},
        {"acRelSitTribContribuinteNFE", {"Resumo NF emitida", "Valor Total ISS:", "Quantidade de Registros:"}},
        {"acRelNFR_SitTribContrib", {"Resumo NF recebida", "GLOBAL INC"}},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.acao);
        auto *w = abre(k.acao);
        ASSERT_NE(w, nullptr);
        periodo(w).dtpInicio->setDate(QDate(2026, 3, 1));
        periodo(w).dtpFinal->setDate(QDate(2026, 3, 31));
        // Set from inside the retry while the preview is modal: whether it appeared and whether
        // the buttons were disabled meanwhile.
        bool previa = false, botoesDesligados = false;
        std::function<void()> fecha = [&] {
            QWidget *m = QApplication::activeModalWidget();
            // Retries every 10 ms until the preview is the modal widget. fecha captures itself by
            // reference, which holds while this loop iteration runs.
            if (!m || !m->inherits("QPrintPreviewDialog")) return QTimer::singleShot(10, fecha);
            previa = true;
            botoesDesligados = !w->bbVisualizar->isEnabled();
            m->close();
        };
        QTimer::singleShot(0, fecha);
        // The click returns only after fecha closes the preview.
        w->bbVisualizar->click();
        EXPECT_TRUE(previa);
        EXPECT_TRUE(botoesDesligados);
        EXPECT_TRUE(botoesLigados(w));
        EXPECT_FALSE(QApplication::overrideCursor());
        // The March data fits one page per report.
        ASSERT_EQ(w->PaginasUltimaExecucao(), 1);
        EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();

        // Written in the test home, replaced by each report in turn.
        const QString pdf = QDir(m_home.path()).filePath("rel.pdf");
        GravaPDF(w->UltimoDocumento(), pdf);
        const QString texto = relteste::TextoPDF(pdf);
        for (const QString &t : k.noPdf) EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {
// A report whose query fails, and whose Imprimir puts a check in front.
class TRelFalho : public TfrmTemplateRelatorioVardoMENS {
public:
    TRelFalho() : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Falho")) {}
    // Opens a query on a table that does not exist, so the error comes from Open, not from a false
    // return.
    bool ExecutaSQL() override {
        qyConsulta.SetText(QStringLiteral("SELECT NADA FROM TABELA_QUE_NAO_HA"));
        qyConsulta.Open();
        return true;
    }
    // Counts calls so the test sees both buttons pass through Imprimir.
    void Imprimir(bool impressora) override {
        ++checagens;
        TfrmTemplateRelatorioVardoMENS::Imprimir(impressora);
    }
    int checagens = 0;

protected:
    int Emite(bool) override { return 1; }
};
} // namespace

// A database error reaches the user as a message; the window stays usable.
TEST_P(RelNotasJanelas, AFailingQueryLeavesTheWindowUsable) {
    // A standalone window, outside the main window's MDI area.
    TRelFalho w;
    w.show();
    w.bbVisualizar->click();
    w.bbImprimir->click();
    // Each click reaches Imprimir once and shows one message; no pages result and the window stays
    // usable.
    EXPECT_EQ(w.checagens, 2);
    EXPECT_EQ(p->shown.size(), 2);
    EXPECT_TRUE(botoesLigados(&w));
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(w.PaginasUltimaExecucao(), 0);
}
