#pragma once

// Installs the windows the start-up uses: message boxes, the connection
// dialog, the splash window and the hint style.
void InstalaJanelasInicio();

// The wait window of a wait on the database that none of its callers
// announced (part of the above).
void InstalaEsperaBanco();
