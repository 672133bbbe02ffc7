#include "eventosscript.h"
#include "scriptrel.h"
#include "foundation/db/leituraprotegida.h"
#include "foundation/support/vigia.h"
#include <QJSEngine>

int LimiteScriptRelatorioMs = 30000;

namespace {
[[noreturn]] void erroScript(const QJSValue &erro, const QString &codigo) {
    throw ERelatorio(QStringLiteral("Erro no código do relatório (linha %1): %2\r\n%3")
                         .arg(erro.property(QStringLiteral("lineNumber")).toInt())
                         .arg(erro.toString(), codigo.left(200)));
}

const QString kModulo = QStringLiteral("módulo do relatório");
} // namespace

// The code runs watched: past the time limit the engine is interrupted
// (from the watching thread) and the run stops with a message.
template <class F> QJSValue TEventosScript::vigiado(const QString &evento, F &&f) {
    QJSEngine *motor = m_motor.get();
    QJSValue r;
    bool porTempo = false;
    {
        TVigia vigia(LimiteScriptRelatorioMs, [motor] { motor->setInterrupted(true); });
        r = f();
        porTempo = vigia.Disparou();
    }
    // A read of the code stopped by the user ends the run, not just the code.
    if (const TLeituraCancelavel *l = TLeituraCancelavel::Atual(); l && l->Cancelada())
        throw ERelatorioCancelado(m_relatorio, evento);
    if (!porTempo) return r;
    motor->setInterrupted(false);
    const int segundos = qMax(1, (LimiteScriptRelatorioMs + 999) / 1000);
    throw ERelatorio(QStringLiteral("O código do relatório \"%1\" passou do tempo limite de %2 segundo%3 no evento %4 "
                                    "e foi interrompido.")
                         .arg(m_relatorio)
                         .arg(segundos)
                         .arg(segundos > 1 ? QStringLiteral("s") : QString(), evento));
}

TEventosScript::TEventosScript(const TContextoRelatorio &ctx, const QString &modulo)
    : m_motor(CriaMotorScript()), m_objeto(ctx), m_relatorio(ctx.Relatorio().Nome) {
    QJSValue global = m_motor->globalObject();
    global.setProperty(QStringLiteral("Relatorio"), m_motor->newQObject(&m_objeto));
    QJSEngine::setObjectOwnership(&m_objeto, QJSEngine::CppOwnership);
    const QJSValue r = m_motor->evaluate(QStringLiteral(
        "function Campo(c) { return Relatorio.Campo(c); }\n"
        "function CampoVisao(v, c) { return Relatorio.CampoVisao(v, c); }\n"
        "function Calculado(e) { return Relatorio.Calculado(e); }\n"
        "function Pagina() { return Relatorio.Pagina(); }\n"));
    if (r.isError()) erroScript(r, QString());
    if (!modulo.trimmed().isEmpty()) {
        const QJSValue m = vigiado(kModulo, [&] { return m_motor->evaluate(modulo); });
        if (m.isError()) erroScript(m, modulo);
    }
}

TEventosScript::~TEventosScript() = default;

QJSValue TEventosScript::funcao(const QString &corpo, const QString &parametros, const QString &evento) {
    auto it = m_funcoes.find(corpo);
    if (it != m_funcoes.end()) return *it;
    const QJSValue f = vigiado(evento, [&] {
        return m_motor->evaluate(QStringLiteral("(function(%1) {\n%2\n})").arg(parametros, corpo));
    });
    if (f.isError()) erroScript(f, corpo);
    return *m_funcoes.insert(corpo, f);
}

QJSValue TEventosScript::chama(QJSValue f, const QJSValueList &args, const QString &corpo, const QString &evento) {
    const QJSValue r = vigiado(evento, [&] { return f.call(args); });
    if (r.isError()) erroScript(r, corpo);
    return r;
}

bool TEventosScript::Visivel(const QString &corpo, const QString &evento) {
    const QJSValue r = chama(funcao(corpo, QString(), evento), {}, corpo, evento);
    return r.isUndefined() || r.toBool();
}

QString TEventosScript::Texto(const QString &corpo, const QString &texto, const QString &evento) {
    const QJSValue r = chama(funcao(corpo, QStringLiteral("Texto"), evento), {QJSValue(texto)}, corpo, evento);
    return r.isUndefined() ? texto : r.toString();
}
