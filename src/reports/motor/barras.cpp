/*
 * Encodes a text as bar-code rectangles through libzint. It uses Interleaved 2 of 5 or Code 128,
 * with no printed text, whitespace or border, and scales each bar into the given area.
 */
#include "barras.h"
#include <zint.h>
#include <memory>

QVector<QRectF> BarrasCodigo(TTipoBarras tipo, const QString &texto, const QRectF &area) {
    QVector<QRectF> barras;
    // An empty text gives no bars and never reaches libzint.
    if (texto.isEmpty()) return barras;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> s(ZBarcode_Create(), ZBarcode_Delete);
    if (!s) throw ERelatorio(QStringLiteral("Não foi possível gerar o código de barras."));
    s->symbology = tipo == TTipoBarras::Interleaved2de5 ? BARCODE_C25INTER : BARCODE_CODE128;
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->border_width = 0;
    const QByteArray dados = texto.toLatin1();
    const int r = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char *>(dados.constData()),
                                                    int(dados.size()), 0);
    if (r >= ZINT_ERROR || !s->vector)
        throw ERelatorio(QStringLiteral("O código de barras \"%1\" não pode ser gerado: %2")
                             .arg(texto, QString::fromLatin1(s->errtxt)));
    const double largura = s->vector->width, altura = s->vector->height;
    if (largura <= 0 || altura <= 0) return barras;
    // Only the width is scaled. A symbol 100 units wide in a 50 mm area gives ex 0.5, so a bar at
    // x 10 lands 5 mm in. Every bar spans the area's full height, whatever height the symbol had.
    const double ex = area.width() / largura;
    for (const zint_vector_rect *v = s->vector->rectangles; v; v = v->next)
        barras.append(QRectF(area.left() + v->x * ex, area.top(), v->width * ex, area.height()));
    return barras;
}
