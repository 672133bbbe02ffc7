/*
 * Builds the no-movement declaration record window and binds it to a TDeclaracaoControle that
 * holds the screen's values and rules. The constructor lays out the taxpayer, the period and the
 * two no-movement check boxes. It routes clicks and field exits into the controller through roda,
 * executa and RegistraSaidas, and gives the controller a Foco callback for moving focus.
 * TelaParaControle and ControleParaTela copy every field each way for the base class's record
 * cycle. An extra menu action opens the many-taxpayer window by its registered class name.
 */
#include "declaracaowindow.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/support/rotinas.h"
#include "shell/acoesprincipal.h"
#include "shell/ui/registrojanelas.h"
#include "documents/declaracaoregras.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Returns the widget it names, so creating, naming and assigning fit in one expression.
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}


} // namespace

TfrmCadDeclaracaoMov::TfrmCadDeclaracaoMov(QWidget *parent)
    : TfrmCadastroLogica(parent, GanchoConfirmaEdicao) {
    setObjectName(QStringLiteral("frmCadDeclaracaoMov"));
    setWindowTitle(QStringLiteral("Declaração Sem Movimento"));
    // The controller keeps a reference to this object, which is then handed to the base by
    // Inicializa. So m_dcm must go before the base's copy does, which the destructor's reset
    // arranges.
    auto bd = std::make_unique<TDeclaracaoBD>();
    m_dcm = std::make_unique<TDeclaracaoControle>(*bd);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor"), pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Jurídica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    ceContribEmis = nomeado(new QToolButton, "ceContribEmis");
    ceContribEmis->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setReadOnly(true);
    edRazaoPrestador->setMaxLength(70);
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

    auto *periodo = new QGroupBox(QStringLiteral("Período"), pg);
    edtMes = nomeado(new QComboBox, "edtMes");
    // Each item carries its month number 1..12 as data; TelaParaControle reads it with currentData
    // and ControleParaTela finds it with findData.
    for (int m = 1; m <= 12; ++m) edtMes->addItem(NomeMes(m), m);
    edtAno = nomeado(new QSpinBox, "edtAno");
    edtAno->setRange(0, 9999);
    edtAno->setSingleStep(1);
    // The minimum 0 is shown as a blank through the special text, and both copy methods treat the
    // minimum as "no year".
    edtAno->setSpecialValueText(QStringLiteral(" "));
    {
        auto *h = new QHBoxLayout(periodo);
        auto *lm = new QLabel(QStringLiteral("Mês"));
        lm->setBuddy(edtMes);
        auto *la = new QLabel(QStringLiteral("Ano"));
        la->setBuddy(edtAno);
        h->addWidget(lm);
        h->addWidget(edtMes);
        h->addWidget(la);
        h->addWidget(edtAno);
        h->addStretch(1);
    }
    chkSemMovPrest = nomeado(new QCheckBox(QStringLiteral("Sem Movimento Serviços Prestados"), pg), "chkSemMovPrest");
    chkSemMovTomad = nomeado(new QCheckBox(QStringLiteral("Sem Movimento Serviços Tomados"), pg), "chkSemMovTomad");

    auto *v = new QVBoxLayout(pg);
    v->addWidget(contrib);
    v->addWidget(periodo);
    v->addWidget(chkSemMovPrest);
    v->addWidget(chkSemMovTomad);
    v->addStretch(1);

    const QString varios = QStringLiteral("Declaração de Vários Contribuintes Sem Movimentação");
    acDeclaracaoVariosSemMov = nomeado(new QAction(varios, this), "acDeclaracaoVariosSemMov");
    acDeclaracaoVariosSemMov->setToolTip(varios);
    acDeclaracaoVariosSemMov->setStatusTip(varios);
    imOpcoes->addSeparator();
    imOpcoes->addAction(acDeclaracaoVariosSemMov);
    connect(acDeclaracaoVariosSemMov, &QAction::triggered, this,
            [this] { executa([this] { acDeclaracaoVariosSemMovExecute(); }); });

    // A radio button only switches the mask.
    connect(rbTpJuridica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Juridica);
    });
    connect(rbTpFisica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, ConsultaContribuinte::TTipoPessoa::Fisica);
    });
    for (QCheckBox *c : {chkSemMovPrest, chkSemMovTomad})
        connect(c, &QCheckBox::clicked, this, [this] { roda([this] { m_dcm->ColocaEmAlteracao(); }); });
    connect(ceContribEmis, &QToolButton::clicked, this, [this] { roda([this] { m_dcm->ceContribEmisButtonClick(); }); });

    // The controller asks for focus by field. A disabled or hidden widget is skipped, and a
    // TFocoDCM value not listed maps to nullptr and does nothing.
    m_dcm->Foco = [this](TFocoDCM f) {
        QWidget *w = f == TFocoDCM::Contribuinte ? static_cast<QWidget *>(medCnpjCpf)
                     : f == TFocoDCM::Mes        ? static_cast<QWidget *>(edtMes)
                     : f == TFocoDCM::Ano        ? static_cast<QWidget *>(edtAno)
                                                 : nullptr;
        if (w && w->isEnabled() && w->isVisible()) w->setFocus();
    };

    // Each listed field calls its controller handler when focus leaves it.
    RegistraSaidas(*m_dcm, {{medCnpjCpf, &TDeclaracaoControle::medCnpjCpfExit},
                            {edtMes, &TDeclaracaoControle::edtMesExit},
                            {edtAno, &TDeclaracaoControle::edtAnoExit}});
    SoClique({rbTpJuridica, rbTpFisica, ceContribEmis});
    OrdemTab({medCnpjCpf, edtMes, edtAno, chkSemMovPrest, chkSemMovTomad});

    // Checking it fires toggled, which applies the Jurídica mask to medCnpjCpf before any number
    // is written into it.
    rbTpJuridica->setChecked(true);
    chkSemMovPrest->setChecked(true);
    chkSemMovTomad->setChecked(true);
    Inicializa(std::move(bd));
    // The controller is bound to the base's record control after Inicializa; FormShow is queued to
    // run once the logic is bound.
    m_dcm->Liga(&Controle());
    LogicaLigada([this] { m_dcm->FormShow(); });
}

TfrmCadDeclaracaoMov::~TfrmCadDeclaracaoMov() {
    // Focus changes while the widgets go must find no screen logic.
    m_dcm.reset();
}

// ---- the screen and the logic ----

void TfrmCadDeclaracaoMov::TelaParaControle() {
    TDeclaracaoControle &c = *m_dcm;
    // The stored number goes through SoNumero, and ControleParaTela compares through the same
    // call, so a masked text with the same number is not rewritten.
    c.contribuinte = SoNumero(medCnpjCpf->text());
    c.razaoPrestador = edRazaoPrestador->text();
    c.pessoa = rbTpFisica->isChecked() ? ConsultaContribuinte::TTipoPessoa::Fisica
                                       : ConsultaContribuinte::TTipoPessoa::Juridica;
    // With no item chosen (index -1) the month is 0.
    c.mes = edtMes->currentIndex() >= 0 ? edtMes->currentData().toInt() : 0;
    // The blank minimum becomes an empty string; any other value is its decimal text.
    c.ano = edtAno->value() == edtAno->minimum() ? QString() : QString::number(edtAno->value());
    c.semMovPrest = chkSemMovPrest->isChecked();
    c.semMovTomad = chkSemMovTomad->isChecked();
}

void TfrmCadDeclaracaoMov::ControleParaTela() {
    const TDeclaracaoControle &c = *m_dcm;
    // The type first: its mask must hold the number.
    (c.pessoa == ConsultaContribuinte::TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    // Text is written only when it differs, so a field that already matches keeps its cursor and
    // undo history, which setText would reset.
    if (SoNumero(medCnpjCpf->text()) != c.contribuinte) medCnpjCpf->setText(c.contribuinte);
    if (edRazaoPrestador->text() != c.razaoPrestador) edRazaoPrestador->setText(c.razaoPrestador);
    const int m = edtMes->findData(c.mes);
    // findData gives -1 for a month 0 or one not in the list, which leaves the combo with no item.
    if (edtMes->currentIndex() != m) edtMes->setCurrentIndex(m);
    const int a = AnoDigitado(c.ano);
    // A zero from AnoDigitado maps to the minimum, the blank box; setValue is called only on a
    // change.
    if (edtAno->value() != (a ? a : edtAno->minimum())) edtAno->setValue(a ? a : edtAno->minimum());
    chkSemMovPrest->setChecked(c.semMovPrest);
    chkSemMovTomad->setChecked(c.semMovTomad);
}

void TfrmCadDeclaracaoMov::acDeclaracaoVariosSemMovExecute() {
    // Cria is tried only for a registered class. When it is not registered, or Cria gives null,
    // the message is shown instead.
    QWidget *w = RegistroJanelas::Registrada(ClasseVarios) ? RegistroJanelas::Cria(ClasseVarios, this) : nullptr;
    if (!w) {
        prompt().information(QString::fromUtf8(MsgJanelaIndisponivel));
        return;
    }
    // Owned by this window: it goes when this one goes; it is not modal.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *janela = w;
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Three cases. If this window is a subwindow of its own area, ColocaNaArea places w there. If
    // it is a subwindow of some other area, w gets a new subwindow there that deletes itself on
    // close. Otherwise w stands alone as a top-level window.
    if (sub && mdiArea() && sub->mdiArea() == mdiArea()) {
        janela = ColocaNaArea(w);   // at the place it kept
    } else if (sub && sub->mdiArea()) {
        QMdiSubWindow *s = sub->mdiArea()->addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        janela = s;
    }
    // Whatever frame holds w is deleted later when this window is destroyed.
    connect(this, &QObject::destroyed, janela, &QObject::deleteLater);
    janela->show();
}
