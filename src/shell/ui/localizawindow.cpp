/*
 * Builds a search dialog over a set of tables: a scrollable panel of filter rows (TframeLocaliza)
 * on the left and a result grid on the right. Each filter row offers a field, an operation, an
 * and/or condition and a value editor whose kind follows the field's type, and Filtro reads them
 * back as a TFiltroLocaliza. Prepara must run before use: it creates the TLocaliza that supplies
 * the fields, the query, the per-user column choice and the saved grid layout, and resets the
 * panel to one filter row. A search collects every row's filter, has TLocaliza build and run the
 * query and fills the grid; the layout is saved before each search and on close.
 */
#include "localizawindow.h"
#include "foundation/support/sessao.h"
#include "foundation/db/conexao.h"
#include "foundation/db/dialeto.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/procura.h"
#include "foundation/ui/caixadata.h"
#include <QListWidget>
#include <QToolButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

// The field combo keeps each field's Valor() as item data; Filtro hands on that data, not the
// legend.
TframeLocaliza::TframeLocaliza(const QList<TCampoLocaliza> &campos, QWidget *pai) : QFrame(pai), m_campos(campos) {
    auto *g = new QGridLayout(this);
    auto *lbCampo = new QLabel(QStringLiteral("C&ampos"), this);
    g->addWidget(lbCampo, 0, 0);
    cmbCampo = new QComboBox(this);
    cmbCampo->setObjectName(QStringLiteral("cmbCampo"));
    for (const TCampoLocaliza &c : campos) cmbCampo->addItem(c.Legenda, c.Valor());
    g->addWidget(cmbCampo, 0, 1, 1, 3);
    auto *lbOperacao = new QLabel(QStringLiteral("O&peração"), this);
    g->addWidget(lbOperacao, 1, 0);
    cmbOperacao = new QComboBox(this);
    cmbOperacao->setObjectName(QStringLiteral("cmbOperacao"));
    // The item data is the operator code handed to the query builder; the text is what the user
    // sees.
    const QList<QPair<QString, QString>> ops = {{"Igual", "="}, {"Diferente", "<>"}, {"Menor", "<="},
                                                {"Maior", ">="}, {"Contendo", "%%"}, {"Iniciando", "%"}};
    for (const auto &o : ops) cmbOperacao->addItem(o.first, o.second);
    g->addWidget(cmbOperacao, 1, 1);
    auto *lbCondicao = new QLabel(QStringLiteral("Cond&ição"), this);
    g->addWidget(lbCondicao, 1, 2);
    cmb_condicao = new QComboBox(this);
    cmb_condicao->setObjectName(QStringLiteral("cmb_condicao"));
    cmb_condicao->addItems({QStringLiteral("E"), QStringLiteral("OU")});
    g->addWidget(cmb_condicao, 1, 3);
    // A label's '&' marks its key only with a box to go to; alone it is shown.
    lbCampo->setBuddy(cmbCampo);
    lbOperacao->setBuddy(cmbOperacao);
    lbCondicao->setBuddy(cmb_condicao);
    lblAdicionar = new QLabel(QStringLiteral("<a href=\"#\">Adicionar</a>"), this);
    lblAdicionar->setObjectName(QStringLiteral("lblAdicionar"));
    g->addWidget(lblAdicionar, 3, 3, Qt::AlignRight);
    connect(lblAdicionar, &QLabel::linkActivated, this, &TframeLocaliza::Adicionar);
    connect(cmbCampo, &QComboBox::currentIndexChanged, this, [this] { cmbCampoChange(); });
    // Run once here so the first field's value editor exists before any change signal arrives.
    cmbCampoChange();
}

void TframeLocaliza::cmbCampoChange() {
    QString kept;
    // Text from a line edit or the number from a spin box is kept, so switching between text,
    // number and integer fields keeps what was typed; a date is not carried over.
    if (auto *e = qobject_cast<QLineEdit *>(m_valor)) kept = e->text();
    else if (auto *n = qobject_cast<QDoubleSpinBox *>(m_valor)) kept = QString::number(n->value());
    // The old editor is deleted before the new one takes the same grid cell.
    delete m_valor;
    m_valor = nullptr;
    const int i = cmbCampo->currentIndex();
    // A combo with no items has index -1, which gives no editor at all.
    m_caixa = i >= 0 ? CaixaParaTipo(m_campos[i].Tipo) : TCaixaValor::Nenhuma;
    switch (m_caixa) {
    case TCaixaValor::Texto: {
        auto *e = new QLineEdit(kept, this);
        connect(e, &QLineEdit::returnPressed, this, &TframeLocaliza::Buscar);
        m_valor = e;
        break;
    }
    case TCaixaValor::Numero: {
        auto *n = new QDoubleSpinBox(this);
        n->setRange(-1e12, 1e12);
        n->setDecimals(2);
        double v = 0;
        n->setValue(Formats::TryStrToFloat(kept, v) ? v : kept.toDouble());
        m_valor = n;
        break;
    }
    case TCaixaValor::Data: {
        auto *d = new TCaixaData(QDate::currentDate(), this);
        d->setDisplayFormat(Formats::ShortDateFormat);
        m_valor = d;
        break;
    }
    case TCaixaValor::Inteiro: {
        auto *e = new QLineEdit(this);
        e->setValidator(new QIntValidator(e));
        // toInt gives 0 for text that is not a whole number, so a carried "12.5" or "0" leaves the
        // box empty.
        const int n = kept.toInt();
        if (n != 0) e->setText(QString::number(n));
        connect(e, &QLineEdit::returnPressed, this, &TframeLocaliza::Buscar);
        m_valor = e;
        break;
    }
    case TCaixaValor::Nenhuma: break;
    }
    if (m_valor) {
        m_valor->setObjectName(QStringLiteral("edtValor"));
        // Row 2, spanning columns 1 to 3, lies between the operation row and the Adicionar link in
        // row 3.
        static_cast<QGridLayout *>(layout())->addWidget(m_valor, 2, 1, 1, 3);
        // Tab goes from the condition box to the value, whichever editor was made.
        setTabOrder(cmb_condicao, m_valor);
    }
}

// The value's type follows the editor: int for a non-empty integer box, QString for text (an empty
// integer box stays an empty string), double for numbers, QDate for dates; with no editor it stays
// null.
TFiltroLocaliza TframeLocaliza::Filtro() const {
    TFiltroLocaliza f;
    f.Campo = cmbCampo->currentData().toString();
    f.Operacao = cmbOperacao->currentData().toString();
    f.Condicao = cmb_condicao->currentText();
    f.Caixa = m_caixa;
    if (auto *e = qobject_cast<QLineEdit *>(m_valor)) {
        if (m_caixa == TCaixaValor::Inteiro && !e->text().isEmpty()) f.Valor = e->text().toInt();
        else f.Valor = e->text();
    } else if (auto *n = qobject_cast<QDoubleSpinBox *>(m_valor)) {
        f.Valor = n->value();
    } else if (auto *d = qobject_cast<QDateEdit *>(m_valor)) {
        f.Valor = d->date();
    }
    return f;
}

TfrmLocaliza::TfrmLocaliza(QWidget *pai) : QDialog(pai) {
    setObjectName(QStringLiteral("frmLocaliza"));
    auto *lay = new QVBoxLayout(this);
    auto *div = new QSplitter(Qt::Horizontal, this);
    rolagem = new QScrollArea(div);
    rolagem->setMinimumWidth(247);
    rolagem->setWidgetResizable(true);
    auto *painel = new QWidget(rolagem);
    pnlFiltros = new QVBoxLayout(painel);
    pnlFiltros->addStretch();
    rolagem->setWidget(painel);
    grdResultado = new QTableWidget(div);
    grdResultado->setObjectName(QStringLiteral("grdResultado"));
    grdResultado->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResultado->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdResultado->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdResultado->setAlternatingRowColors(true);
    grdResultado->horizontalHeader()->setSectionsMovable(true);
    // Only the result grid grows when the splitter is resized.
    div->setStretchFactor(1, 1);
    lay->addWidget(div);

    auto *baixo = new QHBoxLayout;
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    baixo->addWidget(lblTotal);
    baixo->addStretch();
    auto botao = [&](const char *nome, const QString &texto) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(QLatin1String(nome));
        // No button becomes the dialog's default, so Enter in a value box is left to that box's
        // own returnPressed handler.
        b->setAutoDefault(false);
        baixo->addWidget(b);
        return b;
    };
    btnBuscar = botao("btnBuscar", QStringLiteral("&Buscar"));
    btnLimpar = botao("btnLimpar", QStringLiteral("&Limpar"));
    btnOk = botao("btnOk", QStringLiteral("&Ok"));
    btnCancelar = botao("btnCancelar", QStringLiteral("&Cancelar"));
    btnConfigura = new QToolButton(this);
    btnConfigura->setObjectName(QStringLiteral("btnConfigura"));
    btnConfigura->setText(QStringLiteral("..."));
    btnConfigura->setToolTip(QStringLiteral("Configure filtros de pesquisa"));
    baixo->addWidget(btnConfigura);
    lay->addLayout(baixo);
    frmList = new TFrm_Check(this);
    frmList->setWindowTitle(QStringLiteral("Campos visíveis"));
    connect(btnConfigura, &QToolButton::clicked, this, [this] { ExecutaAcao([this] { AbreEscolha(); }); });
    connect(frmList->SPBOK, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { onClickFrmList(); }); });
    // Ok stays disabled until a search returns at least one row.
    btnOk->setEnabled(false);
    connect(btnBuscar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { abrirPesquisa(); }); });
    connect(btnLimpar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Limpar(); }); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 560);
}

TfrmLocaliza::~TfrmLocaliza() = default;

TframeLocaliza *TfrmLocaliza::NovoFiltro() {
    auto *f = new TframeLocaliza(m_loc->CamposFiltro(), pnlFiltros->parentWidget());
    f->setObjectName("FRA_" + QString::number(children().size()));
    // Inserted before the trailing stretch, which stays the layout's last item so the rows stack
    // at the top.
    pnlFiltros->insertWidget(pnlFiltros->count() - 1, f);
    // The panel shows a filter whole: field, operation, condition, "Adicionar".
    const int largura = f->sizeHint().width() + rolagem->verticalScrollBar()->sizeHint().width() +
                        2 * rolagem->frameWidth() + pnlFiltros->contentsMargins().left() +
                        pnlFiltros->contentsMargins().right();
    // The panel only ever widens: a row hint of 300, a scroll bar of 17, a frame of 1 on each side
    // and margins of 9 + 9 give 337, replacing the starting 247.
    if (rolagem->minimumWidth() < largura) rolagem->setMinimumWidth(largura);
    // Each row's Adicionar appends another row, and Enter in its value box runs the search.
    connect(f, &TframeLocaliza::Adicionar, this, [this] { ExecutaAcao([this] { NovoFiltro(); }); });
    connect(f, &TframeLocaliza::Buscar, this, [this] { ExecutaAcao([this] { abrirPesquisa(); }); });
    m_filtros << f;
    return f;
}

// One filter row again, on its first entries and without a value.
void TfrmLocaliza::Limpar() {
    // Deleting a row also takes it out of the layout; the list is emptied afterwards so it keeps
    // no pointers to deleted rows.
    qDeleteAll(m_filtros);
    m_filtros.clear();
    NovoFiltro();
}

void TfrmLocaliza::Prepara(const QStringList &tabelas) {
    // A new TLocaliza replaces any earlier one, so Prepara can be called again for other tables;
    // everything shown for the previous set is cleared first.
    m_loc = std::make_unique<TLocaliza>(tabelas);
    grdResultado->clear();
    grdResultado->setRowCount(0);
    grdResultado->setColumnCount(0);
    m_campos.clear();
    lblTotal->clear();
    frmList->CheckListBox1->clear();
    QList<TItemEscolha> itens;
    // itens stays empty when the load does not complete, and the chooser then lists no fields.
    ExecutaAcao([&] { itens = m_loc->CarregaEscolha(SessaoPrograma().CodUsuario); });
    for (const TItemEscolha &i : itens) {
        auto *it = new QListWidgetItem(i.Legenda, frmList->CheckListBox1);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(i.Marcado ? Qt::Checked : Qt::Unchecked);
        // Table and field are kept in two user roles so onClickFrmList can rebuild each
        // TItemEscolha from the list alone.
        it->setData(Qt::UserRole, i.Tabela);
        it->setData(Qt::UserRole + 1, i.Campo);
    }
    // The chooser starts unchanged for this set of tables.
    frmList->Alterado = false;
    Limpar();
    setWindowTitle(m_loc->Titulo());
    btnOk->hide();
}

void TfrmLocaliza::AbreEscolha() {
    frmList->Alterado = false;
    frmList->exec();
}

bool TfrmLocaliza::onClickFrmList() {
    // A save with no column ticked is refused; accept is not reached, so the chooser stays open.
    if (!frmList->temCheckSelecionado()) {
        prompt().warning(MsgLocaliza::CampoSelecionado);
        return false;
    }
    // Only a real change is saved, and the filter rows are then rebuilt from m_loc.
    if (frmList->Alterado) {
        QList<TItemEscolha> itens;
        for (int i = 0; i < frmList->CheckListBox1->count(); ++i) {
            const QListWidgetItem *it = frmList->CheckListBox1->item(i);
            itens << TItemEscolha{it->data(Qt::UserRole).toString(), it->data(Qt::UserRole + 1).toString(), it->text(),
                                  it->checkState() == Qt::Checked};
        }
        m_loc->GravaEscolha(itens, SessaoPrograma().CodUsuario);
        frmList->Alterado = false;
        Limpar();
    }
    frmList->accept();
    return true;
}

void TfrmLocaliza::GravaGrade() {
    // Nothing to save before Prepara or before a search has set the columns.
    if (!m_loc || m_campos.isEmpty()) return;
    QHeaderView *h = grdResultado->horizontalHeader();
    QList<TColunaLocaliza> colunas;
    // Walks visual positions so the list is in the order the user sees, and logicalIndex maps each
    // back to m_campos; e.g. fields A, B, C with C dragged to the front are saved as C, A, B.
    for (int v = 0; v < h->count(); ++v) {
        const int logica = h->logicalIndex(v);
        // value() gives an empty string for a column with no field behind it.
        colunas << TColunaLocaliza{m_campos.value(logica), h->sectionSize(logica)};
    }
    m_loc->GravaGrade(SessaoPrograma().CodUsuario, colunas);
}

void TfrmLocaliza::aplicaGrade(const QStringList &campos) {
    const QList<TColunaLocaliza> grade = m_loc->LeGrade(SessaoPrograma().CodUsuario);
    QHeaderView *h = grdResultado->horizontalHeader();
    const QList<int> ordem = TLocaliza::OrdemGrade(campos, grade);
    // OrdemGrade gives the logical column for each visual position; moving each into place from
    // the left builds the saved order.
    for (int v = 0; v < ordem.size(); ++v) h->moveSection(h->visualIndex(ordem[v]), v);
    for (const TColunaLocaliza &g : grade) {
        const int i = int(campos.indexOf(g.Campo));
        // Only fields still present in the result are resized, and a stored width of 0 or less
        // keeps the default.
        if (i >= 0 && g.Largura > 0) h->resizeSection(i, g.Largura);
    }
}

// Both accept (Ok) and reject (Cancel) pass through done, so the layout is saved before the dialog
// ends.
void TfrmLocaliza::done(int r) {
    ExecutaAcao([this] { GravaGrade(); });
    QDialog::done(r);
}

void TfrmLocaliza::abrirPesquisa() {
    QList<TFiltroLocaliza> filtros;
    // Filters are read from the rows before anything is cleared.
    for (TframeLocaliza *f : m_filtros) filtros << f->Filtro();
    // Saves the previous result's layout before that result is discarded.
    GravaGrade();
    grdResultado->clear();
    grdResultado->setRowCount(0);
    grdResultado->setColumnCount(0);
    m_campos.clear();
    // The current connection's dialect is passed so the query is built for that database.
    const TResultadoLocaliza r = m_loc->Executa(m_loc->MontaConsulta(filtros, GetDatabase()->Dialeto()));
    grdResultado->setColumnCount(int(r.Legendas.size()));
    grdResultado->setHorizontalHeaderLabels(r.Legendas);
    m_campos = r.Campos;
    // Applied once the headers exist and before any rows are added.
    aplicaGrade(r.Campos);
    grdResultado->setRowCount(int(r.Linhas.size()));
    for (int i = 0; i < r.Linhas.size(); ++i)
        for (int c = 0; c < r.Linhas[i].size(); ++c) {
            const QVariant &v = r.Linhas[i][c];
            QString t;
            // Doubles get two decimals and thousands grouping, dates the short format, date-times
            // the shared format; any other value its plain string.
            if (v.metaType().id() == QMetaType::Double) t = Formats::FormatFloat("#,##0.00", v.toDouble());
            else if (v.metaType().id() == QMetaType::QDate) t = v.toDate().toString(Formats::ShortDateFormat);
            else if (v.metaType().id() == QMetaType::QDateTime) t = Formats::DateTimeToStr(v.toDateTime());
            else t = v.toString();
            grdResultado->setItem(i, c, new QTableWidgetItem(t));
        }
    // Ok becomes usable only when there is something to pick.
    btnOk->setEnabled(!r.Linhas.isEmpty());
    lblTotal->setText(TLocaliza::TextoTotal(int(r.Linhas.size())));
}

bool TfrmLocaliza::RelatorioModal(const QStringList &tabelas, QWidget *pai) {
    // Built on the stack: the dialog is destroyed when this returns, after done has saved the
    // grid.
    TfrmLocaliza w(pai);
    w.Prepara(tabelas);
    return w.exec() == QDialog::Accepted;
}
