#pragma once
#include "cadastrounicoregras.h"
#include "gradedetalhe.h"
#include "nfemitidasbd.h"
#include "nfemitidasregras.h"
#include "nfitensregras.h"
#include <QDate>
#include <functional>

// What the issued-notes window does, without its widgets: the screen's
// values, the item grid, the look-ups when a box is left, the item actions,
// the ISS totals, the transmitted-note questions, the save checks and the
// copy of the screen into the note. The window binds its controls to it.
class TNFEmitidasControle {
public:
    explicit TNFEmitidasControle(TNFEmitidasBD &bd);

    // ---- screen ----
    QString contribuinte, razaoPrestador;
    QString tomador, razaoTomador;
    TTipoPessoa pessoaContribuinte = TTipoPessoa::Juridica;
    TTipoPessoa pessoaTomador = TTipoPessoa::Juridica;
    QString serie, numero;
    QDate emissao = QDate::currentDate();
    QString codIBGE, cidade;
    QString fpsCodigo, fpsDescricao;
    bool complementar = false;
    qint64 totServico = 0, baseCalcISS = 0, valorISS = 0, baseISSSubst = 0, valorISSSubst = 0, totProduto = 0,
           totNota = 0;   // hundredths
    TGradeDetalhe itens{QStringLiteral("NFEMITIDAITENS")};
    TGradeDetalhe entradas{QStringLiteral("NFEMITIDAENTRADA")};

    // ---- state ----
    TTipoAcao FTipoAcao = ta_Done;
    int FIndexDado = -1;
    bool FAlteraTransmitida = false;

    // ---- the window's side ----
    // Shows the item dialog; true on OK (item holds the values).
    std::function<bool(TItemNF &item, const QString &modo)> DialogoItem;
    std::function<void()> CadastroUnico;     // the main window's taxpayer register
    std::function<void(TFocoNF)> Foco;

    TNFEmitidasBD &BD() { return m_bd; }

    // ---- operations ----
    void Novo();
    void LimpaCampos();
    void BuscarRegistros(int index);
    void Busca_NF();
    void Busca_Prestador();
    void Busca_Tomador();
    bool AtualizaTipoAcao();          // false when the user refused to edit
    bool AntesDeAlterar();
    bool AntesDeExcluir();
    void verificaStatus();

    void medCnpjCpfExit();
    void medCnpjCpf1Exit();
    void edt_serieExit();
    void edNotaExit();
    void ceCodIBGEExit();
    void TotaisExit() { totNota = totServico + totProduto; }

    void InserirItem();
    void AlterarItem(int linha);
    void ExcluirItem(int linha);
    void Calcula_Total_Servicos();

    // Save checks, the copy into the note and the save; true when saved.
    bool Gravar();
    void EnviarRegistros();
    // Deletes the shown note with its items (after AntesDeExcluir).
    bool Excluir();
    // F9 and F10: save when editing, then a new note with the same taxpayer
    // (and the same taker).
    bool NovoRecebedor();
    bool NovaSerie();

    TTelaNFEmitida Tela() const;
    TNFE_DADOS *NotaAtual() const { return FIndexDado >= 0 ? m_bd.Nota(FIndexDado) : nullptr; }

private:
    struct TParte { QString razao, tipo, cidade; int codIBGE = 0; };
    std::optional<TParte> buscaCadastro(const QString &cnpj) const;
    void foco(TFocoNF f) { if (Foco) Foco(f); }
    bool mesmaParte();
    void zeraTotais();
    bool novaMesmoContribuinte(bool mantemTomador);
    TNFEmitidasBD &m_bd;
};
