#pragma once
#include "controletela.h"
#include "nfentradabd.h"
#include "shell/consultacontribuinte.h"
#include <QDate>
#include <functional>
#include <memory>
#include <optional>

class TDetalheDataset;

namespace msgNFE {
extern const QString ObrigContribuinte, ObrigServico, ServicoNaoCadastrado, DescBensLonga, DescServicosLonga;
}

// Where a failed check or a refused box puts the focus.
enum class TFocoNFE { Nenhum, Contribuinte, Serie, Numero, Emissao, Servico };

// What the save checks read from the screen.
struct TTelaNFEntrada {
    QString contribuinte;   // taxpayer box (digits)
    QString serie;
    QString numero;         // number box text
    QDate emissao;
    QString fpsCodigo;      // service-code box text
    int itens = 0;          // visible item rows
};
struct TFalhaNFE {
    int verificacao = 0;    // 1..6 in the order they run
    QString mensagem;
    TFocoNFE foco = TFocoNFE::Nenhum;
    bool abreItem = false;  // no items: the item dialog opens
};
// The save checks in their order; the first failing one, or none. A service
// code that is not a whole number fails the service-code check.
std::optional<TFalhaNFE> VerificaGravacaoNFEntrada(const TTelaNFEntrada &tela);

// What the item dialog exchanges with its caller.
struct TItemNFEntrada {
    QString bens;           // NOI_DESCBENSOBJETOS
    QString servicos;       // NOI_DESCSERVICOS
    qint64 valor = 0;       // NOI_VLRESTIMADO, hundredths
};
// The dialog's OK check: texts that fit their columns.
std::optional<QString> VerificaItemNFEntrada(const TItemNFEntrada &item);

// The entry-notes window without its widgets: the screen's values, the look-up
// of the typed note, the item actions and their sum, the save checks, the copy
// of the screen into the note, F10. The record cycle is the record-editing
// logic's (TTemplateCadastro); this object is its screen.
class TNFEntradaControle : public TControleTela {
public:
    using TTipoPessoa = ConsultaContribuinte::TTipoPessoa;

    explicit TNFEntradaControle(TNFEntradaBD &bd);
    ~TNFEntradaControle() override;

    static const QStringList ColunasItem;   // the item table's columns; the first three are shown

    TNFEntradaBD &BD() { return m_bd; }
    // The window's item table replaces the private one (before any use).
    void UsaItens(TDetalheDataset *d);
    TNEO_DADOS *NotaAtual();

    // ---- screen ----
    QString contribuinte, razaoPrestador;
    TTipoPessoa pessoa = TTipoPessoa::Juridica;
    QString serie, numero;
    QDate emissao = QDate::currentDate();
    QString fpsCodigo, fpsDescricao;
    QString codContabil;
    qint64 vlrEstimado = 0;   // hundredths
    TDetalheDataset *itens = nullptr;

    // ---- the window's side ----
    // Shows the item dialog; true on OK (item holds the values).
    std::function<bool(TItemNFEntrada &item)> DialogoItem;
    std::function<void()> CadastroServico;   // the main window's service-code register
    std::function<void(TFocoNFE)> Foco;

    TTelaNFEntrada Tela() const;

    // ---- ITelaCadastro ----
    void LimpaTela() override;
    void MostraRegistro(int index) override;   // BuscarRegistros after the inherited part
    void EnviaRegistro() override;             // EnviarRegistros
    void ExcluirRegistroDetalhe() override;
    void antesDeGravar() override;             // the save checks; EAbort when one fails

    // ---- operations ----
    void FormShow();
    void Novo();
    void LimpaCampos();
    void verificaStatus();
    void BuscaNF();
    bool AtualizaTipoAcao();   // false when the note is not being edited afterwards

    // Leaving a box: false when its check refused what it holds.
    bool medCnpjCpfExit();
    bool edSerieExit();
    bool edNotaExit() { return edSerieExit(); }
    bool ceCadPrestServExit();
    void ceContribEmisButtonClick();
    void ceCadPrestServButtonClick();

    // Item actions on the visible row.
    void InserirItem();
    void AlterarItem(int linha);
    void ExcluirItem(int linha);
    void SomaVlrEstimado();
    // F10: the shown note's taxpayer and series for the next number.
    void InserirMesmaSerie();

    // The save; true when saved.
    bool Gravar();
    // Deletes the shown note with its items; true when it is gone.
    bool Excluir();

private:
    void foco(TFocoNFE f) { if (Foco) Foco(f); }
    TNFEntradaBD &m_bd;
    std::unique_ptr<TDetalheDataset> m_itensProprios;
};
