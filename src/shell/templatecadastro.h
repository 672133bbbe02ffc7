#pragma once
#include "direitos.h"
#include "foundation/support/globais.h"
#include "foundation/support/sessao.h"
#include "foundation/records/templatebd.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TTemplateBD;
class TDadosObj;

// What the record-editing logic needs from its window. The Qt window
// implements it; tests use a fake. Descendant windows supply the screen
// mapping (MostraRegistro, EnviaRegistro) and may veto or hook the cycle.
class ITelaCadastro {
public:
    virtual ~ITelaCadastro() = default;
    virtual void LimpaTela() = 0;
    // Enables (or, for a fiscal user without permission, disables) the
    // window's input controls and its Alterar/Excluir actions.
    virtual void BloqueiaParaFiscalSemPermissao(bool) {}
    // Fill the controls (and detail grids) from the record at index (>= 0).
    virtual void MostraRegistro(int index) = 0;
    // Copy the screen into the record (TTemplateCadastro::RegistroParaEnviar)
    // and send the detail grids.
    virtual void EnviaRegistro() = 0;
    // The labels of required fields left empty (they are painted by the window).
    virtual QStringList CamposObrigatoriosVazios() { return {}; }
    virtual void ExcluirRegistroDetalhe() {}
    virtual bool AntesDeInserir() { return true; }
    virtual bool AntesDeAlterar() { return true; }
    // Runs first in Excluir; false ends it silently.
    virtual bool AntesDeExcluir() { return true; }
    virtual void antesDeGravar() {}
    // The save's checks that read the database: they run inside the save's
    // transaction, after the rights, and ask nothing. A refusal's message is
    // shown once that transaction has ended; then `depois` runs (the focus,
    // a dialog).
    struct TRecusa {
        QString mensagem;
        std::function<void()> depois;
        // Another user's change: the cycle reads the record again and leaves the edit.
        bool jaAlterado = false;
        // Instead of a message, a question asked once the transaction has
        // ended: true makes the save again, false leaves it undone and the
        // record still being edited.
        std::function<bool()> pergunta = {};
    };
    virtual std::optional<TRecusa> confereGravacao() { return std::nullopt; }
    virtual void depoisDeGravar() {}
    // The save did not happen; its messages are shown next.
    virtual void naoGravou() {}
    // Actions or texts changed.
    virtual void Atualiza() {}
    // The generated key of the new record changed (the one shown was stored
    // by another user meanwhile).
    virtual void MostraNovaChave(int) {}
    // The user asked for something his rights do not allow: the window says
    // it where the user looks (the status bar).
    virtual void SemPermissao(const QString &) {}
    // The exit check of the box holding the focus, when what was typed there
    // has not been checked yet. False: it refused, the action must stop.
    virtual bool ConfirmaEdicaoFoco() { return true; }
    // The new record still holds only what Novo put on the screen.
    virtual bool NovoIntocado() { return false; }
    // A stored record's key does not change while it is altered: its boxes
    // are read-only from "Alterando" until the edit ends (to reach another
    // key the user saves or cancels first).
    virtual void TravaChave(bool) {}
    // The master's columns the program fills on a save (sums of the details,
    // the user's code, stamps): never offered back as typed.
    virtual QStringList ColunasDoPrograma() { return {}; }
};

// The record-editing cycle of a register window, without widgets: states,
// actions' enabling, rights, keys, required fields and navigation.
class TTemplateCadastro {
public:
    enum class TOperacao { Inclusao, Alteracao, Exclusao };
    struct TAcoes {
        bool Novo = false, Alterar = false, Excluir = false, Gravar = false, Cancelar = false;
        bool Primeiro = false, Anteriores10 = false, Anterior = false, Proximo = false, Proximos10 = false,
             Ultimo = false;
    };

    // The user and the action are taken from sessao (the program's unless
    // given) now: the window keeps the rights of the action that opened it.
    TTemplateCadastro(TTemplateBD *bd, ITelaCadastro *tela, TSessao &sessao = SessaoPrograma());
    // The session the cycle works for: its user records what it saves.
    TSessao &Sessao() const { return m_sessao; }
    virtual ~TTemplateCadastro() = default;

    TTipoAcao FTipoAcao() const { return m_tipo; }
    int FIndexDado() const { return m_index; }
    int FNovaChave() const { return m_novaChave; }
    const TDireitosJanela &Direitos() const { return m_direitos; }
    QString NomeAcao() const { return m_nomeAcao; }
    const TAcoes &Acoes() const { return m_acoes; }
    QString TextoPosicao() const;   // "Reg. i/n"
    QString TextoEstado() const;    // "Inserindo", ...
    TTemplateBD *BD() const { return m_bd; }

    void SetFTipoAcao(TTipoAcao t);
    void SetFIndexDado(int i);
    void BuscaAcoesporUsuario();
    // The one rights check of the cycle: entering an insert or a change,
    // saving and deleting all ask here, with the rights read again. A refusal
    // is said to the window (a save's once its transaction has ended).
    bool TemDireito(TOperacao op);
    // The operation a save in the current state needs; empty outside an edit.
    std::optional<TOperacao> OperacaoGravar() const;
    void BuscarRegistros(int index);
    // The report parameters of the record shown (none when no record is):
    // handed to a report run from the window.
    std::optional<QList<TParametros>> ParametrosRel() const;

    // The actions.
    void Novo();
    // A new record that starts from what the screen holds (F9/F10): the
    // record being edited is saved first, then the window is "Inserindo"
    // before anything else, so no later step can write into the record
    // shown, which stays as stored. False when the insert did not start (a
    // refused save, rights, a refusal of the window).
    bool NovoDaTela();
    void Alterar();
    void Excluir();
    bool Gravar();     // true when saved
    // Save and delete called by a window's logic rather than its actions: a
    // refused check ends them quietly. True when saved / when the record went.
    bool GravaSeAceito();
    bool ExcluiSeAceito();
    void Cancelar();
    void Consultar();
    bool Primeiro();
    bool Anteriores10();
    bool Anterior();
    bool Proximo();
    bool Proximos10();
    bool Ultimo();
    // A key typed into the window (AtualizaTipoAcao). False when the record
    // is not being edited afterwards (the window refused the change).
    bool AtualizaTipoAcao();
    bool Editando() const { return m_tipo == ta_Inserindo || m_tipo == ta_Alterando; }
    // What is on screen may be changed: it is being edited, or the rights let
    // the user start changing it (inserting, with no record shown).
    bool PodeMudar() const;
    // Runs the focused box's pending exit check. Every command that changes
    // the state or saves (Novo, F9/F10, Alterar, Excluir, Gravar, Consultar,
    // navigation, closing with changes, the windows' item actions) starts
    // here; false (the user asked to retype) ends the command.
    bool ConfirmaEdicaoFoco();
    // Leaving the record being edited for another one: asks whether to save
    // (Yes saves, No discards, Cancel stays). False: stay on it.
    bool DeixaRegistro();
    // The window asks to close: false keeps it open.
    bool PodeFechar();

    // For EnviaRegistro: the record to fill, created once per insert.
    TDadosObj *RegistroParaEnviar();
    // The key to store for a new record from the key edit's text.
    int VerificaCodigo(const QString &texto) const;
    // Gives an unused generated key back (key mode 2).
    void GuardaChave();
    // Leaving the key edit: shows the record of that key when it exists.
    // Returns true when a record was found (the window refocuses the edit).
    bool ExitBuscaDadosCampoCodigo(const QString &texto);

    // Required-field message of windows that check fields one by one.
    static QString MsgObrigatorio(const QString &rotulo);

    // Tries of a save whose generated key other users keep taking.
    static constexpr int MaxTentativasChave = 20;

private:
    // What ended a save before its send: the rights or the window's checks.
    struct TImpedimento {
        bool semDireito = false;
        std::optional<ITelaCadastro::TRecusa> recusa;
    };
    // Checks the rights and the window's checks, sends the screen and saves,
    // in one transaction; gerada: the key sent was the generated one.
    TResultadoGravacao envia(TOperacao op, bool &gerada, TImpedimento &impedido);
    // The rights read again; false says nothing yet.
    bool direito(TOperacao op);
    void semDireito(TOperacao op);
    bool chaveGerada() const;   // the new record's key is the generated one
    void proximaChave();
    int geraChaveMaxima() const;
    void recarrega();
    // A save refused as another user's change: what the screen holds is taken
    // before the record is read again, and then shown beside it, to take back.
    TTemplateBD::TDigitado digitado();
    void ofereceDigitado(const TTemplateBD::TDigitado &d);
    // An insert or change the user has the right to save.
    bool pendente() const;
    // A new record the user has not touched: leaving it drops it unasked.
    bool novoIntocado() const;
    bool perguntaPendentes();   // false: stay (the save failed)
    bool deixa(bool fechando);
    bool vaiPara(int index, bool pergunta);
    void ControlaActions();
    void leDireitos();
    bool direitoOuVolta(TOperacao op, TTipoAcao velho);
    void ControlaBotoesNavigator();
    void descartaNovo();
    // The detail sequences follow the record shown (none for a new one).
    void sequenciasDe(int index);
    int contagem() const;

    TTemplateBD *m_bd;
    ITelaCadastro *m_tela;
    TSessao &m_sessao;
    QString m_nomeAcao;
    TTipoAcao m_tipo = ta_Done;
    int m_index = -1;
    int m_novaChave = 0;
    int m_indiceNovo = -1;   // the record object of the insert in progress
    bool m_cancelouAoFechar = false;
    bool m_recarregar = false;   // a refused save left sent values in the record
    TDireitosJanela m_direitos;
    TAcoes m_acoes;
    QString m_estado;
};

// A column of the record's table that holds a code (a key or a whole
// number): the box bound to it is a code box.
bool ColunaDeCodigo(const TTemplateBD &bd, const QString &coluna);

namespace MsgCadastro {
inline const QString SelecionarAlterar = QStringLiteral("É necessário selecionar um registro para Alterar!");
inline const QString SelecionarExcluir = QStringLiteral("É necessário selecionar um registro para Excluir!");
inline const QString ConfirmaExcluir = QStringLiteral("Deseja realmente Excluir este registro?");
inline const QString DireitoAlterar = QStringLiteral("Para alterar é necessário ter direito de Alterações!");
inline const QString DireitoIncluir = QStringLiteral("Para incluir é necessário ter direito de Inclusões!");
inline const QString Pendentes = QStringLiteral("Existem alterações pendentes!\r\nDeseja salvar as alterações?");
inline const QString Obrigatorio = QStringLiteral("Obrigatório o preenchimento do campo:");
inline const QString SemPermissaoIncluir = QStringLiteral("Usuário sem permissão para incluir nesta janela.");
inline const QString SemPermissaoAlterar = QStringLiteral("Usuário sem permissão para alterar nesta janela.");
inline const QString Digitado = QStringLiteral("O que foi digitado não foi gravado:");
inline const QString RetomaDigitado =
    QStringLiteral("Deseja retomar o que foi digitado sobre o registro como está gravado agora?");
// The question after a save refused as crossed: what was typed, one line each.
inline QString RetomaLista(const QStringList &digitado) {
    return Digitado + QStringLiteral("\r\n") + digitado.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
           RetomaDigitado;
}
inline const QString SemPermissaoExcluir = QStringLiteral("Usuário sem permissão para excluir nesta janela.");
}
