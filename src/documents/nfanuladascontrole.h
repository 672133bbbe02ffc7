#pragma once
#include "nfanuladasbd.h"
#include "nfanuladasregras.h"
#include "cadastrounicoregras.h"
#include "controletela.h"
#include <QDate>
#include <functional>
#include <memory>

// What the cancelled and lost notes' window does, without its widgets: the
// screen's values, the look-ups when a box is left, the transmitted-note
// questions, the save checks and the copy of the screen into the row. The
// record cycle is the record-editing logic's; this object is its screen.
class TNFAnuladasControle : public TControleTela {
public:
    explicit TNFAnuladasControle(TNFAnuladasBD &bd, TSessao &sessao = SessaoPrograma());
    ~TNFAnuladasControle() override;

    // ---- screen ----
    QString contribuinte, razaoSocial;
    TTipoPessoa pessoa = TTipoPessoa::Juridica;
    QString serie, numero;
    QDate cancelamento = QDate::currentDate();
    bool extraviada = false;
    QString observacao;

    bool FAlteraTransmitida = false;
    // The window's caption for the name shown.
    QString Caption() const;

    std::function<void(TFocoNFA)> Foco;
    TNFAnuladasBD &BD() { return m_bd; }
    TNFA_DADOS *NotaAtual();

    // ---- ITelaCadastro ----
    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void antesDeGravar() override;   // the save checks; EAbort when one fails
    // Inside the save's transaction: the row was stamped since it was read.
    std::optional<TRecusa> confereGravacao() override;

    // ---- operations ----
    void Novo();
    void Busca_NF();
    bool medCnpjCpfExit();
    // Date calendar dropped down: a shown note goes to editing.
    void ColocaAlteracao();
    void ceTomRecButtonClick();
    bool Gravar();
    bool Excluir();
    // The range option: false (with its message) when the note is not typed.
    bool PodeCancelarIntervalo();

private:
    void foco(TFocoNFA f) { if (Foco) Foco(f); }
    TNFAnuladasBD &m_bd;
};
