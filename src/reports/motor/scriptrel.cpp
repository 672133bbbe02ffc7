/*
 * Keeps a process-wide, mutex-guarded list of named registrars that run on every script engine
 * created here, plus per-thread hooks: a forwarder that carries work to the report's thread, and
 * one-shot messages that are cleared when read. The helper side serves a socket in a loop. It
 * installs stubs that send named calls back to the program and wait for the answer, evaluates
 * code, and runs event bodies, replying to each request with a Fim message. Values cross the
 * socket tagged as undefined, null or a plain value.
 */
#include "scriptrel.h"
#include "foundation/support/processoajudante.h"
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QJSValueIterator>
#include <QMutex>
#include <QVector>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {
QMutex &trava() {
    static QMutex m;
    return m;
}
QVector<std::pair<QString, TRegistradorScript>> &registradores() {
    static QVector<std::pair<QString, TRegistradorScript>> r;
    return r;
}
} // namespace

// A name already present keeps its place and takes the new registrar; otherwise it is appended, so
// registrars run in the order they were first added.
void AdicionaRegistradorScript(const QString &nome, TRegistradorScript registrador) {
    QMutexLocker l(&trava());
    for (auto &r : registradores())
        if (r.first == nome) {
            r.second = std::move(registrador);
            return;
        }
    registradores().append({nome, std::move(registrador)});
}

void RemoveRegistradorScript(const QString &nome) {
    QMutexLocker l(&trava());
    registradores().removeIf([&](const auto &r) { return r.first == nome; });
}

QStringList RegistradoresScript() {
    QMutexLocker l(&trava());
    QStringList n;
    for (const auto &r : registradores()) n << r.first;
    return n;
}

// The list is copied under the lock and the registrars run outside it, so a registrar that calls
// AdicionaRegistradorScript does not lock the non-recursive mutex twice.
std::unique_ptr<QJSEngine> CriaMotorScript() {
    auto motor = std::make_unique<QJSEngine>();
    motor->installExtensions(QJSEngine::ConsoleExtension);
    QVector<std::pair<QString, TRegistradorScript>> copia;
    {
        QMutexLocker l(&trava());
        copia = registradores();
    }
    for (const auto &r : copia) r.second(*motor);
    return motor;
}

namespace {
// Per thread: with no forwarder set, NaThreadDoRelatorio runs the function directly on the calling
// thread.
thread_local TEncaminhadorScript g_encaminhador;
}

void DefineEncaminhadorScript(TEncaminhadorScript encaminhador) { g_encaminhador = std::move(encaminhador); }

void NaThreadDoRelatorio(const std::function<void()> &f) {
    if (g_encaminhador) g_encaminhador(f);
    else f();
}

namespace {
thread_local QString g_limiteFuncao;
}

void SinalizaLimiteFuncaoScript(const QString &mensagem) { g_limiteFuncao = mensagem; }
// Reading clears the message, so a limit that was signalled is reported once.
QString LimiteFuncaoScriptExcedido() { return std::exchange(g_limiteFuncao, QString()); }

namespace {
thread_local QString g_mensagemMotor, g_textoMotor;
}

void SinalizaTextoMotorScript(const QString &mensagem, const QString &textoMotor) {
    g_mensagemMotor = mensagem;
    g_textoMotor = textoMotor;
}

// Both values are cleared on every read. The engine text comes back only when the caller's message
// matches the one signalled; otherwise the result is empty.
QString TextoMotorScript(const QString &mensagem) {
    const QString m = std::exchange(g_mensagemMotor, QString()), t = std::exchange(g_textoMotor, QString());
    return m == mensagem ? t : QString();
}

// ---- the helper's socket ----

namespace AjudanteScript {
namespace {
enum Natureza { Indefinido, Nulo, Valor };
} // namespace

bool Envia(int fd, const QVariantList &mensagem) { return EnviaMensagem(fd, mensagem, LimiteMensagem); }
bool Recebe(int fd, QVariantList &mensagem) { return RecebeMensagem(fd, mensagem, LimiteMensagem); }

// Functions, QObjects and errors cannot cross the socket and travel as undefined. For example,
// null becomes [Nulo] and 5 becomes [Valor, 5].
QVariant Codifica(const QJSValue &v) {
    if (v.isNull()) return QVariantList{int(Nulo)};
    if (v.isUndefined() || v.isCallable() || v.isQObject() || v.isError()) return QVariantList{int(Indefinido)};
    return QVariantList{int(Valor), v.toVariant()};
}

// Any list that is neither a two-element Valor nor one starting with Nulo decodes as undefined.
QJSValue Decodifica(QJSEngine &motor, const QVariant &v) {
    const QVariantList l = v.toList();
    if (l.size() == 2 && l[0].toInt() == Valor) return motor.toScriptValue(l[1]);
    if (!l.isEmpty() && l[0].toInt() == Nulo) return QJSValue(QJSValue::NullValue);
    return QJSValue();
}

namespace {
// The end of a run: its value, or its error as the program shows it. A
// thrown value that is no Error ("throw 1") is an error all the same: the
// engine gives its stack ("function:line:column:file") only for a throw.
QVariantList fim(const QJSValue &r, const QStringList &pilha = {}) {
    // Gives the failure flag, the message, the line and the full text.
    if (r.isError())
        return {int(Fim), false, r.property(QStringLiteral("message")).toString(),
                r.property(QStringLiteral("lineNumber")).toInt(), r.toString()};
    // For a throw of a non-Error, the line is the second colon-separated field of the first frame:
    // "f:3:7:file" gives 3.
    if (!pilha.isEmpty())
        return {int(Fim), false, r.toString(), pilha.first().split(QLatin1Char(':')).value(1).toInt(), r.toString()};
    return {int(Fim), true, Codifica(r)};
}

// Code run through evaluate, so that a throw is told from a value.
QVariantList avalia(QJSEngine &motor, const QString &codigo) {
    QStringList pilha;
    const QJSValue r = motor.evaluate(codigo, QString(), 1, &pilha);
    return fim(r, pilha);
}
} // namespace

// What the helper's code calls of the program: the call goes over the
// socket and the helper waits for the answer.
class TPonteAjudante : public QObject {
    Q_OBJECT
public:
    TPonteAjudante(QJSEngine &motor, int fd) : m_motor(motor), m_fd(fd) {}
    // The arguments are encoded one by one. A failed send or receive, or a reply that is not
    // Resposta, ends the helper. A reply marked as failed becomes a script error carrying the
    // program's message.
    Q_INVOKABLE QJSValue Chama(const QString &nome, const QJSValue &argumentos) {
        QVariantList args;
        const int n = argumentos.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i) args << Codifica(argumentos.property(quint32(i)));
        QVariantList r;
        if (!Envia(m_fd, {int(Chamada), nome, args}) || !Recebe(m_fd, r) || r.value(0).toInt() != Resposta)
            ::_exit(0);   // the program is gone or ended the conversation
        if (!r.value(1).toBool()) {
            m_motor.throwError(r.value(2).toString());
            return {};
        }
        return Decodifica(m_motor, r.value(2));
    }
private:
    QJSEngine &m_motor;
    int m_fd;
};

void Atende(int fd) {
    QJSEngine motor;
    motor.installExtensions(QJSEngine::ConsoleExtension);
    TPonteAjudante ponte(motor, fd);
    // Ownership stays with C++, so the engine never deletes ponte, which lives on this stack.
    QJSEngine::setObjectOwnership(&ponte, QJSEngine::CppOwnership);
    QJSValue global = motor.globalObject();
    const QJSValue chama = motor.newQObject(&ponte).property(QStringLiteral("Chama"));
    // An error of the program's side names the line of the code that called,
    // not this stub's.
    const QJSValue fabrica = motor.evaluate(QStringLiteral(R"((function(chama, nome) {
    return function() {
        try {
            return chama(nome, Array.prototype.slice.call(arguments));
        } catch (e) {
            if (e instanceof Error) {
                var quadros = String(e.stack).split('\n');
                for (var i = 0; i < quadros.length; ++i) {
                    if (quadros[i].indexOf('@vardo-funcoes:') >= 0) continue;
                    var linha = /:(\d+)$/.exec(quadros[i]);
                    if (linha) e.lineNumber = Number(linha[1]);
                    break;
                }
            }
            throw e;
        }
    };
}))"),
                                            QStringLiteral("vardo-funcoes"));
    // Event bodies are compiled once, keyed by their text.
    QHash<QString, QJSValue> funcoes;
    for (;;) {
        QVariantList m;
        // A lost or closed socket ends the helper.
        if (!Recebe(fd, m)) ::_exit(0);
        switch (m[0].toInt()) {
        case Nomes:
            // "Relatorio.Campo": a method of an object the code also sees.
            for (const QString &nome : m.value(1).toStringList()) {
                const QStringList partes = nome.split(QLatin1Char('.'));
                // The walk creates any missing objects along the path. For "Relatorio.Campo", it
                // creates Relatorio when it is not an object, then sets Campo to a stub.
                QJSValue dono = global;
                for (int i = 0; i + 1 < partes.size(); ++i) {
                    if (!dono.property(partes[i]).isObject()) dono.setProperty(partes[i], motor.newObject());
                    dono = dono.property(partes[i]);
                }
                // A top-level name that the global object already defines is kept rather than
                // replaced by a stub.
                if (dono.hasOwnProperty(partes.last()) && dono.strictlyEquals(global)) continue;
                dono.setProperty(partes.last(), fabrica.call({chama, nome}));
            }
            // The acknowledgement is a successful Fim carrying undefined.
            Envia(fd, {int(Fim), true, Codifica(QJSValue())});
            break;
        case Avalia:
            Envia(fd, avalia(motor, m.value(1).toString()));
            break;
        case Evento: {
            const QString corpo = m.value(1).toString();
            auto it = funcoes.find(corpo);
            if (it == funcoes.end()) {
                // The body is wrapped in a function whose parameter list comes from the message. A
                // compile error is answered and not cached, so the next call compiles the body
                // again.
                const QJSValue f = motor.evaluate(
                    QStringLiteral("(function(%1) {\n%2\n})").arg(m.value(2).toString(), corpo));
                if (f.isError()) {
                    Envia(fd, fim(f));
                    break;
                }
                it = funcoes.insert(corpo, f);
            }
            QJSValue args = motor.newArray();
            quint32 i = 0;
            for (const QVariant &a : m.value(3).toList()) args.setProperty(i++, Decodifica(motor, a));
            // The function and its arguments are stored as globals so the call runs through
            // evaluate, where a throw yields a stack for fim.
            global.setProperty(QStringLiteral("__vardoEvento"), *it);
            global.setProperty(QStringLiteral("__vardoArgumentos"), args);
            Envia(fd, avalia(motor, QStringLiteral("__vardoEvento.apply(null, __vardoArgumentos)")));
            break;
        }
        // A message of unknown kind ends the helper.
        default:
            ::_exit(0);
        }
    }
}
} // namespace AjudanteScript

#include "scriptrel.moc"
