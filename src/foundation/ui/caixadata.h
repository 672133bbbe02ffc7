#pragma once
#include <QDateEdit>

// The date box of every window. Qt's own puts the caret between two digits
// after a click, and digits typed there are refused, so "10112026" typed
// after one click left the old date in place. Here focus by a click or by Tab
// selects the day, so the typed digits replace the date from its first one
// and run on through month and year, as in a masked box; a click in a box
// that already has the focus selects the part clicked. A day the month shown
// lacks ("31" over November) is kept by moving on to the next month that has
// it, as the month typed next decides anyway.
class TCaixaData : public QDateEdit {
    Q_OBJECT
public:
    explicit TCaixaData(QWidget *parent = nullptr);
    explicit TCaixaData(const QDate &data, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void selecionaDia();
    bool m_entrouPorClique = false;
};
