#pragma once
// A wait for a row another session holds has a bound of its own, per
// connection: a clerk who left a transaction open must not hold another's
// save for as long as that lasts. Not the stalled-server watch: the server
// answers all along.
#include <ibase.h>

// The bound's default, and the connection parameter that changes it.
inline constexpr int EsperaTravaPadraoMs = 5000;
inline constexpr const char *ChaveEsperaTrava = "espera_trava_ms";

// Firebird: the Qt driver starts its transactions with the client library's
// defaults (wait for ever). Each attachment registered here has the
// transactions it starts so given a lock timeout of the seconds given
// (at least 1); 0 forgets the attachment.
void DefineEsperaTravaFirebird(isc_db_handle anexo, int segundos);
