#pragma once
#include "consultarel.h"
#include <QDate>
#include <QString>

class TConexao;

// The delivery receipts: one taxpayer-month's receipt of a protocol and the
// accountant's collective receipt of a month. Only official protocols
// count; the queries bind every value.
namespace Recibos {

inline const QString MsgSemDadosContribuinte = QStringLiteral("Não existem dados para esse contribuinte!");
inline const QString MsgSemDadosColetivo = QStringLiteral("Não existem dados para serem apresentados.");
inline const QString MsgDesatualizado =
    QStringLiteral("As informações desta declaração sofreram alterações após a transmissão.\r"
                   "Para visualizar o protocolo desta transmissão acesse o site ");

inline const QString TituloRecibo =
    QStringLiteral("RECIBO DE ENTREGA DA DECLARAÇÃO MENSAL E ANUAL DE SERVIÇOS - ZENVO");
inline const QString TituloColetivo = QStringLiteral("RECIBO DE ENTREGA SIMPLIFICADO DA ZENVO");

inline const QString SemPrestados = QStringLiteral("CONTRIBUINTE DECLAROU NÃO TER PRESTADO SERVIÇOS NO MÊS.");
inline const QString SemEmitidos = QStringLiteral("NÃO CONSTAM INFORMAÇÕES SOBRE DOCUMENTOS FISCAIS EMITIDOS.");
inline const QString SemTomados = QStringLiteral("CONTRIBUINTE DECLAROU NÃO TER TOMADO SERVIÇOS NO MÊS.");
inline const QString SemRecebidos = QStringLiteral("NÃO CONSTAM INFORMAÇÕES SOBRE DOCUMENTOS FISCAIS RECEBIDOS.");
inline const QString EmissorNfse = QStringLiteral(" - [ Declarante Emissor de NFSE ]");
inline const QString SemInformacoes = QStringLiteral("SEM INFORMAÇÕES.");
inline const QString NaoCadastrado = QStringLiteral("CONTRIBUINTE NAO CADASTRADO");

// ---- individual receipt ----

// The taxpayer's official protocols, oldest delivery first.
TConsultaRel ConsultaProtocolos(const QString &cnpjCpf);

// The grid row the receipt is printed for.
struct TCriterioRecibo {
    QString CnpjCpf;     // digits
    int Ano = 0;
    int Mes = 0;
    QString Protocolo;
};
TConsultaRel ConsultaDeclarante(const TCriterioRecibo &c);
TConsultaRel ConsultaEmitidas(const TCriterioRecibo &c);
TConsultaRel ConsultaRecebidas(const TCriterioRecibo &c);
TConsultaRel ConsultaContador();
TConsultaRel ConsultaSemMovimento(const TCriterioRecibo &c);
TConsultaRel ConsultaAnual(const TCriterioRecibo &c);

// Everything one receipt prints.
struct TDadosRecibo {
    TCriterioRecibo Criterio;
    TLinhaRel Declarante;          // empty when the protocol row is gone
    TLinhaRel Emitidas, Recebidas; // one summary row each
    TLinhaRel Contador;            // empty without an accountant row
    TLinhaRel SemMovimento;        // empty without a no-movement row
    QList<TLinhaRel> Anual;
};
TDadosRecibo LeRecibo(const TCriterioRecibo &c, TConexao *db = nullptr);

// "Março de 2024".
QString MesReferencia(int mes, int ano);
// "INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - 2023 )" for 2024.
QString TituloAnual(int ano);

// The text shown in place of a notes block; empty when the block has notes.
QString TextoEmitidas(const TDadosRecibo &d);
QString TextoRecebidas(const TDadosRecibo &d);

// ISS of the issued items by tax situation 10..19, and of received 21..25.
qint64 IssCst(const TLinhaRel &resumo, int cst);
// The ISS declared (issregras' one rule, from the tax-situation table's
// flags): issued notes' own ISS, received notes' withheld ISS.
qint64 IssDeclaradoEmitidas(const TLinhaRel &emitidas);
qint64 IssDeclaradoRecebidas(const TLinhaRel &recebidas);
// Received 21 and 22: withheld ISS due by substitution.
qint64 IssSubstituicao(const TLinhaRel &recebidas);

// ---- collective receipt ----

// The month's official, current protocols of registered taxpayers with
// their ISS declared: own ISS of issued notes, withheld ISS of received ones.
TConsultaRel ConsultaColetivo(int mes, int ano);
TConsultaRel ConsultaContadorColetivo();
// The no-movement declarations stamped with those same protocols.
TConsultaRel ConsultaSemMovimentoColetivo(int mes, int ano);

// Description of a no-movement row; empty when neither flag is "S".
QString DescricaoSemMovimento(const QString &semPrestados, const QString &semTomados);

struct TDadosColetivo {
    int Mes = 0, Ano = 0;
    QString MesReferencia;
    QList<TLinhaRel> Contadores;    // one empty row when the register is empty
    QList<TLinhaRel> Protocolos;
    QList<TLinhaRel> SemMovimento;
};
// False (nothing read beyond the protocols) when the month has none; a
// month outside 1..12 has none.
bool LeColetivo(int mes, int ano, TDadosColetivo &d, TConexao *db = nullptr);

} // namespace Recibos
