#pragma once
// Pieces the report-layer tests share: small definitions over rows in
// memory, and reading a PDF back as an outside reader does.
#include "reports/motor/definicao.h"
#include "reports/motor/exibicao.h"
#include "reports/motor/paginador.h"
#include "reports/motor/dispositivos.h"
#include "testdb.h"
#include "foundation/leitura/leituraprotegida.h"
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

namespace relteste {

inline const QDateTime Agora(QDate(2026, 3, 5), QTime(9, 7, 0));

inline TOpcoesExecucao Opcoes() {
    TOpcoesExecucao o;
    o.Agora = Agora;
    return o;
}

// A small page (A6-like) so that a few rows fill it.
inline TConfigPagina PaginaPequena(double altura = 100) {
    TConfigPagina p;
    p.Papel = QStringLiteral("Teste");
    p.Largura = 100;
    p.Altura = altura;
    p.MargemEsquerda = p.MargemDireita = p.MargemSuperior = p.MargemInferior = 5;
    return p;
}

// Rows (CONTRIB, NOTA, VALOR): two taxpayers, three and two notes.
inline TVisaoDados NotasMemoria() {
    return TVisaoDados::Memoria(QStringLiteral("Notas"), {"CONTRIB", "NOTA", "VALOR"},
                                {{"111", 1, 10.5}, {"111", 2, 20.25}, {"111", 3, 1000.0}, {"222", 7, 5.0},
                                 {"222", 8, 0.1}});
}

// One row, one label "r" whose text event is that code.
inline TRelatorio ComEventoTexto(const QString &nome, const QString &evento) {
    TRelatorio r;
    r.Nome = nome;
    r.AdicionaVisao(TVisaoDados::Memoria(QStringLiteral("V"), {"A"}, {{QVariant(1)}}));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::Rotulo(QStringLiteral("r"), {0, 0, 10, 5}, QStringLiteral("x"))).EventoTexto = evento;
    return r;
}

// The texts of the run whose element has that name, in order.
inline QStringList TextosDe(const TDocumentoExibicao &doc, const QString &nome) {
    QStringList r;
    for (const auto &p : doc.Paginas)
        for (const auto &it : p.Itens)
            if (it.Nome == nome && it.Tipo == TTipoItem::Texto) r << it.Texto;
    return r;
}

// The message the run stops with, which must be an E, or "sem erro".
template <class E = ERelatorio>
QString ErroDe(TRelatorio &r) {
    try {
        ExecutaRelatorio(r, Opcoes());
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("sem erro");
}

// Cancels the scope after a moment, from the caller's own events (as the
// wait window's button does) or from another thread.
class CancelaDepois {
public:
    CancelaDepois(TLeituraCancelavel &escopo, int ms, bool deOutraThread) {
        if (deOutraThread)
            m_outra = std::thread([&escopo, ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                escopo.Cancela();
            });
        else
            QTimer::singleShot(ms, &m_contexto, [&escopo] { escopo.Cancela(); });
    }
    ~CancelaDepois() {
        if (m_outra.joinable()) m_outra.join();
    }
private:
    QObject m_contexto;
    std::thread m_outra;
};

// pdftotext's reading of the file (layout kept), or the failure.
inline QString TextoPDF(const QString &arquivo) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext falhou: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words pdftotext finds on the pages, with their boxes (points).
struct TPalavraPDF {
    int pagina;
    QRectF caixa;
    QString texto;
};
inline QVector<TPalavraPDF> PalavrasPDF(const QString &arquivo) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), arquivo, QStringLiteral("-")});
    QVector<TPalavraPDF> r;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return r;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression palavra(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int pagina = 0;
    for (auto it = palavra.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            ++pagina;
            continue;
        }
        r.append({pagina, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                  m.captured(5)});
    }
    return r;
}

// Pairs of words of a page that print over each other ("a / b").
inline QStringList PalavrasSobrepostas(const QVector<TPalavraPDF> &palavras) {
    QStringList r;
    for (int i = 0; i < palavras.size(); ++i)
        for (int j = i + 1; j < palavras.size(); ++j) {
            if (palavras[i].pagina != palavras[j].pagina) continue;
            const QRectF a = palavras[i].caixa.adjusted(0.3, 0.3, -0.3, -0.3);
            if (a.intersects(palavras[j].caixa.adjusted(0.3, 0.3, -0.3, -0.3)))
                r << palavras[i].texto + QStringLiteral(" / ") + palavras[j].texto;
        }
    return r;
}

// What an outside reader (zbar) decodes from the page drawn at 300 dpi,
// Interleaved 2 of 5 included; empty when it finds no bar code.
inline QString LeCodigoBarras(const TDocumentoExibicao &doc, int pagina = 0) {
    const double pxmm = 300 / 25.4;
    QImage img(int(doc.Pagina.LarguraEfetiva() * pxmm), int(doc.Pagina.AlturaEfetiva() * pxmm), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DesenhaPagina(p, doc.Paginas.at(pagina), pxmm);
    }
    QTemporaryDir dir;
    if (!img.save(dir.filePath("pagina.png"))) return QString();
    QProcess z;
    z.start("zbarimg", {"--quiet", "--raw", "-Si25.enable", dir.filePath("pagina.png")});
    if (!z.waitForFinished(60000)) return QString();
    return QString::fromUtf8(z.readAllStandardOutput()).trimmed();
}

// A function (PostgreSQL) or selectable procedure (Firebird) that empties
// the table and answers 1 as X; gives the SELECT that calls it.
inline QString CriaFuncaoQueApaga(TConexao &c, const QString &tabela) {
    if (c.ServerType == BD_PostgreSQL) {
        testdb::execSql(c, "CREATE FUNCTION APAGA_TUDO() RETURNS INTEGER AS $$ DELETE FROM " + tabela +
                               "; SELECT 1 $$ LANGUAGE SQL");
        return "SELECT APAGA_TUDO() AS X";
    }
    testdb::execSql(c, "CREATE PROCEDURE APAGA_TUDO RETURNS (X INTEGER) AS BEGIN DELETE FROM " + tabela +
                           "; X = 1; SUSPEND; END");
    return "SELECT X FROM APAGA_TUDO";
}

inline void RemoveFuncaoQueApaga(TConexao &c) {
    testdb::execSql(c, c.ServerType == BD_PostgreSQL ? "DROP FUNCTION APAGA_TUDO()" : "DROP PROCEDURE APAGA_TUDO");
}

// A reading statement that runs far longer than a test waits (its rows, if
// any, in column X), made only of what report SQL may use: a table of the
// program (empty or not) and plain functions.
inline QString ConsultaLenta(testdb::Engine, const QString &tabela = QStringLiteral("NOTAS")) {
    return "WITH RECURSIVE R (I) AS (SELECT 0 * COUNT(*) FROM " + tabela +
           " UNION ALL SELECT I + 1 FROM R WHERE I < 1000) SELECT COUNT(*) AS X FROM R A, R B, R C, R D";
}

} // namespace relteste
