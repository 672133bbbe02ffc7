/*
 * The program's message boxes and its text prompt. Every box goes through one helper, caixa, which
 * sets the title, puts Portuguese captions on the buttons, widens the box to fit its caption and
 * runs it modally over the active window. While a box or the input dialog is open, a
 * TEntradaPermitida lets its input through a wait that holds other input back. For message boxes,
 * a TDigitacaoEmCurso also swallows keys typed into the box until the typing pauses for PausaMs.
 * The question variants turn the pressed standard button back into a PromptAnswer, and any other
 * result becomes Cancel.
 */
#include "promptjanelas.h"
#include "aguardewindow.h"
#include "foundation/support/tarefa.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>
#include <QInputDialog>
#include <QMessageBox>

// An empty caption falls back to the application name, so no box has a blank title bar.
static QString titulo(const QString &caption) {
    return caption.isEmpty() ? QCoreApplication::applicationName() : caption;
}

// The window manager draws the caption in its own (often bold, larger) font
// beside an icon and three buttons; Qt's allowance for it is narrower, and a
// short message left the caption cut ("|::.. S...envo").
static void larguraDoTitulo(QMessageBox &box) {
    // The estimate leans wide: it uses the title-bar font made bold and scaled by 1.25 (a 10 pt
    // font is measured at 12.5 pt), plus five title-bar heights for the icon and the buttons.
    QFont f = QApplication::font("QMdiSubWindowTitleBar");
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    const int botoes = 5 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int largura = QFontMetrics(f).horizontalAdvance(box.windowTitle()) + botoes;
    auto *grade = qobject_cast<QGridLayout *>(box.layout());
    // A box whose layout is not a grid keeps its own width.
    if (!grade) return;
    // An extra row holds a spacer that spans every column, is as wide as the estimate and has no
    // height, so it raises the box's minimum width without changing its height.
    grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grade->rowCount(), 0, 1,
                   grade->columnCount());
}

namespace {
// A question that appears while the user types (a key that asks, with more
// characters already in flight) is not answered by those characters: a
// space would press the focused button and a letter its mnemonic. Keys go
// to the box only once the typing stopped for a moment.
class TDigitacaoEmCurso : public QObject {
public:
    // The clock starts when the guard is built, so keys that arrive within PausaMs of the box
    // appearing are held back. The filter is installed on the application because key events reach
    // the focused child widget, not the box itself.
    explicit TDigitacaoEmCurso(QWidget *caixa) : m_caixa(caixa) {
        m_pausa.start();
        qApp->installEventFilter(this);
    }
    // Removal on destruction limits the filtering to the scope in caixa, which is the box's exec.
    ~TDigitacaoEmCurso() override { qApp->removeEventFilter(this); }
    static constexpr int PausaMs = 400;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto *w = qobject_cast<QWidget *>(o);
        // Keys aimed at other windows pass through untouched. For this box, keys pass again once
        // PausaMs has gone by since the last swallowed press.
        if (!w || (w != m_caixa && !m_caixa->isAncestorOf(w)) || m_pausa.hasExpired(PausaMs)) return false;
        // Only presses restart the pause, so steady typing keeps the box deaf. Presses at 0, 300
        // and 600 ms are all dropped, and a press at 1100 ms reaches the box.
        if (e->type() == QEvent::KeyPress) m_pausa.restart();
        return true;
    }

private:
    QWidget *m_caixa;
    QElapsedTimer m_pausa;
};
} // namespace

static QMessageBox::StandardButton caixa(QMessageBox::Icon icon, const QString &text, const QString &caption,
                                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
    // The box is modal over the active window. The def argument picks the button that Enter
    // presses.
    QMessageBox box(icon, titulo(caption), promptDisplayText(text), buttons, QApplication::activeWindow());
    box.setDefaultButton(def);
    const auto legenda = [&box](QMessageBox::StandardButton b, const QString &texto) {
        // box.button returns null for a button the box doesn't have, so only the buttons asked for
        // get a new caption.
        if (QAbstractButton *botao = box.button(b)) botao->setText(texto);
    };
    legenda(QMessageBox::Yes, QStringLiteral("&Sim"));
    legenda(QMessageBox::No, QStringLiteral("&Não"));
    legenda(QMessageBox::YesToAll, QStringLiteral("Sim para &todos"));
    legenda(QMessageBox::NoToAll, QStringLiteral("Nã&o para todos"));
    legenda(QMessageBox::Cancel, QStringLiteral("&Cancelar"));
    // The caption is already set, so the width estimate measures the final title.
    larguraDoTitulo(box);
    // Asked during a wait that holds other input back, the box still takes its answer.
    const TEntradaPermitida resposta(EntradaDe(&box));
    const TDigitacaoEmCurso digitacao(&box);
    // Every button here is a standard one, so exec's result is the StandardButton that was
    // pressed.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TPromptJanelas::information(const QString &text, const QString &caption) {
    caixa(QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void TPromptJanelas::warning(const QString &text, const QString &caption) {
    caixa(QMessageBox::Warning, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void TPromptJanelas::error(const QString &text, const QString &caption) {
    caixa(QMessageBox::Critical, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

bool TPromptJanelas::yesNo(const QString &text, const QString &caption, bool defaultYes) {
    // Only Yes gives true. The defaultYes flag only chooses which button Enter presses.
    return caixa(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                 defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

PromptAnswer TPromptJanelas::yesNoAll(const QString &text, const QString &caption) {
    switch (caixa(QMessageBox::Question, text, caption,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, QMessageBox::Yes)) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::YesToAll: return PromptAnswer::YesToAll;
    case QMessageBox::NoToAll: return PromptAnswer::NoToAll;
    case QMessageBox::No: return PromptAnswer::No;
    // Any result outside the four buttons counts as Cancel.
    default: return PromptAnswer::Cancel;
    }
}

PromptAnswer TPromptJanelas::yesNoCancel(const QString &text, const QString &caption) {
    switch (caixa(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  QMessageBox::Yes)) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

// The value argument is both the starting text and the answer. It is overwritten only when the
// dialog is accepted; on cancel it keeps its old text and the call returns false.
bool TPromptJanelas::input(const QString &caption, const QString &label, QString &value, bool password) {
    QInputDialog dialogo(QApplication::activeWindow());
    dialogo.setWindowTitle(titulo(caption));
    dialogo.setLabelText(promptDisplayText(label));
    dialogo.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialogo.setTextValue(value);
    const TEntradaPermitida resposta(EntradaDe(&dialogo));
    if (dialogo.exec() != QDialog::Accepted) return false;
    value = dialogo.textValue();
    return true;
}
