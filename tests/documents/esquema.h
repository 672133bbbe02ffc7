#pragma once
#include "foundation/conexao.h"
#include "foundation/dicionario.h"
#include "foundation/query.h"
#include <QString>
#include <QVariant>

// The tables these tests touch, made the way the schema step types them.
namespace esquema {
// The built-in dictionary the tests use.
const TDicionarioClass &Dicionario();
// Tables as the schema step creates them from the dictionary.
void CriaTabelas(TConexao &c, const QStringList &tabelas);
// Every table the documents touch.
void CriaTabelas(TConexao &c);
void exec(TConexao &c, const QString &sql, const QVariantList &valores = {});
qlonglong conta(TConexao &c, const QString &sqlCount, const QVariantList &valores = {});
QVariant valor(TConexao &c, const QString &sql, const QVariantList &valores = {});

// A taxpayer and a taker with valid check digits.
inline const QString CONTRIB = QStringLiteral("11222333000181");
inline const QString TOMADOR = QStringLiteral("52998224725");
// A protocol row of CONTRIB's March 2026.
void insereProtocolo(TConexao &c, const QString &protocolo, const QVariant &atualizado);
} // namespace esquema
