#include "caixadata.h"
#include "foundation/support/formats.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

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
    case Qt::MouseFocusReason:
        // The press that follows places the caret: the day is selected on release.
        m_entrouPorClique = true;
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: selecionaDia(); break;
    default: break;   // back from another window or a popup: as it was
    }
}

bool TCaixaData::eventFilter(QObject *o, QEvent *e) {
    if (o == lineEdit() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        const bool recemEntrou = m_entrouPorClique;
        m_entrouPorClique = false;
        const bool ret = QDateEdit::eventFilter(o, e);
        if (recemEntrou) selecionaDia();
        // A click in the box: the part under the caret, unless a drag chose text.
        else if (!lineEdit()->hasSelectedText()) setSelectedSection(currentSection());
        return ret;
    }
    return QDateEdit::eventFilter(o, e);
}

void TCaixaData::keyPressEvent(QKeyEvent *e) {
    const QString t = e->text();
    QLineEdit *l = lineEdit();
    const int fimDia = int(l->text().indexOf(u'/'));
    if (currentSection() == DaySection && t.size() == 1 && t[0].isDigit() && fimDia > 0 &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The day as it reads once this digit is in.
        const bool substitui = l->hasSelectedText() && l->selectionStart() == 0 && l->selectedText().size() >= fimDia;
        const QString dia = substitui ? t : l->text().left(qMin(l->cursorPosition(), fimDia)) + t;
        const int d = dia.toInt();
        const QDate atual = date();
        if (dia.size() == 2 && d > atual.daysInMonth() && d <= 31) {
            for (int m = atual.month() + 1; m <= 12; ++m)
                if (QDate(atual.year(), m, 1).daysInMonth() >= d) {
                    setDate(QDate(atual.year(), m, d));
                    setCurrentSectionIndex(1);
                    setSelectedSection(MonthSection);
                    e->accept();
                    return;
                }
        }
    }
    QDateEdit::keyPressEvent(e);
}
