/*
 * Builds and runs the party registry window over the record window's cycle, with three tabs: the
 * party's own boxes, each bound to a party column; a partner page whose separate boxes mirror the
 * first row of a partner detail set; and an activities grid over a second detail set. Typing in
 * the partner boxes writes straight into that row, and a reset of the set refills the boxes. Keys
 * are refused and focus exits are caught in the event filter, which runs the number, city code and
 * partner number checks. The boxes go to the database layer only once all bindings are made, by
 * the last call of the constructor.
 */
#include "tipocadastrowindow.h"
#include "fone.h"
#include "shell/ui/saidacontrole.h"
#include "documents/cadastroscodigoregras.h"
#include "documents/tipocadastrobd.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/detalhe.h"
#include "shell/ui/tagscomponentes.h"
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A max of 0 or less leaves the box's length limit untouched; masked boxes pass 0 and let the mask
// set the length.
QLineEdit *edit(QWidget *pai, const char *nome, int max) {
    auto *e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    if (max > 0) e->setMaxLength(max);
    return e;
}
// The stored values sit in the "valores" property, index-aligned with the captions, so the chosen
// index picks the value that goes to the column.
QComboBox *lista(QWidget *pai, const char *nome, const QStringList &legendas, const QStringList &valores) {
    auto *c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    c->addItems(legendas);
    c->setProperty("valores", valores);
    return c;
}

// The "Principal" column: a check box ("S"/"N") that one click toggles.
class TDelegatePrincipal : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No editor ever opens, so the cell changes only through editorEvent below.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override { return nullptr; }

protected:
    // The cell's "S"/"N" is drawn as a check mark only: the text is cleared so the letter does not
    // show beside it.
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        o->features |= QStyleOptionViewItem::HasCheckIndicator;
        o->checkState = i.data().toString() == QLatin1String("S") ? Qt::Checked : Qt::Unchecked;
        o->text.clear();
    }
    // A left-button release or Space toggles the value ("S" becomes "N", anything else becomes
    // "S") and reports whether the model took it; every other event is left to the view.
    bool editorEvent(QEvent *e, QAbstractItemModel *m, const QStyleOptionViewItem &, const QModelIndex &i) override {
        const bool clique =
            e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton;
        const bool espaco = e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space;
        if (!clique && !espaco) return false;
        return m->setData(i, i.data().toString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
    }
};
} // namespace

// The order below matters: widgets are built, bound with Vincula and wired first, and Inicializa
// comes last, once every bound box exists.
TfrmTemplateTipoCadastro::TfrmTemplateTipoCadastro(QWidget *parent) : TfrmTemplateCadastroCS(parent) {
    setObjectName(QStringLiteral("TfrmTemplateTipoCadastro"));
    setWindowTitle(QStringLiteral("Cadastro único"));
    PageControl1->setTabText(PageControl1->indexOf(tbPrincipal), QStringLiteral("Dados"));

    // Tab "Dados".
    auto *v = new QVBoxLayout(tbPrincipal);
    auto *f = new QFormLayout;
    v->addLayout(f);
    QStringList legendas, valores;
    // Captions and values come pairwise from the configured list, so index i of the combo maps to
    // the value of item i.
    for (const TItemTipoCadastro &t : ListaTiposCadastroConfigurada()) {
        legendas << t.legenda;
        valores << t.valor;
    }
    cbTipoCad = lista(tbPrincipal, "cbTipoCad", legendas, valores);
    cbTipoPes = lista(tbPrincipal, "cbTipoPes", {QStringLiteral("Jurídica"), QStringLiteral("Física"),
                                                 QStringLiteral("Exterior")}, {"J", "F", "E"});
    Tags::SetTag(cbTipoPes, Tags::NuncaLimpa);
    meCNPJCPF = edit(tbPrincipal, "meCNPJCPF", 14);
    edRazaoSoc = edit(tbPrincipal, "edRazaoSoc", 100);
    edNomeFant = edit(tbPrincipal, "edNomeFant", 100);
    edInscMun = edit(tbPrincipal, "edInscMun", 20);
    f->addRow(QStringLiteral("Tipo cadastro:"), cbTipoCad);
    f->addRow(QStringLiteral("Tipo pessoa"), cbTipoPes);
    lbCNPJCPF = new QLabel(QStringLiteral("CNPJ/CPF:"), tbPrincipal);
    lbCNPJCPF->setObjectName(QStringLiteral("lbCNPJCPF"));
    f->addRow(lbCNPJCPF, meCNPJCPF);
    f->addRow(QStringLiteral("Razão social:"), edRazaoSoc);
    f->addRow(QStringLiteral("Nome fantasia:"), edNomeFant);
    f->addRow(QStringLiteral("Inscrição municipal:"), edInscMun);

    auto *gEnd = new QGroupBox(QStringLiteral(" Endereço "), tbPrincipal);
    auto *fe = new QFormLayout(gEnd);
    edEnd = edit(gEnd, "edEnd", 100);
    edNum = edit(gEnd, "edNum", 8);
    edComp = edit(gEnd, "edComp", 50);
    edBai = edit(gEnd, "edBai", 70);
    ceCodIBGE = edit(gEnd, "ceCodIBGE", 20);
    btCodIBGE = new QToolButton(gEnd);
    btCodIBGE->setObjectName(QStringLiteral("btCodIBGE"));
    btCodIBGE->setText(QStringLiteral("..."));
    auto *codIBGE = new QHBoxLayout;
    codIBGE->setContentsMargins(0, 0, 0, 0);
    codIBGE->addWidget(ceCodIBGE, 1);
    codIBGE->addWidget(btCodIBGE);
    edCidade = edit(gEnd, "edCidade", 100);
    // Read-only by default; the textChanged link further down opens it only for the code "0".
    edCidade->setReadOnly(true);
    // No length limit: the mask below fixes the length.
    edCEP = edit(gEnd, "edCEP", 0);
    edCEP->setInputMask(QStringLiteral("00000-000;_"));
    cbbUF = new QComboBox(gEnd);
    cbbUF->setObjectName(QStringLiteral("cbbUF"));
    fe->addRow(QStringLiteral("Logradouro:"), edEnd);
    fe->addRow(QStringLiteral("Nº:"), edNum);
    fe->addRow(QStringLiteral("Complemento:"), edComp);
    fe->addRow(QStringLiteral("Bairro:"), edBai);
    fe->addRow(QStringLiteral("Cód. município:"), codIBGE);
    fe->addRow(QStringLiteral("Cidade:"), edCidade);
    fe->addRow(QStringLiteral("CEP:"), edCEP);
    fe->addRow(QStringLiteral("UF:"), cbbUF);
    v->addWidget(gEnd);

    auto *gCont = new QGroupBox(QStringLiteral(" Contato "), tbPrincipal);
    auto *fc = new QFormLayout(gCont);
    edEmail = edit(gCont, "edEmail", 100);
    edHP = edit(gCont, "edHP", 100);
    edFone = edit(gCont, "edFone", 20);
    edFax = edit(gCont, "edFax", 20);
    // The home page comes last: leaving it goes on to the partner's tab.
    fc->addRow(QStringLiteral("Fone:"), edFone);
    fc->addRow(QStringLiteral("Fax:"), edFax);
    fc->addRow(QStringLiteral("Email:"), edEmail);
    fc->addRow(QStringLiteral("Home page:"), edHP);
    for (QLineEdit *e : {edFone, edFax}) ConfiguraFone(e);
    v->addWidget(gCont);

    // The names given here are the captions used when a required field is reported.
    Tags::SetObrigatorio(cbTipoCad, QStringLiteral("Tipo cadastro"));
    Tags::SetObrigatorio(meCNPJCPF, QStringLiteral("CNPJ/CPF"));
    Tags::SetObrigatorio(edRazaoSoc, QStringLiteral("Razão social"));
    Tags::SetObrigatorio(ceCodIBGE, QStringLiteral("Cód. município"));

    // Each box is bound to its party column; the partner and activity boxes are not bound here but
    // go through their detail sets.
    Vincula(meCNPJCPF, "CAD_CNPJCPF");
    Vincula(cbTipoCad, "CAD_TIPOCADASTRO");
    Vincula(edRazaoSoc, "CAD_RAZSOCIAL");
    Vincula(edNomeFant, "CAD_NOMEFANTASIA");
    Vincula(edInscMun, "CAD_INSCMUNICIPAL");
    Vincula(edEnd, "CAD_LOGRADOURO");
    Vincula(edNum, "CAD_NUMERO");
    Vincula(edComp, "CAD_COMPLEMENTO");
    Vincula(edBai, "CAD_BAIRRO");
    Vincula(ceCodIBGE, "CAD_CODIBGE");
    Vincula(edCidade, "CAD_CIDADE");
    Vincula(edCEP, "CAD_CEP");
    Vincula(cbbUF, "CAD_UF");
    Vincula(edFone, "CAD_FONE");
    Vincula(edFax, "CAD_FAX");
    Vincula(edEmail, "CAD_EMAIL");
    Vincula(edHP, "CAD_HOMEPAGE");

    // Tab "Dados do sócio": the partner row in separate fields; typing into
    // them while there is no row starts one.
    tbSocio = new QWidget;
    tbSocio->setObjectName(QStringLiteral("tbSocio"));
    auto *fs = new QFormLayout(tbSocio);
    cbTipPesSoc = lista(tbSocio, "cbTipPesSoc", {QStringLiteral("Jurídica"), QStringLiteral("Física")}, {"J", "F"});
    Tags::SetTag(cbTipPesSoc, Tags::NuncaLimpa);
    dbResponsavel = edit(tbSocio, "dbResponsavel", 100);
    dbCNPJSoc = edit(tbSocio, "dbCNPJSoc", 14);
    dbLogradouroSoc = edit(tbSocio, "dbLogradouroSoc", 100);
    DBEdit6 = edit(tbSocio, "DBEdit6", 10);
    dbComplementoSoc = edit(tbSocio, "dbComplementoSoc", 50);
    dbBairroSoc = edit(tbSocio, "dbBairroSoc", 70);
    dbCidadeSoc = edit(tbSocio, "dbCidadeSoc", 70);
    cbbUFSocio = new QComboBox(tbSocio);
    cbbUFSocio->setObjectName(QStringLiteral("cbbUFSocio"));
    dbCEPSoc = edit(tbSocio, "dbCEPSoc", 0);
    dbCEPSoc->setInputMask(QStringLiteral("00000-000; "));
    fs->addRow(QStringLiteral("Tipo pessoa:"), cbTipPesSoc);
    fs->addRow(QStringLiteral("Responsável:"), dbResponsavel);
    fs->addRow(QStringLiteral("CNPJ/CPF responsável:"), dbCNPJSoc);
    fs->addRow(QStringLiteral("Logradouro:"), dbLogradouroSoc);
    fs->addRow(QStringLiteral("Número:"), DBEdit6);
    fs->addRow(QStringLiteral("Complemento:"), dbComplementoSoc);
    fs->addRow(QStringLiteral("Bairro:"), dbBairroSoc);
    fs->addRow(QStringLiteral("Cidade:"), dbCidadeSoc);
    fs->addRow(QStringLiteral("UF:"), cbbUFSocio);
    fs->addRow(QStringLiteral("CEP:"), dbCEPSoc);
    PageControl1->addTab(tbSocio, QStringLiteral("Dados do sócio"));
    // Column to box map for the partner row; the partner's state is not in it and goes through its
    // combo on its own.
    m_socio = {{QStringLiteral("CAC_SOCRESPONSAVEL"), dbResponsavel}, {QStringLiteral("CAC_CNPJCPFSOCIORESP"), dbCNPJSoc},
               {QStringLiteral("CAC_LOGRADOUROSOC"), dbLogradouroSoc}, {QStringLiteral("CAD_NUMEROSOC"), DBEdit6},
               {QStringLiteral("CAC_COMPLEMENTOSOC"), dbComplementoSoc}, {QStringLiteral("CAC_BAIRROSOC"), dbBairroSoc},
               {QStringLiteral("CAC_CIDADESOC"), dbCidadeSoc}, {QStringLiteral("CAC_CEPSOCIO"), dbCEPSoc}};
    // textEdited fires only on user typing, never on setText, so mostraSocio filling these boxes
    // does not write back into the row. Masked boxes (number, CEP) send digits only; unmasked ones
    // send the text as typed.
    for (auto i = m_socio.cbegin(); i != m_socio.cend(); ++i) {
        QLineEdit *e = i.value();
        const QString coluna = i.key();
        connect(e, &QLineEdit::textEdited, this, [this, e, coluna] {
            socioAltera(coluna, e->inputMask().isEmpty() ? e->text() : SoNumero(e->text()));
        });
    }
    // activated, like textEdited, fires only on a user choice, so mostraSocio's setCurrentIndex
    // does not write the state back.
    connect(cbbUFSocio, &QComboBox::activated, this,
            [this] { socioAltera(QStringLiteral("CAC_UFSOC"), cbbUFSocio->currentText()); });
    // Fires on program changes too; setPessoaSocio only sets the index when it differs, so the
    // call made from here stops at one level.
    connect(cbTipPesSoc, &QComboBox::currentIndexChanged, this, [this] { setPessoaSocio(pessoaSocio()); });

    // Tab "Atividade fiscal".
    auto *tbAtiv = new QWidget;
    tbAtiv->setObjectName(QStringLiteral("tbAtividade"));
    auto *va = new QVBoxLayout(tbAtiv);
    wwDBGrid1 = new QTableView(tbAtiv);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    auto *botoes = new QHBoxLayout;
    btInserirAtivid = new QPushButton(QStringLiteral("Inserir"), tbAtiv);
    btInserirAtivid->setObjectName(QStringLiteral("btInserirAtivid"));
    btExcluirDivid = new QPushButton(QStringLiteral("Excluir"), tbAtiv);
    btExcluirDivid->setObjectName(QStringLiteral("btExcluirDivid"));
    botoes->addWidget(btInserirAtivid);
    botoes->addWidget(btExcluirDivid);
    botoes->addStretch(1);
    // The buttons over the grid: the page is as tall as the "Dados" page, and
    // below the grid they fell out of sight on a 768-pixel screen.
    va->addLayout(botoes);
    va->addWidget(wwDBGrid1);
    PageControl1->addTab(tbAtiv, QStringLiteral("Atividade fiscal"));

    // No grid: the single partner row is shown through the boxes of the partner tab, and each
    // reset of the set refills them.
    cdsSocio = AdicionaDetalhe(nullptr, QStringLiteral("CADASTROCOMP"),
                               {"CAD_CNPJCPF", "CAC_SOCRESPONSAVEL", "CAC_CNPJCPFSOCIORESP", "CAC_LOGRADOUROSOC",
                                "CAD_NUMEROSOC", "CAC_COMPLEMENTOSOC", "CAC_BAIRROSOC", "CAC_CIDADESOC", "CAC_UFSOC",
                                "CAC_CEPSOCIO"});
    connect(cdsSocio, &QAbstractItemModel::modelReset, this, &TfrmTemplateTipoCadastro::mostraSocio);
    cdsAtividadeFiscal = AdicionaDetalhe(wwDBGrid1, QStringLiteral("CADATIVIDADE"),
                                         {"CAD_CNPJCPF", "CNE_CODIGO", "CNE_DESCRICAO", "CNE_PRINCIPAL"},
                                         {"CNPJ/CPF", "Código atividade", "Descrição", "Principal"});
    // Column 0 repeats the party's number, already in the main tab.
    wwDBGrid1->hideColumn(0);
    // Rows come from the search; only "Principal" changes, by one click.
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 3 is "Principal", toggled by the check box delegate.
    wwDBGrid1->setItemDelegateForColumn(3, new TDelegatePrincipal(wwDBGrid1));
    wwDBGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Any press in the grid, including a "Principal" toggle, refreshes the record's action state.
    connect(wwDBGrid1, &QAbstractItemView::pressed, this, [this] { AtualizaTipoAcao(); Atualiza(); });

    connect(btExcluirDivid, &QPushButton::clicked, this, [this] { DetalheExcluirTela(wwDBGrid1); });
    // Button handlers that look things up run inside executa, the same way focus exits do in
    // saida.
    connect(btInserirAtivid, &QPushButton::clicked, this, [this] { executa([this] { btInserirAtividClick(); }); });
    connect(btCodIBGE, &QToolButton::clicked, this, [this] { executa([this] { ceCodIBGEButtonClick(); }); });
    connect(cbTipoCad, &QComboBox::activated, this, &TfrmTemplateTipoCadastro::cbTipoCadExit);
    // The number's mask and its caption follow the person type on every index change.
    connect(cbTipoPes, &QComboBox::currentIndexChanged, this, [this] { mascaraNumero(); });
    // Only a foreign party's city is typed (its code is "0").
    connect(ceCodIBGE, &QLineEdit::textChanged, this,
            [this] { SomenteLeitura(edCidade, SoNumero(ceCodIBGE->text()) != QLatin1String("0")); });
    // Each exit handler's bool reaches the record window through saida; false means the user stays
    // in the box.
    RegistraSaida(meCNPJCPF, [this] { return saida(&TfrmTemplateTipoCadastro::meCNPJCPFExit); });
    RegistraSaida(ceCodIBGE, [this] { return saida(&TfrmTemplateTipoCadastro::ceCodIBGEExit); });
    RegistraSaida(dbCNPJSoc, [this] { return saida(&TfrmTemplateTipoCadastro::dbCNPJSocExit); });
    SoClique({btCodIBGE});
    OrdemTab({cbTipoCad, cbTipoPes, meCNPJCPF, edRazaoSoc, edNomeFant, edInscMun, edEnd, edNum, edComp, edBai,
              ceCodIBGE, edCidade, edCEP, cbbUF, edFone, edFax, edEmail, edHP});
    // These boxes get refused keys checked and focus exits caught in eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(meCNPJCPF), static_cast<QWidget *>(ceCodIBGE),
                       static_cast<QWidget *>(dbCNPJSoc), static_cast<QWidget *>(cbTipoCad),
                       static_cast<QWidget *>(edHP), static_cast<QWidget *>(edNum), static_cast<QWidget *>(DBEdit6),
                       static_cast<QWidget *>(cbbUF), static_cast<QWidget *>(cbbUFSocio)})
        w->installEventFilter(this);

    // After the record window's own "Novo" (LimpaTela set the defaults).
    connect(acNovo, &QAction::triggered, this, [this] {
        // If the base did not enter insert mode, the screen is left as it is.
        if (Controle().FTipoAcao() != ta_Inserindo) return;
        PageControl1->setCurrentWidget(tbPrincipal);
        if (cbTipoCad->isEnabled()) cbTipoCad->setFocus();
    });

    // From here on the database layer sees every bound box.
    Inicializa(std::make_unique<TTipoCadBD>());
}

// ok starts false, so unless the handler runs to its end and returns true, the exit is reported as
// failed.
bool TfrmTemplateTipoCadastro::saida(bool (TfrmTemplateTipoCadastro::*f)()) {
    bool ok = false;
    executa([&] { ok = (this->*f)(); });
    return ok;
}

TProcurarBD &TfrmTemplateTipoCadastro::procura() const { return *FTemplateBD()->FProcurarBD; }

// The state lists are empty only before the first show, so they are filled once; the flag is read
// before the base's show, which may itself touch the combos.
void TfrmTemplateTipoCadastro::showEvent(QShowEvent *e) {
    const bool primeira = cbbUF->count() == 0;
    TfrmTemplateCadastroCS::showEvent(e);
    if (!primeira) return;
    for (QComboBox *c : {cbbUF, cbbUFSocio}) {
        PreencheComboBoxValue(c, QStringLiteral("UF"), QStringLiteral("UF_SIGLA"), QStringLiteral("UF_SIGLA"),
                              QStringLiteral("1"), 1, {}, true, FTemplateBD()->Database());
        // No state until a city or a record gives one.
        if (Controle().FIndexDado() < 0) c->setCurrentIndex(-1);
    }
    PageControl1->setCurrentIndex(0);
    cbTipoCad->setFocus();
}

// Returns true for a key the event filter must eat. Return, Enter, Escape, Tab and Backtab always
// pass, and so does any key with no text.
bool TfrmTemplateTipoCadastro::teclaRecusada(QObject *o, QEvent *e) const {
    if (e->type() != QEvent::KeyPress) return false;
    const auto *k = static_cast<QKeyEvent *>(e);
    switch (k->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_Tab: case Qt::Key_Backtab: return false;
    default: break;
    }
    if (k->text().isEmpty()) return false;   // arrows, Delete: not typed characters
    const char16_t c = k->text().at(0).unicode();
    const bool digito = c >= u'0' && c <= u'9';
    // House number boxes take digits, a few control characters and any Ctrl combination.
    if (o == edNum || o == DBEdit6)
        return !(k->modifiers() & Qt::ControlModifier) && !digito && c != 8 && c != 9 && c != 32 && c != 31;
    // Copy, backspace, paste, cut, Delete and the other Ctrl keys (Ctrl+A) edit as usual.
    if (o == ceCodIBGE)
        return !digito && c != 3 && c != 8 && c != 22 && c != 24 && c != 127 && !(k->modifiers() & Qt::ControlModifier);
    // Any key with text is refused in the state combos, so typing cannot pick a state; other boxes
    // refuse nothing.
    return o == cbbUF || o == cbbUFSocio;   // a state is chosen from the list
}

// Order matters: refused keys are eaten before anything else sees them, then the grid's Insert and
// Delete keys, then focus exits.
bool TfrmTemplateTipoCadastro::eventFilter(QObject *o, QEvent *e) {
    if (teclaRecusada(o, e)) return true;
    // Insert and Delete in the activities grid do what its buttons do.
    if (o == wwDBGrid1 && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Insert || k->key() == Qt::Key_Delete)) {
            (k->key() == Qt::Key_Insert ? btInserirAtivid : btExcluirDivid)->click();
            return true;
        }
    }
    // m_saindo stops re-entry: an exit handler that moves focus (to a box, a message) would
    // otherwise start another exit while the first one runs.
    if (SaiuDoControle(o, e) && !m_saindo) {
        m_saindo = true;
        executa([&] {
            // Number, city code and partner number run their handlers registered with
            // RegistraSaida.
            if (o == meCNPJCPF || o == ceCodIBGE || o == dbCNPJSoc) ExecutaSaida(static_cast<QWidget *>(o));
            else if (o == cbTipoCad) cbTipoCadExit();
            else if (o == edHP && static_cast<QFocusEvent *>(e)->reason() == Qt::TabFocusReason &&
                     AbaSocioVisivel(ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString())) {
                PageControl1->setCurrentWidget(tbSocio);
                // Queued so the focus is set after the Tab's own focus move ends; a direct call
                // would be overridden by it.
                QMetaObject::invokeMethod(dbResponsavel, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
            }
        });
        m_saindo = false;
    }
    // The base filter always sees the event too, also after an exit was handled here.
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

void TfrmTemplateTipoCadastro::DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) {
    // The mask must fit the number before the number goes in.
    if (editor == meCNPJCPF) setPessoa(Formats::TipoPessoaPorNumero(valor.toString()));
    TfrmTemplateCadastroCS::DefineValorEditor(editor, coluna, valor);
}

// In edit mode the number is read from the loaded row, not from the box, so whatever the box holds
// cannot change the saved key.
QVariant TfrmTemplateTipoCadastro::ValorEditor(QWidget *editor, const QString &coluna) const {
    // An existing party's number is never changed by a save.
    if (editor == meCNPJCPF && Controle().FTipoAcao() == ta_Alterando) {
        const int i = Controle().FIndexDado();
        // An index out of the list falls back to the base's reading of the box.
        if (i >= 0 && i < FTemplateBD()->FLista.Count())
            return FTemplateBD()->FLista.GetObject(i)->GetValueCampo(QStringLiteral("CAD_CNPJCPF"));
    }
    return TfrmTemplateCadastroCS::ValorEditor(editor, coluna);
}

// Digits only: the mask's separators are removed.
QString TfrmTemplateTipoCadastro::numero() const { return SoNumero(meCNPJCPF->text()); }

// Index 0 is Jurídica, 2 is Exterior; 1 and the empty index -1 both give Física.
TTipoPessoa TfrmTemplateTipoCadastro::pessoa() const {
    switch (cbTipoPes->currentIndex()) {
    case 0: return TTipoPessoa::Juridica;
    case 2: return TTipoPessoa::Exterior;
    default: return TTipoPessoa::Fisica;
    }
}

// mascaraNumero is called directly because the index signal does not fire when the index is
// already the one set.
void TfrmTemplateTipoCadastro::setPessoa(TTipoPessoa t) {
    cbTipoPes->setCurrentIndex(t == TTipoPessoa::Juridica ? 0 : t == TTipoPessoa::Exterior ? 2 : 1);
    mascaraNumero();
}

void TfrmTemplateTipoCadastro::mascaraNumero() {
    const QString m = ConsultaContribuinte::Mascara(pessoa());
    // The mask is set only when it differs, so a box with the right mask keeps its text as it is.
    if (meCNPJCPF->inputMask() != m) meCNPJCPF->setInputMask(m);
    lbCNPJCPF->setText(RotuloNumero(pessoa()));
}

TTipoPessoa TfrmTemplateTipoCadastro::pessoaSocio() const {
    // Any index but 0, also -1, counts as Física.
    return cbTipPesSoc->currentIndex() == 0 ? TTipoPessoa::Juridica : TTipoPessoa::Fisica;
}

void TfrmTemplateTipoCadastro::setPessoaSocio(TTipoPessoa t) {
    const int i = t == TTipoPessoa::Juridica ? 0 : 1;
    if (cbTipPesSoc->currentIndex() != i) cbTipPesSoc->setCurrentIndex(i);
    const QString m = ConsultaContribuinte::Mascara(t);
    if (dbCNPJSoc->inputMask() != m) dbCNPJSoc->setInputMask(m);
}

// After the base clears the boxes, the defaults go in: first party type, Física for party and
// partner, then the partner tab is shown or hidden for that type.
void TfrmTemplateTipoCadastro::LimpaTela() {
    TfrmTemplateCadastroCS::LimpaTela();
    cbTipoCad->setCurrentIndex(0);
    setPessoa(TTipoPessoa::Fisica);
    setPessoaSocio(TTipoPessoa::Fisica);
    cbTipoCadExit();
}

void TfrmTemplateTipoCadastro::cbTipoCadExit() {
    PageControl1->setTabVisible(PageControl1->indexOf(tbSocio),
                                AbaSocioVisivel(ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString()));
}

// The activity descriptions are filled into the record's activities before the base shows the
// record; the partner tab then follows the record's type.
void TfrmTemplateTipoCadastro::MostraRegistro(int index) {
    DescreveAtividades(static_cast<TTipoCadBD *>(FTemplateBD())->Cadastro(index)->Atividades(), FTemplateBD()->Database());
    TfrmTemplateCadastroCS::MostraRegistro(index);
    cbTipoCadExit();
}

// Only row 0 is shown. With no row every box is emptied and the partner type is taken from an
// empty number. A state not in the list gives index -1, leaving the combo blank.
void TfrmTemplateTipoCadastro::mostraSocio() {
    const bool tem = cdsSocio->Visiveis() > 0;
    const QString num = tem ? cdsSocio->Valor(0, QStringLiteral("CAC_CNPJCPFSOCIORESP")).toString().trimmed() : QString();
    setPessoaSocio(Formats::TipoPessoaPorNumero(tem ? num : QString(), false));
    for (auto i = m_socio.cbegin(); i != m_socio.cend(); ++i)
        i.value()->setText(tem ? cdsSocio->Valor(0, i.key()).toString().trimmed() : QString());
    const QString uf = tem ? cdsSocio->Valor(0, QStringLiteral("CAC_UFSOC")).toString().trimmed() : QString();
    cbbUFSocio->setCurrentIndex(cbbUFSocio->findText(uf));
}

// The first edit with no row adds one keyed by the party's current number with just that column;
// later edits change row 0 only.
void TfrmTemplateTipoCadastro::socioAltera(const QString &coluna, const QVariant &valor) {
    if (cdsSocio->Visiveis() == 0) cdsSocio->Adiciona({{QStringLiteral("CAD_CNPJCPF"), numero()}, {coluna, valor}});
    else cdsSocio->Altera(0, coluna, valor);
}

// Atividades only opens its tab; Nenhum does nothing; every other target opens the main tab and
// focuses the box when it is enabled.
void TfrmTemplateTipoCadastro::foco(TFocoCad f) {
    QWidget *w = nullptr;
    switch (f) {
    case TFocoCad::Tipo: w = cbTipoCad; break;
    case TFocoCad::Numero: w = meCNPJCPF; break;
    case TFocoCad::Razao: w = edRazaoSoc; break;
    case TFocoCad::Email: w = edEmail; break;
    case TFocoCad::CodIBGE: w = ceCodIBGE; break;
    case TFocoCad::InscMunicipal: w = edInscMun; break;
    case TFocoCad::Atividades: PageControl1->setCurrentIndex(PageControl1->indexOf(wwDBGrid1->parentWidget())); return;
    case TFocoCad::Nenhum: return;
    }
    PageControl1->setCurrentWidget(tbPrincipal);
    // A disabled box is not focused, but the main tab is still shown.
    if (w->isEnabled()) w->setFocus();
}

bool TfrmTemplateTipoCadastro::meCNPJCPFExit() {
    const TTipoAcao estado = Controle().FTipoAcao();
    const QString num = numero();
    // A number typed over the party shown looks another one up.
    if (num.isEmpty() || (estado != ta_Inserindo && estado != ta_Alterando && estado != ta_Consultando)) return true;
    auto *bd = static_cast<TTipoCadBD *>(FTemplateBD());
    // The chosen type is kept here because LimpaTela below resets it to the first item.
    const int tipo = cbTipoCad->currentIndex();
    const QString valorTipo = ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString();
    if (estado != ta_Inserindo) {
        // The party shown or edited keeps what was typed: its own number
        // changes nothing, another number leaves an edit only once the user
        // saved or dropped the changes.
        const int i = Controle().FIndexDado();
        // The number of the row shown, or empty when the index is out of the list.
        const QString atual = i >= 0 && i < bd->FLista.Count()
                                  ? bd->FLista.GetObject(i)->GetValueCampo(QStringLiteral("CAD_CNPJCPF")).toString().trimmed()
                                  : QString();
        if (num == atual) return true;
        // When the user does not leave the edit, the box gets the row's number back and keeps
        // focus.
        if (estado == ta_Alterando && !Controle().DeixaRegistro()) {
            if (!atual.isEmpty()) DefineValorEditor(meCNPJCPF, QStringLiteral("CAD_CNPJCPF"), atual);
            meCNPJCPF->setFocus();
            return false;
        }
        // The typed number is written through DefineValorEditor so the mask is set for it before
        // it goes in.
        DefineValorEditor(meCNPJCPF, QStringLiteral("CAD_CNPJCPF"), num);
    }
    bd->FLista.Clear();
    // A number of more than 14 digits is never looked up and counts as not found.
    const bool existe = num.size() <= 14 && bd->Consultar(QStringLiteral("CAD_CNPJCPF"), num);
    switch (AvaliaNumeroCadastro(num, valorTipo, pessoa(), existe, EhClienteDiverso(num, bd->Database()))) {
    // A found party is loaded and shown in consult mode, both in the row's status and in the
    // controller.
    case TSaidaNumero::Existente:
        Controle().BuscarRegistros(bd->FIndex);
        bd->Cadastro(bd->FIndex)->SetFStatus(ta_Consultando);
        Controle().SetFTipoAcao(ta_Consultando);
        meCNPJCPF->setFocus();
        return true;
    case TSaidaNumero::ClienteDiversoEMC:
        prompt().information(msgCad::ClienteDiverso);
        meCNPJCPF->setFocus();
        return false;
    case TSaidaNumero::CPFInvalido:
    case TSaidaNumero::CNPJInvalido:
        // Yes sends the user back to fix the number; No clears the box and lets focus go.
        if (prompt().yesNo(pessoa() == TTipoPessoa::Fisica ? msgCad::CPFInvalido : msgCad::CNPJInvalido)) {
            meCNPJCPF->setFocus();
            return false;
        }
        meCNPJCPF->clear();
        return true;
    case TSaidaNumero::Novo:
        // Coming from a shown or edited party, the screen is cleared and a new record starts with
        // no index.
        if (estado != ta_Inserindo) {
            LimpaTela();
            Controle().SetFTipoAcao(ta_Inserindo);
            Controle().SetFIndexDado(-1);
        }
        // After LimpaTela the person type, the number and the type chosen before are put back.
        setPessoa(Formats::TipoPessoaPorNumero(num));
        meCNPJCPF->setText(num);
        cbTipoCad->setCurrentIndex(tipo);
        cbTipoCadExit();
        // Rows typed for this very number stay: leaving the box again must not lose them.
        for (TDetalheDataset *d : {cdsSocio, cdsAtividadeFiscal})
            if (estado != ta_Inserindo || TemLinhaDeOutroNumero(*d, num)) d->Limpa();
        return true;
    }
    return true;
}

// The city is cleared first, so a code that is not found never keeps the old city's name.
bool TfrmTemplateTipoCadastro::ceCodIBGEExit() {
    edCidade->clear();
    const QString cod = SoNumero(ceCodIBGE->text());
    // Only digits stay in the box; it is rewritten only when it held something else.
    if (ceCodIBGE->text() != cod) ceCodIBGE->setText(cod);
    if (cod.isEmpty()) return true;
    if (const auto cidade = NomeCidade(cod, FTemplateBD()->Database())) {
        edCidade->setText(*cidade);
        ufDaCidade();
        AtualizaTipoAcao();
    } else if (!(cod == QLatin1String("0") && pessoa() == TTipoPessoa::Exterior)) {
        prompt().information(msgCad::MunicipioNaoCadastrado);
        ceCodIBGE->setFocus();
        return false;
    }
    return true;
}

// A cancelled search, or one with no current row, leaves the boxes as they are.
void TfrmTemplateTipoCadastro::ceCodIBGEButtonClick() {
    TProcurarBD &p = procura();
    if (!p.ExecutarProcura(QStringLiteral("CIDADE"), QString(), false) || !p.QyProcura.Active() ||
        p.QyProcura.RecNo() < 0)
        return;
    ceCodIBGE->setText(p.QyProcura.AsString(QStringLiteral("CID_CODIGO")).trimmed());
    edCidade->setText(p.QyProcura.AsString(QStringLiteral("CID_DESCRICAO")).trimmed());
    ufDaCidade();
    AtualizaTipoAcao();
}

// Nothing changes when the city has no state or the state is not in the list.
void TfrmTemplateTipoCadastro::ufDaCidade() {
    const auto uf = UFCidade(SoNumero(ceCodIBGE->text()), FTemplateBD()->Database());
    if (!uf) return;
    const int i = cbbUF->findText(uf->trimmed());
    if (i >= 0) cbbUF->setCurrentIndex(i);
}

bool TfrmTemplateTipoCadastro::dbCNPJSocExit() {
    const QString n = SoNumero(dbCNPJSoc->text());
    // An empty answer means the number is accepted; anything else is the question to ask.
    const QString pergunta = VerificaDocumento(pessoaSocio(), n);
    if (pergunta.isEmpty()) return true;
    if (prompt().yesNo(pergunta)) {
        dbCNPJSoc->setFocus();
        return false;
    }
    // clear() does not emit textEdited, so the row's number is emptied here by hand.
    dbCNPJSoc->clear();
    if (cdsSocio->Visiveis() > 0) cdsSocio->Altera(0, QStringLiteral("CAC_CNPJCPFSOCIORESP"), QString());
    return true;
}

void TfrmTemplateTipoCadastro::btInserirAtividClick() {
    // Each activity row carries the party's number, so nothing is added before one is typed.
    if (numero().isEmpty()) return;
    TProcurarBD &p = procura();
    if (!p.ExecutarProcura(QStringLiteral("CNAE"), QString(), false) || !p.QyProcura.Active() ||
        p.QyProcura.RecNo() < 0)
        return;
    const QString codigo = p.QyProcura.AsString(QStringLiteral("CNE_CODIGO")).trimmed();
    // An activity code already in the grid is refused with a message.
    if (ExisteAtividade(*cdsAtividadeFiscal, codigo)) {
        prompt().information(msgCad::CNAEExiste);
        return;
    }
    cdsAtividadeFiscal->Adiciona(NovaAtividade(*cdsAtividadeFiscal, numero(), codigo,
                                               p.QyProcura.AsString(QStringLiteral("CNE_DESCRICAO"))));
    AtualizaTipoAcao();
}

// Always returns no names, so the base reports none of the fields itself.
QStringList TfrmTemplateTipoCadastro::CamposObrigatoriosVazios() {
    // Painted here; the save checks below name them one by one, in their
    // order (a foreign party needs no city code).
    VerificaCamposObrigatorios();
    return {};
}

// Reads the screen into a plain structure for the save rules; a failure shows its message, focuses
// the field it names and throws EAbort to stop the save.
void TfrmTemplateTipoCadastro::antesDeGravar() {
    TTelaCadastro t;
    t.tipo = ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString();
    t.numero = numero();
    t.razaoSocial = edRazaoSoc->text();
    t.atividadesPrincipais = QtdAtivPrincipais(*cdsAtividadeFiscal);
    t.email = edEmail->text();
    t.codIBGE = ceCodIBGE->text();
    t.pessoa = pessoa();
    t.inscMunicipal = edInscMun->text();
    if (const auto falha = VerificaGravacaoCadastro(t, FTemplateBD()->Database())) {
        if (falha->tipo == TTipoMensagem::Informacao) prompt().information(falha->mensagem);
        else prompt().warning(falha->mensagem);
        foco(falha->foco);
        throw EAbort();
    }
    // Only after the checks pass does the city code go back to the box as digits only.
    ceCodIBGE->setText(SoNumero(ceCodIBGE->text()));
}

// With no valid record index nothing is checked; a reason to refuse is shown as a warning and
// EAbort stops the deletion.
void TfrmTemplateTipoCadastro::ExcluirRegistroDetalhe() {
    auto *bd = static_cast<TTipoCadBD *>(FTemplateBD());
    const int i = Controle().FIndexDado();
    if (i < 0 || i >= bd->FLista.Count()) return;
    if (const auto motivo = PreparaExclusaoCadastro(*bd->Cadastro(i), bd->Database())) {
        prompt().warning(*motivo);
        throw EAbort();
    }
}
