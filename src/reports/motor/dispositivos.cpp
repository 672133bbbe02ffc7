/*
 * Turns a laid-out display document into output files: PDF and one JPG per page are drawn here,
 * and the other formats go to their own writers through Exporta. Every file is written under the
 * target name plus ".parcial" and renamed onto the target only after the writer finishes, so an
 * error or a cancel leaves any existing file as it was. DesenhaPagina paints one page's items for
 * both the PDF and the picture writers. The progress callback is called after each page, and a
 * false return stops the export with RelatorioCancelado.
 */
#include "dispositivos.h"
#include "arquivosaida.h"
#include "linhastexto.h"
#include "foundation/support/textcodec.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>

// ---- shared pieces ----

TArquivoSaida::TArquivoSaida(const QString &destino)
    : m_destino(destino), m_tmp(destino + QStringLiteral(".parcial")) {
    // A partial file left by an earlier run is removed so the writer starts from nothing.
    QFile::remove(m_tmp);
}

TArquivoSaida::~TArquivoSaida() {
    // Reached without Conclui when a writer throws (a write error or a cancel), so only the
    // partial file is discarded and the destination keeps its old content.
    if (!m_concluido) QFile::remove(m_tmp);
}

void TArquivoSaida::Conclui() {
    // QFile::rename does not replace an existing file, so the old destination is removed first; if
    // that removal fails, the file is in use or protected.
    if (QFile::exists(m_destino) && !QFile::remove(m_destino))
        ErroGravacao(m_destino, QStringLiteral("o arquivo existente está em uso ou protegido"));
    if (!QFile::rename(m_tmp, m_destino)) ErroGravacao(m_destino);
    // Set only after the rename succeeds, so the destructor leaves the finished file alone.
    m_concluido = true;
}

void AvancaProgresso(const TProgresso &progresso, int pagina, int total) {
    // An empty callback never cancels.
    if (progresso && !progresso(pagina, total)) throw RelatorioCancelado();
}

void ErroGravacao(const QString &arquivo, const QString &detalhe) {
    QString m = QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(QDir::toNativeSeparators(arquivo));
    if (!detalhe.isEmpty()) m += QStringLiteral("\r\n") + detalhe;
    throw ERelatorio(m);
}

QVector<TLinhaTexto> LinhasTexto(const TPaginaExibicao &pagina) {
    QVector<const TItemExibicao *> textos;
    for (const auto &it : pagina.Itens)
        if (it.Tipo == TTipoItem::Texto && !it.Texto.isEmpty()) textos << &it;
    // The stable sort keeps document order among items that share a top.
    std::stable_sort(textos.begin(), textos.end(),
                     [](const TItemExibicao *a, const TItemExibicao *b) { return a->Area.top() < b->Area.top(); });
    QVector<TLinhaTexto> linhas;
    for (const TItemExibicao *it : textos) {
        // An item joins the current row when its top lies at most half the row's height below the
        // row's top, and that top and height come from the row's first item only. For example,
        // with a row at top 10 and height 4, an item at 11.5 joins (1.5 ≤ 2), while one at 12.5
        // starts a new row.
        if (linhas.isEmpty() || it->Area.top() - linhas.last().Topo > linhas.last().Altura / 2) {
            TLinhaTexto l;
            l.Topo = it->Area.top();
            // A zero or negative height falls back to 1 so the half-height tolerance never
            // collapses to zero.
            l.Altura = it->Area.height() > 0 ? it->Area.height() : 1;
            linhas.append(l);
        }
        linhas.last().Itens << it;
    }
    // Within each row, items are then ordered left to right.
    for (auto &l : linhas)
        std::stable_sort(l.Itens.begin(), l.Itens.end(),
                         [](const TItemExibicao *a, const TItemExibicao *b) { return a->Area.left() < b->Area.left(); });
    return linhas;
}

QString ExtensaoExportacao(TTipoExportacao tipo) {
    switch (tipo) {
    case TTipoExportacao::HTML: return QStringLiteral(".HTML");
    case TTipoExportacao::PDF: return QStringLiteral(".PDF");
    case TTipoExportacao::JPG: return QStringLiteral(".JPG");
    case TTipoExportacao::XLSX: return QStringLiteral(".XLSX");
    case TTipoExportacao::RTF: return QStringLiteral(".RTF");
    case TTipoExportacao::TXT: return QStringLiteral(".TXT");
    }
    return {};
}

// Pages 1–9 get three zeros and later pages two: page 3 gives IMG0003.JPG, page 12 gives
// IMG0012.JPG and page 100 gives IMG00100.JPG.
QString NomePaginaImagem(int pagina) {
    return (pagina <= 9 ? QStringLiteral("IMG000") : QStringLiteral("IMG00")) + QString::number(pagina) +
           QStringLiteral(".JPG");
}

// Common Windows family names are mapped to the Liberation faces; any other family name is used as
// given.
QFont FonteQt(const TFonte &fonte) {
    QString familia = fonte.Familia;
    const QString f = familia.toLower();
    if (f == QLatin1String("arial") || f == QLatin1String("helvetica") || f == QLatin1String("ms sans serif") ||
        f == QLatin1String("tahoma") || f == QLatin1String("verdana"))
        familia = QStringLiteral("Liberation Sans");
    else if (f == QLatin1String("courier new") || f == QLatin1String("courier"))
        familia = QStringLiteral("Liberation Mono");
    else if (f == QLatin1String("times new roman") || f == QLatin1String("times"))
        familia = QStringLiteral("Liberation Serif");
    QFont q(familia);
    // The layout's unit is a hundredth of a mm: a point is 25.4/72 mm.
    q.setPixelSize(std::max(1, qRound(fonte.Tamanho * 2540.0 / 72.0)));
    q.setBold(fonte.Negrito);
    q.setItalic(fonte.Italico);
    q.setUnderline(fonte.Sublinhado);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

void DesenhaPagina(QPainter &p, const TPaginaExibicao &pagina, double pxPorMm) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Item coordinates are in mm and are multiplied by 100, while the painter scales by
    // pxPorMm/100, so 1 mm lands on pxPorMm device pixels; at 150 dpi that is about 5.91 px.
    p.scale(pxPorMm / 100.0, pxPorMm / 100.0);
    auto r = [](const QRectF &a) { return QRectF(a.x() * 100, a.y() * 100, a.width() * 100, a.height() * 100); };
    for (const auto &it : pagina.Itens) {
        switch (it.Tipo) {
        case TTipoItem::Texto:
            if (it.CorFundo.isValid()) p.fillRect(r(it.Area), it.CorFundo);
            p.setPen(it.Cor);
            p.setFont(FonteQt(it.Fonte));
            // Text is drawn on one line and is not clipped to its area.
            p.drawText(r(it.Area), int(it.Alinhamento) | Qt::TextDontClip | Qt::TextSingleLine,
                       TextoGravavel(it.Texto, TQuebrasTexto::Espaco));
            break;
        case TTipoItem::Linha:
            // The pen is at least 1 unit (0.01 mm) wide, so a line with zero thickness still
            // shows.
            p.setPen(QPen(it.Cor, std::max(1.0, it.Espessura * 100)));
            p.drawLine(QLineF(it.Linha.p1() * 100, it.Linha.p2() * 100));
            break;
        case TTipoItem::Retangulo: {
            p.setPen(it.Espessura > 0 ? QPen(it.Cor, it.Espessura * 100) : QPen(Qt::NoPen));
            p.setBrush(it.CorFundo.isValid() ? QBrush(it.CorFundo) : QBrush(Qt::NoBrush));
            const QRectF a = r(it.Area);
            if (it.Forma == TTipoForma::Elipse) p.drawEllipse(a);
            else if (it.Forma == TTipoForma::RetanguloArredondado) p.drawRoundedRect(a, 200, 200);
            else p.drawRect(a);
            // The brush is cleared so the painter does not keep this fill after the shape.
            p.setBrush(Qt::NoBrush);
            break;
        }
        case TTipoItem::Imagem:
            if (!it.Imagem.isNull()) p.drawImage(r(it.Area), it.Imagem);
            break;
        case TTipoItem::Barras:
            for (const QRectF &b : it.Barras) p.fillRect(r(b), it.Cor);
            break;
        }
    }
    p.restore();
}

// ---- PDF ----

void GravaPDF(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso) {
    // An empty document writes nothing and leaves any existing file untouched.
    if (doc.Paginas.isEmpty()) return;
    TArquivoSaida saida(arquivo);
    {
        // The writer and the painter live in this inner scope, so the PDF is closed before Conclui
        // renames it.
        QPdfWriter w(saida.Temporario());
        w.setTitle(TextoGravavel(doc.Nome, TQuebrasTexto::Espaco));
        // At 1200 dpi, pxPorMm is about 47.24.
        w.setResolution(1200);
        const double pxPorMm = 1200 / 25.4;
        QPainter p;
        for (int i = 0; i < doc.Paginas.size(); ++i) {
            const TPaginaExibicao &pg = doc.Paginas[i];
            const QPageSize tamanho(QSizeF(pg.Largura, pg.Altura), QPageSize::Millimeter, QString(),
                                    QPageSize::ExactMatch);
            // The first page's size and zero margins must be set before the painter begins; each
            // later page sets its size before newPage, so pages of different sizes each keep their
            // own size.
            if (i == 0) {
                w.setPageSize(tamanho);
                w.setPageMargins(QMarginsF(0, 0, 0, 0));
                if (!p.begin(&w)) ErroGravacao(arquivo);
            } else {
                w.setPageSize(tamanho);
                w.newPage();
            }
            DesenhaPagina(p, pg, pxPorMm);
            AvancaProgresso(progresso, i + 1, int(doc.Paginas.size()));
        }
        if (!p.end()) ErroGravacao(arquivo);
    }
    saida.Conclui();
}

// ---- pictures ----

QStringList GravaJPG(const TDocumentoExibicao &doc, const QString &pasta, int dpi, const TProgresso &progresso) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(pasta)) ErroGravacao(pasta);
    QStringList arquivos;
    const double pxPorMm = dpi / 25.4;
    for (int i = 0; i < doc.Paginas.size(); ++i) {
        const TPaginaExibicao &pg = doc.Paginas[i];
        // For example, an A4 width of 210 mm at 150 dpi gives 210 × 5.906 ≈ 1240 px.
        QImage img(qRound(pg.Largura * pxPorMm), qRound(pg.Altura * pxPorMm), QImage::Format_RGB32);
        img.setDotsPerMeterX(qRound(pxPorMm * 1000));
        img.setDotsPerMeterY(qRound(pxPorMm * 1000));
        img.fill(Qt::white);
        {
            // The painter ends when this scope closes, before the image is saved.
            QPainter p(&img);
            DesenhaPagina(p, pg, pxPorMm);
        }
        const QString nome = QDir(pasta).filePath(NomePaginaImagem(i + 1));
        // Each page has its own partial file, so pages already saved stay on disk if a later page
        // fails or is cancelled.
        TArquivoSaida saida(nome);
        if (!img.save(saida.Temporario(), "JPG", 90)) ErroGravacao(nome);
        saida.Conclui();
        arquivos << nome;
        AvancaProgresso(progresso, i + 1, int(doc.Paginas.size()));
    }
    return arquivos;
}

QStringList Exporta(const TDocumentoExibicao &doc, TTipoExportacao tipo, const QString &destino,
                    const TProgresso &progresso) {
    switch (tipo) {
    case TTipoExportacao::HTML: GravaHTML(doc, destino, progresso); break;
    case TTipoExportacao::PDF: GravaPDF(doc, destino, progresso); break;
    // Pictures are drawn at 150 dpi, and the call returns one path per page instead of the
    // destination.
    case TTipoExportacao::JPG: return GravaJPG(doc, destino, 150, progresso);
    case TTipoExportacao::XLSX: GravaXLSX(doc, destino, progresso); break;
    case TTipoExportacao::RTF: GravaRTF(doc, destino, progresso); break;
    case TTipoExportacao::TXT: GravaTXT(doc, destino, progresso); break;
    }
    // An empty document yields an empty list, matching the early returns of the writers.
    return doc.Paginas.isEmpty() ? QStringList() : QStringList{destino};
}
