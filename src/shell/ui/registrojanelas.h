#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Windows by class name. Each library registers its windows from a function
// that main() calls explicitly (static libraries would drop self-registration):
//   RegistroJanelas::Registra("TfrmCadUF", [](QWidget *principal) { return new TfrmCadUF; });
// A factory returns a new top-level widget; the main window decides how it is
// shown (single MDI child through CriaForm, a new child each time, or modal).
namespace RegistroJanelas {

using Fabrica = std::function<QWidget *(QWidget *principal)>;
// Operations that are not windows (backup, restore): run with the main window.
using Operacao = std::function<void(QWidget *principal)>;

void Registra(const QString &classe, Fabrica fabrica);
void RegistraOperacao(const QString &nome, Operacao op);
bool Registrada(const QString &classe);
QStringList Classes();
// A new window of the class, or null when it is not registered.
QWidget *Cria(const QString &classe, QWidget *principal);
// Runs a registered operation; false when none is registered.
bool Executa(const QString &nome, QWidget *principal);
// Forgets every registration (tests).
void Limpa();

} // namespace RegistroJanelas
