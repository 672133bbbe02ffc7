/*
 * Gives every descendant window one frame: a zero-margin layout, a hidden top bar with its own
 * minimise, maximise and close buttons, and a body layout for the descendant's widgets. It also
 * adds an invisible cancel button that Esc presses and an Alt+F12 shortcut that shows the object
 * name. Placement is read from CONFIGTELA.INI once, on the first show, and written back on every
 * hide that is not a minimise. A window inside an MDI frame does not move itself: it hands its
 * stored frame to ColocaNaArea through the kMolduraGuardada and kMolduraMaximizada properties.
 */
#include "templategeralwindow.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/rotinasjanela.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// Resolved on each call; each save or restore opens the file anew through TIniFile.
static QString arquivoTela() { return AppPaths::file(QStringLiteral("CONFIGTELA.INI")); }

TfrmTemplateGeral::TfrmTemplateGeral(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTemplateGeral"));
    // Minimise and context-help buttons are added to the flags QDialog already has.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    GPanelBarraSuperior = new QFrame(this);
    GPanelBarraSuperior->setObjectName(QStringLiteral("GPanelBarraSuperior"));
    // 18 pixels high; it is hidden below, so it shows only when a descendant shows it.
    GPanelBarraSuperior->setFixedHeight(18);
    GPanelBarraSuperior->setStyleSheet(QStringLiteral(
        "#GPanelBarraSuperior { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e0e0e0, stop:1 #a0a0a0); }"));
    auto *barra = new QHBoxLayout(GPanelBarraSuperior);
    barra->setContentsMargins(0, 0, 0, 0);
    barra->addStretch();
    GPanelBotoesSistema = new QWidget(GPanelBarraSuperior);
    GPanelBotoesSistema->setObjectName(QStringLiteral("GPanelBotoesSistema"));
    auto *botoes = new QHBoxLayout(GPanelBotoesSistema);
    botoes->setContentsMargins(0, 0, 0, 0);
    botoes->setSpacing(0);
    auto botao = [&](const char *nome, const QString &texto) {
        auto *b = new QToolButton(GPanelBotoesSistema);
        b->setObjectName(QLatin1String(nome));
        b->setText(texto);
        b->setAutoRaise(true);
        botoes->addWidget(b);
        return b;
    };
    btnGeralMinimizar = botao("btnGeralMinimizar", QStringLiteral("_"));
    // Starts hidden: when the bar is shown, only maximise and close appear.
    btnGeralMinimizar->setVisible(false);
    btnGeralMaximizar = botao("btnGeralMaximizar", QStringLiteral("□"));
    btnGeralFechar = botao("btnGeralFechar", QStringLiteral("X"));
    barra->addWidget(GPanelBotoesSistema);
    raiz->addWidget(GPanelBarraSuperior);
    GPanelBarraSuperior->hide();
    // The filter lets eventFilter see the bar's presses and moves for dragging.
    GPanelBarraSuperior->installEventFilter(this);

    m_corpo = new QVBoxLayout;
    // Stretch 1: the body takes all the height the bar does not.
    raiz->addLayout(m_corpo, 1);

    // The cancel button: 1 x 1 pixel in the corner, outside the tab order.
    BtnEsc = new QPushButton(this);
    BtnEsc->setObjectName(QStringLiteral("BtnEsc"));
    BtnEsc->setGeometry(0, 0, 1, 1);
    BtnEsc->setFocusPolicy(Qt::NoFocus);
    BtnEsc->setAutoDefault(false);
    BtnEsc->setFlat(true);
    // keyPressEvent sends Esc here, so whatever is connected to clicked is what Esc does; by
    // default it is close().
    connect(BtnEsc, &QPushButton::clicked, this, &QWidget::close);
    auto *nome = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F12), this);
    // Fires only while the focus is in this window or its children, so open windows do not compete
    // for the key.
    nome->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nome, &QShortcut::activated, this, [this] { prompt().information(objectName()); });

    connect(btnGeralFechar, &QToolButton::clicked, this, &QWidget::close);
    connect(btnGeralMinimizar, &QToolButton::clicked, this, &QWidget::showMinimized);
    // A maximised or minimised window goes back to normal; a normal one maximises.
    connect(btnGeralMaximizar, &QToolButton::clicked, this, [this] {
        if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) showNormal();
        else showMaximized();
    });
}

TfrmTemplateGeral::~TfrmTemplateGeral() = default;

// Esc comes here only when no control used it: an open drop-down (a list, a
// calendar) takes it and closes itself alone.
void TfrmTemplateGeral::keyPressEvent(QKeyEvent *e) {
    // Only a bare Esc is taken; an Esc with a modifier goes on to QDialog's own handling.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        BtnEsc->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmTemplateGeral::RestauraPosicao() {
    TIniFile ini(arquivoTela());
    const QString s = QString::fromLatin1(metaObject()->className());
    // Without a section the window keeps the geometry it was built with; the current width, height
    // and position are the defaults for missing keys.
    if (!ini.SectionExists(s)) return;
    const int w = ini.ReadInteger(s, QStringLiteral("Width"), width());
    const int h = ini.ReadInteger(s, QStringLiteral("Height"), height());
    const int l = ini.ReadInteger(s, QStringLiteral("Left"), x());
    const int t = ini.ReadInteger(s, QStringLiteral("Top"), y());
    // 2 is the value SalvaPosicao writes for maximised; any other value reads as normal.
    const bool maximizada = ini.ReadInteger(s, QStringLiteral("State"), 0) == 2;
    if (qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // In the work area the place kept is the frame's: whoever put the
        // window there applies it, within the area.
        if (w > 0 && h > 0) setProperty(kMolduraGuardada, QRect(l, t, w, h));
        setProperty(kMolduraMaximizada, maximizada);
        return;
    }
    if (w > 0 && h > 0) resize(w, h);   // a maximised child stored no size of its own
    move(l, t);
    if (maximizada) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmTemplateGeral::SalvaPosicao() {
    TIniFile ini(arquivoTela());
    ini.setDeferWrites(true);
    const QString s = QString::fromLatin1(metaObject()->className());
    auto *moldura = qobject_cast<QMdiSubWindow *>(parentWidget());
    // A minimised frame's geometry is its icon's; returning keeps the last normal placement in the
    // file.
    if (moldura && moldura->isMinimized()) return;
    const bool maximizada = moldura ? moldura->isMaximized() : bool(windowState() & Qt::WindowMaximized);
    // A maximised frame tells nothing of its normal place: the one kept stays.
    if (!moldura || !maximizada) {
        // A frame's geometry is in the work area's coordinates. A top-level window that is
        // maximised saves normalGeometry(), so a restore gets its size from before maximising.
        const QRect g = moldura ? moldura->geometry() : maximizada ? normalGeometry() : geometry();
        ini.WriteInteger(s, QStringLiteral("Left"), g.x());
        ini.WriteInteger(s, QStringLiteral("Top"), g.y());
        ini.WriteInteger(s, QStringLiteral("Width"), g.width());
        ini.WriteInteger(s, QStringLiteral("Height"), g.height());
    }
    // Written even when the size was not, so the next restore maximises again.
    ini.WriteInteger(s, QStringLiteral("State"), maximizada ? 2 : 0);
    ini.UpdateFile();
}

void TfrmTemplateGeral::showEvent(QShowEvent *e) {
    // Only the first show restores, so later shows keep where the user left the window. The flag
    // also stops hideEvent from saving defaults over the file before any restore.
    if (!m_restaurada) {
        m_restaurada = true;
        // Runs before QDialog::showEvent, so the properties are set while the window is first
        // shown.
        RestauraPosicao();
    }
    QDialog::showEvent(e);
}

void TfrmTemplateGeral::hideEvent(QHideEvent *e) {
    // A hide while minimised saves nothing, since a minimised geometry is no placement.
    if (m_restaurada && !(windowState() & Qt::WindowMinimized)) SalvaPosicao();
    QDialog::hideEvent(e);
}

// Dragging the top bar moves the window.
bool TfrmTemplateGeral::eventFilter(QObject *o, QEvent *e) {
    if (o == GPanelBarraSuperior) {
        if (e->type() == QEvent::MouseButtonPress) {
            // The press's offset from the frame's corner: a press at (500, 300) with the frame at
            // (400, 250) stores (100, 50).
            m_arrasto = static_cast<QMouseEvent *>(e)->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent *>(e)->buttons() & Qt::LeftButton)) {
            // Each move keeps that offset: with the cursor at (520, 310) the window moves to (420,
            // 260).
            move(static_cast<QMouseEvent *>(e)->globalPosition().toPoint() - m_arrasto);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
