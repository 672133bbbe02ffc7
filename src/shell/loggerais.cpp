#include "loggerais.h"
#include <QSaveFile>

namespace {
TLogGerais::Mostrador &mostrador() {
    static TLogGerais::Mostrador m;
    return m;
}
} // namespace

void TLogGerais::SetMostrador(Mostrador m) { mostrador() = std::move(m); }

void TLogGerais::MostraLog() {
    if (mostrador()) mostrador()(*this);
}

QString GravaLogArquivo(const QString &arquivo, const QStringList &linhas) {
    // Written aside and renamed: a failure never leaves half a log over an old file.
    QSaveFile f(arquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        for (const QString &l : linhas) f.write(l.toUtf8() + '\n');
        if (f.commit()) return {};
    }
    return MsgLogGerais::FalhaGravar + arquivo + QStringLiteral("\r\n") + f.errorString();
}
