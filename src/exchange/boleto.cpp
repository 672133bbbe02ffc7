/*
 * Every call of the public GeraBoleto throws an Exception and imports nothing.
 */
#include "cityhallexchange.h"
#include "foundation/excecao.h"

void CityHallExchange::GeraBoleto(const QByteArray &, const QList<const TMemTable *> &) {
    throw Exception(QStringLiteral("importação do retorno ainda não disponível"));
}
