#pragma once

// Installs the windows the start-up uses: message boxes, the connection
// dialog, the splash window and the hint style.
void InstalaJanelasInicio();
