#pragma once

// The backup's file dialogs and progress window, and the main window's
// "Criar Backup" / "Restaurar Backup" operations (which also turn on the
// exit's backup offer).
void RegistraJanelasBackup();
