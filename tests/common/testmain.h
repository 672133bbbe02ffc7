#pragma once
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "testdb.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <firebird/Interface.h>
#include <string>

// The race checker leaves out what the embedded engine does inside
// (tsan.supp) only while the engine stays loaded, and the Firebird client
// unloads it whenever its last attachment ends.
inline void mantemMotorFirebird() {
    const char *plugins = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
        Firebird::IConfigManager::DIR_PLUGINS);
    if (plugins) dlopen((std::string(plugins) + "/libEngine12.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}
#endif

// Runs every test of the program under one application object of type App.
// Message boxes are answered by a script unless a test installs its own. The
// whole run gets its own program folder and XDG folders, so nothing is
// written beside the binaries or in the user's home.
template <class App>
int executaTestes(int argc, char **argv) {
#if defined(__SANITIZE_THREAD__)
    mantemMotorFirebird();
#endif
    QTemporaryDir pasta(QDir::tempPath() + "/vardorun-XXXXXX");
    if (!pasta.isValid()) {
        std::fprintf(stderr, "Não foi possível criar a pasta temporária dos testes: %s\n",
                     qPrintable(pasta.errorString()));
        return 2;
    }
    for (const char *var : {"VARDO_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString p = QDir(pasta.path()).filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    }
    // The runtime folder must be private to the user, as the temporary folder is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta.path()));
    App app(argc, argv);
    setPrompt(std::make_shared<ScriptedPrompt>());
    testdb::vigiaTransacoes();
    // A job's call handed back that nothing waits for fails instead of hanging.
    TTrabalhador::VigiaChamador(60000);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
