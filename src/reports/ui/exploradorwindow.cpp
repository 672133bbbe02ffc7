/*
 * Shows the stored reports as an explorer: a folder tree with a bin on the left, and the current
 * folder's reports on the right. Menus, toolbar buttons, context menus and drag and drop all act
 * on these two panes. The open explorer is tracked through g_aberto, and
 * ManutencaoPastasRelatorios brings it forward instead of opening a second one. Each command runs
 * inside ExecutaAcao and recusavel, so a record changed by another user is reported and the panes
 * are read again. m_pasta holds the current folder id; recarrega rebuilds both panes from storage,
 * while listaItens refills only the report list.
 */
#include "exploradorwindow.h"
#include "execucaorelatorio.h"
#include "dialogoarvore.h"
#include "geradorwindow.h"
#include "reports/dicionariorel.h"
#include "reports/dmgerarel.h"
#include "reports/exploradorrel.h"
#include "foundation/records/gravacaoguardada.h"
#include "reports/motor/definicaoxml.h"
#include "reports/motor/ui/visualizacao.h"
#include "exchange/dmconexao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/support/sessao.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/acoesprincipal.h"
#include "shell/direitos.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QPushButton>
#include <QMimeData>
#include <QDropEvent>
#include <QDrag>
#include <QDialogButtonBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Set by the constructor. Because it is a QPointer, it reads null once the window is deleted, so
// Aberto() never returns a deleted window.
QPointer<TfrmExploradorRelatorios> g_aberto;

// The designer right, read with a wait window: a server that stops
// answering gives Cancelar, never a frozen window.
bool acessoGerador(QWidget *pai) {
    TJanelaProgresso espera(MsgConferindoGerador, pai);
    return AcessoGeradorRelatorio();
}

// The data dictionary of the running program (the built-in one without it).
const TDicionarioClass &dicionario() {
    if (dmConexao && dmConexao->FDicionario) return *dmConexao->FDicionario;
    static const TDicionarioBase base;
    return base;
}

QString textoRaiz() { return QStringLiteral("Todas as Pastas"); }
QString textoLixeira() { return QStringLiteral("Lixeira"); }

// The drag payload is Latin-1 text: the pane's kind letter, a colon and the id. For example,
// "P:12" is folder 12 and "R:12" is report 12.
const char *const kMimeRel = "application/x-vardo-relatorio";

// The root and the folders under it, parents before children whatever the
// order of the names; folders whose parent is gone stay out. The items by id.
QHash<int, QTreeWidgetItem *> montaPastas(QTreeWidget *t) {
    auto *raiz = new QTreeWidgetItem(t, {textoRaiz()});
    // The root carries id 0, which is the parent id of top-level folders.
    raiz->setData(0, Qt::UserRole, 0);
    QHash<int, QTreeWidgetItem *> nos{{0, raiz}};
    QList<TPastaRel> falta = PastasRelatorio();
    // Each pass places every folder whose parent is already in the tree. A pass that places none
    // ends the loop. For example, folder 5 under folder 3, listed before 3, goes in on the second
    // pass, while a folder under a missing 9 never does.
    while (!falta.isEmpty()) {
        bool andou = false;
        for (int i = 0; i < falta.size();) {
            if (QTreeWidgetItem *pai = nos.value(falta[i].Pai)) {
                auto *n = new QTreeWidgetItem(pai, {falta[i].Nome});
                n->setData(0, Qt::UserRole, falta[i].Id);
                nos.insert(falta[i].Id, n);
                falta.removeAt(i);
                andou = true;
            } else {
                ++i;
            }
        }
        if (!andou) break;
    }
    return nos;
}

// A pane whose rows (reports or folders, by id) are dragged; the folder tree
// also takes drops and hands them to the explorer, which moves what was
// dropped and rebuilds the panes after the event.
class TPainelRel : public QTreeWidget {
public:
    // Both panes start as drag sources only. AceitaSoltar makes the folder tree a drop target as
    // well.
    TPainelRel(QChar tipo, QWidget *pai) : QTreeWidget(pai), m_tipo(tipo) {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
    }
    // Set only on the folder tree. While it is empty, the drag events below refuse everything.
    std::function<void(QChar tipo, int id, int destino)> Solta;
    void AceitaSoltar() {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }

protected:
    QStringList mimeTypes() const override { return {QLatin1String(kMimeRel)}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &itens) const override {
        // Only the first item counts, because a single row is dragged at a time.
        const int id = itens.isEmpty() ? 0 : itens.first()->data(0, Qt::UserRole).toInt();
        if (id <= 0) return nullptr;   // the root and the bin stay where they are
        auto *m = new QMimeData;
        m->setData(QLatin1String(kMimeRel), (QString(m_tipo) + u':' + QString::number(id)).toLatin1());
        return m;
    }
    // Our own drag: the view's would remove the dragged row when the drop moves it.
    void startDrag(Qt::DropActions) override {
        QTreeWidgetItem *i = currentItem();
        QMimeData *m = i ? mimeData({i}) : nullptr;
        if (!m) return;
        auto *d = new QDrag(this);
        d->setMimeData(m);
        // exec blocks until the drop ends. The move itself happens in Solta, and the returned
        // action is not used.
        d->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (Solta && e->mimeData()->hasFormat(QLatin1String(kMimeRel))) e->acceptProposedAction();
        else e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override {
        // A move is accepted only over a row, so dropping on empty space is refused.
        if (Solta && e->mimeData()->hasFormat(QLatin1String(kMimeRel)) && itemAt(e->position().toPoint()))
            e->acceptProposedAction();
        else e->ignore();
    }
    void dropEvent(QDropEvent *e) override {
        QTreeWidgetItem *alvo = itemAt(e->position().toPoint());
        const QString texto = QString::fromLatin1(e->mimeData()->data(QLatin1String(kMimeRel)));
        bool ok = false;
        // The id follows the two-character prefix. The check below needs at least the letter, the
        // colon and a number. For example, "R:42" gives kind R and id 42, while "R42" is refused.
        const int id = texto.mid(2).toInt(&ok);
        if (!Solta || !alvo || texto.size() < 3 || texto.at(1) != u':' || !ok) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        // The destination is the id of the row under the pointer, and the bin's row counts too.
        Solta(texto.at(0), id, alvo->data(0, Qt::UserRole).toInt());
    }

private:
    QChar m_tipo;
};

// Where a report or folder goes: the folder tree without the bin; a moved
// folder's own subtree can't be chosen.
class TfrmEscolhePastaRel : public QDialog {
public:
    // pastaMovida 0 disables nothing. The first selection is atual, or the root when atual is
    // missing or disabled.
    TfrmEscolhePastaRel(const QString &titulo, int pastaMovida, int atual, QWidget *pai) : QDialog(pai) {
        setObjectName(QStringLiteral("TfrmEscolhePastaRel"));
        setWindowTitle(titulo);
        const TCorpoArvore corpo = MontaCorpoArvore(this, QStringLiteral("Escolha a pasta de destino:"),
                                                    QStringLiteral("tvDestino"));
        m_arvore = corpo.Arvore;
        const QHash<int, QTreeWidgetItem *> nos = montaPastas(m_arvore);
        if (QTreeWidgetItem *m = nos.value(pastaMovida); m && pastaMovida > 0) m->setDisabled(true);   // with its children
        m_arvore->expandAll();
        QTreeWidgetItem *sel = nos.value(atual);
        if (!sel || sel->isDisabled()) sel = nos.value(0);
        m_arvore->setCurrentItem(sel);
        // OK accepts only on an enabled row, so the moved folder and its subtree can never be
        // returned.
        connect(corpo.Botoes, &QDialogButtonBox::accepted, this, [this] {
            if (m_arvore->currentItem() && !m_arvore->currentItem()->isDisabled()) accept();
        });
        resize(360, 400);
    }
    // Read only after exec() accepted, when there is always an enabled current row.
    int Pasta() const { return m_arvore->currentItem()->data(0, Qt::UserRole).toInt(); }

private:
    QTreeWidget *m_arvore;
};

} // namespace

// A static hook that can be replaced before use. An empty result means the user cancelled.
std::function<QString(QWidget *)> TfrmExploradorRelatorios::EscolheArquivo = [](QWidget *pai) {
    return QFileDialog::getOpenFileName(pai, QStringLiteral("Carregar de arquivo"), QString(),
                                        QStringLiteral("Arquivos RTM (*.rtm);;Todos os arquivos (*)"));
};

TfrmExploradorRelatorios *TfrmExploradorRelatorios::Aberto() { return g_aberto; }

TfrmExploradorRelatorios::TfrmExploradorRelatorios(bool completo, QWidget *parent)
    : QMainWindow(parent), m_completo(completo) {
    // Registers this as the open explorer. With WA_DeleteOnClose below, closing deletes it and
    // clears g_aberto.
    g_aberto = this;
    setObjectName(QStringLiteral("TfrmExploradorRelatorios"));
    setWindowTitle(QStringLiteral("Explorar Relatórios"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Every action runs its command inside ExecutaAcao and recusavel. With no hint given, the
    // tooltip is the text without its "&"; for example, "&Abrir" shows "Abrir".
    auto acao = [this](const QString &nome, const QString &texto, const QString &dica, auto fn) {
        auto *a = new QAction(texto, this);
        a->setObjectName(nome);
        a->setToolTip(dica.isEmpty() ? QString(texto).remove(u'&') : dica);
        connect(a, &QAction::triggered, this, [this, fn] { ExecutaAcao([this, fn] { recusavel(fn); }); });
        return a;
    };
    QAction *acAbrir = acao("acAbrir", QStringLiteral("&Abrir"), QString(), [this] {
        // Opens only when a report row is selected, meaning an id above 0.
        if (itemSelecionado() > 0) executa(false);
    });
    QAction *acNovaPasta = acao("acNovaPasta", QStringLiteral("Nova &Pasta"), QStringLiteral("Criar uma nova Pasta"), [this] { novaPasta(); });
    QAction *acNovoRel = acao("acNovoRelatorio", QStringLiteral("Novo &Relatório"), QStringLiteral("Novo Relatório"), [this] { novoRelatorio(); });
    QAction *acDesenho = acao("acDesenho", QStringLiteral("Desenho"), QString(), [this] { desenho(); });
    QAction *acImprimir = acao("acImprimir", QStringLiteral("&Imprimir"), QStringLiteral("Imprimir"), [this] { executa(true); });
    QAction *acVisualizar = acao("acVisualizarImpressao", QStringLiteral("&Visualizar Impressão"), QStringLiteral("Visualizar Impressão"),
                                 [this] { executa(false); });
    QAction *acApagar = acao("acApagar", QStringLiteral("Apa&gar"), QStringLiteral("Excluir"), [this] { apaga(); });
    QAction *acRenomear = acao("acRenomear", QStringLiteral("&Renomear"), QString(), [this] { renomeia(); });
    QAction *acMover = acao("acMoverPara", QStringLiteral("Mo&ver para..."), QStringLiteral("Mover para outra pasta"),
                            [this] { move(); });
    m_acRestaurar = acao("acRestaurar", QStringLiteral("Res&taurar"), QStringLiteral("Restaurar da Lixeira"),
                         [this] { restaura(); });
    // Restaurar shows only while the bin is current. recarrega and the folder-change handler keep
    // this in step.
    m_acRestaurar->setVisible(false);
    QAction *acFechar = acao("acFechar", QStringLiteral("&Fechar"), QStringLiteral("&Fechar"), [this] {
        if (auto *s = qobject_cast<QMdiSubWindow *>(parentWidget())) s->close();
        else close();
    });
    QAction *acSobe = acao("acUmNivelAcima", QStringLiteral("Um nível acima"), QStringLiteral("Um nível acima"), [this] { sobe(); });
    QAction *acEsvaziar = acao("acEsvaziarLixeira", QStringLiteral("E&svaziar a Lixeira"), QString(), [this] { esvazia(); });
    QAction *acCarregar = acao("imImportar", QStringLiteral("Carregar de arquivo"), QString(), [this] { carregaArquivo(); });
    QAction *acLista = acao("acLista", QStringLiteral("&Lista"), QStringLiteral("Lista"), [this] { m_itens->header()->setVisible(false); });
    QAction *acDetalhes = acao("acDetalhes", QStringLiteral("&Detalhes"), QStringLiteral("Detalhes"), [this] { m_itens->header()->setVisible(true); });
    // The designer commands, which mostraDireito shows or hides together.
    m_acoesGerador = {acNovoRel, acDesenho, acCarregar};

    // Menus as drop-down buttons of the window's own toolbar.
    auto *arquivo = new QMenu(QStringLiteral("&Arquivo"), this);
    QMenu *novo = arquivo->addMenu(QStringLiteral("&Novo"));
    novo->addAction(acNovaPasta);
    novo->addAction(acNovoRel);
    arquivo->addAction(acAbrir);
    arquivo->addAction(acDesenho);
    arquivo->addAction(acImprimir);
    arquivo->addAction(acVisualizar);
    arquivo->addSeparator();
    arquivo->addAction(acApagar);
    arquivo->addAction(acRenomear);
    arquivo->addAction(acMover);
    arquivo->addAction(m_acRestaurar);
    arquivo->addSeparator();
    arquivo->addAction(acFechar);
    auto *ver = new QMenu(QStringLiteral("&Visualizar"), this);
    QAction *acBarra = ver->addAction(QStringLiteral("&Barra de Ferramentas"));
    acBarra->setCheckable(true);
    acBarra->setChecked(true);
    ver->addAction(acLista);
    ver->addAction(acDetalhes);
    auto *tbPrincipal = addToolBar(QStringLiteral("tbPrincipal"));
    tbPrincipal->setObjectName(QStringLiteral("tbPrincipal"));
    tbPrincipal->setMovable(false);
    for (QMenu *m : {arquivo, ver}) {
        auto *b = new QToolButton(tbPrincipal);
        b->setText(m->title());
        b->setMenu(m);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setAutoRaise(true);
        BotaoMenuVoltaPlano(b);
        tbPrincipal->addWidget(b);
    }
    addToolBarBreak();
    m_botoes = addToolBar(QStringLiteral("Botões"));
    m_botoes->setObjectName(QStringLiteral("tbBotoes"));
    m_botoes->setMovable(false);
    m_botoes->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Hidden commands leave no gap: the bar lays out only the visible ones.
    for (QAction *a : {acSobe, acNovaPasta, acNovoRel, acImprimir, acVisualizar, acApagar, acLista, acDetalhes})
        m_botoes->addAction(a);
    // An expanding spacer pushes Fechar to the far end of the bar.
    auto *mola = new QWidget(m_botoes);
    mola->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_botoes->addWidget(mola);
    m_botoes->addAction(acFechar);
    m_botoes->widgetForAction(acFechar)->setObjectName(QStringLiteral("spbFechar"));
    // The Visualizar menu's check item hides and shows the button bar.
    connect(acBarra, &QAction::toggled, m_botoes, &QToolBar::setVisible);

    auto *divisor = new QSplitter(this);
    auto *esquerda = new QWidget(divisor);
    auto *le = new QVBoxLayout(esquerda);
    le->setContentsMargins(0, 0, 0, 0);
    le->addWidget(new QLabel(textoRaiz(), esquerda));
    // The folder tree drags as "P" and accepts drops. A drop runs solta through the same two
    // wrappers as the menu commands.
    auto *pastas = new TPainelRel(u'P', esquerda);
    pastas->AceitaSoltar();
    pastas->Solta = [this](QChar tipo, int id, int destino) {
        ExecutaAcao([=, this] { recusavel([=, this] { solta(tipo, id, destino); }); });
    };
    m_pastas = pastas;
    m_pastas->setObjectName(QStringLiteral("tvPastas"));
    m_pastas->setHeaderHidden(true);
    m_pastas->setContextMenuPolicy(Qt::CustomContextMenu);
    le->addWidget(m_pastas);
    auto *direita = new QWidget(divisor);
    auto *ld = new QVBoxLayout(direita);
    ld->setContentsMargins(0, 0, 0, 0);
    m_titulo = new QLabel(direita);
    ld->addWidget(m_titulo);
    // The report list drags as "R" and takes no drops.
    m_itens = new TPainelRel(u'R', direita);
    m_itens->setObjectName(QStringLiteral("lvRelatorios"));
    m_itens->setRootIsDecorated(false);
    m_itens->setHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"), QStringLiteral("Modificado")});
    m_itens->setContextMenuPolicy(Qt::CustomContextMenu);
    ld->addWidget(m_itens);
    divisor->setStretchFactor(1, 3);
    auto *centro = new QWidget(this);
    auto *lc = new QVBoxLayout(centro);
    lc->setContentsMargins(0, 0, 0, 0);
    // Without the right the designer's commands are missing: say why, and where the switch is.
    m_aviso = new QLabel(QString::fromUtf8(MsgSemGerador), centro);
    m_aviso->setObjectName(QStringLiteral("lbSemGerador"));
    m_aviso->setWordWrap(true);
    m_aviso->setFrameShape(QFrame::StyledPanel);
    m_aviso->setMargin(4);
    lc->addWidget(m_aviso);
    // Sets the initial state from the right read before the window was built. It also records
    // which user that right belongs to.
    mostraDireito(m_completo);
    lc->addWidget(divisor, 1);
    setCentralWidget(centro);

    auto *menuPasta = new QMenu(this);
    menuPasta->addAction(acNovaPasta);
    menuPasta->addAction(acNovoRel);
    menuPasta->addAction(acApagar);
    menuPasta->addAction(acRenomear);
    menuPasta->addAction(acMover);
    menuPasta->addAction(acEsvaziar);
    menuPasta->addSeparator();
    menuPasta->addAction(acCarregar);
    auto *menuItem = new QMenu(this);
    menuItem->addAction(acAbrir);
    menuItem->addAction(acDesenho);
    menuItem->addAction(acImprimir);
    menuItem->addAction(acVisualizar);
    menuItem->addAction(acApagar);
    menuItem->addAction(acRenomear);
    menuItem->addAction(acMover);
    menuItem->addAction(m_acRestaurar);
    connect(m_pastas, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &p) {
        // Esvaziar a Lixeira appears in the tree's menu only while the bin is the current folder.
        acEsvaziar->setVisible(m_pasta == PastaLixeira);
        menuPasta->popup(m_pastas->viewport()->mapToGlobal(p));
    });
    connect(m_itens, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &p) {
        menuItem->popup(m_itens->viewport()->mapToGlobal(p));
    });
    // Choosing a folder refreshes the list and Restaurar's visibility. recarrega blocks this
    // signal while it rebuilds, so the list is not filled twice.
    connect(m_pastas, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *i) {
        if (!i) return;
        m_pasta = i->data(0, Qt::UserRole).toInt();
        m_acRestaurar->setVisible(m_pasta == PastaLixeira);
        ExecutaAcao([this] { listaItens(); });
    });
    connect(m_itens, &QTreeWidget::itemDoubleClicked, this, [this] { ExecutaAcao([this] { executa(false); }); });
    resize(760, 460);
    ExecutaAcao([this] { recarrega(); });
    // Back in front (after "Altera Usuário", say), the commands shown follow
    // whoever uses the program now: read once the events that brought the
    // focus back (the login closing and taking its user) are done. A failed
    // read changes nothing here: the command reads the right again and says why.
    // Only when another user took the program: each command reads the right
    // itself, and a read per focus change (after each of this window's own
    // dialogs) would only stack waits over them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *antes, QWidget *agora) {
        // Acts only when the focus enters this window from outside it. A null new focus, or a move
        // within the window, is ignored.
        if (!agora || !isAncestorOf(agora) || (antes && isAncestorOf(antes))) return;
        // Queued, so the events that brought the focus back finish first.
        QMetaObject::invokeMethod(this, [this] {
            // Skipped when there is no database, when the user is the one the right was read for,
            // or while a modal dialog is open.
            if (!GetDatabase() || SessaoPrograma().CodUsuario == m_usuarioLido || QApplication::activeModalWidget()) return;
            try {
                mostraDireito(acessoGerador(this));
            } catch (const std::exception &) {
            }
        }, Qt::QueuedConnection);
    });
    // A report saved in the designer (or changed anywhere else) shows here at
    // once; queued, so no list is rebuilt under the event that changed it.
    connect(&TAvisoRelatorios::Instancia(), &TAvisoRelatorios::Alterados, this,
            [this] { ExecutaAcao([this] { recarrega(); }); }, Qt::QueuedConnection);
}

TfrmExploradorRelatorios::~TfrmExploradorRelatorios() = default;

// The current folder is kept across the rebuild by its id. If that id is gone, the root becomes
// current.
void TfrmExploradorRelatorios::recarrega() {
    const int atual = m_pasta;
    // With signals blocked, clearing and reselecting trigger nothing. listaItens runs once at the
    // end instead.
    QSignalBlocker b(m_pastas);
    m_pastas->clear();
    QHash<int, QTreeWidgetItem *> nos = montaPastas(m_pastas);
    // The bin is a top-level row beside the root, not a child of it.
    auto *lixeira = new QTreeWidgetItem(m_pastas, {textoLixeira()});
    lixeira->setData(0, Qt::UserRole, PastaLixeira);
    nos.insert(PastaLixeira, lixeira);
    m_pastas->expandAll();
    QTreeWidgetItem *sel = nos.value(atual, nos.value(0));
    m_pastas->setCurrentItem(sel);
    m_pasta = sel->data(0, Qt::UserRole).toInt();
    m_acRestaurar->setVisible(m_pasta == PastaLixeira);
    listaItens();
}

void TfrmExploradorRelatorios::listaItens() {
    // The selected report is found again by id after the refill. If it has left the folder, the
    // first row is selected.
    const int antes = itemSelecionado();
    m_itens->clear();
    QTreeWidgetItem *p = m_pastas->currentItem();
    m_titulo->setText(QStringLiteral("Conteúdo de ") + (p ? p->text(0) : QString()));
    for (const TItemRel &i : ItensDaPasta(m_pasta)) {
        auto *n = new QTreeWidgetItem(m_itens, {i.Nome, QString::number(i.Tamanho), QStringLiteral("Relatório"),
                                                i.Modificado.toString(QStringLiteral("dd/MM/yyyy"))});
        n->setData(0, Qt::UserRole, i.Id);
        if (i.Id == antes) m_itens->setCurrentItem(n);
    }
    if (!m_itens->currentItem() && m_itens->topLevelItemCount() > 0) m_itens->setCurrentItem(m_itens->topLevelItem(0));
}

void TfrmExploradorRelatorios::SelecionaPasta(int pasta) {
    m_pasta = pasta;
    recarrega();
}

int TfrmExploradorRelatorios::itemSelecionado() const {
    QTreeWidgetItem *i = m_itens->currentItem();
    // Returns 0 when nothing is selected. Callers treat an id above 0 as a report.
    return i ? i->data(0, Qt::UserRole).toInt() : 0;
}

QString TfrmExploradorRelatorios::nomeSelecionado() const {
    QTreeWidgetItem *i = m_itens->currentItem();
    return i ? i->text(0) : QString();
}

// Builds the record from what the list shows now: folder, id and name. An id not in the list keeps
// an empty name.
TItemRel TfrmExploradorRelatorios::itemLido(int id) const {
    TItemRel r;
    r.Pasta = m_pasta;
    r.Id = id;
    for (int k = 0; k < m_itens->topLevelItemCount(); ++k)
        if (m_itens->topLevelItem(k)->data(0, Qt::UserRole).toInt() == id) r.Nome = m_itens->topLevelItem(k)->text(0);
    return r;
}

TPastaRel TfrmExploradorRelatorios::pastaLida(int id) const {
    TPastaRel r;
    r.Id = id;
    // The wildcard "*" matches every row at every depth. The loop takes the matching row's name
    // and its parent's id, and a top-level row (root or bin) gets Pai 0.
    const auto nos = m_pastas->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem *n : nos)
        if (n->data(0, Qt::UserRole).toInt() == id) {
            r.Nome = n->text(0);
            r.Pai = n->parent() ? n->parent()->data(0, Qt::UserRole).toInt() : 0;
        }
    return r;
}

// Another user changed or removed the report or folder since it was listed:
// nothing was written, and the panes show what is stored now.
void TfrmExploradorRelatorios::recusavel(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const ERegistroAlterado &e) {
        prompt().information(e.Message());
        recarrega();
    }
}

void TfrmExploradorRelatorios::executa(bool imprimir) {
    const int item = itemSelecionado();
    if (item <= 0) return;
    // From here "$" criteria ask the user: no register window feeds them.
    const TdmGeraRel::TPedidoRelatorio p{m_pasta, item, nomeSelecionado(), QString(), -1, imprimir, false};
    // A program-wide runner on dmGeraRel takes the request when one is set. Otherwise the report
    // runs here, with this window as parent.
    if (dmGeraRel && dmGeraRel->ExecutaRelatorio) dmGeraRel->ExecutaRelatorio(p);
    else ExecutaRelatorioArmazenado(p, this);
}

void TfrmExploradorRelatorios::mostraDireito(bool completo) {
    m_completo = completo;
    // This user is what the focus handler compares against, to decide whether the right must be
    // read again.
    m_usuarioLido = SessaoPrograma().CodUsuario;
    for (QAction *a : m_acoesGerador) a->setVisible(completo);
    m_aviso->setVisible(!completo);
}

// The right of whoever uses the program now, not of who opened the window.
void TfrmExploradorRelatorios::confereDireito() {
    // The commands shown are updated first, then a missing right stops the command with the same
    // notice the window shows.
    mostraDireito(acessoGerador(this));
    if (!m_completo) throw Exception(QString::fromUtf8(MsgSemGerador));
}

void TfrmExploradorRelatorios::desenho() {
    // Does nothing when no report is selected or the bin is current. The right is read again
    // before the designer opens.
    if (itemSelecionado() <= 0 || m_pasta == PastaLixeira) return;
    confereDireito();
    AbreGeradorRelatorios(m_pasta, itemSelecionado(), m_completo);
}

void TfrmExploradorRelatorios::novaPasta() {
    // The bin can't hold folders. The new folder goes under the current one and becomes the
    // current folder.
    if (m_pasta == PastaLixeira) return;
    QString nome = QStringLiteral("Nova Pasta");
    if (!prompt().input(QStringLiteral("Nova Pasta"), QStringLiteral("Nome da pasta:"), nome)) return;
    m_pasta = CriaPastaRelatorio(m_pasta, nome, dicionario());
    recarrega();
}

void TfrmExploradorRelatorios::novoRelatorio() {
    if (m_pasta == PastaLixeira) return;
    confereDireito();
    // Item 0 opens the designer on a new report in the current folder.
    AbreGeradorRelatorios(m_pasta, 0, m_completo);
}

void TfrmExploradorRelatorios::apaga() {
    // A report is deleted when the list has focus, or when the tree lacks focus and a report is
    // selected. Otherwise the current folder is deleted.
    const bool noItem = m_itens->hasFocus() || (!m_pastas->hasFocus() && itemSelecionado() > 0);
    if (noItem && itemSelecionado() > 0) {
        // In the bin the delete is final; anywhere else the report moves to the bin.
        const QString texto = m_pasta == PastaLixeira
                                  ? QStringLiteral("Excluir definitivamente o relatório \"%1\"?").arg(nomeSelecionado())
                                  : QStringLiteral("Mover o relatório \"%1\" para a Lixeira?").arg(nomeSelecionado());
        if (!prompt().yesNo(texto)) return;
        ExcluiRelatorio(itemLido(itemSelecionado()));
        listaItens();
        return;
    }
    if (m_pasta <= 0) return;   // the root and the bin stay
    QTreeWidgetItem *p = m_pastas->currentItem();
    if (!prompt().yesNo(QStringLiteral("Excluir a pasta \"%1\"? Os relatórios dela irão para a Lixeira.").arg(p ? p->text(0) : QString())))
        return;
    const TPastaRel lida = pastaLida(m_pasta);
    ExcluiPastaRelatorio(lida);
    // After a folder is deleted, its parent becomes the current folder.
    m_pasta = lida.Pai;
    recarrega();
}

void TfrmExploradorRelatorios::renomeia() {
    // Unlike apaga, a selected report wins whenever the tree lacks focus, even if the list doesn't
    // have it.
    const bool noItem = !m_pastas->hasFocus() && itemSelecionado() > 0;
    if (noItem) {
        QString nome = nomeSelecionado();
        if (!prompt().input(QStringLiteral("Renomear"), QStringLiteral("Novo nome do relatório:"), nome)) return;
        RenomeiaRelatorio(itemLido(itemSelecionado()), nome);
        listaItens();
        return;
    }
    if (m_pasta <= 0) return;
    QString nome = m_pastas->currentItem()->text(0);
    if (!prompt().input(QStringLiteral("Renomear"), QStringLiteral("Novo nome da pasta:"), nome)) return;
    RenomeiaPastaRelatorio(pastaLida(m_pasta), nome);
    recarrega();
}

// The report in the list, or else the folder in the tree, goes to another folder.
void TfrmExploradorRelatorios::move() {
    const bool noItem = !m_pastas->hasFocus() && itemSelecionado() > 0;
    if (noItem) {
        TfrmEscolhePastaRel d(QStringLiteral("Mover relatório"), 0, m_pasta, this);
        // Choosing the folder the report is already in does nothing.
        if (d.exec() != QDialog::Accepted || d.Pasta() == m_pasta) return;
        MoveRelatorio(itemLido(itemSelecionado()), d.Pasta());
        listaItens();
        return;
    }
    if (m_pasta <= 0) return;   // the root and the bin stay
    const TPastaRel lida = pastaLida(m_pasta);
    // The chooser disables the moved folder's subtree and starts at its current parent. Choosing
    // that same parent does nothing.
    TfrmEscolhePastaRel d(QStringLiteral("Mover pasta"), m_pasta, lida.Pai, this);
    if (d.exec() != QDialog::Accepted || d.Pasta() == lida.Pai) return;
    MovePastaRelatorio(lida, d.Pasta());
    recarrega();
}

// A report of the bin back into a folder.
void TfrmExploradorRelatorios::restaura() {
    if (m_pasta != PastaLixeira || itemSelecionado() <= 0) return;
    // Nothing is disabled and the chooser starts at the root.
    TfrmEscolhePastaRel d(QStringLiteral("Restaurar relatório"), 0, 0, this);
    if (d.exec() != QDialog::Accepted) return;
    MoveRelatorio(itemLido(itemSelecionado()), d.Pasta());
    listaItens();
}

// Dropped on a folder of the tree: a report moves there (into the bin it is
// deleted as by "Apagar"), a folder goes under it. The panes are rebuilt
// after the drop, when the change is told.
void TfrmExploradorRelatorios::solta(QChar tipo, int id, int destino) {
    if (tipo == u'R') {
        // A report dropped on its own folder stays where it is.
        if (destino == m_pasta) return;
        if (destino == PastaLixeira) ExcluiRelatorio(itemLido(id));
        else MoveRelatorio(itemLido(id), destino);
    } else if (tipo == u'P' && destino != PastaLixeira && destino != id) {
        MovePastaRelatorio(pastaLida(id), destino);
    }
}

void TfrmExploradorRelatorios::esvazia() {
    if (!prompt().yesNo(QStringLiteral("Esvaziar a Lixeira? Os relatórios dela serão excluídos definitivamente."))) return;
    EsvaziaLixeira();
    listaItens();
}

void TfrmExploradorRelatorios::carregaArquivo() {
    if (m_pasta == PastaLixeira) return;
    confereDireito();
    // The folder is fixed before the file dialog opens, and both the import and the final reselect
    // use it.
    const int pasta = m_pasta;
    const QString arquivo = EscolheArquivo(this);
    if (!arquivo.isEmpty()) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível ler o arquivo %1.").arg(arquivo));
        // The file's size is checked first. The read takes at most one byte beyond
        // TamanhoMaximoDefinicao.
        ConfereTamanhoDefinicao(f.size());
        const QByteArray modelo = f.read(TamanhoMaximoDefinicao + 1);
        {
            // A template this program can't read is refused with its message,
            // read off this thread: "Cancelar" stays in reach.
            TJanelaProgresso espera(QStringLiteral("Lendo o modelo do relatório..."), this);
            DefinicaoDeXMLEmEspera(modelo);
        }
        ImportaRelatorio(modelo, pasta, RetiraExtensao(QFileInfo(arquivo).fileName()), dicionario());
        prompt().information(QStringLiteral("Arquivo importado com sucesso!"));
    }
    // Even after a cancel, the folder is reselected and the designer opens on whichever report is
    // selected. With none selected, desenho does nothing.
    SelecionaPasta(pasta);
    desenho();
}

void TfrmExploradorRelatorios::sobe() {
    QTreeWidgetItem *p = m_pastas->currentItem();
    // The root and the bin have no parent, so on them this does nothing.
    if (p && p->parent()) m_pastas->setCurrentItem(p->parent());
}

QMdiArea *AreaPrincipal() {
    // Returns the MDI area of the first top-level main window that is not an explorer, or null
    // when there is none.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && !dynamic_cast<TfrmExploradorRelatorios *>(w))
            if (auto *a = w->findChild<QMdiArea *>()) return a;
    return nullptr;
}

void ManutencaoPastasRelatorios(QMdiArea *area) {
    // An explorer already open is brought to the front in its sub-window instead of being opened
    // again.
    if (TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto()) {
        if (auto *s = qobject_cast<QMdiSubWindow *>(e->parentWidget())) AtivaSubJanela(s);
        return;
    }
    // The right is read once, before the window is built. With no area, the explorer opens as a
    // top-level window.
    auto *e = new TfrmExploradorRelatorios(acessoGerador(area));
    if (area) {
        QMdiSubWindow *s = area->addSubWindow(e);
        s->setAttribute(Qt::WA_DeleteOnClose);
        e->show();
        AtivaSubJanela(s);
    } else {
        e->show();
    }
}
