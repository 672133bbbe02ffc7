#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Every message box and question of the program goes through this service.
// The windows install a QMessageBox implementation; tests install a script.
enum class PromptAnswer { Yes, No, NoToAll, YesToAll, Cancel, Ok };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    virtual void information(const QString &text, const QString &caption = QString()) = 0;
    virtual void warning(const QString &text, const QString &caption = QString()) = 0;
    virtual void error(const QString &text, const QString &caption = QString()) = 0;
    virtual bool yesNo(const QString &text, const QString &caption = QString(), bool defaultYes = true) = 0;
    virtual PromptAnswer yesNoAll(const QString &text, const QString &caption = QString()) = 0;
    // Yes, No or Cancel.
    virtual PromptAnswer yesNoCancel(const QString &text, const QString &caption = QString()) {
        return yesNo(text, caption) ? PromptAnswer::Yes : PromptAnswer::No;
    }
    // Returns false when the user cancels.
    virtual bool input(const QString &caption, const QString &label, QString &value, bool password = false) = 0;
};

// On a thread marked by PromptPelaAplicacao (promptaplicacao.h), it hands
// each call to the service on the application's thread and waits there.
IPrompt &prompt();
// Installs a service; the previous one is returned so tests can put it back.
std::shared_ptr<IPrompt> setPrompt(std::shared_ptr<IPrompt> p);

// The message texts carry "\r\n" and lone "\r"; shown text uses plain line breaks.
QString promptDisplayText(const QString &text);

// Answers from a queue and records what was shown. Used headless and by tests.
class ScriptedPrompt : public IPrompt {
public:
    struct Shown { QString kind; QString text; };
    QList<Shown> shown;
    QList<PromptAnswer> answers;   // consumed by yesNo/yesNoAll; empty => default answer
    QStringList inputs;            // consumed by input(); empty => cancelled
    bool defaultYes = true;

    void information(const QString &t, const QString & = QString()) override;
    void warning(const QString &t, const QString & = QString()) override;
    void error(const QString &t, const QString & = QString()) override;
    bool yesNo(const QString &t, const QString & = QString(), bool = true) override;
    PromptAnswer yesNoAll(const QString &t, const QString & = QString()) override;
    PromptAnswer yesNoCancel(const QString &t, const QString &c = QString()) override { return yesNoAll(t, c); }
    bool input(const QString &caption, const QString &label, QString &value, bool password = false) override;

    QStringList texts() const;
    QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }

    // Called with each message or question before it is recorded, whichever
    // script shows it (the tests check there that no transaction is open).
    static void setVigia(std::function<void(const QString &)> vigia);

private:
    void mostra(const QString &kind, const QString &text);
};
