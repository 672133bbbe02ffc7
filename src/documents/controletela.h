#pragma once
#include "foundation/support/prompt.h"
#include "shell/templatecadastro.h"
#include <memory>

// The screen side of a record window's logic: it belongs to the window's
// record-editing cycle (Liga) or, without one, to a private cycle made on
// first use (tests, tools). The user it records is its cycle's session's.
class TControleTela : public ITelaCadastro {
public:
    void Liga(TTemplateCadastro *cadastro) { m_cadastro = cadastro; }
    TTemplateCadastro &Cadastro() {
        if (!m_cadastro) {
            // Its start empties the screen: what is typed stays.
            m_criandoCadastro = true;
            m_cadastroProprio = std::make_unique<TTemplateCadastro>(&m_bdCadastro, this, m_sessao);
            m_criandoCadastro = false;
            m_cadastro = m_cadastroProprio.get();
        }
        return *m_cadastro;
    }
    TTipoAcao FTipoAcao() { return Cadastro().FTipoAcao(); }
    int FIndexDado() { return Cadastro().FIndexDado(); }

protected:
    // sessao: whom the private cycle works for (a window's cycle has its own).
    explicit TControleTela(TTemplateBD &bd, TSessao &sessao = SessaoPrograma()) : m_bdCadastro(bd), m_sessao(sessao) {}
    // The private cycle is being made (its start must not clear the screen).
    bool CriandoCadastro() const { return m_criandoCadastro; }
    // The cycle, when there is one already.
    TTemplateCadastro *CadastroLigado() const { return m_cadastro; }
    // The question at the start of a change of a transmitted record (a
    // protocol stored, even an outdated one): the delivery the user agreed
    // to change is kept for the save. False: "Não", the change does not start.
    bool aceitaTransmitida(const std::optional<QString> &protocolo, const QString &pergunta) {
        m_aceito.reset();
        if (!protocolo || protocolo->trimmed().isEmpty()) return true;
        if (!prompt().yesNo(pergunta)) return false;
        m_aceito = protocolo->trimmed();
        return true;
    }
    // The save's check of a record changed after it was read: the protocol
    // stored now (gravado; nullopt when its row is not found) is not the one
    // read. A send's stamp alone is the program's own: the save takes it once
    // the user has agreed to change that delivery, asked again (pergunta,
    // after the transaction) when the send came after the question; a window
    // without the question takes it unasked. Anything else is another user's
    // change: the save is refused and the window shows the record as stored.
    std::optional<TRecusa> confereProtocoloLido(const std::optional<QString> &gravado, const QString &pergunta = {}) {
        const TDadosObj *d = registroAlterado();
        if (!d || !gravado) return std::nullopt;
        const TDadosObj::TCarregado *lido = d->Carregamento(QStringLiteral("PTL_PROTOCOLORECEB"));
        if (!lido || !lido->doBanco || lido->armazenado.toString().trimmed() == gravado->trimmed()) return std::nullopt;
        if (!m_bdCadastro.SoCarimboDeEnvio(*d)) return TRecusa{MsgTemplate::JaAlterado, {}, true, {}};
        const QString protocolo = gravado->trimmed();
        if (pergunta.isEmpty() || m_aceito == protocolo) return std::nullopt;
        return TRecusa{{}, {}, false, [this, pergunta, protocolo] {
                           if (!prompt().yesNo(pergunta)) return false;
                           m_aceito = protocolo;
                           return true;
                       }};
    }
    // The record being changed (null outside a change).
    TDadosObj *registroAlterado() {
        const int i = FIndexDado();
        return FTipoAcao() == ta_Alterando && i >= 0 && i < m_bdCadastro.FLista.Count() ? m_bdCadastro.Mestre(i) : nullptr;
    }

private:
    TTemplateBD &m_bdCadastro;
    TSessao &m_sessao;
    TTemplateCadastro *m_cadastro = nullptr;
    std::unique_ptr<TTemplateCadastro> m_cadastroProprio;
    bool m_criandoCadastro = false;
    std::optional<QString> m_aceito;   // the delivery the user agreed to change
};
