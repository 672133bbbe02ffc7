/*
 * Builds and runs guarded UPDATE and DELETE statements, and an existence check, for a row
 * described by a TLinhaLida. The WHERE clause matches each key column through a parameter named
 * with a _CHAVE suffix. Each read column is matched through a condition from
 * SqlTemplate::CondicaoLido, with a parameter named with an _ANTERIOR suffix. When a write touches
 * no row, a COUNT(*) on the key alone tells whether the row changed or is gone, and
 * ERegistroAlterado carries that answer. The conditions and the parameter bindings are built in
 * separate loops, so both must make the same LidoVazio choice for every column.
 */
#include "gravacaoguardada.h"
#include "dadosobj.h"
#include "templatebd.h"
#include "foundation/db/query.h"
#include "foundation/schema/dicionariobase.h"

const QString MsgRegistro::JaAlterado = MsgTemplate::JaAlterado;

ERegistroAlterado::ERegistroAlterado(bool existe)
    : Exception(existe ? MsgRegistro::JaAlterado : MsgRegistro::NaoExisteMais, QStringLiteral("ERegistroAlterado")),
      Existe(existe) {}

namespace {

// The key columns as ":<column>_CHAVE", so a write may change a key column too.
QString condicaoChave(const TLinhaLida &l) {
    QStringList c;
    // The suffix keeps key parameters apart from the SET parameters. A key column that is also in
    // novos binds :COL to the new value and :COL_CHAVE to the old key value.
    for (const auto &[coluna, valor] : l.Chave) c << coluna + QStringLiteral(" = :") + coluna + QStringLiteral("_CHAVE");
    return c.join(QStringLiteral(" AND "));
}

void vinculaChave(TQuery &q, const TLinhaLida &l) {
    for (const auto &[coluna, valor] : l.Chave) q.ParamByName(coluna + QStringLiteral("_CHAVE"), valor);
}

// The columns' types: the program's dictionary, or the built-in one before any is set.
const TDicionarioClass &dicionario() {
    if (const TDicionarioClass *d = DicionarioPadrao()) return *d;
    static const TDicionarioBase base;
    return base;
}

QString condicaoLidos(const TLinhaLida &l) {
    const TDicionarioClass &dic = dicionario();
    QString r;
    // A value that LidoVazio treats as empty gets a condition with no parameter. vinculaLidos must
    // make the same test with the same type and value, or the statement and its bindings disagree.
    for (const auto &[coluna, valor] : l.Lidos)
        r += QStringLiteral(" AND ") +
             SqlTemplate::CondicaoLido(dic, l.Tabela, coluna, SqlTemplate::LidoVazio(dic.GetTypeCampo(l.Tabela, coluna), valor),
                                       coluna + QStringLiteral("_ANTERIOR"));
    return r;
}

void vinculaLidos(TQuery &q, const TLinhaLida &l) {
    const TDicionarioClass &dic = dicionario();
    // Binds only the values that condicaoLidos gave a parameter to, using the same dictionary type
    // lookup for the same table and column.
    for (const auto &[coluna, valor] : l.Lidos)
        if (!SqlTemplate::LidoVazio(dic.GetTypeCampo(l.Tabela, coluna), valor))
            q.ParamByName(coluna + QStringLiteral("_ANTERIOR"), valor);
}

bool existe(TConexao &db, const TLinhaLida &l) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT COUNT(*) FROM ") + l.Tabela + QStringLiteral(" WHERE ") + condicaoChave(l));
    vinculaChave(q, l);
    q.Open();
    return q.Field(0).toInt() > 0;
}

void confere(TConexao &db, const TQuery &q, const TLinhaLida &l) {
    // Zero rows means the guard failed. The follow-up count uses only the key, so true means the
    // row is still there with other values and false means it was deleted.
    if (q.RowsAffected() == 0) throw ERegistroAlterado(existe(db, l));
}

} // namespace

void AlteraGuardado(TConexao &db, const TLinhaLida &l, const TValoresColunas &novos) {
    // With nothing changed, no statement runs, so there is also no check that the row still holds
    // what was read.
    if (novos.isEmpty()) return;
    QStringList sets;
    for (const auto &[coluna, valor] : novos) sets << coluna + QStringLiteral(" = :") + coluna;
    TQuery q(&db);
    q.SetText(QStringLiteral("UPDATE ") + l.Tabela + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + condicaoChave(l) + condicaoLidos(l));
    for (const auto &[coluna, valor] : novos) q.ParamByName(coluna, valor);
    vinculaChave(q, l);
    vinculaLidos(q, l);
    q.ExecSQL();
    // The check must run on the same connection, right after the write, while RowsAffected still
    // describes this statement.
    confere(db, q, l);
}

void ExcluiGuardado(TConexao &db, const TLinhaLida &l) {
    TQuery q(&db);
    q.SetText(QStringLiteral("DELETE FROM ") + l.Tabela + QStringLiteral(" WHERE ") + condicaoChave(l) + condicaoLidos(l));
    vinculaChave(q, l);
    vinculaLidos(q, l);
    q.ExecSQL();
    confere(db, q, l);
}

// Unlike the writes, this check uses only the key, so a row present with any values at all raises
// ERegistroAlterado(true).
void ExigeAusente(TConexao &db, const TLinhaLida &l) {
    if (existe(db, l)) throw ERegistroAlterado(true);
}
