#pragma once
// Race-checker builds only. The checker leaves out what the embedded engine
// does inside (tsan.supp) only while the engine stays mapped, and ends the
// process when a library of that list goes away. The Firebird client unloads
// the engine once no attachment has used it for about a minute; kept mapped,
// it comes back shut down and refuses every later attachment ("connection
// shutdown"). So a process that uses the engine keeps it mapped and holds
// one attachment of its own to a scratch file until its end.
#include <QString>

// Keeps the engine mapped when the client unloads it (at the process's end).
// After the client's root is fixed.
void mantemMotorMapeado();
// Once per process, after the engine's first use: pasta holds the scratch
// file. A failure is said on stderr; the tests then fail on their own.
void seguraMotorFirebird(const QString &pasta);
// Detaches that attachment: before the process's end, where the client's
// shutdown would otherwise wait for it.
void soltaMotorFirebird();
