#include "backupjanela.h"
#include "registrojanelas.h"
#include "foundation/backupdados.h"
#include "foundation/ui/aguardewindow.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>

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

// Table by table in a wait window of its own, modal so that nothing else
// starts meanwhile; it paints between tables. The restore's has "Cancelar".
// It never keeps the program alive by itself: were the main window gone,
// the program ends.
template <typename F> void comProgresso(bool comCancelar, F &&f) {
    Tfrm_Aguarde aguarde;
    aguarde.setWindowModality(Qt::ApplicationModal);
    aguarde.setAttribute(Qt::WA_QuitOnClose, false);
    aguarde.Spb_CAncelar->setVisible(comCancelar);
    const QScopedValueRollback<Tfrm_Aguarde *> atual(g_aguarde, &aguarde);
    const QScopedValueRollback<QString> aviso(g_avisoFechar);
    QString passo;
    const auto mostra = [&](int posicao, int total, const QString &texto) {
        if (texto.isEmpty() && posicao >= total) {
            aguarde.hide();
            return;
        }
        if (texto != passo || !aguarde.isVisible()) {
            passo = texto;
            aguarde.Label1->setText(g_avisoFechar.isEmpty() ? texto : texto + QStringLiteral("\n\n") + g_avisoFechar);
            aguarde.ProgressBar1->setVisible(total > 1);
            aguarde.ProgressBar1->setRange(0, qMax(total, 1));
            aguarde.show();
        }
        aguarde.ProgressBar1->setValue(posicao);
        QApplication::processEvents();
    };
    f(TProgressoBackup(mostra), [&aguarde] { return aguarde.Cancelado(); });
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
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Criar"), [](QWidget *) {
        comProgresso(false, [](TProgressoBackup p, auto) { CriaBackupInterativo(nullptr, p); });
    });
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Restaurar"), [](QWidget *) {
        comProgresso(true, [](TProgressoBackup p, std::function<bool()> c) { RestauraBackupInterativo(nullptr, p, c); });
    });
}
