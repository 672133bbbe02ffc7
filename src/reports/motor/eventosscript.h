#pragma once
#include "paginador.h"
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <memory>

class QJSEngine;

// What a report's event code sees: its fields, calculated values and page.
class TObjetoRelatorioScript : public QObject {
    Q_OBJECT
public:
    explicit TObjetoRelatorioScript(const TContextoRelatorio &ctx) : m_ctx(ctx) {}
    Q_INVOKABLE QVariant Campo(const QString &campo) const { return m_ctx.Valor(campo); }
    Q_INVOKABLE QVariant CampoVisao(const QString &visao, const QString &campo) const { return m_ctx.Valor(visao, campo); }
    Q_INVOKABLE QVariant Calculado(const QString &elemento) const { return m_ctx.Calculado(elemento); }
    Q_INVOKABLE int Pagina() const { return m_ctx.Pagina(); }
private:
    const TContextoRelatorio &m_ctx;
};

// The time limit of each run of a report's code (the module, one event),
// in milliseconds; 0: none.
extern int LimiteScriptRelatorioMs;

// The event code of one report run: the report's module runs once, then
// each event body is made a function the first time it is met. An error in
// the code stops the run with ERelatorio; so does code that runs past the
// time limit (the engine is interrupted), naming the report and the event.
class TEventosScript {
public:
    TEventosScript(const TContextoRelatorio &ctx, const QString &modulo);
    ~TEventosScript();
    // evento names the event for the messages ("visibilidade do elemento X").
    bool Visivel(const QString &corpo, const QString &evento);
    // The body gets the text as `Texto`; what it returns replaces it.
    QString Texto(const QString &corpo, const QString &texto, const QString &evento);
    QJSEngine &Motor() { return *m_motor; }
private:
    QJSValue funcao(const QString &corpo, const QString &parametros, const QString &evento);
    QJSValue chama(QJSValue f, const QJSValueList &args, const QString &corpo, const QString &evento);
    template <class F> QJSValue vigiado(const QString &evento, F &&f);
    std::unique_ptr<QJSEngine> m_motor;
    TObjetoRelatorioScript m_objeto;
    QHash<QString, QJSValue> m_funcoes;
    QString m_relatorio;
};
