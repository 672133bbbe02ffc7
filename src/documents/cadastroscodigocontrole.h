#pragma once
#include "foundation/templatebd.h"
#include <QVariantMap>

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

// What a code-register window does, without its widgets: the record whose
// key is typed, the save checks, the copy into the record and the delete checks.
class TCadastroCodigoControle {
public:
    TCadastroCodigoControle(TTemplateBD &bd, const TDefRegistroCodigo &def);

    const TDefRegistroCodigo &Def;
    QString chave;             // the key edit's text
    QVariantMap valores;       // the other columns' controls, by column
    QString legenda;
    TTipoAcao FTipoAcao = ta_Done;
    int FIndexDado = -1;
    int FNovaChave = 0;        // key proposed by Novo (key generator)

    void Novo(int novaChave);
    void LimpaTela();
    void BuscarRegistros(int index);
    // Leaving the key edit: the record with that key, or a new one.
    void SairChave();
    bool Gravar();
    void EnviarRegistros();
    bool Excluir();
    // The accountant's window loads its one row when shown.
    void CarregaUnico();

private:
    void mostraLegenda(bool comRegistro);
    TTemplateBD &m_bd;
};
