#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "foundation/prompt.h"

// One QApplication (offscreen) for every test executable; message boxes are
// answered by a script unless a test installs its own. The whole run gets its
// own program folder and XDG folders, so nothing is written beside the
// binaries or in the user's home.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir pasta(QDir::tempPath() + "/vardorun-XXXXXX");
    if (!pasta.isValid()) {
        fprintf(stderr, "Não foi possível criar a pasta temporária dos testes: %s\n", qPrintable(pasta.errorString()));
        return 2;
    }
    for (const char *var : {"VARDO_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString p = QDir(pasta.path()).filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    }
    // The runtime folder must be private to the user, as the temporary folder is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta.path()));
    QApplication app(argc, argv);
    setPrompt(std::make_shared<ScriptedPrompt>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
