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

// ---- the helper process ----
// The report's code runs in a helper process the program can end for good:
// killed on a cancel or at a limit, its memory capped by the system. What
// the code calls of the program (the report functions, the report's fields)
// comes back over the helper's socket as a call the program answers.
// A message is a 32-bit length and a QVariantList written by QDataStream;
// the first item is its kind.
namespace AjudanteScript {
enum Tipo { Avalia = 1, Evento, Nomes, Resposta, Chamada, Fim };
// A message longer than this ends the conversation: what the code hands the
// program (a call's arguments, a result) is bounded.
constexpr qint64 LimiteMensagem = 40LL * 1024 * 1024;
// false: the other side is gone, or broke the format or the limit.
bool Envia(int fd, const QVariantList &mensagem);
bool Recebe(int fd, QVariantList &mensagem);
// A value across the socket (undefined and null kept apart); functions and
// other engine-only values go as undefined.
QVariant Codifica(const QJSValue &v);
QJSValue Decodifica(QJSEngine &motor, const QVariant &v);
// The helper's side: answers the program on fd until it goes.
[[noreturn]] void Atende(int fd);
// The private argument that starts the program's helper, and its name.
inline const char *const Argumento = "--codigo-relatorio";
inline const char *const Executavel = "vardocodigo";
} // namespace AjudanteScript

// A report function that refused to build a result past its size limit
// says so here (on the thread it ran on), so the report's code stops as at
// the other limits, even if the code caught the error.
void SinalizaLimiteFuncaoScript(const QString &mensagem);
QString LimiteFuncaoScriptExcedido();   // the message, or empty; cleared

// A report function that failed on the database leaves its message and the
// engine's own text here (on the thread it ran on): if the code then stops
// with that error, the report's error carries the text to the error log.
void SinalizaTextoMotorScript(const QString &mensagem, const QString &textoMotor);
// The engine's text of the last such failure when its message is the one
// given, else empty; cleared either way.
QString TextoMotorScript(const QString &mensagem);
