#pragma once
#include "foundation/conexao.h"
#include "foundation/query.h"
#include <QString>
#include <QVariant>

// The tables these tests touch, made the way the schema step types them.
namespace esquema {
void CriaTabelas(TConexao &c);
void exec(TConexao &c, const QString &sql, const QVariantList &valores = {});
qlonglong conta(TConexao &c, const QString &sqlCount, const QVariantList &valores = {});
QVariant valor(TConexao &c, const QString &sql, const QVariantList &valores = {});
} // namespace esquema
