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

private:
    TTemplateBD &m_bdCadastro;
    TSessao &m_sessao;
    TTemplateCadastro *m_cadastro = nullptr;
    std::unique_ptr<TTemplateCadastro> m_cadastroProprio;
    bool m_criandoCadastro = false;
};
