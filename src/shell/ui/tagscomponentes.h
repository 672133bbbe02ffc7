#pragma once
#include <QObject>
#include <QVariant>

// The meanings the record windows give to a control's tag and help-context
// number, kept as dynamic properties ("tag", "helpContext") so every window
// marks its controls the same way:
//   tag -2           never cleared by LimpaTela
//   tag 100          switched by Habilitar and checked for required fields
//   helpContext 25   (with tag 100) the field is required
// "rotulo" names the field in the required-field message when no label has
// the control as its buddy.
namespace Tags {
inline constexpr int NuncaLimpa = -2;
inline constexpr int Habilita = 100;
inline constexpr int Obrigatorio = 25;

inline int Tag(const QObject *o) { return o->property("tag").toInt(); }
inline int HelpContext(const QObject *o) { return o->property("helpContext").toInt(); }
inline void SetTag(QObject *o, int t) { o->setProperty("tag", t); }
inline void SetHelpContext(QObject *o, int h) { o->setProperty("helpContext", h); }
// Tag 100 and help context 25, with the name used in messages.
inline void SetObrigatorio(QObject *o, const QString &rotulo = QString()) {
    SetTag(o, Habilita);
    SetHelpContext(o, Obrigatorio);
    if (!rotulo.isEmpty()) o->setProperty("rotulo", rotulo);
}
inline bool EhObrigatorio(const QObject *o) { return Tag(o) == Habilita && HelpContext(o) == Obrigatorio; }
} // namespace Tags
