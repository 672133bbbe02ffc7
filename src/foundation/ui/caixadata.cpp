#include "caixadata.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <utility>

TCaixaData::TCaixaData(QWidget *parent) : TCaixaData(QDate::currentDate(), parent) {}

TCaixaData::TCaixaData(const QDate &data, QWidget *parent) : QDateEdit(data, parent) {
    setDisplayFormat(Formats::ShortDateFormat);
    lineEdit()->installEventFilter(this);
}

void TCaixaData::selecionaDia() {
    setCurrentSectionIndex(0);
    setSelectedSection(sectionAt(0));
}

void TCaixaData::focusInEvent(QFocusEvent *e) {
    QDateEdit::focusInEvent(e);
    switch (e->reason()) {
    case Qt::MouseFocusReason: break;   // the day is selected when the click ends
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: selecionaDia(); break;
    default: break;   // back from another window or a popup: as it was
    }
}

void TCaixaData::focusOutEvent(QFocusEvent *e) {
    // Checked before Qt puts the last whole date back without a word.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) confereDigitado();
    QDateEdit::focusOutEvent(e);
}

bool TCaixaData::eventFilter(QObject *o, QEvent *e) {
    const QEvent::Type tipo = e->type();
    if (o != lineEdit() || (tipo != QEvent::MouseButtonPress && tipo != QEvent::MouseButtonDblClick &&
                            tipo != QEvent::MouseButtonRelease) ||
        static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
        return QDateEdit::eventFilter(o, e);
    const QPoint ponto = static_cast<QMouseEvent *>(e)->position().toPoint();
    if (tipo == QEvent::MouseButtonPress) {
        m_pressionado = ponto;
        return QDateEdit::eventFilter(o, e);
    }
    // The box takes the click first (a double one selects a word there): then,
    // wherever it landed, a date typed next starts at the day. Only a drag
    // that chose text keeps it.
    if (QDateEdit::eventFilter(o, e)) return true;
    o->event(e);
    if (tipo == QEvent::MouseButtonDblClick || (ponto - m_pressionado).manhattanLength() < QApplication::startDragDistance())
        selecionaDia();
    return true;
}

void TCaixaData::diaDoMesSeguinte(int dia) {
    const QDate atual = date();
    for (int m = atual.month() + 1; m <= 12; ++m)
        if (QDate(atual.year(), m, 1).daysInMonth() >= dia) {
            setDate(QDate(atual.year(), m, dia));
            setCurrentSectionIndex(1);
            setSelectedSection(MonthSection);
            return;
        }
}

void TCaixaData::keyPressEvent(QKeyEvent *e) {
    const QString t = e->text();
    QLineEdit *l = lineEdit();
    const bool digito = t.size() == 1 && t[0].isDigit() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!digito) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!confereDigitado()) {
                e->accept();
                return;
            }
            break;
        case Qt::Key_Slash:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta: break;   // moving between the parts: the date goes on being typed
        default: m_digitando = false;   // mended by other keys: as Qt edits
        }
        QDateEdit::keyPressEvent(e);
        return;
    }
    const int fimDia = int(l->text().indexOf(u'/'));
    const bool noDia = currentSection() == DaySection && fimDia > 0;
    // Replacing the day selected from the start: a new date is being typed.
    const bool substitui = noDia && l->hasSelectedText() && l->selectionStart() == 0 && l->selectedText().size() >= fimDia;
    if (substitui && !m_digitando) {
        m_digitando = true;
        m_antes = date();
        m_diaDigitado = 0;
        m_digitosAno = 0;
    }
    if (noDia) {
        // The day as it reads once this digit is in.
        const QString dia = substitui ? t : l->text().left(qMin(l->cursorPosition(), fimDia)) + t;
        const int d = dia.toInt();
        if (dia.size() == 2 && d > date().daysInMonth() && d <= 31) {
            diaDoMesSeguinte(d);
            if (m_digitando) m_diaDigitado = d;
            e->accept();
            return;
        }
    }
    const bool noAno = currentSection() == YearSection;
    QDateEdit::keyPressEvent(e);
    if (!m_digitando) return;
    if (!m_diaDigitado && currentSection() != DaySection) m_diaDigitado = sectionText(DaySection).toInt();
    // The year's fourth digit ends the date.
    if (noAno && ++m_digitosAno == 4) confereDigitado();
}

bool TCaixaData::confereDigitado() {
    const bool digitando = std::exchange(m_digitando, false);
    bool inteira = hasAcceptableInput();
    // Qt moves a day the month lacks to the month's last: the typed day decides.
    if (inteira && digitando && m_diaDigitado && date().day() != m_diaDigitado) {
        const QDate d(date().year(), date().month(), m_diaDigitado);
        inteira = d.isValid() && d >= minimumDate() && d <= maximumDate();
        if (inteira) setDate(d);
    }
    if (inteira) return true;
    setDate(digitando ? m_antes : date());
    selecionaDia();
    prompt().warning(MsgProcura::DataInvalida);
    return false;
}
