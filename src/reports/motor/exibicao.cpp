/*
 * Collects the text items of the display list, for one page numbered from 1 or for all pages in
 * order.
 */
#include "exibicao.h"

QStringList TDocumentoExibicao::Textos() const {
    QStringList t;
    for (int i = 0; i < Paginas.size(); ++i) t << Textos(i + 1);
    return t;
}

QStringList TDocumentoExibicao::Textos(int pagina) const {
    QStringList t;
    if (pagina < 1 || pagina > Paginas.size()) return t;
    for (const auto &it : Paginas[pagina - 1].Itens)
        if (it.Tipo == TTipoItem::Texto) t << it.Texto;
    return t;
}
