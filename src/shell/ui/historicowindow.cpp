/*
 * Shows recent change history: a spin box sets how many recent changes to ask THistoricoGeral for,
 * the top grid lists them one row per change, and the bottom grid shows the detail lines of the
 * current row. A change of the count reloads everything through buscardadosHistorico, which
 * refills the top grid, selects its first row and then fills the details once; moving the current
 * cell refills only the details. Abre builds the viewer, loads it once and places it centred and
 * focused in the MDI area. The constructor ties the viewer's life to an optional owner widget.
 */
#include "historicowindow.h"
#include "foundation/support/formats.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {
// Builds a read-only table that selects one whole row at a time, with one column per title and no
// row numbers; LarguraDosTitulos is applied here and again after each fill of the top grid.
QTableWidget *grade(const QString &nome, const QStringList &titulos, QWidget *pai) {
    auto *g = new QTableWidget(0, int(titulos.size()), pai);
    g->setObjectName(nome);
    g->setHorizontalHeaderLabels(titulos);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    LarguraDosTitulos(g);
    return g;
}
} // namespace

// Created with no Qt parent; the widget passed as dono only decides when the viewer is closed, not
// where it sits.
TfrmHistoricoPrincipal::TfrmHistoricoPrincipal(TTemplateBD *bd, QWidget *dono) : QWidget(nullptr), m_hist(bd) {
    setObjectName(QStringLiteral("frmHistoricoPrincipal"));
    setWindowTitle(QStringLiteral("Histórico"));
    auto *lay = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Últimas"), this));
    spQtd = new QSpinBox(this);
    spQtd->setObjectName(QStringLiteral("spQtd"));
    spQtd->setRange(-999999, 999999);
    spQtd->setValue(15);
    topo->addWidget(spQtd);
    topo->addStretch();
    lay->addLayout(topo);
    // An empty list is the normal case here: say why.
    lbSemGravacao = new QLabel(QStringLiteral("Este programa não grava histórico de alterações: a lista mostra apenas "
                                              "as alterações que outro programa registrou nas tabelas de histórico."),
                               this);
    lbSemGravacao->setObjectName(QStringLiteral("lbSemGravacao"));
    lbSemGravacao->setWordWrap(true);
    lay->addWidget(lbSemGravacao);

    auto *div = new QSplitter(Qt::Vertical, this);
    wwDBGrid3 = grade(QStringLiteral("wwDBGrid3"),
                      {QStringLiteral("Tela/Item"), QStringLiteral("Usuário"), QStringLiteral("Ação"), QStringLiteral("Data"),
                       QStringLiteral("Campo Identificação "), QStringLiteral("Valor"), QStringLiteral("Campo Identificação 2"),
                       QStringLiteral("Valor 2"), QStringLiteral("Código Alteração")},
                      div);
    auto *baixo = new QWidget(div);
    auto *lb = new QVBoxLayout(baixo);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(new QLabel(QStringLiteral("Alterações"), baixo));
    gridAlt = grade(QStringLiteral("gridAlt"), {QStringLiteral("Histórico")}, baixo);
    gridAlt->horizontalHeader()->setStretchLastSection(true);
    lb->addWidget(gridAlt);
    lay->addWidget(div);

    // Both handlers run inside ExecutaAcao, like the other actions of these windows.
    connect(spQtd, &QSpinBox::valueChanged, this, [this] { ExecutaAcao([this] { buscardadosHistorico(); }); });
    connect(wwDBGrid3, &QTableWidget::currentCellChanged, this, [this] { ExecutaAcao([this] { cdsHis1AfterScroll(); }); });
    // Owned by the window that opened it: goes when that one goes.
    if (dono) {
        QPointer<TfrmHistoricoPrincipal> eu(this);
        connect(dono, &QObject::destroyed, this, [eu] {
            if (!eu) return;
            // Closes through the MDI frame when the viewer sits in one, so the frame goes as well;
            // otherwise the bare widget is closed.
            if (auto *s = qobject_cast<QMdiSubWindow *>(eu->parentWidget())) s->close(); else eu->close();
        });
    }
    resize(760, 480);
}

void TfrmHistoricoPrincipal::buscardadosHistorico() {
    // A spin box cleared while editing gives empty text, and then no query is run.
    if (spQtd->text().trimmed().isEmpty()) return;
    // Blocks the top grid's signals while it is rebuilt, so clearing rows and setting the first
    // cell do not each call cdsHis1AfterScroll; it is called once at the end instead.
    QSignalBlocker b(wwDBGrid3);
    m_lista = m_hist.buscardadosHistorico(spQtd->value());
    // Dropping to zero rows first discards every old item before the new rows are made.
    wwDBGrid3->setRowCount(0);
    wwDBGrid3->setRowCount(int(m_lista.size()));
    for (int i = 0; i < m_lista.size(); ++i) {
        const THistoricoAlteracao &h = m_lista[i];
        const QStringList cel = {h.PH_TABELA, h.PH_USUARIO, h.PH_ACAO, Formats::DateTimeToStr(h.PH_DATA), h.PH_PK,
                                 h.PH_VALOR, h.PH_PK2, h.PH_VALOR2, QString::number(h.ID)};
        for (int c = 0; c < cel.size(); ++c) wwDBGrid3->setItem(i, c, new QTableWidgetItem(cel[c]));
    }
    LarguraDosTitulos(wwDBGrid3);
    // With no changes no cell is current, currentRow is -1, and cdsHis1AfterScroll leaves the
    // detail grid empty.
    if (!m_lista.isEmpty()) wwDBGrid3->setCurrentCell(0, 0);
    cdsHis1AfterScroll();
}

void TfrmHistoricoPrincipal::cdsHis1AfterScroll() {
    gridAlt->setRowCount(0);
    const int r = wwDBGrid3->currentRow();
    // Also covers -1 when no row is current.
    if (r < 0 || r >= m_lista.size()) return;
    // Grid rows and m_lista share indices because both come from the same fill.
    const QStringList linhas = m_hist.Detalhes(m_lista[r]);
    gridAlt->setRowCount(int(linhas.size()));
    for (int i = 0; i < linhas.size(); ++i) gridAlt->setItem(i, 0, new QTableWidgetItem(linhas[i]));
}

TfrmHistoricoPrincipal *TfrmHistoricoPrincipal::Abre(TTemplateBD *bd, int indice, QWidget *dono) {
    // The unique_ptr owns the window until the first load returns; only then is ownership handed
    // to Qt through WA_DeleteOnClose.
    std::unique_ptr<TfrmHistoricoPrincipal> novo(new TfrmHistoricoPrincipal(bd, dono));
    novo->SetIndiceRegistro(indice);
    novo->buscardadosHistorico();   // a failed read opens nothing
    TfrmHistoricoPrincipal *w = novo.release();
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (QMdiSubWindow *s = ColocaNaArea(w)) {
        // Centres the frame in the area, clamped at 0 so a frame larger than the area starts at
        // its top-left corner; e.g. an area 800 wide and a frame 760 wide give x = (800 - 760) / 2
        // = 20.
        s->move(std::max(0, (s->mdiArea()->width() - s->width()) / 2), std::max(0, (s->mdiArea()->height() - s->height()) / 2));
        s->mdiArea()->setActiveSubWindow(s);
    }
    // The change list takes the keyboard, whether or not an MDI frame was made.
    w->wwDBGrid3->setFocus();
    return w;
}
