/*
 * Builds the MDI main window: a work area that can paint a wallpaper, actions made from the
 * AcoesPrincipal table plus permission flags, menus hung from a row of tool buttons, a task bar,
 * and a status bar with a clock. Inicializa runs the registered extensions and then the start-up
 * login; after a successful one a single-shot timer runs the version check two seconds later. Each
 * login ends in AplicaDireitos, which enables the actions from the user's rights. Triggered
 * actions go through executa, which handles the window commands itself and opens other windows
 * through RegistroJanelas in the mode their row names. Closing asks, offers a backup and closes
 * the children, any of which can keep the program open.
 */
#include "principalwindow.h"
#include "backupjanela.h"
#include "foundation/support/sessao.h"
#include "shell/executasql.h"
#include "loginwindow.h"
#include "atualizacaojanela.h"
#include "registrojanelas.h"
#include "fundotela.h"
#include "shell/acoesprincipal.h"
#include "shell/configfundo.h"
#include "shell/direitos.h"
#include "shell/enderecoweb.h"
#include "foundation/backupdados.h"
#include "foundation/support/apppaths.h"
#include "foundation/rotinasprograma.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/ui/sobrewindow.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

// When set, runs the login dialog in place of exec and returns its result code.
std::function<int(TfrmLogin &)> TfrmPrincipal::ExecutorLogin;
// Points at the live main window; set in the constructor and cleared in the destructor.
TfrmPrincipal *frmPrincipal = nullptr;

namespace {
const char *const kConfirmaSaida = "Confirma a saída do sistema?";
const char *const kBackupSaida = "Deseja efetuar o Backup antes de Sair do Sistema?";
const char *const kErroAjuda = "Houveram problemas ao abrir arquivo que está em:\r\n";
const char *const kErroFundo = "Não é possível configurar o fundo de tela!";

QString S(const char *t) { return QString::fromUtf8(t); }

// A function-local static, so extensions registered before any window exists are kept; all of them
// run on each Inicializa.
QList<std::function<void(TfrmPrincipal &)>> &extensoes() {
    static QList<std::function<void(TfrmPrincipal &)>> e;
    return e;
}
} // namespace

// ---- wallpaper ----

void TMdiFundo::setFundo(const TFundo &f) {
    m_fundo = f;
    viewport()->update();
}

void TMdiFundo::paintEvent(QPaintEvent *e) {
    QMdiArea::paintEvent(e);
    // Nothing is drawn over the plain background when the wallpaper is off or its image did not
    // load.
    if (!m_fundo.Ativo || m_fundo.Imagem.isNull()) return;
    QPainter p(viewport());
    const QRect r = viewport()->rect();
    const QPixmap &img = m_fundo.Imagem;
    const QString &m = m_fundo.Modo;
    if (m == QLatin1String("wpTile")) {
        p.drawTiledPixmap(r, img);
        return;
    }
    if (m == QLatin1String("wpStretch")) {
        p.drawPixmap(r, img);
        return;
    }
    // Any mode other than tile or stretch draws the image once, at the place PosicaoFundo computes
    // from the mode and the two sizes.
    p.drawPixmap(PosicaoFundo(m, r.size(), img.size()), img);
}

// ---- window ----

TfrmPrincipal::TfrmPrincipal(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setProperty("tag", 1);
    m_area = new TMdiFundo(this);
    m_area->setObjectName(QStringLiteral("MDIWallpaper1"));
    m_area->setBackground(Qt::white);
    setCentralWidget(m_area);
    setMdiArea(m_area);
    // false reads the stored setting instead of saving one.
    ConfigTelaFundo(false);

    criaAcoes();
    // Permission flags are appended after the main actions, so Acao finds the main action first
    // when a name repeats.
    CriaActionsDoSistema(false);
    // Menus need the actions, and the bars need the menus.
    criaMenus();
    criaBarras();

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("fcStatusBar1"));
    m_lbDataHora = new QLabel(sb);
    m_lbStatus = new QLabel(sb);
    // The clock and the user name share the bar 15 to 85.
    sb->addWidget(m_lbDataHora, 15);
    sb->addWidget(m_lbStatus, 85);
    setStatusBar(sb);
    m_relogio = new QTimer(this);
    connect(m_relogio, &QTimer::timeout, this, [this] {
        m_lbDataHora->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    });
    // The clock ticks every second; the text is also set after the timers so the time shows at
    // once rather than after the first tick.
    m_relogio->start(1000);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single shot: started once by Inicializa, so the version check runs once, two seconds after
    // the login.
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TfrmPrincipal::Timer1Timer);
    m_lbDataHora->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    resize(1024, 700);
    frmPrincipal = this;
    // Filtering the whole application lets Ctrl+F4 be seen before any child widget or MDI frame
    // handles it.
    qApp->installEventFilter(this);
}

bool TfrmPrincipal::eventFilter(QObject *o, QEvent *e) {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return QMainWindow::eventFilter(o, e);
    const auto *k = static_cast<QKeyEvent *>(e);
    auto *w = qobject_cast<QWidget *>(o);
    // Only Ctrl+F4 on a widget inside this window, with no modal dialog or popup open, is handled
    // here.
    if (k->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_F4) || !w || w->window() != this ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return QMainWindow::eventFilter(o, e);
    // Taken before any shortcut of the child or of its MDI frame, which would
    // share the key and leave it to neither.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the ShortcutOverride stops it from firing as a shortcut; the KeyPress that
        // follows then closes the active child.
        e->accept();
        return true;
    }
    if (QMdiSubWindow *s = m_area->activeSubWindow()) s->close();
    return true;
}

TfrmPrincipal::~TfrmPrincipal() {
    // The area reports its last activation while the bars are already gone.
    disconnect(m_area, nullptr, this, nullptr);
    if (frmPrincipal == this) frmPrincipal = nullptr;
    // The area is unregistered only if it is still the one recorded for this window.
    if (mdiArea() == m_area) setMdiArea(nullptr);
}

void TfrmPrincipal::TrazParaFrente() {
    // Out of the minimised state into the one it had before: maximised stays maximised.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Extensions run in the order they were registered.
void TfrmPrincipal::RegistraExtensao(std::function<void(TfrmPrincipal &)> f) { extensoes().append(std::move(f)); }

void TfrmPrincipal::criaAcoes() {
    for (const TAcaoPrincipal &d : AcoesPrincipal()) {
        // The menu text falls back to the caption; the caption alone is the icon text shown on the
        // tool bars.
        auto *a = new QAction(d.TextoMenu.isEmpty() ? d.Caption : d.TextoMenu, this);
        a->setObjectName(d.Nome);
        a->setIconText(d.Caption);
        a->setToolTip(d.Hint);
        a->setStatusTip(d.Hint);
        a->setProperty("tag", d.Tag);
        a->setProperty("caption", d.Caption);
        if (!d.Atalho.isEmpty()) {
            a->setShortcut(QKeySequence(d.Atalho));
            // ApplicationShortcut lets the key work while any window of the program is active, a
            // child or a dialog included.
            a->setShortcutContext(Qt::ApplicationShortcut);
            addAction(a);   // no menu item: the shortcut still works
        }
        if (d.Oculta) a->setVisible(false);
        // Records the laid-out state that AplicaDireitos uses as the default for each action.
        a->setProperty("habilitadaLayout", true);
        // Every main action runs through executa inside ExecutaAcao.
        connect(a, &QAction::triggered, this, [this, a] { ExecutaAcao([this, a] { executa(a); }); });
        m_acoes.append(a);
    }
    // The hidden "Cidades" item is a plain menu item: it does not change the session's action.
    m_cidades = new QAction(QStringLiteral("Cidades"), this);
    m_cidades->setObjectName(QStringLiteral("Cidades1"));
    m_cidades->setVisible(false);
    connect(m_cidades, &QAction::triggered, this,
            [this] { ExecutaAcao([this] { abreJanela(QStringLiteral("TfrmCadCidade"), int(TModoAbertura::Unica)); }); });
}

void TfrmPrincipal::CriaActionsDoSistema(bool pular) {
    if (pular) return;
    for (const TAcaoPermissao &p : AcoesPermissao()) {
        auto *a = new QAction(p.Caption, this);
        a->setObjectName(p.Nome);
        a->setToolTip(p.Caption);
        a->setProperty("tag", 10);
        a->setProperty("caption", p.Caption);
        a->setProperty("habilitadaLayout", true);
        m_acoes.append(a);   // never executed: a catalogue of flags
    }
}

// The menus hang from the top bar of menu buttons: there is no menu bar.
void TfrmPrincipal::criaMenus() {
    for (const TGrupoMenu &g : GruposMenuPrincipal()) {
        auto *m = new QMenu(g.Caption, this);
        m->setObjectName(g.Nome);
        m->menuAction()->setVisible(!g.Oculto);
        m_menus.insert(g.Nome, m);
    }
    QHash<QString, QString> usadas;   // mnemonic letters taken, per menu
    for (const TAcaoPrincipal &d : AcoesPrincipal()) {
        QMenu *m = m_menus.value(d.Grupo);
        // Actions of a group with no menu are left out of every menu.
        if (!m) continue;
        if (d.SeparadorAntes) m->addSeparator();
        QAction *a = Acao(d.Nome);
        // Hidden actions keep their text; visible ones get a mnemonic letter not yet taken in
        // their menu.
        if (!d.Oculta) a->setText(ComMnemonico(a->text(), usadas[d.Grupo]));
        m->addAction(a);
        // insertAction puts the hidden Cidades item just before acCadUF.
        if (d.Nome == QLatin1String("acCadUF")) m->insertAction(a, m_cidades);
    }
}

void TfrmPrincipal::criaBarras() {
    m_barraMenus = addToolBar(QStringLiteral("Menu"));
    m_barraMenus->setObjectName(QStringLiteral("tbMenuPrincipal"));
    m_barraMenus->setMovable(false);
    m_barraMenus->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Shared by all groups, so no two menu buttons take the same letter.
    QString letras;
    for (const TGrupoMenu &g : GruposMenuPrincipal()) {
        auto *b = new QToolButton(m_barraMenus);
        // Alt + the letter opens the group's menu.
        b->setText(g.Oculto ? g.Caption : ComMnemonico(g.Caption, letras));
        b->setMenu(m_menus.value(g.Nome));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setObjectName(g.Nome == QLatin1String("imPersonalizados") ? QStringLiteral("tbPersonalizados")
                                                                      : QStringLiteral("tb") + g.Nome);
        QAction *w = m_barraMenus->addWidget(b);
        w->setVisible(!g.Oculto);
        m_botoesMenu << b;
        BotaoMenuVoltaPlano(b);
    }
    // A child window in front keeps its own Alt+letter keys ("&Cadastro" of a
    // register): the main menu's letters work while no child is active.
    connect(m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *s) {
        for (QToolButton *b : std::as_const(m_botoesMenu))
            b->setShortcut(s ? QKeySequence() : QKeySequence::mnemonic(b->text()));
    });
    addToolBarBreak();
    m_barraTarefas = addToolBar(QStringLiteral("Tarefas"));
    m_barraTarefas->setObjectName(QStringLiteral("tbBarraTarefas"));
    m_barraTarefas->setMovable(false);
    m_barraTarefas->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString &n : BarraTarefasPrincipal()) {
        // An empty name in the task bar list stands for a separator.
        if (n.isEmpty()) m_barraTarefas->addSeparator();
        else m_barraTarefas->addAction(Acao(n));
    }
}

QAction *TfrmPrincipal::Acao(const QString &nome) const {
    // Linear search by object name; gives nullptr when no action has it.
    for (QAction *a : m_acoes)
        if (a->objectName() == nome) return a;
    return nullptr;
}

QMenu *TfrmPrincipal::Menu(const QString &grupo) const { return m_menus.value(grupo); }

QString TfrmPrincipal::TextoStatusUsuario() const { return m_lbStatus->text(); }

bool TfrmPrincipal::Inicializa(const QStringList &argumentos) {
    setWindowTitle(QStringLiteral("Orlux ") + QCoreApplication::applicationName() + PegaVersao(0));
    for (const auto &f : extensoes()) f(*this);
    // A failed or cancelled start-up login stops here, before the version timer starts.
    if (!ChamaLogin(0)) return false;
    // A second argument of NFE, in any case, shows and enables the RPS batch action.
    if (argumentos.size() > 1 && argumentos.at(1).toUpper() == QLatin1String("NFE")) {
        QAction *rps = Acao(QStringLiteral("acGeracaoLoteRPS"));
        rps->setVisible(true);
        rps->setEnabled(true);
    }
    Timer1->start();
    return true;
}

void TfrmPrincipal::Timer1Timer() {
    Timer1->stop();
    verifica33();
}

void TfrmPrincipal::verifica33() {
    // VerificaVersao gets Atualiza as its callback.
    ExecutaAcao([this] { VerificaVersao(this, [this] { Atualiza(); }); });
}

void TfrmPrincipal::Atualiza() {
    ExecutaAcao([this] { AtualizaSistema(this); });
}

bool TfrmPrincipal::ChamaLogin(int modo) {
    bool ok = false;
    // A dialog that cannot even read the users ends as a cancelled one, shown and logged.
    ExecutaAcao([&] {
        TfrmLogin dlg(modo, this);
        // ExecutorLogin, when set, runs the dialog instead of exec.
        const int r = ExecutorLogin ? ExecutorLogin(dlg) : dlg.exec();
        ok = r == QDialog::Accepted;
        // The status bar shows the user name typed in the accepted dialog.
        if (ok) m_lbStatus->setText(dlg.UsuarioDigitado());
    });
    // Rights are applied even after a cancel, so the actions match the session's user.
    AplicaDireitos();
    // Only the start-up login can make this false; a cancelled change of user or password still
    // returns true.
    return ok || modo != 0;
}

// Breadth-first walk through the report menu and its submenus, keeping actions tagged 1 that
// EhAcaoRelatorio accepts and that are not main actions.
QList<QAction *> TfrmPrincipal::AcoesRelatorio() const {
    QList<QAction *> r;
    QList<QMenu *> menus{Menu(QStringLiteral("imRelatorio"))};
    while (!menus.isEmpty()) {
        QMenu *m = menus.takeFirst();
        if (!m) continue;
        for (QAction *a : m->actions()) {
            if (a->menu()) menus << a->menu();
            if (a->property("tag").toInt() == 1 && EhAcaoRelatorio(a->objectName()) && !m_acoes.contains(a))
                r << a;
        }
    }
    return r;
}

void TfrmPrincipal::AplicaDireitos() {
    // Without a row an action keeps its laid-out state (so a change of user
    // does not inherit the previous user's disabled actions), a stored
    // report stays enabled; a read that fails denies them all.
    QHash<QString, bool> governadas;
    // Actions tagged -1 stay outside the rights; the rest go in with their laid-out state as the
    // default.
    for (QAction *a : m_acoes)
        if (a->property("tag").toInt() != -1) governadas.insert(a->objectName(), a->property("habilitadaLayout").toBool());
    const QList<QAction *> relatorios = AcoesRelatorio();
    for (QAction *a : relatorios) governadas.insert(a->objectName(), true);
    const TDireitosLogin direitos =
        DireitosDoLogin(SessaoPrograma().CodUsuario, governadas, [](const QString &falha) {
            return prompt().yesNo(falha + QStringLiteral("\r\n\r\n") + MsgDireitos::TentarNovamente);
        });
    for (QAction *a : m_acoes)
        if (a->property("tag").toInt() != -1) a->setEnabled(direitos.Estados.value(a->objectName(), false));
    for (QAction *a : relatorios) a->setEnabled(direitos.Estados.value(a->objectName(), false));
    // The SQL runner is offered only to users whose rights name it.
    if (QAction *a = Acao(QStringLiteral("acExecutaSql"))) {
        bool pode = false;
        // Any exception while checking is reported and leaves the runner disabled.
        try {
            pode = direitos.Falha.isEmpty() && PodeExecutarSQL(SessaoPrograma().CodUsuario);
        } catch (...) {
            TrataExcecaoAtual();
        }
        a->setEnabled(pode);
    }
}

void TfrmPrincipal::executa(QAction *a) {
    // The name is stored in the session before any action runs, window commands included.
    SessaoPrograma().NomeAcao = a->objectName();
    const QString n = a->objectName();
    if (n == QLatin1String("acSair")) { close(); return; }
    if (n == QLatin1String("acAlteraUsuario")) { ChamaLogin(1); return; }
    if (n == QLatin1String("acAlteraSenha")) { ChamaLogin(2); return; }
    if (n == QLatin1String("acCascata")) { acCascata(); return; }
    if (n == QLatin1String("acMinimizaTodas")) { acMinimizaTodas(); return; }
    if (n == QLatin1String("acMaximizaTodas")) { acMaximizaTodas(); return; }
    if (n == QLatin1String("acAjuda")) { acAjudaExecute(); return; }
    if (n == QLatin1String("acConfigFundoTela")) { acConfigFundoTelaExecute(); return; }
    if (n == QLatin1String("acSobre")) {
        auto *sobre = new TfrmSobre(this);
        sobre->SetpTipoAbertura(1);
        sobre->exec();
        return;
    }
    const TAcaoPrincipal *d = AcaoPrincipal(n);
    // Actions with no window class do nothing.
    if (!d || d->Classe.isEmpty()) return;
    abreJanela(d->Classe, int(d->Modo));
}

void TfrmPrincipal::abreJanela(const QString &classe, int modo) {
    try {
        // When the registry runs the class itself, a close asked for during a backup is carried
        // out once the backup is over; singleShot(0) defers it until this action returns.
        if (RegistroJanelas::Executa(classe, this)) {
            if (m_fechaAoTerminar && !BackupEmAndamento()) {
                m_fechaAoTerminar = false;
                QTimer::singleShot(0, this, &QWidget::close);
            }
            return;
        }
        switch (TModoAbertura(modo)) {
        case TModoAbertura::Modal: {
            QWidget *w = RegistroJanelas::Cria(classe, this);
            if (!w) break;
            // A modal window becomes a dialog over the main window, blocks the whole application
            // and is deleted when closed.
            w->setParent(this, Qt::Dialog);
            w->setWindowModality(Qt::ApplicationModal);
            w->setAttribute(Qt::WA_DeleteOnClose);
            // A QDialog blocks here in exec; any other widget is shown and the call returns at
            // once.
            if (auto *d = qobject_cast<QDialog *>(w)) d->exec();
            else w->show();
            return;
        }
        case TModoAbertura::Unica:
            if (!RegistroJanelas::Registrada(classe)) break;
            // classe is captured by reference, so CriaForm must call the factory before abreJanela
            // returns.
            CriaForm(classe, [this, &classe] { return RegistroJanelas::Cria(classe, this); });
            return;
        case TModoAbertura::Nova: {
            QWidget *w = RegistroJanelas::Cria(classe, this);
            if (!w) break;
            w->setAttribute(Qt::WA_DeleteOnClose);
            // In the work area at the place the window kept, as a single one is.
            QMdiSubWindow *s = ColocaNaArea(w);
            if (s) AtivaSubJanela(s);
            return;
        }
        case TModoAbertura::Nenhum:
            return;
        }
    } catch (...) {
        TrataExcecaoAtual();
        return;
    }
    // Reached when the window for the mode could not be made or its class is not registered.
    prompt().information(S(MsgJanelaIndisponivel));
}

bool TfrmPrincipal::BackupDisponivel() { return RegistroJanelas::Registrada(QStringLiteral("TVulXMLBackup.Criar")); }

void TfrmPrincipal::acCascata() { m_area->cascadeSubWindows(); }

void TfrmPrincipal::acMinimizaTodas() {
    const auto l = m_area->subWindowList();
    // Goes through the list from the last window to the first.
    for (auto it = l.rbegin(); it != l.rend(); ++it) (*it)->showMinimized();
}

void TfrmPrincipal::acMaximizaTodas() {
    const auto l = m_area->subWindowList();
    for (auto it = l.rbegin(); it != l.rend(); ++it) (*it)->showMaximized();
}

// The help topic of the window in front: its own, else its tag's.
int TfrmPrincipal::TopicoAjudaAtivo() const {
    // A modal dialog comes before the active child window.
    QWidget *w = QApplication::activeModalWidget();
    if (!w && m_area->activeSubWindow()) w = m_area->activeSubWindow()->widget();
    // No window in front gives topic 0.
    if (!w) return 0;
    for (const char *p : {"helpContext", "HelpContext"})
        if (const int t = w->property(p).toInt(); t > 0) return t;
    return GetHelpContext(w->property("tag").toInt());
}

void TfrmPrincipal::acAjudaExecute() {
    const QString endereco = EnderecoAjuda(EnderecoManual(), TopicoAjudaAtivo());
    // Only web addresses (or the program's own manual): a stored link never starts a local program.
    const QUrl url = UrlManual(endereco, AppPaths::file(QStringLiteral("MANUAL.PDF")));
    // An empty URL from UrlManual means the address is not opened; the error shows it instead.
    if (url.isEmpty()) {
        prompt().error(S(kErroAjuda) + endereco);
        return;
    }
    AbreNavegador(url);
}

void TfrmPrincipal::ConfigTelaFundo(bool gravar, const QString &caminho) {
    try {
        if (gravar) {
            // Saves the area's current active flag and mode together with the given path.
            TConfigFundoTela{m_area->fundo().Ativo, m_area->fundo().Modo, caminho}.Grava();
            return;
        }
        const TConfigFundoTela c = TConfigFundoTela::Le();
        TMdiFundo::TFundo f{c.Ativo, c.Modo, c.Caminho, {}};
        // A stored image file that exists is loaded as it is; otherwise the default image from
        // AppPaths, if it loads, turns the wallpaper on.
        if (!f.Caminho.isEmpty() && QFileInfo::exists(f.Caminho)) {
            f.Imagem.load(f.Caminho);
        } else {
            const QString padrao = AppPaths::file(QStringLiteral("vulerv.jpg"));
            if (QFileInfo::exists(padrao) && f.Imagem.load(padrao)) f.Ativo = true;
        }
        m_area->setFundo(f);
    } catch (const Exception &) {
        prompt().warning(S(kErroFundo));
    }
}

void TfrmPrincipal::acConfigFundoTelaExecute() {
    TfrmConfigFundoTela dlg(m_area, this);
    dlg.exec();
    // Saved after the dialog however it closed, with the area's current path.
    ConfigTelaFundo(true, m_area->fundo().Caminho);
}

void TfrmPrincipal::closeEvent(QCloseEvent *e) {
    // In the middle of a backup or restore nothing is asked: the close waits
    // for its end, with the wait window in view saying so.
    if (BackupEmAndamento()) {
        m_fechaAoTerminar = true;
        e->ignore();
        AvisaFechamentoDuranteBackup();
        return;
    }
    // Answering no leaves the program running.
    if (!prompt().yesNo(S(kConfirmaSaida))) {
        e->ignore();
        return;
    }
    if (BackupDisponivel() && prompt().yesNo(S(kBackupSaida))) {
        QAction *b = Acao(QStringLiteral("acCriaBackup"));
        // The backup runs only through its action, so a disabled or missing action is skipped
        // without a word.
        if (b && b->isEnabled()) b->trigger();
    }
    // Children ask about their pending changes; one that stays open keeps the program open.
    m_area->closeAllSubWindows();
    if (!m_area->subWindowList().isEmpty()) {
        e->ignore();
        return;
    }
    // The wallpaper is turned off before the window accepts the close.
    m_area->setFundo({false, {}, {}, {}});
    e->accept();
}
