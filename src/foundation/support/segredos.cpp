#include "segredos.h"
#include <QMutex>
#include <QStringList>

namespace {
QMutex g_mutex;
QStringList &lista() {
    static QStringList s;
    return s;
}
} // namespace

namespace Segredos {

void Registra(const QString &segredo) {
    // Very short values would blank ordinary words; they are not worth hiding.
    if (segredo.size() < 3) return;
    QMutexLocker l(&g_mutex);
    if (!lista().contains(segredo)) lista() << segredo;
}

QString Oculta(QString texto) {
    QMutexLocker l(&g_mutex);
    for (const QString &s : lista()) texto.replace(s, QStringLiteral("****"));
    return texto;
}

} // namespace Segredos
