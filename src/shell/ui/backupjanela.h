#pragma once

// The backup's file dialogs and progress window, and the main window's
// "Criar Backup" / "Restaurar Backup" operations (which also turn on the
// exit's backup offer).
void RegistraJanelasBackup();

// The main window was asked to close while a backup or restore runs: its
// wait window comes forward saying to wait for the end ("Cancelar" stays
// offered by the restore's).
void AvisaFechamentoDuranteBackup();
