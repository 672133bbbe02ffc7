#pragma once
#include "cadastrounicoregras.h"
#include "issregras.h"
#include "nfemitidasregras.h"
#include "nfitensregras.h"
#include "notafiscalbd.h"
#include "controletela.h"
#include <QDate>
#include <functional>
#include <memory>

class TDetalheDataset;
class TResultadoProcura;

// The tables, columns and texts that tell one note kind from the other.
struct TTipoNotaFiscal {
    TTipoNotaISS tipo;
    QString tabelaItens;
    int posicaoItens;          // detail position of the items (their sequence counter)
    QString tabelaEntradas;    // empty: the kind has no entry-note links
    QStringList colunasEntrada;
    QStringList colunasItem;
    // item columns
    QString codServico, descServico, aliqISS, itemISS, itemTotal, codSeq, serieItem, numeroItem;
    // note columns
    QString serie, numero, dtEmissao, vlrTotal, vlrServico, vlrISS, baseSubst, baseCalc, issSubst, produto, codIBGE,
        complementar;
    QString alterarTransmitida, excluirTransmitida;   // the transmitted-note questions
};

// What the issued- and received-notes windows do alike, without widgets: the
// screen's values, the place of service, the item actions and the ISS split,
// the transmitted-note questions, the copy of the screen into the note, F9
// and F10. The record cycle (state, current note, actions, rights) is the
// record-editing logic's (TTemplateCadastro); this object is its screen. Each
// kind keeps its own checks, messages and box exits in its subclass.
// The second party (tomador) is the taker of an issued note and the issuer of
// a received one.
class TNotaFiscalControle : public TControleTela {
public:
    TNotaFiscalControle(TNotaFiscalBD &bd, const TTipoNotaFiscal &tipo, TSessao &sessao = SessaoPrograma());
    ~TNotaFiscalControle() override;

    // The window's detail tables replace the private ones (before any use).
    void UsaDetalhes(TDetalheDataset *entradas, TDetalheDataset *itens);
    const TTipoNotaFiscal &Tipo() const { return m_tipo; }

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
    TDetalheDataset *itens = nullptr;
    TDetalheDataset *entradas = nullptr;   // null when the kind has none

    bool FAlteraTransmitida = false;

    // ---- the window's side ----
    // Shows the item dialog; true on OK (item holds the values).
    std::function<bool(TItemNF &item, const QString &modo)> DialogoItem;
    std::function<void()> CadastroUnico;     // the main window's taxpayer register
    std::function<void(TFocoNF)> Foco;

    // ---- ITelaCadastro ----
    void LimpaTela() override;
    void MostraRegistro(int index) override;   // BuscarRegistros after the inherited part
    void EnviaRegistro() override;             // EnviarRegistros
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override { m_gravando = false; }
    std::optional<TRecusa> confereGravacao() override;   // the save checks
    // The note changed was stamped or outdated by a send since it was read.
    std::optional<TRecusa> confereTransmissao();
    void naoGravou() override { m_gravando = false; }
    void depoisDeGravar() override { m_gravando = false; }
    QStringList ColunasDoPrograma() override;

    // ---- operations ----
    void Novo();
    void LimpaCampos();
    void Busca_NF();
    virtual bool Busca_Prestador() = 0;
    virtual bool Busca_Tomador() = 0;
    bool AtualizaTipoAcao();          // false when the note is not being edited afterwards
    void verificaStatus();
    // The key on the screen is not the note's shown nor the one last looked
    // up: leaving a key box with a key already looked up (by its Tab, by the
    // check a click or a shortcut ran) looks nothing up again and keeps the
    // items typed.
    bool chaveNova() const;

    // Leaving a box: false when its check refused what it holds.
    virtual bool medCnpjCpfExit() = 0;
    virtual bool medCnpjCpf1Exit() = 0;
    virtual bool edNotaExit() = 0;
    bool edt_serieExit();
    bool ceCodIBGEExit();
    bool TotaisExit() {
        totNota = totServico + totProduto;
        return true;
    }
    void ceCodIBGEButtonClick();
    // The party searches: the search dialog (clients only, never the other
    // party), then the chosen row into the box and its exit.
    void ProcuraContribuinte();
    void ProcuraTomador();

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
    // (and, for F10, the same second party).
    bool NovaMesmoContribuinte(bool mantemTomador);

    TTelaNFEmitida Tela() const;
    TDadosObj *NotaAtual();

protected:
    struct TParte { QString razao, tipo, cidade; int codIBGE = 0; };
    std::optional<TParte> buscaCadastro(const QString &cnpj) const;
    // The row the search dialog confirmed, if any.
    TResultadoProcura *escolhido(const QString &tabela, const QString &condicao, const QVariantMap &params = {});
    void foco(TFocoNF f) { if (Foco) Foco(f); }
    // The same number in both parties: the message, the second party emptied.
    bool mesmaParte(const QString &mensagem);
    // The CNPJ/CPF check of the second party; false when it stops the exit.
    bool documentoTomador(bool &esvaziado);
    void zeraTotais();
    bool editando() { return FTipoAcao() == ta_Inserindo || FTipoAcao() == ta_Alterando; }
    TNotaFiscalBD &m_bd;
    // The tax situations, read at the note's first recalculation and kept
    // until another note is shown or a new one started.
    std::optional<TSituacoesISS> m_situacoes;

    // ---- what each kind says for itself ----
    virtual std::optional<TFalhaNF> VerificaGravacao(const TTelaNFEmitida &tela) = 0;
    // The stored note's protocol for the screen's key (AntesDeAlterar/Excluir).
    virtual std::optional<QString> ProtocoloTela() = 0;
    // The protocol to outdate when the note n is saved.
    virtual std::optional<QString> ProtocoloAoGravar(const TDadosObj &n) = 0;
    // Busca_NF: is the typed key complete, and the load of that note.
    virtual bool chaveCompleta() const;
    virtual bool consultaNota(qlonglong numero) = 0;
    // A key typed that has no note clears date, totals and items.
    virtual bool limpaNaoAchada(bool inserindo) const { (void)inserindo; return true; }
    // The kind's own columns when the screen goes into the note.
    virtual void enviaProprio(TDadosObj &n, bool inserindo) = 0;
    // A new item's key columns; a changed item's key columns.
    virtual void chaveItemNovo(QVariantMap &linha, const TItemNF &item) = 0;
    virtual void chaveItemAlterado(int linha, const TItemNF &item) = 0;
    // The place box keeps only its digits when left (issued notes).
    virtual bool reescreveLocal() const { return true; }

private:
    TTipoNotaFiscal m_tipo;
    std::unique_ptr<TDetalheDataset> m_itensProprios, m_entradasProprias;
    bool m_gravando = false;   // the note shown again after its save asks nothing
    QString m_chaveVista;   // the key of the note shown, or the one last looked up
    QString chaveDigitada() const;
    // The last description read for a code: the note shown again after its
    // save keeps it while its code is the same.
    struct TDescricaoLida {
        int codigo;
        QString texto;
    };
    std::optional<TDescricaoLida> m_fpsLida, m_cidadeLida;
    QString descricao(std::optional<TDescricaoLida> &lida, const QString &tabela, const QString &campoCodigo,
                      const QString &campoDescricao, int codigo);
};
