#pragma once
#include "documents/despesascontrole.h"
#include "shell/ui/templatecadastrowindow.h"
#include <array>
#include <memory>

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TMoedaNula;
class TSincroniaTela;

// "Informações Econômicas (Anual)": a record window over the yearly
// information's screen logic (TCadDespesasControle).
class TfrmCadDespesas : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmCadDespesas(QWidget *parent = nullptr);
    ~TfrmCadDespesas() override;

    TCadDespesasControle &DEA() { return *m_dea; }

    QRadioButton *rbTpJuridica, *rbTpFisica;
    QLineEdit *medCnpjCpf, *edRazaoPrestador;
    QToolButton *ceContribEmis;
    QSpinBox *edtAno;   // its lowest value shows as an empty box
    TMoedaNula *edVlrReceita, *edVlrDespesa, *edNumFuncIni, *edNumFuncFim, *edVlrAtivo, *edVlrPassivo,
        *edVlrPatrimonioLiq, *edVlrCapSocial;

    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void antesDeGravar() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    bool ConfirmaEdicaoFoco() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void roda(const std::function<void()> &f);
    void TelaParaControle();
    void ControleParaTela();
    std::array<TMoedaNula *, TCadDespesasControle::QtFiguras> figuras() const;
    std::unique_ptr<TSincroniaTela> m_sincronia;
    std::unique_ptr<TCadDespesasControle> m_dea;
    bool m_ligado = false;
    bool m_mostrada = false;
};
