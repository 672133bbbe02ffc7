/*
 * Sets up a phone box. A validator allows at most twelve digits among the marks. formata rewrites
 * the text into FormataFone's form when editing ends, or when the text changes while the box has
 * no focus.
 */
#include "fone.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
void formata(QLineEdit *e) {
    const QString d = SoNumero(e->text());
    const QString t = Formats::FormataFone(d);
    // When FormataFone gives back the bare digits, the text stays as typed. The second test stops
    // the textChanged that setText itself fires from formatting the box again.
    if (t != d && e->text() != t) e->setText(t);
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
