/*
 * Builds the program's exceptions. The constructor keeps the message both as text and as UTF-8
 * bytes, so what() returns a pointer that lives as long as the exception. It also records the
 * stack through glibc backtrace, demangling each C++ symbol it can. CanceladaPeloUsuario tells a
 * user-cancelled task from the others by its dynamic type.
 */
#include "excecao.h"
#include <execinfo.h>
#include <cxxabi.h>
#include <cstdlib>

Exception::Exception(const QString &message, const QString &className)
    : m_message(message), m_class(className), m_what(message.toUtf8()), m_stack(captureStack(2)) {}

void Abort() { throw EAbort(); }

bool CanceladaPeloUsuario(const std::exception &e) {
    return dynamic_cast<const ETarefaCancelada *>(&e) != nullptr;
}

QStringList captureStack(int skip) {
    void *frames[48];
    const int n = backtrace(frames, 48);
    char **syms = backtrace_symbols(frames, n);
    QStringList r;
    for (int i = skip; i < n && syms; ++i) {
        QString line = QString::fromLocal8Bit(syms[i]);
        // "binary(mangled+0x1f) [0x...]" -> demangle the symbol part
        const int open = line.indexOf('('), plus = line.indexOf('+', open);
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            char *dem = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
            if (status == 0 && dem) {
                line = QString::fromLatin1(dem) + line.mid(plus);
                std::free(dem);
            }
        }
        r << line;
    }
    std::free(syms);
    return r;
}
