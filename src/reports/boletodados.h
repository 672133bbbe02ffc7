#pragma once
#include "consultarel.h"

class TConexao;

// The payment-slip window's look-ups and the slip's fields. The debit tables
// come from the city hall's own system and may be missing from a database:
// then there is simply no slip to show.
namespace BoletoDados {

inline const QString MsgInscricao = QStringLiteral("Inscrição do contribuinte não pode estar em branco");
inline const QString MsgMes = QStringLiteral("Mês do boleto não pode estar em branco");
inline const QString MsgAno = QStringLiteral("Ano do boleto não pode estar em branco");
inline const QString MsgSemBoleto = QStringLiteral("Não existe nenhum boleto para esse contribuinte nesse período!");

enum class TCampo { Nenhum, Inscricao, Mes, Ano };
struct TRecusa {
    QString Mensagem;
    TCampo Campo = TCampo::Nenhum;
    bool Recusado() const { return Campo != TCampo::Nenhum; }
};
// mes and ano 0: a blank box.
TRecusa Confere(const QString &cnpjCpf, int mes, int ano);

TConsultaRel ConsultaLancamentos(const QString &cnpjCpf, int mes, int ano);
TConsultaRel ConsultaMovReceber(const QString &cnpjCpf, int mes, int ano);
// The rows, or none when the table or one of the columns the look-up needs
// is not in the database.
QList<TLinhaRel> LeLancamentos(const QString &cnpjCpf, int mes, int ano, TConexao *db = nullptr);
QList<TLinhaRel> LeMovReceber(const QString &cnpjCpf, int mes, int ano, TConexao *db = nullptr);

// The slip's fields by the names the layout prints: the debit row's MRC_,
// CTA_ and CTB_ columns, the taxpayer as NOME, INSCRICAO, ENDERECO, BAIRRO,
// CIDADE, CEP, ESTADO, CNPJ, and the city hall's EMP_ columns and UF_SIGLA.
TLinhaRel MontaBoleto(const TLinhaRel &debito, const QString &cnpjCpf, TConexao *db = nullptr);

} // namespace BoletoDados
