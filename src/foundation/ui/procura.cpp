/*
 * Runs the search dialog of TProcurarBD: a grid of filter rows, a result grid fed page by page
 * from a TResultadoProcura, and a column chooser. InstalaJanelaProcura registers the factory;
 * Executa copies the search object's types, fields and stored window settings in and runs the
 * modal loop, and showEvent runs the first search. Buscar first copies the filter widgets into
 * m_p->Filtros, then runs the query, and posBusca rebuilds the columns and counter. TModeloProcura
 * exposes only the rows read so far and grows through fetchMore and Garante. m_p is set only while
 * Executa runs, m_linhaFiltro maps grid rows to filter indexes, and m_aplicandoLayout keeps
 * programmatic header moves out of the stored layout.
 */
#include "procura.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "rotinasjanela.h"
#include "aguardewindow.h"
#include "foundation/db/cancelamentobd.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {
// Event filter, parented to its box so it dies with it, that selects the whole text when the box
// gains focus by a mouse click; the selection happens on the release that ends that click.
class TSelecionaAoEntrar : public QObject {
public:
    explicit TSelecionaAoEntrar(QLineEdit *caixa) : QObject(caixa), m_caixa(caixa) { caixa->installEventFilter(this); }

protected:
    // Only FocusIn by mouse arms the flag; FocusOut disarms it, so keyboard focus or a later click
    // never selects all.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o != m_caixa) return false;
        if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason)
            m_entrouPorClique = true;
        else if (e->type() == QEvent::FocusOut)
            m_entrouPorClique = false;
        else if (e->type() == QEvent::MouseButtonRelease && m_entrouPorClique) {
            // Cleared before handling, so only the first release after focusing selects; later
            // clicks in the box place the caret normally.
            m_entrouPorClique = false;
            // The box places the caret with the click first; a drag that chose text keeps it.
            m_caixa->event(e);
            if (!m_caixa->hasSelectedText()) m_caixa->selectAll();
            // The release was already delivered by hand above; returning true keeps the box from
            // getting it a second time.
            return true;
        }
        return false;
    }

private:
    QLineEdit *m_caixa;
    bool m_entrouPorClique = false;
};
} // namespace

// The dynamic property marks a box already served, so calling this twice on the same box installs
// one filter, not two.
void SelecionaAoEntrar(QLineEdit *caixa) {
    if (caixa->property("selecionaAoEntrar").toBool()) return;
    caixa->setProperty("selecionaAoEntrar", true);
    new TSelecionaAoEntrar(caixa);
}

void InstalaJanelaProcura() {
    // Each search makes a new dialog parented to whatever window is active at that moment; the
    // caller owns it through the unique_ptr.
    TProcurarBD::SetFabricaJanela([] { return std::make_unique<TfrmProcurar>(QApplication::activeWindow()); });
}

// ---- TModeloProcura --------------------------------------------------------------

void TModeloProcura::Define(TResultadoProcura *r, const QList<TFieldProcura> &colunas) {
    // The reset wraps the swap of result and columns, so the view never reads m_indices out of
    // step with m_colunas.
    beginResetModel();
    m_r = r;
    m_colunas = colunas;
    m_indices.clear();
    // Field indexes are looked up once per column here, -1 for every column when there is no
    // result, so data() does no name lookup per cell.
    for (const TFieldProcura &c : colunas) m_indices << (r ? r->FieldIndex(c.NomeCampo) : -1);
    endResetModel();
}

int TModeloProcura::rowCount(const QModelIndex &p) const {
    // Counts the rows read so far, not the query's total; a child index gets 0 since the table is
    // flat, as does an empty or closed result.
    return p.isValid() || !m_r || !m_r->Active() ? 0 : m_r->LinhasLidas();
}
int TModeloProcura::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_colunas.size()); }

QVariant TModeloProcura::data(const QModelIndex &i, int role) const {
    if (!m_r || !i.isValid()) return QVariant();
    // A column outside m_indices passes -1 to Valor instead of indexing past the list.
    const QVariant v = m_r->Valor(i.row(), m_indices.value(i.column(), -1));
    const TTypeCampo t = m_colunas[i.column()].TipoCampo;
    if (role == Qt::TextAlignmentRole)
        return (t == tc_Float || t == tc_Number || t == tc_Integer) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                                    : int(Qt::AlignLeft | Qt::AlignVCenter);
    // Edit role carries typed values for the export; display role below carries formatted text.
    if (role == Qt::EditRole && !v.isNull() && (t == tc_Float || t == tc_Number || t == tc_Integer))
        return v.toDouble();   // the number itself, for the spreadsheet export
    // A date field may arrive as a date or as a date-time; the second gives its date part.
    if (role == Qt::EditRole && !v.isNull() && t == tc_Data)
        return v.toDate().isValid() ? v.toDate() : v.toDateTime().date();   // a date, not its text
    if (role == Qt::EditRole && !v.isNull() && t == tc_DateTime) return v.toDateTime();
    // Every role other than display, and any null value, shows nothing.
    if (role != Qt::DisplayRole || v.isNull()) return QVariant();
    switch (t) {
    case tc_Float: case tc_Number: return Formats::FormatFloat(QStringLiteral("#,###,##0.00;0"), v.toDouble());
    case tc_Data: return Formats::DateToStr(v.toDate().isValid() ? v.toDate() : v.toDateTime().date());
    case tc_DateTime: return Formats::DateTimeToStr(v.toDateTime());
    case tc_Blob: return QStringLiteral("(BLOB)");
    // Byte-array values are decoded as UTF-8 so text columns stored as bytes show as text.
    default: return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    }
}

QVariant TModeloProcura::headerData(int s, Qt::Orientation o, int role) const {
    // DescCampo here may already be the title from the stored layout, set by aplicaColunas.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < m_colunas.size()) return m_colunas[s].DescCampo;
    return QAbstractTableModel::headerData(s, o, role);
}

bool TModeloProcura::canFetchMore(const QModelIndex &p) const {
    // The view calls this to decide whether to ask for another page; it turns false once TudoLido
    // reports the whole result read.
    return !p.isValid() && m_r && m_r->Active() && !m_r->TudoLido();
}

void TModeloProcura::fetchMore(const QModelIndex &p) {
    if (!canFetchMore(p)) return;
    const int antes = m_r->LinhasLidas();
    // Read first, then tell the view what arrived.
    const int n = m_r->Buscar(Pagina);
    // n is the count read in this page: with 50 rows read and a page of 50 returned, rows 50..99
    // are announced.
    if (n > 0) {
        beginInsertRows(QModelIndex(), antes, antes + n - 1);
        endInsertRows();
    }
}

// Makes sure row linha is read, or every row when linha is negative, and announces all new rows as
// one block. With 100 read and linha 250, GoTo reads up to it; if it fails, everything is read;
// the result says whether row 250 exists.
bool TModeloProcura::Garante(int linha) {
    if (!m_r || !m_r->Active()) return false;
    const int antes = m_r->LinhasLidas();
    if (linha < 0) m_r->BuscarTudo();
    else if (linha >= antes && !m_r->GoTo(linha)) m_r->BuscarTudo();
    if (m_r->LinhasLidas() > antes) {
        beginInsertRows(QModelIndex(), antes, m_r->LinhasLidas() - 1);
        endInsertRows();
    }
    return linha < m_r->LinhasLidas();
}

// ---- TFrm_Check -------------------------------------------------------------------

TFrm_Check::TFrm_Check(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Frm_Check"));
    setWindowTitle(QStringLiteral("Colunas visíveis"));
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    SPBOK = new QPushButton(QStringLiteral("OK"), this);
    SPBOK->setObjectName(QStringLiteral("SPBOK"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("✔"));
    SpeedButton2->setToolTip(QStringLiteral("Marcar Todos"));
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("✘"));
    SpeedButton3->setToolTip(QStringLiteral("Desmarcar Todos"));
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(SpeedButton2);
    botoes->addWidget(SpeedButton3);
    botoes->addStretch();
    botoes->addWidget(SPBOK);
    auto *l = new QVBoxLayout(this);
    l->addWidget(CheckListBox1);
    l->addLayout(botoes);
    // Checking or clearing all marks the list as changed, as does any single toggle below.
    auto marca = [this](bool todos) {
        for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(todos ? Qt::Checked : Qt::Unchecked);
        Alterado = true;
    };
    connect(SpeedButton2, &QToolButton::clicked, this, [marca] { marca(true); });
    connect(SpeedButton3, &QToolButton::clicked, this, [marca] { marca(false); });
    // Alterado is reset by AbreColunas each time the chooser opens.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { Alterado = true; });
}

// True if at least one field is checked; ConfirmaColunas refuses to close the chooser otherwise.
bool TFrm_Check::temCheckSelecionado() const {
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked) return true;
    return false;
}

// ---- TfrmProcurar -------------------------------------------------------------------

static QPushButton *botao(QWidget *pai, const char *nome, const QString &texto) {
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    return b;
}

TfrmProcurar::TfrmProcurar(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProcurar"));
    setModal(true);
    cbTipoProcura = new QComboBox(this);
    cbTipoProcura->setObjectName(QStringLiteral("cbTipoProcura"));
    cbTrazDados = new QCheckBox(QStringLiteral("Trazer Dados Automaticamente"), this);
    cbTrazDados->setObjectName(QStringLiteral("cbTrazDados"));
    auto *rotuloTipo = new QLabel(QStringLiteral("&Tipo de busca"), this);
    rotuloTipo->setBuddy(cbTipoProcura);

    // Filter rows are cell widgets at fixed columns: 0 field combo, 1 operator combo, 2 value box,
    // 3 condition combo; every method below reaches them by these indexes.
    DBCtrlGrid1 = new QTableWidget(0, 4, this);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setHorizontalHeaderLabels({QStringLiteral("Campos"), QStringLiteral("Operação"), QStringLiteral("Valor"),
                                            QStringLiteral("Condição")});
    DBCtrlGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBCtrlGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    DBCtrlGrid1->verticalHeader()->hide();
    DBCtrlGrid1->setMaximumHeight(130);
    // Flat push buttons that add and remove a filter row.
    Label4 = botao(this, "Label4", QStringLiteral("Adicionar"));
    Label5 = botao(this, "Label5", QStringLiteral("Excluir"));
    Label4->setFlat(true);
    Label5->setFlat(true);

    // The model stays empty until a search defines it.
    Modelo = new TModeloProcura(this);
    dbGrProcurar = new QTableView(this);
    dbGrProcurar->setObjectName(QStringLiteral("dbGrProcurar"));
    dbGrProcurar->setModel(Modelo);
    dbGrProcurar->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrProcurar->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Read-only grid selecting whole rows, several at once, so Confirma can return more than one
    // row.
    dbGrProcurar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrProcurar->horizontalHeader()->setSectionsMovable(true);
    dbGrProcurar->horizontalHeader()->setSectionsClickable(true);
    dbGrProcurar->verticalHeader()->setDefaultSectionSize(20);
    dbGrProcurarIButton = new QToolButton(this);
    dbGrProcurarIButton->setObjectName(QStringLiteral("dbGrProcurarIButton"));
    dbGrProcurarIButton->setText(QStringLiteral("☰"));
    dbGrProcurarIButton->setToolTip(QStringLiteral("Colunas visíveis"));
    lblRegistro = new QLabel(QStringLiteral("Reg. 0/0"), this);
    lblRegistro->setObjectName(QStringLiteral("lblRegistro"));
    wwDBNavigator1 = new QWidget(this);
    wwDBNavigator1->setObjectName(QStringLiteral("wwDBNavigator1"));
    auto *nav = new QHBoxLayout(wwDBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    // Builds a navigation button inside wwDBNavigator1 with a standard icon and wires its click to
    // f.
    auto navBotao = [&](const char *nome, QStyle::StandardPixmap icone, const QString &dica, std::function<void()> f) {
        auto *b = new QToolButton(wwDBNavigator1);
        b->setObjectName(QLatin1String(nome));
        b->setIcon(style()->standardIcon(icone));
        b->setText(dica);
        b->setToolTip(dica);
        b->setAutoRaise(true);
        nav->addWidget(b);
        connect(b, &QToolButton::clicked, this, std::move(f));
        return b;
    };
    btPrimeiro = navBotao("btPrimeiro", QStyle::SP_MediaSkipBackward, QStringLiteral("Ir para o primeiro registro"), [this] { Primeiro(); });
    // Steps of ten go through Navega and irPara, which clamp at both ends.
    btRetroceder = navBotao("btRetroceder", QStyle::SP_MediaSeekBackward, QStringLiteral("Retroceder 10 registros"), [this] { Navega(-10); });
    btAnterior = navBotao("btAnterior", QStyle::SP_ArrowLeft, QStringLiteral("Ir para o registro anterior"), [this] { Navega(-1); });
    btProximo = navBotao("btProximo", QStyle::SP_ArrowRight, QStringLiteral("Ir para o próximo registro"), [this] { Navega(1); });
    btAvancar = navBotao("btAvancar", QStyle::SP_MediaSeekForward, QStringLiteral("Avançar 10 registros"), [this] { Navega(10); });
    btUltimo = navBotao("btUltimo", QStyle::SP_MediaSkipForward, QStringLiteral("Ir para o último registro"), [this] { Ultimo(); });

    bbOk = botao(this, "bbOk", QStringLiteral("&Ok"));
    bbCancelar = botao(this, "bbCancelar", QStringLiteral("&Cancelar"));
    bbBuscar = botao(this, "bbBuscar", QStringLiteral("&Buscar"));
    bbBuscar->setToolTip(QStringLiteral("Buscar dados do sistema"));
    bbTodos = botao(this, "bbTodos", QStringLiteral("&Todos"));
    BitBtn1 = botao(this, "BitBtn1", QStringLiteral("Exportar"));
    // F3 searches from anywhere in the dialog, as the Buscar button does.
    new QShortcut(QKeySequence(Qt::Key_F3), this, [this] { Buscar(); });

    auto *topo = new QHBoxLayout;
    topo->addWidget(rotuloTipo);
    topo->addWidget(cbTipoProcura, 1);
    topo->addWidget(cbTrazDados);
    auto *filtrosBotoes = new QHBoxLayout;
    filtrosBotoes->addWidget(Label4);
    filtrosBotoes->addWidget(Label5);
    filtrosBotoes->addStretch();
    filtrosBotoes->addWidget(bbBuscar);
    auto *gradeTopo = new QHBoxLayout;
    gradeTopo->addWidget(dbGrProcurarIButton);
    gradeTopo->addWidget(wwDBNavigator1);
    gradeTopo->addStretch();
    gradeTopo->addWidget(lblRegistro);
    auto *rodape = new QHBoxLayout;
    rodape->addWidget(BitBtn1);
    rodape->addStretch();
    rodape->addWidget(bbTodos);
    rodape->addWidget(bbOk);
    rodape->addWidget(bbCancelar);
    auto *l = new QVBoxLayout(this);
    l->addLayout(topo);
    l->addWidget(DBCtrlGrid1);
    l->addLayout(filtrosBotoes);
    l->addLayout(gradeTopo);
    l->addWidget(dbGrProcurar, 1);
    l->addLayout(rodape);

    // The column chooser is a tool window child of this dialog; done hides it.
    Colunas = new TFrm_Check(this);

    connect(bbBuscar, &QPushButton::clicked, this, [this] { Buscar(); });
    connect(Label4, &QPushButton::clicked, this, [this] { AdicionaLinha(); });
    connect(Label5, &QPushButton::clicked, this, [this] { ExcluiLinha(); });
    connect(bbOk, &QPushButton::clicked, this, [this] { Confirma(false); });
    connect(bbTodos, &QPushButton::clicked, this, [this] { Confirma(true); });
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click confirms only when Ok is enabled, that is, when the result has rows.
    connect(dbGrProcurar, &QTableView::doubleClicked, this, [this] { if (bbOk->isEnabled()) Confirma(false); });
    // A header click reorders the result by that column's field; c is the logical index, so a
    // moved column still maps to its field.
    connect(dbGrProcurar->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OrdenaColuna(c); });
    connect(dbGrProcurarIButton, &QToolButton::clicked, this, [this] { AbreColunas(); });
    connect(Colunas->SPBOK, &QPushButton::clicked, this, [this] { ConfirmaColunas(); });
    // A new search type reloads its table and rebuilds the filter rows for it.
    connect(cbTipoProcura, QOverload<int>::of(&QComboBox::activated), this, [this] {
        if (!m_p) return;
        // A load failure is not reported; the filter rows are rebuilt anyway.
        try { m_p->CarregaTabelaMemoria(); } catch (const Exception &) {}
        montaFiltros();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (!m_p || !m_p->QyProcura.Active()) return;
        m_p->QyProcura.BuscarTudo();   // the export takes every row, not the pages read so far
        // Redefining the model makes the view see every row BuscarTudo read before the grid is
        // exported.
        aplicaColunas();
        ExportaGrid(dbGrProcurar);
    });
    // The counter follows the current row.
    connect(dbGrProcurar->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { contador(); });
    // After a reset there is no current row, so the counter shows 0.
    connect(Modelo, &QAbstractItemModel::modelReset, this, [this] { contador(); });
    // A new page may change whether the end is reached, so the forward buttons are updated.
    connect(Modelo, &QAbstractItemModel::rowsInserted, this, [this] { atualizaNavegador(); });
    // A moved or resized column is stored at once.
    connect(dbGrProcurar->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { gravaLayout(); });
    connect(dbGrProcurar->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { gravaLayout(); });
}

bool TfrmProcurar::Executa(TProcurarBD &procura) {
    m_p = &procura;
    setWindowTitle(procura.Titulo());
    cbTrazDados->setVisible(procura.TrazDadosVisivel);
    cbTrazDados->setChecked(procura.TrazDados);
    cbTipoProcura->clear();
    for (const TTipoProcura &t : procura.TiposProcura)
        cbTipoProcura->addItem(t.RGP_DESCRICAO + '\t' + QString::number(t.RGP_CODIGOSEQ), t.RGP_CODIGOSEQ);
    Colunas->CheckListBox1->clear();
    for (const TFieldProcura &f : procura.Campos) {
        // Only fields with Visibilidade 0 are offered; the field name kept in UserRole lets
        // ConfirmaColunas find the field again.
        if (f.Visibilidade != 0) continue;
        auto *it = new QListWidgetItem(f.DescCampo, Colunas->CheckListBox1);
        it->setData(Qt::UserRole, f.NomeCampo);
        it->setCheckState(f.Visivel ? Qt::Checked : Qt::Unchecked);
    }
    // Stored settings give the size, the left edge and the default filter field; the vertical
    // position is kept, and a left of 0 or less leaves the window where it is.
    m_inicial = procura.BuscarDoRegistro();
    resize(m_inicial.Width, m_inicial.Heigh);
    if (m_inicial.Left > 0) move(m_inicial.Left, y());
    montaFiltros();
    m_total = 0;
    // Emptied so a previous search's rows are not shown; showEvent runs the first search.
    Modelo->Define(nullptr, {});
    atualizaBotoes();
    const int r = exec();
    // Cleared so signals arriving after the loop find no search object and return.
    m_p = nullptr;
    return r == QDialog::Accepted;
}

void TfrmProcurar::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!m_p) return;
    // The first search runs with Modo 99 for its duration, then Modo goes back to 0.
    m_p->Modo = 99;
    Buscar();
    m_p->Modo = 0;
    dbGrProcurar->setFocus();
}

void TfrmProcurar::done(int r) {
    if (m_p) {
        sincronizaFiltros();
        TProcurarBD::TConfigJanela a = m_inicial;
        a.Width = width();
        a.Heigh = height();
        a.Left = x();
        a.TrazDados = cbTrazDados->isChecked();
        // The first active filter's field becomes the default field montaFiltros uses next time.
        if (!m_p->FiltrosAtivos().isEmpty()) a.CampoProcura = m_p->Filtros[m_p->FiltrosAtivos().first()].Campo.toInt();
        m_p->GravarNoRegistro(a, m_inicial);
        // A cancelled dialog leaves no selected rows for the caller.
        if (r != QDialog::Accepted) m_p->QyProcura.Selecionados.clear();
        m_p->OrdemCampo.clear();
    }
    Colunas->hide();
    QDialog::done(r);
}

// -- filter rows --

void TfrmProcurar::montaFiltros() {
    // Rebuilds every filter row from FiltrosAtivos; grid rows and filter indexes may differ since
    // inactive filters are skipped, hence m_linhaFiltro.
    DBCtrlGrid1->setRowCount(0);
    m_linhaFiltro.clear();
    if (!m_p) return;
    if (m_p->FiltrosAtivos().isEmpty()) {
        // With no active filter one is added, on the stored default field (a negative one becomes
        // 0).
        TFiltroProcura &f = m_p->AdicionaFiltro();
        f.Campo = QString::number(qMax(0, m_inicial.CampoProcura));
    }
    for (int i : m_p->FiltrosAtivos()) {
        const int linha = DBCtrlGrid1->rowCount();
        DBCtrlGrid1->insertRow(linha);
        linhaFiltro(linha, i);
    }
}

// Builds the four widgets of one filter row; the field combo lists only visible fields and carries
// each field's Posicao as data.
void TfrmProcurar::linhaFiltro(int linha, int indiceFiltro) {
    m_linhaFiltro.insert(linha, indiceFiltro);
    const TFiltroProcura &f = m_p->Filtros[indiceFiltro];
    auto *campos = new QComboBox;
    for (const TFieldProcura &c : m_p->Campos)
        if (c.Visibilidade == 0 && c.Visivel) campos->addItem(c.DescCampo, c.Posicao);
    // A stored field not among the listed ones gives findData -1, and qMax turns that into the
    // first item.
    campos->setCurrentIndex(qMax(0, campos->findData(f.Campo.toInt())));
    auto *op = new QComboBox;
    for (const char *o : {"=", "<>", "<=", ">="}) op->addItem(QLatin1String(o), QLatin1String(o));
    op->setCurrentIndex(qMax(0, op->findData(f.Operacao)));
    auto *valor = new QLineEdit(f.Valor);
    auto *cond = new QComboBox;
    // Shown as E/OU, stored as AND/OR in the filter.
    cond->addItem(QStringLiteral("E"), QStringLiteral("AND"));
    cond->addItem(QStringLiteral("OU"), QStringLiteral("OR"));
    cond->setCurrentIndex(qMax(0, cond->findData(f.Condicao)));
    DBCtrlGrid1->setCellWidget(linha, 0, campos);
    DBCtrlGrid1->setCellWidget(linha, 1, op);
    DBCtrlGrid1->setCellWidget(linha, 2, valor);
    DBCtrlGrid1->setCellWidget(linha, 3, cond);
    // The row is found by its value box at signal time instead of being captured, so the handler
    // holds whatever row the widgets end up in.
    connect(campos, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, valor] {
        for (int r = 0; r < DBCtrlGrid1->rowCount(); ++r)
            if (DBCtrlGrid1->cellWidget(r, 2) == valor) aplicaRegraValor(r);
    });
    // Enter in a value box searches and moves focus to the results.
    connect(valor, &QLineEdit::returnPressed, this, [this] { Buscar(); dbGrProcurar->setFocus(); });
    connect(valor, &QLineEdit::editingFinished, this, [this, valor] {
        for (int r = 0; r < DBCtrlGrid1->rowCount(); ++r)
            if (DBCtrlGrid1->cellWidget(r, 2) == valor) normalizaValor(r);
    });
    aplicaRegraValor(linha);
}

// Fits the value box to the chosen field: maximum length from Tamanho (32767 when 0 or less) and a
// validator by type.
void TfrmProcurar::aplicaRegraValor(int linha) {
    auto *campos = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 0));
    auto *valor = qobject_cast<QLineEdit *>(DBCtrlGrid1->cellWidget(linha, 2));
    if (!campos || !valor || !m_p) return;
    const int pos = campos->currentData().toInt();
    if (pos < 0 || pos >= m_p->Campos.size()) return;
    const TFieldProcura &c = m_p->Campos[pos];
    // Each call creates a validator parented to the box; deleting the old one keeps them from
    // piling up until the box dies.
    delete valor->validator();
    valor->setValidator(nullptr);
    valor->setMaxLength(c.Tamanho > 0 ? c.Tamanho : 32767);
    switch (c.TipoCampo) {
    case tc_Integer:
        valor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), valor));
        break;
    case tc_Float:
        // Digits and dots, then an optional comma with decimals, as in 1.234,5.
        valor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.]*(,\\d*)?")), valor));
        break;
    case tc_Data: case tc_DateTime:
        // At most ten digits or slashes.
        valor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d/]{0,10}")), valor));
        break;
    default:
        break;
    }
    // Text the new field rejects is cleared: "abc" left over from a text field vanishes when the
    // field changes to an integer one.
    if (!valor->hasAcceptableInput()) valor->clear();
}

// Leaving the value box: numbers take their normal form, a bad date is refused.
void TfrmProcurar::normalizaValor(int linha) {
    auto *campos = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 0));
    auto *valor = qobject_cast<QLineEdit *>(DBCtrlGrid1->cellWidget(linha, 2));
    // An empty value is left as it is.
    if (!campos || !valor || !m_p || valor->text().trimmed().isEmpty()) return;
    const int pos = campos->currentData().toInt();
    if (pos < 0 || pos >= m_p->Campos.size()) return;
    QString v = valor->text().trimmed();
    switch (m_p->Campos[pos].TipoCampo) {
    case tc_Float:
        // A value starting at the comma gets its zero: ",5" becomes "0,5".
        if (v.startsWith(',')) v.prepend('0');
        valor->setText(v);
        break;
    case tc_Integer:
        // The round trip through a number drops leading zeros: a result of "007" gives "7", and
        // text that does not convert gives "0".
        valor->setText(QString::number(SoNumero(v).toLongLong()));
        break;
    case tc_Data: case tc_DateTime: {
        QDate data;
        // A valid date keeps its typed text; an invalid one is warned about and cleared.
        if (!Formats::TryStrToDate(v, data)) {
            prompt().warning(MsgProcura::DataInvalida);
            valor->clear();
        }
        break;
    }
    default:
        break;
    }
}

// Copies the widgets into the search object's filter rows.
void TfrmProcurar::sincronizaFiltros() {
    // Copies each grid row into the filter m_linhaFiltro maps it to; every method that rebuilds
    // rows or reads Filtros calls this first, or typed values would be lost.
    if (!m_p) return;
    for (int r = 0; r < DBCtrlGrid1->rowCount(); ++r) {
        const int i = m_linhaFiltro.value(r, -1);
        if (i < 0 || i >= m_p->Filtros.size()) continue;
        TFiltroProcura &f = m_p->Filtros[i];
        auto *campos = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(r, 0));
        auto *op = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(r, 1));
        auto *valor = qobject_cast<QLineEdit *>(DBCtrlGrid1->cellWidget(r, 2));
        auto *cond = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(r, 3));
        TFiltroProcura novo = f;
        // No field chosen stores an empty Campo.
        novo.Campo = campos->currentIndex() < 0 ? QString() : QString::number(campos->currentData().toInt());
        novo.Operacao = op->currentData().toString();
        novo.Valor = valor->text();
        novo.Condicao = cond->currentData().toString();
        const bool mudou = novo.Campo != f.Campo || novo.Operacao != f.Operacao || novo.Valor != f.Valor ||
                           novo.Condicao != f.Condicao;
        // A changed filter that was ta_Consultando becomes ta_Alterando; any other status stays as
        // it was.
        if (mudou && f.DBSTATUS == QLatin1String("ta_Consultando")) novo.DBSTATUS = QStringLiteral("ta_Alterando");
        f = novo;
    }
}

// Sets a row's widgets by their data: campo is a field Posicao, operacao and condicao the stored
// codes such as "=" and "AND".
void TfrmProcurar::DefineFiltro(int linha, int campo, const QString &operacao, const QString &valor, const QString &condicao) {
    auto *campos = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 0));
    campos->setCurrentIndex(campos->findData(campo));
    auto *op = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 1));
    op->setCurrentIndex(op->findData(operacao));
    qobject_cast<QLineEdit *>(DBCtrlGrid1->cellWidget(linha, 2))->setText(valor);
    auto *cond = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 3));
    cond->setCurrentIndex(cond->findData(condicao));
}

void TfrmProcurar::AdicionaLinha() {
    if (!m_p) return;
    // Synced first because the new row is built from Filtros and typed values must not be lost.
    sincronizaFiltros();
    m_p->AdicionaFiltro();
    const int linha = DBCtrlGrid1->rowCount();
    DBCtrlGrid1->insertRow(linha);
    // AdicionaFiltro appends, so the new filter is the last index of Filtros.
    linhaFiltro(linha, int(m_p->Filtros.size()) - 1);
    DBCtrlGrid1->setCurrentCell(linha, 2);
}

void TfrmProcurar::ExcluiLinha() {
    if (!m_p || DBCtrlGrid1->rowCount() == 0) return;
    sincronizaFiltros();
    // With no current row the first row's filter is removed; deleting the only active one makes
    // montaFiltros add a fresh one.
    const int r = qMax(0, DBCtrlGrid1->currentRow());
    m_p->ExcluiFiltro(m_linhaFiltro.value(r, -1));
    montaFiltros();
}

// -- searching --

void TfrmProcurar::Buscar() {
    if (!m_p) return;
    sincronizaFiltros();
    m_p->TrazDados = cbTrazDados->isChecked();
    // The button is greyed while the search runs.
    bbBuscar->setEnabled(false);
    // Emptied before the query so the view holds no rows of the result being replaced.
    Modelo->Define(nullptr, {});
    {
        // A server that stops answering holds only the search's wait: the
        // dialog's "Cancelar" stays pressable and ends the search with the dialog.
        TLeituraCancelavel escopo;
        // Lets input reach Cancelar while the search holds the thread; its click cancels this
        // scope.
        const TEntradaPermitida cancelar(EntradaDe(bbCancelar));
        const QMetaObject::Connection c = connect(bbCancelar, &QPushButton::clicked, this, [&escopo] { escopo.Cancela(); });
        try {
            const bool aberto = m_p->MontaSqlProcura();
            posBusca(aberto);
        } catch (const ETarefaCancelada &e) {
            prompt().information(e.Message());
        }
        // The handler holds escopo by reference; disconnecting before escopo is destroyed keeps a
        // later click from reaching it.
        disconnect(c);
    }
    bbBuscar->setEnabled(true);
}

// After a search: the columns, the first row and the counter.
void TfrmProcurar::posBusca(bool aberto) {
    // m_total is the query's total, not the rows read so far.
    m_total = m_p->QyProcura.Active() ? m_p->QyProcura.Total() : 0;
    const bool colunas = aplicaColunas();
    if (aberto) colunaFiltroPrimeiro();
    // Example: 25 rows show "Registro(s) 1  de 25" and focus the grid; contador later rewrites the
    // label as "Reg. x/y" when the current row changes.
    if (aberto && !m_p->QyProcura.IsEmpty()) dbGrProcurar->selectRow(0);
    // With no column to show the counter keeps what it had.
    // An empty result counts no first row: "0  de 0".
    if (aberto && colunas)
        lblRegistro->setText(QStringLiteral("Registro(s) ") + (m_total > 0 ? QStringLiteral("1") : QStringLiteral("0")) +
                             QStringLiteral("  de ") + QString::number(m_total));
    if (aberto && !m_p->QyProcura.IsEmpty()) dbGrProcurar->setFocus();
    atualizaBotoes();
}

// Builds the visible columns in Campos order, each titled from the stored layout when that title
// is not blank, defines the model, reads the first page and reapplies the stored layout; false,
// with a message, when an open result has no column to show.
bool TfrmProcurar::aplicaColunas() {
    const int atual = dbGrProcurar->currentIndex().row();
    const QList<TColunaLayout> layout = m_p->LayoutGrade();
    QList<TFieldProcura> visiveis;
    for (TFieldProcura f : m_p->Campos) {
        if (f.Visibilidade != 0 || !f.Visivel) continue;
        for (const TColunaLayout &c : layout)
            if (c.Campo == f.NomeCampo && !c.Titulo.trimmed().isEmpty()) f.DescCampo = c.Titulo;
        visiveis << f;
    }
    // aplicaLayout clears this flag again at its end.
    m_aplicandoLayout = true;   // what the grid does now is not the user's doing
    Modelo->Define(m_p->QyProcura.Active() ? &m_p->QyProcura : nullptr, visiveis);
    if (Modelo->canFetchMore(QModelIndex())) Modelo->fetchMore(QModelIndex());   // the first page at once
    aplicaLayout();
    // The previous current row is selected again if it still exists.
    if (atual >= 0 && atual < Modelo->rowCount()) dbGrProcurar->selectRow(atual);
    if (visiveis.isEmpty() && m_p->QyProcura.Active()) {
        prompt().information(MsgProcura::CampoSelecionado);
        return false;
    }
    return true;
}

// The user's stored order and widths; columns not stored keep their place after them.
void TfrmProcurar::aplicaLayout() {
    QHeaderView *h = dbGrProcurar->horizontalHeader();
    m_aplicandoLayout = true;
    LarguraDosTitulos(dbGrProcurar);
    // First restores natural order so old moves do not linger, then moves stored columns to the
    // front in stored order: columns A,B,C with a stored [C,A] end as C,A,B; only positive stored
    // widths are applied.
    for (int c = 0; c < Modelo->columnCount(); ++c) h->moveSection(h->visualIndex(c), c);
    int destino = 0;
    for (const TColunaLayout &item : m_p->LayoutGrade())
        for (int c = 0; c < Modelo->columnCount(); ++c) {
            if (Modelo->Coluna(c).NomeCampo != item.Campo) continue;
            h->moveSection(h->visualIndex(c), destino++);
            if (item.Largura > 0) dbGrProcurar->setColumnWidth(c, item.Largura);
        }
    m_aplicandoLayout = false;
}

// The column of the current filter row's field goes first.
void TfrmProcurar::colunaFiltroPrimeiro() {
    // With no current filter row the first row's field is used; its combo text is matched against
    // the headers, ignoring case and outer spaces.
    const int linha = qMax(0, DBCtrlGrid1->currentRow());
    auto *campos = qobject_cast<QComboBox *>(DBCtrlGrid1->cellWidget(linha, 0));
    if (!campos) return;
    const QString titulo = campos->currentText().trimmed();
    QHeaderView *h = dbGrProcurar->horizontalHeader();
    for (int c = 0; c < Modelo->columnCount(); ++c)
        if (Modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed().compare(titulo, Qt::CaseInsensitive) == 0) {
            m_aplicandoLayout = true;
            h->moveSection(h->visualIndex(c), 0);
            m_aplicandoLayout = false;
            return;
        }
}

// Lists the columns in visual order, each with field name, width and title.
QList<TColunaLayout> TfrmProcurar::LayoutAtual() const {
    QList<TColunaLayout> l;
    const QHeaderView *h = dbGrProcurar->horizontalHeader();
    for (int v = 0; v < Modelo->columnCount(); ++v) {
        const int c = h->logicalIndex(v);
        l.append({Modelo->Coluna(c).NomeCampo, dbGrProcurar->columnWidth(c), Modelo->Coluna(c).DescCampo});
    }
    return l;
}

void TfrmProcurar::gravaLayout() {
    // Skips changes made while the layout is being applied, while hidden or with no columns, so
    // only the user's moves and resizes are stored.
    if (!m_p || !isVisible() || m_aplicandoLayout || Modelo->columnCount() == 0) return;
    QList<TColunaLayout> l = LayoutAtual();
    // Columns hidden now keep what was stored for them.
    for (const TColunaLayout &antes : m_p->LayoutGrade())
        if (std::none_of(l.cbegin(), l.cend(), [&](const TColunaLayout &c) { return c.Campo == antes.Campo; })) l << antes;
    m_p->GravaLayoutGrade(l);
}

// Clamps below at 0 and reads as far as the row; past the end it lands on the last row: with 30
// rows, all read, at row 29, Navega(10) asks for 39 and stays at 29.
void TfrmProcurar::irPara(int linha) {
    if (!m_p || !m_p->QyProcura.Active() || m_p->QyProcura.IsEmpty()) return;
    linha = qMax(0, linha);
    if (!Modelo->Garante(linha)) linha = Modelo->rowCount() - 1;
    const int coluna = qMax(0, dbGrProcurar->currentIndex().column());
    dbGrProcurar->setCurrentIndex(Modelo->index(linha, coluna));
    dbGrProcurar->selectRow(linha);
    dbGrProcurar->scrollTo(Modelo->index(linha, coluna));
}

// No current row counts as row 0.
void TfrmProcurar::Navega(int passo) { irPara(qMax(0, dbGrProcurar->currentIndex().row()) + passo); }

void TfrmProcurar::Ultimo() {
    if (!m_p || !m_p->QyProcura.Active()) return;
    // Reads every row first so the row reached is the result's real last one.
    Modelo->Garante(-1);
    irPara(Modelo->rowCount() - 1);
}

void TfrmProcurar::contador() {
    const QModelIndex i = dbGrProcurar->currentIndex();
    // Shows current row over the query's total, with 0 when no row is current.
    lblRegistro->setText(QStringLiteral("Reg. %1/%2").arg(i.isValid() ? i.row() + 1 : 0).arg(m_total));
    atualizaNavegador();
}

void TfrmProcurar::atualizaNavegador() {
    const bool linhas = m_p && m_p->QyProcura.Active() && !m_p->QyProcura.IsEmpty();
    const int atual = dbGrProcurar->currentIndex().isValid() ? dbGrProcurar->currentIndex().row() : -1;
    const bool inicio = atual <= 0;
    // The end counts only when every row is read and the current row is the last; while rows
    // remain unread the forward buttons stay on.
    const bool fim = !linhas || (m_p->QyProcura.TudoLido() && atual >= Modelo->rowCount() - 1);
    for (QToolButton *b : {btPrimeiro, btRetroceder, btAnterior}) b->setEnabled(linhas && !inicio);
    for (QToolButton *b : {btProximo, btAvancar, btUltimo}) b->setEnabled(linhas && !fim);
}

void TfrmProcurar::atualizaBotoes() {
    const bool linhas = m_p && m_p->QyProcura.Active() && !m_p->QyProcura.IsEmpty();
    bbOk->setEnabled(linhas);
    bbTodos->setEnabled(linhas);
    BitBtn1->setEnabled(linhas);
    atualizaNavegador();
}

// Reorders by the clicked column's field; the model is emptied before OrdenaPor so the view reads
// nothing during the reordering.
void TfrmProcurar::OrdenaColuna(int coluna) {
    if (!m_p || coluna < 0 || coluna >= Modelo->columnCount()) return;
    sincronizaFiltros();
    const QString nome = Modelo->Coluna(coluna).NomeCampo;
    const bool buscou = m_p->QyProcura.Active() && !m_p->QyProcura.IsEmpty();
    Modelo->Define(nullptr, {});
    m_p->OrdenaPor(nome);
    // With rows before, the search is redone in full; otherwise only columns and buttons are
    // refreshed.
    if (buscou) posBusca(m_p->QyProcura.Active());
    else {
        aplicaColunas();
        atualizaBotoes();
    }
}

void TfrmProcurar::AbreColunas() {
    Colunas->Alterado = false;
    // Placed beside the cursor only when it opens, not when it is already shown.
    if (!Colunas->isVisible()) Colunas->move(QCursor::pos() + QPoint(-2, 2));
    Colunas->show();
}

bool TfrmProcurar::ConfirmaColunas() {
    if (!m_p) return false;
    // ColunasUsadas is set only when confirmed from the chooser while it is shown.
    if (Colunas->isVisible()) m_p->ColunasUsadas = true;
    if (!Colunas->temCheckSelecionado()) {
        prompt().information(MsgProcura::CampoSelecionado);
        return false;
    }
    Colunas->hide();
    for (int i = 0; i < Colunas->CheckListBox1->count(); ++i) {
        const QListWidgetItem *it = Colunas->CheckListBox1->item(i);
        // Each item finds its field by the name in UserRole; a name not found changes nothing.
        const int pos = m_p->IndiceCampo(it->data(Qt::UserRole).toString());
        if (pos >= 0) m_p->Campos[pos].Visivel = it->checkState() == Qt::Checked;
    }
    aplicaColunas();
    return true;
}

// Fills Selecionados with the chosen row numbers and moves the result to the current row before
// accepting.
void TfrmProcurar::Confirma(bool todos) {
    if (!m_p || !bbOk->isEnabled()) return;
    TResultadoProcura &r = m_p->QyProcura;
    r.Selecionados.clear();
    if (todos) {
        r.BuscarTudo();
        for (int i = 0; i < r.LinhasLidas(); ++i) r.Selecionados << i;
        r.GoTo(qMax(0, dbGrProcurar->currentIndex().row()));
    } else {
        const QModelIndex atual = dbGrProcurar->currentIndex();
        const int linha = atual.isValid() ? atual.row() : 0;
        for (const QModelIndex &i : dbGrProcurar->selectionModel()->selectedRows()) r.Selecionados << i.row();
        if (!r.Selecionados.contains(linha)) r.Selecionados << linha;   // the current row always counts
        // Example: rows 5 and 2 selected with row 7 current give [2,5,7], and GoTo(7).
        std::sort(r.Selecionados.begin(), r.Selecionados.end());
        r.GoTo(linha);
    }
    accept();
}
