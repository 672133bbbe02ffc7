#include "backupjanela.h"
#include "registrojanelas.h"
#include "foundation/backupdados.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QWindow>
#include <optional>

namespace {

QString escolhe(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao) {
    QWidget *pai = QApplication::activeWindow();
    const QString filtro = QStringLiteral("*.BKP");
    const QString inicio = sugestao.isEmpty() ? pasta : QDir(pasta).filePath(sugestao);
    return salvar ? QFileDialog::getSaveFileName(pai, titulo, inicio, filtro)
                  : QFileDialog::getOpenFileName(pai, titulo, inicio, filtro);
}

// The wait window of the backup or restore that runs, and what it says
// when the main window is asked to close meanwhile.
Tfrm_Aguarde *g_aguarde = nullptr;
QString g_avisoFechar;

// Esc on the wait window is its "Cancelar".
class EscCancela : public QObject {
public:
    explicit EscCancela(Tfrm_Aguarde *a) : QObject(a), m_aguarde(a) { a->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape ||
            !m_aguarde->Spb_CAncelar->isVisible())
            return false;
        m_aguarde->Spb_CAncelar->click();
        return true;
    }
private:
    Tfrm_Aguarde *m_aguarde;
};

// Table by table in a wait window of its own. While it shows, input reaches
// only it ("Cancelar", Esc on the restore's), and a close of the main
// window reaches the main window's handler, which brings it forward; it is
// not modal, or the system would drop that close unseen. It never keeps the
// program alive by itself: were the main window gone, the program ends.
template <typename F> void comProgresso(QWidget *principal, bool comCancelar, F &&f) {
    TCancelamento cancelamento;
    Tfrm_Aguarde aguarde;
    aguarde.setAttribute(Qt::WA_QuitOnClose, false);
    aguarde.Spb_CAncelar->setVisible(comCancelar);
    new EscCancela(&aguarde);
    aguarde.CancelaTambem(cancelamento);
    // Past the restore's point of no return the button goes, and a click
    // that came just then is told it was not taken.
    const auto semVolta = [&] {
        if (!aguarde.Spb_CAncelar->isVisible() || !cancelamento.Fechado()) return;
        aguarde.Spb_CAncelar->setVisible(false);
        if (cancelamento.Recusado())
            aguarde.Label1->setText(aguarde.Label1->text() + QStringLiteral("\n\n") +
                                    QStringLiteral("O cancelamento chegou tarde: a restauração já está sendo concluída."));
    };
    QObject::connect(aguarde.Spb_CAncelar, &QPushButton::clicked, &aguarde, semVolta);
    const QScopedValueRollback<Tfrm_Aguarde *> atual(g_aguarde, &aguarde);
    const QScopedValueRollback<QString> aviso(g_avisoFechar);
    const TEntradaPermitida entrada(EntradaDe(&aguarde));
    const QPointer<QWidget> janela(principal ? principal->window() : nullptr);
    const TEntradaPermitida fechar([janela](QObject *destino, QEvent *e) {
        return e->type() == QEvent::Close && janela && (destino == janela || destino == janela->windowHandle());
    });
    std::optional<TEntradaFiltrada> filtrada;
    QString passo;
    const auto mostra = [&](int posicao, int total, const QString &texto) {
        if (texto.isEmpty() && posicao >= total) {
            aguarde.hide();
            filtrada.reset();
            return;
        }
        if (texto != passo || !aguarde.isVisible()) {
            passo = texto;
            aguarde.Label1->setText(g_avisoFechar.isEmpty() ? texto : texto + QStringLiteral("\n\n") + g_avisoFechar);
            aguarde.ProgressBar1->setVisible(total > 1);
            aguarde.ProgressBar1->setRange(0, qMax(total, 1));
            if (!aguarde.isVisible()) {
                aguarde.show();
                aguarde.activateWindow();   // where Esc goes
            }
            if (!filtrada) filtrada.emplace();
        }
        aguarde.ProgressBar1->setValue(posicao);
        semVolta();
        ProcessaEventos();
    };
    f(TProgressoBackup(mostra), &cancelamento);
}

} // namespace

void AvisaFechamentoDuranteBackup() {
    if (!g_aguarde) return;
    g_avisoFechar = g_aguarde->Spb_CAncelar->isVisible() ? QStringLiteral("Aguarde o fim da restauração…")
                                                          : QStringLiteral("Aguarde o fim do backup…");
    QString texto = g_aguarde->Label1->text();
    if (!texto.endsWith(g_avisoFechar)) texto += QStringLiteral("\n\n") + g_avisoFechar;
    g_aguarde->Label1->setText(texto);
    g_aguarde->show();
    g_aguarde->raise();
    g_aguarde->activateWindow();
}

void RegistraJanelasBackup() {
    SetEscolheArquivoBackup(&escolhe);
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Criar"), [](QWidget *principal) {
        comProgresso(principal, false, [](TProgressoBackup p, auto) { CriaBackupInterativo(nullptr, p); });
    });
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Restaurar"), [](QWidget *principal) {
        comProgresso(principal, true,
                     [](TProgressoBackup p, TCancelamento *c) { RestauraBackupInterativo(nullptr, p, c); });
    });
}
