#pragma once
// Storage of user-designed reports: the report dictionary the designer's
// query builder reads (GRELTABELA, GRELCAMPO, GRELRELACIONAMENTO), rebuilt
// from the data dictionary, the numbering of folders and reports, and the
// import of a template file into GRELITEM.

#include "foundation/db/campos.h"
#include <QByteArray>
#include <QString>

class TConexao;
class TDicionarioClass;

inline constexpr int ModuloRelatorios = 6;

// The report data type name of a dictionary field type.
QString ConvTpCampoPadraoRB(TTypeCampo tipo);

// Rebuilds the report dictionary of the module and removes its reports in
// negative folders, in one transaction. On an error it rolls back, shows
// "Erro ao atualizar tabela de geracão de relatórios" with the error and
// returns false; the previous rows stay.
bool AtualizaDicionarioRelatorio(const TDicionarioClass &dic, TConexao *db = nullptr);

// Ids of a new folder and a new report, unique over the whole table even
// when several users create at once (the key counter hands each one out
// once and checks it against the table). The caller holds no transaction.
int ProximoIdPasta(const TDicionarioClass &dic, TConexao *db = nullptr);
int ProximoIdItem(const TDicionarioClass &dic, TConexao *db = nullptr);

// The characters before the last "."; "" when there is none.
QString RetiraExtensao(const QString &nomeArquivo);

// Stores a template as a new report of folder pasta, named nome, and returns
// its id. A failed insert rolls its own work back and raises; a transaction
// the caller holds is never committed here.
int ImportaRelatorio(const QByteArray &modelo, int pasta, const QString &nome, const TDicionarioClass &dic,
                     TConexao *db = nullptr);
