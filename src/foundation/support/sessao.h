#pragma once
#include "globais.h"
#include <QList>
#include <QString>

// Who is working and on what: the login's user and session row, the menu
// action that opened the window, the record a report runs for. The program
// keeps one (SessaoPrograma); the record-editing logic and the data-access
// objects are handed the one they serve, so tests can run several side by side.
struct TSessao {
    int CodUsuario = 0;
    // USUARIOSLOG's row of this login (0: none to close).
    int SeqSessao = 0;
    // The per-user settings file name, "CONFIGPR_<module>_<user>".
    QString ArquivoConfigUsuario;
    // The menu action last chosen: a register window opened by it keeps its rights.
    QString NomeAcao;

    // That file's name, or the user's default one before any login set it.
    QString ArquivoConfig() const;
};

// The running program's session, kept by the login and the main window.
TSessao &SessaoPrograma();
