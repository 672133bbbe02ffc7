#pragma once
#include "documents/despesascontrole.h"
#include "cadastrologicawindow.h"
#include <array>
#include <memory>

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TMoedaNula;

// "Informações Econômicas (Anual)": a record window over the yearly
// information's screen logic (TCadDespesasControle).
class TfrmCadDespesas : public TfrmCadastroLogica {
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

protected:
    ITelaCadastro *Logica() const override { return m_dea.get(); }
    void TelaParaControle() override;
    void ControleParaTela() override;

private:
    std::array<TMoedaNula *, TCadDespesasControle::QtFiguras> figuras() const;
    std::unique_ptr<TCadDespesasControle> m_dea;
};
