/*
 * Keeps two name-keyed tables, window factories and non-window operations, as function-local
 * statics, so they exist before the first registration whatever the call order. Registering a name
 * again replaces its entry. Cria looks only at factories and stamps the class name on the new
 * widget as the "classeJanela" property; Executa looks only at operations.
 */
#include "registrojanelas.h"
#include <QHash>
#include <QWidget>

namespace {
QHash<QString, RegistroJanelas::Fabrica> &fabricas() {
    static QHash<QString, RegistroJanelas::Fabrica> f;
    return f;
}
QHash<QString, RegistroJanelas::Operacao> &operacoes() {
    static QHash<QString, RegistroJanelas::Operacao> o;
    return o;
}
const char *const kClasse = "classeJanela";
} // namespace

namespace RegistroJanelas {
void Registra(const QString &classe, Fabrica fabrica) { fabricas().insert(classe, std::move(fabrica)); }
void RegistraOperacao(const QString &nome, Operacao op) { operacoes().insert(nome, std::move(op)); }
bool Registrada(const QString &classe) { return fabricas().contains(classe) || operacoes().contains(classe); }
QStringList Classes() {
    // A name registered both as a window and as an operation appears twice in this list.
    QStringList l = fabricas().keys() + operacoes().keys();
    l.sort();
    return l;
}
QWidget *Cria(const QString &classe, QWidget *principal) {
    const auto it = fabricas().constFind(classe);
    if (it == fabricas().constEnd()) return nullptr;
    QWidget *w = (*it)(principal);
    if (w) w->setProperty(kClasse, classe);
    return w;
}
bool Executa(const QString &nome, QWidget *principal) {
    const auto it = operacoes().constFind(nome);
    if (it == operacoes().constEnd()) return false;
    (*it)(principal);
    return true;
}
void Limpa() {
    fabricas().clear();
    operacoes().clear();
}
} // namespace RegistroJanelas
