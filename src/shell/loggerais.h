#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The log that long runs fill and show at their end: a caption and lines.
// The window that shows it is installed by the windows library, so the runs
// that fill it stay widget-free (without one, MostraLog shows nothing).
class TLogGerais {
public:
    TLogGerais() = default;
    QString Caption;
    QStringList Linhas;

    // Shows the lines in the log window, modally, under Caption.
    void MostraLog();

    using Mostrador = std::function<void(const TLogGerais &)>;
    static void SetMostrador(Mostrador m);
};

// Writes the lines to a text file (UTF-8, one line each). Empty when written;
// otherwise the message to show (the file is left as it was).
QString GravaLogArquivo(const QString &arquivo, const QStringList &linhas);

namespace MsgLogGerais {
inline const QString FalhaGravar = QStringLiteral("Não foi possível gravar o log no arquivo ");
}
