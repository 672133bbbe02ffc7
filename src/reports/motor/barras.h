#pragma once
#include "definicao.h"
#include <QRectF>
#include <QVector>

// The bars of a bar code drawn into the area (mm), through libzint. Throws
// ERelatorio when the text cannot be encoded in that symbology.
QVector<QRectF> BarrasCodigo(TTipoBarras tipo, const QString &texto, const QRectF &area);
