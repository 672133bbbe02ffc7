#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QMdiArea;
class QMdiSubWindow;

// Windows by class name. Each library registers its windows from a function
// that main() calls explicitly (static libraries would drop self-registration):
//   RegistroJanelas::Registra("TfrmCadUF", [](QWidget *principal) { return new TfrmCadUF; });
// A factory returns a new top-level widget; the main window decides how it is
// shown (MDI child, single or new, or modal dialog).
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

// Opens a window of the class as an MDI child: with unica, a second request
// restores the existing window when minimised and brings it to the front.
// The child frees itself on close. Null when the class is not registered (the
// caller shows MsgJanelaIndisponivel). A failure while creating propagates
// after the cursor has been reset.
QMdiSubWindow *CriaForm(QMdiArea *area, const QString &classe, bool unica = true);
// The child window of that class, if any.
QMdiSubWindow *JanelaAberta(QMdiArea *area, const QString &classe);
