#pragma once
#include <QString>

// The embedded engine runs inside each process that attaches to a file, and
// one file is shared between processes (the program's and the reading
// helper's) only in the engine's SuperClassic mode: the program's own
// connections use it too.

// The embedded engine's configuration for the process: a private root
// (FIREBIRD) naming the shared mode and the page cache, and the system
// engine's plugins, messages and character sets. Before the first
// attachment; later calls do nothing. false: no engine found to configure.
// The root goes when the process ends, also by SIGTERM or SIGINT where the
// program keeps no handler of its own (the engine shut down in order
// first; see the .cpp); a root left by a process killed outright goes at
// the next start.
bool ConfiguraMotorFirebirdEmbutido();
// While the engine shuts down for such a signal, the calling thread waits
// for the process's end (at most 30 s) instead of reporting a lost database.
void AguardaFimPorSinal();
// This process's root (empty: none made).
QString RaizMotorFirebirdPropria();
// Removes from pasta the roots of this user whose process is gone; a live
// process's root, or one made by an older version, is left alone.
void ApagaRaizesAbandonadas(const QString &pasta);
