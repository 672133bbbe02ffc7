#pragma once
#include "foundation/records/templatebd.h"
#include <QVariant>
#include <functional>
#include <optional>

class TProcurarBD;
class TTemplateCadastro;

// How one code register behaves: its table and key, the fields its save
// checks in order (message name, column), and its captions.
struct TDefRegistroCodigo {
    QString classe;            // window class
    QString legenda;           // caption
    QString tabela;
    QString chave;             // key column
    bool chaveInteira = false;
    QString colunaLegenda;     // column shown in the caption ("---- [..]"), if any
    QString prefixoLegenda;    // caption with a record ("|::.. Cadastro de Cidades")
    enum Checagem { Nenhuma, CamposAmarelos, PorCampo, PorCampoInformacao } checagem = PorCampo;
    QList<QPair<QString, QString>> obrigatorios;
};
// The seven registers: TfrmCadCidade, TfrmCadUF, TfrmCadCNAE, TfrmCadCodigoPrestacaoServico,
// TfrmCadSituacaoTributaria, TfrmPlanoConta, TfrmCadContador.
const QList<TDefRegistroCodigo> &RegistrosCodigo();
const TDefRegistroCodigo *RegistroCodigo(const QString &classe);

// What a code register adds to the record-editing cycle (TTemplateCadastro),
// without its widgets: the record whose key is typed, the save checks, the
// register's own columns of a sent record, the delete checks and captions.
class TCadastroCodigoControle {
public:
    TCadastroCodigoControle(TTemplateCadastro &ctl, const TDefRegistroCodigo &def);

    const TDefRegistroCodigo &Def;

    // Caption with the record shown, or without one (null).
    QString Legenda(const TDadosObj *registro) const;

    // Leaving the key edit with texto. An integer key is reduced to its
    // digits without leading zeros (texto changes); without digits the
    // warning is shown. Then the record of that key is shown, or a new one starts.
    enum class TSaidaChave { Nada, Invalida, Achou, Novo };
    TSaidaChave SairChave(QString &texto);

    // The save checks; texto gives a column's text on the screen. False after
    // the message; coluna then names the empty field (empty: none in particular).
    bool VerificaCampos(const std::function<QString(const QString &coluna)> &texto, QString *coluna = nullptr) const;

    // Sends the screen (copiaTela fills the record, RegistroParaEnviar) and
    // then sets the register's own columns: the stored form of a new key, a
    // kept key when editing, upper-case states, trimmed texts, the
    // accountant's code 1 and number.
    void EnviaRegistro(const std::function<void()> &copiaTela);

    // Before a delete: false (after the message) when other rows use the record.
    bool AntesDeExcluir(const QString &chave) const;
    // The caption after a delete: the one without a record, or null (unchanged)
    // while a refused delete leaves a record whose caption shows it.
    std::optional<QString> LegendaAposExcluir() const;

    // The accountant's window loads its one row when shown.
    void CarregaUnico();

    // The accountant's CNPJ/CPF on leaving its box: the question to ask, or
    // empty (no number, valid digits, or the miscellaneous-clients number).
    static QString PerguntaCnpjCpf(bool juridica, const QString &numero, TConexao *db = nullptr);
    // The accountant's house number as stored: its digits, "0" without any.
    static QString NumeroEndereco(const QString &texto);

    // The name of the state with that abbreviation (direct look-up).
    static std::optional<QString> NomeUF(TProcurarBD &procura, const QString &sigla);

private:
    TTemplateCadastro &m_ctl;
    TTemplateBD &m_bd;
};
