/*
 * Shows the no-movement state of every taxpayer for one month in two read-only grids, one for
 * provided and one for taken services, over a TDeclaraMovPeriodosControle held by value. Each user
 * action runs inside ExecutaAcao, changes the controller, then calls Mostra. Mostra rebuilds both
 * grids from the controller's tables while keeping the current row. Month and year go to the
 * controller only in TelaParaControle, before a query or a save; the first showEvent brings them
 * back from the controller. A flag is toggled for one row by a click on the flag column or a
 * double click elsewhere on the row, and a click on that column's title hands the grid to
 * CliqueTitulo.
 */
#include "declaramovperiodoswindow.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "documents/declaracaoregras.h"
#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}
using G = TDeclaraMovPeriodosControle;
} // namespace

TfrmDeclaraMovPeriodos::TfrmDeclaraMovPeriodos(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmDeclaraMovPeriodos"));
    setWindowTitle(QStringLiteral("Declaração Sem Movimento no Período"));
    // The maximize button hint is removed from the window's flags.
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    edtMes = nomeado(new QComboBox, "edtMes");
    for (int m = 1; m <= 12; ++m) edtMes->addItem(NomeMes(m), m);
    edtAno = nomeado(new QSpinBox, "edtAno");
    // Unlike the record window, the range starts at 1 with no special text, so the year is never
    // blank; setValue clamps a 0 from the controller up to 1.
    edtAno->setRange(1, 9999);
    edtAno->setSingleStep(1);
    btConsultar = nomeado(new QPushButton(QStringLiteral("Consultar")), "btConsultar");
    btFechar = nomeado(new QPushButton(QStringLiteral("Fechar")), "btFechar");
    btnGravar = nomeado(new QPushButton(QStringLiteral("Gravar")), "btnGravar");

    auto *topo = new QHBoxLayout;
    auto *lm = new QLabel(QStringLiteral("Mês"));
    lm->setBuddy(edtMes);
    auto *la = new QLabel(QStringLiteral("Ano"));
    la->setBuddy(edtAno);
    topo->addWidget(lm);
    topo->addWidget(edtMes);
    topo->addWidget(la);
    topo->addWidget(edtAno);
    topo->addWidget(btConsultar);
    topo->addWidget(new QLabel(
        promptDisplayText(QStringLiteral("Clique no título dos campos Sem \r\nMovimento p/ Selecionar todos"))));
    topo->addStretch(1);

    // Each grid has six columns and is read-only, with single full-row selection and clickable
    // headers so the flag title can be clicked.
    auto cria = [](const char *nome, const char *flag, const char *notas) {
        auto *t = nomeado(new QTableWidget(0, 6), nome);
        t->setHorizontalHeaderLabels({QStringLiteral("CNPJ/CPF"), QStringLiteral("Nome Contribuinte"),
                                      QStringLiteral("Ano"), QStringLiteral("Mês"), QString::fromUtf8(flag),
                                      QString::fromUtf8(notas)});
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->horizontalHeader()->setSectionsClickable(true);
        t->verticalHeader()->hide();
        return t;
    };
    gridSemMovPrest = cria("gridSemMovPrest", "Sem Mov. Prestados", "Notas Emitidas");
    gridSemMovTomad = cria("gridSemMovTomad", "Sem Mov. Tomados", "Notas Recebidas");

    auto *baixo = new QHBoxLayout;
    baixo->addStretch(1);
    baixo->addWidget(btFechar);
    baixo->addWidget(btnGravar);

    auto *v = new QVBoxLayout(this);
    v->addLayout(topo);
    v->addWidget(new QLabel(QStringLiteral("DECLARAÇÃO DE CLIENTES SEM MOVIMENTOS PRESTADOS")));
    v->addWidget(gridSemMovPrest);
    v->addWidget(new QLabel(QStringLiteral("DECLARAÇÃO DE CLIENTES SEM MOVIMENTOS RECEBIDOS")));
    v->addWidget(gridSemMovTomad);
    v->addLayout(baixo);

    connect(btConsultar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btConsultarClick(); }); });
    // Choosing a month in the list queries it.
    connect(edtMes, &QComboBox::activated, this, [this] { ExecutaAcao([this] { btConsultarClick(); }); });
    connect(btnGravar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnGravarClick(); }); });
    // Fechar closes directly, which goes through closeEvent.
    connect(btFechar, &QPushButton::clicked, this, &QWidget::close);
    liga(G::Prestados);
    liga(G::Tomados);
}

void TfrmDeclaraMovPeriodos::liga(G::TGrade g) {
    QTableWidget *t = grade(g);
    // marca applies the controller's row toggle for this grid, then redisplays both grids.
    const auto marca = [this, g](int linha) {
        ExecutaAcao([&] {
            m_dmp.DuploClique(g, linha);
            Mostra();
        });
    };
    // One click on the flag marks it; a double click elsewhere on the row too
    // (on the flag its first click did it already).
    connect(t, &QTableWidget::cellClicked, this, [marca](int linha, int coluna) {
        if (coluna == ColunaFlag) marca(linha);
    });
    connect(t, &QTableWidget::cellDoubleClicked, this, [marca](int linha, int coluna) {
        if (coluna != ColunaFlag) marca(linha);
    });
    // Only the flag column's title reacts. The grid's current row (0 when none) is stored in the
    // controller's atualPrest or atualTomad before CliqueTitulo runs.
    connect(t->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, g, t](int coluna) {
        if (coluna != ColunaFlag) return;
        ExecutaAcao([&] {
            (g == G::Prestados ? m_dmp.atualPrest : m_dmp.atualTomad) = t->currentRow() < 0 ? 0 : t->currentRow();
            m_dmp.CliqueTitulo(g);
            Mostra();
        });
    });
}

void TfrmDeclaraMovPeriodos::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Only the first show loads data; hiding and showing again does not query anew.
    if (m_mostrada) return;
    m_mostrada = true;
    ExecutaAcao([this] {
        m_dmp.FormShow();
        // A month outside 1..12 gives -1 and an empty combo.
        edtMes->setCurrentIndex(edtMes->findData(m_dmp.mes));
        edtAno->setValue(m_dmp.ano.toInt());
        Mostra();
    });
}

void TfrmDeclaraMovPeriodos::keyPressEvent(QKeyEvent *e) {
    // Escape closes the window; every other key goes to the base.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmDeclaraMovPeriodos::TelaParaControle() {
    m_dmp.mes = edtMes->currentData().toInt();
    m_dmp.ano = QString::number(edtAno->value());
}

void TfrmDeclaraMovPeriodos::btConsultarClick() {
    TelaParaControle();
    // When Consultar returns false the grids keep what they showed.
    if (!m_dmp.Consultar()) return;
    Mostra();
    for (QTableWidget *t : {gridSemMovPrest, gridSemMovTomad})
        if (t->rowCount() > 0) t->setCurrentCell(0, 0);
}

void TfrmDeclaraMovPeriodos::btnGravarClick() {
    TelaParaControle();
    // Also when refused: another user's change has the grids read again.
    m_dmp.Gravar();
    Mostra();
}

void TfrmDeclaraMovPeriodos::closeEvent(QCloseEvent *e) {
    // The close is queued, so the frame closes after this event has returned rather than from
    // within it.
    QWidget::closeEvent(e);
    // Closed from inside (Fechar, Esc): the MDI frame goes with it.
    if (auto *s = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QMetaObject::invokeMethod(s, &QWidget::close, Qt::QueuedConnection);
}

void TfrmDeclaraMovPeriodos::Mostra() {
    for (G::TGrade g : {G::Prestados, G::Tomados}) {
        QTableWidget *t = grade(g);
        const QList<TLinhaSemMov> &linhas = m_dmp.Tabela(g);
        // The current row is read before setRowCount so it can be restored after the rebuild.
        const int atual = t->currentRow();
        // Rows are reused or cut, but every cell below gets a new item; setItem deletes the one it
        // replaces.
        t->setRowCount(int(linhas.size()));
        // Dark marks rows for which Cinza is true, Base the rest; Button fills the notes column.
        const QColor cinza = palette().color(QPalette::Dark), janela = palette().color(QPalette::Base),
                     botao = palette().color(QPalette::Button);
        for (int r = 0; r < linhas.size(); ++r) {
            TLinhaSemMov l = linhas[r];
            const auto celula = [&](int c, const QString &texto) {
                auto *i = new QTableWidgetItem(texto);
                // Without ItemIsUserCheckable the check boxes cannot be ticked directly; changes
                // come only through the handlers set in liga.
                i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                t->setItem(r, c, i);
                return i;
            };
            celula(0, l.CAD_CNPJCPF);
            celula(1, l.NomeContrib)->setToolTip(l.NomeContrib);
            celula(2, QString::number(l.DCM_ANO));
            celula(3, QString::number(l.DCM_MES));
            auto *f = celula(ColunaFlag, QString());
            // The box is checked only when the flag text is exactly "S".
            f->setData(Qt::CheckStateRole, G::Flag(l, g) == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
            f->setBackground(G::Cinza(l) ? cinza : janela);
            auto *n = celula(ColunaNotas, QString());
            n->setData(Qt::CheckStateRole, l.possuiNota ? Qt::Checked : Qt::Unchecked);
            n->setBackground(botao);
        }
        // Every heading read whole ("Sem Mov. Prestados" was cut).
        t->resizeColumnsToContents();
        // A long name takes only the room the other columns leave, so the
        // flags to tick stay in view; the whole name is in its tooltip.
        int outras = 0;
        for (int c = 0; c < t->columnCount(); ++c)
            if (c != ColunaNome) outras += t->columnWidth(c);
        // Example: a 600 px viewport, 450 px of other columns and an 80 px name hint give 150, so
        // a 300 px name column shrinks to 150. With a 400 px viewport the result is max(-50, 80) =
        // 80, so the hint is the floor.
        const int livre = std::max(t->viewport()->width() - outras, t->horizontalHeader()->sectionSizeHint(ColunaNome));
        if (t->columnWidth(ColunaNome) > livre) t->setColumnWidth(ColunaNome, livre);
        // The remembered row is restored if it still exists. With no remembered row the first row
        // becomes current, and a remembered row now past the end leaves the selection as
        // setRowCount left it.
        if (atual >= 0 && atual < t->rowCount()) t->setCurrentCell(atual, 0);
        else if (t->rowCount() > 0 && atual < 0) t->setCurrentCell(0, 0);
    }
}
