#include "backupjanela.h"
#include "registrojanelas.h"
#include "foundation/backupdados.h"
#include "foundation/ui/aguardewindow.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QProgressBar>

namespace {

QString escolhe(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao) {
    QWidget *pai = QApplication::activeWindow();
    const QString filtro = QStringLiteral("*.BKP");
    const QString inicio = sugestao.isEmpty() ? pasta : QDir(pasta).filePath(sugestao);
    return salvar ? QFileDialog::getSaveFileName(pai, titulo, inicio, filtro)
                  : QFileDialog::getOpenFileName(pai, titulo, inicio, filtro);
}

// Table by table in the shared wait window, which paints between tables.
void mostra(int posicao, int total, const QString &texto) {
    if (texto.isEmpty() && posicao >= total) {
        Aguarde(QString());
        return;
    }
    Aguarde(texto);
    if (Tfrm_Aguarde *w = AguardeCompartilhado()) {
        w->ProgressBar1->setVisible(total > 1);
        w->ProgressBar1->setMaximum(total);
        w->ProgressBar1->setValue(posicao);
    }
    QApplication::processEvents();
}

// The wait window goes even when the operation raises.
template <typename F> void comProgresso(F &&f) {
    struct Fecha { ~Fecha() { Aguarde(QString()); } } fecha;
    f(&mostra);
}

} // namespace

void RegistraJanelasBackup() {
    SetEscolheArquivoBackup(&escolhe);
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Criar"), [](QWidget *) {
        comProgresso([](TProgressoBackup p) { CriaBackupInterativo(nullptr, p); });
    });
    RegistroJanelas::RegistraOperacao(QStringLiteral("TVulXMLBackup.Restaurar"), [](QWidget *) {
        comProgresso([](TProgressoBackup p) { RestauraBackupInterativo(nullptr, p); });
    });
}
