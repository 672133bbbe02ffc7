#include "principalwindow.h"
#include "foundation/rotinasprograma.h"
#include <QCoreApplication>
#include <QMdiArea>

TfrmPrincipal *frmPrincipal = nullptr;

TfrmPrincipal::TfrmPrincipal(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Orlux ") + QCoreApplication::applicationName() + PegaVersao(0));
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);
    resize(1024, 700);
    frmPrincipal = this;
}

TfrmPrincipal::~TfrmPrincipal() {
    if (frmPrincipal == this) frmPrincipal = nullptr;
}

void TfrmPrincipal::TrazParaFrente() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}
