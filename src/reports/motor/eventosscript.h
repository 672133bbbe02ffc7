#pragma once
#include "paginador.h"
#include <QObject>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>

class QJSEngine;

// What a report's event code sees: its fields, calculated values and page.
// It lives in the program's engine on the code's worker; each call reads the
// report on the report's thread. An error there (a field the view lacks) stops the code and is
// kept, so the run ends with that message.
class TObjetoRelatorioScript : public QObject {
    Q_OBJECT
public:
    TObjetoRelatorioScript(const TContextoRelatorio &ctx, QJSEngine &motor, std::exception_ptr &erro)
        : m_ctx(ctx), m_motor(motor), m_erro(erro) {}
    Q_INVOKABLE QVariant Campo(const QString &campo) const;
    Q_INVOKABLE QVariant CampoVisao(const QString &visao, const QString &campo) const;
    Q_INVOKABLE QVariant Calculado(const QString &elemento) const;
    Q_INVOKABLE int Pagina() const;
private:
    QVariant le(const std::function<QVariant()> &f) const;
    const TContextoRelatorio &m_ctx;
    QJSEngine &m_motor;
    std::exception_ptr &m_erro;
};

// The time limit of each run of a report's code (the module, one event),
// in milliseconds; 0: none.
extern int LimiteScriptRelatorioMs;
// The memory the code may take, in MB (0: none): the helper's growth, and
// the program's while it runs the code's calls.
extern int LimiteMemoriaScriptRelatorioMB;

// The event code of one report run: the report's module runs once, then
// each event body is made a function the first time it is met. The code
// runs in a helper process (see scriptrel.h) the program talks to from a
// worker of the job service; meanwhile the report's thread waits in the
// service's one wait, so the wait window's "Cancelar" (the thread's
// TLeituraCancelavel) ends code that never ends. An error in the code stops
// the run with ERelatorio; so does code that runs past the time limit, a
// helper that takes more than the memory limit and a report function asked
// for a text past its size, naming the report and the event; a cancel gives
// ETarefaCancelada naming both. The helper is killed at once: nothing of
// the code keeps running or holds memory, and every later event of the run
// repeats the message.
class TEventosScript {
public:
    TEventosScript(const TContextoRelatorio &ctx, const QString &modulo);
    ~TEventosScript();
    TEventosScript(const TEventosScript &) = delete;
    TEventosScript &operator=(const TEventosScript &) = delete;
    // evento names the event for the messages ("visibilidade do elemento X").
    bool Visivel(const QString &corpo, const QString &evento);
    // The body gets the text as `Texto`; what it returns replaces it.
    QString Texto(const QString &corpo, const QString &texto, const QString &evento);

    struct Fio;
private:
    // Runs f on the code's worker, watched, and waits for it here.
    template <class R>
    R vigiado(const QString &evento, std::function<R(Fio &)> f, int limiteMs, bool cancelavel = true);
    std::unique_ptr<Fio> d;   // empty once given up
    QString m_relatorio;
    QString m_abandono;       // the message that gave it up
};
