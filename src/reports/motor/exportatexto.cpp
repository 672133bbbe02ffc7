/*
 * Writes the display list as one of three text-based files: HTML, with each page a box of
 * absolutely placed texts and images plus one SVG drawing for its lines, shapes and bars; RTF,
 * with a paragraph per row of text and tab stops at the print positions; and plain text, with the
 * items at character columns. RTF and TXT both take their rows from LinhasTexto. All three write
 * TextoDados, the whole text rather than the cut one the page shows. Each builds the whole file in
 * memory, advances the progress after every page and hands the bytes to gravaTexto, which writes a
 * temporary file before putting it in place.
 */
#include "arquivosaida.h"
#include "dispositivos.h"
#include "linhastexto.h"
#include "foundation/support/textcodec.h"
#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <cmath>

namespace {

// Writes to the output's temporary file. A failed open, a short write or a failed flush goes to
// ErroGravacao with the target's name, and Conclui is the last step, after the file is closed.
void gravaTexto(const QString &arquivo, const QByteArray &dados) {
    TArquivoSaida saida(arquivo);
    QFile f(saida.Temporario());
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.flush())
        ErroGravacao(arquivo, f.errorString());
    f.close();
    saida.Conclui();
}

// A CSS length with two decimals: 12.5 becomes "12.50mm".
QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

// The "#rrggbb" form, so any alpha is dropped.
QString corHtml(const QColor &c) { return c.name(QColor::HexRgb); }

// Right wins over centre and anything else is left; the vertical flags play no part.
QString alinhamentoHtml(Qt::Alignment a) {
    if (a & Qt::AlignRight) return QStringLiteral("right");
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    return QStringLiteral("left");
}

// A text of the page as a file may hold it, on its own line.
QString textoItem(const QString &s) { return TextoGravavel(s, TQuebrasTexto::Espaco); }

// Courier and Times names map to fixed stacks with Liberation fallbacks. Any other family is
// quoted with its single quotes removed, so it cannot end the CSS string, and is followed by
// Liberation Sans and Arial.
QString familiaCss(const QString &familia) {
    const QString f = familia.toLower();
    if (f.contains(QLatin1String("courier"))) return QStringLiteral("'Courier New','Liberation Mono',monospace");
    if (f.contains(QLatin1String("times"))) return QStringLiteral("'Times New Roman','Liberation Serif',serif");
    return QStringLiteral("'%1','Liberation Sans',Arial,sans-serif").arg(QString(familia).remove('\''));
}

} // namespace

// ---- HTML: each page a box of its size, texts placed where they print,
// lines, shapes and bars in one drawing per page.

void GravaHTML(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso) {
    // With no pages it returns before anything is opened, so an older file stays as it was.
    if (doc.Paginas.isEmpty()) return;
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
             .arg(textoItem(doc.Nome).toHtmlEscaped());
    // The .t items are absolute inside the relative .pagina box, so their left and top in mm are
    // offsets from the sheet's corner; page-break-after gives one printed sheet per page.
    h += QStringLiteral("<style>\nbody{background:#808080;margin:0;padding:8mm 0}\n"
                        ".pagina{position:relative;background:#fff;margin:0 auto 8mm;overflow:hidden;"
                        "page-break-after:always}\n"
                        ".t{position:absolute;white-space:pre;overflow:visible}\n"
                        ".d{position:absolute;left:0;top:0}\n"
                        "@media print{body{background:none;padding:0}.pagina{margin:0}}\n</style>\n</head>\n<body>\n");
    for (int i = 0; i < doc.Paginas.size(); ++i) {
        const TPaginaExibicao &pg = doc.Paginas[i];
        // Each box takes its own page's size, which may differ from page to page.
        h += QStringLiteral("<div class=\"pagina\" id=\"pagina%1\" style=\"width:%2;height:%3\">\n")
                 .arg(pg.Numero).arg(mm(pg.Largura), mm(pg.Altura));
        // Lines, shapes and bars gather here and go out as one SVG after the page's texts and
        // images.
        QString desenho;
        for (const auto &it : pg.Itens) {
            switch (it.Tipo) {
            case TTipoItem::Texto: {
                // A line-height equal to the area's height centres the single line vertically.
                // Tamanho is written as points.
                QString estilo = QStringLiteral("left:%1;top:%2;width:%3;height:%4;line-height:%4;"
                                                "font-family:%5;font-size:%6pt;color:%7;text-align:%8")
                                     .arg(mm(it.Area.left()), mm(it.Area.top()), mm(it.Area.width()),
                                          mm(it.Area.height()), familiaCss(it.Fonte.Familia))
                                     .arg(it.Fonte.Tamanho)
                                     .arg(corHtml(it.Cor), alinhamentoHtml(it.Alinhamento));
                if (it.Fonte.Negrito) estilo += QStringLiteral(";font-weight:bold");
                if (it.Fonte.Italico) estilo += QStringLiteral(";font-style:italic");
                if (it.Fonte.Sublinhado) estilo += QStringLiteral(";text-decoration:underline");
                if (it.CorFundo.isValid()) estilo += QStringLiteral(";background:") + corHtml(it.CorFundo);
                // The page shows a cut text as the report does; the file holds it whole.
                if (!it.TextoInteiro.isEmpty()) estilo += QStringLiteral(";overflow:hidden;text-overflow:ellipsis");
                // With the overflow rule above, the browser clips the whole text to its area with
                // an ellipsis instead of the report's own cut.
                h += QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>\n").arg(estilo, textoItem(it.TextoDados()).toHtmlEscaped());
                break;
            }
            case TTipoItem::Imagem: {
                // Null images are skipped; the others are embedded as base64 PNG data URIs, so the
                // file needs nothing beside it.
                if (it.Imagem.isNull()) break;
                QByteArray png;
                QBuffer b(&png);
                b.open(QIODevice::WriteOnly);
                it.Imagem.save(&b, "PNG");
                h += QStringLiteral("<img class=\"t\" alt=\"\" style=\"left:%1;top:%2;width:%3;height:%4\" "
                                    "src=\"data:image/png;base64,%5\">\n")
                         .arg(mm(it.Area.left()), mm(it.Area.top()), mm(it.Area.width()), mm(it.Area.height()),
                              QString::fromLatin1(png.toBase64()));
                break;
            }
            case TTipoItem::Linha:
                // SVG coordinates are bare numbers: the viewBox below makes one unit one
                // millimetre.
                desenho += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>\n")
                               .arg(it.Linha.x1()).arg(it.Linha.y1()).arg(it.Linha.x2()).arg(it.Linha.y2())
                               .arg(corHtml(it.Cor)).arg(it.Espessura);
                break;
            case TTipoItem::Retangulo: {
                // An invalid background means no fill, and a thickness of zero or less means no
                // stroke.
                const QString preenche = it.CorFundo.isValid() ? corHtml(it.CorFundo) : QStringLiteral("none");
                const QString traco = it.Espessura > 0 ? corHtml(it.Cor) : QStringLiteral("none");
                // An ellipse uses the area's centre and half its sizes. Every other shape is a
                // rect, with a 2 mm corner radius only for RetanguloArredondado.
                if (it.Forma == TTipoForma::Elipse)
                    desenho += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>\n")
                                   .arg(it.Area.center().x()).arg(it.Area.center().y())
                                   .arg(it.Area.width() / 2).arg(it.Area.height() / 2)
                                   .arg(preenche, traco).arg(it.Espessura);
                else
                    desenho += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\" stroke=\"%7\" stroke-width=\"%8\"/>\n")
                                   .arg(it.Area.x()).arg(it.Area.y()).arg(it.Area.width()).arg(it.Area.height())
                                   .arg(it.Forma == TTipoForma::RetanguloArredondado ? 2 : 0)
                                   .arg(preenche, traco).arg(it.Espessura);
                break;
            }
            case TTipoItem::Barras:
                // Each bar is a filled rect in the item's colour, with no stroke.
                for (const QRectF &b : it.Barras)
                    desenho += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                                   .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()).arg(corHtml(it.Cor));
                break;
            }
        }
        // Pages with nothing to draw get no SVG. The width and height in mm against a viewBox in
        // the page's own numbers (for example 210 by 297) keep user units in millimetres.
        if (!desenho.isEmpty())
            h += QStringLiteral("<svg class=\"d\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">\n%5</svg>\n")
                     .arg(mm(pg.Largura), mm(pg.Altura)).arg(pg.Largura).arg(pg.Altura).arg(desenho);
        h += QStringLiteral("</div>\n");
        AvancaProgresso(progresso, i + 1, int(doc.Paginas.size()));
    }
    h += QStringLiteral("</body>\n</html>\n");
    // UTF-8, as the meta charset declares.
    gravaTexto(arquivo, h.toUtf8());
}

// ---- RTF: a paragraph per row of text, its items at tab stops where they
// print, a page break between pages.

namespace {
// There are 1440 twips per inch of 25.4 mm: 10 mm gives 10 * 1440 / 25.4 = 566.9, rounded to 567.
int twips(double v) { return int(std::lround(v * 1440.0 / 25.4)); }

// Beyond ASCII a letter goes as \uN followed (\uc1) by its code-page byte,
// which a reader that skips \u shows; "?" where the code page has none.
QByteArray rtfTexto(const QString &texto) {
    const QString s = textoItem(texto);
    QByteArray r;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF syntax, so each is escaped with a backslash.
        if (c == '\\' || c == '{' || c == '}') {
            r += '\\';
            r += char(u);
        } else if (u < 0x80) {
            r += char(u);
        } else {
            r += "\\u" + QByteArray::number(qint16(u));
            const QByteArray b = toWin1252(QString(c));
            // The fallback is "?" for a surrogate half and when toWin1252 gives "?"; any other
            // letter gets \'hh of its Windows-1252 byte.
            if (b == "?" || c.isSurrogate()) r += '?';
            else r += "\\'" + b.toHex();
        }
    }
    return r;
}

// An index into the font table GravaRTF writes: 1 is Courier New, 2 is Times New Roman and 0
// (Arial) is any other family.
int fonteRtf(const QString &familia) {
    const QString f = familia.toLower();
    if (f.contains(QLatin1String("courier"))) return 1;
    if (f.contains(QLatin1String("times"))) return 2;
    return 0;
}
} // namespace

void GravaRTF(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso) {
    if (doc.Paginas.isEmpty()) return;
    QByteArray r = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                   "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}{\\f2\\froman Times New Roman;}}\n";
    const TConfigPagina &c = doc.Pagina;
    // The paper takes the effective width and height and the four margins, each converted to
    // twips.
    r += "\\paperw" + QByteArray::number(twips(c.LarguraEfetiva())) + "\\paperh" +
         QByteArray::number(twips(c.AlturaEfetiva())) + "\\margl" + QByteArray::number(twips(c.MargemEsquerda)) +
         "\\margr" + QByteArray::number(twips(c.MargemDireita)) + "\\margt" +
         QByteArray::number(twips(c.MargemSuperior)) + "\\margb" + QByteArray::number(twips(c.MargemInferior));
    if (c.Orientacao == TConfigPagina::Paisagem) r += "\\landscape";
    r += '\n';
    for (int i = 0; i < doc.Paginas.size(); ++i) {
        if (i > 0) r += "\\page\n";
        // This is the bottom of the last written row. It starts at the top margin, so the first
        // row's space before is its distance from that margin.
        double fim = c.MargemSuperior;
        for (const TLinhaTexto &l : LinhasTexto(doc.Paginas[i])) {
            // \sb is the gap from the previous row, never below 0 for overlapping rows; a negative
            // \sl with \slmult0 sets the line height to exactly the row's height.
            r += "\\pard\\plain\\sb" + QByteArray::number(std::max(0, twips(l.Topo - fim))) + "\\sl-" +
                 QByteArray::number(twips(l.Altura)) + "\\slmult0";
            // Tab stops where the items print (right or centred items on their edge).
            QByteArray tabs, texto;
            double ultimo = -1;
            for (const TItemExibicao *it : l.Itens) {
                // Positions count from the left margin, as RTF tab stops do.
                const double x0 = it->Area.left() - c.MargemEsquerda;
                double pos = x0;
                QByteArray tipo;
                // A right-aligned item tabs to its right edge with a right tab and a centred one
                // to its middle with a centre tab; a left one uses a plain tab at its left edge.
                if (it->Alinhamento & Qt::AlignRight) {
                    pos = x0 + it->Area.width();
                    tipo = "\\tqr";
                } else if (it->Alinhamento & Qt::AlignHCenter) {
                    pos = x0 + it->Area.width() / 2;
                    tipo = "\\tqc";
                }
                // A new stop is made only 0.5 mm or more past the last one and past 0.1 mm;
                // otherwise the item follows after a space. An item at 0 mm gets no tab and opens
                // the paragraph.
                if (pos > ultimo + 0.5 && pos > 0.1) {
                    tabs += tipo + "\\tx" + QByteArray::number(twips(pos));
                    texto += "\\tab ";
                    ultimo = pos;
                } else if (!texto.isEmpty()) {
                    texto += ' ';
                }
                texto += "{\\f" + QByteArray::number(fonteRtf(it->Fonte.Familia)) + "\\fs" +
                         QByteArray::number(qRound(it->Fonte.Tamanho * 2));
                if (it->Fonte.Negrito) texto += "\\b";
                if (it->Fonte.Italico) texto += "\\i";
                if (it->Fonte.Sublinhado) texto += "\\ul";
                texto += ' ' + rtfTexto(it->TextoDados()) + '}';
            }
            // The row's stops are declared in the paragraph before the text that uses them.
            r += tabs + ' ' + texto + "\\par\n";
            // The next row's space before is measured from this row's bottom.
            fim = l.Topo + l.Altura;
        }
        AvancaProgresso(progresso, i + 1, int(doc.Paginas.size()));
    }
    r += "}\n";
    gravaTexto(arquivo, r);
}

// ---- TXT: each row of a page as a line of characters, the items at the
// column of their position (about 2 mm a character); pages separated by a
// form feed.

void GravaTXT(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso) {
    if (doc.Paginas.isEmpty()) return;
    // One character column stands for 2 mm past the left margin, so 40 mm is column 20.
    constexpr double larguraCaractere = 2.0;
    QString t;
    for (int i = 0; i < doc.Paginas.size(); ++i) {
        // A form feed separates pages; the last page has none after it.
        if (i > 0) t += QLatin1Char('\f');
        for (const TLinhaTexto &l : LinhasTexto(doc.Paginas[i])) {
            QString linha;
            for (const TItemExibicao *it : l.Itens) {
                const QString s = textoItem(it->TextoDados());
                // A right-aligned text ends at its right edge's column and a centred one straddles
                // its centre's column. A 5-character right-aligned text ending 60 mm past the
                // margin starts at 30 - 5 = 25.
                int col = int(std::lround((it->Area.left() - doc.Pagina.MargemEsquerda) / larguraCaractere));
                if (it->Alinhamento & Qt::AlignRight)
                    col = int(std::lround((it->Area.right() - doc.Pagina.MargemEsquerda) / larguraCaractere)) - int(s.size());
                else if (it->Alinhamento & Qt::AlignHCenter)
                    col = int(std::lround((it->Area.center().x() - doc.Pagina.MargemEsquerda) / larguraCaractere)) -
                          int(s.size()) / 2;
                col = std::max(col, 0);
                // Never over what is already on the line.
                if (!linha.isEmpty()) col = std::max(col, int(linha.size()) + 1);
                // leftJustified pads the line with spaces up to col and never cuts it; the text is
                // then appended.
                linha = linha.leftJustified(col, QLatin1Char(' ')) + s;
            }
            // Each row ends with CR LF.
            t += linha + QStringLiteral("\r\n");
        }
        AvancaProgresso(progresso, i + 1, int(doc.Paginas.size()));
    }
    // The text is written as UTF-8.
    gravaTexto(arquivo, t.toUtf8());
}
