#pragma once
#include "declaracaobd.h"
#include "declaracaoregras.h"
#include "shell/consultacontribuinte.h"
#include "controletela.h"
#include <functional>

// What the declaration window does, without its widgets: the screen's
// values, the look-up of the declaration on screen, the taxpayer's check
// and search, the save checks and the copy of the screen into the record.
// The record cycle is the record-editing logic's (TTemplateCadastro); this
// object is its screen: the window forwards the hooks to it.
class TDeclaracaoControle : public TControleTela {
public:
    using TTipoPessoa = ConsultaContribuinte::TTipoPessoa;

    explicit TDeclaracaoControle(TDeclaracaoBD &bd);
    ~TDeclaracaoControle() override;

    TDeclaracaoBD &BD() { return m_bd; }

    // ---- screen ----
    QString contribuinte, razaoPrestador;   // number box (digits), name box
    TTipoPessoa pessoa = TTipoPessoa::Juridica;
    int mes = 0;                            // 1..12; 0: none chosen
    QString ano;                            // year box text
    bool semMovPrest = true, semMovTomad = true;

    std::function<void(TFocoDCM)> Foco;

    TDCM_DADOS *DeclaracaoAtual();
    TTelaDeclaracao Tela() const { return {contribuinte, mes, ano, semMovPrest, semMovTomad}; }

    // ---- ITelaCadastro ----
    void LimpaTela() override;               // a new declaration takes the current month
    void MostraRegistro(int index) override; // BuscarRegistros after the inherited part
    void EnviaRegistro() override;           // EnviarRegistros
    void antesDeGravar() override;           // the save checks; EAbort when one fails
    // Inside the save's transaction: the month was stamped since it was read.
    std::optional<TRecusa> confereGravacao() override;
    // The declaration looked up for what is on screen before the record is
    // used: a period chosen and not left yet is never saved as the one shown.
    bool ConfirmaEdicaoFoco() override;

    // ---- operations ----
    void FormShow();
    void BuscaReg();
    // Leaving a box: false when its check refused what it holds.
    bool medCnpjCpfExit();
    bool edtMesExit() { BuscaReg(); return true; }
    bool edtAnoExit() { BuscaReg(); return true; }
    void ColocaEmAlteracao();                // either check box clicked
    void ceContribEmisButtonClick();
    // The save; true when saved.
    bool Gravar() { return Cadastro().Gravar(); }
    // Deletes the shown declaration; true when it is gone.
    bool Excluir();

private:
    void foco(TFocoDCM f) { if (Foco) Foco(f); }
    void periodoAtual();
    QString chaveTela() const;
    TDeclaracaoBD &m_bd;
    QString m_chaveVista;   // taxpayer and period last looked up or shown
};
