#include "eventosscript.h"
#include "scriptrel.h"
#include "foundation/db/leituraprotegida.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

int LimiteScriptRelatorioMs = 30000;

namespace {
[[noreturn]] void erroScript(const QJSValue &erro, const QString &codigo) {
    throw ERelatorio(QStringLiteral("Erro no código do relatório (linha %1): %2\r\n%3")
                         .arg(erro.property(QStringLiteral("lineNumber")).toInt())
                         .arg(erro.toString(), codigo.left(200)));
}

const QString kModulo = QStringLiteral("módulo do relatório");
} // namespace

// ---- what the code reads of the report ----

QVariant TObjetoRelatorioScript::le(const std::function<QVariant()> &f) const {
    QVariant r;
    try {
        NaThreadDoRelatorio([&] { r = f(); });
    } catch (const Exception &e) {
        m_erro = std::current_exception();
        m_motor.throwError(e.Message());
    } catch (...) {
        m_erro = std::current_exception();
        m_motor.throwError(QStringLiteral("Erro ao ler os dados do relatório."));
    }
    return r;
}

QVariant TObjetoRelatorioScript::Campo(const QString &campo) const {
    return le([&] { return m_ctx.Valor(campo); });
}
QVariant TObjetoRelatorioScript::CampoVisao(const QString &visao, const QString &campo) const {
    return le([&] { return m_ctx.Valor(visao, campo); });
}
QVariant TObjetoRelatorioScript::Calculado(const QString &elemento) const {
    return le([&] { return m_ctx.Calculado(elemento); });
}
int TObjetoRelatorioScript::Pagina() const {
    return le([&] { return QVariant(m_ctx.Pagina()); }).toInt();
}

// ---- the code's thread ----

struct TEventosScript::Fio {
    std::mutex m;
    std::condition_variable cv;
    bool pronta = true;   // the work in flight is over
    // A call the code hands back to the report's thread, and its error.
    const std::function<void()> *pedido = nullptr;
    std::exception_ptr erroPedido;
    QAbstractEventDispatcher *eventos = nullptr;   // the report thread's, woken from here
    std::atomic<QJSEngine *> motorAtivo{nullptr};  // to interrupt it from elsewhere

    // Touched only on the code's thread (erroContexto read once the work is over).
    std::unique_ptr<QJSEngine> motor;
    std::unique_ptr<TObjetoRelatorioScript> objeto;
    QHash<QString, QJSValue> funcoes;
    std::exception_ptr erroContexto;

    QThread fio;
    QObject alvo;   // lives on the code's thread: the work is queued to it

    Fio() {
        alvo.moveToThread(&fio);
        fio.start();
        QMetaObject::invokeMethod(&alvo, [this] {
            DefineEncaminhadorScript([this](const std::function<void()> &f) { devolve(f); });
        }, Qt::QueuedConnection);
    }
    ~Fio() {
        // The engine's values go on the thread they were made on.
        QMetaObject::invokeMethod(&alvo, [this] {
            funcoes.clear();
            motorAtivo = nullptr;
            motor.reset();
            objeto.reset();
            DefineEncaminhadorScript(nullptr);
        }, Qt::BlockingQueuedConnection);
        fio.quit();
        fio.wait();
    }

    void acorda(QAbstractEventDispatcher *e) {
        cv.notify_all();
        if (e) e->wakeUp();
    }

    // The work goes to the code's thread; its end wakes the report's.
    void poe(std::function<void()> tarefa) {
        {
            std::lock_guard l(m);
            pronta = false;
        }
        QMetaObject::invokeMethod(&alvo, [this, tarefa = std::move(tarefa)] {
            tarefa();
            QAbstractEventDispatcher *e;
            {
                std::lock_guard l(m);
                pronta = true;
                e = eventos;
            }
            acorda(e);
        }, Qt::QueuedConnection);
    }

    // On the code's thread: f runs on the report's thread, which waits in vigiado.
    void devolve(const std::function<void()> &f) {
        QAbstractEventDispatcher *e;
        {
            std::lock_guard l(m);
            pedido = &f;
            erroPedido = nullptr;
            e = eventos;
        }
        acorda(e);
        std::exception_ptr erro;
        {
            std::unique_lock l(m);
            cv.wait(l, [this] { return !pedido; });
            erro = std::exchange(erroPedido, nullptr);
        }
        if (erro) std::rethrow_exception(erro);
    }

    // On the report's thread: runs the call handed back, if there is one.
    bool atende(std::unique_lock<std::mutex> &l) {
        if (!pedido) return false;
        const std::function<void()> *f = pedido;
        l.unlock();
        std::exception_ptr erro;
        try {
            (*f)();
        } catch (...) {
            erro = std::current_exception();
        }
        l.lock();
        erroPedido = erro;
        pedido = nullptr;
        cv.notify_all();
        return true;
    }

    // On the code's thread: the event body as a function, made once.
    QJSValue chama(const QString &corpo, const QString &parametros, const QJSValueList &args) {
        auto it = funcoes.find(corpo);
        if (it == funcoes.end()) {
            const QJSValue f = motor->evaluate(QStringLiteral("(function(%1) {\n%2\n})").arg(parametros, corpo));
            if (f.isError()) erroScript(f, corpo);
            it = funcoes.insert(corpo, f);
        }
        const QJSValue r = it->call(args);
        if (r.isError()) erroScript(r, corpo);
        return r;
    }
};

// The report's thread waits for the code handling its events, so the wait
// window can be pressed: a cancel, or the time limit, interrupts the engine
// and the run stops with a message. Until a modal window is up (the wait
// window shows itself after a moment) no user input is taken: nothing else
// may start while the report waits.
void TEventosScript::vigiado(const QString &evento, const std::function<void()> &f) {
    Fio &x = *d;
    std::exception_ptr erro;
    QAbstractEventDispatcher *eventos = QCoreApplication::instance() ? QAbstractEventDispatcher::instance() : nullptr;
    {
        std::lock_guard l(x.m);
        x.eventos = eventos;
    }
    x.poe([&f, &erro] {
        try {
            f();
        } catch (...) {
            erro = std::current_exception();
        }
    });
    QJSEngine *motor = x.motorAtivo;
    TLeituraCancelavel *escopo = TLeituraCancelavel::Atual();
    bool cancelou = false;
    bool porTempo = false;
    using relogio = std::chrono::steady_clock;
    const auto inicio = relogio::now();
    const auto limite = LimiteScriptRelatorioMs > 0 ? inicio + std::chrono::milliseconds(LimiteScriptRelatorioMs)
                                                    : relogio::time_point::max();
    // Checked after every wake: a cancel or the time limit interrupts the
    // engine, which then ends the code (a call handed back ends first).
    auto interrompe = [&](bool &motivo) {
        if (motivo) return;
        motivo = true;
        if (motor) motor->setInterrupted(true);
    };
    std::unique_ptr<QTimer> ronda;
    std::unique_lock l(x.m);
    for (;;) {
        if (x.atende(l)) continue;
        if (x.pronta) break;
        if (!cancelou && escopo && escopo->Cancelada()) interrompe(cancelou);
        const auto agora = relogio::now();
        if (!porTempo && agora >= limite) interrompe(porTempo);
        // Short code ends here without touching the events.
        if (!eventos || agora - inicio < std::chrono::milliseconds(50)) {
            x.cv.wait_until(l, std::min(agora + std::chrono::milliseconds(50), limite),
                            [&] { return x.pronta || x.pedido; });
            continue;
        }
        l.unlock();
        if (!ronda) {
            // The time limit, and a cancel sent from another thread, come
            // with no event.
            ronda = std::make_unique<QTimer>();
            ronda->start(200);
        }
        const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        QCoreApplication::processEvents((gui && QGuiApplication::modalWindow() ? QEventLoop::AllEvents
                                                                              : QEventLoop::ExcludeUserInputEvents) |
                                        QEventLoop::WaitForMoreEvents);
        l.lock();
    }
    l.unlock();
    if (cancelou || (escopo && escopo->Cancelada())) {
        if (motor) motor->setInterrupted(false);
        throw ERelatorioCancelado(m_relatorio, evento);
    }
    if (porTempo) {
        if (motor) motor->setInterrupted(false);
        const int segundos = qMax(1, (LimiteScriptRelatorioMs + 999) / 1000);
        throw ERelatorio(QStringLiteral("O código do relatório \"%1\" passou do tempo limite de %2 segundo%3 no evento "
                                        "%4 e foi interrompido.")
                             .arg(m_relatorio)
                             .arg(segundos)
                             .arg(segundos > 1 ? QStringLiteral("s") : QString(), evento));
    }
    if (x.erroContexto) std::rethrow_exception(std::exchange(x.erroContexto, nullptr));
    if (erro) std::rethrow_exception(erro);
}

TEventosScript::TEventosScript(const TContextoRelatorio &ctx, const QString &modulo)
    : d(std::make_unique<Fio>()), m_relatorio(ctx.Relatorio().Nome) {
    Fio &x = *d;
    vigiado(kModulo, [&] {
        x.motor = CriaMotorScript();
        x.objeto = std::make_unique<TObjetoRelatorioScript>(ctx, *x.motor, x.erroContexto);
        QJSEngine::setObjectOwnership(x.objeto.get(), QJSEngine::CppOwnership);
        x.motor->globalObject().setProperty(QStringLiteral("Relatorio"), x.motor->newQObject(x.objeto.get()));
        const QJSValue r = x.motor->evaluate(QStringLiteral(
            "function Campo(c) { return Relatorio.Campo(c); }\n"
            "function CampoVisao(v, c) { return Relatorio.CampoVisao(v, c); }\n"
            "function Calculado(e) { return Relatorio.Calculado(e); }\n"
            "function Pagina() { return Relatorio.Pagina(); }\n"));
        if (r.isError()) erroScript(r, QString());
        x.motorAtivo = x.motor.get();
    });
    if (!modulo.trimmed().isEmpty()) vigiado(kModulo, [&] {
        const QJSValue m = x.motor->evaluate(modulo);
        if (m.isError()) erroScript(m, modulo);
    });
}

TEventosScript::~TEventosScript() = default;

bool TEventosScript::Visivel(const QString &corpo, const QString &evento) {
    bool visivel = true;
    vigiado(evento, [&] {
        const QJSValue r = d->chama(corpo, QString(), {});
        visivel = r.isUndefined() || r.toBool();
    });
    return visivel;
}

QString TEventosScript::Texto(const QString &corpo, const QString &texto, const QString &evento) {
    QString resultado = texto;
    vigiado(evento, [&] {
        const QJSValue r = d->chama(corpo, QStringLiteral("Texto"), {QJSValue(texto)});
        if (!r.isUndefined()) resultado = r.toString();
    });
    return resultado;
}
