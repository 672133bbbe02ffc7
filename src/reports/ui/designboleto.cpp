/*
 * Builds the on-screen side of the slip module's dialogs: a chooser listing TModeloBoleto entries,
 * the report designer run as an application-modal window, and a file picker. DialogosBoleto
 * bundles them into a TDialogosBoleto of callables. The chooser and the file picker capture the
 * parent through a QPointer, so a parent deleted before the call leaves them with a null parent
 * instead of a dangling one.
 */
#include "designboleto.h"
#include "geradorwindow.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the chosen template's Codigo, or 0 when the dialog is cancelled or no row is current. A
// template with no description is shown as "(sem nome)" plus its code; for example, code 7 gives
// "(sem nome) 7".
int escolheModelo(QWidget *pai, const QList<TModeloBoleto> &modelos) {
    QDialog d(pai);
    d.setObjectName(QStringLiteral("dlgModelosBoleto"));
    d.setWindowTitle(TdmBoleto::CaptionDesign);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("Escolha o modelo de boleto:"), &d));
    auto *lista = new QListWidget(&d);
    lista->setObjectName(QStringLiteral("lbModelos"));
    for (const TModeloBoleto &m : modelos) {
        auto *i = new QListWidgetItem(m.Descricao.isEmpty() ? QStringLiteral("(sem nome) %1").arg(m.Codigo) : m.Descricao, lista);
        // The code is stored under UserRole, so the answer does not depend on the text shown.
        i->setData(Qt::UserRole, m.Codigo);
    }
    // The first row starts selected, so OK picks it at once. With an empty list there is no
    // current row, and the result is 0.
    lista->setCurrentRow(0);
    l->addWidget(lista);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    l->addWidget(botoes);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // A double click accepts the dialog with the clicked row as the current one.
    QObject::connect(lista, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    d.resize(360, 260);
    if (d.exec() != QDialog::Accepted || !lista->currentItem()) return 0;
    return lista->currentItem()->data(Qt::UserRole).toInt();
}

// The designer as a window of its own, the rest of the program waiting
// until it is closed: a modal window's own loop, as a dialog's exec() (its
// store reads the caller's model), with no job waited for and no input to drop.
void mostraDesigner(TdmBoleto &dm) {
    // The loop below waits for the window's destroyed signal, and the QPointer shows whether the
    // window is already gone.
    QPointer<TfrmGeradorRelatorios> g = new TfrmGeradorRelatorios(dm.Armazem(), true);
    g->setWindowModality(Qt::ApplicationModal);
    QEventLoop espera;
    QObject::connect(g, &QObject::destroyed, &espera, &QEventLoop::quit);
    g->showMaximized();
    // If the window was destroyed before this point, quit has already fired. exec() is skipped in
    // that case, so the loop does not wait with nothing left to end it.
    if (g) espera.exec();
}

// Returns the single existing file chosen, or an empty string when cancelled or when nothing is
// selected.
QString escolheArquivo(QWidget *pai, const QString &filtro) {
    QFileDialog d(pai, QStringLiteral("Carregar modelo de boleto"), QString(), filtro);
    d.setObjectName(QStringLiteral("dlgArquivoBoleto"));
    d.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog is used instead of the platform's, so the Portuguese labels set below are
    // the ones shown.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Examinar:"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Abrir"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    return d.selectedFiles().first();
}

} // namespace

TDialogosBoleto DialogosBoleto(QWidget *pai) {
    // The lambdas hold a QPointer rather than the raw parent. The callables may be kept after the
    // parent is gone, and they then pass a null parent.
    QPointer<QWidget> p = pai;
    TDialogosBoleto d;
    d.EscolheModelo = [p](const QList<TModeloBoleto> &m) { return escolheModelo(p, m); };
    d.MostraDesigner = mostraDesigner;
    d.EscolheArquivo = [p](const QString &filtro) { return escolheArquivo(p, filtro); };
    return d;
}
