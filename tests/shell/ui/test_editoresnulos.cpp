#include "shell/ui/editoresnulos.h"
#include "foundation/support/prompt.h"
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QFocusEvent>
#include <QTest>
#include <gtest/gtest.h>

TEST(EditoresNulos, MoneyHoldsIntegerCents) {
    TMoedaNula m;
    EXPECT_TRUE(m.Valor().isNull());
    EXPECT_TRUE(m.ValorBanco().isNull());
    m.SetValor(QVariant(0.1 + 0.2));   // a float column's value
    EXPECT_EQ(m.text(), "0,30");
    EXPECT_EQ(m.Valor().toLongLong(), 30);
    EXPECT_EQ(m.ValorBanco().toDouble(), 0.3);
    m.SetCentavos(0);
    EXPECT_FALSE(m.Valor().isNull());   // zero is a value, not empty
    m.SetValor(QVariant());
    EXPECT_EQ(m.text(), "");

    // A box where zero shows empty reads an empty text as zero.
    TMoedaNula z;
    z.SetZeroVazio(true);
    z.SetCentavos(0);
    EXPECT_EQ(z.text(), "");
    EXPECT_EQ(z.Valor().toLongLong(), 0);
    EXPECT_TRUE(z.Valido());
    // Under a display mask that does not read back, the value is kept.
    z.SetMascara(QStringLiteral("#0.00###%"));
    z.SetCentavos(250);
    EXPECT_EQ(z.text(), "2,50%");
    EXPECT_EQ(z.Centavos(), 250);
    z.setText("7,5");
    EXPECT_EQ(z.Centavos(), 750);
}

class MoedaDigitada : public ::testing::Test {
protected:
    void SetUp() override {
        m_antigo = setPrompt(m_prompt);
        janela.resize(200, 60);
        outro = new QLineEdit(&janela);
        moeda = new TMoedaNula(&janela);
        janela.show();
        moeda->setFocus();
    }
    void TearDown() override { setPrompt(m_antigo); }
    void sai() {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(moeda, &e);
    }
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<IPrompt> m_antigo;
    QWidget janela;
    QLineEdit *outro = nullptr;
    TMoedaNula *moeda = nullptr;
};

TEST_F(MoedaDigitada, ReadsTheAmountTheUserSees) {
    struct Caso { const char *teclas; const char *texto; qint64 centavos; };
    const Caso casos[] = {
        {"1.234,56", "1.234,56", 123456}, {"1234,56", "1.234,56", 123456}, {"1234", "1.234,00", 123400},
        {"-1,5", "-1,50", -150},          {"0,305", "0,30", 30},            // a third decimal is not typed
        {"1.2345", "1.234,00", 123400},   // nor a fourth digit in a group
        {"12a-3", "123,00", 12300},
    };
    int saidas = 0;
    QObject::connect(moeda, &TMoedaNula::saiu, moeda, [&saidas] { ++saidas; });
    for (const Caso &c : casos) {
        moeda->clear();
        QTest::keyClicks(moeda, c.teclas);
        sai();
        EXPECT_EQ(moeda->text(), c.texto) << c.teclas;
        EXPECT_EQ(moeda->Valor().toLongLong(), c.centavos) << c.teclas;
    }
    EXPECT_EQ(saidas, int(std::size(casos)));
    EXPECT_TRUE(m_prompt->shown.isEmpty());
}

TEST_F(MoedaDigitada, KeypadDecimalKeyGivesTheComma) {
    QTest::keyClicks(moeda, "12");
    QTest::keyClick(moeda, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(moeda, "5");
    EXPECT_EQ(moeda->text(), "12,5");
    EXPECT_EQ(moeda->Centavos(), 1250);
}

TEST_F(MoedaDigitada, TextThatIsNotAnAmountIsKeptAndPointedOut) {
    int saidas = 0;
    QObject::connect(moeda, &TMoedaNula::saiu, moeda, [&saidas] { ++saidas; });
    QTest::keyClicks(moeda, "1.23");
    sai();
    EXPECT_EQ(moeda->text(), "1.23");
    EXPECT_TRUE(moeda->Valor().isNull());
    EXPECT_EQ(moeda->Centavos(), 0);
    EXPECT_FALSE(moeda->Valido());
    EXPECT_EQ(saidas, 0);
    ASSERT_EQ(m_prompt->shown.size(), 1);
    EXPECT_EQ(m_prompt->shown[0].kind, "warning");
    EXPECT_EQ(m_prompt->shown[0].text, QString::fromUtf8("\"1.23\" não é um valor válido.\r\nUse ',' para os centavos "
                                                         "e '.' para os milhares, como em 1.234,56."));
    // Mended, it reads and leaves quietly.
    QTest::keyClicks(moeda, "4");
    sai();
    EXPECT_EQ(moeda->Centavos(), 123400);
    EXPECT_EQ(saidas, 1);
    EXPECT_EQ(m_prompt->shown.size(), 1);
    // Negative amounts only where the box takes them.
    moeda->clear();
    moeda->SetAceitaNegativo(false);
    QTest::keyClicks(moeda, "-5");
    EXPECT_EQ(moeda->text(), "5");
}

// A click into a box showing an amount selects it: the amount typed replaces
// it, never joins the zeros (1500 typed over "0,00" is 1.500,00, not 15.000,00).
TEST_F(MoedaDigitada, AClickIntoTheBoxSelectsTheAmountSoTypingReplacesIt) {
    moeda->SetCentavos(0);
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    outro->setFocus();
    QTest::mouseClick(moeda, Qt::LeftButton, {}, QPoint(4, moeda->height() / 2));
    ASSERT_TRUE(moeda->hasFocus());
    QTest::keyClicks(moeda, "1500");
    sai();
    EXPECT_EQ(moeda->Centavos(), 150000);
    EXPECT_EQ(moeda->text(), "1.500,00");
}

// A click inside the box already being edited only places the caret. Over a
// zero amount what is typed is the new amount wherever the caret landed;
// over any other amount the typing goes where the caret is.
TEST_F(MoedaDigitada, AClickInsideTheFocusedBoxOverZeroTypesTheNewAmount) {
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    struct Caso { qint64 antes; const char *mascara; int onde; const char *teclas; const char *texto; qint64 centavos; };
    const Caso casos[] = {
        {0, "#,##0.00", 0, "5000", "5000", 500000}, {0, "#,##0.00", 1, "5000", "5000", 500000},
        {0, "#,##0.00", -1, "5000", "5000", 500000}, {0, "#,##0.00", 2, ",5", "0,5", 50},
        {0, "#,##0.00", 3, "-3", "-3", -300},      {0, "#,##0", 0, "12", "12", 1200},
        {1200, "#,##0.00", 0, "3", "312,00", 31200}, {1200, "#,##0.00", 2, "5", "125,00", 12500},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.antes << " " << c.onde << " " << c.teclas);
        moeda->SetMascara(QString::fromLatin1(c.mascara));
        moeda->SetCentavos(c.antes);
        outro->setFocus();
        QTest::keyClick(outro, Qt::Key_Tab);
        ASSERT_TRUE(moeda->hasFocus());
        // A click inside places the caret, here before the first character, inside or at the end.
        QTest::mouseClick(moeda, Qt::LeftButton, {}, moeda->rect().center());
        ASSERT_FALSE(moeda->hasSelectedText());
        const int pos = c.onde < 0 ? int(moeda->text().size()) : c.onde;
        moeda->setCursorPosition(pos);
        QTest::keyClicks(moeda, c.teclas);
        EXPECT_EQ(moeda->text(), c.texto);
        EXPECT_EQ(moeda->Centavos(), c.centavos);
    }
    sai();
    EXPECT_TRUE(m_prompt->shown.isEmpty());
}

// A count under a whole-number mask is edited as one: no cents shown, none typed.
TEST_F(MoedaDigitada, AWholeNumberBoxEditsWithoutCents) {
    moeda->SetMascara(QStringLiteral("#,##0"));
    moeda->SetCentavos(120000);
    outro->setFocus();
    EXPECT_EQ(moeda->text(), "1.200");
    moeda->setFocus();
    QFocusEvent entra(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(moeda, &entra);
    EXPECT_EQ(moeda->text(), "1200");
    moeda->clear();
    QTest::keyClicks(moeda, "7,5");
    sai();
    EXPECT_EQ(moeda->text(), "75");
    EXPECT_EQ(moeda->Centavos(), 7500);
    EXPECT_TRUE(m_prompt->shown.isEmpty());
}

TEST(EditoresNulos, DateAndIntegerMayBeEmpty) {
    TDataNula d;
    EXPECT_TRUE(d.Vazio());
    EXPECT_TRUE(d.Valor().isNull());
    d.SetData(QDate(2024, 2, 29));
    EXPECT_EQ(d.text(), "29/02/2024");
    EXPECT_EQ(d.Data(), QDate(2024, 2, 29));
    d.setText("31022024");   // typed through the mask: not a date
    EXPECT_FALSE(d.Vazio());
    EXPECT_TRUE(d.Valor().isNull());
    EXPECT_FALSE(d.Valido());
    d.SetValor(QVariant());
    EXPECT_TRUE(d.Vazio());
    EXPECT_TRUE(d.Valido());

    TInteiroNulo i;
    EXPECT_TRUE(i.Valor().isNull());
    i.SetValor(0);
    EXPECT_EQ(i.text(), "0");
    EXPECT_EQ(i.Valor().toLongLong(), 0);
    i.SetLimites(1, 99);
    EXPECT_TRUE(i.Valor().isNull());
    EXPECT_FALSE(i.Valido());
    i.SetValor(QVariant());
    EXPECT_EQ(i.text(), "");
}

// Pasted text loses the control characters files refuse (tab and line
// breaks stay where the box holds them); the program's own value stays as
// stored, and the paste is one step to undo.
TEST(EditoresNulos, APasteDropsControlCharactersAndAStoredValueStays) {
    QWidget janela;
    auto *l = new QLineEdit(&janela);
    auto *p = new QPlainTextEdit(&janela);
    FiltraControles(l);
    FiltraControles(l);
    FiltraControles(p);
    QStringList vistos;
    QObject::connect(l, &QLineEdit::textEdited, [&](const QString &t) { vistos << t; });
    janela.show();
    const QString sujo = QString("a") + QChar(1) + "b" + QChar(0x0B) + QChar(0x7F) + QChar(0x85) + "c" + QChar(0xFFFE) +
                         "\t𝄞" + QChar(0xD800) + "d";
    QGuiApplication::clipboard()->setText(sujo);
    l->setText("[]");
    l->setCursorPosition(1);
    l->paste();
    EXPECT_EQ(l->text(), "[ab c\t𝄞d]");   // the vertical tab parted two words
    EXPECT_EQ(l->cursorPosition(), 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(vistos.size(), 2);
    EXPECT_EQ(vistos.last(), "[ab c\t𝄞d]") << "the box's listeners end with the clean text";
    l->setText(sujo);
    EXPECT_EQ(l->text(), sujo);

    p->setPlainText(sujo);
    EXPECT_EQ(p->toPlainText(), sujo);
    p->clear();
    QGuiApplication::clipboard()->setText(QString("linha 1\tx") + QChar(1) + "\nlinha 2" + QChar(0x1B));
    p->setFocus();
    QTest::keySequence(p, QKeySequence::Paste);
    EXPECT_EQ(p->toPlainText(), "linha 1\tx\nlinha 2");
    p->undo();
    EXPECT_EQ(p->toPlainText(), "");
}
