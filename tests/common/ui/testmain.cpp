#include "testmain.h"
#include <QApplication>

// Window tests: one QApplication, offscreen unless the caller chose a platform.
int main(int argc, char **argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    return executaTestes<QApplication>(argc, argv);
}
