#pragma once
#include "documents/nfentradacontrole.h"
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TMoedaNula;

// "Insere Itens NF Entrada": one item of an entry note. The caller sets the
// item, shows the dialog modally and reads it back on OK.
class TfrmInsereItemNFEntrada : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInsereItemNFEntrada(QWidget *parent = nullptr);

    TItemNFEntrada Item;

    QPlainTextEdit *mmDescBens, *mmDescServ;
    TMoedaNula *cedTotVlrEst;
    QPushButton *btOk, *btCancel;

    void btOkClick();

protected:
    void showEvent(QShowEvent *e) override;
};
