#pragma once
#include "despesasbd.h"
#include "despesasregras.h"
#include "controletela.h"
#include "shell/consultacontribuinte.h"
#include <array>
#include <functional>

// What the yearly economic information window does, without its widgets:
// the screen's values, the look-up of the taxpayer-year on screen, the
// taxpayer's check and search, the transmitted-row questions, the save
// checks and the copy of the screen into the record.
class TCadDespesasControle : public TControleTela {
public:
    using TTipoPessoa = ConsultaContribuinte::TTipoPessoa;
    // The eight figures in the window's order.
    enum TFigura { Receita, Despesa, FuncIni, FuncFim, Ativo, Passivo, PatrimonioLiq, CapitalSocial, QtFiguras };

    explicit TCadDespesasControle(TCadDespesasBD &bd);

    TCadDespesasBD &BD() { return m_bd; }

    // ---- screen ----
    QString contribuinte, razaoPrestador;   // number box (digits), name box
    TTipoPessoa pessoa = TTipoPessoa::Juridica;
    QString ano;                            // year box text
    std::array<qint64, QtFiguras> figuras{};   // in cents (the counts too)

    std::function<void(TFocoDEA)> Foco;
    // Opens the taxpayer register (the main window's action).
    std::function<void()> CadastraContribuinte;

    TDCT_DADOS *AnualAtual();

    // ---- ITelaCadastro ----
    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void antesDeGravar() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    bool ConfirmaEdicaoFoco() override;

    // ---- operations ----
    void FormShow();
    void BuscaValores();
    bool medCnpjCpfExit();
    bool edtAnoExit() { BuscaValores(); return true; }
    void ceContribEmisButtonClick();
    bool Gravar() { return Cadastro().Gravar(); }
    bool Excluir();

private:
    void foco(TFocoDEA f) { if (Foco) Foco(f); }
    void BuscaPrestador();
    bool transmitido(const QString &pergunta);
    QString chaveTela() const { return contribuinte.trimmed() + u'|' + ano.trimmed(); }
    TCadDespesasBD &m_bd;
    QString FUltimaChave;
};
