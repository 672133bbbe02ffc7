/*
 * Draws the payment slip page with a QPainter whose unit is a millimetre, for a paged device, an
 * image or a PDF file. Desenha is the single drawing path. It shifts the origin by the margin and
 * writes the header, the taxpayer box and the partner box. It then calls ficha twice, for the
 * payer's copy at 50 mm and the compensation form at 150 mm, and ends with the bar code. Imprime
 * and Imagem only set the scale that makes one unit a millimetre before calling Desenha.
 */
#include "boletopagina.h"
#include "foundation/support/formats.h"
#include "reports/boleto.h"
#include <QDate>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace BoletoPagina {

namespace {

constexpr double Margem = 6.35;
// Drawable width, 210 − 2 × 6.35 = 197.3 mm; every x below is measured from the left margin.
constexpr double Largura = 210.0 - 2 * Margem;

// Trims the column's text so padding stored with the value does not shift what follows it in the
// joined lines.
QString campo(const TLinhaRel &b, const char *nome) { return b.value(QString::fromLatin1(nome)).toString().trimmed(); }

QString data(const TLinhaRel &b, const char *nome) {
    const QVariant v = b.value(QString::fromLatin1(nome));
    // A null date leaves the box empty instead of formatting an invalid date.
    return v.isNull() ? QString() : Formats::DateToStr(v.toDate());
}

// "(41) 3333-4444": area code, then the number with a hyphen before its last four digits.
QString fone(const QString &t) {
    const QString d = t.trimmed();
    // Four characters or fewer have nothing to split off, so they are returned as they stand.
    if (d.size() <= 4) return d;
    // Everything before the last eight characters is the area code: "4133334444" gives area "41"
    // and num "33334444", printed "(41) 3333-4444"; "33334444" gets no area and prints
    // "3333-4444".
    const QString area = d.size() > 8 ? d.left(d.size() - 8) : QString();
    const QString num = d.mid(area.size());
    return (area.isEmpty() ? QString() : "(" + area + ") ") + num.left(num.size() - 4) + "-" + num.right(4);
}

class Caneta {
public:
    explicit Caneta(QPainter &p) : m_p(p) {}
    void fonte(double mm, bool negrito = false) {
        // QFont pixel sizes are integers, so multiplying by ten keeps tenths of a millimetre (2.6
        // mm becomes 26 px); qMax keeps anything under 0.1 mm at 1 px.
        QFont f(QStringLiteral("Liberation Sans"));
        // Ten pixels per millimetre, scaled back when drawn: the painter's unit is a millimetre.
        f.setPixelSize(qMax(1, int(mm * 10)));
        f.setBold(negrito);
        m_p.setFont(f);
        m_escala = 0.1;
    }
    // Text with its top left corner at (x, y) mm.
    void texto(double x, double y, const QString &t) {
        // save/restore stop the translate and scale from adding up across calls, so each position
        // is absolute.
        m_p.save();
        m_p.translate(x, y);
        m_p.scale(m_escala, m_escala);
        // drawText puts the baseline at y, so moving down by the ascent puts the glyph tops at the
        // given corner.
        m_p.drawText(QPointF(0, m_p.fontMetrics().ascent()), t);
        m_p.restore();
    }
    // A labelled box: caption small at the top, value below.
    void caixa(double x, double y, double l, double a, const QString &rotulo, const QString &valor) {
        m_p.drawRect(QRectF(x, y, l, a));
        // The bold value font stays set after the call, so a later texto with no fonte call of its
        // own writes in it.
        fonte(2.0);
        texto(x + 0.8, y + 0.4, rotulo);
        fonte(2.8, true);
        texto(x + 0.8, y + a / 2.0, valor);
    }
private:
    QPainter &m_p;
    double m_escala = 0.1;
};

// The payer's copy and the compensation form share these boxes.
double ficha(QPainter &p, Caneta &c, const TLinhaRel &b, double y) {
    // Rows are 7.5 mm high; the right column is 50 mm wide and the left one takes the rest, 147.3
    // mm, split later into five 29.46 mm cells.
    const double h = 7.5, dir = 50.0, esq = Largura - dir;
    const QString valor = b.value("MRC_VLRPARCELA").isNull()
                              ? QString()
                              : Formats::FormatFloat("#,0.00;-#,0.00", b.value("MRC_VLRPARCELA").toDouble());
    const int parcela = b.value("MRC_MESDIVIDA").toInt();
    c.caixa(0, y, esq, h, "LOCAL DE PAGAMENTO", "QUALQUER BANCO ATÉ O VENCIMENTO");
    c.caixa(esq, y, dir, h, "VENCIMENTO", data(b, "MRC_DTVENCIMENTO"));
    y += h;
    c.caixa(0, y, esq, h, "CEDENTE", campo(b, "EMP_RAZAOSOC"));
    c.caixa(esq, y, dir, h, "AGÊNCIA/CÓDIGO CEDENTE", campo(b, "CTA_BANCOAGENCIA") + "/" + campo(b, "CTA_CODIGOCEDENTE"));
    y += h;
    const double q = esq / 5.0;
    c.caixa(0, y, q, h, "DATA DO  DOCUMENTO", data(b, "MRC_DTEMISSAO"));
    c.caixa(q, y, q, h, "NÚMERO DO CADASTRO", campo(b, "MRC_NOSSONUMERO"));
    c.caixa(2 * q, y, q, h, "ESPÉCIE DOC.", QString());
    c.caixa(3 * q, y, q, h, "ACEITE", "N");
    c.caixa(4 * q, y, q, h, "DATA PROCESSAMENTO", Formats::DateToStr(QDate::currentDate()));
    c.caixa(esq, y, dir, h, "NOSSO NÚMERO", campo(b, "MRC_NOSSONUMERO"));
    y += h;
    // The debt's month as two digits, 3 → "03"; zero or negative leaves the box blank.
    c.caixa(0, y, q, h, "PARCELA", parcela > 0 ? QStringLiteral("%1").arg(parcela, 2, 10, QLatin1Char('0')) : QString());
    c.caixa(q, y, q, h, "CARTEIRA", campo(b, "CTA_CODCARTEIRA"));
    c.caixa(2 * q, y, q, h, "ESPÉCIE MOEDA", "REAL");
    c.caixa(3 * q, y, 2 * q, h, "VALOR", valor);
    c.caixa(esq, y, dir, h, "(=) VALOR DO DOCUMENTO", valor);
    y += h;
    // The instructions box is as tall as the five deduction boxes beside it, 5 × 7.5 = 37.5 mm.
    const double instr = 5 * h;
    p.drawRect(QRectF(0, y, esq, instr));
    c.fonte(2.0);
    c.texto(0.8, y + 0.4, "INSTRUÇÕES");
    c.fonte(2.6);
    c.texto(0.8, y + 5, "APÓS 30 DIAS DO VENCIMENTO, ESTE TÍTULO SERÁ PROTESTADO");
    c.texto(0.8, y + 9, "Após vencimento cobrar juros a razão de 1% ao mês. Multa de 0,33% ao di até o limite de 10%");
    const char *ded[] = {"(-) DESCONTOS ABATIMENTOS", "(-) OUTRAS DEDUÇÕES", "(+) MORA/MULTA", "(+) OUTROS ACRÉSCIMOS",
                         "(=) VALOR COBRADO"};
    for (int i = 0; i < 5; ++i) c.caixa(esq, y + i * h, dir, h, QString::fromUtf8(ded[i]), QString());
    y += instr;
    const double s = 14.0;
    p.drawRect(QRectF(0, y, Largura, s));
    c.fonte(2.0);
    c.texto(0.8, y + 0.4, "SACADO");
    c.fonte(2.6);
    c.texto(0.8, y + 3.5, campo(b, "NOME") + "   " + campo(b, "INSCRICAO"));
    c.texto(0.8, y + 7.0, campo(b, "ENDERECO") + " - " + campo(b, "BAIRRO"));
    c.texto(0.8, y + 10.5, campo(b, "CIDADE") + " - " + campo(b, "ESTADO") + "   CEP " +
                              Formats::FormatMaskText("00000-000;0; ", campo(b, "CEP")) + "   CNPJ " +
                              Formats::FormatMaskText("00.000.000/0000-00;0; ", campo(b, "CNPJ")));
    // Four rows (30) plus instructions (37.5) plus payer (14) give 81.5 mm, so a form started at
    // 50 ends at 131.5.
    return y + s;
}

} // namespace

void Desenha(QPainter &p, const TLinhaRel &b) {
    p.save();
    // Coordinates below are relative to the margin corner; the restore at the end also undoes the
    // pen and brush changes, leaving the caller's painter as it was.
    p.translate(Margem, Margem);
    QPen pen(Qt::black);
    pen.setWidthF(0.2);
    p.setPen(pen);
    Caneta c(p);

    // City hall.
    c.fonte(3.6, true);
    c.texto(0, 0, campo(b, "EMP_RAZAOSOC"));
    c.fonte(2.6);
    c.texto(0, 5, campo(b, "EMP_LOGRADOURO") + " - " + campo(b, "EMP_BAIRRO") + " - " + campo(b, "EMP_CIDADE") +
                      " - " + campo(b, "UF_SIGLA") + " - " + Formats::FormatMaskText("00000-000;0; ", campo(b, "EMP_CEP")));
    c.texto(0, 9, "CNPJ: " + campo(b, "EMP_CGC") + "   FONE: " + fone(campo(b, "EMP_FONE")) + "   FAX " +
                      fone(campo(b, "EMP_FAX")));
    // Taxpayer and responsible partner.
    double y = 14;
    // These boxes stop 12 mm short of the right edge, which leaves room for the vertical word
    // drawn at Largura − 8.
    p.drawRect(QRectF(0, y, Largura - 12, 16));
    c.fonte(2.0);
    c.texto(0.8, y + 0.4, "CONTRIBUINTE:");
    c.fonte(2.6);
    c.texto(0.8, y + 3.5, campo(b, "NOME") + "   " + campo(b, "INSCRICAO"));
    c.texto(0.8, y + 7.0, campo(b, "ENDERECO") + " - " + campo(b, "BAIRRO") + " - " + campo(b, "CIDADE") + " - " +
                              campo(b, "ESTADO") + "   CEP " + Formats::FormatMaskText("00000-000;0; ", campo(b, "CEP")));
    c.texto(0.8, y + 10.5, "CNPJ " + Formats::FormatMaskText("00.000.000/0000-00;0; ", campo(b, "CNPJ")));
    y += 16;
    p.drawRect(QRectF(0, y, Largura - 12, 16));
    c.fonte(2.0);
    c.texto(0.8, y + 0.4, "RESPONSÁVEL:");
    c.fonte(2.6);
    c.texto(0.8, y + 3.5, campo(b, "CTB_SOCRESPONSAVEL") + "   CPF " +
                              Formats::FormatMaskText("000.000.000-00;0; ", campo(b, "CTB_CPFSOCIORESP")));
    c.texto(0.8, y + 7.0, campo(b, "CTB_LOGRADOUROSOC") + " - " + campo(b, "CTB_BAIRROSOC") + " - " +
                              campo(b, "CTB_CIDADESOC") + " - " + campo(b, "CTB_UFSOC") + "   CEP " +
                              Formats::FormatMaskText("00000-000;0; ", campo(b, "CTB_CEPSOCIO")));
    c.texto(0.8, y + 11.0, "Funcionário:");
    // AUTENTICAÇÃO written down the right edge, a letter per line.
    c.fonte(2.4, true);
    const QString aut = QStringLiteral("AUTENTICAÇÃO");
    // Twelve letters 2.6 mm apart run from 14 to 42.6 mm, inside the two 16 mm boxes that end at
    // 46.
    for (int i = 0; i < aut.size(); ++i) c.texto(Largura - 8, 14 + i * 2.6, aut.mid(i, 1));

    // Payer's copy.
    y = 50;
    ficha(p, c, b, y);

    // Compensation form.
    y = 150;
    c.fonte(2.4);
    c.texto(0, y - 4, "AUTENTICAÇÃO MECÂNICA/ FICHA DE COMPENSAÇÃO");
    c.fonte(3.6, true);
    c.texto(0, y, campo(b, "BCO_NOME"));
    c.texto(55, y, Boleto::FormataLinhaDigitavel(campo(b, "MRC_BOLETOLINHADIG")));
    // The form's boxes start 5 mm below the bank line; their bottom, 155 + 81.5 = 236.5, places
    // the bar code 4 mm lower.
    const double fim = ficha(p, c, b, y + 5);

    // Bar code: the row's digits as they are, no check digit added, no text.
    const QList<int> barras = Boleto::BarrasI2de5(campo(b, "MRC_BOLETOCODBARRAS"));
    double x = 0;
    const double topo = fim + 4;
    // Without a pen, each bar is exactly its computed width, with no outline added.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < barras.size(); ++i) {
        // An entry of 1 is narrow; any other value is wide, the narrow width times
        // RazaoLargaEstreita.
        const double w = barras[i] == 1 ? Boleto::LarguraEstreitaMm
                                        : Boleto::LarguraEstreitaMm * Boleto::RazaoLargaEstreita;
        // Even entries are bars and odd ones are spaces, which only advance x.
        if (i % 2 == 0) p.drawRect(QRectF(x, topo, w, Boleto::AlturaCodigoMm));
        x += w;
    }
    p.restore();
}

void Imprime(QPagedPaintDevice &d, const TLinhaRel &b) {
    d.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&d);
    const QRectF r = d.pageLayout().paintRectPixels(d.logicalDpiX());
    // Pixels per millimetre across the zero-margin page, used on both axes so shapes keep their
    // proportions.
    p.scale(r.width() / 210.0, r.width() / 210.0);
    Desenha(p, b);
}

QImage Imagem(const TLinhaRel &b, int dpi) {
    // At 300 dpi this is 11.81 px per mm, an image of 2480 × 3507 pixels.
    const double pxmm = dpi / 25.4;
    QImage img(int(210 * pxmm), int(297 * pxmm), QImage::Format_RGB32);
    // Desenha paints only black, so this fill is the page's white background.
    img.fill(Qt::white);
    // Stores the resolution in the image, pxmm × 1000 dots per metre, so saved files keep the dpi.
    img.setDotsPerMeterX(int(pxmm * 1000));
    img.setDotsPerMeterY(int(pxmm * 1000));
    QPainter p(&img);
    p.scale(pxmm, pxmm);
    Desenha(p, b);
    return img;
}

bool GravaPdf(const QString &arquivo, const TLinhaRel &b, QString *erro) {
    {
        // Opening the path first gives a reason through errorString when it cannot be written;
        // this truncates an existing file, and the block closes it before QPdfWriter opens the
        // same path.
        QFile teste(arquivo);
        if (!teste.open(QIODevice::WriteOnly)) {
            if (erro) *erro = "Não foi possível gravar o arquivo " + arquivo + ": " + teste.errorString();
            return false;
        }
    }
    QPdfWriter w(arquivo);
    w.setResolution(300);
    w.setTitle(QStringLiteral("Boleto"));
    Imprime(w, b);
    return true;
}

} // namespace BoletoPagina
