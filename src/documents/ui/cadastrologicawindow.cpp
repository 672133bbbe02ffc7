/*
 * Sends the register template window's record-cycle hooks to a logic object. Each forwarded call
 * runs inside a Sincronia guard, and the Ganchos flags choose which hooks go to the logic while
 * the rest keep the template's behaviour. LogicaLigada marks the logic as attached, runs
 * ControleParaTela and keeps an action for the next show. A box left by the user runs the logic's
 * exit handling, except while a synchronisation is running.
 */
#include "cadastrologicawindow.h"
#include "shell/ui/saidacontrole.h"
#include "foundation/support/rotinas.h"
#include <QAction>
#include <QLineEdit>

TfrmCadastroLogica::TfrmCadastroLogica(QWidget *parent, Ganchos ganchos)
    : TfrmTemplateCadastroCS(parent), m_ganchos(ganchos) {}

void TfrmCadastroLogica::LogicaLigada(std::function<void()> aoMostrar) {
    m_ligado = true;
    m_aoMostrar = std::move(aoMostrar);
    ControleParaTela();
}

void TfrmCadastroLogica::showEvent(QShowEvent *e) {
    TfrmTemplateCadastroCS::showEvent(e);
    if (!m_aoMostrar) return;
    // The action is taken out before it runs, so it runs only at the first show after
    // LogicaLigada.
    const std::function<void()> f = std::exchange(m_aoMostrar, {});
    Sincronia s(*this);
    f();
}

void TfrmCadastroLogica::roda(const std::function<void()> &f) {
    executa([&] {
        Sincronia s(*this);
        f();
    });
}

// ---- the record cycle's hooks ----

template <class R, class... A> R TfrmCadastroLogica::repassa(R (ITelaCadastro::*gancho)(A...), A... a) {
    // The guard is held for the whole hook call and released when it returns.
    Sincronia s(*this);
    return (Logica()->*gancho)(a...);
}

void TfrmCadastroLogica::LimpaTela() {
    // Without a logic these hooks do nothing.
    if (Logica()) repassa(&ITelaCadastro::LimpaTela);
}

void TfrmCadastroLogica::MostraRegistro(int index) {
    if (Logica()) repassa(&ITelaCadastro::MostraRegistro, index);
}

void TfrmCadastroLogica::EnviaRegistro() {
    if (Logica()) repassa(&ITelaCadastro::EnviaRegistro);
}

void TfrmCadastroLogica::antesDeGravar() {
    if (Logica()) repassa(&ITelaCadastro::antesDeGravar);
}

std::optional<ITelaCadastro::TRecusa> TfrmCadastroLogica::confereGravacao() {
    if (!Logica()) return std::nullopt;
    // The refusal's follow-up action runs later, after repassa's guard is gone.
    std::optional<TRecusa> r = repassa(&ITelaCadastro::confereGravacao);
    // What the refusal does to the screen runs with the boxes in the logic too.
    if (r && r->depois)
        r->depois = [this, depois = std::move(r->depois)] {
            // The original action is moved into the wrapper, so it runs once inside its own
            // synchronisation.
            Sincronia s(*this);
            depois();
        };
    return r;
}

bool TfrmCadastroLogica::AntesDeAlterar() {
    // A named hook is answered by the logic; otherwise the template's own check answers.
    return nomeia(GanchoAntesDeAlterar) ? repassa(&ITelaCadastro::AntesDeAlterar)
                                        : TfrmTemplateCadastroCS::AntesDeAlterar();
}

bool TfrmCadastroLogica::AntesDeExcluir() {
    return nomeia(GanchoAntesDeExcluir) ? repassa(&ITelaCadastro::AntesDeExcluir)
                                        : TfrmTemplateCadastroCS::AntesDeExcluir();
}

void TfrmCadastroLogica::ExcluirRegistroDetalhe() {
    if (nomeia(GanchoExcluirDetalhe))
        repassa(&ITelaCadastro::ExcluirRegistroDetalhe);
    else
        TfrmTemplateCadastroCS::ExcluirRegistroDetalhe();
}

void TfrmCadastroLogica::naoGravou() {
    // These two notices call the logic directly, without a synchronisation.
    if (ITelaCadastro *l = Logica()) l->naoGravou();
}

void TfrmCadastroLogica::depoisDeGravar() {
    if (ITelaCadastro *l = Logica()) l->depoisDeGravar();
}

bool TfrmCadastroLogica::ConfirmaEdicaoFoco() {
    if (!TfrmTemplateCadastroCS::ConfirmaEdicaoFoco()) return false;
    // The template's check runs first. The logic is asked only when it is attached and the hook is
    // named.
    return !m_ligado || !nomeia(GanchoConfirmaEdicao) || repassa(&ITelaCadastro::ConfirmaEdicaoFoco);
}

void TfrmCadastroLogica::Atualiza() {
    TfrmTemplateCadastroCS::Atualiza();
    if (TemControle())
        for (QAction *a : std::as_const(m_mudamRegistro)) a->setEnabled(Controle().PodeMudar());
}

void TfrmCadastroLogica::AtualizaTipoAcao() {
    // Without the flag the template handles it. With the flag, nothing happens until a logic is
    // present and attached.
    if (!m_ganchos.testFlag(GanchoTipoAcao)) return TfrmTemplateCadastroCS::AtualizaTipoAcao();
    if (!Logica() || !m_ligado) return;
    Sincronia s(*this);
    Controle().AtualizaTipoAcao();
}

bool TfrmCadastroLogica::eventFilter(QObject *o, QEvent *e) {
    // Exits during a synchronisation are ignored, so values the logic writes into boxes do not run
    // those boxes' exits again.
    if (Logica() && !Sincronizando() && SaiuPeloUsuario(o, e)) ExecutaSaida(static_cast<QWidget *>(o));
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

// ---- the boxes ----

void MascaraPessoa(QLineEdit *e, ConsultaContribuinte::TTipoPessoa t) {
    const QString m = ConsultaContribuinte::Mascara(t);
    // The mask is changed only when it differs. Only the digits are kept, so the text fits the new
    // mask.
    if (e->inputMask() == m) return;
    const QString n = SoNumero(e->text());
    e->setInputMask(m);
    e->setText(n);
    CursorNoInicioSeVazia(e);
}

void PoeTexto(QLineEdit *e, const QString &t) {
    // An equal text is left untouched, so the cursor and selection stay where they are.
    if (e->text() != t) e->setText(t);
}
