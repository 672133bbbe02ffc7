/*
 * Implements IPrompt with Qt message boxes and an input dialog, each shown modally over the active
 * window, with an empty caption replaced by the application title.
 */
#pragma once
#include "foundation/support/prompt.h"

// The running program's message boxes (QMessageBox). Captions default to
// the application title.
class TPromptJanelas : public IPrompt {
public:
    void information(const QString &text, const QString &caption = QString()) override;
    void warning(const QString &text, const QString &caption = QString()) override;
    void error(const QString &text, const QString &caption = QString()) override;
    // Returns true only for Yes, and defaultYes chooses the button that Enter presses.
    bool yesNo(const QString &text, const QString &caption = QString(), bool defaultYes = true) override;
    PromptAnswer yesNoAll(const QString &text, const QString &caption = QString()) override;
    PromptAnswer yesNoCancel(const QString &text, const QString &caption = QString()) override;
    bool input(const QString &caption, const QString &label, QString &value, bool password = false) override;
};
