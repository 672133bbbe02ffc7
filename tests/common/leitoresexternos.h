#pragma once
// Readers nobody here wrote, run on what the program writes: empty when the
// reader accepts the file, else what it said.
#include <QFileInfo>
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

// The system's Python, where the distribution's packages (openpyxl) are:
// another one first on the PATH lacks them.
inline QString python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// The cells of the first sheet as openpyxl reads them: one line a row,
// the cells' values (str()) separated by tabs, empty cells empty.
inline QString celulasXlsx(const QString &arquivo, QString *erro = nullptr) {
    QByteArray saida;
    const QString e = roda(python(),
                           {"-c", "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                  "for r in ws.iter_rows(values_only=True):\n"
                                  "    sys.stdout.write('\\t'.join('' if v is None else str(v) for v in r) + '\\n')\n",
                            arquivo},
                           {}, &saida);
    if (erro) *erro = e;
    return QString::fromUtf8(saida);
}

// The text of an HTML file as a browser's parser gives it (tags and
// styles away, entities decoded), one line per element's text.
inline QString textoHtml(const QString &arquivo) {
    QByteArray saida;
    const QString e = roda(python(),
                           {"-c", "import sys, html.parser\n"
                                  "class P(html.parser.HTMLParser):\n"
                                  "    def handle_data(self, d):\n"
                                  "        if d.strip(): sys.stdout.write(d.strip() + '\\n')\n"
                                  "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n",
                            arquivo},
                           {}, &saida);
    return e.isEmpty() ? QString::fromUtf8(saida) : e;
}

} // namespace leitores
