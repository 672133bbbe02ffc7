#pragma once
// The boxes the texts of a run are drawn in, measured as the devices draw
// them (the text's width from its alignment inside its element, the body
// of one line high), and what is wrong with them: two that overlap, one
// that leaves the printable part of the page.
#include "reports/motor/exibicao.h"
#include "reports/motor/paginador.h"
#include <QStringList>

namespace caixas {

inline QRectF caixa(const TItemExibicao &it) {
    const double w = LarguraTexto(it.Fonte, it.Texto), lh = AlturaLinha(it.Fonte);
    double x = it.Area.left();
    if (it.Alinhamento & Qt::AlignRight) x = it.Area.right() - w;
    else if (it.Alinhamento & Qt::AlignHCenter) x = it.Area.center().x() - w / 2;
    double cy = it.Area.center().y();
    if (it.Alinhamento & Qt::AlignTop) cy = it.Area.top() + lh / 2;
    else if (it.Alinhamento & Qt::AlignBottom) cy = it.Area.bottom() - lh / 2;
    return QRectF(x, cy - lh * 0.35, w, lh * 0.7);
}

inline QStringList Problemas(const TDocumentoExibicao &doc) {
    QStringList r;
    const auto nome = [](const TItemExibicao &it) { return it.Nome + QStringLiteral(" \"") + it.Texto + '"'; };
    for (const TPaginaExibicao &pg : doc.Paginas) {
        QVector<const TItemExibicao *> t;
        for (const auto &it : pg.Itens)
            if (it.Tipo == TTipoItem::Texto && !it.Texto.trimmed().isEmpty()) t << &it;
        const double esq = doc.Pagina.MargemEsquerda, dir = pg.Largura - doc.Pagina.MargemDireita;
        for (int i = 0; i < t.size(); ++i) {
            const QRectF a = caixa(*t[i]);
            if (a.left() < esq - 0.2 || a.right() > dir + 0.2)
                r << QStringLiteral("p%1 fora da página: %2").arg(pg.Numero).arg(nome(*t[i]));
            for (int j = i + 1; j < t.size(); ++j) {
                const QRectF c = a.intersected(caixa(*t[j]));
                if (c.width() > 0.3 && c.height() > 0.2)
                    r << QStringLiteral("p%1 sobrepostos: %2 e %3").arg(pg.Numero).arg(nome(*t[i]), nome(*t[j]));
            }
        }
    }
    return r;
}

} // namespace caixas
