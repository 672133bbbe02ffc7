#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include "foundation/support/rotinas.h"

class TConexao;

namespace msgCod {
extern const QString UFNaoCadastrada, CamposAmarelos, Obrigatorio, VinculadoBairro, VinculadoCidade;
}


// A service-list rate as its box shows it or the user types it: a shown rate
// has thousands dots, a typed dot is a decimal comma. Throws Exception
// "'texto' não é um valor válido" when it is no number.
double LeAliquota(const QString &texto);

// The first empty field of (name, text) pairs in order, as the message
// "Obrigatório o preenchimento do campo:\r" + name; nullopt when all are filled.
std::optional<QPair<int, QString>> PrimeiroCampoVazio(const QList<QPair<QString, QString>> &campos);

// Delete checks of the cities and states registers: the message, or nullopt.
// The neighbourhood table is optional; without it nothing refers to a city.
std::optional<QString> VerificaExclusaoCidade(int codigo, TConexao *db = nullptr);
std::optional<QString> VerificaExclusaoUF(const QString &sigla, TConexao *db = nullptr);

// The description of a code register's row (table and columns are the
// system's own names); nullopt when no row has the code.
std::optional<QString> DescricaoCodigo(const QString &tabela, const QString &campoCodigo, const QString &campoDescricao,
                                       const QVariant &codigo, TConexao *db = nullptr);

// The name of the city with that IBGE code (digits); nullopt when none.
std::optional<QString> NomeCidade(const QString &codigo, TConexao *db = nullptr);
