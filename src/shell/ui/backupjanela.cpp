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

namespace {

QString escolhe(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao) {
    QWidget *pai = QApplication::activeWindow();
    const QString filtro = QStringLiteral("*.BKP");
    const QString inicio = sugestao.isEmpty() ? pasta : QDir(pasta).filePath(sugestao);
    return salvar ? QFileDialog::getSaveFileName(pai, titulo, inicio, filtro)
                  : QFileDialog::getOpenFileName(pai, titulo, inicio, filtro);
}

// Table by table in a wait window of its own, modal so that nothing else
// starts meanwhile; it paints between tables. The restore's has "Cancelar".
template <typename F> void comProgresso(bool comCancelar, F &&f) {
    Tfrm_Aguarde aguarde;
    aguarde.setWindowModality(Qt::ApplicationModal);
    aguarde.Spb_CAncelar->setVisible(comCancelar);
    QString passo;
    const auto mostra = [&](int posicao, int total, const QString &texto) {
        if (texto.isEmpty() && posicao >= total) {
            aguarde.hide();
            return;
        }
        if (texto != passo || !aguarde.isVisible()) {
            passo = texto;
            aguarde.Label1->setText(texto);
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

void RegistraJanelasBackup() {
    SetEscolheArquivoBackup(&escolhe);
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Criar"), [](QWidget *) {
        comProgresso(false, [](TProgressoBackup p, auto) { CriaBackupInterativo(nullptr, p); });
    });
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Restaurar"), [](QWidget *) {
        comProgresso(true, [](TProgressoBackup p, std::function<bool()> c) { RestauraBackupInterativo(nullptr, p, c); });
    });
}
