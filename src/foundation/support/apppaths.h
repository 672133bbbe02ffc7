#pragma once
#include <QIODevice>
#include <QString>

class QFile;

// Every path of the program comes from here. The base folder is the
// executable's folder when writable, else $XDG_DATA_HOME/vardomensal;
// VARDO_HOME overrides both.
class AppPaths {
public:
    static QString base();                         // program folder, no trailing separator
    static QString file(const QString &name);      // <base>/<name>
    static QString folder(const QString &name);    // <base>/<name>, created when missing
    static QString userConfigDir();                // $XDG_CONFIG_HOME/vardomensal, created
    static QString executableName();               // program file name without folder/extension
    static void setBaseForTests(const QString &dir); // empty = back to the normal rule
    static QString userDataFolder();               // $XDG_DATA_HOME/vardomensal (not created)
    // From now on the base is the per-user folder (the program folder could not be written).
    static void useUserDataFolder();
    // Opens a file that may hold private data (logs, traces): created owner-only
    // (0600), and an existing one made so.
    static bool openPrivate(QFile &f, QIODevice::OpenMode mode);
};
