/*
 * Builds the shared note record window from a TJanelaNF description and runs it over a
 * TNotaFiscalControle made by the caller's factory. The constructor lays out the taxpayer and
 * other-party groups, the note data, a read-only items grid shown through a formatting proxy, the
 * totals and, for some note types, a hidden entry-notes page. It then wires the actions and fills
 * the logic's callbacks Foco, DialogoItem and CadastroUnico. TelaParaControle and ControleParaTela
 * copy values between the boxes and the logic, writing to a box only when its value differs. The
 * order of construction is required: the logic exists before the widgets that read its Tipo, and
 * Inicializa, Liga and LogicaLigada come last.
 */
#include "notafiscalwindow.h"
#include "nfitens.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/registrojanelas.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/caixadata.h"
#include "foundation/ui/rotinasjanela.h"
#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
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
// Sets the object name and returns the same widget, so a widget can be created and named in one
// expression.
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}

// The items grid shows amounts and the rate with their display formats.
class TFormatoItens : public QIdentityProxyModel {
public:
    // Keeps a reference to the note type, not a copy, so the type object must stay alive while the
    // grid asks for data.
    TFormatoItens(const TTipoNotaFiscal &tipo, QObject *pai) : QIdentityProxyModel(pai), m_tipo(tipo) {}
    QVariant data(const QModelIndex &i, int role) const override {
        const QVariant v = QIdentityProxyModel::data(i, role);
        // Columns are matched by name. value() on an index past colunasItem returns a default
        // string instead of failing.
        const QString coluna = m_tipo.colunasItem.value(i.column());
        const bool aliquota = coluna == m_tipo.aliqISS;
        const bool valor = aliquota || coluna == m_tipo.itemTotal || coluna == m_tipo.itemISS;
        // The amount and rate columns are right-aligned. Every role other than display and
        // alignment passes through unchanged.
        if (role == Qt::TextAlignmentRole && valor) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return v;
        // Two decimals, as the item dialog shows the rate.
        if (aliquota) return Formats::FormatFloat(QStringLiteral("#0.00##"), v.toDouble());
        // The other amounts take the shared money mask. Text columns are trimmed, so padded stored
        // values show without trailing spaces.
        if (valor) return Formats::FormatFloat(Formats::MascaraValor, v.toDouble());
        return v.toString().trimmed();
    }

private:
    const TTipoNotaFiscal &m_tipo;
};

// The digits of a number box, whatever its mask.
QString numero(const QLineEdit *e) { return SoNumero(e->text()); }
// Writes only when the digits differ, so a box already holding the same number under its mask
// keeps its text and cursor.
void poeNumero(QLineEdit *e, const QString &digitos) {
    if (numero(e) == digitos) return;
    e->setText(digitos);
    CursorNoInicioSeVazia(e);
}
// The same idea for amount boxes, compared in cents.
void poe(TMoedaNula *c, qint64 centavos) {
    // A box being typed in keeps its text ("0," is still 0).
    if (c->Centavos() != centavos) c->SetCentavos(centavos);
}
} // namespace

TfrmNotaFiscal::TfrmNotaFiscal(QWidget *parent, const TJanelaNF &j, std::unique_ptr<TNotaFiscalBD> bd,
                               const std::function<std::unique_ptr<TNotaFiscalControle>(TNotaFiscalBD &)> &criaControle)
    : TfrmCadastroLogica(parent, GanchoAntesDeAlterar | GanchoAntesDeExcluir | GanchoExcluirDetalhe | GanchoTipoAcao) {
    setObjectName(QLatin1String(j.nome));
    setWindowTitle(j.titulo);
    setProperty("HelpContext", j.ajuda);
    PageControl1->setTabText(PageControl1->indexOf(tbPrincipal), QStringLiteral("Dados"));
    // The logic gets a reference to *bd here, while bd itself is handed to the base only in
    // Inicializa at the end.
    m_nf = criaControle(*bd);
    // A reference into the logic, read below for the table and column names of the items and
    // entries.
    const TTipoNotaFiscal &tipo = m_nf->Tipo();

    const QString fundo = QStringLiteral("background-color: rgb(240, 250, 255);");
    // Digits only, with no length limit of its own; used by the IBGE code box, which setMaxLength
    // caps at 20.
    const auto digitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(j.grupoContribuinte, pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    medCnpjCpf->setStyleSheet(fundo);
    m_botaoContribuinte = nomeado(new QToolButton, j.botaoContribuinte);
    m_botaoContribuinte->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setReadOnly(true);
    edRazaoPrestador->setMaxLength(70);
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(m_botaoContribuinte, 1, 2);
        g->addWidget(new QLabel(j.rotuloRazaoContribuinte), 0, 3);
        g->addWidget(edRazaoPrestador, 1, 3);
    }
    auto *tom = new QGroupBox(j.grupoTomador, pg);
    rbTpJuridica1 = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica1");
    rbTpFisica1 = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica1");
    rdTpExterior = nomeado(new QRadioButton(QStringLiteral("Exterior")), "rdTpExterior");
    medCnpjCpf1 = nomeado(new QLineEdit, "medCnpjCpf1");
    m_botaoTomador = nomeado(new QToolButton, j.botaoTomador);
    m_botaoTomador->setText(QStringLiteral("..."));
    edRazaoTomador = nomeado(new QLineEdit, "edRazaoTomador");
    edRazaoTomador->setReadOnly(true);
    edRazaoTomador->setMaxLength(70);
    {
        auto *g = new QGridLayout(tom);
        g->addWidget(rbTpJuridica1, 0, 0);
        g->addWidget(rbTpFisica1, 0, 1);
        g->addWidget(rdTpExterior, 0, 2);
        g->addWidget(medCnpjCpf1, 1, 0, 1, 3);
        g->addWidget(m_botaoTomador, 1, 3);
        g->addWidget(new QLabel(j.rotuloRazaoTomador), 0, 4);
        g->addWidget(edRazaoTomador, 1, 4);
    }

    edt_serie = nomeado(new QLineEdit, "edt_serie");
    edt_serie->setMaxLength(3);
    edt_serie->setStyleSheet(fundo);
    edNota = nomeado(new QLineEdit, "edNota");
    // The note number accepts up to nine digits and nothing else.
    edNota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    edNota->setStyleSheet(fundo);
    // A new box starts at today's date until the logic supplies the note's date.
    dtEmissao = nomeado(new TCaixaData(QDate::currentDate()), "dtEmissao");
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

    m_grade = nomeado(new QTableView(pg), j.grade);
    // The items detail is created without a grid; the grid gets the model through the formatting
    // proxy instead.
    m_itens = AdicionaDetalhe(nullptr, tipo.tabelaItens, tipo.colunasItem, j.titulosItens);
    m_itens->setObjectName(QLatin1String(j.detalhe));
    // The grid cannot edit rows; items change only through the item actions, which go to the
    // logic.
    m_itens->SetSomenteLeitura(true);
    auto *formato = new TFormatoItens(tipo, this);
    formato->setSourceModel(m_itens);
    m_grade->setModel(formato);
    m_grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grade->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grade->verticalHeader()->setVisible(false);
    NumerosInteirosNaGrade(m_grade);
    {
        // Each column as wide as its characters ask, and never narrower than its heading.
        const int letra = m_grade->fontMetrics().averageCharWidth();
        const QFontMetrics titulo = m_grade->horizontalHeader()->fontMetrics();
        // Width is the larger of characters times average width plus 8, and heading width plus 16.
        // For example, 45 characters at 7 px give 323; a heading 110 px wide asks for 126, so the
        // column is 323.
        for (int c = 0; c < j.largurasItens.size(); ++c)
            m_grade->setColumnWidth(
                c, qMax(j.largurasItens[c] * letra + 8,
                        titulo.horizontalAdvance(formato->headerData(c, Qt::Horizontal).toString()) + 16));
        // Columns with no width in j are hidden: with 8 widths and 10 item columns, columns 8 and
        // 9 are hidden.
        for (int c = int(j.largurasItens.size()); c < tipo.colunasItem.size(); ++c) m_grade->hideColumn(c);
        // The description column (index 1) takes all the spare width.
        m_grade->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    }

    m_acF9 = nomeado(new QAction(j.legendaF9, this), j.acaoF9);
    acNovaSerie = nomeado(new QAction(j.legendaF10, this), "acNovaSerie");
    acInserirItem = nomeado(new QAction(QStringLiteral("Inserir Item"), this), "acInserirItem");
    acAlterarItem = nomeado(new QAction(QStringLiteral("Alterar Item"), this), "acAlterarItem");
    acExcluirItem = nomeado(new QAction(QStringLiteral("Excluir Item"), this), "acExcluirItem");
    MudamORegistro({acInserirItem, acAlterarItem, acExcluirItem});
    const std::pair<QAction *, QKeySequence> teclas[] = {
        {m_acF9, Qt::Key_F9},
        {acNovaSerie, Qt::Key_F10},
        {acInserirItem, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {acAlterarItem, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {acExcluirItem, QKeySequence(Qt::CTRL | Qt::Key_4)}};
    for (const auto &[a, k] : teclas) {
        a->setShortcut(k);
        // With WidgetWithChildrenShortcut the keys act only while focus is inside this window, so
        // two open note windows do not fight over F9 or F10.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    imCadastro->addSeparator();
    imCadastro->addActions({m_acF9, acNovaSerie});
    imOpcoes->addSeparator();
    imOpcoes->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    tbItens = nomeado(new QToolBar(pg), "tbItens");
    tbItens->setOrientation(Qt::Vertical);
    tbItens->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    auto *itensLayout = new QHBoxLayout;
    itensLayout->addWidget(m_grade, 1);
    itensLayout->addWidget(tbItens);

    // Every totals box shows zero as empty and refuses negatives, and only the ones created as
    // editable accept typing.
    auto caixa = [pg](const char *nome, bool editavel) {
        auto *c = nomeado(new TMoedaNula(pg), nome);
        c->SetZeroVazio(true);
        c->SetAceitaNegativo(false);
        c->setReadOnly(!editavel);
        return c;
    };
    cedTotServico = caixa("cedTotServico", false);
    m_baseCalc = caixa(j.baseCalc, false);
    cedISS = caixa("cedISS", false);
    cedBasCalcISSSub = caixa("cedBasCalcISSSub", false);
    cedVlrIssSub = caixa("cedVlrIssSub", false);
    m_totProduto = caixa(j.totProduto, true);
    // The goods total is the one editable box, and it alone accepts negative amounts.
    m_totProduto->SetAceitaNegativo(true);
    cedTotNota = caixa("cedTotNota", false);
    auto *totais = new QGridLayout;
    int col = 0;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Total serviços:", cedTotServico},
                             {"Base cálc. serviços:", m_baseCalc}, {"Valor ISS:", cedISS},
                             {"Base ISS subst. R.F.:", cedBasCalcISSSub}, {"Vlr. ISS substit. R.F.:", cedVlrIssSub},
                             {"Total produtos:", m_totProduto}, {"Total da nota:", cedTotNota}}) {
        totais->addWidget(new QLabel(QString::fromUtf8(rotulo)), 0, col);
        totais->addWidget(w, 1, col++);
    }
    auto *rodape = new QLabel(j.rodape);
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

    // Only a note type with an entries table gets the entries page and its detail.
    if (!tipo.tabelaEntradas.isEmpty()) {
        // Page "Notas de Entrada": its tab is never shown; its rows go and come with the note.
        m_tsEntrada = nomeado(new QWidget, "tsEntrada");
        m_gradeEntrada = nomeado(new QTableView(m_tsEntrada), "gridNFEntrada");
        (new QVBoxLayout(m_tsEntrada))->addWidget(m_gradeEntrada);
        PageControl1->setTabVisible(PageControl1->addTab(m_tsEntrada, QStringLiteral("Notas de Entrada")), false);
        const QStringList &colunas = tipo.colunasEntrada;
        m_entradas = AdicionaDetalhe(m_gradeEntrada, tipo.tabelaEntradas, colunas,
                                     {QStringLiteral("Série"), QStringLiteral("Número NF")});
        m_entradas->setObjectName(QStringLiteral("cdsNFEntradaNumero"));
        m_entradas->SetSomenteLeitura(true);
        // Only the first two columns, series and number, are shown.
        for (int c = 2; c < colunas.size(); ++c) m_gradeEntrada->hideColumn(c);
    }
    // The logic receives both detail sets; m_entradas is set here only when the entries page was
    // built.
    m_nf->UsaDetalhes(m_entradas, m_itens);

    // The series is uppercased as it is typed. The cursor position is restored because setText
    // moves it to the end, and setText does not emit textEdited again, so there is no loop.
    connect(edt_serie, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int p = edt_serie->cursorPosition();
        edt_serie->setText(t.toUpper());
        edt_serie->setCursorPosition(p);
    });
    // A radio button only switches the person type and the box's mask.
    const auto segueMascara = [this](QRadioButton *r, QLineEdit *e, TTipoPessoa t) {
        connect(r, &QRadioButton::toggled, this, [e, t](bool on) {
            if (on) MascaraPessoa(e, t);
        });
    };
    segueMascara(rbTpJuridica, medCnpjCpf, TTipoPessoa::Juridica);
    segueMascara(rbTpFisica, medCnpjCpf, TTipoPessoa::Fisica);
    segueMascara(rbTpJuridica1, medCnpjCpf1, TTipoPessoa::Juridica);
    segueMascara(rbTpFisica1, medCnpjCpf1, TTipoPessoa::Fisica);
    segueMascara(rdTpExterior, medCnpjCpf1, TTipoPessoa::Exterior);
    // Dropping down the calendar counts as editing the note.
    dtEmissao->calendarWidget()->installEventFilter(this);
    // clicked fires only for user clicks and writes the person type straight into the logic.
    // setChecked from code, as in ControleParaTela, fires only toggled, which changes just the
    // mask.
    connect(rbTpJuridica, &QRadioButton::clicked, this, [this] { m_nf->pessoaContribuinte = TTipoPessoa::Juridica; });
    connect(rbTpFisica, &QRadioButton::clicked, this, [this] { m_nf->pessoaContribuinte = TTipoPessoa::Fisica; });
    connect(rbTpJuridica1, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Juridica; });
    connect(rbTpFisica1, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Fisica; });
    connect(rdTpExterior, &QRadioButton::clicked, this, [this] { m_nf->pessoaTomador = TTipoPessoa::Exterior; });

    TNotaFiscalControle &c = *m_nf;
    // Maps the logic's focus request to a box. The main tab is brought to the front first, so the
    // box can be visible when it is checked.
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
        // A hidden or disabled box is skipped and focus stays where it is; Nenhum never moves
        // focus.
        if (w && w->isEnabled() && w->isVisible()) {
            w->setFocus();
            // What the box holds comes selected, as a box reached by Tab:
            // typing replaces it instead of joining it.
            if (auto *l = qobject_cast<QLineEdit *>(w)) l->selectAll();
        }
    };
    // Returns false and leaves item unchanged when the dialog is cancelled; on OK, item takes the
    // dialog's Item.
    c.DialogoItem = [this](TItemNF &item, const QString &modo) {
        // A new dialog for each item: it is modal and goes when closed.
        TfrmNFItens d(this);
        d.Modo = modo;
        d.Contribuinte = m_nf->contribuinte.trimmed();
        d.OutraParte = m_nf->tomador.trimmed();
        // The dialog reads an 'R' here as a received note, which selects the CST list it shows.
        d.TipoNota = LetraTipoNota(m_nf->Tipo().tipo);
        d.Item = item;
        d.setCodigoProposto(item.codigo);
        if (d.exec() != QDialog::Accepted) return false;
        item = d.Item;
        return true;
    };
    // Delegates to the window's acCadUnico action.
    c.CadastroUnico = [this] { ExecutaAcaoPrincipal(QStringLiteral("acCadUnico")); };

    connect(m_acF9, &QAction::triggered, this, [this] { roda([this] { m_nf->NovaMesmoContribuinte(false); }); });
    connect(acNovaSerie, &QAction::triggered, this, [this] { roda([this] { m_nf->NovaMesmoContribuinte(true); }); });
    connect(acInserirItem, &QAction::triggered, this, [this] { roda([this] { m_nf->InserirItem(); }); });
    connect(acAlterarItem, &QAction::triggered, this, [this] {
        // The row is read when the action fires, before roda runs, and is passed as -1 when the
        // grid has no current row.
        const int l = linhaItem();
        roda([this, l] { m_nf->AlterarItem(l); });
    });
    // A double click on the grid does the same as Alterar Item.
    connect(m_grade, &QTableView::doubleClicked, acAlterarItem, &QAction::trigger);
    connect(acExcluirItem, &QAction::triggered, this, [this] {
        const int l = linhaItem();
        roda([this, l] { m_nf->ExcluirItem(l); });
    });
    connect(m_botaoContribuinte, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ProcuraContribuinte(); }); });
    connect(m_botaoTomador, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ProcuraTomador(); }); });
    connect(ceCodIBGEBotao, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceCodIBGEButtonClick(); }); });

    // The boxes' exit checks, also run before an action while unchecked typing is in them.
    RegistraSaidas(*m_nf, {{medCnpjCpf, &TNotaFiscalControle::medCnpjCpfExit},
                           {medCnpjCpf1, &TNotaFiscalControle::medCnpjCpf1Exit},
                           {edt_serie, &TNotaFiscalControle::edt_serieExit},
                           {edNota, &TNotaFiscalControle::edNotaExit},
                           {ceCodIBGE, &TNotaFiscalControle::ceCodIBGEExit},
                           {m_totProduto, &TNotaFiscalControle::TotaisExit}});
    PrimeiraLinhaAtual(m_grade);
    // The search buttons "..." beside the boxes take a click, not a Tab:
    // Tab goes from box to box.
    for (QToolButton *b : {m_botaoContribuinte, m_botaoTomador, ceCodIBGEBotao}) b->setFocusPolicy(Qt::NoFocus);
    SoClique({rbTpJuridica, rbTpFisica, rbTpJuridica1, rbTpFisica1, rdTpExterior});
    // The search buttons are left out of the tab order; the grid sits between the note data and
    // the goods total.
    OrdemTab({medCnpjCpf, medCnpjCpf1, edt_serie, edNota, dtEmissao, ceCodIBGE, m_grade, m_totProduto});

    // Both groups start as legal persons, which sets their masks through toggled before any data
    // arrives.
    rbTpJuridica->setChecked(true);
    rbTpJuridica1->setChecked(true);
    // Hands bd to the base; from here on the local pointer is empty and the logic's reference
    // points at the base's copy.
    Inicializa(std::move(bd));
    // Connects the logic to the base's controller first; only then does LogicaLigada tell the base
    // the logic is ready.
    m_nf->Liga(&Controle());
    LogicaLigada();
}

TfrmNotaFiscal::~TfrmNotaFiscal() {
    // Focus changes while the widgets go must find no screen logic.
    m_nf.reset();
}

// Returns -1 when the grid has no current cell, otherwise the row of the model shown.
int TfrmNotaFiscal::linhaItem() const {
    const QModelIndex i = m_grade->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// ---- the record cycle's hooks ----

void TfrmNotaFiscal::LimpaTela() {
    // Returns without doing anything when no logic exists, as after the destructor has reset it.
    if (!m_nf) return;
    Sincronia s(*this);
    TfrmCadastroLogica::LimpaTela();
    // Only in insert mode, with a Foco callback set, does focus go to the taxpayer box after
    // clearing.
    if (Ligada() && Controle().FTipoAcao() == ta_Inserindo && m_nf->Foco) m_nf->Foco(TFocoNF::Contribuinte);
}

void TfrmNotaFiscal::antesDeGravar() {
    // A goods total that is not an amount is never saved as zero.
    if (!m_totProduto->Valido()) {
        prompt().warning(TMoedaNula::MensagemValorInvalido(m_totProduto->text()));
        m_totProduto->setFocus();
        // EAbort stops the save before the base hook runs, and focus stays on the goods total box.
        throw EAbort();
    }
    TfrmCadastroLogica::antesDeGravar();
}

// ---- the screen and the logic ----

void TfrmNotaFiscal::TelaParaControle() {
    TNotaFiscalControle &c = *m_nf;
    // Both CNPJ/CPF boxes go to the logic as digits only, without their masks.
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
    c.totProduto = m_totProduto->Centavos();
    // Any state other than Física counts as Jurídica. The other party falls back to Exterior when
    // neither of its other buttons is checked.
    c.pessoaContribuinte = rbTpFisica->isChecked() ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
    c.pessoaTomador = rbTpJuridica1->isChecked() ? TTipoPessoa::Juridica
                      : rbTpFisica1->isChecked() ? TTipoPessoa::Fisica
                                                 : TTipoPessoa::Exterior;
}

void TfrmNotaFiscal::ControleParaTela() {
    const TNotaFiscalControle &c = *m_nf;
    // The type first: its mask must hold the number.
    (c.pessoaContribuinte == TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    poeNumero(medCnpjCpf, c.contribuinte);
    PoeTexto(edRazaoPrestador, c.razaoPrestador);
    (c.pessoaTomador == TTipoPessoa::Fisica    ? rbTpFisica1
     : c.pessoaTomador == TTipoPessoa::Exterior ? rdTpExterior
                                                : rbTpJuridica1)->setChecked(true);
    poeNumero(medCnpjCpf1, c.tomador);
    PoeTexto(edRazaoTomador, c.razaoTomador);
    PoeTexto(edt_serie, c.serie);
    PoeTexto(edNota, c.numero);
    // The date is set only on a change, so an unchanged date sends no dateChanged signal.
    if (dtEmissao->date() != c.emissao) dtEmissao->setDate(c.emissao);
    PoeTexto(ceCodIBGE, c.codIBGE);
    PoeTexto(edCidade, c.cidade);
    PoeTexto(ceCadPrestServ, c.fpsCodigo);
    PoeTexto(edPrestServ, c.fpsDescricao);
    (c.complementar ? rdgTpnotaComplementar : rdgTpnotaNormal)->setChecked(true);
    // Totals go through poe, so a box being typed in is not rewritten while its cents are
    // unchanged.
    poe(cedTotServico, c.totServico);
    poe(m_baseCalc, c.baseCalcISS);
    poe(cedISS, c.valorISS);
    poe(cedBasCalcISSSub, c.baseISSSubst);
    poe(cedVlrIssSub, c.valorISSSubst);
    poe(m_totProduto, c.totProduto);
    poe(cedTotNota, c.totNota);
}

bool TfrmNotaFiscal::eventFilter(QObject *o, QEvent *e) {
    // Showing the calendar popup runs AtualizaTipoAcao, so opening it marks editing before any
    // date is picked. The event then continues to the base filter.
    if (e->type() == QEvent::Show && qobject_cast<QCalendarWidget *>(o)) AtualizaTipoAcao();
    return TfrmCadastroLogica::eventFilter(o, e);
}


// The note's key: the taxpayer, series and number; a received note's issuer too.
QList<QWidget *> TfrmNotaFiscal::CaixasChave() const {
    // The key boxes are the taxpayer's type buttons, number and search button, plus series and
    // number. For a received note the issuer's group is added; with no logic only the taxpayer set
    // is returned.
    QList<QWidget *> l{rbTpJuridica, rbTpFisica, medCnpjCpf, m_botaoContribuinte, edt_serie, edNota};
    if (m_nf && m_nf->Tipo().tipo == TTipoNotaISS::Recebida)
        l += {rbTpJuridica1, rbTpFisica1, rdTpExterior, medCnpjCpf1, m_botaoTomador};
    return l;
}
