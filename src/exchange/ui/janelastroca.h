#pragma once

// Registers the exchange's windows, by class name, for the main window's actions.
void RegistraJanelasTroca();
