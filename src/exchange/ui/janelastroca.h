#pragma once
#include <QString>
#include <functional>

class QWidget;

// The exchange's windows, by class name, for the main window's actions. The
// caller passes its registry's function (the exchange does not depend on the
// shell): RegistraJanelasTroca(&RegistroJanelas::Registra).
using FabricaJanelaTroca = std::function<QWidget *(QWidget *principal)>;
void RegistraJanelasTroca(const std::function<void(const QString &, FabricaJanelaTroca)> &registra);
