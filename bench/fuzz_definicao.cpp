// libFuzzer target: a stored report definition, whatever its bytes, is
// loaded or refused, and runs to its pages without a crash or a hang.
#include "fuzzdefinicao.h"
#include "reports/motor/eventosscript.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    LimiteScriptRelatorioMs = 2000;
    // An empty corpus folder (the last argument) starts from a small definition.
    const QString pasta = QString::fromLocal8Bit((*argv)[*argc - 1]);
    if (*argc > 1 && !pasta.startsWith(u'-') && QDir(pasta).exists() && QDir(pasta).isEmpty()) {
        QFile f(QDir(pasta).filePath(QStringLiteral("semente.xml")));
        if (f.open(QIODevice::WriteOnly)) f.write(fuzzdef::Semente());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzzdef::Exercita(QByteArray(reinterpret_cast<const char *>(data), int(size)))) std::abort();
    return 0;
}
