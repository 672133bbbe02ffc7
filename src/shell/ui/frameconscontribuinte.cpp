/*
 * Provides the taxpayer box: a type choice, a masked CPF/CNPJ box, a search button and a read-only
 * name. The chosen type sets the box's input mask and keeps the digits already typed. Leaving the
 * box, by losing focus or by pressing Return or Enter, runs the host's replacement if one was set;
 * otherwise it runs medCnpjCpfExit, which checks the number through Sair. Both the search and the
 * check apply a TSaida through aplica and then emit Alterado.
 */
#include "frameconscontribuinte.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/ui/aplicacao.h"
#include "saidacontrole.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

using namespace ConsultaContribuinte;

TframeConsultaContribuinte::TframeConsultaContribuinte(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frameConsultaContribuinte"));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    gbContribuinte = new QGroupBox(QStringLiteral(" Contribuinte / Emissor "), this);
    gbContribuinte->setObjectName(QStringLiteral("gbContribuinte"));
    raiz->addWidget(gbContribuinte);
    auto *g = new QGridLayout(gbContribuinte);

    rbTpJuridica = new QRadioButton(QStringLiteral("Jurídica"), gbContribuinte);
    rbTpJuridica->setObjectName(QStringLiteral("rbTpJuridica"));
    rbTpFisica = new QRadioButton(QStringLiteral("Física"), gbContribuinte);
    rbTpFisica->setObjectName(QStringLiteral("rbTpFisica"));
    rbTpExterior = new QRadioButton(QStringLiteral("Exterior"), gbContribuinte);
    rbTpExterior->setObjectName(QStringLiteral("rbTpExterior"));
    auto *tipos = new QHBoxLayout;
    tipos->addWidget(rbTpJuridica);
    tipos->addWidget(rbTpFisica);
    tipos->addWidget(rbTpExterior);

    medCnpjCpf = new QLineEdit(gbContribuinte);
    medCnpjCpf->setObjectName(QStringLiteral("medCnpjCpf"));
    medCnpjCpf->setMaxLength(18);
    QPalette p = medCnpjCpf->palette();
    p.setColor(QPalette::Base, QColor(240, 251, 255));
    medCnpjCpf->setPalette(p);
    ceContribEmis = new QToolButton(gbContribuinte);
    ceContribEmis->setObjectName(QStringLiteral("ceContribEmis"));
    ceContribEmis->setText(QStringLiteral("..."));
    // Because the button takes no focus, clicking it does not pull focus out of the number box and
    // start the exit check.
    ceContribEmis->setFocusPolicy(Qt::NoFocus);
    auto *numero = new QHBoxLayout;
    numero->setSpacing(0);
    numero->addWidget(medCnpjCpf);
    numero->addWidget(ceContribEmis);

    lbRazaoPrestador = new QLabel(QStringLiteral("Razão social / Nome do prestador de serviços: "), gbContribuinte);
    lbRazaoPrestador->setObjectName(QStringLiteral("lbRazaoPrestador"));
    edRazaoPrestador = new QLineEdit(gbContribuinte);
    edRazaoPrestador->setObjectName(QStringLiteral("edRazaoPrestador"));
    edRazaoPrestador->setReadOnly(true);
    // The name box is disabled and takes no focus, so it changes only through aplica.
    edRazaoPrestador->setEnabled(false);
    edRazaoPrestador->setFocusPolicy(Qt::NoFocus);
    edRazaoPrestador->setMaxLength(70);
    LarguraDeNome(edRazaoPrestador);
    lbRazaoPrestador->setBuddy(edRazaoPrestador);

    g->addLayout(tipos, 0, 0);
    g->addLayout(numero, 0, 1);
    g->addWidget(lbRazaoPrestador, 1, 0);
    g->addWidget(edRazaoPrestador, 1, 1);
    g->setColumnStretch(1, 1);

    connect(rbTpJuridica, &QRadioButton::clicked, this, &TframeConsultaContribuinte::rbTpJuridicaClick);
    connect(rbTpFisica, &QRadioButton::clicked, this, &TframeConsultaContribuinte::rbTpFisicaClick);
    connect(rbTpExterior, &QRadioButton::clicked, this, &TframeConsultaContribuinte::rbTpExteriorClick);
    connect(ceContribEmis, &QToolButton::clicked, this, &TframeConsultaContribuinte::ceContribEmisButtonClick);
    // Leaving the box runs its check however it is left: a number shorter
    // than the mask (a CPF under "Jurídica") gives no editingFinished.
    medCnpjCpf->installEventFilter(this);
    // Both the tick and the mask are set directly: setChecked does not emit clicked, so the click
    // slots do not run here.
    rbTpJuridica->setChecked(true);
    medCnpjCpf->setInputMask(Mascara(TTipoPessoa::Juridica));
}

// Keeps only the digits, so "12.345.678/0001-90" gives "12345678000190", and the mask's blanks and
// literals are dropped.
QString TframeConsultaContribuinte::Numero() const {
    QString s;
    for (QChar c : medCnpjCpf->text())
        if (c.isDigit()) s += c;
    return s;
}

void TframeConsultaContribuinte::SetNumero(const QString &digitos) { medCnpjCpf->setText(digitos); }
QString TframeConsultaContribuinte::Nome() const { return edRazaoPrestador->text(); }

// Jurídica is returned whenever neither of the other two buttons is checked.
TTipoPessoa TframeConsultaContribuinte::Tipo() const {
    if (rbTpFisica->isChecked()) return TTipoPessoa::Fisica;
    if (rbTpExterior->isChecked()) return TTipoPessoa::Exterior;
    return TTipoPessoa::Juridica;
}

// The digits are read before the mask changes and set again under the new mask, so the typed
// number survives a change of type.
void TframeConsultaContribuinte::SetTipo(TTipoPessoa t) {
    (t == TTipoPessoa::Fisica ? rbTpFisica : t == TTipoPessoa::Exterior ? rbTpExterior : rbTpJuridica)->setChecked(true);
    const QString n = Numero();
    medCnpjCpf->setInputMask(Mascara(t));
    medCnpjCpf->setText(n);
}

// For key presses, only Return or Enter counts as leaving; that replaces SaiuDoControle's answer
// for those events. The event is always passed on, so the box still receives it.
bool TframeConsultaContribuinte::eventFilter(QObject *o, QEvent *e) {
    if (o == medCnpjCpf) {
        bool sai = SaiuDoControle(o, e);
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            sai = k == Qt::Key_Return || k == Qt::Key_Enter;
        }
        if (sai) m_saida ? m_saida() : medCnpjCpfExit();
    }
    return QFrame::eventFilter(o, e);
}

// The type is applied first so the number is set under the right mask. The name changes only when
// NomeMudou is set; otherwise it keeps its text.
void TframeConsultaContribuinte::aplica(const TSaida &s) {
    if (s.TipoMudou) SetTipo(s.Tipo);
    medCnpjCpf->setText(s.Numero);
    if (s.NomeMudou) edRazaoPrestador->setText(s.Nome);
}

// If Procurar returns false, nothing is applied and Alterado is not emitted.
void TframeConsultaContribuinte::ceContribEmisButtonClick() {
    ExecutaAcao([this] {
        TSaida s;
        if (!Procurar(s)) return;
        aplica(s);
        medCnpjCpf->setFocus();
        emit Alterado();
    });
}

// The m_saindo flag blocks a nested exit. A focus change or a message inside the check can fire
// another leave event, which would otherwise run Sair twice.
void TframeConsultaContribuinte::medCnpjCpfExit() {
    if (m_saindo) return;
    m_saindo = true;
    ExecutaAcao([this] {
        const TSaida s = Sair(Numero());
        aplica(s);
        // A refused number takes the focus back to the box, yet Alterado is still emitted.
        if (s.Recusado) medCnpjCpf->setFocus();
        emit Alterado();
    });
    m_saindo = false;
}
