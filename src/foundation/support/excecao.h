#pragma once
#include <QString>
#include <QStringList>
#include <exception>

// The program's exceptions. Each one records the call stack where it was
// thrown, for the error log.
class Exception : public std::exception {
public:
    explicit Exception(const QString &message, const QString &className = QStringLiteral("Exception"));
    const char *what() const noexcept override { return m_what.constData(); }
    QString Message() const { return m_message; }
    QString ClassName() const { return m_class; }
    const QStringList &Stack() const { return m_stack; }
private:
    QString m_message;
    QString m_class;
    QByteArray m_what;
    QStringList m_stack;
};

// Work the user stopped himself (a search, a report, a restore, a read),
// thrown out to whoever started it, which undoes what the work did. Its
// message says what stopped; the handlers show it as information, not as an
// error, and record nothing.
class ETarefaCancelada : public Exception {
public:
    explicit ETarefaCancelada(const QString &mensagem = QStringLiteral("Operação cancelada pelo usuário."))
        : Exception(mensagem, QStringLiteral("ETarefaCancelada")) {}
};

// True for work the user stopped (an ETarefaCancelada).
bool CanceladaPeloUsuario(const std::exception &e);

// A database error; Code is the engine's error number when known. When the
// message is a Portuguese line in place of the engine's own text, TextoMotor
// keeps that text for the error log: the user never reads it.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const QString &message, int code = 0, const QString &textoMotor = QString())
        : Exception(message, QStringLiteral("EDatabaseError")), Code(code), TextoMotor(textoMotor) {}
    int Code;
    QString TextoMotor;
protected:
    // A database error of a layer above, named as itself in the log.
    EDatabaseError(const QString &message, const QString &className, const QString &textoMotor)
        : Exception(message, className), Code(0), TextoMotor(textoMotor) {}
};

// A silent abort: handlers end the operation without showing anything.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted"), QStringLiteral("EAbort")) {}
};

// Raises a silent abort.
[[noreturn]] void Abort();

// The current call stack as text lines (glibc backtrace, symbolised where possible).
QStringList captureStack(int skip = 1);
