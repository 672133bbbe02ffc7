#pragma once
#include <QString>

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
};
