#pragma once
#include "nfemitidasbd.h"
#include "notafiscalcontrole.h"

// The issued-notes window without its widgets: what the note windows share
// (TNotaFiscalControle) with the issued notes' own box exits, searches,
// checks and columns.
class TNFEmitidasControle : public TNotaFiscalControle {
public:
    explicit TNFEmitidasControle(TNFEmitidasBD &bd, TSessao &sessao = SessaoPrograma());

    static const QStringList ColunasItem, ColunasEntrada;
    // Built on first use: its texts live in other files.
    static const TTipoNotaFiscal &TipoNota();

    TNFEmitidasBD &BD() { return m_nfe; }
    TNFE_DADOS *NotaAtual() { return static_cast<TNFE_DADOS *>(TNotaFiscalControle::NotaAtual()); }

    bool Busca_Prestador() override;
    bool Busca_Tomador() override;

    bool medCnpjCpfExit() override;
    bool medCnpjCpf1Exit() override;
    bool edNotaExit() override;

    void ceContEmisButtonClick() { ProcuraContribuinte(); }
    void ceTomRec1ButtonClick() { ProcuraTomador(); }

    bool NovoRecebedor() { return NovaMesmoContribuinte(false); }
    bool NovaSerie() { return NovaMesmoContribuinte(true); }

protected:
    // The tax situations come with the blocking reasons, for the note-total rule.
    std::optional<TFalhaNF> VerificaGravacao(const TTelaNFEmitida &t) override {
        TSituacoesISS situacoes;
        auto f = VerificaGravacaoNFEmitida(t, m_bd.Database(), &situacoes);
        if (!f) m_bd.SituacoesLidasNaGravacao(std::move(situacoes));
        return f;
    }
    std::optional<QString> ProtocoloTela() override;
    std::optional<QString> ProtocoloAoGravar(const TDadosObj &n) override;
    bool consultaNota(qlonglong numero) override;
    void enviaProprio(TDadosObj &n, bool inserindo) override;
    void chaveItemNovo(QVariantMap &linha, const TItemNF &item) override;
    void chaveItemAlterado(int linha, const TItemNF &item) override;

private:
    TNFEmitidasBD &m_nfe;
};
