#pragma once
#include "shell/consultacontribuinte.h"
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class TCAD_DADOS;
class TConexao;
class TDadosList;
class TDetalheDataset;

namespace msgCad {
extern const QString ObrigTipo, ObrigNumero, ObrigRazao, ObrigCodMunicipio, ObrigInscricao, UmaPrincipal,
    EmailInvalido, EmailSinais, ClienteDiverso, ExteriorSoEFM, CPFInvalido, CNPJInvalido, MunicipioNaoCadastrado,
    CNAEExiste, TemDeclaracaoAnual;
}

// Person type: not stored, follows from the number's length
// (Formats::TipoPessoaPorNumero; a partner is never foreign).
using TTipoPessoa = ConsultaContribuinte::TTipoPessoa;
QString RotuloNumero(TTipoPessoa t);             // "CNPJ:", "CPF:", "DUNS NUMBER:"

// Entries of the register-type list.
struct TItemTipoCadastro {
    QString legenda;
    QString valor;
};
// The six entries; the list keeps the last three when EMPRESA's CNPJ is the
// organisation's (setting), else the first three.
QList<TItemTipoCadastro> TodosTiposCadastro(const QString &municipio);
QList<TItemTipoCadastro> ListaTiposCadastro(const QString &cnpjOrganizacao, const QString &municipio,
                                            TConexao *db = nullptr);
// The same from the per-user settings (key "CadastroUnico": "CNPJOrganizacao"
// and "Municipio", both empty by default: the default three entries).
namespace ConfigCadastro {
inline const QString Chave = QStringLiteral("CadastroUnico");
inline const QString CNPJOrganizacao = QStringLiteral("CNPJOrganizacao");
inline const QString Municipio = QStringLiteral("Municipio");
}
QList<TItemTipoCadastro> ListaTiposCadastroConfigurada(TConexao *db = nullptr);
// The partner tab belongs to parties of the municipality.
bool AbaSocioVisivel(const QString &tipoCadastro);

// The state of a registered city (CIDADE.UF_SIGLA), or none.
std::optional<QString> UFCidade(const QString &codigo, TConexao *db = nullptr);

// True when the number is PARAMETROS.PRT_CLIENTESDIVERSO.
bool EhClienteDiverso(const QString &numero, TConexao *db = nullptr);

// Leaving the number box.
enum class TSaidaNumero { Existente, ClienteDiversoEMC, CPFInvalido, CNPJInvalido, Novo };
TSaidaNumero AvaliaNumeroCadastro(const QString &numero, const QString &tipoCadastro, TTipoPessoa pessoa,
                                  bool existe, bool clienteDiverso);

// A partner's or accountant's number: the question to ask, or empty when it passes.
QString VerificaDocumento(TTipoPessoa pessoa, const QString &numero);

// What the save checks read from the screen.
struct TTelaCadastro {
    QString tipo;             // CAD_TIPOCADASTRO value
    QString numero;           // digits
    QString razaoSocial;
    int atividadesPrincipais = 0;
    QString email;
    QString codIBGE;          // the box's text
    TTipoPessoa pessoa = TTipoPessoa::Fisica;
    QString inscMunicipal;
};
enum class TFocoCad { Nenhum, Tipo, Numero, Razao, Atividades, Email, CodIBGE, InscMunicipal };
enum class TTipoMensagem { Aviso, Informacao };
struct TFalhaCadastro {
    QString mensagem;
    TTipoMensagem tipo = TTipoMensagem::Aviso;
    TFocoCad foco = TFocoCad::Nenhum;
};
// The save checks in their order, ending with the registration number of a client.
std::optional<TFalhaCadastro> VerificaGravacaoCadastro(const TTelaCadastro &tela, TConexao *db = nullptr);

// The activity grid of the party on the screen (its visible rows; "Principal"
// is "S" or "N").
bool ExisteAtividade(const TDetalheDataset &ativ, const QString &codigo);
int QtdAtivPrincipais(const TDetalheDataset &ativ);
// The row an activity picked from the service list adds: the first one is the main one.
QVariantMap NovaAtividade(const TDetalheDataset &ativ, const QString &numero, const QString &codigo,
                          const QString &descricao);
// Each activity of a loaded party shows its description from the service list.
void DescreveAtividades(const TDadosList &ativ, TConexao *db = nullptr);
// A detail grid holds a row typed for a party other than numero.
bool TemLinhaDeOutroNumero(const TDetalheDataset &d, const QString &numero);

// A party with yearly economic rows is not deleted (the rows would be orphans).
std::optional<QString> VerificaExclusaoCadastro(const QString &numero, TConexao *db = nullptr);
// Deleting the party: refused while it has yearly rows (the message; the
// party reads as loaded again), else its partner and activity rows are
// marked to go with it.
std::optional<QString> PreparaExclusaoCadastro(TCAD_DADOS &cad, TConexao *db = nullptr);
