/*
 * A report designer window with tabs for the data query, the band layout, event code and a
 * preview, all editing one report definition (m_rel) and one query (m_consulta). When the storage
 * offers fixed views, the data tab lists their fields instead of building a query. Edits change
 * m_rel or m_consulta first, and atualizaDados or atualizaArvore then rebuild the lists, canvas
 * and property boxes from them; m_atualizando is set during those rebuilds so the widgets' own
 * change signals do not write half-built state back. The selected band and element (m_bandaSel,
 * m_elementoSel) drive the canvas highlight, the property boxes and where new elements go. Saving
 * serializes both through modelo() into the storage object, and closing compares that
 * serialization with the last saved one.
 */
#include "geradorwindow.h"
#include "execucaorelatorio.h"
#include "exploradorwindow.h"
#include "reports/exploradorrel.h"
#include "reports/dicionariorel.h"
#include "reports/dmgerarel.h"
#include "foundation/support/inifile.h"
#include "reports/execucaorel.h"
#include "reports/funcoesrelatorio.h"
#include "reports/motor/definicaoxml.h"
#include "reports/motor/dispositivos.h"
#include "reports/motor/paginador.h"
#include "reports/motor/ui/visualizacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/templatecadastro.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Canvas scale: each layout millimetre is 3 scene pixels, so a 40 mm wide element is drawn 120
// pixels wide.
constexpr double PxPorMm = 3.0;

// The operator combo's index is cast straight to and from TOperadorBusca, so this list has to
// follow that enum's order.
const char *const nomesOperador[] = {"=", "<>", "<", "<=", ">", ">=", "como", "não como", "entre", "não entre",
                                     "na lista", "fora da lista", "vazio", "não vazio"};

// Group bands are labelled with their break field; an index outside Grupos gives a default group
// from value(), so the label ends with an empty field name.
QString nomeBanda(const TRefBanda &r, const TRelatorio &rel) {
    switch (r.Tipo) {
    case TTipoBanda::Titulo: return QStringLiteral("Título");
    case TTipoBanda::CabecalhoPagina: return QStringLiteral("Cabeçalho da página");
    case TTipoBanda::Detalhe: return QStringLiteral("Detalhe");
    case TTipoBanda::RodapePagina: return QStringLiteral("Rodapé da página");
    case TTipoBanda::Sumario: return QStringLiteral("Sumário");
    case TTipoBanda::CabecalhoGrupo: return QStringLiteral("Cabeçalho do grupo ") + rel.Grupos.value(r.Grupo).CampoQuebra;
    case TTipoBanda::RodapeGrupo: return QStringLiteral("Rodapé do grupo ") + rel.Grupos.value(r.Grupo).CampoQuebra;
    }
    return QString();
}

// Snaps to whole millimetres with std::round: 12.4 becomes 12 and 12.5 becomes 13.
double grade(double mm) { return std::round(mm); }

// An element on the canvas: dragged it moves, dragged by its lower right
// corner it resizes; both snap to whole millimetres.
class ItemElemento : public QGraphicsRectItem {
public:
    // The area is in millimetres relative to its band, while the scene is in pixels with bands
    // stacked; for area {10, 2, 40, 5} in a band whose top is 50 px, the item sits at (30, 56)
    // with a 120 × 15 rectangle.
    ItemElemento(TfrmGeradorRelatorios *g, const TRefBanda &banda, int indice, const QRectF &area, double topoBanda)
        : m_g(g), m_banda(banda), m_indice(indice), m_topo(topoBanda) {
        setRect(0, 0, area.width() * PxPorMm, area.height() * PxPorMm);
        setPos(area.x() * PxPorMm, topoBanda + area.y() * PxPorMm);
        setFlags(ItemIsSelectable | ItemIsMovable);
        setPen(QPen(Qt::darkBlue));
        setBrush(QColor(220, 230, 255));
    }

protected:
    // The window's selection is updated before the base class handles the press; a press within 8
    // pixels of the lower right corner, in item coordinates, switches this drag to resizing.
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override {
        m_g->SelecionaElemento(m_banda, m_indice);
        const QPointF canto = rect().bottomRight();
        m_redimensiona = QLineF(e->pos(), canto).length() < 8;
        QGraphicsRectItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override {
        if (m_redimensiona) {
            // Width and height follow the pointer snapped to whole millimetres, never below 1 mm:
            // a pointer at x = 61 px gives 61 / 3 ≈ 20.3, rounded to 20 mm, drawn as 60 px.
            setRect(0, 0, std::max(PxPorMm, grade(e->pos().x() / PxPorMm) * PxPorMm),
                    std::max(PxPorMm, grade(e->pos().y() / PxPorMm) * PxPorMm));
            return;
        }
        QGraphicsRectItem::mouseMoveEvent(e);
        // After the base class moves the item, x snaps to the page grid and y snaps relative to
        // the band's top, so positions stay whole millimetres inside the band.
        setPos(grade(pos().x() / PxPorMm) * PxPorMm, m_topo + grade((pos().y() - m_topo) / PxPorMm) * PxPorMm);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override {
        QGraphicsRectItem::mouseReleaseEvent(e);
        // Converts back to millimetres relative to the band top, the form TElemento::Area uses.
        const QRectF area(grade(pos().x() / PxPorMm), grade((pos().y() - m_topo) / PxPorMm),
                          grade(rect().width() / PxPorMm), grade(rect().height() / PxPorMm));
        m_redimensiona = false;
        // g and area are captured by value rather than this, since the item no longer exists when
        // the queued call runs.
        TfrmGeradorRelatorios *g = m_g;
        // The canvas is rebuilt by the move: leave this item first.
        QMetaObject::invokeMethod(g, [g, area] { ExecutaAcao([&] { g->MoveElementoSelecionado(area); }); },
                                  Qt::QueuedConnection);
    }

private:
    TfrmGeradorRelatorios *m_g;
    TRefBanda m_banda;
    int m_indice;
    double m_topo;
    bool m_redimensiona = false;
};

// A millimetre box for the property panel: 0 up to max (1000 unless given), whole numbers only,
// shown with an " mm" suffix.
QDoubleSpinBox *numero(QWidget *pai, double max = 1000) {
    auto *s = new QDoubleSpinBox(pai);
    s->setRange(0, max);
    s->setDecimals(0);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

} // namespace

// Uses TArmazemGRel for the given folder and item as the report's storage.
TfrmGeradorRelatorios::TfrmGeradorRelatorios(int pasta, int item, bool completo, QWidget *parent)
    : TfrmGeradorRelatorios(std::make_unique<TArmazemGRel>(pasta, item), completo, parent) {}

// m_rel starts as an empty report and is replaced only when the storage returns a saved model.
TfrmGeradorRelatorios::TfrmGeradorRelatorios(std::unique_ptr<TArmazemRelatorio> armazem, bool completo, QWidget *parent)
    : QMainWindow(parent), m_armazem(std::move(armazem)), m_completo(completo), m_rel(std::make_unique<TRelatorio>()) {
    setObjectName(QStringLiteral("TfrmGeradorRelatorios"));
    setWindowTitle(m_armazem->Titulo());
    setAttribute(Qt::WA_DeleteOnClose);
    // A non-empty list of fixed views switches the data tab to the field list and adds the "Dados"
    // box to the properties.
    m_fixas = m_armazem->VisoesFixas();
    if (const QByteArray modelo = m_armazem->Carrega(); !modelo.isEmpty()) {
        {
            TJanelaProgresso espera(QStringLiteral("Lendo o modelo do relatório..."), parent);
            m_rel = DefinicaoDeXMLEmEspera(modelo);
        }
        // The first stored query is used when there is one; otherwise the first view of the
        // definition becomes the query, with its SQL as hand-typed SQL and the criteria saved for
        // that view name.
        const QList<TConsultaDesenho> cs = LeConsultas(modelo);
        if (!cs.isEmpty()) m_consulta = cs.first();
        else if (!m_rel->Visoes.isEmpty()) {
            m_consulta.Visao = m_rel->Visoes.first().Nome;
            m_consulta.SqlManual = m_rel->Visoes.first().SQL;
            for (const TCriteriosVisao &v : LeCriterios(modelo))
                if (v.Visao == m_consulta.Visao) m_consulta.Criterios = v.Criterios;
        }
    } else {
        // A new report starts with detail 6 mm, page header 12 mm and page footer 8 mm tall, plus
        // a page-number variable in the footer at x 150 mm, y 1 mm, 40 × 5 mm.
        m_rel->Detalhe.Altura = 6;
        m_rel->CabecalhoPagina.Altura = 12;
        m_rel->RodapePagina.Altura = 8;
        m_rel->RodapePagina.Adiciona(TElemento::VariavelSistema("pagina", {150, 1, 40, 5}, TVariavelSistema::PaginaDeTotal));
    }
    m_abas = new QTabWidget(this);
    m_abas->setObjectName(QStringLiteral("pcGerador"));
    setCentralWidget(m_abas);
    if (m_fixas.isEmpty()) montaDados();
    else montaDadosFixos();
    montaDesenho();
    montaCodigo();
    montaVisualizacao();
    // Restricted: the layout only.
    if (!m_completo) {
        // The tabs are looked up by object name after all four are built, so restricted mode keeps
        // only layout and preview.
        m_abas->removeTab(m_abas->indexOf(m_abas->findChild<QWidget *>(QStringLiteral("tsDados"))));
        m_abas->removeTab(m_abas->indexOf(m_abas->findChild<QWidget *>(QStringLiteral("tsCodigo"))));
    }
    auto *barra = addToolBar(QStringLiteral("Gerador"));
    barra->setMovable(false);
    QAction *salvar = barra->addAction(QStringLiteral("Salvar"));
    salvar->setObjectName(QStringLiteral("acSalvar"));
    connect(salvar, &QAction::triggered, this, [this] { salvaComNome(); });
    // The preview is regenerated each time its tab becomes current, never kept between visits.
    connect(m_abas, &QTabWidget::currentChanged, this, [this](int i) {
        if (m_abas->widget(i)->objectName() == u"tsVisualizar") ExecutaAcao([this] { Visualiza(); });
    });
    atualizaDados();
    atualizaArvore();
    // The baseline for Alterado is taken after loading and the first refresh, so closing an
    // untouched report asks nothing.
    m_modeloSalvo = modelo(false);
    // The designer's window settings live in CONFIGGR.INI beside the program.
    resize(1100, 700);
    // Without the data module the 1100 × 700 size stands and no settings are read.
    if (dmGeraRel) {
        const TIniFile ini(dmGeraRel->ArquivoConfigGR);
        resize(ini.ReadInteger(QStringLiteral("Gerador"), QStringLiteral("Largura"), 1100),
               ini.ReadInteger(QStringLiteral("Gerador"), QStringLiteral("Altura"), 700));
    }
}

// Returns true only when the name prompt was accepted and Salva returned; a cancelled prompt
// leaves salvo false.
bool TfrmGeradorRelatorios::salvaComNome() {
    bool salvo = false;
    ExecutaAcao([this, &salvo] {
        QString nome = nomeRelatorio();
        if (!prompt().input(QStringLiteral("Salvar relatório"), QStringLiteral("Nome do relatório:"), nome)) return;
        // A new stored report is in every group's menu until the groups' rights name it.
        const bool novoNoMenu = Item() <= 0 && dynamic_cast<TArmazemGRel *>(m_armazem.get());
        Salva(nome);
        salvo = true;
        prompt().information(novoNoMenu ? QString::fromUtf8(MsgRelatorioNovoSalvo) : QStringLiteral("Relatório salvo."));
    });
    return salvo;
}

// Compares the serialized report and query with the one saved last; any difference in m_rel or
// m_consulta counts as a change.
bool TfrmGeradorRelatorios::Alterado() {
    // A property still being typed counts, as it would once its box is left.
    if (QWidget *f = focusWidget())
        for (QWidget *p : std::initializer_list<QWidget *>{m_pNome, m_pTexto, m_pFormato, m_pVisao, m_pX, m_pY, m_pL,
                                                           m_pA, m_pFonte, m_pAlturaBanda})
            if (p && (p == f || p->isAncestorOf(f))) {
                gravaPropriedades();
                break;
            }
    return modelo(false) != m_modeloSalvo;
}

void TfrmGeradorRelatorios::closeEvent(QCloseEvent *e) {
    // As the record windows: changes not saved are saved, dropped or kept open.
    if (Alterado()) {
        // Yes saves and closes only if the save went through, No closes without saving, and any
        // other answer keeps the window open.
        switch (prompt().yesNoCancel(MsgCadastro::Pendentes)) {
        case PromptAnswer::Yes:
            if (salvaComNome()) break;
            e->ignore();
            return;
        case PromptAnswer::No: break;
        default:
            e->ignore();
            return;
        }
    }
    if (dmGeraRel) {
        TIniFile ini(dmGeraRel->ArquivoConfigGR);
        // Writes are deferred and flushed once by UpdateFile.
        ini.setDeferWrites(true);
        ini.WriteInteger(QStringLiteral("Gerador"), QStringLiteral("Largura"), width());
        ini.WriteInteger(QStringLiteral("Gerador"), QStringLiteral("Altura"), height());
        ini.UpdateFile();
    }
    QMainWindow::closeEvent(e);
}

TfrmGeradorRelatorios::~TfrmGeradorRelatorios() {
    // Going away moves the focus out of a property box: its signal must not
    // reach a window already half destroyed.
    for (QWidget *w : findChildren<QWidget *>()) w->disconnect(this);
    // The text box's event filter points at this window, so it is taken off before the window is
    // gone.
    if (m_pTexto) m_pTexto->removeEventFilter(this);
}

// ---- bands -------------------------------------------------------------------

TBanda *TfrmGeradorRelatorios::banda(const TRefBanda &r) {
    // Maps a band reference to its band in m_rel; a group band with an index outside Grupos gives
    // null, which every caller has to check.
    switch (r.Tipo) {
    case TTipoBanda::Titulo: return &m_rel->Titulo;
    case TTipoBanda::CabecalhoPagina: return &m_rel->CabecalhoPagina;
    case TTipoBanda::Detalhe: return &m_rel->Detalhe;
    case TTipoBanda::RodapePagina: return &m_rel->RodapePagina;
    case TTipoBanda::Sumario: return &m_rel->Sumario;
    case TTipoBanda::CabecalhoGrupo:
        return r.Grupo >= 0 && r.Grupo < m_rel->Grupos.size() ? &m_rel->Grupos[r.Grupo].Cabecalho : nullptr;
    case TTipoBanda::RodapeGrupo:
        return r.Grupo >= 0 && r.Grupo < m_rel->Grupos.size() ? &m_rel->Grupos[r.Grupo].Rodape : nullptr;
    }
    return nullptr;
}

// In print order.
QList<QPair<TRefBanda, QString>> TfrmGeradorRelatorios::bandas() const {
    // With two groups the order is title, page header, group 0 header, group 1 header, detail,
    // group 1 footer, group 0 footer, page footer, summary; the tree, canvas and code tab all list
    // bands in this order.
    QList<QPair<TRefBanda, QString>> r;
    auto add = [&](TRefBanda b) { r.append({b, nomeBanda(b, *m_rel)}); };
    add({TTipoBanda::Titulo, -1});
    add({TTipoBanda::CabecalhoPagina, -1});
    for (int g = 0; g < m_rel->Grupos.size(); ++g) add({TTipoBanda::CabecalhoGrupo, g});
    add({TTipoBanda::Detalhe, -1});
    for (int g = int(m_rel->Grupos.size()) - 1; g >= 0; --g) add({TTipoBanda::RodapeGrupo, g});
    add({TTipoBanda::RodapePagina, -1});
    add({TTipoBanda::Sumario, -1});
    return r;
}

// ---- data tab ------------------------------------------------------------------

void TfrmGeradorRelatorios::montaDados() {
    auto *aba = new QWidget(m_abas);
    aba->setObjectName(QStringLiteral("tsDados"));
    auto *l = new QHBoxLayout(aba);
    auto *col1 = new QVBoxLayout;
    l->addLayout(col1, 1);
    col1->addWidget(new QLabel(QStringLiteral("Tabelas do dicionário"), aba));
    m_dicionario = new QListWidget(aba);
    m_dicionario->setObjectName(QStringLiteral("lbTabelas"));
    for (const TTabelaDicionarioRel &t : TabelasDicionarioRel()) {
        // The list shows the alias with the table name in brackets, but UserRole keeps the bare
        // table name that AdicionaTabela receives.
        auto *i = new QListWidgetItem(t.Alias.isEmpty() ? t.Nome : t.Alias + QStringLiteral(" (") + t.Nome + u')', m_dicionario);
        i->setData(Qt::UserRole, t.Nome);
    }
    col1->addWidget(m_dicionario);
    auto *adiciona = new QPushButton(QStringLiteral("Adicionar tabela"), aba);
    col1->addWidget(adiciona);
    connect(adiciona, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *i = m_dicionario->currentItem())
            ExecutaAcao([&] { AdicionaTabela(i->data(Qt::UserRole).toString()); });
    });
    connect(m_dicionario, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *i) {
        ExecutaAcao([&] { AdicionaTabela(i->data(Qt::UserRole).toString()); });
    });

    auto *col2 = new QVBoxLayout;
    l->addLayout(col2, 1);
    col2->addWidget(new QLabel(QStringLiteral("Campos (marque os que o relatório lê)"), aba));
    m_campos = new QTreeWidget(aba);
    m_campos->setObjectName(QStringLiteral("tvCampos"));
    m_campos->setHeaderHidden(true);
    col2->addWidget(m_campos);
    connect(m_campos, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *i) {
        // Table rows and changes made during atualizaDados are ignored; only a user tick on a
        // field row reaches the query.
        if (m_atualizando || !i->parent()) return;
        const TCampoConsulta c{i->parent()->data(0, Qt::UserRole).toString(), i->data(0, Qt::UserRole).toString()};
        auto igual = [&](const TCampoConsulta &x) { return x.Tabela == c.Tabela && x.Campo == c.Campo; };
        // Removing before appending keeps at most one entry per table and field, and an untick
        // only removes.
        m_consulta.Campos.removeIf(igual);
        if (i->checkState(0) == Qt::Checked) m_consulta.Campos.append(c);
        // The tree already shows the tick; rebuilding it here would delete
        // the item whose own change is still being handled.
        atualizaSql();
    });
    auto *removeTabela = new QPushButton(QStringLiteral("Remover tabela"), aba);
    removeTabela->setObjectName(QStringLiteral("btRemoveTabela"));
    col2->addWidget(removeTabela);
    connect(removeTabela, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *i = m_campos->currentItem();
        // With a field row current, its table is the one removed.
        if (i && i->parent()) i = i->parent();
        if (i) RemoveTabela(i->data(0, Qt::UserRole).toString());
    });
    auto *botoesCampo = new QHBoxLayout;
    auto *criterio = new QPushButton(QStringLiteral("Critério"), aba);
    auto *ordem = new QPushButton(QStringLiteral("Ordenar"), aba);
    auto *ou = new QPushButton(QStringLiteral("OU"), aba);
    botoesCampo->addWidget(criterio);
    botoesCampo->addWidget(ou);
    botoesCampo->addWidget(ordem);
    col2->addLayout(botoesCampo);
    // Gives a field only for a field row; a table row or no current row makes Critério and Ordenar
    // do nothing.
    auto campoAtual = [this]() -> std::optional<TCampoConsulta> {
        QTreeWidgetItem *i = m_campos->currentItem();
        if (!i || !i->parent()) return std::nullopt;
        return TCampoConsulta{i->parent()->data(0, Qt::UserRole).toString(), i->data(0, Qt::UserRole).toString()};
    };
    connect(criterio, &QPushButton::clicked, this, [=, this] {
        // A new criterion starts as "equal to", with an empty value, auto-search on and not
        // mandatory.
        if (auto c = campoAtual()) ExecutaAcao([&] { AdicionaCriterio(c->Tabela, c->Campo, TOperadorBusca::Igual, QString(), true, false); });
    });
    connect(ordem, &QPushButton::clicked, this, [=, this] {
        if (auto c = campoAtual()) ExecutaAcao([&] { AdicionaOrdem(c->Tabela, c->Campo); });
    });
    connect(ou, &QPushButton::clicked, this, [this] {
        // An OU row is a separator criterion with no field; atualizaDados shows it as "OU" with
        // blank cells.
        TCriterioRel c;
        c.Tipo = TTipoCriterio::Ou;
        m_consulta.Criterios.append(c);
        atualizaDados();
    });

    auto *col3 = new QVBoxLayout;
    l->addLayout(col3, 2);
    col3->addWidget(new QLabel(QStringLiteral("Junções"), aba));
    m_juncoes = new QListWidget(aba);
    m_juncoes->setObjectName(QStringLiteral("lbJuncoes"));
    m_juncoes->setMaximumHeight(90);
    col3->addWidget(m_juncoes);
    auto *removeJuncao = new QPushButton(QStringLiteral("Remover junção"), aba);
    removeJuncao->setObjectName(QStringLiteral("btRemoveJuncao"));
    col3->addWidget(removeJuncao);
    connect(removeJuncao, &QPushButton::clicked, this, [this] { RemoveJuncao(m_juncoes->currentRow()); });
    col3->addWidget(new QLabel(QStringLiteral("Critérios"), aba));
    m_criterios = new QTableWidget(0, 5, aba);
    m_criterios->setObjectName(QStringLiteral("grCriterios"));
    m_criterios->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Operador"), QStringLiteral("Valor"),
                                            QStringLiteral("Auto-procura"), QStringLiteral("Obrigatório")});
    m_criterios->horizontalHeader()->setStretchLastSection(true);
    col3->addWidget(m_criterios);
    connect(m_criterios, &QTableWidget::cellChanged, this, [this](int linha, int coluna) {
        // The field column is read-only and the operator is a cell widget with its own signal, so
        // only the value and the two check columns arrive here.
        if (m_atualizando || linha >= m_consulta.Criterios.size()) return;
        TCriterioRel &c = m_consulta.Criterios[linha];
        QTableWidgetItem *i = m_criterios->item(linha, coluna);
        if (coluna == 2) c.Valor = i->text();
        else if (coluna == 3) c.AutoProcura = i->checkState() == Qt::Checked;
        else if (coluna == 4) c.Mandatorio = i->checkState() == Qt::Checked;
    });
    auto *remove = new QPushButton(QStringLiteral("Remover critério"), aba);
    col3->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int r = m_criterios->currentRow();
        // An invalid current row removes nothing, but the tables are still rebuilt.
        if (r >= 0 && r < m_consulta.Criterios.size()) m_consulta.Criterios.removeAt(r);
        atualizaDados();
    });
    col3->addWidget(new QLabel(QStringLiteral("Ordem"), aba));
    m_ordem = new QListWidget(aba);
    m_ordem->setMaximumHeight(70);
    col3->addWidget(m_ordem);
    m_sqlEditado = new QCheckBox(QStringLiteral("Editar o SQL"), aba);
    col3->addWidget(m_sqlEditado);
    m_sql = new QPlainTextEdit(aba);
    m_sql->setObjectName(QStringLiteral("mmSQL"));
    m_sql->setReadOnly(true);
    col3->addWidget(m_sql);
    connect(m_sqlEditado, &QCheckBox::toggled, this, [this](bool on) {
        m_sql->setReadOnly(!on);
        // Turning editing off drops the hand-typed SQL, so the generated SQL shows again.
        if (!on) m_consulta.SqlManual.clear();
        atualizaDados();
    });
    connect(m_sql, &QPlainTextEdit::textChanged, this, [this] {
        // Typed text counts as hand-written SQL only while editing is on and no rebuild is
        // running.
        if (!m_atualizando && m_sqlEditado->isChecked()) m_consulta.SqlManual = m_sql->toPlainText();
    });
    m_abas->addTab(aba, QStringLiteral("Dados"));
}

void TfrmGeradorRelatorios::atualizaDados() {
    // m_campos exists only when montaDados ran, so with fixed views this refresh does nothing.
    if (!m_campos) return;   // the storage's own views: no query
    // Set for the whole rebuild so the item and cell change handlers skip what is filled in here.
    m_atualizando = true;
    m_campos->clear();
    for (const QString &t : std::as_const(m_consulta.Tabelas)) {
        const QString tabela = m_consulta.Tabela(t);
        // A name that m_consulta.Tabela resolves to another table shows that table in brackets,
        // while UserRole keeps the name used in the query.
        auto *ti = new QTreeWidgetItem(m_campos, {tabela == t ? t : t + QStringLiteral(" (") + tabela + u')'});
        ti->setData(0, Qt::UserRole, t);
        for (const TCampoDicionarioRel &c : CamposDicionarioRel(tabela)) {
            auto *ci = new QTreeWidgetItem(ti, {c.Alias.isEmpty() ? c.Nome : c.Nome + QStringLiteral(" - ") + c.Alias});
            ci->setData(0, Qt::UserRole, c.Nome);
            // Ticks come from Campos matched on the name used in the query, so two uses of one
            // table keep separate ticks.
            const bool marcado = std::any_of(m_consulta.Campos.begin(), m_consulta.Campos.end(),
                                             [&](const TCampoConsulta &x) { return x.Tabela == t && x.Campo == c.Nome; });
            ci->setCheckState(0, marcado ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_campos->expandAll();
    m_juncoes->clear();
    for (const TJuncaoConsulta &j : std::as_const(m_consulta.Juncoes))
        m_juncoes->addItem(j.Tabela1 + u'.' + j.Campo1 + QStringLiteral(" = ") + j.Tabela2 + u'.' + j.Campo2);
    m_criterios->setRowCount(int(m_consulta.Criterios.size()));
    for (int r = 0; r < m_consulta.Criterios.size(); ++r) {
        const TCriterioRel &c = m_consulta.Criterios[r];
        if (c.Tipo != TTipoCriterio::Campo) {
            m_criterios->setItem(r, 0, new QTableWidgetItem(QStringLiteral("OU")));
            for (int k = 1; k < 5; ++k) m_criterios->setItem(r, k, new QTableWidgetItem);
            continue;
        }
        auto *campo = new QTableWidgetItem(c.TabelaAlias + u'.' + c.Campo);
        campo->setFlags(campo->flags() & ~Qt::ItemIsEditable);
        m_criterios->setItem(r, 0, campo);
        auto *op = new QComboBox(m_criterios);
        for (const char *o : nomesOperador) op->addItem(QString::fromUtf8(o));
        op->setCurrentIndex(int(c.Operador));
        // The combo captures its row number; the bound check covers a list that shrank before the
        // table was rebuilt.
        connect(op, &QComboBox::currentIndexChanged, this, [this, r](int i) {
            if (r < m_consulta.Criterios.size()) m_consulta.Criterios[r].Operador = TOperadorBusca(i);
        });
        m_criterios->setCellWidget(r, 1, op);
        m_criterios->setItem(r, 2, new QTableWidgetItem(c.Valor));
        for (int k : {3, 4}) {
            auto *chk = new QTableWidgetItem;
            chk->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            chk->setCheckState((k == 3 ? c.AutoProcura : c.Mandatorio) ? Qt::Checked : Qt::Unchecked);
            m_criterios->setItem(r, k, chk);
        }
    }
    m_ordem->clear();
    for (const TCampoConsulta &o : std::as_const(m_consulta.Ordem)) m_ordem->addItem(o.Tabela + u'.' + o.Campo);
    // Cleared before atualizaSql, which blocks its own box's signals.
    m_atualizando = false;
    atualizaSql();
}

void TfrmGeradorRelatorios::atualizaSql() {
    if (!m_sql) return;
    QString sql;
    try {
        // If the query cannot be turned into SQL, the exception's message fills the box instead.
        sql = m_consulta.Sql();
    } catch (const Exception &e) {
        sql = e.Message();
    }
    // Blocked so setting generated text does not fire textChanged and get stored as hand-typed
    // SQL.
    const QSignalBlocker b(m_sql);
    // Hand-typed SQL stays on screen while editing is on and the stored text is not empty.
    if (!m_sqlEditado->isChecked() || m_consulta.SqlManual.isEmpty()) m_sql->setPlainText(sql);
}

void TfrmGeradorRelatorios::montaDadosFixos() {
    auto *aba = new QWidget(m_abas);
    aba->setObjectName(QStringLiteral("tsDados"));
    auto *l = new QVBoxLayout(aba);
    l->addWidget(new QLabel(QStringLiteral("Campos dos dados (duplo clique insere o campo na banda selecionada)"), aba));
    auto *arvore = new QTreeWidget(aba);
    arvore->setObjectName(QStringLiteral("tvVisoes"));
    arvore->setHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Nome")});
    for (const TVisaoFixa &v : std::as_const(m_fixas)) {
        auto *vi = new QTreeWidgetItem(arvore, {v.Dados.Nome});
        for (const TCampoVisaoFixa &c : v.Campos) {
            auto *ci = new QTreeWidgetItem(vi, {c.Alias, c.Campo});
            // Only field rows get the [view, field] pair; view rows carry none, so adiciona
            // ignores them because the list is not two long.
            ci->setData(0, Qt::UserRole, QStringList{v.Dados.Nome, c.Campo});
        }
    }
    arvore->expandAll();
    arvore->resizeColumnToContents(0);
    l->addWidget(arvore);
    auto *insere = new QPushButton(QStringLiteral("Inserir campo"), aba);
    insere->setObjectName(QStringLiteral("btnInserirCampo"));
    auto *linha = new QHBoxLayout;
    linha->addWidget(insere);
    linha->addStretch();
    l->addLayout(linha);
    auto adiciona = [this](QTreeWidgetItem *i) {
        const QStringList v = i ? i->data(0, Qt::UserRole).toStringList() : QStringList();
        if (v.size() == 2) ExecutaAcao([&] { AdicionaCampoVisao(v[0], v[1]); });
    };
    connect(arvore, &QTreeWidget::itemDoubleClicked, this, adiciona);
    connect(insere, &QPushButton::clicked, this, [arvore, adiciona] { adiciona(arvore->currentItem()); });
    m_abas->addTab(aba, QStringLiteral("Dados"));
}

TElemento &TfrmGeradorRelatorios::AdicionaCampoVisao(const QString &visao, const QString &campo) {
    // The element is named after the field in lower case, is 40 × 5 mm at the band's origin and is
    // bound to the view; it goes to the selected band, and AdicionaElemento throws when there is
    // none.
    TElemento e = TElemento::CampoTexto(campo.toLower(), {0, 0, 40, 5}, campo);
    e.Visao = visao;
    return AdicionaElemento(m_bandaSel, e);
}

void TfrmGeradorRelatorios::AdicionaTabela(const QString &tabela) {
    // A table already in the query is skipped, so a second use comes only from the separate-uses
    // choice below.
    if (m_consulta.Tabelas.contains(tabela)) return;
    const QList<TJuncaoConsulta> ligacoes =
        m_consulta.Tabelas.isEmpty() ? QList<TJuncaoConsulta>() : PropoeJuncoes(m_consulta, tabela);
    // The first table needs no join; each later one needs at least one proposed join or the add
    // fails with an error.
    if (!m_consulta.Tabelas.isEmpty() && ligacoes.isEmpty()) throw Exception(MsgTabelaSemRelacao(tabela));
    // Both links at once would ask one record to be the issuer and the taker.
    const int escolha = ligacoes.size() > 1 ? escolheLigacao(tabela, ligacoes) : int(ligacoes.size()) - 1;
    // With one link escolha is 0, with none (the first table) it is −1 and the table goes in
    // unjoined; with several, −1 from the dialog means cancel.
    if (ligacoes.size() > 1 && escolha < 0) return;
    // The dialog's extra last row returns ligacoes.size(), which takes the else branch: one new
    // use of the table per link.
    if (escolha < int(ligacoes.size())) {
        if (escolha >= 0) m_consulta.Juncoes.append(ligacoes[escolha]);
        m_consulta.Tabelas << tabela;
    } else {
        for (TJuncaoConsulta j : ligacoes) {
            const QString nome = m_consulta.NovoNome(tabela);
            // Each use gets the name NovoNome gives it, recorded as an alias of the real table
            // when it differs.
            if (nome != tabela) m_consulta.Apelidos.insert(nome, tabela);
            (j.Tabela1 == tabela ? j.Tabela1 : j.Tabela2) = nome;
            m_consulta.Juncoes.append(j);
            m_consulta.Tabelas << nome;
        }
    }
    atualizaDados();
}

// Returns the list row: 0 to ligacoes.size() − 1 for one link, ligacoes.size() for the
// separate-uses row, and −1 when cancelled or with no row current.
int TfrmGeradorRelatorios::escolheLigacao(const QString &tabela, const QList<TJuncaoConsulta> &ligacoes) {
    QDialog d(this);
    d.setObjectName(QStringLiteral("dlgLigacao"));
    d.setWindowTitle(QStringLiteral("Ligação da tabela"));
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("A tabela %1 liga-se de mais de um modo às tabelas do relatório. "
                                           "Escolha a ligação:").arg(tabela), &d));
    auto *lista = new QListWidget(&d);
    lista->setObjectName(QStringLiteral("lbLigacoes"));
    // The other side's field with the name the dictionary gives it
    // ("CNPJ/CPF Tomador"), which tells the links apart.
    auto nomeCampo = [this](const QString &t, const QString &campo) {
        for (const TCampoDicionarioRel &c : CamposDicionarioRel(m_consulta.Tabela(t)))
            if (c.Nome == campo && !c.Alias.isEmpty()) return t + u'.' + campo + QStringLiteral(" (") + c.Alias + u')';
        return t + u'.' + campo;
    };
    for (const TJuncaoConsulta &j : ligacoes) {
        // Each line starts with the new table's field, then the field it joins on the other side.
        const bool novaPrimeiro = j.Tabela1 == tabela;
        lista->addItem(novaPrimeiro ? j.Tabela1 + u'.' + j.Campo1 + QStringLiteral(" = ") + nomeCampo(j.Tabela2, j.Campo2)
                                    : j.Tabela2 + u'.' + j.Campo2 + QStringLiteral(" = ") + nomeCampo(j.Tabela1, j.Campo1));
    }
    lista->addItem(QStringLiteral("Cada ligação como um uso próprio da tabela"));
    lista->setCurrentRow(0);
    l->addWidget(lista);
    auto *botoes = new QDialogButtonBox(&d);
    botoes->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    botoes->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    l->addWidget(botoes);
    connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    connect(lista, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    if (d.exec() != QDialog::Accepted || lista->currentRow() < 0) return -1;
    return lista->currentRow();
}

void TfrmGeradorRelatorios::RemoveJuncao(int indice) {
    // An index outside the join list is ignored.
    if (indice < 0 || indice >= m_consulta.Juncoes.size()) return;
    // A table the join brought would be read against every row of the others.
    const QStringList soltas = m_consulta.SoltasSemJuncao(indice);
    // The prompt names the tables SoltasSemJuncao reports; with none, the join goes without
    // asking.
    if (!soltas.isEmpty() &&
        !prompt().yesNo(QStringLiteral("Sem esta junção a tabela %1 fica sem ligação com as outras tabelas do relatório "
                                       "e sai dele, com seus campos, critérios e ordem. Remover a junção?")
                            .arg(soltas.join(QStringLiteral(", ")))))
        return;
    m_consulta.RemoveJuncao(indice);
    atualizaDados();
}

void TfrmGeradorRelatorios::RemoveTabela(const QString &nome) {
    const QStringList soltas = m_consulta.SoltasSemTabela(nome);
    // An empty result from SoltasSemTabela returns without removing anything; otherwise the user
    // confirms the tables it lists.
    if (soltas.isEmpty() ||
        !prompt().yesNo(QStringLiteral("Remover do relatório a tabela %1, com seus campos, critérios e ordem?")
                            .arg(soltas.join(QStringLiteral(", ")))))
        return;
    m_consulta.RemoveTabela(nome);
    atualizaDados();
}

void TfrmGeradorRelatorios::AdicionaCampo(const QString &tabela, const QString &campo) {
    // A table not yet in the query goes through AdicionaTabela first, with its join rules and
    // possible link dialog.
    if (!m_consulta.Tabelas.contains(tabela)) AdicionaTabela(tabela);
    m_consulta.Campos.append({tabela, campo});
    atualizaDados();
}

QString TfrmGeradorRelatorios::TipoDoCampo(const QString &tabela, const QString &campo) const {
    // The field is matched case-insensitively in the table the name resolves to; an unknown field
    // is typed "dtString".
    for (const TCampoDicionarioRel &c : CamposDicionarioRel(m_consulta.Tabela(tabela)))
        if (c.Nome.compare(campo, Qt::CaseInsensitive) == 0) return c.TipoDados;
    return QStringLiteral("dtString");
}

void TfrmGeradorRelatorios::AdicionaCriterio(const QString &tabela, const QString &campo, TOperadorBusca operador,
                                             const QString &valor, bool autoProcura, bool mandatorio) {
    TCriterioRel c;
    c.TabelaAlias = tabela;
    c.Campo = campo;
    // The criterion's data type comes from the dictionary at the moment it is added.
    c.TipoDados = TipoDoCampo(tabela, campo);
    c.Operador = operador;
    c.Valor = valor;
    c.AutoProcura = autoProcura;
    c.Mandatorio = mandatorio;
    m_consulta.Criterios.append(c);
    atualizaDados();
}

void TfrmGeradorRelatorios::AdicionaOrdem(const QString &tabela, const QString &campo) {
    // Appended as given; a field already in the order is not checked for.
    m_consulta.Ordem.append({tabela, campo});
    atualizaDados();
}

// ---- layout tab ----------------------------------------------------------------

void TfrmGeradorRelatorios::montaDesenho() {
    auto *aba = new QWidget(m_abas);
    aba->setObjectName(QStringLiteral("tsDesenho"));
    auto *l = new QVBoxLayout(aba);
    auto *barra = new QToolBar(aba);
    l->addWidget(barra);
    // The selected band is read when the action runs, so the element lands in whichever band is
    // selected at that moment.
    auto novo = [this](TElemento e) {
        ExecutaAcao([&] {
            const TRefBanda b = m_bandaSel;
            AdicionaElemento(b, e);
        });
    };
    barra->addAction(QStringLiteral("Texto"), this, [=, this] {
        novo(TElemento::Rotulo("rotulo", {0, 0, 40, 5}, QStringLiteral("Texto")));
        // Typing replaces the placeholder text instead of adding to it.
        if (ElementoSelecionado() && ElementoSelecionado()->Texto == u"Texto") {
            m_selecionaTexto = true;
            m_pTexto->setFocus(Qt::OtherFocusReason);
            m_pTexto->selectAll();
        }
    });
    barra->addAction(QStringLiteral("Campo"), this, [=] { novo(TElemento::CampoTexto("campo", {0, 0, 40, 5}, QString())); });
    barra->addAction(QStringLiteral("Soma"), this, [=, this] {
        // In a group band the sum restarts at each break of that group, named by the group;
        // elsewhere it runs over the whole report.
        novo(TElemento::Calculado("soma", {0, 0, 30, 5}, TTipoCalculo::Soma, QString(),
                                  m_bandaSel.Grupo >= 0 ? TReinicio::Grupo : TReinicio::Relatorio,
                                  m_bandaSel.Grupo >= 0 ? m_rel->Grupos[m_bandaSel.Grupo].Nome : QString(), "#,##0.00"));
    });
    barra->addAction(QStringLiteral("Data"), this, [=] { novo(TElemento::VariavelSistema("data", {0, 0, 25, 5}, TVariavelSistema::Data)); });
    barra->addAction(QStringLiteral("Página"), this, [=] { novo(TElemento::VariavelSistema("pagina", {0, 0, 40, 5}, TVariavelSistema::PaginaDeTotal)); });
    barra->addAction(QStringLiteral("Linha"), this, [=] { novo(TElemento::Linha("linha", {0, 0, 190, 0})); });
    barra->addSeparator();
    barra->addAction(QStringLiteral("Grupo"), this, [this] {
        ExecutaAcao([this] {
            QString campo;
            // A cancelled prompt or a blank field name adds no group.
            if (!prompt().input(QStringLiteral("Novo grupo"), QStringLiteral("Campo de quebra:"), campo) || campo.trimmed().isEmpty())
                return;
            AdicionaGrupo(campo.trimmed());
        });
    });
    barra->addAction(QStringLiteral("Excluir elemento"), this, [this] {
        TBanda *b = banda(m_bandaSel);
        // Does nothing without a valid selected element; afterwards nothing is selected.
        if (!b || m_elementoSel < 0 || m_elementoSel >= b->Elementos.size()) return;
        b->Elementos.removeAt(m_elementoSel);
        m_elementoSel = -1;
        atualizaArvore();
    });

    auto *divisor = new QSplitter(aba);
    m_arvore = new QTreeWidget(divisor);
    m_arvore->setObjectName(QStringLiteral("tvBandas"));
    m_arvore->setHeaderHidden(true);
    connect(m_arvore, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *i) {
        if (m_atualizando || !i) return;
        const QVariantList v = i->data(0, Qt::UserRole).toList();
        // Each row carries [band type, group, element index]; band rows carry −1, which selects
        // the band without an element.
        if (v.size() < 3) return;
        SelecionaElemento({TTipoBanda(v[0].toInt()), v[1].toInt()}, v[2].toInt());
    });
    m_cena = new QGraphicsScene(this);
    m_canvas = new QGraphicsView(m_cena, divisor);
    m_canvas->setObjectName(QStringLiteral("gvCanvas"));
    m_canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *props = new QWidget(divisor);
    auto *f = new QFormLayout(props);
    m_pNome = new QLineEdit(props);
    m_pTexto = new QLineEdit(props);
    // The column is picked from the data the report reads; still editable,
    // for a column of a typed statement.
    m_pCampo = new QComboBox(props);
    m_pCampo->setObjectName(QStringLiteral("cbCampo"));
    m_pCampo->setEditable(true);
    m_pCampo->setInsertPolicy(QComboBox::NoInsert);
    m_pTexto->setObjectName(QStringLiteral("edTexto"));
    // The filter is what reselects the placeholder text on focus; see eventFilter.
    m_pTexto->installEventFilter(this);
    m_pFormato = new QLineEdit(props);
    m_pX = numero(props);
    m_pY = numero(props);
    m_pL = numero(props);
    m_pA = numero(props);
    m_pFonte = new QDoubleSpinBox(props);
    m_pFonte->setRange(4, 72);
    m_pNegrito = new QCheckBox(QStringLiteral("Negrito"), props);
    m_pAlturaBanda = numero(props, 280);
    f->addRow(QStringLiteral("Altura da banda"), m_pAlturaBanda);
    f->addRow(QStringLiteral("Nome"), m_pNome);
    f->addRow(QStringLiteral("Texto"), m_pTexto);
    f->addRow(QStringLiteral("Campo"), m_pCampo);
    // The view-name box exists only when there are fixed views, so m_pVisao stays null otherwise.
    if (!m_fixas.isEmpty()) {
        m_pVisao = new QLineEdit(props);
        m_pVisao->setObjectName(QStringLiteral("edVisao"));
        f->addRow(QStringLiteral("Dados"), m_pVisao);
    }
    f->addRow(QStringLiteral("Formato"), m_pFormato);
    f->addRow(QStringLiteral("Esquerda"), m_pX);
    f->addRow(QStringLiteral("Topo"), m_pY);
    f->addRow(QStringLiteral("Largura"), m_pL);
    m_pL->setToolTip(QStringLiteral("Um texto maior que a largura é cortado com \"…\". "
                                    "Para quebrar em linhas, use um memo."));
    f->addRow(QStringLiteral("Altura"), m_pA);
    f->addRow(QStringLiteral("Fonte"), m_pFonte);
    f->addRow(QString(), m_pNegrito);
    // m_pVisao may be null; the if skips it.
    for (QLineEdit *e : {m_pNome, m_pTexto, m_pCampo->lineEdit(), m_pFormato, m_pVisao})
        if (e) connect(e, &QLineEdit::editingFinished, this, [this] { gravaPropriedades(); });
    // Stored once the combo has finished with the pick.
    connect(m_pCampo, &QComboBox::activated, this, [this] {
        QMetaObject::invokeMethod(this, [this] { gravaPropriedades(); }, Qt::QueuedConnection);
    });
    // Any typing cancels the pending select-all, so a later focus does not select what the user
    // wrote.
    connect(m_pTexto, &QLineEdit::textEdited, this, [this] { m_selecionaTexto = false; });
    for (QDoubleSpinBox *s : {m_pX, m_pY, m_pL, m_pA, m_pFonte, m_pAlturaBanda})
        connect(s, &QDoubleSpinBox::editingFinished, this, [this] { gravaPropriedades(); });
    connect(m_pNegrito, &QCheckBox::toggled, this, [this] { gravaPropriedades(); });
    divisor->setStretchFactor(1, 3);
    l->addWidget(divisor);
    m_abas->addTab(aba, QStringLiteral("Desenho"));
}

TGrupo &TfrmGeradorRelatorios::AdicionaGrupo(const QString &campoQuebra) {
    // Named by count: with two groups already present the new one is "grupo3".
    TGrupo &g = m_rel->AdicionaGrupo(QStringLiteral("grupo%1").arg(m_rel->Grupos.size() + 1), campoQuebra);
    g.Cabecalho.Altura = 6;
    g.Rodape.Altura = 6;
    atualizaArvore();
    // The new group is the last one in Grupos.
    return m_rel->Grupos.last();
}

TElemento &TfrmGeradorRelatorios::AdicionaElemento(const TRefBanda &b, const TElemento &e) {
    TBanda *alvo = banda(b);
    // Fails when no valid band is selected, for example a group band whose group index is out of
    // range.
    if (!alvo) throw Exception(QStringLiteral("Escolha uma banda do relatório."));
    m_selecionaTexto = false;
    TElemento novo = e;
    // Names stay unique: calculated values and code find elements by them.
    QString base = novo.Nome.isEmpty() ? QStringLiteral("elemento") : novo.Nome;
    // A free name is kept; a taken or empty one becomes base plus the first free number, e.g.
    // "rotulo" taken gives "rotulo1", then "rotulo2".
    for (int n = 1; m_rel->Elemento(novo.Nome) || novo.Nome.isEmpty(); ++n) novo.Nome = base + QString::number(n);
    // The band grows to fit the element: a 6 mm band with an element at y 4 and 5 mm tall becomes
    // 9 mm.
    if (alvo->Altura < novo.Area.bottom()) alvo->Altura = novo.Area.bottom();
    alvo->Elementos.append(novo);
    m_bandaSel = b;
    // The new element becomes the selection, which atualizaArvore then shows in the tree, canvas
    // and properties.
    m_elementoSel = int(alvo->Elementos.size()) - 1;
    atualizaArvore();
    return alvo->Elementos.last();
}

bool TfrmGeradorRelatorios::eventFilter(QObject *o, QEvent *e) {
    // A click into the box puts the cursor after the press: select after it.
    if (o == m_pTexto && e->type() == QEvent::FocusIn && m_selecionaTexto)
        QMetaObject::invokeMethod(m_pTexto, [this] { if (m_selecionaTexto) m_pTexto->selectAll(); }, Qt::QueuedConnection);
    return QMainWindow::eventFilter(o, e);
}

void TfrmGeradorRelatorios::SelecionaElemento(const TRefBanda &b, int indice) {
    // Selecting anything other than the current element cancels the pending placeholder selection.
    if (!(b == m_bandaSel && indice == m_elementoSel)) m_selecionaTexto = false;
    m_bandaSel = b;
    m_elementoSel = indice;
    atualizaPropriedades();
    // Every element item returns to the plain fill here; the selected colour is set only when
    // atualizaCanvas rebuilds the scene.
    for (QGraphicsItem *i : m_cena->items()) {
        auto *r = dynamic_cast<ItemElemento *>(i);
        if (r) r->setBrush(QColor(220, 230, 255));
    }
}

TElemento *TfrmGeradorRelatorios::ElementoSelecionado() {
    TBanda *b = banda(m_bandaSel);
    // Null when the band is null or the index is outside its elements, including the −1 of a
    // band-only selection.
    return b && m_elementoSel >= 0 && m_elementoSel < b->Elementos.size() ? &b->Elementos[m_elementoSel] : nullptr;
}

void TfrmGeradorRelatorios::MoveElementoSelecionado(const QRectF &area) {
    TElemento *e = ElementoSelecionado();
    if (!e) return;
    // Rounded again, as the area can come from callers other than the canvas.
    e->Area = QRectF(grade(area.x()), grade(area.y()), grade(area.width()), grade(area.height()));
    TBanda *b = banda(m_bandaSel);
    // Moving or resizing past the band's bottom grows the band; it never shrinks here.
    if (b->Altura < e->Area.bottom()) b->Altura = e->Area.bottom();
    atualizaArvore();
}

void TfrmGeradorRelatorios::atualizaArvore() {
    // Blocks the tree's currentItemChanged handler while rows are replaced, so the rebuild does
    // not reselect.
    m_atualizando = true;
    m_arvore->clear();
    QTreeWidgetItem *selecionado = nullptr;
    for (const auto &[ref, nome] : bandas()) {
        auto *bi = new QTreeWidgetItem(m_arvore, {nome});
        bi->setData(0, Qt::UserRole, QVariantList{int(ref.Tipo), ref.Grupo, -1});
        // With no element selected the band row becomes current; otherwise the element row found
        // below does.
        if (ref == m_bandaSel && m_elementoSel < 0) selecionado = bi;
        const TBanda *b = banda(ref);
        for (int i = 0; b && i < b->Elementos.size(); ++i) {
            auto *ei = new QTreeWidgetItem(bi, {b->Elementos[i].Nome});
            ei->setData(0, Qt::UserRole, QVariantList{int(ref.Tipo), ref.Grupo, i});
            if (ref == m_bandaSel && i == m_elementoSel) selecionado = ei;
        }
    }
    m_arvore->expandAll();
    if (selecionado) m_arvore->setCurrentItem(selecionado);
    m_atualizando = false;
    atualizaCanvas();
    atualizaPropriedades();
}

void TfrmGeradorRelatorios::atualizaCanvas() {
    m_cena->clear();
    // The drawable width is the page's usable width at the same 3 px per mm.
    const double largura = m_rel->Pagina.LarguraUtil() * PxPorMm;
    double y = 0;
    for (const auto &[ref, nome] : bandas()) {
        const TBanda *b = banda(ref);
        // Bands draw at least 4 mm tall so empty ones stay visible, and 8 px apart: a 12 mm band
        // is 36 px, and the next starts 44 px lower.
        const double altura = std::max(4.0, b ? b->Altura : 0) * PxPorMm;
        m_cena->addRect(0, y, largura, altura, QPen(Qt::gray), ref == m_bandaSel ? QBrush(QColor(250, 250, 235)) : QBrush(Qt::white));
        auto *t = m_cena->addSimpleText(nome);
        t->setBrush(Qt::gray);
        t->setPos(largura + 6, y);
        for (int i = 0; b && i < b->Elementos.size(); ++i) {
            const TElemento &e = b->Elementos[i];
            // A zero-height element, such as a line, gets 1 mm of height on the canvas only.
            auto *item = new ItemElemento(this, ref, i, e.Area.height() > 0 ? e.Area : e.Area.adjusted(0, 0, 0, 1), y);
            auto *rotulo = new QGraphicsSimpleTextItem(
                e.Tipo == TTipoElemento::Rotulo ? e.Texto : (e.Campo.isEmpty() ? e.Nome : u'[' + e.Campo + u']'), item);
            rotulo->setPos(2, 0);
            if (ref == m_bandaSel && i == m_elementoSel) item->setBrush(QColor(255, 230, 180));
            m_cena->addItem(item);
        }
        y += altura + 8;
    }
}

void TfrmGeradorRelatorios::atualizaPropriedades() {
    // Blocks gravaPropriedades, which would otherwise write back the values being loaded.
    m_atualizando = true;
    const TElemento *e = ElementoSelecionado();
    const TBanda *b = banda(m_bandaSel);
    m_pAlturaBanda->setValue(b ? b->Altura : 0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pNome, m_pTexto, m_pCampo, m_pFormato, m_pX, m_pY, m_pL, m_pA,
                                                       m_pFonte, m_pNegrito})
        w->setEnabled(e != nullptr);
    if (m_pVisao) {
        m_pVisao->setEnabled(e != nullptr);
        m_pVisao->setText(e ? e->Visao : QString());
    }
    if (e) {
        m_pNome->setText(e->Nome);
        m_pTexto->setText(e->Texto);
        // Offers the columns of the data the element reads, from the query or from the element's
        // fixed view.
        const QStringList colunas = ColunasDados(m_consulta, m_fixas, e->Visao);
        QStringList atuais;
        for (int i = 0; i < m_pCampo->count(); ++i) atuais << m_pCampo->itemText(i);
        // Refilled only when the data changed: this also runs from the
        // combo's own pick.
        if (atuais != colunas) {
            m_pCampo->clear();
            m_pCampo->addItems(colunas);
        }
        // A field not in the list leaves no item current, and the edit text then shows the stored
        // field as typed.
        m_pCampo->setCurrentIndex(colunas.indexOf(e->Campo));
        m_pCampo->setEditText(e->Campo);
        m_pFormato->setText(e->Formato);
        m_pX->setValue(e->Area.x());
        m_pY->setValue(e->Area.y());
        m_pL->setValue(e->Area.width());
        m_pA->setValue(e->Area.height());
        m_pFonte->setValue(e->Fonte.Tamanho);
        m_pNegrito->setChecked(e->Fonte.Negrito);
    }
    m_atualizando = false;
}

void TfrmGeradorRelatorios::gravaPropriedades() {
    // Does nothing while boxes are being filled; a flag check stops the refresh from feeding
    // itself.
    if (m_atualizando) return;
    if (TBanda *b = banda(m_bandaSel)) b->Altura = m_pAlturaBanda->value();
    if (TElemento *e = ElementoSelecionado()) {
        // A blank name is ignored and the element keeps its old name.
        if (!m_pNome->text().trimmed().isEmpty()) e->Nome = m_pNome->text().trimmed();
        e->Texto = m_pTexto->text();
        e->Campo = m_pCampo->currentText().trimmed();
        if (m_pVisao) e->Visao = m_pVisao->text().trimmed();
        e->Formato = m_pFormato->text();
        e->Area = QRectF(m_pX->value(), m_pY->value(), m_pL->value(), m_pA->value());
        e->Fonte.Tamanho = m_pFonte->value();
        e->Fonte.Negrito = m_pNegrito->isChecked();
    }
    // Rebuilds everything from the model, so the boxes then show the values as stored, rounding
    // included.
    atualizaArvore();
}

// ---- code tab ------------------------------------------------------------------

void TfrmGeradorRelatorios::montaCodigo() {
    auto *aba = new QWidget(m_abas);
    aba->setObjectName(QStringLiteral("tsCodigo"));
    auto *l = new QHBoxLayout(aba);
    auto *col = new QVBoxLayout;
    auto *linha = new QHBoxLayout;
    m_codElemento = new QComboBox(aba);
    m_codEvento = new QComboBox(aba);
    // Index 0 edits the element's EventoVisivel and index 1 its EventoTexto, as carrega and the
    // text handler below read it.
    m_codEvento->addItems({QStringLiteral("Ao imprimir (visível)"), QStringLiteral("Ao calcular o texto")});
    linha->addWidget(new QLabel(QStringLiteral("Elemento"), aba));
    linha->addWidget(m_codElemento, 1);
    linha->addWidget(m_codEvento);
    col->addLayout(linha);
    m_codigo = new QPlainTextEdit(aba);
    m_codigo->setObjectName(QStringLiteral("mmCodigo"));
    col->addWidget(m_codigo, 2);
    col->addWidget(new QLabel(QStringLiteral("Módulo do relatório (roda antes da primeira página)"), aba));
    m_modulo = new QPlainTextEdit(m_rel->Script, aba);
    col->addWidget(m_modulo, 1);
    l->addLayout(col, 3);
    auto *funcoes = new QTreeWidget(aba);
    funcoes->setObjectName(QStringLiteral("tvFuncoes"));
    funcoes->setHeaderLabels({QStringLiteral("Funções")});
    QHash<QString, QTreeWidgetItem *> categorias;
    for (const TFuncaoRelatorio &f : FuncoesRelatorio()) {
        // Categories are created on first use, so each category gets one row, holding its
        // functions in list order.
        QTreeWidgetItem *&cat = categorias[f.categoria];
        if (!cat) cat = new QTreeWidgetItem(funcoes, {f.categoria});
        auto *i = new QTreeWidgetItem(cat, {f.nome});
        i->setToolTip(0, f.assinatura);
        i->setData(0, Qt::UserRole, f.assinatura);
    }
    funcoes->expandAll();
    connect(funcoes, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        // Only function rows, not category rows, insert the name with empty brackets at the
        // cursor.
        if (i->parent()) m_codigo->insertPlainText(i->text(0) + QStringLiteral("()"));
    });
    auto *colFuncoes = new QVBoxLayout;
    colFuncoes->addWidget(funcoes, 1);
    auto *assinatura = new QLabel(aba);
    assinatura->setObjectName(QStringLiteral("lbAssinatura"));
    assinatura->setWordWrap(true);
    assinatura->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colFuncoes->addWidget(assinatura);
    connect(funcoes, &QTreeWidget::currentItemChanged, assinatura, [assinatura](QTreeWidgetItem *i) {
        assinatura->setText(i ? i->data(0, Qt::UserRole).toString() : QString());
    });
    l->addLayout(colFuncoes, 1);
    // Loads the chosen event of the element named in the combo; no such element clears the editor.
    // The flag keeps this from being written back as an edit.
    auto carrega = [this] {
        m_atualizando = true;
        TElemento *e = m_rel->Elemento(m_codElemento->currentText());
        m_codigo->setPlainText(!e ? QString() : m_codEvento->currentIndex() == 0 ? e->EventoVisivel : e->EventoTexto);
        m_atualizando = false;
    };
    connect(m_codElemento, &QComboBox::currentIndexChanged, this, carrega);
    connect(m_codEvento, &QComboBox::currentIndexChanged, this, carrega);
    connect(m_codigo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_atualizando) return;
        // Text goes straight into the element found by name; with no match the edit is not stored.
        if (TElemento *e = m_rel->Elemento(m_codElemento->currentText()))
            (m_codEvento->currentIndex() == 0 ? e->EventoVisivel : e->EventoTexto) = m_codigo->toPlainText();
    });
    // The module text goes into m_rel->Script on every keystroke.
    connect(m_modulo, &QPlainTextEdit::textChanged, this, [this] { m_rel->Script = m_modulo->toPlainText(); });
    // The element list is rebuilt each time the tab is entered, so elements added or renamed in
    // the layout show up; the previous name is kept when it still exists.
    connect(m_abas, &QTabWidget::currentChanged, this, [this, aba, carrega](int i) {
        if (m_abas->widget(i) != aba) return;
        const QString atual = m_codElemento->currentText();
        // Signals are blocked while refilling, so carrega runs once, explicitly, at the end.
        QSignalBlocker b(m_codElemento);
        m_codElemento->clear();
        for (const auto &[ref, nome] : bandas())
            if (const TBanda *bd = banda(ref))
                for (const TElemento &e : bd->Elementos) m_codElemento->addItem(e.Nome);
        m_codElemento->setCurrentText(atual);
        carrega();
    });
    m_abas->addTab(aba, QStringLiteral("Código"));
}

// ---- preview tab -----------------------------------------------------------------

void TfrmGeradorRelatorios::montaVisualizacao() {
    auto *aba = new QScrollArea(m_abas);
    aba->setObjectName(QStringLiteral("tsVisualizar"));
    auto *conteudo = new QWidget(aba);
    m_paginas = new QVBoxLayout(conteudo);
    aba->setWidget(conteudo);
    aba->setWidgetResizable(true);
    m_abas->addTab(aba, QStringLiteral("Visualizar"));
}

QString TfrmGeradorRelatorios::nomeRelatorio() const {
    if (!m_armazem->Nome().isEmpty()) return m_armazem->Nome();
    return m_rel->Nome.isEmpty() ? QStringLiteral("Novo relatório") : m_rel->Nome;
}

int TfrmGeradorRelatorios::Visualiza() {
    // Old pages are removed first, so a failed or cancelled generation leaves the tab empty.
    while (QLayoutItem *i = m_paginas->takeAt(0)) {
        delete i->widget();
        delete i;
    }
    {
        // A server that stops answering gives a wait with Cancelar.
        TJanelaProgresso espera(MsgConferindoGerador, this);
        m_armazem->ConfereDireito();
    }
    const QByteArray m = modelo();
    std::unique_ptr<TRelatorio> rel;
    // With a query the stored-report path builds the report and asks for criteria; with fixed
    // views the definition gets the storage's views attached instead.
    if (m_fixas.isEmpty()) {
        rel = PreparaRelatorioArmazenado(m, false, {},
                                         [this](QList<TCriterioRel *> &cs) { return PerguntaCriterios(cs, this); });
    } else {
        rel = DefinicaoDeXML(m);
        for (const TVisaoFixa &v : std::as_const(m_fixas)) rel->AdicionaVisao(v.Dados);
    }
    // A null report shows no pages and returns 0.
    if (!rel) return 0;
    rel->Nome = nomeRelatorio();
    const TDocumentoExibicao doc = GeraRelatorioComEspera(*rel, this);
    for (const TPaginaExibicao &p : doc.Paginas) {
        const double escala = 2.5;
        // Each page is drawn at 2.5 times the page's effective size into a white image and shown
        // as a framed label.
        QImage img(int(doc.Pagina.LarguraEfetiva() * escala), int(doc.Pagina.AlturaEfetiva() * escala), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter pintor(&img);
        DesenhaPagina(pintor, p, escala);
        pintor.end();
        auto *l = new QLabel(m_paginas->parentWidget());
        l->setPixmap(QPixmap::fromImage(img));
        l->setFrameShape(QFrame::Box);
        m_paginas->addWidget(l);
    }
    if (doc.PageCount() == 0)
        m_paginas->addWidget(new QLabel(QStringLiteral("O relatório não gerou páginas."), m_paginas->parentWidget()));
    // Returns the page count; zero pages also show a notice.
    return doc.PageCount();
}

// Serializes the report and query in one form, used both for saving and for change checks.
QByteArray TfrmGeradorRelatorios::modelo(bool confere) { return ModeloDesenho(*m_rel, m_consulta, m_fixas, confere); }

int TfrmGeradorRelatorios::Salva(const QString &nome) {
    // A blank name fails before anything is written.
    if (nome.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o nome do relatório."));
    m_rel->Nome = nome.trimmed();
    const QByteArray m = modelo();
    int id = 0;
    {
        TJanelaProgresso espera(QStringLiteral("Salvando o relatório..."), this);
        id = m_armazem->Salva(m_rel->Nome, m);
    }
    // The baseline moves only after the storage returns, so a failed save still counts as changed.
    m_modeloSalvo = m;
    return id;
}

// Opens maximized as a sub-window of the main window's child area, or as a maximized top-level
// window when there is no main window.
void AbreGeradorRelatorios(int pasta, int item, bool completo) {
    auto *g = new TfrmGeradorRelatorios(pasta, item, completo);
    QMdiArea *area = AreaPrincipal();
    if (area) {
        QMdiSubWindow *s = area->addSubWindow(g);
        s->setAttribute(Qt::WA_DeleteOnClose);
        g->show();
        s->showMaximized();
        AtivaSubJanela(s);
    } else {
        g->showMaximized();
    }
}
