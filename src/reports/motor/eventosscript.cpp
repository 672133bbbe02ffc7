#include "eventosscript.h"
#include "scriptrel.h"
#include "foundation/db/leituraprotegida.h"
#include "foundation/support/tarefa.h"
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <atomic>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int LimiteScriptRelatorioMs = 30000;
int LimiteMemoriaScriptRelatorioMB = 512;

namespace {
// cabecalho: the lines put before the user's code (an event's function head).
// The user reads his own words: an error's message without the engine's
// English name for its kind ("Error:", "TypeError:").
[[noreturn]] void erroScript(const QJSValue &erro, const QString &codigo, int cabecalho = 0) {
    const QString mensagem = erro.property(QStringLiteral("message")).toString();
    throw ERelatorio(QStringLiteral("Erro no código do relatório (linha %1): %2\r\n%3")
                         .arg(std::max(1, erro.property(QStringLiteral("lineNumber")).toInt() - cabecalho))
                         .arg(mensagem.isEmpty() ? erro.toString() : mensagem, codigo.left(200)));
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

// A worker given up keeps its engine until the process ends, on purpose:
// what the engine takes on its own thread is no leak for the leak checker.
static void naoContaVazamentos() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

// The engine and what it made live on the worker, touched only there (the
// error of a read kept until the work is over). Code that ignores the
// engine's interrupt is given up with its worker: this state then goes
// with the process, never freed under it.
struct TEventosScript::Fio {
    TTrabalhador trabalhador{[] {
                                 naoContaVazamentos();
                                 DefineEncaminhadorScript(&TTrabalhador::NoChamador);
                             },
                             [] { DefineEncaminhadorScript(nullptr); }};
    std::atomic<QJSEngine *> motorAtivo{nullptr};   // to interrupt it from elsewhere
    std::unique_ptr<QJSEngine> motor;
    std::unique_ptr<TObjetoRelatorioScript> objeto;
    QHash<QString, QJSValue> funcoes;
    std::exception_ptr erroContexto;
    qint64 memoriaInicial = MemoriaResidente();

    // Never reached for a worker given up. The engine's values go on the
    // thread they were made on, which is idle by now.
    ~Fio() {
        trabalhador.Executa([this] {
            funcoes.clear();
            motorAtivo = nullptr;
            motor.reset();
            objeto.reset();
        }).wait();
    }

    // On the code's thread: the event body as a function, made once.
    QJSValue chama(const QString &corpo, const QString &parametros, const QJSValueList &args) {
        auto it = funcoes.find(corpo);
        if (it == funcoes.end()) {
            const QJSValue f = motor->evaluate(QStringLiteral("(function(%1) {\n%2\n})").arg(parametros, corpo));
            if (f.isError()) erroScript(f, corpo, 1);
            it = funcoes.insert(corpo, f);
        }
        const QJSValue r = it->call(args);
        if (r.isError()) erroScript(r, corpo, 1);
        return r;
    }
};

// The report's thread waits for the code in the job service's one wait, so
// the wait window can be pressed: a cancel, the time limit or the memory
// limit interrupts the engine and the run stops with a message. Code that
// is still running a moment later (a recursion that re-enters in its
// finally) is given up, never waited for. f runs on the worker and must
// hold nothing of the caller's: it may outlive this call.
template <class R>
R TEventosScript::vigiado(const QString &evento, std::function<R(Fio &)> f) {
    if (!d) throw ERelatorio(m_abandono);
    Fio &x = *d;
    std::future<R> futuro = x.trabalhador.Executa([&x, f = std::move(f)] { return f(x); });
    TLeituraCancelavel *escopo = TLeituraCancelavel::Atual();
    TCancelamento cancelamento;
    const auto alcance = cancelamento.Alcanca([&x] {
        if (QJSEngine *motor = x.motorAtivo) motor->setInterrupted(true);
    });
    TEspera espera;
    espera.Cancelamento = &cancelamento;
    if (escopo) espera.Cancelado = [escopo] { return escopo->Cancelada(); };
    espera.LimiteMs = LimiteScriptRelatorioMs;
    espera.LimiteMemoria = qint64(LimiteMemoriaScriptRelatorioMB) * 1024 * 1024;
    espera.MemoriaInicial = x.memoriaInicial;
    const TFimEspera fim = x.trabalhador.Aguarda(futuro, espera);
    if (fim == TFimEspera::Pronta) {
        if (x.erroContexto) std::rethrow_exception(std::exchange(x.erroContexto, nullptr));
        return futuro.get();
    }
    QString mensagem;
    if (fim == TFimEspera::Cancelada) {
        mensagem = ERelatorioCancelado(m_relatorio, evento).Message();
    } else if (fim == TFimEspera::Tempo) {
        const int segundos = qMax(1, (LimiteScriptRelatorioMs + 999) / 1000);
        mensagem = QStringLiteral("O código do relatório \"%1\" passou do tempo limite de %2 segundo%3 no evento "
                                  "%4 e foi interrompido.")
                       .arg(m_relatorio)
                       .arg(segundos)
                       .arg(segundos > 1 ? QStringLiteral("s") : QString(), evento);
    } else {
        mensagem = QStringLiteral("O código do relatório \"%1\" passou do limite de memória de %2 MB no evento %3 e "
                                  "foi interrompido.")
                       .arg(m_relatorio)
                       .arg(LimiteMemoriaScriptRelatorioMB)
                       .arg(evento);
    }
    if (x.trabalhador.Abandonado()) {
        (void)d.release();   // still in use over there
        m_abandono = mensagem;
    } else if (QJSEngine *motor = x.motorAtivo) {
        motor->setInterrupted(false);
    }
    if (fim == TFimEspera::Cancelada) throw ERelatorioCancelado(m_relatorio, evento);
    throw ERelatorio(mensagem);
}

TEventosScript::TEventosScript(const TContextoRelatorio &ctx, const QString &modulo)
    : d(std::make_unique<Fio>()), m_relatorio(ctx.Relatorio().Nome) {
    vigiado<void>(kModulo, [&ctx](Fio &x) {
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
    if (!modulo.trimmed().isEmpty()) vigiado<void>(kModulo, [modulo](Fio &x) {
        const QJSValue m = x.motor->evaluate(modulo);
        if (m.isError()) erroScript(m, modulo);
    });
}

TEventosScript::~TEventosScript() = default;

bool TEventosScript::Visivel(const QString &corpo, const QString &evento) {
    return vigiado<bool>(evento, [corpo](Fio &x) {
        const QJSValue r = x.chama(corpo, QString(), {});
        return r.isUndefined() || r.toBool();
    });
}

QString TEventosScript::Texto(const QString &corpo, const QString &texto, const QString &evento) {
    return vigiado<QString>(evento, [corpo, texto](Fio &x) {
        const QJSValue r = x.chama(corpo, QStringLiteral("Texto"), {QJSValue(texto)});
        return r.isUndefined() ? texto : r.toString();
    });
}
