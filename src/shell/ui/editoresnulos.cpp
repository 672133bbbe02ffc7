/*
 * Provides line editors whose value can be null, and filters that strip refused characters from
 * what the user types or pastes. `FiltraControles` hooks a line edit's edits, or a text document's
 * changes, once per widget and removes every character `PrimeiroCaractereProibido` finds.
 * `TDataNula` and `TInteiroNulo` return a null value when their text is empty or unreadable.
 * `TMoedaNula` works in integer cents: it shows the amount formatted by its mask when idle, as
 * plain digits while focused, and remembers the cents when the mask cannot be read back.
 */
#include "editoresnulos.h"
#include "foundation/ui/procura.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <limits>

using namespace Formats;

namespace {
// A dynamic property marks the widget so repeated calls do not stack the same connections.
bool marcaUmaVez(QObject *o) {
    if (o->property("filtraControles").toBool()) return false;
    o->setProperty("filtraControles", true);
    return true;
}

// The characters the rule refuses among those just put in the document; a
// text the window sets (no undo step) is left as it is.
void filtraDocumento(QTextDocument *d) {
    QObject::connect(d, &QTextDocument::contentsChange, d, [d](int pos, int, int postos) {
        // The removal below fires this signal again with nothing added, and that call returns
        // here.
        if (postos <= 0 || !d->isUndoRedoEnabled()) return;
        QTextCursor c(d);
        c.setPosition(pos);
        // Clamped because the document's character count includes its closing paragraph separator.
        c.setPosition(qMin(pos + postos, d->characterCount() - 1), QTextCursor::KeepAnchor);
        const QString t = c.selectedText();
        // Line breaks read as U+2029 here, never as a refused character.
        if (PrimeiroCaractereProibido(t) < 0) return;
        c.joinPreviousEditBlock();   // one step to undo with the paste
        int tirados = 0;
        qsizetype i = 0;
        // `de` is where the search resumes in the inserted text, and `tirados` shifts positions
        // for characters already removed. With refused characters at offsets 1 and 3 of "aXbX",
        // the first removal is at `pos+1`. The second search finds offset 1 in "bX" and removes at
        // `pos+2-1+1`, that is `pos+2`.
        for (qsizetype de = 0; (i = PrimeiroCaractereProibido(QStringView(t).mid(de))) >= 0; de += i + 1) {
            c.setPosition(pos + int(de + i) - tirados);
            c.setPosition(pos + int(de + i) - tirados + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            ++tirados;
        }
        c.endEditBlock();
    });
}
} // namespace

void FiltraControles(QLineEdit *e) {
    if (!marcaUmaVez(e)) return;
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        if (PrimeiroCaractereProibido(t) < 0) return;
        // The caret keeps its place among the kept characters. With the caret at 5 and one refused
        // character before it, the caret goes to 4.
        const int cursor = TextoGravavel(t.left(e->cursorPosition())).size();
        const QString limpo = TextoGravavel(t);
        e->setText(limpo);
        e->setCursorPosition(cursor);
        // Whoever took the edit, before or after this filter, then takes the
        // clean text: once this signal is over, not in the midst of it.
        QMetaObject::invokeMethod(e, [e] { emit e->textEdited(e->text()); }, Qt::QueuedConnection);
    });
}

void FiltraControles(QPlainTextEdit *e) {
    if (marcaUmaVez(e)) filtraDocumento(e->document());
}

void FiltraControles(QTextEdit *e) {
    if (marcaUmaVez(e)) filtraDocumento(e->document());
}

TDataNula::TDataNula(QWidget *parent) : TEditorNulo(parent) {
    // Blanks show as '_', so the text is never empty and emptiness is judged by the digits.
    setInputMask(QStringLiteral("00/00/0000;_"));
    connect(this, &QLineEdit::textChanged, this, &TEditorNulo::valorAlterado);
}

bool TDataNula::Vazio() const {
    for (QChar c : text())
        if (c.isDigit()) return false;
    return true;
}

QVariant TDataNula::Valor() const {
    if (Vazio()) return {};
    QDate d;
    // An empty or unparsable date, or an invalid one such as 31/02, reads as null.
    if (!TryStrToDate(text(), d) || !d.isValid()) return {};
    return d;
}

void TDataNula::SetValor(const QVariant &v) {
    QDate d;
    if (v.metaType().id() == QMetaType::QDateTime) d = v.toDateTime().date();
    else if (!v.isNull()) d = v.toDate();
    if (d.isValid()) setText(DateToStr(d));
    else clear();
}

TInteiroNulo::TInteiroNulo(QWidget *parent)
    : TEditorNulo(parent), m_min(std::numeric_limits<int>::min()), m_max(std::numeric_limits<int>::max()) {
    // At most 18 digits, so `toLongLong` cannot overflow.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,18}")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, &TEditorNulo::valorAlterado);
}

void TInteiroNulo::SetLimites(qint64 minimo, qint64 maximo) {
    m_min = minimo;
    m_max = maximo;
}

QVariant TInteiroNulo::Valor() const {
    const QString t = text().trimmed();
    if (t.isEmpty()) return {};
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // Text outside the limits reads as null. With the default int limits, "3000000000" is null.
    if (!ok || v < m_min || v > m_max) return {};
    return v;
}

void TInteiroNulo::SetValor(const QVariant &v) {
    if (v.isNull() || !v.isValid()) clear();
    else setText(QString::number(v.toLongLong()));
}

// Lets through what can still become an amount: a sign, digits with '.'
// between groups of three, one ',' and two decimals at most.
class TValidadorMoeda : public QValidator {
public:
    using QValidator::QValidator;
    bool AceitaNegativo = true;
    int Decimais = 2;
    State validate(QString &input, int &) const override {
        const QString t = input.trimmed();
        if (t.isEmpty()) return Acceptable;
        qsizetype i = 0;
        if (t[0] == u'-') {
            if (!AceitaNegativo) return Invalid;
            i = 1;
        }
        int grupo = 0, grupos = 0, digitos = 0, decimais = -1;
        for (; i < t.size(); ++i) {
            const QChar c = t[i];
            // Only ASCII digits count. The integer part allows 15 digits, and after the first
            // separator each group must stay at 3 digits.
            if (c.isDigit() && c.unicode() < 128) {
                if (decimais >= 0) {
                    if (++decimais > Decimais) return Invalid;
                    continue;
                }
                ++grupo;
                if (++digitos > 15 || (grupos > 0 && grupo > 3)) return Invalid;
            } else if (c == ThousandSeparator && decimais < 0) {
                // A separator is refused right after the sign or another separator. The first
                // group may have up to 3 digits and each later group exactly 3. "1.234" passes;
                // "1234.5" and "1.23.4" do not.
                if (grupo == 0 || (grupos == 0 && grupo > 3) || (grupos > 0 && grupo != 3)) return Invalid;
                ++grupos;
                grupo = 0;
            } else if (c == DecimalSeparator && decimais < 0 && Decimais > 0) {
                decimais = 0;
            } else {
                return Invalid;
            }
        }
        qint64 c = 0;
        // Text that matches the shape but that `LeCentavos` does not read yet is kept as
        // `Intermediate`.
        return LeCentavos(t, c) ? Acceptable : Intermediate;
    }
};

TMoedaNula::TMoedaNula(QWidget *parent)
    : TEditorNulo(parent), m_mascara(QStringLiteral("#,##0.00")), m_validador(new TValidadorMoeda(this)) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(m_validador);
    // A click into "0,00" must not leave the caret before the zeros: what is typed replaces the amount.
    SelecionaAoEntrar(this);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Any edit not made by `mostra` or `focusInEvent` means the text no longer matches the
        // stored masked cents.
        if (!m_mostrando) m_mascarado = false;
        emit valorAlterado();
    });
}

void TMoedaNula::SetZeroVazio(bool b) { m_zeroVazio = b; }
void TMoedaNula::SetAceitaNegativo(bool b) { m_validador->AceitaNegativo = b; }

void TMoedaNula::SetMascara(const QString &mascara) {
    m_mascara = mascara;
    // A count ("#,##0") is edited and typed as a whole number.
    m_validador->Decimais = mascara.contains(u'.') ? 2 : 0;
    qint64 c = 0;
    if (!hasFocus() && le(c)) mostra(c);
}

QString TMoedaNula::MensagemValorInvalido(const QString &texto) {
    return QString::fromUtf8("\"%1\" não é um valor válido.\r\nUse ',' para os centavos e '.' para os milhares, "
                             "como em 1.234,56.")
        .arg(texto.trimmed());
}

// The masked display returns the cents it was given. Empty text reads as 0, and counts as a value
// only with `m_zeroVazio`.
bool TMoedaNula::le(qint64 &c) const {
    if (m_mascarado) {
        c = m_centavosMascara;
        return true;
    }
    if (text().trimmed().isEmpty()) {
        c = 0;
        return m_zeroVazio;
    }
    return LeCentavos(text(), c);
}

bool TMoedaNula::Vazio() const { return !m_mascarado && text().trimmed().isEmpty(); }

QVariant TMoedaNula::Valor() const {
    qint64 c = 0;
    if (!le(c)) return {};
    return c;
}

qint64 TMoedaNula::Centavos() const {
    qint64 c = 0;
    return le(c) ? c : 0;
}

QVariant TMoedaNula::ValorBanco() const {
    const QVariant v = Valor();
    // The cents become the stored amount. A null value stays null.
    return v.isNull() ? QVariant() : QVariant(DeCentavos(v.toLongLong()));
}

void TMoedaNula::mostra(qint64 c) {
    // Zero shows as an empty box when `m_zeroVazio` is set.
    const QString t = c == 0 && m_zeroVazio ? QString() : FormatFloat(m_mascara, DeCentavos(c));
    m_mostrando = true;
    setText(t);
    m_mostrando = false;
    // Only the money form reads back by itself.
    m_mascarado = !t.isEmpty() && m_mascara != QLatin1String("#,##0.00");
    m_centavosMascara = c;
}

void TMoedaNula::SetValor(const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        clear();
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Double:
    // Floating values are amounts and are converted to cents. Every other type is taken as cents
    // already.
    case QMetaType::Float: mostra(ParaCentavos(v.toDouble())); break;
    default: mostra(v.toLongLong()); break;
    }
    // A focused box is switched at once to its editing form. The null event makes `focusInEvent`
    // stop before the base call and the selection.
    if (hasFocus()) focusInEvent(nullptr);
}

void TMoedaNula::focusInEvent(QFocusEvent *e) {
    // Edited without grouping, as the amount's plain digits.
    qint64 c = 0;
    // Only a readable amount is rewritten. The grouping separators are dropped, so 1.234,56
    // becomes 1234,56 in the locale's separators.
    if ((m_mascarado || (!Vazio() && LeCentavos(text(), c))) && le(c)) {
        m_mostrando = true;
        const QString forma = m_validador->Decimais > 0 ? QStringLiteral("0.00") : QStringLiteral("0");
        setText(c == 0 && m_zeroVazio ? QString() : FormatFloat(forma, DeCentavos(c)));
        m_mostrando = false;
        m_mascarado = false;
    }
    if (!e) return;
    TEditorNulo::focusInEvent(e);
    selectAll();
}

void TMoedaNula::focusOutEvent(QFocusEvent *e) {
    TEditorNulo::focusOutEvent(e);
    qint64 c = 0;
    // A readable amount is reformatted and `saiu` is emitted; an empty box emits `saiu` as it is.
    if (le(c)) {
        mostra(c);
        emit saiu();
        return;
    }
    if (Vazio()) {
        emit saiu();
        return;
    }
    // Not an amount: the text stays for the user to mend.
    switch (e->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    // Only leaving by Tab, mouse or shortcut warns. Other reasons, such as a window switch, leave
    // the text silently, and `saiu` is not emitted.
    case Qt::ShortcutFocusReason: prompt().warning(MensagemValorInvalido(text())); break;
    default: break;
    }
}

void TMoedaNula::keyPressEvent(QKeyEvent *e) {
    // The keypad's '.' is retyped as the decimal separator, so it is not taken as a thousands
    // separator.
    if ((e->modifiers() & Qt::KeypadModifier) && e->text() == QLatin1String(".")) {
        QKeyEvent k(e->type(), Qt::Key_Comma, e->modifiers(), QString(DecimalSeparator));
        TEditorNulo::keyPressEvent(&k);
        return;
    }
    TEditorNulo::keyPressEvent(e);
}
