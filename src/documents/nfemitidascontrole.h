#pragma once
#include "cadastrounicoregras.h"
#include "nfemitidasbd.h"
#include "nfemitidasregras.h"
#include "nfitensregras.h"
#include "shell/templatecadastro.h"
#include <QDate>
#include <functional>
#include <memory>

class TDetalheDataset;

// What the issued-notes window does, without its widgets: the screen's
// values, the look-ups when a box is left, the searches, the item actions,
// the ISS totals, the transmitted-note questions, the save checks and the
// copy of the screen into the note. The record cycle (state, current note,
// actions, rights) is the record-editing logic's (TTemplateCadastro); this
// object is its screen: the window forwards the hooks to it.
class TNFEmitidasControle : public ITelaCadastro {
public:
    explicit TNFEmitidasControle(TNFEmitidasBD &bd);
    ~TNFEmitidasControle() override;

    // The record-editing logic this screen belongs to (the window's). Without
    // one, the first use creates a private one (tests, tools).
    void Liga(TTemplateCadastro *cadastro) { m_cadastro = cadastro; }
    TTemplateCadastro &Cadastro();
    // The window's detail tables replace the private ones (before any use).
    void UsaDetalhes(TDetalheDataset *entradas, TDetalheDataset *itens);

    // ---- screen ----
    QString contribuinte, razaoPrestador;
    QString tomador, razaoTomador;
    TTipoPessoa pessoaContribuinte = TTipoPessoa::Juridica;
    TTipoPessoa pessoaTomador = TTipoPessoa::Juridica;
    QString serie, numero;
    QDate emissao = QDate::currentDate();
    QString codIBGE, cidade;
    QString fpsCodigo, fpsDescricao;   // never shown; carried from the note shown
    bool complementar = false;         // note type; a new note keeps the last one shown
    qint64 totServico = 0, baseCalcISS = 0, valorISS = 0, baseISSSubst = 0, valorISSSubst = 0, totProduto = 0,
           totNota = 0;   // hundredths
    TDetalheDataset *itens = nullptr;      // cdsNFEmitidaItens
    TDetalheDataset *entradas = nullptr;   // cdsNFEntradaNumero

    static const QStringList ColunasItem, ColunasEntrada;

    bool FAlteraTransmitida = false;
    TTipoAcao FTipoAcao() { return Cadastro().FTipoAcao(); }
    int FIndexDado() { return Cadastro().FIndexDado(); }

    // ---- the window's side ----
    // Shows the item dialog; true on OK (item holds the values).
    std::function<bool(TItemNF &item, const QString &modo)> DialogoItem;
    std::function<void()> CadastroUnico;     // the main window's taxpayer register
    std::function<void(TFocoNF)> Foco;

    TNFEmitidasBD &BD() { return m_bd; }

    // ---- ITelaCadastro ----
    void LimpaTela() override;
    void MostraRegistro(int index) override;   // BuscarRegistros after the inherited part
    void EnviaRegistro() override;             // EnviarRegistros
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override;             // the save checks; EAbort when one fails
    void GuardaDetalhes() override;
    void RestauraDetalhes() override;
    void depoisDeGravar() override { m_gravando = false; }

    // ---- operations ----
    void Novo();
    void LimpaCampos();
    void Busca_NF();
    // False when the party is not registered (the focus goes back to its box).
    bool Busca_Prestador();
    bool Busca_Tomador();
    bool AtualizaTipoAcao();          // false when the note is not being edited afterwards
    void verificaStatus();

    // Leaving a box: false when its check refused what it holds.
    bool medCnpjCpfExit();
    bool medCnpjCpf1Exit();
    bool edt_serieExit();
    bool edNotaExit();
    bool ceCodIBGEExit();
    bool TotaisExit() {
        totNota = totServico + totProduto;
        return true;
    }

    // The search buttons: the search dialog, then the chosen row into the box.
    void ceContEmisButtonClick();
    void ceTomRec1ButtonClick();
    void ceCodIBGEButtonClick();

    // Item actions on the visible row.
    void InserirItem();
    void AlterarItem(int linha);
    void ExcluirItem(int linha);
    void Calcula_Total_Servicos();

    // The save (checks, copy into the note, the data-access object's save);
    // true when saved.
    bool Gravar();
    // Deletes the shown note with its items; true when it is gone.
    bool Excluir();
    // F9 and F10: save when editing, then a new note with the same taxpayer
    // (and the same taker).
    bool NovoRecebedor();
    bool NovaSerie();

    TTelaNFEmitida Tela() const;
    TNFE_DADOS *NotaAtual();

private:
    struct TParte { QString razao, tipo, cidade; int codIBGE = 0; };
    std::optional<TParte> buscaCadastro(const QString &cnpj) const;
    void foco(TFocoNF f) { if (Foco) Foco(f); }
    bool mesmaParte();
    void zeraTotais();
    bool novaMesmoContribuinte(bool mantemTomador);
    bool editando() { return FTipoAcao() == ta_Inserindo || FTipoAcao() == ta_Alterando; }
    TNFEmitidasBD &m_bd;
    TTemplateCadastro *m_cadastro = nullptr;
    std::unique_ptr<TTemplateCadastro> m_cadastroProprio;
    std::unique_ptr<TDetalheDataset> m_itensProprios, m_entradasProprias;
    bool m_criandoCadastro = false;
    bool m_gravando = false;   // the note shown again after its save asks nothing
};
