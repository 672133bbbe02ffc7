#pragma once
// The dictionary, tables and rows the record and search tests share.
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include <QStringList>

namespace testrecords {
const TDicionarioBase &Dic();
void CriaTabelas(TConexao &db, const QStringList &tabelas, bool notNull);
int Conta(TConexao &db, const QString &sqlCount);
ScriptedPrompt &Prompt();
void InsereCadastro(TConexao &db, const QString &cnpj, const QString &razao, const QString &tipo = "EMC");
} // namespace testrecords
