#pragma once
#include "shell/consultacontribuinte.h"
#include "foundation/support/rotinas.h"
#include <QLineEdit>
#include <functional>

// A window whose screen logic works on a copy of its boxes: the screen goes
// to the logic when the outermost scope opens and comes back when it
// closes, however the window's hooks nest.
class TSincroniaTela {
public:
    TSincroniaTela(std::function<void()> paraLogica, std::function<void()> paraTela)
        : m_paraLogica(std::move(paraLogica)), m_paraTela(std::move(paraTela)) {}
    bool Ativa() const { return m_profundidade > 0; }

    class Escopo {
    public:
        explicit Escopo(TSincroniaTela &s) : m_s(s) {
            if (m_s.m_profundidade++ == 0) m_s.m_paraLogica();
        }
        ~Escopo() {
            if (--m_s.m_profundidade == 0) m_s.m_paraTela();
        }
        Escopo(const Escopo &) = delete;
        Escopo &operator=(const Escopo &) = delete;

    private:
        TSincroniaTela &m_s;
    };

private:
    std::function<void()> m_paraLogica, m_paraTela;
    int m_profundidade = 0;
};

// A number box's mask follows its person type; the box keeps the digits.
inline void MascaraPessoa(QLineEdit *e, ConsultaContribuinte::TTipoPessoa t) {
    const QString m = ConsultaContribuinte::Mascara(t);
    if (e->inputMask() == m) return;
    const QString n = SoNumero(e->text());
    e->setInputMask(m);
    e->setText(n);
}
