#pragma once
#include "extrato.h"
#include "layoutsnotas.h"
#include "recibos.h"
#include "reports/motor/definicao.h"

// The layouts of the receipts, the statement, the register and expense
// reports and the payment slip, built on the report layer from the rows
// their windows read.
namespace LayoutsRel2 {

TRelatorio Recibo(const Recibos::TDadosRecibo &d, const TCabecalhoRel &cab);
TRelatorio Coletivo(const Recibos::TDadosColetivo &d, const TCabecalhoRel &cab);
TRelatorio Extrato(const Extrato::TDados &d, const TCabecalhoRel &cab);
TRelatorio Despesas(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab);
TRelatorio Contribuinte(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab);
TRelatorio TomadorPrestador(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab);
TRelatorio Relacao(const QList<TLinhaRel> &linhas, const QString &tiposListados, const TCabecalhoRel &cab);
// The slip: A4, 6.35 mm margins; the typeable line in its groups and the
// bar code of the row's digits as they come.
TRelatorio Boleto(const TLinhaRel &boleto);

// Rows as an in-memory view (the columns every row names).
TVisaoDados Visao(const QString &nome, const QList<TLinhaRel> &linhas, const QString &mestre = QString());

} // namespace LayoutsRel2
