/*
 * Lays out the tree-choice body inside the given dialog and returns the tree and the button box.
 * Only Cancelar is wired, to reject, so each dialog connects the accepted signal to its own check
 * before it accepts.
 */
#include "dialogoarvore.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TCorpoArvore MontaCorpoArvore(QDialog *dialogo, const QString &rotulo, const QString &nomeArvore) {
    auto *l = new QVBoxLayout(dialogo);
    l->addWidget(new QLabel(rotulo, dialogo));
    auto *arvore = new QTreeWidget(dialogo);
    arvore->setObjectName(nomeArvore);
    arvore->setHeaderHidden(true);
    l->addWidget(arvore);
    auto *b = new QDialogButtonBox(dialogo);
    // The object names let each button be found by name.
    b->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnOk"));
    b->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancelar"));
    l->addWidget(b);
    QObject::connect(b, &QDialogButtonBox::rejected, dialogo, &QDialog::reject);
    return {arvore, b};
}
