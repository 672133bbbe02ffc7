/*
 * Builds the two-page bank ISS window and passes its buttons and grid edits on to the
 * IssBanco::TEntrada it holds. Page one takes the taxpayer from the lookup frame, and Avançar
 * moves to page two only when Entrada.Avancar returns no message. Lançar loads the lines for the
 * chosen month and year, and mostraLinhas rebuilds the grid from Entrada.Linhas. Cell edits go
 * back through celulaAlterada, which stores the amount and refreshes that row's ISS. Each item
 * keeps its amount in cents in Qt::UserRole, and the text only displays it; m_preenchendo keeps
 * the grid's own writes from being treated as edits.
 */
#include "issbancowindow.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

// The grid's money box: a "." typed enters the decimal comma.
class TMoedaGrade : public TMoedaNula {
public:
    using TMoedaNula::TMoedaNula;
protected:
    void keyPressEvent(QKeyEvent *e) override {
        // A key whose text is "." is sent on as a comma key with the same event type and
        // modifiers, so the base box only ever sees a comma; every other key passes through
        // unchanged.
        if (e->text() == QLatin1String(".")) {
            QKeyEvent virgula(e->type(), Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
            TMoedaNula::keyPressEvent(&virgula);
            return;
        }
        TMoedaNula::keyPressEvent(e);
    }
};

// Amount cells are edited in the program's money box.
class TDelegadoMoeda : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each edit in a column that uses this delegate opens a new TMoedaGrade in the cell.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        return new TMoedaGrade(parent);
    }
    void setEditorData(QWidget *editor, const QModelIndex &i) const override {
        // The editor starts from the cents kept in UserRole, not from the formatted text shown in
        // the cell.
        static_cast<TMoedaNula *>(editor)->SetCentavos(i.data(Qt::UserRole).toLongLong());
    }
    // Only a valid amount is written, and only to UserRole. That change fires the table's
    // cellChanged, and celulaAlterada then stores the amount and rewrites the visible text.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &i) const override {
        auto *m = static_cast<TMoedaNula *>(editor);
        if (!m->Valido()) {
            prompt().warning(TMoedaNula::MensagemValorInvalido(m->text()));
            return;   // the cell keeps its amount
        }
        model->setData(i, m->Centavos(), Qt::UserRole);
    }
};

// The object name lets the button be found by name; autoDefault is cleared on every button this
// builds.
QPushButton *botao(const char *nome, const QString &texto, QWidget *dono) {
    auto *b = new QPushButton(texto, dono);
    b->setObjectName(QLatin1String(nome));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Page 0 holds the taxpayer lookup with Cancelar/Avançar, and page 1 holds month/year, the account
// grid, the total and its buttons. The constructor ends by selecting the current month and year.
TfrmEmissaoISSBanco::TfrmEmissaoISSBanco(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmEmissaoISSBanco"));
    setWindowTitle(QStringLiteral("Emissão de ISS banco"));
    setAttribute(Qt::WA_DeleteOnClose);
    paginas = new QStackedWidget(this);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(paginas);

    auto *p1 = new QWidget;
    auto *l1 = new QVBoxLayout(p1);
    frameConsultaContribuinte = new TframeConsultaContribuinte(p1);
    l1->addWidget(frameConsultaContribuinte);
    l1->addStretch();
    auto *b1 = new QHBoxLayout;
    btnCancelar = botao("btnCancelar", QStringLiteral("Cancelar"), p1);
    btnAvancar = botao("btnAvancar", QStringLiteral("Avançar"), p1);
    b1->addStretch();
    b1->addWidget(btnCancelar);
    b1->addWidget(btnAvancar);
    l1->addLayout(b1);
    paginas->addWidget(p1);

    auto *p2 = new QWidget;
    auto *l2 = new QVBoxLayout(p2);
    gbPlano = new QGroupBox(QStringLiteral(" Plano de contas (Banco) "), p2);
    auto *g = new QHBoxLayout(gbPlano);
    cbMes = new QComboBox(gbPlano);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    // Each item carries its month number (1–12) as data, which Lancar reads. Index m-1 holds month
    // m, which the month preset below relies on.
    for (int m = 1; m <= 12; ++m) cbMes->addItem(Formats::LongMonthName(m), m);
    speAno = new QSpinBox(gbPlano);
    speAno->setObjectName(QStringLiteral("speAno"));
    speAno->setRange(1900, 9999);
    btnLancar = botao("btnLancar", QStringLiteral("Lançar"), gbPlano);
    g->addWidget(new QLabel(QStringLiteral("Mês:"), gbPlano));
    g->addWidget(cbMes);
    g->addWidget(new QLabel(QStringLiteral("Ano:"), gbPlano));
    g->addWidget(speAno);
    g->addWidget(btnLancar);
    g->addStretch();
    l2->addWidget(gbPlano);
    grdContas = new QTableWidget(0, 5, p2);
    grdContas->setObjectName(QStringLiteral("grdContas"));
    grdContas->setHorizontalHeaderLabels({QStringLiteral("Cód. conta"), QStringLiteral("Descrição de conta do banco"),
                                          QStringLiteral("Alíquota ISS"), QStringLiteral("Vlr. receita"),
                                          QStringLiteral("Vlr. ISS")});
    grdContas->horizontalHeader()->setSectionResizeMode(ColDescricao, QHeaderView::Stretch);
    // Only the aliquot and revenue columns get the money editor. Account, description and ISS are
    // also made non-editable in mostraLinhas.
    for (int c : {ColAliquota, ColReceita}) grdContas->setItemDelegateForColumn(c, new TDelegadoMoeda(grdContas));
    l2->addWidget(grdContas);
    lbTotal = new QLabel(p2);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbTotal->setAlignment(Qt::AlignRight);
    l2->addWidget(lbTotal);
    auto *b2 = new QHBoxLayout;
    btnVoltar = botao("btnVoltar", QStringLiteral("Voltar"), p2);
    btnFinalizar = botao("btnFinalizar", QStringLiteral("Finalizar"), p2);
    btnCalcular = botao("btnCalcular", QStringLiteral("Calcular"), p2);
    btnFechar = botao("btnFechar", QStringLiteral("Fechar"), p2);
    b2->addWidget(btnVoltar);
    b2->addStretch();
    b2->addWidget(btnFinalizar);
    b2->addWidget(btnCalcular);
    b2->addWidget(btnFechar);
    l2->addLayout(b2);
    paginas->addWidget(p2);

    connect(btnCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
    // Each action runs inside ExecutaAcao rather than being called directly.
    connect(btnAvancar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Avancar(); }); });
    // Voltar only switches the page; Entrada and the grid keep what they hold.
    connect(btnVoltar, &QPushButton::clicked, this, [this] { paginas->setCurrentIndex(0); });
    connect(btnLancar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Lancar(); }); });
    connect(btnCalcular, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Calcular(); }); });
    connect(btnFinalizar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Finalizar(); }); });
    connect(frameConsultaContribuinte, &TframeConsultaContribuinte::Alterado, this,
            [this] { ExecutaAcao([this] { CnpjSaiu(); }); });
    connect(grdContas, &QTableWidget::cellChanged, this, &TfrmEmissaoISSBanco::celulaAlterada);

    const QDate hoje = QDate::currentDate();
    // In March, for example, month() is 3 and index 2 is selected, matching the month numbers
    // stored above.
    cbMes->setCurrentIndex(hoje.month() - 1);
    speAno->setValue(hoje.year());
}

// Runs on each Alterado from the frame, keeping Entrada's taxpayer number and the window title in
// step with the frame.
void TfrmEmissaoISSBanco::CnpjSaiu() {
    Entrada.Contribuinte = frameConsultaContribuinte->Numero();
    setWindowTitle(IssBanco::TEntrada::Titulo(frameConsultaContribuinte->Nome()));
}

void TfrmEmissaoISSBanco::Avancar() {
    // The number is copied before Avancar so Entrada checks the taxpayer chosen now. A non-empty
    // message is shown and page one stays.
    Entrada.Contribuinte = frameConsultaContribuinte->Numero();
    const QString msg = Entrada.Avancar();
    if (!msg.isEmpty()) {
        prompt().information(msg);
        return;
    }
    paginas->setCurrentIndex(1);
}

void TfrmEmissaoISSBanco::Lancar() {
    // The month comes from the combo's item data, not its index or text.
    Entrada.Lancar(speAno->value(), cbMes->currentData().toInt());
    mostraLinhas();
    Calcular();
}

// Shows SomaTotal with the "0.00" format, with no thousands grouping, unlike the grid's editable
// columns.
void TfrmEmissaoISSBanco::Calcular() { lbTotal->setText(Formats::FormatFloat("0.00", Formats::DeCentavos(Entrada.SomaTotal()))); }

void TfrmEmissaoISSBanco::Finalizar() {
    // Answering no leaves Entrada and the grid untouched.
    if (!prompt().yesNo(IssBanco::PerguntaFinalizar, IssBanco::TituloFinalizar)) return;
    QString erro;
    if (!Entrada.Finalizar(erro)) prompt().error(erro);
    // Redrawn whether or not Finalizar succeeded, so the cells' editable state follows
    // Entrada.Editavel as it now stands.
    mostraLinhas();
}

void TfrmEmissaoISSBanco::mostraLinhas() {
    // setRowCount and setItem below emit cellChanged, which celulaAlterada must ignore while the
    // grid is being filled.
    m_preenchendo = true;
    grdContas->setRowCount(int(Entrada.Linhas.size()));
    // Read-only cells take the button colour and editable ones the base colour, so the two look
    // different.
    const QColor leitura = palette().color(QPalette::Button), edita = palette().color(QPalette::Base);
    for (int r = 0; r < Entrada.Linhas.size(); ++r) {
        const IssBanco::TLinha &l = Entrada.Linhas[r];
        auto poe = [&](int col, const QString &texto, bool editavel, qint64 centavos = 0) {
            auto *it = new QTableWidgetItem(texto);
            // Every item keeps its amount in cents in UserRole; account and description keep 0.
            it->setData(Qt::UserRole, centavos);
            it->setFlags(editavel ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                                  : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            it->setBackground(editavel ? edita : leitura);
            it->setForeground(Qt::black);
            // Going by the enum order, this right-aligns the aliquot, revenue and ISS columns.
            if (col >= ColAliquota) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdContas->setItem(r, col, it);
        };
        auto valor = [](qint64 c) { return Formats::FormatFloat("#,##0.00", Formats::DeCentavos(c)); };
        poe(ColConta, l.Conta, false);
        poe(ColDescricao, l.Descricao, false);
        poe(ColAliquota, valor(l.Aliquota), Entrada.Editavel, l.Aliquota);
        poe(ColReceita, valor(l.Receita), Entrada.Editavel, l.Receita);
        poe(ColIss, Formats::FormatFloat("0.00", Formats::DeCentavos(l.Iss)), false, l.Iss);
    }
    m_preenchendo = false;
}

void TfrmEmissaoISSBanco::celulaAlterada(int linha, int coluna) {
    if (m_preenchendo || linha < 0 || linha >= Entrada.Linhas.size()) return;
    // Reads the cents the delegate has just written to UserRole.
    const qint64 c = grdContas->item(linha, coluna)->data(Qt::UserRole).toLongLong();
    if (coluna == ColReceita) Entrada.SetReceita(linha, c);
    else if (coluna == ColAliquota) Entrada.SetAliquota(linha, c);
    else return;
    // The row's texts in place: the item that changed is still in use.
    m_preenchendo = true;
    // This runs while m_preenchendo is set, so the cellChanged that setText fires returns at once
    // instead of calling this method again.
    grdContas->item(linha, coluna)->setText(Formats::FormatFloat("#,##0.00", Formats::DeCentavos(c)));
    QTableWidgetItem *iss = grdContas->item(linha, ColIss);
    // The ISS is read back from Entrada's line after SetReceita/SetAliquota, and both its UserRole
    // and its text are refreshed.
    iss->setData(Qt::UserRole, Entrada.Linhas[linha].Iss);
    iss->setText(Formats::FormatFloat("0.00", Formats::DeCentavos(Entrada.Linhas[linha].Iss)));
    m_preenchendo = false;
}
