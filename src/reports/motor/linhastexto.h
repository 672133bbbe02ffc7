#pragma once
#include "exibicao.h"
#include <QVector>

// The texts of a page in reading order: rows of items whose tops lie within
// half a line of each other, each row left to right. The text devices (TXT,
// RTF, spreadsheet) write from these rows.
struct TLinhaTexto {
    double Topo = 0, Altura = 0;
    QVector<const TItemExibicao *> Itens;
};
QVector<TLinhaTexto> LinhasTexto(const TPaginaExibicao &pagina);
