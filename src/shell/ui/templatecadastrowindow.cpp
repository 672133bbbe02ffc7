/*
 * Builds the common record window: command, navigation and report actions with their menus and
 * tool bars, a scrolling page control and a three-panel status bar. Each command goes through
 * executa, which hands it to ExecutaAcao and then lets Atualiza copy the TTemplateCadastro
 * controller's enabled actions and texts back to the screen; Inicializa must run first, since
 * controller and data template are null until then. Vincula binds editors to upper-case columns
 * that MostraRegistro and EnviaRegistro fill and read. An event filter set on every child at first
 * show turns typing into the edit state, Enter into Tab, and marks RegistraSaida exit checks
 * pending.
 */
#include "templatecadastrowindow.h"
#include <QFocusEvent>
#include "editoresnulos.h"
#include "historicowindow.h"
#include "localizawindow.h"
#include "tagscomponentes.h"
#include "shell/acoesprincipal.h"
#include "shell/detalhe.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/ui/procura.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/excecao.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/support/prompt.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/tarefa.h"
#include <QAbstractItemView>
#include <algorithm>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// The pages scroll when the window is smaller than they need (a short
// screen), and ask for their whole size otherwise.
class TRolagemPaginas : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The hint is the page's own hint plus the frame on both sides, so a layout with room gives
    // the pages their whole size and no scroll bar; with no page set it is the frame alone.
    QSize sizeHint() const override {
        const int f = 2 * frameWidth();
        return (widget() ? widget()->sizeHint() : QSize()) + QSize(f, f);
    }
};
// Filled by RegistraRelatorios; Inicializa runs every entry on each new window, in the order they
// were registered.
QList<std::function<void(TfrmTemplateCadastroCS &)>> &extensoesRel() {
    static QList<std::function<void(TfrmTemplateCadastroCS &)>> l;
    return l;
}

// Editors the window clears, reads and fills as one unit (their inner
// widgets are not visited on their own).
bool ehEditor(const QWidget *w) {
    // An item view counts as one editor, so limpa stops at a grid without clearing anything inside
    // it; a grid's rows are emptied by LimpaTela through its dataset instead.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QCheckBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractItemView *>(w);
}

// Only an editable multi-line box keeps Enter as a new line; a read-only one lets the event filter
// treat Enter as a move to the next control.
bool memoComEnter(const QWidget *w) {
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w)) return !p->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w)) return !t->isReadOnly();
    return false;
}

// A control that takes typed characters (so typing into it edits the record).
bool aceitaDigitacao(const QWidget *w) {
    // Read-only line and spin boxes take no typing; combo and check boxes always count, and
    // anything else is left to the base filter without entering the edit state.
    if (auto *l = qobject_cast<const QLineEdit *>(w)) return !l->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w)) return !s->isReadOnly();
    if (memoComEnter(w) || qobject_cast<const QComboBox *>(w) || qobject_cast<const QCheckBox *>(w)) return true;
    return false;
}

// Inside a multi-line box the keys that move through its text (Ctrl+End to
// its end, Ctrl+arrows, Ctrl+PgUp/PgDn) are the box's, not the window's
// record navigation.
bool teclaDoTexto(const QObject *o, const QKeyEvent *k) {
    if (!qobject_cast<const QPlainTextEdit *>(o) && !qobject_cast<const QTextEdit *>(o)) return false;
    // Ctrl must be held; Shift may be added, but Alt or Meta makes the key a window key again.
    if (!(k->modifiers() & Qt::ControlModifier) || (k->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) return false;
    switch (k->key()) {
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: return true;
    default: return false;
    }
}

// Shown as the locked key boxes' tooltip and in the first status panel; TravaChave clears that
// panel on unlock only while it still shows this text.
const QString MsgChaveTravada =
    QStringLiteral("A chave do registro não pode ser alterada.");

// True for the view itself as well as for any widget inside it, such as a cell's open editor.
bool dentroDeGrade(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p)) return true;
    return false;
}

// The text without a mask's literals (or, in a box marked "soDigitos", the digits).
QString semMascara(const QLineEdit *e) {
    // Without a mask or the property the text is returned as typed. Otherwise only letters and
    // digits survive: "12.345-678" gives "12345678".
    if (e->inputMask().isEmpty() && !e->property("soDigitos").toBool()) return e->text();
    QString s;
    for (QChar c : e->text())
        if (c.isLetterOrNumber()) s += c;
    return s;
}
} // namespace

// Called before windows are initialised; a function added later reaches only windows whose
// Inicializa runs after it.
void TfrmTemplateCadastroCS::RegistraRelatorios(std::function<void(TfrmTemplateCadastroCS &)> f) {
    extensoesRel().append(std::move(f));
}

// Only Consultar, Fechar, the navigation keys, Histórico and the report start enabled; the first
// Atualiza, run by Inicializa, sets the editing and navigation actions from the controller.
TfrmTemplateCadastroCS::TfrmTemplateCadastroCS(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmTemplateCadastroCS"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(640, 420);

    QStyle *st = style();
    auto icone = [st](QStyle::StandardPixmap p) { return st->standardIcon(p); };

    // F2 to F7 and the Ctrl keys below are window shortcuts (see criaAcao); acaoDaTecla and
    // acaoDireito find these actions again by the same sequences.
    acConsultar = criaAcao("acConsultar", QStringLiteral("Consultar"), QStringLiteral("Consultar"), Qt::Key_F7, true);
    acNovo = criaAcao("acNovo", QStringLiteral("Novo"), QStringLiteral("Novo"), Qt::Key_F2, false);
    acAlterar = criaAcao("acAlterar", QStringLiteral("Alterar"), QStringLiteral("Alterar"), Qt::Key_F3, false);
    acExcluir = criaAcao("acExcluir", QStringLiteral("Excluir"), QStringLiteral("Excluir"), Qt::Key_F4, false);
    acGravar = criaAcao("acGravar", QStringLiteral("Gravar"), QStringLiteral("Gravar"), Qt::Key_F5, false);
    acCancelar = criaAcao("acCancelar", QStringLiteral("Cancelar"), QStringLiteral("Cancelar"), Qt::Key_F6, false);
    acFechar = criaAcao("acFechar", QStringLiteral("Fechar"), QStringLiteral("Fechar"), Qt::CTRL | Qt::Key_F4, true);
    acPrimeiro = criaAcao("acPrimeiro", QStringLiteral("Primeiro"), QStringLiteral("Primeiro"), Qt::CTRL | Qt::Key_Home, true);
    acAnteriores10 = criaAcao("acAnteriores10", QStringLiteral("10 Anteriores"), QStringLiteral("10 Anteriores"),
                              Qt::CTRL | Qt::Key_PageUp, true);
    acAnterior = criaAcao("acAnterior", QStringLiteral("Anterior"), QStringLiteral("Registro Anterior"), Qt::CTRL | Qt::Key_Up, true);
    acProximo = criaAcao("acProximo", QStringLiteral("Próximo "), QStringLiteral("Próximo Registro "), Qt::CTRL | Qt::Key_Down, true);
    acProximos10 = criaAcao("acProximos10", QStringLiteral("10 Próximos"), QStringLiteral("10 Próximos"),
                            Qt::CTRL | Qt::Key_PageDown, true);
    acUltimo = criaAcao("acUltimo", QStringLiteral("Último"), QStringLiteral("Último"), Qt::CTRL | Qt::Key_End, true);
    acHistorico = criaAcao("acHistorico", QStringLiteral("Histórico"), QStringLiteral("Histórico (ALT + F11)"), QKeySequence(), true);
    acRelCadastral = criaAcao("acRelCadastral", QStringLiteral("Relatório cadastral"), QString(), QKeySequence(), true);

    acConsultar->setIcon(icone(QStyle::SP_FileDialogContentsView));
    acNovo->setIcon(icone(QStyle::SP_FileIcon));
    acAlterar->setIcon(icone(QStyle::SP_FileDialogDetailedView));
    acExcluir->setIcon(icone(QStyle::SP_TrashIcon));
    acGravar->setIcon(icone(QStyle::SP_DialogSaveButton));
    acCancelar->setIcon(icone(QStyle::SP_DialogCancelButton));
    acFechar->setIcon(icone(QStyle::SP_DialogCloseButton));
    acPrimeiro->setIcon(icone(QStyle::SP_MediaSkipBackward));
    acAnteriores10->setIcon(icone(QStyle::SP_MediaSeekBackward));
    acAnterior->setIcon(icone(QStyle::SP_ArrowLeft));
    acProximo->setIcon(icone(QStyle::SP_ArrowRight));
    acProximos10->setIcon(icone(QStyle::SP_MediaSeekForward));
    acUltimo->setIcon(icone(QStyle::SP_MediaSkipForward));

    connect(acNovo, &QAction::triggered, this, &TfrmTemplateCadastroCS::acNovoExecute);
    connect(acAlterar, &QAction::triggered, this, &TfrmTemplateCadastroCS::acAlterarExecute);
    connect(acExcluir, &QAction::triggered, this, &TfrmTemplateCadastroCS::acExcluirExecute);
    connect(acGravar, &QAction::triggered, this, &TfrmTemplateCadastroCS::acGravarExecute);
    connect(acCancelar, &QAction::triggered, this, &TfrmTemplateCadastroCS::acCancelarExecute);
    connect(acConsultar, &QAction::triggered, this, &TfrmTemplateCadastroCS::acConsultarExecute);
    connect(acFechar, &QAction::triggered, this, &QWidget::close);
    // Navigation runs through executa so the actions and status panels are refreshed after the
    // move, and nothing happens before Inicializa.
    connect(acPrimeiro, &QAction::triggered, this, [this] { executa([this] { m_ctl->Primeiro(); }); });
    connect(acAnteriores10, &QAction::triggered, this, [this] { executa([this] { m_ctl->Anteriores10(); }); });
    connect(acAnterior, &QAction::triggered, this, [this] { executa([this] { m_ctl->Anterior(); }); });
    connect(acProximo, &QAction::triggered, this, [this] { executa([this] { m_ctl->Proximo(); }); });
    connect(acProximos10, &QAction::triggered, this, [this] { executa([this] { m_ctl->Proximos10(); }); });
    connect(acUltimo, &QAction::triggered, this, [this] { executa([this] { m_ctl->Ultimo(); }); });
    connect(acHistorico, &QAction::triggered, this, [this] { executa([this] { AbreHistorico(); }); });
    connect(acRelCadastral, &QAction::triggered, this, [this] { executa([this] { RelatorioCadastral(); }); });
    // Alt+F11 is the key handler's, not the action's.
    auto *hist = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F11), this);
    // The shortcut fires only while the focus is inside this window, so each open record window
    // opens its own history.
    hist->setContext(Qt::WidgetWithChildrenShortcut);
    connect(hist, &QShortcut::activated, acHistorico, &QAction::trigger);

    // Menus.
    imCadastro = new QMenu(QStringLiteral("&Cadastro"), this);
    imCadastro->setObjectName(QStringLiteral("imCadastro"));
    imCadastro->addActions({acConsultar});
    imCadastro->addSeparator();
    imCadastro->addActions({acNovo, acAlterar, acExcluir, acGravar, acCancelar});
    imCadastro->addSeparator();
    imCadastro->addAction(acFechar);
    imNavegar = new QMenu(QStringLiteral("Navegar"), this);
    imNavegar->setObjectName(QStringLiteral("imNavegar"));
    imNavegar->addActions({acPrimeiro, acAnteriores10, acAnterior, acProximo, acProximos10, acUltimo});
    imOpcoes = new QMenu(QStringLiteral("&Opções"), this);
    imOpcoes->setObjectName(QStringLiteral("imOpcoes"));
    imOpcoes->addAction(acHistorico);
    imRelatarios = new QMenu(QStringLiteral("Relatórios"), this);
    imRelatarios->setObjectName(QStringLiteral("imRelatarios"));
    imRelatarios->addAction(acRelCadastral);

    // Tool bars.
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu buttons never take the focus, so opening a menu leaves the box being edited, and
    // its pending exit check, where they were.
    auto botaoMenu = [this](QMenu *m, const char *nome) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(nome));
        b->setText(m->title());
        b->setMenu(m);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        BotaoMenuVoltaPlano(b);
        ToolBar1->addWidget(b);
        return b;
    };
    // Each menu is reached through a text button on the first bar, while the second and third bars
    // show the same actions as icons.
    tbCadastro = botaoMenu(imCadastro, "tbCadastro");
    tbNavegar = botaoMenu(imNavegar, "tbNavegar");
    tbOpcoes = botaoMenu(imOpcoes, "tbOpcoes");
    tbRelatorios = botaoMenu(imRelatarios, "tbRelatorios");

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->addAction(acConsultar);
    ToolBar2->addSeparator();
    ToolBar2->addActions({acNovo, acAlterar, acExcluir, acGravar, acCancelar});
    ToolBar2->addSeparator();
    ToolBar2->addAction(acFechar);

    ToolBar3 = new QToolBar(this);
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    ToolBar3->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar3->addActions({acPrimeiro, acAnteriores10, acAnterior, acProximo, acProximos10, acUltimo});

    // Left empty here; it sits next to the command and navigation bars in the row built below.
    ToolBarraRel = new QToolBar(this);
    ToolBarraRel->setObjectName(QStringLiteral("ToolBarraRel"));

    auto *barras = new QHBoxLayout;
    barras->setContentsMargins(0, 0, 0, 0);
    barras->setSpacing(0);
    barras->addWidget(ToolBar2);
    barras->addWidget(ToolBar3);
    barras->addWidget(ToolBarraRel);
    // The stretch keeps the bars packed to the left whatever the window's width.
    barras->addStretch(1);
    Corpo()->addWidget(ToolBar1);
    Corpo()->addLayout(barras);

    auto *rolagem = new TRolagemPaginas(this);
    rolagem->setObjectName(QStringLiteral("sbxPaginas"));
    // A click on a page's toolbar leaves the focus in the box the user was
    // in (its pending check runs with the command), not in the pages' frame.
    rolagem->setFocusPolicy(Qt::TabFocus);
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    // The pages are created without a parent and handed to the scroll area, which takes them over;
    // tbPrincipal is the first, untitled page.
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tbPrincipal = new QWidget(PageControl1);
    tbPrincipal->setObjectName(QStringLiteral("tbPrincipal"));
    PageControl1->addTab(tbPrincipal, QString());
    PageControl1->setTabBarAutoHide(true);   // one page: no tab
    rolagem->setWidget(PageControl1);
    Corpo()->addWidget(rolagem, 1);

    sbTemplateCadastro = new QStatusBar(this);
    sbTemplateCadastro->setObjectName(QStringLiteral("sbTemplateCadastro"));
    sbTemplateCadastro->setSizeGripEnabled(false);
    // Stretch factors 2:1:1: panel 0 takes status tips and permission or locked-key messages,
    // panel 1 the position and panel 2 the state texts from Atualiza.
    const int largura[3] = {2, 1, 1};
    for (int i = 0; i < 3; ++i) {
        sbPainel[i] = new QLabel(sbTemplateCadastro);
        sbPainel[i]->setObjectName(QStringLiteral("sbPainel%1").arg(i));
        sbPainel[i]->setFrameShape(QFrame::StyledPanel);
        sbTemplateCadastro->addWidget(sbPainel[i], largura[i]);
    }
    Corpo()->addWidget(sbTemplateCadastro);
}

// The controller is released first, while the window and the data template it was built with still
// exist.
TfrmTemplateCadastroCS::~TfrmTemplateCadastroCS() { m_ctl.reset(); }

// The last parameter is unused.
QAction *TfrmTemplateCadastroCS::criaAcao(const char *nome, const QString &texto, const QString &dica,
                                          const QKeySequence &tecla, bool habilitada, const QString &) {
    auto *a = new QAction(texto, this);
    a->setObjectName(QLatin1String(nome));
    // The tooltip falls back to the text when no hint is given; the status tip stays empty then.
    a->setToolTip(dica.isEmpty() ? texto : dica);
    a->setStatusTip(dica);
    a->setShortcut(tecla);
    // Only the window that has the focus reacts: with several register
    // windows open, F5 saves the active one.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setEnabled(habilitada);
    addAction(a);
    // m_acoes is the list acaoDaTecla searches, in creation order.
    m_acoes << a;
    return a;
}

// The window owns the data template; the controller gets a plain pointer to it and to the window,
// so both must outlive it. The controller is built before the report extensions run, so they see a
// live window, and the most-derived class name is stored as "classeRelatorio" for them.
void TfrmTemplateCadastroCS::Inicializa(std::unique_ptr<TTemplateBD> bd) {
    m_bd = std::move(bd);
    m_ctl = std::make_unique<TTemplateCadastro>(m_bd.get(), this);
    // The Opções button shows only while its menu holds some action.
    tbOpcoes->setVisible(!imOpcoes->actions().isEmpty());
    const QString classe = QString::fromLatin1(metaObject()->className());
    setProperty("classeRelatorio", classe);
    for (const auto &f : extensoesRel()) f(*this);
    Atualiza();
}

// Before Inicializa nothing runs. Atualiza follows ExecutaAcao every time, so the buttons match
// the controller's state after the command.
void TfrmTemplateCadastroCS::executa(const std::function<void()> &f) {
    if (!m_ctl) return;
    ExecutaAcao(f);
    Atualiza();
}

void TfrmTemplateCadastroCS::Atualiza() {
    if (!m_ctl) return;
    // The new-record snapshot is kept only while inserting, so NovoIntocado is false in every
    // other state.
    if (m_ctl->FTipoAcao() != ta_Inserindo) m_retratoNovo.reset();
    // The missing-field tint belongs to the save that failed: a cancel ends it.
    if (!m_ctl->Editando()) tiraTintas();
    const auto &a = m_ctl->Acoes();
    acNovo->setEnabled(a.Novo);
    acAlterar->setEnabled(a.Alterar);
    acExcluir->setEnabled(a.Excluir);
    acGravar->setEnabled(a.Gravar);
    acCancelar->setEnabled(a.Cancelar);
    acPrimeiro->setEnabled(a.Primeiro);
    acAnteriores10->setEnabled(a.Anteriores10);
    acAnterior->setEnabled(a.Anterior);
    acProximo->setEnabled(a.Proximo);
    acProximos10->setEnabled(a.Proximos10);
    acUltimo->setEnabled(a.Ultimo);
    // Panel 0 is not touched here: its message stays until another tip or message replaces it.
    sbPainel[1]->setText(m_ctl->TextoPosicao());
    sbPainel[2]->setText(m_ctl->TextoEstado());
}

// Actions with no key are skipped, so an empty sequence never matches; the first match in creation
// order wins.
QAction *TfrmTemplateCadastroCS::acaoDaTecla(const QKeySequence &k) const {
    for (QAction *a : m_acoes)
        if (!a->shortcut().isEmpty() && a->shortcut() == k) return a;
    return nullptr;
}

// Only Novo, Alterar, Excluir and Gravar: the keys whose refusal is reported instead of ignored.
QAction *TfrmTemplateCadastroCS::acaoDireito(const QKeySequence &k) const {
    for (QAction *a : {acNovo, acAlterar, acExcluir, acGravar})
        if (a->shortcut() == k) return a;
    return nullptr;
}

// A disabled action by its key: when the rights are why, the status bar says
// so; a key that only does not fit the state stays silent.
void TfrmTemplateCadastroCS::recusaSemDireito(QAction *a) {
    using Op = TTemplateCadastro::TOperacao;
    std::optional<Op> op;
    // Novo, Alterar and Excluir map to their operations; Gravar takes the operation the controller
    // says the save needs, and none means the key is dropped silently. TemDireito runs only for
    // what it reports; its result is not used.
    if (a == acNovo) op = Op::Inclusao;
    else if (a == acAlterar) op = Op::Alteracao;
    else if (a == acExcluir) op = Op::Exclusao;
    else op = m_ctl->OperacaoGravar();
    if (op) executa([this, op] { m_ctl->TemDireito(*op); });
}

void TfrmTemplateCadastroCS::SemPermissao(const QString &texto) { sbPainel[0]->setText(texto); }

void TfrmTemplateCadastroCS::acNovoExecute() {
    // The old snapshot is dropped first, so the one taken below belongs to this new record.
    m_retratoNovo.reset();
    executa([this] {
        m_ctl->Novo();
        if (m_ctl->FTipoAcao() == ta_Inserindo) MostraNovaChave(m_ctl->FNovaChave());
    });
    // Taken right after Novo so NovoIntocado answers even before the event loop runs; the queued
    // call below replaces it with the screen after the defaults are filled.
    guardaRetratoNovo();
    // The box the user stays in may have been emptied under the caret (F2
    // right after a save): what is typed next starts at its first place.
    const auto inicio = [this] {
        // CursorNoInicioSeVazia moves the caret only in a masked box holding no letter or digit; a
        // box with selected text is left alone.
        if (auto *l = qobject_cast<QLineEdit *>(focusWidget()); l && !l->hasSelectedText()) CursorNoInicioSeVazia(l);
    };
    inicio();
    // Windows fill their defaults in their own handlers of Novo, after this one.
    QMetaObject::invokeMethod(this, &TfrmTemplateCadastroCS::guardaRetratoNovo, Qt::QueuedConnection);
    // Runs after the queued snapshot, so a box the other Novo handlers refilled also gets its
    // caret placed.
    QTimer::singleShot(0, this, inicio);
}

void TfrmTemplateCadastroCS::guardaRetratoNovo() {
    // Nothing is stored outside an insert, so a Novo the controller refused leaves no snapshot.
    if (m_ctl && m_ctl->FTipoAcao() == ta_Inserindo) m_retratoNovo = retratoTela();
}

// True only when the screen matches the snapshot value for value, for example right after F2 with
// nothing typed.
bool TfrmTemplateCadastroCS::NovoIntocado() { return m_retratoNovo && *m_retratoNovo == retratoTela(); }

// One entry per control in findChildren order. The inner line edits of spin and editable combo
// boxes are found too, so their shown text counts. A combo adds its index before its text, so
// equal texts at different positions differ; a grid adds "rows x columns" and then each cell, e.g.
// "2x3" followed by six texts.
QStringList TfrmTemplateCadastroCS::retratoTela() const {
    QStringList r;
    for (const QWidget *w : findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<const QLineEdit *>(w)) r << l->text();
        else if (auto *p = qobject_cast<const QPlainTextEdit *>(w)) r << p->toPlainText();
        else if (auto *t = qobject_cast<const QTextEdit *>(w)) r << t->toPlainText();
        else if (auto *c = qobject_cast<const QComboBox *>(w)) r << QString::number(c->currentIndex()) + c->currentText();
        else if (auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
            r << QString::number(b->isChecked());
        else if (auto *v = qobject_cast<const QAbstractItemView *>(w); v && v->model()) {
            const QAbstractItemModel *m = v->model();
            r << QString::number(m->rowCount()) + u'x' + QString::number(m->columnCount());
            for (int i = 0; i < m->rowCount(); ++i)
                for (int j = 0; j < m->columnCount(); ++j) r << m->index(i, j).data().toString();
        }
    }
    return r;
}

void TfrmTemplateCadastroCS::MostraNovaChave(int chave) {
    // Shown only when the template generates the key and the number is positive; with no box bound
    // to FCampoAutoInc, Editor returns null and nothing is shown.
    if (m_bd->FTipoGeraAutoInc == 0 || chave <= 0) return;
    if (QWidget *e = Editor(m_bd->FCampoAutoInc)) DefineValorEditor(e, m_bd->FCampoAutoInc, chave);
}
void TfrmTemplateCadastroCS::acAlterarExecute() { executa([this] { m_ctl->Alterar(); }); }
void TfrmTemplateCadastroCS::acExcluirExecute() { executa([this] { m_ctl->Excluir(); }); }
void TfrmTemplateCadastroCS::acCancelarExecute() {
    // Read before Cancelar, which ends the insert.
    const bool novo = m_ctl && m_ctl->FTipoAcao() == ta_Inserindo;
    executa([this] { m_ctl->Cancelar(); });
    // A new record given up leaves the window empty: the user starts again
    // from its key, not from the box a check had sent him to.
    if (!novo || !m_ctl || m_ctl->FTipoAcao() == ta_Inserindo || !isAncestorOf(QApplication::focusWidget())) return;
    // The first enabled, visible key box in binding order takes the focus.
    for (QWidget *w : CaixasChave())
        if (w && w->isEnabled() && w->isVisible()) {
            w->setFocus();
            break;
        }
}
void TfrmTemplateCadastroCS::acConsultarExecute() { executa([this] { m_ctl->Consultar(); }); }

void TfrmTemplateCadastroCS::acGravarExecute() {
    // What the focused box holds passes its exit check first; a refusal
    // leaves the user on it.
    bool aceito = false;
    // A failed check stops the save before anything else happens.
    executa([&] { aceito = m_ctl->ConfirmaEdicaoFoco(); });
    if (!aceito) return;
    // Leaving the focused control commits what it holds (a grid's open
    // editor); its exit check has run already.
    QPointer<QWidget> f = QApplication::focusWidget();
    if (f && isAncestorOf(f)) {
        // While the focus is cleared, the exit checks that focus-out handlers call return true at
        // once instead of running again; the old value comes back when the block ends.
        const QScopedValueRollback<bool> suspende(m_saidasSuspensas, true);
        f->clearFocus();
        // Lets the focus change finish, so an open cell editor commits to its dataset before
        // Gravar reads it.
        ProcessaEventos();
    } else {
        // A focus outside this window is not given back after the save.
        f = nullptr;
    }
    // The focus is restored only when the save left no widget focused, the box still exists and
    // can take it.
    executa([this] { m_ctl->Gravar(); });
    // The user goes on where he was, unless a check sent him to its field.
    if (f && f->isEnabled() && f->isVisible() && !QApplication::focusWidget()) f->setFocus();
}

bool TfrmTemplateCadastroCS::ConfirmaEdicaoFoco() {
    // No box with a registered check around the focus means nothing to confirm.
    QWidget *caixa = caixaComSaida(focusWidget());
    return !caixa || ExecutaSaidaPendente(caixa);
}

bool TfrmTemplateCadastroCS::ExecutaSaidaPendente(QWidget *editor) {
    // Only a box edited since its last passing check runs it; the rest pass at once.
    return !m_saidaPendente.contains(editor) || ExecutaSaida(editor);
}

// Walks up from the focused widget, so the inner line edit of a spin or combo box finds the check
// registered on its owner; stops at the window.
QWidget *TfrmTemplateCadastroCS::caixaComSaida(QWidget *w) const {
    for (; w && w != this; w = w->parentWidget())
        if (m_saidas.contains(w)) return w;
    return nullptr;
}

void TfrmTemplateCadastroCS::RegistraSaida(QWidget *editor, std::function<bool()> saida) {
    // Registering again replaces the check. Only a line edit is marked pending here, by
    // textEdited, which user typing emits and setText does not; the event filter marks other boxes
    // on key presses.
    m_saidas.insert(editor, std::move(saida));
    if (auto *l = qobject_cast<QLineEdit *>(editor))
        connect(l, &QLineEdit::textEdited, this, [this, editor] { m_saidaPendente.insert(editor); });
}

bool TfrmTemplateCadastroCS::ExecutaSaida(QWidget *editor) {
    const auto it = m_saidas.constFind(editor);
    // One check at a time: a check that saves or moves the focus does not
    // start another.
    if (it == m_saidas.constEnd() || m_saidaRodando || m_saidasSuspensas) return true;
    // A key box the edit made read-only holds nothing new to check.
    if (m_chaveTravada.contains(editor)) return true;
    const QScopedValueRollback<bool> rodando(m_saidaRodando, true);
    // A copy is called, so a check that registers or replaces checks cannot destroy the function
    // while it runs.
    const std::function<bool()> saida = *it;
    const bool ok = saida();
    if (ok) m_saidaPendente.remove(editor);
    else m_saidaPendente.insert(editor);
    return ok;
}

bool TfrmTemplateCadastroCS::ExecutaAcaoPrincipal(const QString &nome) {
    // The own top window is tried first, then every top-level widget; this window itself is
    // skipped. Only a direct, enabled child action with that object name is triggered, and the
    // first found wins.
    QList<QWidget *> janelas{window()};
    janelas += QApplication::topLevelWidgets();
    for (QWidget *j : janelas) {
        if (j == this) continue;
        if (auto *a = j->findChild<QAction *>(nome, Qt::FindDirectChildrenOnly); a && a->isEnabled()) {
            a->trigger();
            return true;
        }
    }
    return false;
}

void TfrmTemplateCadastroCS::SomenteLeitura(QWidget *w, bool on) {
    // Only line and spin boxes become read-only; any other widget only changes its focus policy
    // and colour.
    if (auto *l = qobject_cast<QLineEdit *>(w)) l->setReadOnly(on);
    else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) s->setReadOnly(on);
    // Click focus takes the box out of the Tab order while read-only and puts it back after.
    w->setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
    // A box coloured by its own style sheet takes the read-only colour too.
    static const char *const folhaEditavel = "folhaEditavel";
    // The sheet is saved in "folhaEditavel" only when read-only starts and is restored when it
    // ends, so a sheet set while read-only is lost on restore.
    if (on && !w->styleSheet().isEmpty()) {
        w->setProperty(folhaEditavel, w->styleSheet());
        w->setStyleSheet(QString());
    } else if (!on && w->property(folhaEditavel).isValid()) {
        w->setStyleSheet(w->property(folhaEditavel).toString());
        w->setProperty(folhaEditavel, QVariant());
    }
    QPalette p = w->palette();
    // The Base colour comes from the application palette: the window colour when read-only, the
    // normal base otherwise.
    p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Window : QPalette::Base));
    w->setPalette(p);
}

void TfrmTemplateCadastroCS::PrimeiraLinhaAtual(QAbstractItemView *view) {
    // The row actions work on the current row without a click first.
    connect(view->model(), &QAbstractItemModel::modelReset, view, [view] {
        // The view must have its model when this is called; a reset to an empty model leaves no
        // current row.
        if (view->model()->rowCount() > 0) view->setCurrentIndex(view->model()->index(0, 0));
    });
}

void TfrmTemplateCadastroCS::OrdemTab(const QList<QWidget *> &ordem) {
    // Chains consecutive pairs: [a, b, c] makes a→b and b→c; fewer than two widgets changes
    // nothing.
    for (int i = 1; i < ordem.size(); ++i) QWidget::setTabOrder(ordem[i - 1], ordem[i]);
}

namespace {
// A click-only control that gets the focus another way (the window given
// back its focus, a box gone read-only) hands it on to the next box, so
// what is typed next never lands on it.
class TPassaFoco : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override {
        // A click leaves the focus where it went; any other reason hands it on.
        if (e->type() != QEvent::FocusIn || static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason) return false;
        QPointer<QWidget> w = static_cast<QWidget *>(o);
        // Deferred so the focus change finishes first; the QPointer and the context object drop
        // the call if the control is gone, and a control that lost the focus meanwhile is left
        // alone.
        QTimer::singleShot(0, w, [w] {
            if (!w || !w->hasFocus()) return;
            // The next Tab-focusable, enabled, visible widget without a focus proxy in the same
            // top window gets the focus; if none is found the focus stays.
            for (QWidget *n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
                if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled() && n->isVisible() && !n->focusProxy() &&
                    w->window()->isAncestorOf(n)) {
                    n->setFocus(Qt::TabFocusReason);
                    return;
                }
        });
        return false;
    }
};
} // namespace

void TfrmTemplateCadastroCS::SoClique(const QList<QWidget *> &controles) {
    for (QWidget *w : controles) {
        w->setFocusPolicy(Qt::ClickFocus);
        // The filter is a child of the control, so it is deleted with it.
        w->installEventFilter(new TPassaFoco(w));
    }
}

void TfrmTemplateCadastroCS::AtualizaTipoAcao() {
    if (m_ctl) m_ctl->AtualizaTipoAcao();
}

// Bound boxes whose column the dictionary marks as a key of the master table, in binding order;
// empty before Inicializa.
QList<QWidget *> TfrmTemplateCadastroCS::CaixasChave() const {
    QList<QWidget *> l;
    if (!m_bd) return l;
    for (const QString &c : m_ordemVinculos) {
        TCampos campo;
        if (m_bd->Dicionario().GetpFCampos(m_bd->GetNomeTabelaMestre(), c, campo) && SqlTemplate::EhChave(campo.TipoIndice))
            l << m_vinculos.value(c);
    }
    return l;
}

bool TfrmTemplateCadastroCS::ehCaixaChave(const QWidget *w) const {
    // The list is rebuilt each call; a widget inside a key box, such as a spin box's line edit,
    // counts as that box.
    const QList<QWidget *> caixas = CaixasChave();
    for (; w && w != this; w = w->parentWidget())
        if (caixas.contains(const_cast<QWidget *>(w))) return true;
    return false;
}

static bool ehCaixaTexto(const QWidget *w) { return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w); }

static bool somenteLeitura(const QWidget *w) {
    if (auto *l = qobject_cast<const QLineEdit *>(w)) return l->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w)) return s->isReadOnly();
    // Any other kind of widget counts as read-only when disabled.
    return !w->isEnabled();
}

// Only what the lock itself made read-only is given back: a box built
// read-only stays so.
void TfrmTemplateCadastroCS::TravaChave(bool on) {
    // The lock state is "m_chaveTravada not empty": locking when no box qualifies stays unlocked,
    // and the next lock call tries again.
    if (on == !m_chaveTravada.isEmpty()) return;
    static const char *const dicaEditavel = "dicaEditavel";
    if (!on) {
        // The entries are guarded pointers, so a box deleted while locked is skipped.
        for (QWidget *w : std::as_const(m_chaveTravada)) {
            if (!w) continue;
            // Text boxes go back through SomenteLeitura; other key controls are enabled again.
            ehCaixaTexto(w) ? SomenteLeitura(w, false) : w->setEnabled(true);
            w->setToolTip(w->property(dicaEditavel).toString());
            w->setProperty(dicaEditavel, QVariant());
        }
        m_chaveTravada.clear();
        if (sbPainel[0]->text() == MsgChaveTravada) sbPainel[0]->clear();
        return;
    }
    for (QWidget *w : CaixasChave()) {
        // Already read-only or disabled key boxes are left out, so unlocking never frees them.
        if (!w || somenteLeitura(w)) continue;
        ehCaixaTexto(w) ? SomenteLeitura(w, true) : w->setEnabled(false);
        // The box's own tooltip is kept in "dicaEditavel" and put back on unlock.
        w->setProperty(dicaEditavel, w->toolTip());
        w->setToolTip(MsgChaveTravada);
        m_chaveTravada << w;
    }
}

void TfrmTemplateCadastroCS::AbreHistorico() {
    // Does nothing before Inicializa; the history opens on the controller's current record index.
    if (!FTemplateBD()) return;
    TfrmHistoricoPrincipal::Abre(FTemplateBD(), Controle().FIndexDado(), this);
}

void TfrmTemplateCadastroCS::RelatorioCadastral() {
    if (!FTemplateBD()) return;
    // Opens the report modally for the master table alone.
    TfrmLocaliza::RelatorioModal({FTemplateBD()->GetNomeTabelaMestre()}, this);
}

// ---- binding ----

void TfrmTemplateCadastroCS::Vincula(QWidget *editor, const QString &coluna) {
    // Columns are upper-cased, so "codigo" and "CODIGO" are one binding. Binding a column again
    // keeps its first place in the order but uses the new editor; the old editor keeps its
    // "coluna" property.
    const QString c = coluna.toUpper();
    if (!m_vinculos.contains(c)) m_ordemVinculos << c;
    m_vinculos.insert(c, editor);
    editor->setProperty("coluna", c);
}

QVariant TfrmTemplateCadastroCS::ValorEditor(QWidget *w, const QString &) const {
    // TMoedaNula is tried before TEditorNulo, and both before the plain Qt types.
    if (auto *m = qobject_cast<TMoedaNula *>(w)) return m->ValorBanco();
    if (auto *n = qobject_cast<TEditorNulo *>(w)) return n->Valor();
    if (auto *l = qobject_cast<QLineEdit *>(w)) {
        const QString t = semMascara(l);
        // A blank line box reads as null, not as an empty string.
        return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
    }
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) return p->toPlainText();
    if (auto *t = qobject_cast<QTextEdit *>(w)) return t->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        const QStringList valores = c->property("valores").toStringList();
        // With "valores" the combo returns the entry at its index, e.g. ["F","J"] at index 1 gives
        // "J"; no selection gives null, and an index past the list gives an empty string.
        if (!valores.isEmpty()) return c->currentIndex() >= 0 ? QVariant(valores.value(c->currentIndex())) : QVariant();
        return c->currentText().isEmpty() ? QVariant() : QVariant(c->currentText());
    }
    if (auto *c = qobject_cast<QCheckBox *>(w)) {
        const QVariant sim = c->property("valorMarcado"), nao = c->property("valorDesmarcado");
        // Unchecked and checked default to "N" and "S" unless "valorMarcado" or "valorDesmarcado"
        // is set.
        return c->isChecked() ? (sim.isValid() ? sim : QVariant(QStringLiteral("S")))
                              : (nao.isValid() ? nao : QVariant(QStringLiteral("N")));
    }
    if (auto *d = qobject_cast<QDateEdit *>(w)) return d->date();
    if (auto *s = qobject_cast<QSpinBox *>(w)) return s->value();
    if (auto *s = qobject_cast<QDoubleSpinBox *>(w)) return s->value();
    // Any other widget carries its value in the "valor" property.
    return w->property("valor");
}

void TfrmTemplateCadastroCS::DefineValorEditor(QWidget *w, const QString &, const QVariant &v) {
    // Null becomes an empty text; line, combo and check boxes use the trimmed text, while memos
    // take the value untrimmed.
    const QString texto = v.isNull() ? QString() : v.toString().trimmed();
    if (auto *n = qobject_cast<TEditorNulo *>(w)) n->SetValor(v);
    else if (auto *l = qobject_cast<QLineEdit *>(w)) l->setText(texto);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) p->setPlainText(v.toString());
    else if (auto *t = qobject_cast<QTextEdit *>(w)) t->setPlainText(v.toString());
    else if (auto *c = qobject_cast<QComboBox *>(w)) {
        const QStringList valores = c->property("valores").toStringList();
        // With "valores" the text is looked up there; a value not found leaves an editable combo
        // showing the text and clears a non-editable one (index −1).
        const int i = valores.isEmpty() ? c->findText(texto) : int(valores.indexOf(texto));
        if (i < 0 && c->isEditable()) c->setEditText(texto);
        else c->setCurrentIndex(i);
    } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
        const QVariant sim = c->property("valorMarcado");
        // Checked only when the text equals "valorMarcado", or "S" when none is set.
        c->setChecked(texto == (sim.isValid() ? sim.toString() : QStringLiteral("S")));
    } else if (auto *d = qobject_cast<QDateEdit *>(w)) d->setDate(v.toDate());
    else if (auto *s = qobject_cast<QSpinBox *>(w)) s->setValue(v.toInt());
    else if (auto *s = qobject_cast<QDoubleSpinBox *>(w)) s->setValue(v.toDouble());
    else w->setProperty("valor", v);
}

TDetalheDataset *TfrmTemplateCadastroCS::AdicionaDetalhe(QTableView *view, const QString &tabela,
                                                         const QStringList &colunas, const QStringList &titulos,
                                                         const QString &campoAutoInc, int posicaoDetalhe) {
    // The dataset is a child of the window; a null view gives a dataset with no grid, and
    // LimpaTela then always clears it.
    auto *d = new TDetalheDataset(tabela, colunas, this);
    if (!titulos.isEmpty()) d->SetTitulos(titulos);
    d->CampoAutoInc = campoAutoInc;
    d->PosicaoDetalhe = posicaoDetalhe;
    d->DetalheFiltroExcluido(true);
    if (view) {
        view->setModel(d);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->setVisible(false);
        LarguraDosTitulos(view);
        PrimeiraLinhaAtual(view);
    }
    // A row typed or changed in the grid edits the record.
    connect(d, &QAbstractItemModel::rowsInserted, this, [this] { AtualizaTipoAcao(); Atualiza(); });
    connect(d, &QAbstractItemModel::dataChanged, this, [this] { AtualizaTipoAcao(); Atualiza(); });
    m_detalhes << d;
    m_viewsDetalhe.insert(d, view);
    return d;
}

void TfrmTemplateCadastroCS::DetalheExcluirTela(QTableView *view) {
    auto *d = qobject_cast<TDetalheDataset *>(view->model());
    // Without a current row nothing is removed.
    if (!d || !view->currentIndex().isValid()) return;
    d->DetalheExcluirTela(view->currentIndex().row());
    AtualizaTipoAcao();
}

void TfrmTemplateCadastroCS::MostraRegistro(int index) {
    // Each bound editor gets the object's column value in binding order, then each detail loads
    // the object's rows of its table.
    TDadosObj *o = m_bd->FLista.GetObject(index);
    for (const QString &c : m_ordemVinculos) DefineValorEditor(m_vinculos.value(c), c, o->GetValueCampo(c));
    for (TDetalheDataset *d : m_detalhes) d->Carrega(o->Detalhe(d->Tabela()));
}

void TfrmTemplateCadastroCS::EnviaRegistro() {
    const bool inserindo = m_ctl->FTipoAcao() == ta_Inserindo;
    TDadosObj *o = m_ctl->RegistroParaEnviar();
    const QString chave = m_bd->FCampoAutoInc.toUpper();
    for (const QString &c : m_ordemVinculos) {
        QWidget *w = m_vinculos.value(c);
        QVariant v = ValorEditor(w, c);
        // Only while inserting with a generated key does the typed key pass through the
        // controller's VerificaCodigo before it is stored.
        if (inserindo && c == chave && m_bd->FTipoGeraAutoInc != 0) v = m_ctl->VerificaCodigo(v.toString());
        o->SetValueCampo(c, v);
    }
    // Details are sent after the bound columns, with the template's current index and the master
    // table name.
    for (TDetalheDataset *d : m_detalhes) d->Envia(*m_bd, m_bd->FIndex, m_bd->GetNomeTabelaMestre());
}

// ---- control conventions ----

void TfrmTemplateCadastroCS::limpa(QWidget *pai) {
    // Walks direct children recursively; separate windows and their contents are skipped.
    for (QObject *o : pai->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow()) continue;
        if (!ehEditor(w)) {
            limpa(w);
            continue;
        }
        // A tag −2 editor keeps its value.
        if (Tags::Tag(w) == Tags::NuncaLimpa) continue;
        if (auto *l = qobject_cast<QLineEdit *>(w)) l->clear();
        else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) p->clear();
        else if (auto *t = qobject_cast<QTextEdit *>(w)) t->clear();
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Index −1 leaves a non-editable combo with no choice; an editable one also loses its
            // typed text.
            c->setCurrentIndex(-1);
            if (c->isEditable()) c->clearEditText();
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) c->setChecked(false);
        else if (auto *s = qobject_cast<QSpinBox *>(w)) s->setValue(s->minimum());
        else if (auto *s = qobject_cast<QDoubleSpinBox *>(w)) s->setValue(s->minimum());
    }
}

// The edit, date, combo, memo, button and grid controls of the window (the
// kinds the lock acts on), then the Alterar and Excluir actions.
void TfrmTemplateCadastroCS::BloqueiaParaFiscalSemPermissao(bool on) {
    // Enables or disables every matching control, including ones that were disabled for other
    // reasons; tool buttons and check boxes are not touched.
    for (QWidget *w : findChildren<QWidget *>()) {
        const bool alvo = qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                          qobject_cast<QComboBox *>(w) || qobject_cast<QTextEdit *>(w) ||
                          qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                          (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QToolButton *>(w) &&
                           !qobject_cast<QCheckBox *>(w));
        // Line edits inside spin/combo boxes follow their owner.
        if (!alvo || (qobject_cast<QLineEdit *>(w) && (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) ||
                                                        qobject_cast<QComboBox *>(w->parentWidget()))))
            continue;
        w->setEnabled(on);
    }
    // The next Atualiza sets Alterar and Excluir again from the controller.
    acAlterar->setEnabled(on);
    acExcluir->setEnabled(on);
}

void TfrmTemplateCadastroCS::LimpaTela() {
    limpa(this);
    for (TDetalheDataset *d : m_detalhes) {
        QTableView *v = m_viewsDetalhe.value(d);
        // A detail whose grid is tagged −2 keeps its rows.
        if (!v || Tags::Tag(v) != Tags::NuncaLimpa) d->Limpa();
    }
}

void TfrmTemplateCadastroCS::Habilitar(bool on) {
    for (QWidget *w : findChildren<QWidget *>()) {
        // Only tag 100 widgets change; a grid keeps its enabled state and switches its edit
        // triggers and its dataset's read-only flag instead.
        if (Tags::Tag(w) != Tags::Habilita) continue;
        if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
            v->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
            if (auto *d = qobject_cast<TDetalheDataset *>(v->model())) d->SetSomenteLeitura(!on);
        } else {
            w->setEnabled(on);
        }
    }
}

bool TfrmTemplateCadastroCS::ehEditorVazio(QWidget *w) const {
    // A check box never counts as empty, so it is never listed as missing; a spin box is empty
    // when its shown text is blank.
    if (auto *n = qobject_cast<TEditorNulo *>(w)) return n->Vazio();
    if (auto *l = qobject_cast<QLineEdit *>(w)) return semMascara(l).trimmed().isEmpty();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) return p->toPlainText().trimmed().isEmpty();
    if (auto *t = qobject_cast<QTextEdit *>(w)) return t->toPlainText().trimmed().isEmpty();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText().trimmed().isEmpty();
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) return s->text().trimmed().isEmpty();
    return false;
}

QList<QWidget *> TfrmTemplateCadastroCS::pintaObrigatorios() {
    QList<QWidget *> vazios;
    const QPalette base = QApplication::palette();
    for (QWidget *w : findChildren<QWidget *>()) {
        // Grids are left out even when tagged required.
        if (!Tags::EhObrigatorio(w) || !ehEditor(w) || qobject_cast<QAbstractItemView *>(w)) continue;
        const bool v = ehEditorVazio(w);
        QPalette p = w->palette();
        // Empty required boxes take the tooltip base colour and filled ones the normal base, so a
        // second call also clears boxes filled since the first.
        p.setColor(QPalette::Base, base.color(v ? QPalette::ToolTipBase : QPalette::Base));
        w->setPalette(p);
        if (v) vazios << w;
    }
    // The empty boxes come in findChildren order.
    return vazios;
}

void TfrmTemplateCadastroCS::tiraTintas() {
    const QPalette base = QApplication::palette();
    for (QWidget *w : findChildren<QWidget *>()) {
        // Only boxes still holding the tint are repainted.
        if (!Tags::EhObrigatorio(w) ||
            w->palette().color(QPalette::Base) != base.color(QPalette::ToolTipBase))
            continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Base, base.color(QPalette::Base));
        w->setPalette(p);
    }
}

// True when at least one required box is empty.
bool TfrmTemplateCadastroCS::VerificaCamposObrigatorios() { return !pintaObrigatorios().isEmpty(); }

QStringList TfrmTemplateCadastroCS::CamposObrigatoriosVazios() {
    QStringList l;
    // The same pass tints the boxes and names them for the message.
    for (QWidget *w : pintaObrigatorios()) l << RotuloDe(w);
    return l;
}

QString TfrmTemplateCadastroCS::RotuloDe(QWidget *w) const {
    // "rotulo" wins; then the text of a label whose buddy is the box, e.g. "&Código:" gives
    // "Código"; then the accessible name; then the object name.
    const QString r = w->property("rotulo").toString();
    if (!r.isEmpty()) return r;
    for (QLabel *l : findChildren<QLabel *>())
        if (l->buddy() == w) {
            QString t = l->text();
            t.remove(u'&');
            t = t.trimmed();
            while (t.endsWith(u':')) t.chop(1);
            return t.trimmed();
        }
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    return w->objectName();
}

void TfrmTemplateCadastroCS::ExitBuscaDadosCampoCodigo(QWidget *editor) {
    // The "buscandoCodigo" flag stops the lookup from starting again while it runs, for example
    // when it moves the focus back to the box.
    if (!m_ctl || editor->property("buscandoCodigo").toBool()) return;
    editor->setProperty("buscandoCodigo", true);
    const QString coluna = editor->property("coluna").toString();
    // Read before the lookup, which may change the screen.
    const QVariant digitado = ValorEditor(editor, coluna);
    executa([&] {
        if (m_ctl->ExitBuscaDadosCampoCodigo(digitado.toString())) {
            // A true result sends the user back to the box.
            if (editor->isEnabled() && editor->isVisible()) editor->setFocus();
        } else if (m_ctl->FTipoAcao() == ta_Inserindo) {
            // Otherwise, while inserting, the typed code is put back in the box.
            DefineValorEditor(editor, coluna, digitado);
        }
    });
    editor->setProperty("buscandoCodigo", false);
}

// ---- keys, events ----

void CursorNoInicioSeVazia(QLineEdit *e) {
    const QString t = e->text();
    // A masked box whose text has no letter or digit, e.g. "  /  /    " of a date mask, gets the
    // caret at position 0.
    if (!e->inputMask().isEmpty() && std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        e->setCursorPosition(0);
}

void TfrmTemplateCadastroCS::InstalaTeclas(QWidget *w) {
    // Gives widgets a window builds after its first show the same handling that showEvent's single
    // pass gave the others.
    instala(w);
    for (QWidget *c : w->findChildren<QWidget *>()) instala(c);
}

// A code box: bound to a key or whole-number column of the record, or named
// as the windows name their code boxes ("ceCodIBGE", "ceCadPrestServ").
bool TfrmTemplateCadastroCS::ehCaixaCodigo(const QLineEdit *l) const {
    const QString nome = l->objectName();
    // "ceCodIBGE" qualifies by name; "cep" does not, as its third character is lower case.
    if (nome.size() > 2 && nome.startsWith(QLatin1String("ce")) && nome.at(2).isUpper()) return true;
    const QString coluna = l->property("coluna").toString();
    return !coluna.isEmpty() && m_bd && ColunaDeCodigo(*m_bd, coluna);
}

void TfrmTemplateCadastroCS::instala(QWidget *w) {
    // The "tintaObrigatorio" and "escolhaEdita" properties below keep a second call on the same
    // widget from connecting its handlers twice.
    w->installEventFilter(this);
    if (auto *l = qobject_cast<QLineEdit *>(w)) FiltraControles(l);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) FiltraControles(p);
    else if (auto *t = qobject_cast<QTextEdit *>(w)) FiltraControles(t);
    // Code boxes select their text on entry, so a new code replaces the old one.
    if (auto *l = qobject_cast<QLineEdit *>(w); l && ehCaixaCodigo(l)) SelecionaAoEntrar(l);
    // A required box that was painted empty loses the tint once filled, not at the next save.
    if (Tags::EhObrigatorio(w) && ehEditor(w) && !qobject_cast<QAbstractItemView *>(w) &&
        !w->property("tintaObrigatorio").toBool()) {
        w->setProperty("tintaObrigatorio", true);
        const auto tira = [this, w] {
            const QPalette base = QApplication::palette();
            // Only a tinted box loses the tint, and only once it is no longer empty.
            if (w->palette().color(QPalette::Base) != base.color(QPalette::ToolTipBase) || ehEditorVazio(w)) return;
            QPalette p = w->palette();
            p.setColor(QPalette::Base, base.color(QPalette::Base));
            w->setPalette(p);
        };
        if (auto *l = qobject_cast<QLineEdit *>(w)) connect(l, &QLineEdit::textChanged, this, tira);
        else if (auto *c = qobject_cast<QComboBox *>(w)) connect(c, &QComboBox::currentTextChanged, this, tira);
        else if (auto *pt = qobject_cast<QPlainTextEdit *>(w)) connect(pt, &QPlainTextEdit::textChanged, this, tira);
        else if (auto *t = qobject_cast<QTextEdit *>(w)) connect(t, &QTextEdit::textChanged, this, tira);
        else if (auto *le = w->findChild<QLineEdit *>()) connect(le, &QLineEdit::textChanged, this, tira);
    }
    // A choice from a list with the mouse edits the record as a typed key does.
    if (auto *c = qobject_cast<QComboBox *>(w); c && !dentroDeGrade(c) && !c->property("escolhaEdita").toBool()) {
        c->setProperty("escolhaEdita", true);
        connect(c, &QComboBox::activated, this, [this, c] {
            // In Consultar, a choice in a key combo looks a record up instead of starting an edit,
            // so only the display is refreshed.
            if (!(m_ctl && m_ctl->FTipoAcao() == ta_Consultando && ehCaixaChave(c))) AtualizaTipoAcao();
            Atualiza();
        });
    }
}

void TfrmTemplateCadastroCS::showEvent(QShowEvent *e) {
    // Runs once, on the first show, when the subclass has built all its controls.
    if (!m_teclasInstaladas) {
        m_teclasInstaladas = true;
        for (QWidget *c : findChildren<QWidget *>()) {
            instala(c);
            // Boxes built read-only look it and leave the Tab order (not the
            // inner edits of spin, date and list boxes).
            if (auto *l = qobject_cast<QLineEdit *>(c); l && l->isReadOnly() &&
                !qobject_cast<QAbstractSpinBox *>(l->parentWidget()) && !qobject_cast<QComboBox *>(l->parentWidget()))
                SomenteLeitura(l, true);
        }
        // An empty title is taken from the dictionary description of the master table.
        if (windowTitle().isEmpty() && m_bd)
            if (const TTabelas *t = m_bd->Dicionario().Tabela(m_bd->GetNomeTabelaMestre())) setWindowTitle(t->DescTabela);
    }
    TfrmTemplateGeral::showEvent(e);
}

bool TfrmTemplateCadastroCS::eventFilter(QObject *o, QEvent *e) {
    // An empty masked box the window puts the focus into takes the digits
    // typed next from its start (a click places the caret itself).
    if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() != Qt::MouseFocusReason)
        if (auto *l = qobject_cast<QLineEdit *>(o)) CursorNoInicioSeVazia(l);
    // The wheel over a list or a spin box rolls the page past it: it does
    // not change the value under the mouse.
    if (e->type() == QEvent::Wheel && (qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o)) &&
        !dentroDeGrade(static_cast<QWidget *>(o))) {
        // The event goes to the vertical bar of the first scroll area above the control; it is
        // consumed even when there is none, so the value never changes.
        for (QWidget *p = static_cast<QWidget *>(o)->parentWidget(); p && p != this; p = p->parentWidget())
            if (auto *a = qobject_cast<QAbstractScrollArea *>(p)) {
                QApplication::sendEvent(a->verticalScrollBar(), e);
                break;
            }
        return true;
    }
    // Status tips sent to the window go to panel 0 instead of a status bar of their own.
    if (e->type() == QEvent::StatusTip && o == this) {
        sbPainel[0]->setText(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    // Accepting a shortcut override hands the key to the focused widget as a key press and keeps
    // it from the shortcuts; ignoring it lets the shortcut system run the action.
    if (e->type() == QEvent::ShortcutOverride) {
        const QKeySequence k(static_cast<QKeyEvent *>(e)->keyCombination());
        // The MDI frame holds Ctrl+F4 too, and two owners of one key make
        // both dead: the key comes to the window as a plain key press.
        if (k == acFechar->shortcut()) {
            e->accept();
            return true;
        }
        // A refused F2..F5 comes to the window as a key press, which says why.
        if (QAction *a = acaoDireito(k); a && !a->isEnabled()) {
            e->accept();
            return true;
        }
        if (teclaDoTexto(o, static_cast<QKeyEvent *>(e))) {
            e->accept();
            return true;
        }
        // The window's keys win over a line edit's own use of them (Ctrl+Home
        // there moves the cursor).
        if (acaoDaTecla(k)) {
            e->ignore();
            return true;
        }
    }
    // Other events, keys before Inicializa and the memo's own Ctrl keys go straight to the base
    // filter.
    if (e->type() != QEvent::KeyPress || !m_ctl || teclaDoTexto(o, static_cast<QKeyEvent *>(e)))
        return TfrmTemplateGeral::eventFilter(o, e);
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || w == this) return TfrmTemplateGeral::eventFilter(o, e);
    auto *k = static_cast<QKeyEvent *>(e);
    const auto mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Ctrl+F4, kept from the shortcuts above, closes the window here.
    if (QKeySequence(k->keyCombination()) == acFechar->shortcut()) {
        acFechar->trigger();
        return true;
    }
    if (QAction *a = acaoDireito(QKeySequence(k->keyCombination())); a && !a->isEnabled()) {
        // Reports the missing right for a disabled F2..F5 and swallows the key.
        recusaSemDireito(a);
        return true;
    }
    // A window key that does nothing now (Ctrl+End with no record) is not
    // the box's key either: a list would jump to its last entry.
    if (QAction *a = acaoDaTecla(QKeySequence(k->keyCombination())); a && !a->isEnabled()) return true;
    // Enter with Shift still counts; Ctrl, Alt or Meta with it does not.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !mods) {
        if (memoComEnter(w)) {
            // A new line in a memo edits the record; the memo still gets the key.
            AtualizaTipoAcao();
            return false;
        }
        // Grids and buttons keep Enter for themselves.
        if (dentroDeGrade(w) || qobject_cast<QAbstractButton *>(w)) return false;
        // Enter moves on, like Tab.
        for (QWidget *n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
            if (isAncestorOf(n) && (n->focusPolicy() & Qt::TabFocus) && n->isEnabled() && n->isVisible() &&
                !n->focusProxy()) {
                n->setFocus(Qt::TabFocusReason);
                break;
            }
        // The key is swallowed even when no next control was found.
        return true;
    }
    // An edit is Delete or a printable character or Backspace with no Ctrl, Alt or Meta (Shift
    // allowed); Escape and Tab never count.
    const bool edita = (k->key() == Qt::Key_Delete && !mods) ||
                       (!mods && k->key() != Qt::Key_Escape && k->key() != Qt::Key_Tab &&
                        k->key() != Qt::Key_Backtab && !k->text().isEmpty() &&
                        (k->text().at(0).isPrint() || k->key() == Qt::Key_Backspace));
    // Typing into the key the edit locked says why nothing happens.
    if (edita && std::any_of(m_chaveTravada.cbegin(), m_chaveTravada.cend(),
                             [w](const QPointer<QWidget> &c) { return c && (c == w || c->isAncestorOf(w)); }))
        sbPainel[0]->setText(MsgChaveTravada);
    // Keys on controls that take no typing, outside grids, never start an edit.
    if (!aceitaDigitacao(w) && !dentroDeGrade(w)) return TfrmTemplateGeral::eventFilter(o, e);
    // A key typed over the record shown looks another one up when its box is
    // left: the record shown is not changed by it.
    if (edita && m_ctl->FTipoAcao() == ta_Consultando && ehCaixaChave(w)) {
        // The box is marked so its check runs the lookup when it is left.
        if (QWidget *c = caixaComSaida(w)) m_saidaPendente.insert(c);
        return TfrmTemplateGeral::eventFilter(o, e);
    }
    if (edita) {
        // Whether the record was already being edited before this key.
        const bool antes = m_ctl->Editando();
        AtualizaTipoAcao();
        // The change was refused (a transmitted note kept as it was): the key
        // does not reach the box either.
        if (!antes && !m_ctl->Editando()) {
            // The key is swallowed and the display refreshed.
            Atualiza();
            return true;
        }
        // The edited box's exit check is now pending.
        if (QWidget *c = caixaComSaida(w)) m_saidaPendente.insert(c);
    }
    // Any key reaching this point refreshes the actions and panels, arrows included.
    Atualiza();
    return TfrmTemplateGeral::eventFilter(o, e);
}

bool TfrmTemplateCadastroCS::event(QEvent *e) {
    if (e->type() == QEvent::StatusTip) {
        // Status tips reaching the window itself also end in panel 0.
        sbPainel[0]->setText(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return TfrmTemplateGeral::event(e);
}

std::optional<QList<TParametros>> TfrmTemplateCadastroCS::ParametrosRel() const {
    // No parameters before Inicializa.
    return m_ctl ? m_ctl->ParametrosRel() : std::nullopt;
}

void TfrmTemplateCadastroCS::closeEvent(QCloseEvent *e) {
    // The question is asked once: after it passes, m_fechando lets every later close event through
    // without asking again.
    if (m_ctl && !m_fechando) {
        bool pode = true;
        executa([&] { pode = m_ctl->PodeFechar(); });
        if (!pode) {
            e->ignore();
            return;
        }
    }
    m_fechando = true;
    // The queued call closes the MDI frame after this event returns, not from inside it.
    TfrmTemplateGeral::closeEvent(e);
    // Closed from inside (Esc, Fechar): the MDI frame goes with it.
    if (auto *s = qobject_cast<QMdiSubWindow *>(parentWidget())) QMetaObject::invokeMethod(s, &QWidget::close, Qt::QueuedConnection);
}
