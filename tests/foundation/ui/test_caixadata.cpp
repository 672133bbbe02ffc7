#include "foundation/ui/caixadata.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// The point of the box's text where the caret goes before character pos.
QPoint pontoDoCaractere(QLineEdit *e, int pos) {
    for (int x = 0; x < e->width(); ++x)
        if (e->cursorPositionAt(QPoint(x, e->height() / 2)) == pos) return QPoint(x + 1, e->height() / 2);
    return QPoint(e->width() / 2, e->height() / 2);
}

struct Janela {
    QWidget w;
    QLineEdit *antes = new QLineEdit(&w);
    TCaixaData *data = new TCaixaData(QDate(2026, 11, 13), &w);
    QLineEdit *depois = new QLineEdit(&w);
    Janela() {
        auto *l = new QVBoxLayout(&w);
        for (QWidget *c : {static_cast<QWidget *>(antes), static_cast<QWidget *>(data), static_cast<QWidget *>(depois)})
            l->addWidget(c);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void clica(int pos) {
        auto *e = data->findChild<QLineEdit *>();
        QTest::mouseClick(e, Qt::LeftButton, {}, pontoDoCaractere(e, pos));
    }
};
} // namespace

// Digits typed right after the box got the focus replace the date from its
// first digit, whatever way the focus came and whatever part was clicked.
TEST(CaixaData, TypingAfterAClickOrATabReplacesTheDateFromItsFirstDigit) {
    struct Caso {
        const char *como;
        const char *digitos;
        QDate esperado;
    };
    const Caso casos[] = {
        {"clique no mês", "10112026", QDate(2026, 11, 10)},
        {"clique no ano", "05032025", QDate(2025, 3, 5)},
        {"tab", "31122026", QDate(2026, 12, 31)},   // a day November lacks, then December
        {"tab de volta", "01022024", QDate(2024, 2, 1)},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.como);
        Janela j;
        const QString como = QString::fromUtf8(c.como);
        if (como == "clique no mês") j.clica(4);
        else if (como == "clique no ano") j.clica(8);
        else if (como == "tab") {
            j.antes->setFocus();
            QTest::keyClick(j.antes, Qt::Key_Tab);
        } else {
            j.depois->setFocus();
            QTest::keyClick(j.depois, Qt::Key_Backtab);
        }
        ASSERT_TRUE(j.data->hasFocus());
        QTest::keyClicks(j.data, QString::fromLatin1(c.digitos));
        EXPECT_EQ(j.data->date(), c.esperado) << j.data->text().toStdString();
    }
}

// A click in a box that has the focus already edits the part clicked: the
// year is mended without touching day and month.
TEST(CaixaData, AClickInsideAFocusedBoxEditsThePartClicked) {
    Janela j;
    j.clica(1);
    ASSERT_TRUE(j.data->hasFocus());
    j.clica(8);
    QTest::keyClicks(j.data, "2030");
    EXPECT_EQ(j.data->date(), QDate(2030, 11, 13)) << j.data->text().toStdString();
}
