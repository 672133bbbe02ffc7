#include "nfemitidaswindow.h"
#include "nfitens.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/registrojanelas.h"
#include "foundation/support/rotinas.h"
#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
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
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}

// The items grid shows amounts and the rate with their display formats.
class TFormatoItens : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &i, int role) const override {
        const QVariant v = QIdentityProxyModel::data(i, role);
        const QString coluna = TNFEmitidasControle::ColunasItem.value(i.column());
        const bool valor = coluna == QLatin1String("NEI_ALIQISS") || coluna == QLatin1String("NEI_VLRTOTAL") ||
                           coluna == QLatin1String("NEI_VLRISS");
        if (role == Qt::TextAlignmentRole && valor) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return v;
        if (coluna == QLatin1String("NEI_ALIQISS")) return Formats::FormatFloat(QStringLiteral("#0.0###"), v.toDouble());
        if (coluna == QLatin1String("NEI_VLRTOTAL") || coluna == QLatin1String("NEI_VLRISS"))
            return Formats::FormatFloat(QStringLiteral("#,##0.00"), v.toDouble());
        return v.toString().trimmed();
    }
};

// Setting the same text again would move the cursor of the box being typed in.
void poe(QLineEdit *e, const QString &t) {
    if (e->text() != t) e->setText(t);
}
// A number box's mask follows its person type; the box keeps the digits alone.
QString numero(const QLineEdit *e) { return SoNumero(e->text()); }
void poeNumero(QLineEdit *e, const QString &digitos) {
    if (numero(e) != digitos) e->setText(digitos);
}
void mascara(QLineEdit *e, TTipoPessoa t) {
    const QString m = ConsultaContribuinte::Mascara(t);
    if (e->inputMask() == m) return;
    const QString n = numero(e);
    e->setInputMask(m);
    e->setText(n);
}
void poe(TMoedaNula *c, qint64 centavos) {
    // A box being typed in keeps its text ("0," is still 0).
    if (c->Centavos() != centavos) c->SetCentavos(centavos);
}

// A box's exit runs when the user moves on, not when a dialog takes the
// focus or the program moves it.
bool saidaDoUsuario(const QEvent *e) {
    switch (static_cast<const QFocusEvent *>(e)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason: return true;
    default: return false;
    }
}
} // namespace

class TfrmNFEmitidas::Sincroniza {
public:
    explicit Sincroniza(TfrmNFEmitidas *w) : m_w(w) {
        if (m_w->m_profundidade++ == 0) m_w->TelaParaControle();
    }
    ~Sincroniza() {
        if (--m_w->m_profundidade == 0) m_w->ControleParaTela();
    }
    Sincroniza(const Sincroniza &) = delete;
    Sincroniza &operator=(const Sincroniza &) = delete;

private:
    TfrmNFEmitidas *m_w;
};

TfrmNFEmitidas::TfrmNFEmitidas(QWidget *parent) : TfrmTemplateCadastroCS(parent) {
    setObjectName("frmNFEmitidas");
    setWindowTitle(QStringLiteral("Notas fiscais emitidas"));
    setProperty("HelpContext", 26);
    PageControl1->setTabText(PageControl1->indexOf(tbPrincipal), QStringLiteral("Dados"));
    auto bd = std::make_unique<TNFEmitidasBD>();
    m_nf = std::make_unique<TNFEmitidasControle>(*bd);

    const QString fundo = QStringLiteral("background-color: rgb(240, 250, 255);");
    const auto digitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor "), pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    medCnpjCpf->setStyleSheet(fundo);
    ceContEmis = nomeado(new QToolButton, "ceContEmis");
    ceContEmis->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setReadOnly(true);
    edRazaoPrestador->setMaxLength(70);
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(ceContEmis, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Razão social / Nome do prestador de serviços:")), 0, 3);
        g->addWidget(edRazaoPrestador, 1, 3);
    }
    auto *tom = new QGroupBox(QStringLiteral(" Tomador /  Recebedor "), pg);
    rbTpJuridica1 = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica1");
    rbTpFisica1 = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica1");
    rdTpExterior = nomeado(new QRadioButton(QStringLiteral("Exterior")), "rdTpExterior");
    medCnpjCpf1 = nomeado(new QLineEdit, "medCnpjCpf1");
    ceTomRec1 = nomeado(new QToolButton, "ceTomRec1");
    ceTomRec1->setText(QStringLiteral("..."));
    edRazaoTomador = nomeado(new QLineEdit, "edRazaoTomador");
    edRazaoTomador->setReadOnly(true);
    edRazaoTomador->setMaxLength(70);
    {
        auto *g = new QGridLayout(tom);
        g->addWidget(rbTpJuridica1, 0, 0);
        g->addWidget(rbTpFisica1, 0, 1);
        g->addWidget(rdTpExterior, 0, 2);
        g->addWidget(medCnpjCpf1, 1, 0, 1, 3);
        g->addWidget(ceTomRec1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Razão social / Nome do tomador de serviços:")), 0, 4);
        g->addWidget(edRazaoTomador, 1, 4);
    }

    edt_serie = nomeado(new QLineEdit, "edt_serie");
    edt_serie->setMaxLength(3);
    edt_serie->setStyleSheet(fundo);
    edNota = nomeado(new QLineEdit, "edNota");
    edNota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    edNota->setStyleSheet(fundo);
    dtEmissao = nomeado(new QDateEdit(QDate::currentDate()), "dtEmissao");
    dtEmissao->setCalendarPopup(true);
    dtEmissao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ceCodIBGE = nomeado(new QLineEdit, "ceCodIBGE");
    ceCodIBGE->setValidator(digitos);
    ceCodIBGE->setMaxLength(20);
    ceCodIBGEBotao = nomeado(new QToolButton, "ceCodIBGEBotao");
    ceCodIBGEBotao->setText(QStringLiteral("..."));
    edCidade = nomeado(new QLineEdit, "edCidade");
    edCidade->setReadOnly(true);
    edCidade->setMaxLength(70);
    auto *nota = new QHBoxLayout;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Série:", edt_serie}, {"Nº da nota:", edNota},
                             {"Emissão:", dtEmissao}, {"Local da prestação de serviço:", ceCodIBGE}}) {
        nota->addWidget(new QLabel(QString::fromUtf8(rotulo)));
        nota->addWidget(w);
    }
    nota->addWidget(ceCodIBGEBotao);
    nota->addWidget(edCidade, 1);

    // Present but never visible: the service-provision code and the note type.
    ceCadPrestServ = nomeado(new QLineEdit(pg), "ceCadPrestServ");
    ceCadPrestServ->setMaxLength(20);
    edPrestServ = nomeado(new QLineEdit(pg), "edPrestServ");
    edPrestServ->setReadOnly(true);
    edPrestServ->setMaxLength(70);
    rdgTpnota = nomeado(new QGroupBox(QStringLiteral(" Tipo da nota"), pg), "rdgTpnota");
    rdgTpnotaNormal = new QRadioButton(QStringLiteral("Normal"), rdgTpnota);
    rdgTpnotaComplementar = new QRadioButton(QStringLiteral("Complementar"), rdgTpnota);
    rdgTpnotaNormal->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(ceCadPrestServ), static_cast<QWidget *>(edPrestServ),
                       static_cast<QWidget *>(rdgTpnota)})
        w->hide();

    gridNFEmitidaItens = nomeado(new QTableView(pg), "gridNFEmitidaItens");
    cdsNFEmitidaItens = AdicionaDetalhe(nullptr, QStringLiteral("NFEMITIDAITENS"), TNFEmitidasControle::ColunasItem,
                                        {QStringLiteral("Cód.serv."), QStringLiteral("Descrição serviço"),
                                         QStringLiteral("Cód. ativ."), QStringLiteral("CST"),
                                         QStringLiteral("Vlr. total"), QStringLiteral("Alíq. ISS"),
                                         QStringLiteral("Vlr. ISS")});
    cdsNFEmitidaItens->setObjectName(QStringLiteral("cdsNFEmitidaItens"));
    cdsNFEmitidaItens->SetSomenteLeitura(true);
    auto *formato = new TFormatoItens(this);
    formato->setSourceModel(cdsNFEmitidaItens);
    gridNFEmitidaItens->setModel(formato);
    gridNFEmitidaItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridNFEmitidaItens->setSelectionMode(QAbstractItemView::SingleSelection);
    gridNFEmitidaItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridNFEmitidaItens->verticalHeader()->setVisible(false);
    {
        const int larguras[] = {8, 43, 10, 5, 10, 7, 10};
        const int letra = gridNFEmitidaItens->fontMetrics().averageCharWidth();
        for (int c = 0; c < int(std::size(larguras)); ++c) gridNFEmitidaItens->setColumnWidth(c, larguras[c] * letra + 8);
        for (int c = int(std::size(larguras)); c < TNFEmitidasControle::ColunasItem.size(); ++c)
            gridNFEmitidaItens->hideColumn(c);
        gridNFEmitidaItens->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    }

    acNovoRecebedor = nomeado(new QAction(QStringLiteral("Novo recebedor"), this), "acNovoRecebedor");
    acNovaSerie = nomeado(new QAction(QStringLiteral("Nova série de NF"), this), "acNovaSerie");
    acInserirItem = nomeado(new QAction(QStringLiteral("Inserir Item"), this), "acInserirItem");
    acAlterarItem = nomeado(new QAction(QStringLiteral("Alterar Item"), this), "acAlterarItem");
    acExcluirItem = nomeado(new QAction(QStringLiteral("Excluir Item"), this), "acExcluirItem");
    const std::pair<QAction *, QKeySequence> teclas[] = {
        {acNovoRecebedor, Qt::Key_F9},
        {acNovaSerie, Qt::Key_F10},
        {acInserirItem, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {acAlterarItem, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {acExcluirItem, QKeySequence(Qt::CTRL | Qt::Key_4)}};
    for (const auto &[a, k] : teclas) {
        a->setShortcut(k);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    imCadastro->addSeparator();
    imCadastro->addActions({acNovoRecebedor, acNovaSerie});
    imOpcoes->addSeparator();
    imOpcoes->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    tbItens = nomeado(new QToolBar(pg), "tbItens");
    tbItens->setOrientation(Qt::Vertical);
    tbItens->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    auto *itensLayout = new QHBoxLayout;
    itensLayout->addWidget(gridNFEmitidaItens, 1);
    itensLayout->addWidget(tbItens);

    auto caixa = [pg](const char *nome, bool editavel) {
        auto *c = nomeado(new TMoedaNula(pg), nome);
        c->SetZeroVazio(true);
        c->SetAceitaNegativo(false);
        c->setReadOnly(!editavel);
        return c;
    };
    cedTotServico = caixa("cedTotServico", false);
    cedBaseCalcISS = caixa("cedBaseCalcISS", false);
    cedISS = caixa("cedISS", false);
    cedBasCalcISSSub = caixa("cedBasCalcISSSub", false);
    cedVlrIssSub = caixa("cedVlrIssSub", false);
    cedTotProduto = caixa("cedTotProduto", true);
    cedTotProduto->SetAceitaNegativo(true);
    cedTotNota = caixa("cedTotNota", false);
    auto *totais = new QGridLayout;
    int col = 0;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Total serviços:", cedTotServico},
                             {"Base cálc. serviços:", cedBaseCalcISS}, {"Valor ISS:", cedISS},
                             {"Base ISS subst. R.F.:", cedBasCalcISSSub}, {"Vlr. ISS substit. R.F.:", cedVlrIssSub},
                             {"Total produtos:", cedTotProduto}, {"Total da nota:", cedTotNota}}) {
        totais->addWidget(new QLabel(QString::fromUtf8(rotulo)), 0, col);
        totais->addWidget(w, 1, col++);
    }
    auto *rodape = new QLabel(QStringLiteral(
        " F9 - Insere com o mesmo contribuinte  F10 - Insere com o mesmo contribuinte e o mesmo recebedor"));
    rodape->setObjectName(QStringLiteral("pnRodape"));

    auto *v = new QVBoxLayout(pg);
    auto *partes = new QHBoxLayout;
    partes->addWidget(contrib);
    partes->addWidget(tom);
    v->addLayout(partes);
    v->addLayout(nota);
    v->addLayout(itensLayout, 1);
    v->addLayout(totais);
    v->addWidget(rodape);

    // Page "Notas de Entrada": its tab is never shown; its rows go and come with the note.
    tsEntrada = nomeado(new QWidget, "tsEntrada");
    gridNFEntrada = nomeado(new QTableView(tsEntrada), "gridNFEntrada");
    (new QVBoxLayout(tsEntrada))->addWidget(gridNFEntrada);
    PageControl1->setTabVisible(PageControl1->addTab(tsEntrada, QStringLiteral("Notas de Entrada")), false);
    cdsNFEntradaNumero = AdicionaDetalhe(gridNFEntrada, QStringLiteral("NFEMITIDAENTRADA"),
                                         TNFEmitidasControle::ColunasEntrada,
                                         {QStringLiteral("Série"), QStringLiteral("Número NF")});
    cdsNFEntradaNumero->setObjectName(QStringLiteral("cdsNFEntradaNumero"));
    cdsNFEntradaNumero->SetSomenteLeitura(true);
    for (int c = 2; c < TNFEmitidasControle::ColunasEntrada.size(); ++c) gridNFEntrada->hideColumn(c);
    m_nf->UsaDetalhes(cdsNFEntradaNumero, cdsNFEmitidaItens);

    for (QWidget *w : {static_cast<QWidget *>(medCnpjCpf), static_cast<QWidget *>(medCnpjCpf1),
                       static_cast<QWidget *>(edt_serie), static_cast<QWidget *>(edNota),
                       static_cast<QWidget *>(ceCodIBGE), static_cast<QWidget *>(cedTotProduto)})
        w->installEventFilter(this);
    connect(edt_serie, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int p = edt_serie->cursorPosition();
        edt_serie->setText(t.toUpper());
        edt_serie->setCursorPosition(p);
    });
    // A radio button only switches the person type and the box's mask.
    const auto segueMascara = [this](QRadioButton *r, QLineEdit *e, TTipoPessoa t) {
        connect(r, &QRadioButton::toggled, this, [e, t](bool on) {
            if (on) mascara(e, t);
        });
    };
    segueMascara(rbTpJuridica, medCnpjCpf, TTipoPessoa::Juridica);
    segueMascara(rbTpFisica, medCnpjCpf, TTipoPessoa::Fisica);
    segueMascara(rbTpJuridica1, medCnpjCpf1, TTipoPessoa::Juridica);
    segueMascara(rbTpFisica1, medCnpjCpf1, TTipoPessoa::Fisica);
    segueMascara(rdTpExterior, medCnpjCpf1, TTipoPessoa::Exterior);
    // Dropping down the calendar counts as editing the note.
    dtEmissao->calendarWidget()->installEventFilter(this);
    connect(rbTpJuridica, &QRadioButton::clicked, this, [this] { m_nf->pessoaContribuinte = TTipoPessoa::Juridica; });
    connect(rbTpFisica, &QRadioButton::clicked, this, [this] { m_nf->pessoaContribuinte = TTipoPessoa::Fisica; });
    connect(rbTpJuridica1, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Juridica; });
    connect(rbTpFisica1, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Fisica; });
    connect(rdTpExterior, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Exterior; });

    TNFEmitidasControle &c = *m_nf;
    c.Foco = [this](TFocoNF f) {
        QWidget *w = nullptr;
        switch (f) {
        case TFocoNF::Contribuinte: w = medCnpjCpf; break;
        case TFocoNF::Tomador: w = medCnpjCpf1; break;
        case TFocoNF::Serie: w = edt_serie; break;
        case TFocoNF::Numero: w = edNota; break;
        case TFocoNF::Emissao: w = dtEmissao; break;
        case TFocoNF::LocalPrestacao: w = ceCodIBGE; break;
        case TFocoNF::TotalNota: w = cedTotNota; break;
        case TFocoNF::Nenhum: break;
        }
        if (w && f != TFocoNF::Nenhum) PageControl1->setCurrentWidget(tbPrincipal);
        if (w && w->isEnabled() && w->isVisible()) w->setFocus();
    };
    c.DialogoItem = [this](TItemNF &item, const QString &modo) {
        // A new dialog for each item: it is modal and goes when closed.
        TfrmNFItens d(this);
        d.Modo = modo;
        d.Contribuinte = m_nf->contribuinte.trimmed();
        d.OutraParte = m_nf->tomador.trimmed();
        d.TipoNota = 'E';
        d.Item = item;
        d.setCodigoProposto(item.codigo);
        if (d.exec() != QDialog::Accepted) return false;
        item = d.Item;
        return true;
    };
    c.CadastroUnico = [this] { ExecutaAcaoPrincipal(QStringLiteral("acCadUnico")); };

    connect(acNovoRecebedor, &QAction::triggered, this, [this] { roda([this] { m_nf->NovoRecebedor(); }); });
    connect(acNovaSerie, &QAction::triggered, this, [this] { roda([this] { m_nf->NovaSerie(); }); });
    connect(acInserirItem, &QAction::triggered, this, [this] { roda([this] { m_nf->InserirItem(); }); });
    connect(acAlterarItem, &QAction::triggered, this, [this] {
        const int l = linhaItem();
        roda([this, l] { m_nf->AlterarItem(l); });
    });
    connect(gridNFEmitidaItens, &QTableView::doubleClicked, acAlterarItem, &QAction::trigger);
    connect(acExcluirItem, &QAction::triggered, this, [this] {
        const int l = linhaItem();
        roda([this, l] { m_nf->ExcluirItem(l); });
    });
    connect(ceContEmis, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceContEmisButtonClick(); }); });
    connect(ceTomRec1, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceTomRec1ButtonClick(); }); });
    connect(ceCodIBGEBotao, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceCodIBGEButtonClick(); }); });

    // The boxes' exit checks, also run before an action while unchecked typing is in them.
    const std::pair<QWidget *, bool (TNFEmitidasControle::*)()> saidas[] = {
        {medCnpjCpf, &TNFEmitidasControle::medCnpjCpfExit}, {medCnpjCpf1, &TNFEmitidasControle::medCnpjCpf1Exit},
        {edt_serie, &TNFEmitidasControle::edt_serieExit},    {edNota, &TNFEmitidasControle::edNotaExit},
        {ceCodIBGE, &TNFEmitidasControle::ceCodIBGEExit},    {cedTotProduto, &TNFEmitidasControle::TotaisExit}};
    for (const auto &[caixa, saida] : saidas)
        RegistraSaida(caixa, [this, saida = saida] {
            bool ok = false;
            roda([&] { ok = (*m_nf.*saida)(); });
            return ok;
        });
    PrimeiraLinhaAtual(gridNFEmitidaItens);
    OrdemTab({rbTpJuridica, rbTpFisica, medCnpjCpf, ceContEmis, rbTpJuridica1, rbTpFisica1, rdTpExterior, medCnpjCpf1,
              ceTomRec1, edt_serie, edNota, dtEmissao, ceCodIBGE, ceCodIBGEBotao, gridNFEmitidaItens, cedTotProduto});

    rbTpJuridica->setChecked(true);
    rbTpJuridica1->setChecked(true);
    Inicializa(std::move(bd));
    m_nf->Liga(&Controle());
    m_ligado = true;
    ControleParaTela();
}

TfrmNFEmitidas::~TfrmNFEmitidas() {
    // Focus changes while the widgets go must find no screen logic.
    m_nf.reset();
}

void TfrmNFEmitidas::roda(const std::function<void()> &f) {
    executa([&] {
        Sincroniza s(this);
        f();
    });
}

int TfrmNFEmitidas::linhaItem() const {
    const QModelIndex i = gridNFEmitidaItens->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// ---- the record cycle's hooks ----

void TfrmNFEmitidas::LimpaTela() {
    if (!m_nf) return;
    Sincroniza s(this);
    m_nf->LimpaTela();
    if (m_ligado && Controle().FTipoAcao() == ta_Inserindo && m_nf->Foco) m_nf->Foco(TFocoNF::Contribuinte);
}

void TfrmNFEmitidas::MostraRegistro(int index) {
    Sincroniza s(this);
    m_nf->MostraRegistro(index);
}

void TfrmNFEmitidas::EnviaRegistro() {
    Sincroniza s(this);
    m_nf->EnviaRegistro();
}

bool TfrmNFEmitidas::AntesDeAlterar() {
    Sincroniza s(this);
    return m_nf->AntesDeAlterar();
}

bool TfrmNFEmitidas::AntesDeExcluir() {
    Sincroniza s(this);
    return m_nf->AntesDeExcluir();
}

void TfrmNFEmitidas::ExcluirRegistroDetalhe() {
    Sincroniza s(this);
    m_nf->ExcluirRegistroDetalhe();
}

void TfrmNFEmitidas::antesDeGravar() {
    // A goods total that is not an amount is never saved as zero.
    if (!cedTotProduto->Valido()) {
        prompt().warning(TMoedaNula::MensagemValorInvalido(cedTotProduto->text()));
        cedTotProduto->setFocus();
        throw EAbort();
    }
    Sincroniza s(this);
    m_nf->antesDeGravar();
}

void TfrmNFEmitidas::depoisDeGravar() { m_nf->depoisDeGravar(); }
void TfrmNFEmitidas::GuardaDetalhes() { m_nf->GuardaDetalhes(); }
void TfrmNFEmitidas::RestauraDetalhes() { m_nf->RestauraDetalhes(); }

void TfrmNFEmitidas::AtualizaTipoAcao() {
    if (!m_nf || !m_ligado) return;
    Sincroniza s(this);
    m_nf->AtualizaTipoAcao();
}

// ---- the screen and the logic ----

void TfrmNFEmitidas::TelaParaControle() {
    TNFEmitidasControle &c = *m_nf;
    c.contribuinte = numero(medCnpjCpf);
    c.tomador = numero(medCnpjCpf1);
    c.serie = edt_serie->text();
    c.numero = edNota->text();
    c.emissao = dtEmissao->date();
    c.codIBGE = ceCodIBGE->text();
    c.cidade = edCidade->text();
    c.fpsCodigo = ceCadPrestServ->text();
    c.fpsDescricao = edPrestServ->text();
    c.complementar = rdgTpnotaComplementar->isChecked();
    c.totProduto = cedTotProduto->Centavos();
    c.pessoaContribuinte = rbTpFisica->isChecked() ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
    c.pessoaTomador = rbTpJuridica1->isChecked() ? TTipoPessoa::Juridica
                      : rbTpFisica1->isChecked() ? TTipoPessoa::Fisica
                                                 : TTipoPessoa::Exterior;
}

void TfrmNFEmitidas::ControleParaTela() {
    const TNFEmitidasControle &c = *m_nf;
    // The type first: its mask must hold the number.
    (c.pessoaContribuinte == TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    poeNumero(medCnpjCpf, c.contribuinte);
    poe(edRazaoPrestador, c.razaoPrestador);
    (c.pessoaTomador == TTipoPessoa::Fisica    ? rbTpFisica1
     : c.pessoaTomador == TTipoPessoa::Exterior ? rdTpExterior
                                                : rbTpJuridica1)->setChecked(true);
    poeNumero(medCnpjCpf1, c.tomador);
    poe(edRazaoTomador, c.razaoTomador);
    poe(edt_serie, c.serie);
    poe(edNota, c.numero);
    if (dtEmissao->date() != c.emissao) dtEmissao->setDate(c.emissao);
    poe(ceCodIBGE, c.codIBGE);
    poe(edCidade, c.cidade);
    poe(ceCadPrestServ, c.fpsCodigo);
    poe(edPrestServ, c.fpsDescricao);
    (c.complementar ? rdgTpnotaComplementar : rdgTpnotaNormal)->setChecked(true);
    poe(cedTotServico, c.totServico);
    poe(cedBaseCalcISS, c.baseCalcISS);
    poe(cedISS, c.valorISS);
    poe(cedBasCalcISSSub, c.baseISSSubst);
    poe(cedVlrIssSub, c.valorISSSubst);
    poe(cedTotProduto, c.totProduto);
    poe(cedTotNota, c.totNota);
}

bool TfrmNFEmitidas::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::Show && qobject_cast<QCalendarWidget *>(o)) AtualizaTipoAcao();
    if (m_nf && e->type() == QEvent::FocusOut && m_profundidade == 0 && saidaDoUsuario(e))
        ExecutaSaida(static_cast<QWidget *>(o));
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}
