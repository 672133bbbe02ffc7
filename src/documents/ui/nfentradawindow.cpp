/*
 * Builds the entry-notes record window over TNFEntradaControle: taxpayer, series, number, emission
 * date, service code, an items grid and an estimated total. Items sit in a read-only detail
 * dataset that the grid shows through TFormatoItens. Item insert, change and delete go to the
 * logic, which opens TfrmInsereItemNFEntrada through its DialogoItem hook. TelaParaControle and
 * ControleParaTela copy values between the boxes and the logic, and box exits run the logic's
 * checks. The constructor ends by handing the database to the base, binding the logic, and passing
 * FormShow to LogicaLigada.
 */
#include "nfentradawindow.h"
#include "insereitemnfentrada.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "foundation/ui/caixadata.h"
#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Names the widget and hands it back, so creating, naming and assigning fit one expression.
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}

// The estimated value shows as an amount.
class TFormatoItens : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Column 2 is the estimated value: it is right-aligned and shown in the #,##0.00 pattern, with
    // two decimals and grouped thousands. Other columns show their text trimmed, and every other
    // role passes through unchanged.
    QVariant data(const QModelIndex &i, int role) const override {
        const QVariant v = QIdentityProxyModel::data(i, role);
        const bool valor = i.column() == 2;
        if (role == Qt::TextAlignmentRole && valor) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return v;
        if (valor) return Formats::FormatFloat(QStringLiteral("#,##0.00"), v.toDouble());
        return v.toString().trimmed();
    }
};
} // namespace

TfrmNFEntrada::TfrmNFEntrada(QWidget *parent)
    : TfrmCadastroLogica(parent, GanchoExcluirDetalhe | GanchoTipoAcao) {
    setObjectName(QStringLiteral("frmNFEntrada"));
    setWindowTitle(QStringLiteral("|::.. Notas Fiscais de Entrada"));
    auto bd = std::make_unique<TNFEntradaBD>();
    m_nf = std::make_unique<TNFEntradaControle>(*bd);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor"), pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    ceContribEmis = nomeado(new QToolButton, "ceContribEmis");
    ceContribEmis->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setMaxLength(70);
    SomenteLeitura(edRazaoPrestador, true);
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(ceContribEmis, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Razão Social / Nome do Prestador de Serviços")), 0, 3);
        g->addWidget(edRazaoPrestador, 1, 3);
        g->setColumnStretch(3, 1);
    }

    edSerie = nomeado(new QLineEdit, "edSerie");
    edSerie->setMaxLength(3);
    edNota = nomeado(new QLineEdit, "edNota");
    // Digits only, nine at most.
    edNota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    // Starts on today's date.
    dtEmissao = nomeado(new TCaixaData(QDate::currentDate()), "dtEmissao");
    dtEmissao->setCalendarPopup(true);
    dtEmissao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *nota = new QHBoxLayout;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Série", edSerie}, {"Nº da Nota", edNota},
                             {"Emissão", dtEmissao}}) {
        nota->addWidget(new QLabel(QString::fromUtf8(rotulo)));
        nota->addWidget(w);
    }
    nota->addStretch(1);

    ceCadPrestServ = nomeado(new QLineEdit, "ceCadPrestServ");
    ceCadPrestServ->setMaxLength(20);
    ceCadPrestServBotao = nomeado(new QToolButton, "ceCadPrestServBotao");
    ceCadPrestServBotao->setText(QStringLiteral("..."));
    edPrestServ = nomeado(new QLineEdit, "edPrestServ");
    edPrestServ->setMaxLength(70);
    SomenteLeitura(edPrestServ, true);
    auto *servico = new QGroupBox(QStringLiteral("CFPS - Código Fiscal de Prestação de Serviço"), pg);
    {
        auto *h = new QHBoxLayout(servico);
        h->addWidget(ceCadPrestServ);
        h->addWidget(ceCadPrestServBotao);
        h->addWidget(edPrestServ, 1);
    }

    gridItemNFEntrada = nomeado(new QTableView(pg), "gridItemNFEntrada");
    // The dataset holds every column of ColunasItem; only the first three get headers, and the
    // rest are hidden below.
    cdsEntradaItem = AdicionaDetalhe(nullptr, QStringLiteral("NFENTRADAITEM"), TNFEntradaControle::ColunasItem,
                                     {QStringLiteral("Desc. Bens e Objetos"), QStringLiteral("Desc. Serviços"),
                                      QStringLiteral("Vlr Estimado")});
    cdsEntradaItem->setObjectName(QStringLiteral("cdsEntradaItem"));
    // Neither the dataset nor the grid edits rows; changes go only through the item actions and
    // the logic.
    cdsEntradaItem->SetSomenteLeitura(true);
    // An identity proxy keeps the dataset's row numbers, so a row read from the grid's
    // currentIndex is the dataset's own.
    auto *formato = new TFormatoItens(this);
    formato->setSourceModel(cdsEntradaItem);
    gridItemNFEntrada->setModel(formato);
    gridItemNFEntrada->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridItemNFEntrada->setSelectionMode(QAbstractItemView::SingleSelection);
    gridItemNFEntrada->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridItemNFEntrada->verticalHeader()->setVisible(false);
    for (int c = 3; c < TNFEntradaControle::ColunasItem.size(); ++c) gridItemNFEntrada->hideColumn(c);
    // The two descriptions share the spare width; the value column keeps its own size.
    gridItemNFEntrada->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridItemNFEntrada->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_nf->UsaItens(cdsEntradaItem);

    acInserirItem = nomeado(new QAction(QStringLiteral("Inserir Item"), this), "acInserirItem");
    acAlterarItem = nomeado(new QAction(QStringLiteral("Alterar Item"), this), "acAlterarItem");
    acExcluirItem = nomeado(new QAction(QStringLiteral("Excluir Item"), this), "acExcluirItem");
    // MudamORegistro gets the three item actions but not the same-series insert.
    MudamORegistro({acInserirItem, acAlterarItem, acExcluirItem});
    acInserirMesmaSerie = nomeado(new QAction(QStringLiteral("Inserir com a mesma série"), this), "acInserirMesmaSerie");
    // Ctrl+2, Ctrl+3 and Ctrl+4 drive the items, and F10 the same-series insert. Each action is
    // also added to the window, so its WidgetWithChildrenShortcut context covers this window's
    // whole widget tree.
    const std::pair<QAction *, QKeySequence> teclas[] = {{acInserirItem, QKeySequence(Qt::CTRL | Qt::Key_2)},
                                                         {acAlterarItem, QKeySequence(Qt::CTRL | Qt::Key_3)},
                                                         {acExcluirItem, QKeySequence(Qt::CTRL | Qt::Key_4)},
                                                         {acInserirMesmaSerie, Qt::Key_F10}};
    for (const auto &[a, k] : teclas) {
        a->setToolTip(a->text());
        a->setShortcut(k);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    imOpcoes->addSeparator();
    imOpcoes->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    imCadastro->addSeparator();
    imCadastro->addAction(acInserirMesmaSerie);
    tbItens = nomeado(new QToolBar(pg), "tbItens");
    tbItens->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    auto *itens = new QGroupBox(QStringLiteral("Itens da Nota Fiscal de Entrada"), pg);
    {
        auto *v = new QVBoxLayout(itens);
        v->addWidget(gridItemNFEntrada, 1);
        v->addWidget(tbItens);
    }

    // Shows the logic's vlrEstimado and is not typed into.
    cedTotVlrEst = nomeado(new TMoedaNula(pg), "cedTotVlrEst");
    SomenteLeitura(cedTotVlrEst, true);
    ceCodContabil = nomeado(new QLineEdit, "ceCodContabil");
    ceCodContabil->setMaxLength(30);
    auto *rodape = new QHBoxLayout;
    rodape->addWidget(new QLabel(QStringLiteral("Valor Estimado:")));
    rodape->addWidget(cedTotVlrEst);
    rodape->addWidget(new QLabel(QStringLiteral("Cód Contábil:")));
    rodape->addWidget(ceCodContabil);
    rodape->addStretch(1);

    auto *v = new QVBoxLayout(pg);
    v->addWidget(contrib);
    v->addLayout(nota);
    v->addWidget(servico);
    v->addWidget(itens, 1);
    v->addLayout(rodape);

    // Upper-cases the series as it is typed, putting back the cursor that setText would move to
    // the end.
    connect(edSerie, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int p = edSerie->cursorPosition();
        edSerie->setText(t.toUpper());
        edSerie->setCursorPosition(p);
    });
    // A radio button only switches the mask.
    connect(rbTpJuridica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Juridica);
    });
    connect(rbTpFisica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Fisica);
    });
    // Typing a date or an accounting code edits the shown note.
    connect(dtEmissao, &QDateEdit::dateChanged, this, [this] {
        if (!Sincronizando()) AtualizaTipoAcao();
    });
    // textEdited, unlike textChanged, fires only on typing, so no synchronisation test is needed.
    connect(ceCodContabil, &QLineEdit::textEdited, this, [this] { AtualizaTipoAcao(); });

    TNFEntradaControle &c = *m_nf;
    // The logic names a field to focus; a disabled or hidden field is left alone, and Nenhum
    // focuses nothing.
    c.Foco = [this](TFocoNFE f) {
        QWidget *w = nullptr;
        switch (f) {
        case TFocoNFE::Contribuinte: w = medCnpjCpf; break;
        case TFocoNFE::Serie: w = edSerie; break;
        case TFocoNFE::Numero: w = edNota; break;
        case TFocoNFE::Emissao: w = dtEmissao; break;
        case TFocoNFE::Servico: w = ceCadPrestServ; break;
        case TFocoNFE::Nenhum: break;
        }
        if (w && w->isEnabled() && w->isVisible()) w->setFocus();
    };
    // On OK the logic gets the dialog's item back with true; on Cancelar it gets false and its
    // item unchanged.
    c.DialogoItem = [this](TItemNFEntrada &item) {
        // A new dialog for each item: it is modal and goes when closed.
        TfrmInsereItemNFEntrada d(this);
        d.Item = item;
        if (d.exec() != QDialog::Accepted) return false;
        item = d.Item;
        return true;
    };
    // Opens the service-code register by running the action named acCadCodigoPrestacaoServico
    // through ExecutaAcaoPrincipal.
    c.CadastroServico = [this] { ExecutaAcaoPrincipal(QStringLiteral("acCadCodigoPrestacaoServico")); };

    connect(acInserirItem, &QAction::triggered, this, [this] { roda([this] { m_nf->InserirItem(); }); });
    connect(acAlterarItem, &QAction::triggered, this, [this] {
        // The row is read before roda, so the logic gets the row that was current at the click, or
        // -1 when none is.
        const int l = linhaItem();
        roda([this, l] { m_nf->AlterarItem(l); });
    });
    // A double-click triggers the change action, so it follows the same path, roda included.
    connect(gridItemNFEntrada, &QTableView::doubleClicked, acAlterarItem, &QAction::trigger);
    connect(acExcluirItem, &QAction::triggered, this, [this] {
        const int l = linhaItem();
        roda([this, l] { m_nf->ExcluirItem(l); });
    });
    connect(acInserirMesmaSerie, &QAction::triggered, this, [this] { roda([this] { m_nf->InserirMesmaSerie(); }); });
    connect(ceContribEmis, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceContribEmisButtonClick(); }); });
    connect(ceCadPrestServBotao, &QToolButton::clicked, this,
            [this] { roda([this] { m_nf->ceCadPrestServButtonClick(); }); });

    // The boxes' exit checks, also run before an action while unchecked typing is in them.
    RegistraSaidas(*m_nf, {{medCnpjCpf, &TNFEntradaControle::medCnpjCpfExit},
                           {edSerie, &TNFEntradaControle::edSerieExit},
                           {edNota, &TNFEntradaControle::edNotaExit},
                           {ceCadPrestServ, &TNFEntradaControle::ceCadPrestServExit}});
    PrimeiraLinhaAtual(gridItemNFEntrada);
    SoClique({rbTpJuridica, rbTpFisica, ceContribEmis, ceCadPrestServBotao});
    // The radio buttons and both search buttons are left out of this order.
    OrdemTab({medCnpjCpf, edSerie, edNota, dtEmissao, ceCadPrestServ, gridItemNFEntrada, ceCodContabil});

    // Juridica is checked before the logic is bound, so the number box has its mask ready.
    rbTpJuridica->setChecked(true);
    Inicializa(std::move(bd));
    m_nf->Liga(&Controle());
    LogicaLigada([this] { m_nf->FormShow(); });
}

// Resets the logic explicitly, before the members and the base are destroyed.
TfrmNFEntrada::~TfrmNFEntrada() {
    // Focus changes while the widgets go must find no screen logic.
    m_nf.reset();
}

// Gives -1 when the grid has no current row; otherwise the row, which is the same in the dataset
// because the proxy keeps rows as they are.
int TfrmNFEntrada::linhaItem() const {
    const QModelIndex i = gridItemNFEntrada->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// ---- the screen and the logic ----

void TfrmNFEntrada::TelaParaControle() {
    // Copies every box into the logic. The taxpayer goes as digits only, and the estimated value
    // in cents from the money box.
    TNFEntradaControle &c = *m_nf;
    c.contribuinte = SoNumero(medCnpjCpf->text());
    c.razaoPrestador = edRazaoPrestador->text();
    c.pessoa = rbTpFisica->isChecked() ? ConsultaContribuinte::TTipoPessoa::Fisica
                                       : ConsultaContribuinte::TTipoPessoa::Juridica;
    c.serie = edSerie->text();
    c.numero = edNota->text();
    c.emissao = dtEmissao->date();
    c.fpsCodigo = ceCadPrestServ->text();
    c.fpsDescricao = edPrestServ->text();
    c.codContabil = ceCodContabil->text();
    c.vlrEstimado = cedTotVlrEst->Centavos();
}

void TfrmNFEntrada::ControleParaTela() {
    const TNFEntradaControle &c = *m_nf;
    // The type first: its mask must hold the number.
    (c.pessoa == ConsultaContribuinte::TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    // Compared as digits, so a masked text that matches the stored number is left alone.
    if (SoNumero(medCnpjCpf->text()) != c.contribuinte) medCnpjCpf->setText(c.contribuinte);
    PoeTexto(edRazaoPrestador, c.razaoPrestador);
    PoeTexto(edSerie, c.serie);
    PoeTexto(edNota, c.numero);
    if (dtEmissao->date() != c.emissao) dtEmissao->setDate(c.emissao);
    PoeTexto(ceCadPrestServ, c.fpsCodigo);
    PoeTexto(edPrestServ, c.fpsDescricao);
    PoeTexto(ceCodContabil, c.codContabil);
    // Also rewritten when the box is empty, so an empty box shows the logic's value even when the
    // cents already match, as with 0.
    if (cedTotVlrEst->Centavos() != c.vlrEstimado || cedTotVlrEst->Vazio()) cedTotVlrEst->SetCentavos(c.vlrEstimado);
}


// The boxes handed to the base as keys: both person types, the taxpayer and its search button, the
// series and the note number.
QList<QWidget *> TfrmNFEntrada::CaixasChave() const { return {rbTpJuridica, rbTpFisica, medCnpjCpf, ceContribEmis, edSerie, edNota}; }
