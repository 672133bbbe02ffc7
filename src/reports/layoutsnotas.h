#pragma once
#include "relnotas.h"
#include "reports/motor/definicao.h"
#include "reports/motor/paginador.h"

class TQuery;

// The layouts of the fixed note reports, built on the report layer. Each
// takes the master rows (the window's open query, or its statement) and
// the criteria; the page header carries the title and the date, time and
// page count.

struct TCabecalhoRel {
    QString titulo;    // lbRelatorio: the window's caption
    QString sistema;   // lbSistema (hidden)
    QString empresa;   // lbNomeEmp (hidden)
};

// The master rows as a view: read from an open query, or the statement itself.
TVisaoDados VisaoMestre(TQuery &aberta);
TVisaoDados VisaoMestre(const TConsultaRel &consulta);
inline const QString kVisaoMestre = QStringLiteral("Mestre");

TRelatorio LayoutNFAnuladas(const TVisaoDados &mestre, const TCabecalhoRel &cab);
TRelatorio LayoutNFEmitidas(const TVisaoDados &mestre, const TCriteriosNotas &c, const TCabecalhoRel &cab);
TRelatorio LayoutNFRecebidas(const TVisaoDados &mestre, const TCriteriosNotas &c, const TCabecalhoRel &cab);
TRelatorio LayoutResumoNotas(bool recebidas, const TVisaoDados &mestre, const TCabecalhoRel &cab);

// Every fixed report ends its layout with this: a text or field longer than
// its element is cut to the element's width (with "…"), and an element
// marked Numerico prints smaller or "###" instead, so nothing prints over
// the next column or off the page. Sub-reports included.
TRelatorio CortaNaColuna(TRelatorio r);
// CabeNaLargura (the text cut to a width) is the paginator's.
