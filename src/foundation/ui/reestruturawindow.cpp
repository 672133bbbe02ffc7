/*
 * The database restructuring dialog. It lays out pages for a per-table tree, index tools, scripts,
 * maintenance and a log, and points the TReestruturaBase's avisos callbacks at its own widgets.
 * The dialog starts the run by itself on its first activation. btn_iniciarClick calls
 * ReestruturaBase, then fimDeExecucao redraws the tree from cdsEstrutura, cdsCampos and
 * Cds_IndicesTabela and enables Prosseguir. Prosseguir closes the dialog as Accepted only when the
 * run threw nothing. Instala registers the wait-window callbacks and the function that opens this
 * dialog, both through TReestruturaBase's static setters.
 */
#include "reestruturawindow.h"
#include "aguardewindow.h"
#include "foundation/db/conexao.h"
#include "foundation/support/excecao.h"
#include "foundation/logerro.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/tarefa.h"
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QPushButton *botao(QWidget *pai, const char *nome, const QString &texto) {
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    // These buttons are not auto-default, so a button that merely has focus does not become the
    // one that Enter presses.
    b->setAutoDefault(false);
    return b;
}

// A read-only detail grid sized to its rows.
QTableWidget *grade(const char *nome, const QStringList &titulos, const QList<QStringList> &linhas) {
    // The grid's size comes from the data, so a row with fewer entries than titles leaves its last
    // cells empty.
    auto *g = new QTableWidget(int(linhas.size()), int(titulos.size()));
    g->setObjectName(QLatin1String(nome));
    g->setHorizontalHeaderLabels(titulos);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < linhas.size(); ++i)
        for (int j = 0; j < linhas[i].size(); ++j) g->setItem(i, j, new QTableWidgetItem(linhas[i][j]));
    g->resizeColumnsToContents();
    // The fixed height is the header plus the length of the hidden vertical header (the sum of the
    // row heights) plus 4 px, so every row shows even with the scroll bar off. For example, a 24
    // px header and three 30 px rows give 118.
    g->setFixedHeight(g->horizontalHeader()->sizeHint().height() + g->verticalHeader()->length() + 4);
    return g;
}

QString sn(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

} // namespace

TfrmReestruturaBase::TfrmReestruturaBase(TReestruturaBase &reestrutura, QWidget *parent)
    : TfrmTemplateGeral(parent), m_r(reestrutura), m_resultado(QDialog::Rejected) {
    setObjectName(QStringLiteral("frmReestruturaBase"));
    setWindowTitle(QStringLiteral("Reestrutura base"));
    setProperty("HelpContext", 82);
    setFixedSize(688, 550);
    // The database type is read once here and decides whether the index-dropping button and the
    // Manutenção page are shown.
    const bool postgres = m_r.TipoBanco() == BD_PostgreSQL;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Corpo()->addWidget(PageControl1, 1);

    // Estruturação: progress and the table rows with their details.
    tsEstruturacao = new QWidget;
    tsEstruturacao->setObjectName(QStringLiteral("tsEstruturacao"));
    auto *le = new QVBoxLayout(tsEstruturacao);
    ProgressBar1 = new QProgressBar(tsEstruturacao);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    le->addWidget(ProgressBar1);
    cxGridEstrutura = new QTreeWidget(tsEstruturacao);
    cxGridEstrutura->setObjectName(QStringLiteral("cxGridEstrutura"));
    cxGridEstrutura->setHeaderLabels({QStringLiteral("Descrição tabelas"), QStringLiteral("Status Tabela"),
                                      QStringLiteral("Status Estrutura")});
    cxGridEstrutura->header()->resizeSection(0, 280);
    cxGridEstrutura->header()->resizeSection(1, 160);
    le->addWidget(cxGridEstrutura, 1);
    PageControl1->addTab(tsEstruturacao, QStringLiteral("Estruturação"));

    // Índices (Alt+F3).
    tsIndices = new QWidget;
    tsIndices->setObjectName(QStringLiteral("tsIndices"));
    auto *li = new QVBoxLayout(tsIndices);
    btn_excluir = botao(tsIndices, "btn_excluir", QStringLiteral("Excluir Índices"));
    btn_excluir->setVisible(postgres);
    Button1 = botao(tsIndices, "Button1", QStringLiteral("Excluir Primarys Key"));
    Button2 = botao(tsIndices, "Button2", QStringLiteral("cria Primarys Key"));
    chkCriaPrimary = new QCheckBox(QStringLiteral("Criar Primary Keys"), tsIndices);
    chkCriaPrimary->setObjectName(QStringLiteral("chkCriaPrimary"));
    for (QWidget *w : {static_cast<QWidget *>(btn_excluir), static_cast<QWidget *>(Button1),
                       static_cast<QWidget *>(Button2), static_cast<QWidget *>(chkCriaPrimary)})
        li->addWidget(w, 0, Qt::AlignLeft);
    li->addStretch();
    PageControl1->addTab(tsIndices, QStringLiteral("Índices"));

    // Scripts: none is registered, the page stays hidden.
    tsScripts = new QWidget;
    tsScripts->setObjectName(QStringLiteral("tsScripts"));
    auto *ls = new QVBoxLayout(tsScripts);
    cxTableScript = new QTableWidget(0, 7, tsScripts);
    cxTableScript->setObjectName(QStringLiteral("cxTableScript"));
    cxTableScript->setHorizontalHeaderLabels({QStringLiteral("Executar"), QStringLiteral("Classe"),
                                              QStringLiteral("Informações"), QStringLiteral("Status"),
                                              QStringLiteral("Versão"), QStringLiteral("Responsável"),
                                              QStringLiteral("Permite reexecutar")});
    cxTableScript->setColumnHidden(5, true);
    cxTableScript->setColumnHidden(6, true);
    ls->addWidget(cxTableScript, 1);
    btnScript = botao(tsScripts, "btnScript", QStringLiteral("Executar"));
    ls->addWidget(btnScript, 0, Qt::AlignLeft);
    PageControl1->addTab(tsScripts, QStringLiteral("Scripts"));

    // Manutenção (PostgreSQL).
    tsManutencao = new QWidget;
    tsManutencao->setObjectName(QStringLiteral("tsManutencao"));
    auto *lm = new QVBoxLayout(tsManutencao);
    chkManutencao = new QCheckBox(QStringLiteral("Executar otimização/reindexação do banco de dados"), tsManutencao);
    chkManutencao->setObjectName(QStringLiteral("chkManutencao"));
    bbExecutaManutencao = botao(tsManutencao, "bbExecutaManutencao", QStringLiteral("Executar"));
    lm->addWidget(chkManutencao);
    lm->addWidget(bbExecutaManutencao, 0, Qt::AlignLeft);
    lm->addStretch();
    PageControl1->addTab(tsManutencao, QStringLiteral("Manutenção"));

    tsLog = new QWidget;
    tsLog->setObjectName(QStringLiteral("tsLog"));
    auto *ll = new QVBoxLayout(tsLog);
    Memo1 = new QPlainTextEdit(tsLog);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ll->addWidget(Memo1);
    PageControl1->addTab(tsLog, QStringLiteral("Log"));

    // Índices starts hidden, and Alt+F3 toggles it through AlternaIndices. Scripts stays hidden,
    // and Manutenção shows only on PostgreSQL.
    PageControl1->setTabVisible(PageControl1->indexOf(tsIndices), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tsScripts), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tsManutencao), postgres);
    PageControl1->setCurrentWidget(tsEstruturacao);

    // Bottom panel: two status lines and the buttons.
    auto *painel = new QWidget(this);
    painel->setObjectName(QStringLiteral("Panel1"));
    auto *lp = new QHBoxLayout(painel);
    auto *linhas = new QVBoxLayout;
    lblStatus = new QLabel(painel);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus2 = new QLabel(painel);
    lblStatus2->setObjectName(QStringLiteral("lblStatus2"));
    linhas->addWidget(lblStatus);
    linhas->addWidget(lblStatus2);
    lp->addLayout(linhas, 1);
    bbProsseguir = botao(painel, "bbProsseguir", QStringLiteral("&Prosseguir"));
    btn_iniciar = botao(painel, "btn_iniciar", QStringLiteral("&Reestruturar"));
    btn_fechar = botao(painel, "btn_fechar", QStringLiteral("  &Fechar"));
    btn_fechar->setVisible(false);
    bbProsseguir->setEnabled(false);   // until the run has ended
    lp->addWidget(bbProsseguir);
    lp->addWidget(btn_iniciar);
    lp->addWidget(btn_fechar);
    Corpo()->addWidget(painel);

    // With these calls, Tab moves from the pages to Prosseguir and then to Reestruturar.
    setTabOrder(PageControl1, bbProsseguir);
    setTabOrder(bbProsseguir, btn_iniciar);

    connect(btn_iniciar, &QPushButton::clicked, this, &TfrmReestruturaBase::btn_iniciarClick);
    connect(bbProsseguir, &QPushButton::clicked, this, &TfrmReestruturaBase::bbProsseguirClick);
    connect(btn_fechar, &QPushButton::clicked, this, &TfrmReestruturaBase::btn_fecharClick);
    connect(btn_excluir, &QPushButton::clicked, this, &TfrmReestruturaBase::btn_excluirClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmReestruturaBase::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmReestruturaBase::Button2Click);
    connect(bbExecutaManutencao, &QPushButton::clicked, this, &TfrmReestruturaBase::bbExecutaManutencaoClick);
    connect(btnScript, &QPushButton::clicked, this, &TfrmReestruturaBase::btnScriptClick);
    auto *f3 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F3), this);
    // The shortcut fires only while focus is in this window or one of its children.
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, &TfrmReestruturaBase::AlternaIndices);

    // The run reports into the window while it lives.
    m_r.avisos.Status = [this](const QString &s) { lblStatus->setText(s); };
    m_r.avisos.Status2 = [this](const QString &s) { lblStatus2->setText(s); };
    // Each table's row shows its new status as soon as it is done.
    m_r.avisos.Progresso = [this](int pos, int max) {
        // The maximum is at least 1 and the position is clamped to it, so a run with no tables
        // (max 0) gives a valid, empty bar.
        ProgressBar1->setMaximum(qMax(max, 1));
        ProgressBar1->setValue(qMin(pos, qMax(max, 1)));
        // Here pos is 1-based and the tree's top-level rows follow cdsEstrutura in order, so pos 3
        // refreshes row 2 from cdsEstrutura[2]. Positions outside 1..size only move the bar.
        if (pos > 0 && pos <= m_r.cdsEstrutura.size()) {
            if (QTreeWidgetItem *item = cxGridEstrutura->topLevelItem(pos - 1)) {
                const TLinhaEstrutura &t = m_r.cdsEstrutura.at(pos - 1);
                item->setText(1, t.StatusTabela);
                item->setText(2, t.StatusEstrutura);
                cxGridEstrutura->scrollToItem(item);
            }
        }
        ProcessaEventos();
    };
    m_r.avisos.LinhaLog = [this](const QString &l) { Memo1->appendPlainText(l); };

    MostraEstrutura();
}

// The restructuring outlives the window.
TfrmReestruturaBase::~TfrmReestruturaBase() { m_r.avisos = {}; }

void TfrmReestruturaBase::MostraEstrutura() {
    // The tree is rebuilt from scratch on each call, with one top-level row per cdsEstrutura
    // entry, in the same order, and up to two detail nodes under each row.
    cxGridEstrutura->clear();
    for (const TLinhaEstrutura &t : std::as_const(m_r.cdsEstrutura)) {
        auto *item = new QTreeWidgetItem(cxGridEstrutura, {t.DescTabela, t.StatusTabela, t.StatusEstrutura});
        // The table's name is kept with its row, separate from the description shown.
        item->setData(0, Qt::UserRole, t.NomeTabela);
        QList<QStringList> campos, indices;
        // Fields and indices are matched to the table by name, so each table scans the full lists.
        for (const TLinhaCampo &c : std::as_const(m_r.cdsCampos))
            if (c.NomeTabela == t.NomeTabela)
                campos << QStringList{c.NomeCampo,
                                      c.TipoDicionario,
                                      QString::number(c.TamanhoDicionario),
                                      sn(c.RequeridoDic),
                                      c.TipoBase,
                                      QString::number(c.TamanhoBase),
                                      sn(c.RequeridoBase),
                                      c.StatusRegistro};
        QList<TLinhaIndice> ind;
        for (const TLinhaIndice &i : std::as_const(m_r.Cds_IndicesTabela))
            if (i.NomeTabela == t.NomeTabela) ind << i;
        // Indices show in descending order of name.
        std::sort(ind.begin(), ind.end(), [](const auto &a, const auto &b) { return a.nameIndice > b.nameIndice; });
        for (const TLinhaIndice &i : ind)
            indices << QStringList{i.log, i.nameIndice, i.nomecampo,
                                   i.tipoIndice == 1 ? QStringLiteral("Único") : QStringLiteral("Normal")};
        // Each detail is a title node spanning the columns, with a child leaf that holds the
        // embedded grid. The leaf's height is set to the grid's fixed height so the grid is not
        // clipped.
        auto detalhe = [&](const QString &titulo, QTableWidget *g) {
            auto *no = new QTreeWidgetItem(item, {titulo});
            no->setFirstColumnSpanned(true);
            auto *folha = new QTreeWidgetItem(no);
            folha->setFirstColumnSpanned(true);
            folha->setSizeHint(0, QSize(0, g->height()));
            cxGridEstrutura->setItemWidget(folha, 0, g);
        };
        // A table with no fields or no indices gets no node for them.
        if (!campos.isEmpty())
            detalhe(QStringLiteral("Campos"),
                    grade("cxGridCampos",
                          {QStringLiteral("Nome"), QStringLiteral("Tipo dic."), QStringLiteral("Tam. Dic."),
                           QStringLiteral("Req Dic."), QStringLiteral("Tipo base"), QStringLiteral("Tam. base"),
                           QStringLiteral("Req Base"), QStringLiteral("Status")},
                          campos));
        if (!indices.isEmpty())
            detalhe(QStringLiteral("Índices"),
                    grade("cxGridIndices",
                          {QStringLiteral("Log"), QStringLiteral("Nome"), QStringLiteral("Do campo"),
                           QStringLiteral("Tipo")},
                          indices));
    }
}

void TfrmReestruturaBase::showEvent(QShowEvent *e) {
    TfrmTemplateGeral::showEvent(e);
    // Each show resets the bar to zero, with its maximum set to the table count (at least 1).
    ProgressBar1->setMaximum(qMax(int(m_r.cdsEstrutura.size()), 1));
    ProgressBar1->setValue(0);
    // Not every platform activates a new window: the first show counts as its activation.
    QTimer::singleShot(0, this, &TfrmReestruturaBase::FormActivate);
}

bool TfrmReestruturaBase::event(QEvent *e) {
    // The zero-delay timer runs FormActivate after the activation event has been handled.
    if (e->type() == QEvent::WindowActivate) QTimer::singleShot(0, this, &TfrmReestruturaBase::FormActivate);
    return TfrmTemplateGeral::event(e);
}

// The first activation starts the run; later ones don't.
void TfrmReestruturaBase::FormActivate() {
    // The m_iniciado flag makes only the first activation start the run, and a hidden window
    // starts nothing.
    if (m_iniciado || !isVisible()) return;
    m_iniciado = true;
    // Clicking the button sends the clicked signal, so the run goes through btn_iniciarClick like
    // a manual click.
    btn_iniciar->click();
}

void TfrmReestruturaBase::btn_iniciarClick() {
    // Setting the flag here as well means a manual click made before any activation stops the
    // automatic start. The buttons stay disabled while the run is in progress.
    m_iniciado = true;
    btn_iniciar->setEnabled(false);
    bbProsseguir->setEnabled(false);
    try {
        m_r.ReestruturaBase();
        // No versioned script is registered: phase 1 has nothing to run.
        m_resultado = QDialog::Accepted;
    } catch (const std::exception &e) {
        // An unexpected failure leaves the result cancelled: no version is recorded.
        Memo1->appendPlainText(LogErro::MensagemExcecao(e));
    }
    // Reestruturar comes back on here, while Prosseguir is enabled by fimDeExecucao.
    btn_iniciar->setEnabled(true);
    fimDeExecucao();
    // Reindexing runs only when the box is checked, and only after the result is fixed, so it has
    // no effect on what Prosseguir returns.
    if (chkManutencao->isChecked()) {
        PageControl1->setCurrentWidget(tsLog);
        m_r.ExecutaReindexaBD();
    }
}

void TfrmReestruturaBase::fimDeExecucao() {
    MostraEstrutura();
    // The log page is brought forward whenever anything was logged.
    if (!Memo1->toPlainText().isEmpty()) PageControl1->setCurrentWidget(tsLog);
    bbProsseguir->setVisible(true);
    bbProsseguir->setEnabled(true);
}

// Prosseguir closes with the result of the last run, which starts as Rejected from the
// constructor.
void TfrmReestruturaBase::bbProsseguirClick() { done(m_resultado); }

void TfrmReestruturaBase::btn_fecharClick() { done(QDialog::Rejected); }

// The schema the user names; empty when cancelled or left blank.
static QString perguntaSchema(const QString &pergunta) {
    QString schema;
    // Cancelling and an empty answer both give an empty string, and the callers then do nothing.
    return prompt().input(pergunta, QStringLiteral("Nome do Schema"), schema) ? schema : QString();
}

void TfrmReestruturaBase::btn_excluirClick() {
    const QString schema = perguntaSchema(QStringLiteral("Nome do Schema a ser excluído!"));
    if (schema.isEmpty()) return;
    // The drop runs only once a schema name has been given. The tree is then redrawn and
    // Prosseguir enabled.
    m_r.ExcluiIndices(schema);
    fimDeExecucao();
}

void TfrmReestruturaBase::Button1Click() {
    const QString schema = perguntaSchema(QStringLiteral("Nome do schema a ser excluído!"));
    if (schema.isEmpty()) return;
    m_r.ExcluiPrimarys(schema);
    fimDeExecucao();
}

void TfrmReestruturaBase::Button2Click() {
    // Unlike the two drop buttons, this one asks for no schema.
    m_r.ReestruturaBaseIndices(true);
    fimDeExecucao();
}

void TfrmReestruturaBase::bbExecutaManutencaoClick() {
    // This runs regardless of whether chkManutencao is checked.
    PageControl1->setCurrentWidget(tsLog);
    m_r.ExecutaReindexaBD();
}

// No versioned script is registered.
void TfrmReestruturaBase::btnScriptClick() {}

void TfrmReestruturaBase::AlternaIndices() {
    const int i = PageControl1->indexOf(tsIndices);
    // Each Alt+F3 flips whether the Índices tab is visible.
    PageControl1->setTabVisible(i, !PageControl1->isTabVisible(i));
}

void TfrmReestruturaBase::Instala() {
    // One token per comparison, cancelled by the shared wait window's button.
    struct Corrida {
        std::unique_ptr<TCancelamento> cancelamento;
        QMetaObject::Connection botao;
    };
    // The callbacks capture nothing, so the token and the button connection live in this static.
    static Corrida corrida;
    TReestruturaBase::Espera e;
    e.Inicia = [](const QString &mensagem, int maximo) -> TCancelamento * {
        Aguarde(mensagem, true);
        // The old button connection is cut before the old token is replaced and destroyed. That
        // way the wait window's button never refers to a destroyed token.
        QObject::disconnect(corrida.botao);
        corrida.cancelamento = std::make_unique<TCancelamento>();
        // Without a shared wait window, the token is still returned, but nothing on screen cancels
        // it.
        if (Tfrm_Aguarde *a = AguardeCompartilhado()) {
            a->setaMaximo(maximo, mensagem, 1, 10);
            corrida.botao = a->CancelaTambem(*corrida.cancelamento);
        }
        return corrida.cancelamento.get();
    };
    e.Incrementa = [] {
        if (Tfrm_Aguarde *a = AguardeCompartilhado()) a->incrementa();
    };
    e.Fim = [] {
        // Fim cuts the button connection but keeps the token, so the pointer returned by Inicia
        // stays valid until the next Inicia.
        QObject::disconnect(corrida.botao);
        Aguarde(QString());
    };
    TReestruturaBase::SetEspera(e);
    TReestruturaBase::SetJanela([](TReestruturaBase &r) {
        // The dialog lives on the stack over the active window. The function returns true only
        // when the dialog closes as Accepted.
        TfrmReestruturaBase w(r, QApplication::activeWindow());
        return w.exec() == QDialog::Accepted;
    });
}
