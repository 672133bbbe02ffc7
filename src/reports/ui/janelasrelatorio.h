#pragma once

// Registers the report windows the main window opens, by class name. A
// report's entry shows the not-available message until its window is built.
void RegistraJanelasRelatorio();
// The second group of report windows (called by RegistraJanelasRelatorio).
void RegistraJanelasRelatorio2();
// Each record window's "Relatórios" menu and report bar: its stored reports,
// the print-view dialog and the permission dialog, by its class name.
void InstalaRelatoriosCadastros();
