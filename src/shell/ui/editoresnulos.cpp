#include "editoresnulos.h"
#include "foundation/formats.h"
#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <limits>

using namespace Formats;

TDataNula::TDataNula(QWidget *parent) : TEditorNulo(parent) {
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
    if (!ok || v < m_min || v > m_max) return {};
    return v;
}

void TInteiroNulo::SetValor(const QVariant &v) {
    if (v.isNull() || !v.isValid()) clear();
    else setText(QString::number(v.toLongLong()));
}

TMoedaNula::TMoedaNula(QWidget *parent) : TEditorNulo(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[\\d.]{0,20}(,\\d{0,6})?")), this));
    connect(this, &QLineEdit::textChanged, this, &TEditorNulo::valorAlterado);
}

bool TMoedaNula::LeCentavos(const QString &texto, qint64 &centavos) {
    QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    bool negativo = false;
    if (t.startsWith(u'-')) {
        negativo = true;
        t = t.mid(1);
    }
    const qsizetype virgula = t.indexOf(DecimalSeparator);
    QString inteira = virgula < 0 ? t : t.left(virgula);
    const QString decimais = virgula < 0 ? QString() : t.mid(virgula + 1);
    // Thousands separators only between groups of three digits.
    if (inteira.contains(ThousandSeparator)) {
        const QStringList grupos = inteira.split(ThousandSeparator);
        for (int i = 1; i < grupos.size(); ++i)
            if (grupos[i].size() != 3) return false;
        if (grupos[0].isEmpty() || grupos[0].size() > 3) return false;
        inteira = grupos.join(QString());
    }
    if (inteira.isEmpty() && decimais.isEmpty()) return false;
    for (QChar c : inteira + decimais)
        if (!c.isDigit()) return false;
    if (inteira.size() > 15) return false;
    qint64 c = inteira.isEmpty() ? 0 : inteira.toLongLong() * 100;
    const QString d = (decimais + QStringLiteral("000")).left(3);
    c += d.left(2).toInt();
    if (d[2] >= u'5') ++c;   // half away from zero: the sign is applied after
    centavos = negativo ? -c : c;
    return true;
}

QString TMoedaNula::FormataCentavos(qint64 centavos) {
    return FormatFloat(QStringLiteral("#,##0.00"), DeCentavos(centavos));
}

QVariant TMoedaNula::Valor() const {
    qint64 c = 0;
    if (!LeCentavos(text(), c)) return {};
    return c;
}

QVariant TMoedaNula::ValorBanco() const {
    const QVariant v = Valor();
    return v.isNull() ? QVariant() : QVariant(DeCentavos(v.toLongLong()));
}

void TMoedaNula::SetValor(const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        clear();
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: setText(FormataCentavos(ParaCentavos(v.toDouble()))); break;
    default: setText(FormataCentavos(v.toLongLong())); break;
    }
}

void TMoedaNula::focusOutEvent(QFocusEvent *e) {
    // The typed amount is shown in the mask's form once the edit is left.
    qint64 c = 0;
    if (LeCentavos(text(), c)) setText(FormataCentavos(c));
    TEditorNulo::focusOutEvent(e);
}
