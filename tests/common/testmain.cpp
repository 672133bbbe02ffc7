#include <gtest/gtest.h>
#include <QApplication>
#include "foundation/support/prompt.h"

// One QApplication (offscreen) for every test executable; message boxes are
// answered by a script unless a test installs its own.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setPrompt(std::make_shared<ScriptedPrompt>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
