#pragma once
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
    // The save's check of a record changed after it was read: the protocol
    // stored now (gravado; nullopt when its row is not found) is not the one
    // read, so a send stamped or outdated it meanwhile. The save is refused
    // as another user's change, and the window then shows the record as stored.
    std::optional<TRecusa> confereProtocoloLido(const std::optional<QString> &gravado) {
        const TDadosObj *d = registroAlterado();
        if (!d || !gravado) return std::nullopt;
        const TDadosObj::TCarregado *lido = d->Carregamento(QStringLiteral("PTL_PROTOCOLORECEB"));
        if (!lido || !lido->doBanco || lido->armazenado.toString().trimmed() == gravado->trimmed()) return std::nullopt;
        return TRecusa{MsgTemplate::JaAlterado, {}, true};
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
};
