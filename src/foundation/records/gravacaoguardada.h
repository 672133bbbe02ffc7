#pragma once
// Writes of rows kept outside the record objects (rights, report folders and
// items): only what the user changed is written, and only while the row still
// holds what was read. A write that finds the row changed or gone raises, so
// the transaction around it keeps nothing and the caller reloads.
#include "foundation/support/excecao.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TConexao;

using TValoresColunas = QList<QPair<QString, QVariant>>;

namespace MsgRegistro {
// The record cycle's own text, for a row changed by another user since it was read.
extern const QString JaAlterado;
inline const QString NaoExisteMais = QStringLiteral("Registro excluído por outro usuário");
}

// A guarded write matched no row: Existe tells whether the row is still there
// (changed since it was read) or gone (deleted by another user).
class ERegistroAlterado : public Exception {
public:
    explicit ERegistroAlterado(bool existe);
    bool Existe;
};

// A row as read: its table (a dictionary table), its key and the values read
// of the columns that guard a write of it.
struct TLinhaLida {
    QString Tabela;
    TValoresColunas Chave;
    TValoresColunas Lidos;
};

// UPDATE of the row's novos columns while it still holds every value read;
// none matched: ERegistroAlterado.
void AlteraGuardado(TConexao &db, const TLinhaLida &l, const TValoresColunas &novos);
// DELETE of the row while it still holds every value read; none matched: ERegistroAlterado.
void ExcluiGuardado(TConexao &db, const TLinhaLida &l);
// A row that must be absent still is (an insert of what was read missing);
// present: ERegistroAlterado.
void ExigeAusente(TConexao &db, const TLinhaLida &l);
