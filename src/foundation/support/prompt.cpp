#include "prompt.h"

static std::shared_ptr<IPrompt> &slot() {
    static std::shared_ptr<IPrompt> p = std::make_shared<ScriptedPrompt>();
    return p;
}

IPrompt &prompt() { return *slot(); }

std::shared_ptr<IPrompt> setPrompt(std::shared_ptr<IPrompt> p) {
    auto old = slot();
    slot() = std::move(p);
    return old;
}

QString promptDisplayText(const QString &text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

bool ScriptedPrompt::yesNo(const QString &t, const QString &, bool) {
    shown.append({"question", t});
    if (answers.isEmpty()) return defaultYes;
    const PromptAnswer a = answers.takeFirst();
    return a == PromptAnswer::Yes || a == PromptAnswer::YesToAll || a == PromptAnswer::Ok;
}

PromptAnswer ScriptedPrompt::yesNoAll(const QString &t, const QString &) {
    shown.append({"question", t});
    if (answers.isEmpty()) return defaultYes ? PromptAnswer::Yes : PromptAnswer::No;
    return answers.takeFirst();
}

bool ScriptedPrompt::input(const QString &caption, const QString &label, QString &value, bool) {
    shown.append({"input", caption + '|' + label});
    if (inputs.isEmpty()) return false;
    value = inputs.takeFirst();
    return true;
}

QStringList ScriptedPrompt::texts() const {
    QStringList r;
    for (const auto &s : shown) r << s.text;
    return r;
}
