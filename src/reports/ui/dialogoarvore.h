#pragma once
#include <QString>

class QDialog;
class QDialogButtonBox;
class QTreeWidget;

// The body of the report dialogs that choose in a tree: a caption, the tree
// without a heading and Ok / Cancelar (btnOk, btnCancelar) under it.
// Cancelar rejects; Ok (the box's accepted signal) is the dialog's to handle.
struct TCorpoArvore {
    QTreeWidget *Arvore;
    QDialogButtonBox *Botoes;
};
TCorpoArvore MontaCorpoArvore(QDialog *dialogo, const QString &rotulo, const QString &nomeArvore);
