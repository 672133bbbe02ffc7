#pragma once
#include "shell/consultacontribuinte.h"
#include "shell/ui/templatecadastrowindow.h"
#include <QFlags>
#include <QList>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QAction;
class QLineEdit;

// A document window whose screen logic is an ITelaCadastro of its own that
// works on a copy of the window's boxes. The record cycle's hooks go to that
// logic: the boxes go to it when the outermost hook (or roda) starts and come
// back when it ends, however the calls nest.
//
// Clearing, showing, sending and the save checks always go to the logic; the
// detail snapshot and the after-save hook go to it as they are (without the
// boxes). The other hooks go to it only when the window names them.
class TfrmCadastroLogica : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    enum Gancho {
        GanchoAntesDeAlterar = 0x01,
        GanchoAntesDeExcluir = 0x02,
        GanchoExcluirDetalhe = 0x04,
        // After the window's own pending exit check.
        GanchoConfirmaEdicao = 0x08,
        // A key typed runs the record cycle's with the boxes in the logic.
        GanchoTipoAcao = 0x10,
    };
    Q_DECLARE_FLAGS(Ganchos, Gancho)

    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override;
    std::optional<TRecusa> confereGravacao() override;
    void depoisDeGravar() override;
    void naoGravou() override;
    bool ConfirmaEdicaoFoco() override;
    QStringList ColunasDoPrograma() override { return Logica() ? Logica()->ColunasDoPrograma() : QStringList(); }
    void AtualizaTipoAcao() override;
    void Atualiza() override;

protected:
    TfrmCadastroLogica(QWidget *parent, Ganchos ganchos);

    // The logic; null once the window's destructor has dropped it (focus
    // changes while the widgets go must find none).
    virtual ITelaCadastro *Logica() const = 0;
    virtual void TelaParaControle() = 0;
    virtual void ControleParaTela() = 0;

    // The last step of the constructor, once the logic knows the record cycle.
    // aoMostrar, when given, runs with the boxes in the logic at the first show.
    void LogicaLigada(std::function<void()> aoMostrar = {});
    bool Ligada() const { return m_ligado; }
    // Actions that change the record shown (as removing an item): offered
    // only while it may change.
    void MudamORegistro(std::initializer_list<QAction *> acoes) { m_mudamRegistro = acoes; }

    // The boxes are in the logic while one lives.
    class Sincronia {
    public:
        explicit Sincronia(TfrmCadastroLogica &w) : m_w(w) {
            if (m_w.m_profundidade++ == 0) m_w.TelaParaControle();
        }
        ~Sincronia() {
            if (--m_w.m_profundidade == 0) m_w.ControleParaTela();
        }
        Sincronia(const Sincronia &) = delete;
        Sincronia &operator=(const Sincronia &) = delete;

    private:
        TfrmCadastroLogica &m_w;
    };
    bool Sincronizando() const { return m_profundidade > 0; }
    // Runs logic with the boxes in it; errors go to the prompt service.
    void roda(const std::function<void()> &f);

    // Each box's exit check is the logic's, run with the boxes in it.
    template <class C>
    void RegistraSaidas(C &logica,
                        std::initializer_list<std::pair<QWidget *, bool (std::type_identity_t<C>::*)()>> saidas) {
        for (const auto &[caixa, saida] : saidas) {
            caixa->installEventFilter(this);
            RegistraSaida(caixa, [this, &logica, saida = saida] {
                bool ok = false;
                roda([&] { ok = (logica.*saida)(); });
                return ok;
            });
        }
    }

    // A box the user left runs its exit check (not while the boxes are in the logic).
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // The logic's hook, run with the boxes in it.
    template <class R, class... A> R repassa(R (ITelaCadastro::*gancho)(A...), A... a);
    // The hook goes to the logic.
    bool nomeia(Gancho g) const { return Logica() && m_ganchos.testFlag(g); }

    Ganchos m_ganchos;
    int m_profundidade = 0;
    bool m_ligado = false;
    std::function<void()> m_aoMostrar;
    QList<QAction *> m_mudamRegistro;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TfrmCadastroLogica::Ganchos)

// A number box's mask follows its person type; the box keeps the digits.
void MascaraPessoa(QLineEdit *e, ConsultaContribuinte::TTipoPessoa t);
// Sets the text only when it differs: setting the same text again would move
// the cursor of the box being typed in.
void PoeTexto(QLineEdit *e, const QString &t);
