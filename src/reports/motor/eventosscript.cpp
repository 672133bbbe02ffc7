#include "eventosscript.h"
#include "scriptrel.h"
#include <QJSEngine>

namespace {
[[noreturn]] void erroScript(const QJSValue &erro, const QString &codigo) {
    throw ERelatorio(QStringLiteral("Erro no código do relatório (linha %1): %2\r\n%3")
                         .arg(erro.property(QStringLiteral("lineNumber")).toInt())
                         .arg(erro.toString(), codigo.left(200)));
}
} // namespace

TEventosScript::TEventosScript(const TContextoRelatorio &ctx, const QString &modulo)
    : m_motor(CriaMotorScript()), m_objeto(ctx) {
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
        const QJSValue m = m_motor->evaluate(modulo);
        if (m.isError()) erroScript(m, modulo);
    }
}

TEventosScript::~TEventosScript() = default;

QJSValue TEventosScript::funcao(const QString &corpo, const QString &parametros) {
    auto it = m_funcoes.find(corpo);
    if (it != m_funcoes.end()) return *it;
    const QJSValue f = m_motor->evaluate(QStringLiteral("(function(%1) {\n%2\n})").arg(parametros, corpo));
    if (f.isError()) erroScript(f, corpo);
    return *m_funcoes.insert(corpo, f);
}

QJSValue TEventosScript::chama(QJSValue f, const QJSValueList &args, const QString &corpo) {
    const QJSValue r = f.call(args);
    if (r.isError()) erroScript(r, corpo);
    return r;
}

bool TEventosScript::Visivel(const QString &corpo) {
    const QJSValue r = chama(funcao(corpo, QString()), {}, corpo);
    return r.isUndefined() || r.toBool();
}

QString TEventosScript::Texto(const QString &corpo, const QString &texto) {
    const QJSValue r = chama(funcao(corpo, QStringLiteral("Texto")), {QJSValue(texto)}, corpo);
    return r.isUndefined() ? texto : r.toString();
}
