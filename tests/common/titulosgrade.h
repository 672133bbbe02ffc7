#pragma once
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

// The headings of a grid that show cut (their column narrower than the text).
inline QStringList titulosCortados(const QTableView &grade) {
    QStringList r;
    const QHeaderView *h = grade.horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c) && h->sectionSize(c) < h->sectionSizeHint(c))
            r << grade.model()->headerData(c, Qt::Horizontal).toString();
    return r;
}
