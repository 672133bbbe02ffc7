#include "fone.h"
#include "foundation/support/rotinas.h"
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
void formata(QLineEdit *e) {
    const QString d = SoNumero(e->text());
    if (d.size() != 11 && d.size() != 12) return;
    const QString t = QStringLiteral("(%1) %2-%3").arg(d.left(3), d.mid(3, d.size() - 7), d.right(4));
    if (e->text() != t) e->setText(t);
}
} // namespace

void ConfiguraFone(QLineEdit *e) {
    e->setInputMask(QString());
    e->setMaxLength(20);
    e->setProperty("soDigitos", true);   // the record keeps the digits alone
    // At most twelve digits among the marks.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[()\\- ]*(\\d[()\\- ]*){0,12}")), e));
    QObject::connect(e, &QLineEdit::editingFinished, e, [e] { formata(e); });
    QObject::connect(e, &QLineEdit::textChanged, e, [e] {
        if (!e->hasFocus()) formata(e);
    });
}
