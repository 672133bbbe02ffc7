#pragma once
// What the reading helper shares with the protected read.
#include "leituraprotegida.h"
#include <ibase.h>

// The read itself on an embedded Firebird attachment of the process (the
// helper's): read-only transaction, the engine's type check, the limits.
TLinhasLidas LeituraFirebirdAnexo(isc_db_handle anexo, const QString &positional, const QList<QVariant> &valores,
                                  int primeiras);
[[noreturn]] void LeituraTempoEsgotado();
