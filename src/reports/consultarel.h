#pragma once
#include "relnotas.h"
#include <QVariantMap>

class TConexao;

// A result row by column name (upper case; CHAR columns right-trimmed).
using TLinhaRel = QVariantMap;

// Runs a report's statement (text and bound values) on db (null: the main
// connection) and reads every row.
QList<TLinhaRel> LeLinhas(const TConsultaRel &c, TConexao *db = nullptr);

// Display rules the fixed reports share.
namespace FormatoRel {

// Amounts: Formats::MascaraValor; an empty value shows 0,00.
QString Valor(const QVariant &v);
// An amount in cents the same way.
QString Centavos(qint64 c);

// The statement's rule: CNPJ when longer than 11, CPF when longer than 9,
// otherwise "####.###.##".
QString NumeroExtrato(const QString &numero);
// A postal code under "00000-000" when not empty.
QString Cep(const QString &cep);
// Digits laid into a display pattern ('#' and '0' take the next digit);
// blank slots stay out, so a short number never shows filler.
QString Mascara(const QString &padrao, const QString &texto);

} // namespace FormatoRel
