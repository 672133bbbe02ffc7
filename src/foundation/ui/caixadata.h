#pragma once
#include <QDate>
#include <QDateEdit>

// The date box of every window. Qt's own puts the caret between two digits
// after a click, and digits typed there are refused, or go into the part
// clicked. Here every click (unless it drags over text) and every entry by
// Tab select the day, so the digits typed replace the whole date from its
// first one and run on through month and year, as in a masked box. A day the
// month shown lacks ("31" over November) is kept by moving on to the next
// month that has it, as the month typed next decides anyway. A typed date the
// box cannot hold whole (31/02, a year 0000, a half-typed part) is refused
// with "Data inválida!" and the date it had before comes back: Qt would
// otherwise move the day to the month's last or put the old date back silently.
class TCaixaData : public QDateEdit {
    Q_OBJECT
public:
    explicit TCaixaData(QWidget *parent = nullptr);
    explicit TCaixaData(const QDate &data, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void selecionaDia();
    void diaDoMesSeguinte(int dia);
    // Ends a typed date: false (after the message) when the box cannot hold it.
    bool confereDigitado();
    QPoint m_pressionado;
    // A date being typed from its first digit: the date before and the day typed.
    bool m_digitando = false;
    QDate m_antes;
    int m_diaDigitado = 0;
    int m_digitosAno = 0;
};
