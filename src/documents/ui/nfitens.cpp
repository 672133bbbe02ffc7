/*
 * Builds and runs the modal dialog that edits one item of a note. The caller sets Modo,
 * OutraParte, TipoNota and Item, then calls exec. exec runs Prepara, which fills the CST list for
 * the note type, then fills the boxes from Item in change mode or proposes the other party's main
 * activity in insert mode. Leaving the total or the rate recomputes the ISS, and leaving the CNAE
 * box or using its search fills the description and rate. OK checks the amounts and the item
 * through VerificaItemNF, and done copies the boxes back into Item only when the dialog is
 * accepted.
 */
#include "nfitens.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/support/formats.h"
#include "shell/ui/editoresnulos.h"
#include "foundation/support/prompt.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

// The default search ignores the parent widget and calls the free ProcuraItemLista. Being a static
// std::function it can be replaced, and if it is emptied the search button does nothing.
std::function<std::optional<TItemLista>(QWidget *)> TfrmNFItens::ProcuraItemLista = [](QWidget *) {
    return ::ProcuraItemLista();
};

TfrmNFItens::TfrmNFItens(QWidget *parent) : QDialog(parent) {
    setObjectName("frmNFItens");
    setWindowTitle(QStringLiteral("NF item"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // One validator is shared by the code and CNAE boxes: digits, dots and commas of any length,
    // with setMaxLength capping each box at 20.
    const auto numeros = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), this);
    edCodigo = new QLineEdit(this);
    edCodigo->setObjectName("edCodigo");
    edCodigo->setMaxLength(20);
    edCodigo->setValidator(numeros);
    mmDescricao = new QPlainTextEdit(this);
    mmDescricao->setObjectName("mmDescricao");
    mmDescricao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmDescricao->setTabChangesFocus(true);
    cbCST = new QComboBox(this);
    cbCST->setObjectName("cbCST");
    // All three amount boxes show zero as empty and refuse negatives. Only the rate box then gets
    // a percent mask.
    for (TMoedaNula **c : {&ceVlrTotal, &ceAliquota, &ceVlrISS}) {
        *c = new TMoedaNula(this);
        (*c)->SetZeroVazio(true);
        (*c)->SetAceitaNegativo(false);
    }
    ceVlrTotal->setObjectName("ceVlrTotal");
    ceAliquota->setObjectName("ceAliquota");
    ceAliquota->SetMascara(QStringLiteral("#0.00###%"));
    ceVlrISS->setObjectName("ceVlrISS");
    ceCNAE = new QLineEdit(this);
    ceCNAE->setObjectName("ceCNAE");
    ceCNAE->setMaxLength(20);
    ceCNAE->setAlignment(Qt::AlignRight);
    ceCNAE->setValidator(numeros);
    btCNAE = new QToolButton(this);
    btCNAE->setText(QStringLiteral("..."));
    edDescCNAE = new QLineEdit(this);
    edDescCNAE->setObjectName("edDescCNAE");
    edDescCNAE->setReadOnly(true);
    edDescCNAE->setMaxLength(70);
    LarguraDeNome(edDescCNAE);
    btOk = new QPushButton(QStringLiteral("Gravar"), this);
    btOk->setObjectName("btOk");
    btCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btCancel->setObjectName("btCancel");

    auto form = new QFormLayout;
    form->addRow(QStringLiteral("Item da NF:"), edCodigo);
    form->addRow(QStringLiteral("Descrição do serviço:"), mmDescricao);
    form->addRow(QStringLiteral("CST - Código situação tributária:"), cbCST);
    form->addRow(QStringLiteral("Vlr. total do serviço:"), ceVlrTotal);
    form->addRow(QStringLiteral("Alíquota ISS:"), ceAliquota);
    form->addRow(QStringLiteral("Vlr. ISS:"), ceVlrISS);
    auto cnae = new QHBoxLayout;
    cnae->addWidget(ceCNAE);
    cnae->addWidget(btCNAE);
    cnae->addWidget(edDescCNAE, 1);
    form->addRow(QStringLiteral("Código item da lista:"), cnae);
    auto botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btOk);
    botoes->addWidget(btCancel);
    auto v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(botoes);

    // Tab order as the fields are laid out.
    setTabOrder(edCodigo, mmDescricao);
    setTabOrder(mmDescricao, cbCST);
    setTabOrder(cbCST, ceVlrTotal);
    setTabOrder(ceVlrTotal, ceAliquota);
    setTabOrder(ceAliquota, ceVlrISS);
    setTabOrder(ceVlrISS, ceCNAE);
    setTabOrder(ceCNAE, btOk);
    setTabOrder(btOk, btCancel);

    // Leaving either the total or the rate runs calculaISS, so the ISS box follows whichever was
    // changed and overwrites any ISS typed by hand.
    connect(ceVlrTotal, &TMoedaNula::saiu, this, &TfrmNFItens::calculaISS);
    connect(ceAliquota, &TMoedaNula::saiu, this, &TfrmNFItens::calculaISS);
    connect(btCNAE, &QToolButton::clicked, this, &TfrmNFItens::ceCNAEButtonClick);
    connect(btOk, &QPushButton::clicked, this, &TfrmNFItens::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog sees the keys first: Enter moves to the next control.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    // No button is auto-default, so a focused button is not made the dialog's default for Enter.
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
}

void TfrmNFItens::setCodigoProposto(const QString &codigo) { edCodigo->setText(codigo); }

// Order matters: the CST list must be filled before Seta_valores_Edicao looks up Item.cst in it
// with findData.
void TfrmNFItens::Prepara() {
    preencheCST();
    Seta_valores_Edicao(Modo);
}

// Prepara runs on every exec, so exchange fields set after construction are the ones shown.
int TfrmNFItens::exec() {
    Prepara();
    return QDialog::exec();
}

void TfrmNFItens::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    edCodigo->setFocus();
}

void TfrmNFItens::preencheCST() {
    cbCST->clear();
    // Any letter other than 'R' means an issued note, so the default 'E' gives Emitida.
    const auto tipo = TipoNota == 'R' ? TTipoNotaISS::Recebida : TTipoNotaISS::Emitida;
    for (const auto &p : ListaCST(tipo)) cbCST->addItem(p.second, p.first);
    // No CST starts selected; btOkClick reads the empty selection as cst -1.
    cbCST->setCurrentIndex(-1);
}

void TfrmNFItens::mostraItemLista(const TItemLista &i) {
    ceCNAE->setText(i.codigo);
    edDescCNAE->setText(i.descricao);
    ceAliquota->SetCentavos(Formats::ParaCentavosEstendido(i.aliquota));
    calculaISS();   // a new rate is a new ISS, as when the rate is typed
}

void TfrmNFItens::Seta_valores_Edicao(const QString &modo) {
    // In change mode the item code is read-only; in any other mode it stays editable.
    edCodigo->setReadOnly(modo == "ta_Alterando");
    if (modo == "ta_Alterando") {
        edCodigo->setText(Item.codigo);
        // A CST missing from the list makes findData return -1, which leaves nothing selected.
        cbCST->setCurrentIndex(cbCST->findData(Item.cst));
        mmDescricao->setPlainText(Item.descricao);
        ceAliquota->SetCentavos(Formats::ParaCentavosEstendido(Item.aliquota));
        ceVlrTotal->SetCentavos(Formats::ParaCentavosEstendido(Item.total));
        ceVlrISS->SetCentavos(Formats::ParaCentavosEstendido(Item.iss));
        // A blank or all-space activity is shown as "0".
        ceCNAE->setText(Item.atividade.trimmed().isEmpty() ? QStringLiteral("0") : Item.atividade);
        // Only the description is looked up here: the stored rate and ISS are kept, whereas
        // mostraItemLista would replace the rate and recompute the ISS.
        if (const auto i = BuscaItemLista(ceCNAE->text())) edDescCNAE->setText(i->descricao);
    } else if (modo == "ta_Inserindo") {
        // Insert mode fills the activity only when the other party has a main activity. The other
        // boxes keep whatever they hold.
        if (const auto a = AtividadePrincipal(OutraParte)) {
            ceCNAE->setText(*a);
            if (const auto i = BuscaItemLista(*a)) edDescCNAE->setText(i->descricao);
        }
    }
}

// Runs when the CNAE box loses focus (see eventFilter). An empty box skips the lookup and keeps
// its description.
void TfrmNFItens::ceCNAEExit() {
    if (ceCNAE->text().isEmpty()) return;
    if (const auto i = BuscaItemLista(ceCNAE->text())) {
        mostraItemLista(*i);
        return;
    }
    // The answer only decides whether focus returns to the box. Either way the description is
    // cleared and the typed code stays.
    const bool sim = prompt().yesNo(msgItem::ItemListaNaoCadastrado);
    edDescCNAE->clear();
    if (sim) ceCNAE->setFocus();
}

void TfrmNFItens::ceCNAEButtonClick() {
    // An emptied search function makes the button do nothing instead of calling an empty
    // std::function.
    if (!ProcuraItemLista) return;
    if (const auto i = ProcuraItemLista(this)) mostraItemLista(*i);
}

void TfrmNFItens::calculaISS() {
    // The ISS is computed by CalculaISSItem from the total and the rate, both in cents, and
    // whatever rounding it applies is what the box shows.
    ceVlrISS->SetCentavos(CalculaISSItem(ceVlrTotal->Centavos(), ceAliquota->Centavos()));
}

void TfrmNFItens::btOkClick() {
    // An amount box holding a text that is not an amount keeps the dialog open.
    for (TMoedaNula *c : {ceVlrTotal, ceAliquota, ceVlrISS}) {
        if (c->Valido()) continue;
        prompt().warning(TMoedaNula::MensagemValorInvalido(c->text()));
        c->setFocus();
        return;
    }
    // Starts from a copy of Item, and the amounts are not taken from the boxes here. The check
    // therefore sees Item's stored amounts; the boxes' amounts reach Item only in done.
    TItemNF i = Item;
    i.codigo = edCodigo->text();
    i.descricao = mmDescricao->toPlainText();
    // No selection gives -1 rather than the data of some entry.
    i.cst = cbCST->currentIndex() < 0 ? -1 : cbCST->currentData().toInt();
    i.atividade = ceCNAE->text();
    const auto falha = VerificaItemNF(i);
    // When the check rewrote the description, the memo shows the rewritten text, even if the check
    // then fails.
    if (i.descricao != mmDescricao->toPlainText()) mmDescricao->setPlainText(i.descricao);
    if (falha) {
        prompt().information(falha->mensagem);
        // Any focus target other than the code or the CST goes to the CNAE box.
        QWidget *foco = falha->foco == TFocoItem::Codigo ? static_cast<QWidget *>(edCodigo)
                        : falha->foco == TFocoItem::CST  ? static_cast<QWidget *>(cbCST)
                                                         : static_cast<QWidget *>(ceCNAE);
        // A disabled target leaves focus where it is; the dialog stays open either way.
        if (foco->isEnabled()) foco->setFocus();
        return;
    }
    accept();
}

// Runs on every close. Item is written only on acceptance, so Cancel or Esc leaves the caller's
// item as it was.
void TfrmNFItens::done(int r) {
    if (r == QDialog::Accepted) {
        Item.codigo = edCodigo->text();
        // With no CST selected, currentData is an invalid QVariant and toInt gives 0.
        Item.cst = cbCST->currentData().toInt();
        Item.descricao = mmDescricao->toPlainText();
        // Amounts go back from the boxes' cents through DeCentavos, so Item receives what the
        // boxes show, including a recomputed ISS.
        Item.aliquota = Formats::DeCentavos(ceAliquota->Centavos());
        Item.total = Formats::DeCentavos(ceVlrTotal->Centavos());
        Item.iss = Formats::DeCentavos(ceVlrISS->Centavos());
        Item.atividade = ceCNAE->text();
    }
    QDialog::done(r);
}

bool TfrmNFItens::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        // Enter and Return in any child move focus to the next control and are swallowed. They
        // never reach a button, and the description memo never gets a line break from them.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    // The CNAE box's FocusOut serves as its exit event. The event still goes on to the base
    // filter, so the box handles it normally.
    if (o == ceCNAE && e->type() == QEvent::FocusOut) ceCNAEExit();
    if (o == cbCST && e->type() == QEvent::KeyPress) {
        const auto k = static_cast<QKeyEvent *>(e);
        // Printable keys on the CST combo are swallowed so typing cannot pick an entry; arrows and
        // other non-printing keys still work.
        if (!k->text().isEmpty() && k->text().at(0).isPrint()) return true;   // typing is ignored
    }
    return QDialog::eventFilter(o, e);
}
