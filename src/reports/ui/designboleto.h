#pragma once
#include "reports/dmboleto.h"

class QWidget;

// The slip module's dialogs on screen: the template list, the designer
// shown modally on RELBOLETO and the file dialog.
TDialogosBoleto DialogosBoleto(QWidget *pai);
