#include "documents/ui/cadastrologicawindow.h"
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {
// A screen logic that records the hooks reaching it and the box as it saw it.
class LogicaFalsa : public ITelaCadastro {
public:
    QString copia;                 // the box, while it is in the logic
    QStringList chamadas;          // hook: the copy it saw
    std::function<void()> dentro;  // runs inside every hook
    void LimpaTela() override { anota("LimpaTela"); }
    void MostraRegistro(int i) override { anota("MostraRegistro" + QString::number(i)); }
    void EnviaRegistro() override { anota("EnviaRegistro"); }
    bool AntesDeAlterar() override { return anota("AntesDeAlterar"); }
    bool AntesDeExcluir() override { return anota("AntesDeExcluir"); }
    void ExcluirRegistroDetalhe() override { anota("ExcluirRegistroDetalhe"); }
    void antesDeGravar() override { anota("antesDeGravar"); }
    bool ConfirmaEdicaoFoco() override { return anota("ConfirmaEdicaoFoco"); }

private:
    bool anota(const QString &gancho) {
        chamadas << gancho + ":" + copia;
        copia += "+";
        if (dentro) dentro();
        return false;
    }
};

class JanelaFalsa : public TfrmCadastroLogica {
public:
    JanelaFalsa(LogicaFalsa *l, Ganchos g) : TfrmCadastroLogica(nullptr, g), logica(l) {
        caixa = new QLineEdit(tbPrincipal);
        LogicaLigada();
    }
    LogicaFalsa *logica;
    QLineEdit *caixa;
    int idas = 0;

protected:
    ITelaCadastro *Logica() const override { return logica; }
    void TelaParaControle() override {
        ++idas;
        logica->copia = caixa->text();
    }
    void ControleParaTela() override { caixa->setText(logica->copia); }
};
} // namespace

// Every hook the window forwards sees the box as typed and leaves the logic's
// copy on screen; nested hooks share one trip of the boxes.
TEST(JanelaCadastroLogica, ForwardedHooksSeeAndReturnTheBoxesOnce) {
    LogicaFalsa l;
    JanelaFalsa w(&l, JanelaFalsa::GanchoAntesDeAlterar | JanelaFalsa::GanchoAntesDeExcluir |
                          JanelaFalsa::GanchoExcluirDetalhe | JanelaFalsa::GanchoConfirmaEdicao);
    const std::vector<std::pair<QString, std::function<void()>>> ganchos = {
        {"LimpaTela", [&] { w.LimpaTela(); }},
        {"MostraRegistro4", [&] { w.MostraRegistro(4); }},
        {"EnviaRegistro", [&] { w.EnviaRegistro(); }},
        {"AntesDeAlterar", [&] { EXPECT_FALSE(w.AntesDeAlterar()); }},
        {"AntesDeExcluir", [&] { EXPECT_FALSE(w.AntesDeExcluir()); }},
        {"ExcluirRegistroDetalhe", [&] { w.ExcluirRegistroDetalhe(); }},
        {"antesDeGravar", [&] { w.antesDeGravar(); }},
        {"ConfirmaEdicaoFoco", [&] { EXPECT_FALSE(w.ConfirmaEdicaoFoco()); }},
    };
    for (const auto &[nome, chama] : ganchos) {
        SCOPED_TRACE(nome.toStdString());
        l.chamadas.clear();
        w.idas = 0;
        w.caixa->setText("digitado");
        chama();
        EXPECT_EQ(l.chamadas, QStringList{nome + ":digitado"});
        EXPECT_EQ(w.caixa->text(), "digitado+");
        EXPECT_EQ(w.idas, 1);
    }

    // A hook run from inside another sees the outer one's copy, not the screen.
    l.chamadas.clear();
    w.idas = 0;
    w.caixa->setText("x");
    l.dentro = [&] {
        l.dentro = nullptr;
        w.EnviaRegistro();
    };
    w.MostraRegistro(1);
    EXPECT_EQ(l.chamadas, (QStringList{"MostraRegistro1:x", "EnviaRegistro:x+"}));
    EXPECT_EQ(w.caixa->text(), "x++");
    EXPECT_EQ(w.idas, 1);
}

// A hook the window does not name never reaches the logic and leaves the boxes
// alone (a trip would rewrite what is typed); without a logic nothing is run.
TEST(JanelaCadastroLogica, UnnamedHooksAndAGoneLogicTouchNothing) {
    LogicaFalsa l;
    JanelaFalsa w(&l, {});
    w.caixa->setText("digitado");
    w.idas = 0;
    EXPECT_TRUE(w.AntesDeAlterar());
    EXPECT_TRUE(w.AntesDeExcluir());
    w.ExcluirRegistroDetalhe();
    EXPECT_TRUE(w.ConfirmaEdicaoFoco());
    EXPECT_TRUE(l.chamadas.isEmpty());
    EXPECT_EQ(w.idas, 0);

    w.logica = nullptr;
    w.LimpaTela();
    w.MostraRegistro(0);
    w.EnviaRegistro();
    w.antesDeGravar();
    EXPECT_TRUE(l.chamadas.isEmpty());
    EXPECT_EQ(w.caixa->text(), "digitado");
}
