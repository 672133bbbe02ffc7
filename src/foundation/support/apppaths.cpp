/*
 * Resolves every program path from a base folder chosen anew on each call. The order is an
 * override, then VARDO_HOME, then the executable's folder if it is writable, then the per-user
 * data folder. base, file and folder all go through computeBase, so a change to the override or
 * the environment affects later calls. base and folder create missing directories; file does not.
 */
#include "apppaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Set by useUserDataFolder or setBaseForTests; empty means the normal rule applies.
static QString g_override;

static QString computeBase() {
    if (!g_override.isEmpty()) return g_override;
    const QString env = qEnvironmentVariable("VARDO_HOME");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    // Without a QCoreApplication the executable's folder is skipped.
    QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!exeDir.isEmpty()) {
        QFileInfo fi(exeDir);
        if (fi.isDir() && fi.isWritable()) return QDir::cleanPath(exeDir);
    }
    return AppPaths::userDataFolder();
}

QString AppPaths::userDataFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(data + "/vardomensal");
}

void AppPaths::useUserDataFolder() { g_override = userDataFolder(); }

// Made when missing: a folder that is there costs one look, not a failed
// creation and a look (a send asks for its folders once per taxpayer).
static void garantePasta(const QString &p) {
    // A failed mkpath is ignored; callers get the path either way.
    if (!QFileInfo(p).isDir()) QDir().mkpath(p);
}

QString AppPaths::base() {
    const QString b = computeBase();
    garantePasta(b);
    return b;
}

QString AppPaths::file(const QString &name) { return QDir(base()).filePath(name); }

QString AppPaths::folder(const QString &name) {
    const QString p = QDir(base()).filePath(name);
    garantePasta(p);
    return p;
}

QString AppPaths::userConfigDir() {
    QString cfg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (cfg.isEmpty()) cfg = QDir::homePath() + "/.config";
    const QString p = QDir::cleanPath(cfg + "/vardomensal");
    QDir().mkpath(p);
    return p;
}

QString AppPaths::executableName() {
    // Fixed fallback for use before a QCoreApplication exists.
    if (!QCoreApplication::instance()) return QStringLiteral("vardomensal");
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void AppPaths::setBaseForTests(const QString &dir) { g_override = dir; }

bool AppPaths::openPrivate(QFile &f, QIODevice::OpenMode mode) {
    const QFileDevice::Permissions dono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!f.open(mode, dono)) return false;
    const QFileDevice::Permissions outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // open's permissions apply only when it creates the file, so an existing file with group or
    // other bits is narrowed to 0600 here.
    if (f.permissions() & outros) f.setPermissions(dono);
    return true;
}
