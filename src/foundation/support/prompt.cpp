/*
 * Holds the one installed IPrompt and decides, for each thread, whether a question goes to it
 * directly or is handed to another thread. A thread marked by PromptPelaAplicacao passes each call
 * to the application's thread through a blocking queued call. A thread marked by
 * PromptPeloChamador passes it through TTrabalhador::NoChamador. ScriptedPrompt, the default
 * service, answers from queues and records every text after calling an optional watcher.
 */
#include "prompt.h"
#include "promptaplicacao.h"
#include "tarefa.h"
#include <QCoreApplication>
#include <QThread>

// A function-local static, so the default service exists the first time anyone asks. Returning a
// reference lets setPrompt replace it.
static std::shared_ptr<IPrompt> &slot() {
    static std::shared_ptr<IPrompt> p = std::make_shared<ScriptedPrompt>();
    return p;
}

namespace {
// Runs f on the application's thread, which must be running its event loop meanwhile.
struct NaAplicacao {
    template <typename F> static auto roda(F f) {
        decltype(f()) r{};
        // BlockingQueuedConnection returns only after f has run on the application thread, so the
        // lambda's references to r and f stay valid. Called from that same thread it would never
        // return, which is why prompt() uses it only off that thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { r = f(); }, Qt::BlockingQueuedConnection);
        return r;
    }
};
// Runs f on the thread that waits for the worker's work, in its one wait.
struct NoChamador {
    template <typename F> static auto roda(F f) {
        decltype(f()) r{};
        TTrabalhador::NoChamador([&] { r = f(); });
        return r;
    }
};

// A marked thread's question waits for the service of the thread it is
// handed to: dialogs belong to that thread, and so does the script.
template <class Por> class PromptEncaminhado : public IPrompt {
public:
    // slot() is read on the serving thread, so each call reaches whatever service is installed at
    // that moment. The void calls return 0 only so that roda has a result type.
    void information(const QString &t, const QString &c) override { Por::roda([&] { slot()->information(t, c); return 0; }); }
    void warning(const QString &t, const QString &c) override { Por::roda([&] { slot()->warning(t, c); return 0; }); }
    void error(const QString &t, const QString &c) override { Por::roda([&] { slot()->error(t, c); return 0; }); }
    bool yesNo(const QString &t, const QString &c, bool d) override { return Por::roda([&] { return slot()->yesNo(t, c, d); }); }
    PromptAnswer yesNoAll(const QString &t, const QString &c) override {
        return Por::roda([&] { return slot()->yesNoAll(t, c); });
    }
    PromptAnswer yesNoCancel(const QString &t, const QString &c) override {
        return Por::roda([&] { return slot()->yesNoCancel(t, c); });
    }
    bool input(const QString &c, const QString &l, QString &v, bool s) override {
        return Por::roda([&] { return slot()->input(c, l, v, s); });
    }
};

enum class Encaminha { Nao, Aplicacao, Chamador };
// A per-thread mark; a thread never marked uses the service directly.
thread_local Encaminha t_encaminha = Encaminha::Nao;

} // namespace

void PromptPelaAplicacao() { t_encaminha = Encaminha::Aplicacao; }
void PromptPeloChamador() { t_encaminha = Encaminha::Chamador; }

IPrompt &prompt() {
    if (t_encaminha == Encaminha::Chamador) {
        static PromptEncaminhado<NoChamador> encaminha;
        return encaminha;
    }
    const QCoreApplication *app = QCoreApplication::instance();
    // The Aplicacao mark takes effect only off the application's thread. On that thread the
    // service is called directly.
    if (t_encaminha == Encaminha::Aplicacao && app && QThread::currentThread() != app->thread()) {
        static PromptEncaminhado<NaAplicacao> encaminha;
        return encaminha;
    }
    return *slot();
}

std::shared_ptr<IPrompt> setPrompt(std::shared_ptr<IPrompt> p) {
    auto old = slot();
    // The old service is returned, so it stays alive as long as the caller holds it.
    slot() = std::move(p);
    return old;
}

QString promptDisplayText(const QString &text) {
    QString s = text;
    // CRLF is replaced first, then lone CR: "a\r\nb\rc" gives "a\nb\nc". In the other order each
    // CRLF would become two breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

static std::function<void(const QString &)> &vigia() {
    // A single watcher shared by every ScriptedPrompt instance.
    static std::function<void(const QString &)> v;
    return v;
}

void ScriptedPrompt::setVigia(std::function<void(const QString &)> v) { vigia() = std::move(v); }

void ScriptedPrompt::mostra(const QString &kind, const QString &text) {
    // The watcher sees the text before it is recorded; an unset watcher is skipped.
    if (vigia()) vigia()(text);
    shown.append({kind, text});
}

void ScriptedPrompt::information(const QString &t, const QString &) { mostra(QStringLiteral("information"), t); }
void ScriptedPrompt::warning(const QString &t, const QString &) { mostra(QStringLiteral("warning"), t); }
void ScriptedPrompt::error(const QString &t, const QString &) { mostra(QStringLiteral("error"), t); }

bool ScriptedPrompt::yesNo(const QString &t, const QString &, bool) {
    mostra(QStringLiteral("question"), t);
    // With the queue empty, defaultYes decides, and the per-call default argument is ignored.
    if (answers.isEmpty()) return defaultYes;
    const PromptAnswer a = answers.takeFirst();
    // YesToAll and Ok count as yes; No, NoToAll and Cancel count as no.
    return a == PromptAnswer::Yes || a == PromptAnswer::YesToAll || a == PromptAnswer::Ok;
}

PromptAnswer ScriptedPrompt::yesNoAll(const QString &t, const QString &) {
    mostra(QStringLiteral("question"), t);
    // A queued answer is returned as is, so a script can answer Cancel, including through
    // yesNoCancel.
    if (answers.isEmpty()) return defaultYes ? PromptAnswer::Yes : PromptAnswer::No;
    return answers.takeFirst();
}

bool ScriptedPrompt::input(const QString &caption, const QString &label, QString &value, bool) {
    // Recorded as "caption|label"; the password flag is ignored.
    mostra(QStringLiteral("input"), caption + '|' + label);
    // An empty queue counts as a cancel and leaves value untouched.
    if (inputs.isEmpty()) return false;
    value = inputs.takeFirst();
    return true;
}

QStringList ScriptedPrompt::texts() const {
    QStringList r;
    // Only the texts, in the order shown. clear() empties this list but not the answer queues.
    for (const auto &s : shown) r << s.text;
    return r;
}
