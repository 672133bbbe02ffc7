#include "exploradorwindow.h"
#include "execucaorelatorio.h"
#include "geradorwindow.h"
#include "reports/dicionariorel.h"
#include "reports/dmgerarel.h"
#include "reports/exploradorrel.h"
#include "reports/motor/definicaoxml.h"
#include "exchange/dmconexao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/acoesprincipal.h"
#include "shell/direitos.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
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

QPointer<TfrmExploradorRelatorios> g_aberto;

// The data dictionary of the running program (the built-in one without it).
const TDicionarioClass &dicionario() {
    if (dmConexao && dmConexao->FDicionario) return *dmConexao->FDicionario;
    static const TDicionarioBase base;
    return base;
}

QString textoRaiz() { return QStringLiteral("Todas as Pastas"); }
QString textoLixeira() { return QStringLiteral("Lixeira"); }

} // namespace

std::function<QString(QWidget *)> TfrmExploradorRelatorios::EscolheArquivo = [](QWidget *pai) {
    return QFileDialog::getOpenFileName(pai, QStringLiteral("Carregar de arquivo"), QString(),
                                        QStringLiteral("Arquivos RTM (*.rtm);;Todos os arquivos (*)"));
};

TfrmExploradorRelatorios *TfrmExploradorRelatorios::Aberto() { return g_aberto; }

TfrmExploradorRelatorios::TfrmExploradorRelatorios(bool completo, QWidget *parent)
    : QMainWindow(parent), m_completo(completo) {
    g_aberto = this;
    setObjectName(QStringLiteral("TfrmExploradorRelatorios"));
    setWindowTitle(QStringLiteral("Explorar Relatórios"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto acao = [this](const QString &nome, const QString &texto, const QString &dica, auto fn) {
        auto *a = new QAction(texto, this);
        a->setObjectName(nome);
        a->setToolTip(dica.isEmpty() ? QString(texto).remove(u'&') : dica);
        connect(a, &QAction::triggered, this, [fn] { ExecutaAcao(fn); });
        return a;
    };
    QAction *acAbrir = acao("acAbrir", QStringLiteral("&Abrir"), QString(), [this] {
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
    QAction *acFechar = acao("acFechar", QStringLiteral("&Fechar"), QStringLiteral("&Fechar"), [this] {
        if (auto *s = qobject_cast<QMdiSubWindow *>(parentWidget())) s->close();
        else close();
    });
    QAction *acSobe = acao("acUmNivelAcima", QStringLiteral("Um nível acima"), QStringLiteral("Um nível acima"), [this] { sobe(); });
    QAction *acEsvaziar = acao("acEsvaziarLixeira", QStringLiteral("E&svaziar a Lixeira"), QString(), [this] { esvazia(); });
    QAction *acCarregar = acao("imImportar", QStringLiteral("Carregar de arquivo"), QString(), [this] { carregaArquivo(); });
    QAction *acLista = acao("acLista", QStringLiteral("&Lista"), QStringLiteral("Lista"), [this] { m_itens->header()->setVisible(false); });
    QAction *acDetalhes = acao("acDetalhes", QStringLiteral("&Detalhes"), QStringLiteral("Detalhes"), [this] { m_itens->header()->setVisible(true); });
    acNovoRel->setVisible(m_completo);
    acDesenho->setVisible(m_completo);
    acCarregar->setVisible(m_completo);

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
    auto *mola = new QWidget(m_botoes);
    mola->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_botoes->addWidget(mola);
    m_botoes->addAction(acFechar);
    m_botoes->widgetForAction(acFechar)->setObjectName(QStringLiteral("spbFechar"));
    connect(acBarra, &QAction::toggled, m_botoes, &QToolBar::setVisible);

    auto *divisor = new QSplitter(this);
    auto *esquerda = new QWidget(divisor);
    auto *le = new QVBoxLayout(esquerda);
    le->setContentsMargins(0, 0, 0, 0);
    le->addWidget(new QLabel(textoRaiz(), esquerda));
    m_pastas = new QTreeWidget(esquerda);
    m_pastas->setObjectName(QStringLiteral("tvPastas"));
    m_pastas->setHeaderHidden(true);
    m_pastas->setContextMenuPolicy(Qt::CustomContextMenu);
    le->addWidget(m_pastas);
    auto *direita = new QWidget(divisor);
    auto *ld = new QVBoxLayout(direita);
    ld->setContentsMargins(0, 0, 0, 0);
    m_titulo = new QLabel(direita);
    ld->addWidget(m_titulo);
    m_itens = new QTreeWidget(direita);
    m_itens->setObjectName(QStringLiteral("lvRelatorios"));
    m_itens->setRootIsDecorated(false);
    m_itens->setHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"), QStringLiteral("Modificado")});
    m_itens->setContextMenuPolicy(Qt::CustomContextMenu);
    ld->addWidget(m_itens);
    divisor->setStretchFactor(1, 3);
    setCentralWidget(divisor);

    auto *menuPasta = new QMenu(this);
    menuPasta->addAction(acNovaPasta);
    menuPasta->addAction(acNovoRel);
    menuPasta->addAction(acApagar);
    menuPasta->addAction(acRenomear);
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
    connect(m_pastas, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &p) {
        acEsvaziar->setVisible(m_pasta == PastaLixeira);
        menuPasta->popup(m_pastas->viewport()->mapToGlobal(p));
    });
    connect(m_itens, &QWidget::customContextMenuRequested, this, [=, this](const QPoint &p) {
        menuItem->popup(m_itens->viewport()->mapToGlobal(p));
    });
    connect(m_pastas, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *i) {
        if (!i) return;
        m_pasta = i->data(0, Qt::UserRole).toInt();
        ExecutaAcao([this] { listaItens(); });
    });
    connect(m_itens, &QTreeWidget::itemDoubleClicked, this, [this] { ExecutaAcao([this] { executa(false); }); });
    resize(760, 460);
    ExecutaAcao([this] { recarrega(); });
}

TfrmExploradorRelatorios::~TfrmExploradorRelatorios() = default;

void TfrmExploradorRelatorios::recarrega() {
    const int atual = m_pasta;
    QSignalBlocker b(m_pastas);
    m_pastas->clear();
    auto *raiz = new QTreeWidgetItem(m_pastas, {textoRaiz()});
    raiz->setData(0, Qt::UserRole, 0);
    const QList<TPastaRel> todas = PastasRelatorio();
    QHash<int, QTreeWidgetItem *> nos{{0, raiz}};
    // Parents before children, whatever the order of the names.
    QList<TPastaRel> falta = todas;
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
        if (!andou) break;   // folders whose parent is gone stay out
    }
    auto *lixeira = new QTreeWidgetItem(m_pastas, {textoLixeira()});
    lixeira->setData(0, Qt::UserRole, PastaLixeira);
    nos.insert(PastaLixeira, lixeira);
    m_pastas->expandAll();
    QTreeWidgetItem *sel = nos.value(atual, raiz);
    m_pastas->setCurrentItem(sel);
    m_pasta = sel->data(0, Qt::UserRole).toInt();
    listaItens();
}

void TfrmExploradorRelatorios::listaItens() {
    m_itens->clear();
    QTreeWidgetItem *p = m_pastas->currentItem();
    m_titulo->setText(QStringLiteral("Conteúdo de ") + (p ? p->text(0) : QString()));
    for (const TItemRel &i : ItensDaPasta(m_pasta)) {
        auto *n = new QTreeWidgetItem(m_itens, {i.Nome, QString::number(i.Tamanho), QStringLiteral("Relatório"),
                                                i.Modificado.toString(QStringLiteral("dd/MM/yyyy"))});
        n->setData(0, Qt::UserRole, i.Id);
    }
    if (m_itens->topLevelItemCount() > 0) m_itens->setCurrentItem(m_itens->topLevelItem(0));
}

void TfrmExploradorRelatorios::SelecionaPasta(int pasta) {
    m_pasta = pasta;
    recarrega();
}

int TfrmExploradorRelatorios::itemSelecionado() const {
    QTreeWidgetItem *i = m_itens->currentItem();
    return i ? i->data(0, Qt::UserRole).toInt() : 0;
}

QString TfrmExploradorRelatorios::nomeSelecionado() const {
    QTreeWidgetItem *i = m_itens->currentItem();
    return i ? i->text(0) : QString();
}

void TfrmExploradorRelatorios::executa(bool imprimir) {
    const int item = itemSelecionado();
    if (item <= 0) return;
    // From here "$" criteria ask the user: no register window feeds them.
    UsaParametrosRel = false;
    const TdmGeraRel::TPedidoRelatorio p{m_pasta, item, nomeSelecionado(), QString(), -1, imprimir, false};
    if (dmGeraRel && dmGeraRel->ExecutaRelatorio) dmGeraRel->ExecutaRelatorio(p);
    else ExecutaRelatorioArmazenado(p, this);
}

void TfrmExploradorRelatorios::desenho() {
    if (!m_completo || itemSelecionado() <= 0 || m_pasta == PastaLixeira) return;
    AbreGeradorRelatorios(m_pasta, itemSelecionado(), m_completo);
}

void TfrmExploradorRelatorios::novaPasta() {
    if (m_pasta == PastaLixeira) return;
    QString nome = QStringLiteral("Nova Pasta");
    if (!prompt().input(QStringLiteral("Nova Pasta"), QStringLiteral("Nome da pasta:"), nome)) return;
    m_pasta = CriaPastaRelatorio(m_pasta, nome, dicionario());
    recarrega();
}

void TfrmExploradorRelatorios::novoRelatorio() {
    if (!m_completo || m_pasta == PastaLixeira) return;
    AbreGeradorRelatorios(m_pasta, 0, m_completo);
}

void TfrmExploradorRelatorios::apaga() {
    const bool noItem = m_itens->hasFocus() || (!m_pastas->hasFocus() && itemSelecionado() > 0);
    if (noItem && itemSelecionado() > 0) {
        const QString texto = m_pasta == PastaLixeira
                                  ? QStringLiteral("Excluir definitivamente o relatório \"%1\"?").arg(nomeSelecionado())
                                  : QStringLiteral("Mover o relatório \"%1\" para a Lixeira?").arg(nomeSelecionado());
        if (!prompt().yesNo(texto)) return;
        ExcluiRelatorio(itemSelecionado());
        listaItens();
        return;
    }
    if (m_pasta <= 0) return;   // the root and the bin stay
    QTreeWidgetItem *p = m_pastas->currentItem();
    if (!prompt().yesNo(QStringLiteral("Excluir a pasta \"%1\"? Os relatórios dela irão para a Lixeira.").arg(p ? p->text(0) : QString())))
        return;
    const int pai = p && p->parent() ? p->parent()->data(0, Qt::UserRole).toInt() : 0;
    ExcluiPastaRelatorio(m_pasta);
    m_pasta = pai;
    recarrega();
}

void TfrmExploradorRelatorios::renomeia() {
    const bool noItem = !m_pastas->hasFocus() && itemSelecionado() > 0;
    if (noItem) {
        QString nome = nomeSelecionado();
        if (!prompt().input(QStringLiteral("Renomear"), QStringLiteral("Novo nome do relatório:"), nome)) return;
        RenomeiaRelatorio(itemSelecionado(), nome);
        listaItens();
        return;
    }
    if (m_pasta <= 0) return;
    QString nome = m_pastas->currentItem()->text(0);
    if (!prompt().input(QStringLiteral("Renomear"), QStringLiteral("Novo nome da pasta:"), nome)) return;
    RenomeiaPastaRelatorio(m_pasta, nome);
    recarrega();
}

void TfrmExploradorRelatorios::esvazia() {
    if (!prompt().yesNo(QStringLiteral("Esvaziar a Lixeira? Os relatórios dela serão excluídos definitivamente."))) return;
    EsvaziaLixeira();
    listaItens();
}

void TfrmExploradorRelatorios::carregaArquivo() {
    if (!m_completo || m_pasta == PastaLixeira) return;
    const int pasta = m_pasta;
    const QString arquivo = EscolheArquivo(this);
    if (!arquivo.isEmpty()) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível ler o arquivo %1.").arg(arquivo));
        const QByteArray modelo = f.readAll();
        DefinicaoDeXML(modelo);   // a template this program can't read is refused with its message
        ImportaRelatorio(modelo, pasta, RetiraExtensao(QFileInfo(arquivo).fileName()), dicionario());
        prompt().information(QStringLiteral("Arquivo importado com sucesso!"));
    }
    SelecionaPasta(pasta);
    desenho();
}

void TfrmExploradorRelatorios::sobe() {
    QTreeWidgetItem *p = m_pastas->currentItem();
    if (p && p->parent()) m_pastas->setCurrentItem(p->parent());
}

QMdiArea *AreaPrincipal() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && !dynamic_cast<TfrmExploradorRelatorios *>(w))
            if (auto *a = w->findChild<QMdiArea *>()) return a;
    return nullptr;
}

void ManutencaoPastasRelatorios(QMdiArea *area) {
    if (TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto()) {
        if (auto *s = qobject_cast<QMdiSubWindow *>(e->parentWidget())) AtivaSubJanela(s);
        return;
    }
    const bool completo = VerificarPermissaoUsuario(QStringLiteral("acACESSO_GERADOR_RELATORIO"), -1, QStringLiteral("S"));
    auto *e = new TfrmExploradorRelatorios(completo);
    if (area) {
        QMdiSubWindow *s = area->addSubWindow(e);
        s->setAttribute(Qt::WA_DeleteOnClose);
        e->show();
        AtivaSubJanela(s);
    } else {
        e->show();
    }
}
