#pragma once
#include "reports/consultarel.h"
#include <QImage>
#include <QString>

class QPainter;
class QPagedPaintDevice;

// The payment slip's page (A4 portrait, 6.35 mm margins): the city hall, the
// taxpayer and the responsible partner, the payer's copy and the
// compensation form with the typeable line and the Interleaved 2 of 5 bar
// code of the slip row's digits, printed as they come.
namespace BoletoPagina {

// Draws the slip on a painter whose unit is one millimetre, origin at the
// page's top left corner.
void Desenha(QPainter &p, const TLinhaRel &boleto);
// On a paged device (printer, PDF writer) set to A4.
void Imprime(QPagedPaintDevice &dispositivo, const TLinhaRel &boleto);
// The page as a picture at dpi dots per inch, white background.
QImage Imagem(const TLinhaRel &boleto, int dpi);
// Writes the slip as a PDF; false with the reason when the file can not be written.
bool GravaPdf(const QString &arquivo, const TLinhaRel &boleto, QString *erro = nullptr);

} // namespace BoletoPagina
