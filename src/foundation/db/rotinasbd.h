#pragma once
#include "conexao.h"
#include "query.h"
#include "foundation/support/globais.h"
#include "campos.h"
#include <QStringList>
#include <functional>
#include <memory>

// Query and transaction routines. Every routine works on the main connection
// (GetDatabase()) unless a connection is passed.

// A new query on the given connection (the main one when null). The caller owns it.
std::unique_ptr<TQuery> CriaQuery(TConexao *db = nullptr);
void ConfigQuery(TQuery &q, TConexao *db = nullptr);

// Sets up a connection for one of the six engines (by name, any case).
void CriaConexao(TConexao &db, const QString &engineName, const QString &remoteDatabase, const QString &user,
                 const QString &password, const QString &extraParam);
// Copies the set-up of src into dst (not its name); reopens dst when it was open.
void ClonaConexao(const TConexao &src, TConexao &dst);

// Transactions with the guard warnings; misuse is warned about and carried on.
void IniciaTransacao();
void IniciaTransacao(TQuery &q);
void IniciaTransacao(TConexao &db);
void FinalizaTransacao(bool commit);
void FinalizaTransacao(TQuery &q, bool commit);
void FinalizaTransacao(TConexao &db, bool commit);

// The value as a parameter of a column of that type: a typed null when it is
// null or, for a column that is not text, blank. Throws Exception naming the
// column and the value when the value does not convert to the column's type.
QVariant ValorDoTipo(const QVariant &value, TTypeCampo type, const QString &column);
// A value converted to what a column of that type holds (null stays null for
// text and dates). Throws Exception naming the column and the value when it
// does not convert.
QVariant ConverteValorCampo(const QVariant &v, TTypeCampo tipo, const QString &nome);
// The dictionary the look-ups consult when none is given: the default
// dictionary, set with it.
const TTiposColuna *TiposColunaPadrao();
void SetTiposColunaPadrao(const TTiposColuna *t);
// The column's type: the dictionary's (TiposColunaPadrao() when none is
// given), else the database catalogue's; false when neither knows the column.
bool TipoColuna(TConexao &db, const QString &table, const QString &column, TTypeCampo &type,
                const TTiposColuna *dic = nullptr);

// Column = value conditions joined by AND; names must be plain identifiers,
// values are bound as the column's type (never spliced into the text), and
// a value a column cannot hold matches nothing.
using TCondicoesCampo = QList<QPair<QString, QVariant>>;

// True when a row of table has field = value and every extra condition.
bool ExisteRegistro(const QString &table, const QString &field, const QVariant &value, TConexao *db = nullptr,
                    const TCondicoesCampo &extra = {});
// Max + 1 (1 when none or <= 0); negative: Min - 1 (-1 when none or > 0),
// over the rows that meet the conditions.
int GeraProximoCodigo(const QString &table, const QString &field, const TCondicoesCampo &condicoes = {},
                      bool negative = false, TConexao *db = nullptr);
// Stores a row under the next code of field (GeraProximoCodigo; negative:
// the next provisional code below the lowest): insere runs the insert with
// the code it is given. When another user stored that code first, the row
// goes under a later one; returns the code stored. Each try is a savepoint
// when the caller holds the transaction. When every try finds its code
// taken, EDatabaseError with MsgChaveExiste (the engine's code kept).
int InsereComProximoCodigo(const QString &table, const QString &field, const std::function<void(int)> &insere,
                           const TCondicoesCampo &condicoes = {}, TConexao *db = nullptr, bool negative = false);
// A key another user already holds, in the program's words.
inline QString MsgChaveExiste(const QString &table) {
    return QStringLiteral("Chave já existe ( Tabela ") + table + QStringLiteral(" )");
}
// Appends "WHERE"/"AND" lines for the conditions to q and binds their
// values; false when a value cannot be held by its column (no row matches).
bool AplicaCondicoes(TQuery &q, TConexao &db, const QString &table, const TCondicoesCampo &condicoes,
                     bool primeiraCondicao = true);

// Table existence from a list read once per database and kept (not refreshed).
bool TabelaCriadaBanco(TConexao *db, const QString &table);
inline bool TabelaCriadaBanco(const QString &table) { return TabelaCriadaBanco(nullptr, table); }
// Empties the kept table list (the backup restore and the shutdown do it).
void LiberaListaTabelas();
// The table names: from the kept list (fromKeptList) or always from the database.
QStringList GetTabelasBanco(TConexao *db, bool fromKeptList = true);
// Column names of a table, always through the main connection.
QStringList GetFieldsInterno(const QString &table, TConexao *db = nullptr);
bool VerificaSeCampoExiste(const QString &table, const QString &field, TConexao *db = nullptr);

QString GetDataFormatada(TConexao *db = nullptr);
QString GetNomeModulo();
int GetStatusRegistro(const QString &text);
QString GetConvTabela(const QString &table);

// A table or column name that comes from outside must be a plain identifier.
bool IdentificadorValido(const QString &name);
void ExigeIdentificador(const QString &name);

// Runs a statement with parameters; a writing statement in its own
// transaction when asked.
class TQySistema {
public:
    TQySistema();
    ~TQySistema();
    void SetDatabase(TConexao *db);
    void SetLimpa();
    void SetSQL(const QString &text);
    void SetPar(const QString &name, const QVariant &value);
    TQuery &GetQy() { return m_q; }
    TQuery &Executa(const QString &statement = QString(), TConexao *db = nullptr, bool withTransaction = false);
    QString Texto() const { return m_texto; }
private:
    TQuery m_q;
    QString m_texto;
};
