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

// Report code runs on a thread of its own, while the report waits on its
// thread handling events (the wait window's "Cancelar" stays alive). What
// the code calls that needs the report's thread (its connection, the
// paginator, the prompt) goes back there through NaThreadDoRelatorio: on the
// code's thread it hands f over and waits for it; anywhere else it just
// calls f. An exception of f comes out of the call as it was thrown.
using TEncaminhadorScript = std::function<void(const std::function<void()> &)>;
void DefineEncaminhadorScript(TEncaminhadorScript encaminhador);   // for the calling thread
void NaThreadDoRelatorio(const std::function<void()> &f);
