#include "registrojanelas.h"
#include <QApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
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

struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};
} // namespace

namespace RegistroJanelas {
void Registra(const QString &classe, Fabrica fabrica) { fabricas().insert(classe, std::move(fabrica)); }
void RegistraOperacao(const QString &nome, Operacao op) { operacoes().insert(nome, std::move(op)); }
bool Registrada(const QString &classe) { return fabricas().contains(classe) || operacoes().contains(classe); }
QStringList Classes() {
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

QMdiSubWindow *JanelaAberta(QMdiArea *area, const QString &classe) {
    for (QMdiSubWindow *s : area->subWindowList())
        if (s->widget() && s->widget()->property(kClasse).toString() == classe) return s;
    return nullptr;
}

QMdiSubWindow *CriaForm(QMdiArea *area, const QString &classe, bool unica) {
    CursorEspera cursor;
    if (unica) {
        if (QMdiSubWindow *s = JanelaAberta(area, classe)) {
            if (s->isMinimized()) s->showNormal();
            area->setActiveSubWindow(s);
            s->raise();
            return s;
        }
    }
    QWidget *w = RegistroJanelas::Cria(classe, area->window());
    if (!w) return nullptr;
    QMdiSubWindow *s = area->addSubWindow(w);
    s->setAttribute(Qt::WA_DeleteOnClose);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the inner widget (Fechar, Esc) closes its frame too.
    QObject::connect(w, &QObject::destroyed, s, [s] { s->close(); });
    s->setWindowTitle(w->windowTitle());
    QObject::connect(w, &QWidget::windowTitleChanged, s, &QWidget::setWindowTitle);
    s->show();
    area->setActiveSubWindow(s);
    return s;
}
