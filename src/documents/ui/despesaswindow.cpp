/*
 * Builds the yearly economic-information record window over a TCadDespesasControle: taxpayer type
 * and number, year, and eight value boxes. figuras() lists the boxes in one fixed order, and that
 * index order matches the controller's figuras array in both TelaParaControle and
 * ControleParaTela. Widget events reach the controller through roda and RegistraSaidas. The
 * controller calls back for focus through Foco and to open the taxpayer register through
 * CadastraContribuinte. The base is given three hook flags: before altering, before deleting and
 * on confirming an edit.
 */
#include "despesaswindow.h"
#include "foundation/ui/rotinasjanela.h"
#include "documents/declaracaoregras.h"
#include "foundation/support/rotinas.h"
#include "shell/ui/editoresnulos.h"
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The tooltip is set only when dica is non-null.
template <class T> T *nomeado(T *w, const char *nome, const char *dica = nullptr) {
    w->setObjectName(QLatin1String(nome));
    if (dica) w->setToolTip(QString::fromUtf8(dica));
    return w;
}
} // namespace

TfrmCadDespesas::TfrmCadDespesas(QWidget *parent)
    : TfrmCadastroLogica(parent, GanchoAntesDeAlterar | GanchoAntesDeExcluir | GanchoConfirmaEdicao) {
    setObjectName(QStringLiteral("frmCadDespesas"));
    setWindowTitle(QStringLiteral("Informações Econômicas (Anual)"));
    // The controller keeps a reference to this object, whose ownership goes to the base in
    // Inicializa; the destructor therefore resets m_dea first.
    auto bd = std::make_unique<TCadDespesasBD>();
    m_dea = std::make_unique<TCadDespesasControle>(*bd);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor"), pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Jurídica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf", "CNPJ/CPF Declarante");
    ceContribEmis = nomeado(new QToolButton, "ceContribEmis");
    ceContribEmis->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setReadOnly(true);
    edRazaoPrestador->setMaxLength(70);
    LarguraDeNome(edRazaoPrestador);
    edtAno = nomeado(new QSpinBox, "edtAno", "Ano declaração");
    edtAno->setRange(0, 9999);
    edtAno->setSingleStep(1);
    // The minimum 0 is shown blank and read by both copy methods as "no year".
    edtAno->setSpecialValueText(QStringLiteral(" "));
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(ceContribEmis, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Nome Declarante")), 0, 3);
        g->addWidget(edRazaoPrestador, 1, 3);
        auto *la = new QLabel(QStringLiteral("Ano"));
        la->setBuddy(edtAno);
        g->addWidget(la, 0, 4);
        g->addWidget(edtAno, 1, 4);
        g->setColumnStretch(3, 1);
    }

    auto *info = new QGroupBox(QStringLiteral(" Informação Anual "), pg);
    info->setToolTip(QStringLiteral("Informações anuais (valores referentes ao ano acima)"));
    auto *f = new QFormLayout(info);
    // Creates a named box with its mask and a labelled form row. The box is written through the
    // reference, so the caller's member holds the pointer.
    auto moeda = [&](TMoedaNula *&box, const char *nome, const char *rotulo, const char *dica, const char *mascara) {
        box = nomeado(new TMoedaNula, nome, dica);
        box->SetMascara(QString::fromLatin1(mascara));
        f->addRow(QString::fromUtf8(rotulo), box);
    };
    moeda(edVlrReceita, "edVlrReceita", "Vlr. de receita", "Receitas não sujeitas ao ISS", "#,##0.00");
    moeda(edVlrDespesa, "edVlrDespesa", "Vlr. despesa", "Total despesas", "#,##0.00");
    // The two employee counts use a mask without decimals; the other six boxes show two.
    moeda(edNumFuncIni, "edNumFuncIni", "Nº Func. no início do ano", "Nº empregados em 01º janeiro", "#,##0");
    moeda(edNumFuncFim, "edNumFuncFim", "Nº Func. no fim do ano", "Nº empregados em 31 de dezembro", "#,##0");
    moeda(edVlrAtivo, "edVlrAtivo", "Vlr. do ativo", "Total Ativo", "#,##0.00");
    moeda(edVlrPassivo, "edVlrPassivo", "Vlr. do passivo", "Total Passivo", "#,##0.00");
    moeda(edVlrPatrimonioLiq, "edVlrPatrimonioLiq", "Vlr. patrimônio líquido", "Patrimônio Líquido", "#,##0.00");
    moeda(edVlrCapSocial, "edVlrCapSocial", "Vlr. capital social", "Capital Social", "#,##0.00");

    auto *v = new QVBoxLayout(pg);
    v->addWidget(contrib);
    v->addWidget(info);
    v->addStretch(1);

    connect(rbTpJuridica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Juridica);
    });
    connect(rbTpFisica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Fisica);
    });
    // The floor applies to every change, the spinner's steps down included.
    connect(edtAno, &QSpinBox::valueChanged, this, [this](int a) {
        // The blank minimum is exempt. A value that PisoAno changes is replaced by its result, and
        // that setValue fires valueChanged again, entering this slot with the new value.
        if (a != edtAno->minimum() && PisoAno(a) != a) edtAno->setValue(PisoAno(a));
    });
    connect(ceContribEmis, &QToolButton::clicked, this, [this] { roda([this] { m_dea->ceContribEmisButtonClick(); }); });

    m_dea->Foco = [this](TFocoDEA f) {
        QWidget *w = f == TFocoDEA::Contribuinte ? static_cast<QWidget *>(medCnpjCpf)
                     : f == TFocoDEA::Ano        ? static_cast<QWidget *>(edtAno)
                                                 : nullptr;
        if (w && w->isEnabled() && w->isVisible()) w->setFocus();
    };
    // The controller uses this to run the main window's action named "acCadUnico".
    m_dea->CadastraContribuinte = [this] { ExecutaAcaoPrincipal(QStringLiteral("acCadUnico")); };

    RegistraSaidas(*m_dea, {{medCnpjCpf, &TCadDespesasControle::medCnpjCpfExit},
                            {edtAno, &TCadDespesasControle::edtAnoExit}});
    SoClique({rbTpJuridica, rbTpFisica, ceContribEmis});
    OrdemTab({medCnpjCpf, edtAno, edVlrReceita, edVlrDespesa, edNumFuncIni,
              edNumFuncFim, edVlrAtivo, edVlrPassivo, edVlrPatrimonioLiq, edVlrCapSocial});

    // Checking it fires toggled, so the Jurídica mask is on medCnpjCpf before Inicializa and
    // FormShow write any number.
    rbTpJuridica->setChecked(true);
    Inicializa(std::move(bd));
    m_dea->Liga(&Controle());
    LogicaLigada([this] { m_dea->FormShow(); });
}

// The controller goes first, so the focus changes that happen while the widgets are destroyed find
// no screen logic.
TfrmCadDespesas::~TfrmCadDespesas() { m_dea.reset(); }

std::array<TMoedaNula *, TCadDespesasControle::QtFiguras> TfrmCadDespesas::figuras() const {
    // The array's size is the controller's QtFiguras, and this order is the index used to copy
    // each box to and from c.figuras.
    return {edVlrReceita, edVlrDespesa, edNumFuncIni, edNumFuncFim,
            edVlrAtivo,   edVlrPassivo, edVlrPatrimonioLiq, edVlrCapSocial};
}

// ---- the screen and the logic ----

void TfrmCadDespesas::TelaParaControle() {
    TCadDespesasControle &c = *m_dea;
    c.contribuinte = SoNumero(medCnpjCpf->text());
    c.razaoPrestador = edRazaoPrestador->text();
    c.pessoa = rbTpFisica->isChecked() ? ConsultaContribuinte::TTipoPessoa::Fisica
                                       : ConsultaContribuinte::TTipoPessoa::Juridica;
    c.ano = edtAno->value() == edtAno->minimum() ? QString() : QString::number(edtAno->value());
    const auto caixas = figuras();
    // Each box's value in cents goes to the controller slot with the same index.
    for (size_t i = 0; i < caixas.size(); ++i) c.figuras[i] = caixas[i]->Centavos();
}

void TfrmCadDespesas::ControleParaTela() {
    const TCadDespesasControle &c = *m_dea;
    (c.pessoa == ConsultaContribuinte::TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    if (SoNumero(medCnpjCpf->text()) != c.contribuinte) medCnpjCpf->setText(c.contribuinte);
    if (edRazaoPrestador->text() != c.razaoPrestador) edRazaoPrestador->setText(c.razaoPrestador);
    const int a = AnoDigitado(c.ano);
    if (edtAno->value() != (a ? a : edtAno->minimum())) edtAno->setValue(a ? a : edtAno->minimum());
    const auto caixas = figuras();
    for (size_t i = 0; i < caixas.size(); ++i)
        if (caixas[i]->Centavos() != c.figuras[i] || caixas[i]->Vazio()) caixas[i]->SetCentavos(c.figuras[i]);
}
