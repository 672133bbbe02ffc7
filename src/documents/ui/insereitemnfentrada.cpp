/*
 * Builds the item dialog: two plain-text descriptions and a money box that takes no negatives.
 * showEvent loads Item into the boxes on every show. btOkClick checks the typed values, writes
 * them into Item and accepts. Cancelar rejects and leaves Item as the caller set it.
 */
#include "insereitemnfentrada.h"
#include "foundation/support/prompt.h"
#include "shell/ui/editoresnulos.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInsereItemNFEntrada::TfrmInsereItemNFEntrada(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInsereItemNFEntrada"));
    setWindowTitle(QStringLiteral("Insere Itens NF Entrada"));
    mmDescBens = new QPlainTextEdit(this);
    mmDescBens->setObjectName(QStringLiteral("mmDescBens"));
    mmDescServ = new QPlainTextEdit(this);
    mmDescServ->setObjectName(QStringLiteral("mmDescServ"));
    for (QPlainTextEdit *m : {mmDescBens, mmDescServ}) {
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves to the next box instead of putting a tab character into the description.
        m->setTabChangesFocus(true);
    }
    // The money box turns a typed '.' of the keypad into ','.
    cedTotVlrEst = new TMoedaNula(this);
    cedTotVlrEst->setObjectName(QStringLiteral("cedTotVlrEst"));
    cedTotVlrEst->SetAceitaNegativo(false);
    btOk = new QPushButton(QStringLiteral("Gravar"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    // Neither button answers Enter, so pressing Enter in the money box does not save the item.
    btOk->setDefault(false);
    btOk->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Descrição dos Bens e Objetos"), mmDescBens);
    form->addRow(QStringLiteral("Descrição dos Serviços"), mmDescServ);
    form->addRow(QStringLiteral("Valor Estimado:"), cedTotVlrEst);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btOk);
    botoes->addWidget(btCancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(botoes);

    connect(btOk, &QPushButton::clicked, this, &TfrmInsereItemNFEntrada::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInsereItemNFEntrada::showEvent(QShowEvent *e) {
    // Refills from Item on every show, so the boxes show the item the caller set rather than what
    // was last typed.
    QDialog::showEvent(e);
    mmDescBens->setPlainText(Item.bens);
    mmDescServ->setPlainText(Item.servicos);
    cedTotVlrEst->SetCentavos(Item.valor);
    mmDescBens->setFocus();
}

void TfrmInsereItemNFEntrada::btOkClick() {
    // A value typed that is not an amount is never kept as zero.
    if (!cedTotVlrEst->Valido()) {
        prompt().warning(TMoedaNula::MensagemValorInvalido(cedTotVlrEst->text()));
        cedTotVlrEst->setFocus();
        return;
    }
    const TItemNFEntrada item{mmDescBens->toPlainText(), mmDescServ->toPlainText(), cedTotVlrEst->Centavos()};
    // VerificaItemNFEntrada gives a message when the item is not acceptable; the dialog then stays
    // open for correction.
    if (const auto m = VerificaItemNFEntrada(item)) {
        prompt().warning(*m);
        return;
    }
    // Item is overwritten only here, so a warning or Cancelar leaves the caller's item as it came.
    Item = item;
    accept();
}
