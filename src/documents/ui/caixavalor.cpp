/*
 * A line edit for amounts held as a whole number of hundredths. The validator accepts digits, an
 * optional leading minus (only when AceitaNegativo is set) and one separator with at most two
 * decimals. LeCentesimos turns any text back into hundredths, whether typed or masked. The text is
 * the only stored value: the box shows the mask while it has no focus and the plain "0.00" form
 * while it is edited, and it rereads its own text through centesimos() at each switch.
 */
#include "caixavalor.h"
#include "documents/issregras.h"
#include "foundation/formats.h"
#include <QKeyEvent>

QValidator::State TValidadorValor::validate(QString &input, int &) const {
    int sep = -1;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        // A minus is taken only at index 0 and only when AceitaNegativo is set; anywhere else it
        // falls through to Invalid.
        if (c.isDigit() || (i == 0 && c == '-' && AceitaNegativo)) continue;
        // Only the first ',' or '.' is recorded as the separator; a second one of either kind
        // returns Invalid.
        if ((c == ',' || c == '.') && sep < 0) { sep = i; continue; }
        return Invalid;
    }
    // More than two characters after the separator is Invalid: "12,345" has sep 2 and 6-2-1 = 3.
    // "12," gives 0 and is Acceptable, and so is empty input, because the loop never runs.
    return sep >= 0 && input.size() - sep - 1 > 2 ? Invalid : Acceptable;
}

// Typed text has one separator, ',' or '.'; shown text groups thousands with
// '.' and has a ','.
qint64 TValidadorValor::LeCentesimos(const QString &texto) {
    const QString t = texto.trimmed();
    // A ',' wins over '.', so in "1.234,56" the separator is the ',' at 5 and the '.' is skipped
    // as a non-digit. With no ',' the last '.' is the separator: "1.234" reads as integer "1" and
    // fraction "234".
    const int sep = t.contains(',') ? t.lastIndexOf(',') : t.lastIndexOf('.');
    QString inteiro, fracao;
    for (int i = 0; i < t.size(); ++i) {
        if (!t.at(i).isDigit()) continue;
        (sep >= 0 && i > sep ? fracao : inteiro) += t.at(i);
    }
    // The fraction is padded or cut to two digits: "5" becomes "50", "" becomes "00", "234"
    // becomes "23".
    fracao = (fracao + "00").left(2);
    bool ok = false;
    // An empty integer part reads as 0. One too long for toLongLong leaves ok false, and the whole
    // result becomes 0.
    const qint64 v = (inteiro.isEmpty() ? QStringLiteral("0") : inteiro).toLongLong(&ok);
    // Trace: "12,5" gives 12 * 100 + 50 = 1250.
    const qint64 c = ok ? v * 100 + fracao.toInt() : 0;
    // The sign comes only from a leading '-' after trimming, since the digit loop drops it.
    return t.startsWith('-') ? -c : c;
}

TCaixaValor::TCaixaValor(QWidget *parent) : QLineEdit(parent) {
    m_validador = new TValidadorValor(this);
    setValidator(m_validador);
    setAlignment(Qt::AlignRight);
}

void TCaixaValor::setAceitaNegativo(bool b) { m_validador->AceitaNegativo = b; }

qint64 TCaixaValor::centesimos() const { return TValidadorValor::LeCentesimos(text()); }
double TCaixaValor::valor() const { return DeCentesimos(centesimos()); }

void TCaixaValor::setCentesimos(qint64 c) {
    // Zero is shown as an empty box, and mostra is not needed for it.
    if (c == 0) { setText(QString()); return; }
    // The plain form is written first; mostra then reapplies the mask unless the box has focus.
    setText(Formats::FormatFloat(QStringLiteral("0.00"), DeCentesimos(c)));
    mostra();
}
void TCaixaValor::setValor(double v) { setCentesimos(CentesimosDe(v)); }

void TCaixaValor::mostra() {
    // While focused the text is left alone, so the mask never rewrites what is being typed.
    if (hasFocus()) return;
    const qint64 c = centesimos();
    setText(c == 0 ? QString() : Formats::FormatFloat(m_mascara, DeCentesimos(c)));
}

void TCaixaValor::focusInEvent(QFocusEvent *e) {
    const qint64 c = centesimos();
    setText(c == 0 ? QString() : Formats::FormatFloat(QStringLiteral("0.00"), DeCentesimos(c)));
    QLineEdit::focusInEvent(e);
    // Selecting the whole text lets the first key typed replace the old value.
    selectAll();
}

void TCaixaValor::focusOutEvent(QFocusEvent *e) {
    QLineEdit::focusOutEvent(e);
    // The mask is applied before saiu is emitted, so listeners see the displayed text.
    mostra();
    emit saiu();
}

void TCaixaValor::keyPressEvent(QKeyEvent *e) {
    if (m_pontoVirgula && e->text() == ".") {
        // The '.' is sent on as a synthetic comma key with the same modifiers, so the base edit
        // and the validator only ever see ','.
        QKeyEvent k(e->type(), Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
        QLineEdit::keyPressEvent(&k);
        return;
    }
    QLineEdit::keyPressEvent(e);
}
