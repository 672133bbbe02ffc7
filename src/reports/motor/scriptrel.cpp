#include "scriptrel.h"
#include <QMutex>
#include <QVector>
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
thread_local TEncaminhadorScript g_encaminhador;
}

void DefineEncaminhadorScript(TEncaminhadorScript encaminhador) { g_encaminhador = std::move(encaminhador); }

void NaThreadDoRelatorio(const std::function<void()> &f) {
    if (g_encaminhador) g_encaminhador(f);
    else f();
}
