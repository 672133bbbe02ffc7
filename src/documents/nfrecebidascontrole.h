#pragma once
#include "nfrecebidabd.h"
#include "notafiscalcontrole.h"

// The received-notes window without its widgets: what the note windows share
// (TNotaFiscalControle) with the received notes' own box exits, checks and
// columns. The second party (tomador) is the note's issuer, part of its key.
class TNFRecebidasControle : public TNotaFiscalControle {
public:
    explicit TNFRecebidasControle(TNFRecebidaBD &bd, TSessao &sessao = SessaoPrograma());

    static const QStringList ColunasItem;
    static const TTipoNotaFiscal &TipoNota();

    TNFRecebidaBD &BD() { return m_nfr; }
    TNFR_DADOS *NotaAtual() { return static_cast<TNFR_DADOS *>(TNotaFiscalControle::NotaAtual()); }

    bool Busca_Prestador() override;   // the taxpayer's name
    bool Busca_Tomador() override;     // the issuer's name

    bool medCnpjCpfExit() override;
    bool medCnpjCpf1Exit() override;
    bool edNotaExit() override { return edt_serieExit(); }   // the same key lookup

    void ceContribEmisButtonClick() { ProcuraContribuinte(); }
    void cePrestEmissButtonClick() { ProcuraTomador(); }

    bool NovoEmissor() { return NovaMesmoContribuinte(false); }
    bool NovaSerie() { return NovaMesmoContribuinte(true); }

protected:
    std::optional<TFalhaNF> VerificaGravacao(const TTelaNFEmitida &t) override;
    std::optional<QString> ProtocoloTela() override;
    std::optional<QString> ProtocoloAoGravar(const TDadosObj &n) override;
    bool chaveCompleta() const override;
    bool consultaNota(qlonglong numero) override;
    bool limpaNaoAchada(bool inserindo) const override { return !inserindo; }
    void enviaProprio(TDadosObj &n, bool inserindo) override;
    void chaveItemNovo(QVariantMap &linha, const TItemNF &item) override;
    void chaveItemAlterado(int, const TItemNF &) override {}
    bool reescreveLocal() const override { return false; }

private:
    TNFRecebidaBD &m_nfr;
};
