#pragma once
#include <QJSEngine>
#include <QString>
#include <functional>
#include <memory>

// Event code of user-designed reports runs in a script engine. The report
// functions are put into it by registrars: each subsystem adds its own once
// at start-up, and every engine made afterwards gets them all.
using TRegistradorScript = std::function<void(QJSEngine &)>;

void AdicionaRegistradorScript(const QString &nome, TRegistradorScript registrador);   // same name: replaced
void RemoveRegistradorScript(const QString &nome);
QStringList RegistradoresScript();

// A new engine with every registrar run on it.
std::unique_ptr<QJSEngine> CriaMotorScript();
