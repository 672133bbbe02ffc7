#pragma once
// Readers nobody here wrote, run on what the program writes: empty when the
// reader accepts the file, else what it said.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace leitores {

inline QString roda(const QString &programa, const QStringList &args, const QByteArray &entrada = {},
                    QByteArray *saida = nullptr) {
    if (QStandardPaths::findExecutable(programa).isEmpty()) return programa + QStringLiteral(" ausente");
    QProcess p;
    p.start(programa, args);
    if (!p.waitForStarted(60000)) return programa + QStringLiteral(" não iniciou");
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return programa + QStringLiteral(" não terminou");
    }
    const QByteArray out = p.readAllStandardOutput();
    if (saida) *saida = out;
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardError() + out).trimmed();
}

// xmllint --noout on the bytes (its own encoding declaration holds).
inline QString xmllint(const QByteArray &xml) { return roda(QStringLiteral("xmllint"), {"--noout", "-"}, xml); }
// Every entry of the zip and its check sums.
inline QString unzipTeste(const QString &arquivo) { return roda(QStringLiteral("unzip"), {"-tq", arquivo}); }

} // namespace leitores
