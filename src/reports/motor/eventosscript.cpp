#include "eventosscript.h"
#include "scriptrel.h"
#include "foundation/support/processoajudante.h"
#include "foundation/db/cancelamentobd.h"
#include "foundation/support/tarefa.h"
#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QJSValueIterator>
#include <QMetaMethod>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

int LimiteScriptRelatorioMs = 30000;
int LimiteMemoriaScriptRelatorioMB = 512;

namespace {
// cabecalho: the lines put before the user's code (an event's function head).
// The user reads his own words: an error's message without the engine's
// English name for its kind ("Error:", "TypeError:").
// erro: the helper's end of a run that failed (message, line, whole text).
// An unfinished statement is found only at the function's closing line,
// after the user's last one: the error is on his last line.
[[noreturn]] void erroScript(const QVariantList &erro, const QString &codigo, int cabecalho = 0) {
    const QString mensagem = erro.value(2).toString();
    qsizetype fim = codigo.size();
    while (fim > 0 && codigo[fim - 1].isSpace()) --fim;
    const int linhas = int(QStringView(codigo).left(fim).count(u'\n')) + 1;
    // The engine's text of a report function's failure goes with it when
    // that failure is what stopped the code.
    const QString motor = TextoMotorScript(mensagem);
    throw ERelatorio(QStringLiteral("Erro no código do relatório (linha %1): %2\r\n%3")
                         .arg(std::clamp(erro.value(3).toInt() - cabecalho, 1, linhas))
                         .arg(mensagem.isEmpty() ? erro.value(4).toString() : mensagem, codigo.left(200)),
                     motor);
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

// ---- the code's helper ----

namespace {
// How a run on the helper ended short of its end.
struct TFimAjudante {
    TFimEspera motivo;   // Memoria: past a limit; Pronta: the helper ended by itself
    QString mensagem;    // a report function's refusal
};

QString caminhoAjudante() {
    return CaminhoAjudante(QString::fromLatin1(AjudanteScript::Executavel), QStringLiteral(VARDO_DIR_BINARIOS));
}
} // namespace

// The functions the code may call live in an engine of the program's own, on
// the worker, with the report's reads (they go on to the report's thread as
// before); the code itself runs in the helper, which the program kills on a
// cancel or at a limit: nothing of it stays running, its memory goes with it.
// The worker only talks to the helper, so it is never left behind.
struct TEventosScript::Fio {
    TTrabalhador trabalhador{[] { DefineEncaminhadorScript(&TTrabalhador::NoChamador); },
                             [] { DefineEncaminhadorScript(nullptr); }};
    std::unique_ptr<QJSEngine> motor;
    std::unique_ptr<TObjetoRelatorioScript> objeto;
    std::exception_ptr erroContexto;
    qint64 memoriaInicial = MemoriaResidente();
    std::atomic<pid_t> pid{0};   // to kill it from elsewhere; reaped only at the end
    int fd = -1;
    qint64 memoriaAjudante = 0;   // the helper's own at its start
    std::atomic<bool> perdido{false};   // killed or gone: no more runs

    ~Fio() {
        trabalhador.Executa([this] {
            encerra();
            motor.reset();
            objeto.reset();
        }).wait();
    }

    void encerra() {
        if (fd >= 0) ::close(std::exchange(fd, -1));
        if (const pid_t p = pid) {
            ::kill(p, SIGKILL);
            while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {}
            pid = 0;
        }
    }

    void mata() {
        perdido = true;
        if (const pid_t p = pid) ::kill(p, SIGKILL);
    }

    // On the worker: the helper started, given the names the code may call.
    void inicia() {
        const QByteArray caminho = QFile::encodeName(caminhoAjudante());
        const pid_t p = IniciaAjudante(caminho,
                                       {AjudanteScript::Argumento, QByteArray::number(LimiteMemoriaScriptRelatorioMB),
                                        QByteArray::number(qint64(::getpid()))},
                                       fd);
        if (!p)
            throw ERelatorio(QStringLiteral("Não foi possível iniciar o programa que executa o código do relatório "
                                            "(%1). Verifique a instalação do sistema.")
                                 .arg(QFile::decodeName(caminho)));
        pid = p;
        conversa({int(AjudanteScript::Nomes), nomes()});
        memoriaAjudante = MemoriaResidenteDe(p);
    }

    // What of the program's engine the code may call: its functions and
    // the report object's methods.
    QStringList nomes() const {
        QStringList r;
        QJSValueIterator it(motor->globalObject());
        while (it.hasNext()) {
            it.next();
            if (it.value().isCallable()) r << it.name();
        }
        const QMetaObject &mo = TObjetoRelatorioScript::staticMetaObject;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            if (mo.method(i).methodType() == QMetaMethod::Method)
                r << QStringLiteral("Relatorio.") + QString::fromLatin1(mo.method(i).name());
        return r;
    }

    // On the worker: one of the program's functions for the code.
    QVariantList chamada(const QString &nome, const QVariantList &args) {
        QJSValue dono = motor->globalObject();
        QJSValue f = dono;
        for (const QString &parte : nome.split(QLatin1Char('.'))) {
            dono = f;
            f = f.property(parte);
        }
        if (!f.isCallable())
            return {int(AjudanteScript::Resposta), false, QStringLiteral("%1 não é uma função.").arg(nome)};
        QJSValueList a;
        for (const QVariant &v : args) a << AjudanteScript::Decodifica(*motor, v);
        const QJSValue r = dono.strictlyEquals(motor->globalObject()) ? f.call(a) : f.callWithInstance(dono, a);
        if (QString limite = LimiteFuncaoScriptExcedido(); !limite.isEmpty()) {
            mata();
            throw TFimAjudante{TFimEspera::Memoria, limite};
        }
        if (r.isError())
            return {int(AjudanteScript::Resposta), false, r.property(QStringLiteral("message")).toString()};
        return {int(AjudanteScript::Resposta), true, AjudanteScript::Codifica(r)};
    }

    // On the worker: a request to the helper, its calls answered and its
    // memory watched until it ends; the end's message.
    QVariantList conversa(const QVariantList &pedido) {
        (void)TextoMotorScript(QString());   // of an earlier run, which its code caught
        if (perdido || fd < 0 || !AjudanteScript::Envia(fd, pedido)) return perde();
        const qint64 limite = qint64(LimiteMemoriaScriptRelatorioMB) * 1024 * 1024;
        using relogio = std::chrono::steady_clock;
        auto proximaMedida = relogio::now();
        for (;;) {
            // Measured every few moments, also while the code keeps calling.
            if (limite > 0 && relogio::now() >= proximaMedida) {
                proximaMedida = relogio::now() + std::chrono::milliseconds(20);
                if (MemoriaResidenteDe(pid) - memoriaAjudante > limite) {
                    mata();
                    throw TFimAjudante{TFimEspera::Memoria, {}};
                }
            }
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 20);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) continue;
            QVariantList m;
            if (n < 0 || !AjudanteScript::Recebe(fd, m)) return perde();
            if (m[0].toInt() == AjudanteScript::Fim) return m;
            if (m[0].toInt() != AjudanteScript::Chamada) return perde();
            if (!AjudanteScript::Envia(fd, chamada(m.value(1).toString(), m.value(2).toList()))) return perde();
        }
    }

    [[noreturn]] QVariantList perde() {
        mata();
        throw TFimAjudante{TFimEspera::Pronta, {}};
    }

    // The value of a run that ended well; its error stops the report.
    QJSValue valor(const QVariantList &fim, const QString &codigo, int cabecalho) {
        if (!fim.value(1).toBool()) erroScript(fim, codigo, cabecalho);
        return AjudanteScript::Decodifica(*motor, fim.value(2));
    }
};

// The report's thread waits for the code in the job service's one wait, so
// the wait window can be pressed: a cancel or the time limit kills the
// helper, and the run stops with a message; so does the helper's memory
// past the limit (watched while it runs) and a report function that would
// build a result past its size. Every later event repeats the message. f
// runs on the worker and must hold nothing of the caller's: it may outlive
// this call.
template <class R>
R TEventosScript::vigiado(const QString &evento, std::function<R(Fio &)> f, int limiteMs, bool cancelavel) {
    if (!d || !m_abandono.isEmpty()) throw ERelatorio(m_abandono);
    Fio &x = *d;
    std::future<R> futuro = x.trabalhador.Executa([&x, f = std::move(f)] { return f(x); });
    TCancelamento cancelamento;
    const auto alcance = cancelamento.Alcanca([&x] { x.mata(); });
    TEspera espera;
    espera.Cancelamento = &cancelamento;
    TCancelamento::Alcance segue;   // the report's own cancel reaches this one
    if (cancelavel) segue = TLeituraCancelavel::Segue(cancelamento);
    espera.LimiteMs = limiteMs;
    espera.LimiteMemoria = qint64(LimiteMemoriaScriptRelatorioMB) * 1024 * 1024;
    espera.MemoriaInicial = x.memoriaInicial;
    TFimEspera fim = x.trabalhador.Aguarda(futuro, espera);
    QString mensagem;
    if (fim == TFimEspera::Pronta) {
        try {
            if (x.erroContexto) std::rethrow_exception(std::exchange(x.erroContexto, nullptr));
            return futuro.get();
        } catch (const TFimAjudante &e) {
            fim = e.motivo;
            if (!e.mensagem.isEmpty())
                mensagem = QStringLiteral("O código do relatório \"%1\" foi interrompido no evento %2: %3.")
                               .arg(m_relatorio, evento, e.mensagem);
        }
    }
    if (!mensagem.isEmpty()) {
    } else if (fim == TFimEspera::Cancelada) {
        mensagem = RelatorioCancelado(m_relatorio, evento).Message();
    } else if (fim == TFimEspera::Tempo) {
        const int segundos = qMax(1, (limiteMs + 999) / 1000);
        mensagem = QStringLiteral("O código do relatório \"%1\" passou do tempo limite de %2 segundo%3 no evento "
                                  "%4 e foi interrompido.")
                       .arg(m_relatorio)
                       .arg(segundos)
                       .arg(segundos > 1 ? QStringLiteral("s") : QString(), evento);
    } else if (fim == TFimEspera::Memoria) {
        mensagem = QStringLiteral("O código do relatório \"%1\" passou do limite de memória de %2 MB no evento %3 e "
                                  "foi interrompido.")
                       .arg(m_relatorio)
                       .arg(LimiteMemoriaScriptRelatorioMB)
                       .arg(evento);
    } else {
        mensagem = QStringLiteral("O código do relatório \"%1\" parou de forma inesperada no evento %2.")
                       .arg(m_relatorio, evento);
    }
    // A worker still busy after the grace (a report function that never
    // returns) is given up; its state goes with the process.
    if (x.trabalhador.Abandonado()) (void)d.release();
    m_abandono = mensagem;
    if (fim == TFimEspera::Cancelada) throw RelatorioCancelado(m_relatorio, evento);
    throw ERelatorio(mensagem);
}

TEventosScript::TEventosScript(const TContextoRelatorio &ctx, const QString &modulo)
    : d(std::make_unique<Fio>()), m_relatorio(ctx.Relatorio().Nome) {
    // The helper's start is no part of the code's time, but a machine that
    // cannot start it in half a minute gets the message all the same. A
    // cancel meanwhile waits for it (a moment) and ends the code that runs
    // first, the event the user sees.
    const int limiteInicio = LimiteScriptRelatorioMs > 0 ? qMax(LimiteScriptRelatorioMs, 30000) : 0;
    vigiado<void>(kModulo, [&ctx](Fio &x) {
        x.motor = CriaMotorScript();
        x.objeto = std::make_unique<TObjetoRelatorioScript>(ctx, *x.motor, x.erroContexto);
        QJSEngine::setObjectOwnership(x.objeto.get(), QJSEngine::CppOwnership);
        x.motor->globalObject().setProperty(QStringLiteral("Relatorio"), x.motor->newQObject(x.objeto.get()));
        x.motor->evaluate(QStringLiteral("function Campo(c) { return Relatorio.Campo(c); }\n"
                                         "function CampoVisao(v, c) { return Relatorio.CampoVisao(v, c); }\n"
                                         "function Calculado(e) { return Relatorio.Calculado(e); }\n"
                                         "function Pagina() { return Relatorio.Pagina(); }\n"));
        x.inicia();
    }, limiteInicio, false);
    if (!modulo.trimmed().isEmpty()) vigiado<void>(kModulo, [modulo](Fio &x) {
        x.valor(x.conversa({int(AjudanteScript::Avalia), modulo}), modulo, 0);
    }, LimiteScriptRelatorioMs);
}

TEventosScript::~TEventosScript() = default;

bool TEventosScript::Visivel(const QString &corpo, const QString &evento) {
    return vigiado<bool>(evento, [corpo](Fio &x) {
        const QJSValue r = x.valor(x.conversa({int(AjudanteScript::Evento), corpo, QString(), QVariantList{}}), corpo, 1);
        return r.isUndefined() || r.toBool();
    }, LimiteScriptRelatorioMs);
}

QString TEventosScript::Texto(const QString &corpo, const QString &texto, const QString &evento) {
    return vigiado<QString>(evento, [corpo, texto](Fio &x) {
        const QJSValue r = x.valor(x.conversa({int(AjudanteScript::Evento), corpo, QStringLiteral("Texto"),
                                               QVariantList{AjudanteScript::Codifica(QJSValue(texto))}}),
                                   corpo, 1);
        return r.isUndefined() ? texto : r.toString();
    }, LimiteScriptRelatorioMs);
}
