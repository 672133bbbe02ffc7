#include "testmain.h"
#include <QGuiApplication>

// Widget-free tests that lay out and draw text (the reports): fonts need a
// GUI application, offscreen, but no window.
int main(int argc, char **argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    return executaTestes<QGuiApplication>(argc, argv);
}
