#include "foundation/ui/caixadata.h"
#include "testdb.h"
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

// A click in a box that has the focus already, on any part, or a double
// click: the digits typed next are a whole new date, not the part clicked.
TEST(CaixaData, AClickInAFocusedBoxStillTakesAWholeDateFromTheDay) {
    struct Caso {
        const char *como;
        bool tab;         // the focus came by Tab (else by a first click on the day)
        int posicao;      // where the second click lands
        bool duplo;
    };
    const Caso casos[] = {
        {"segundo clique no mês", false, 4, false},
        {"segundo clique no ano", false, 8, false},
        {"tab e clique no mês", true, 4, false},
        {"tab e clique no ano", true, 9, false},
        {"clique duplo no ano", false, 8, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.como);
        Janela j;
        if (c.tab) {
            j.antes->setFocus();
            QTest::keyClick(j.antes, Qt::Key_Tab);
        } else {
            j.clica(1);
        }
        ASSERT_TRUE(j.data->hasFocus());
        auto *e = j.data->findChild<QLineEdit *>();
        if (c.duplo) QTest::mouseDClick(e, Qt::LeftButton, {}, pontoDoCaractere(e, c.posicao));
        else j.clica(c.posicao);
        QTest::keyClicks(j.data, "01112026");
        EXPECT_EQ(j.data->text().toStdString(), "01/11/2026");
    }
}

// A typed date the box cannot hold whole is refused with a message and the
// date shown before comes back; one Qt would bend (the 29th of February of a
// year that has none) is not taken bent, and one that exists is taken whole.
TEST(CaixaData, ADateTheBoxCannotHoldIsRefusedWithAMessage) {
    struct Caso {
        const char *digitos;
        bool sai;           // leaves the box after typing
        QDate esperado;     // the date the box holds afterwards
        bool recusada;
    };
    const QDate antes(2026, 11, 13);
    const Caso casos[] = {
        {"31022026", false, antes, true},
        {"29022025", false, antes, true},
        {"01110000", true, antes, true},
        {"3102", true, antes, true},
        {"00", true, antes, true},
        {"29022024", false, QDate(2024, 2, 29), false},
        {"31122026", true, QDate(2026, 12, 31), false},
        {"0503", true, QDate(2026, 3, 5), false},   // day and month: the year stays
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.digitos);
        auto p = testdb::scriptedPrompt();
        Janela j;
        j.clica(8);
        ASSERT_TRUE(j.data->hasFocus());
        QTest::keyClicks(j.data, QString::fromLatin1(c.digitos));
        if (c.sai) {
            j.depois->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(j.depois->hasFocus());
        }
        EXPECT_EQ(j.data->date().toString(u"dd/MM/yyyy").toStdString(), c.esperado.toString(u"dd/MM/yyyy").toStdString());
        EXPECT_EQ(p->texts(), c.recusada ? QStringList{QStringLiteral("Data inválida!")} : QStringList());
    }
}
