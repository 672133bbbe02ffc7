#include "testmain.h"
#include <QCoreApplication>

// The widget-free tests run without a display.
int main(int argc, char **argv) { return executaTestes<QCoreApplication>(argc, argv); }
