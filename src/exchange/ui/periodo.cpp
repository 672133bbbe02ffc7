/*
 * Builds the period group used by the RPS windows: two calendar date boxes, named and labelled by
 * the caller, handed back through the reference parameters.
 */
#include "periodo.h"
#include "foundation/ui/caixadata.h"
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

QGroupBox *CriaGrupoPeriodo(QWidget *pai, const QString &rotuloInicio, const QString &nomeInicio, QDateEdit *&inicio,
                            const QString &rotuloFim, const QString &nomeFim, QDateEdit *&fim) {
    auto *g = new QGroupBox(QStringLiteral(" Período "), pai);
    auto *l = new QGridLayout(g);
    inicio = new TCaixaData(QDate::currentDate(), g);
    inicio->setObjectName(nomeInicio);
    fim = new TCaixaData(QDate::currentDate(), g);
    fim->setObjectName(nomeFim);
    for (QDateEdit *d : {inicio, fim}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    l->addWidget(new QLabel(rotuloInicio, g), 0, 0);
    l->addWidget(inicio, 0, 1);
    l->addWidget(new QLabel(rotuloFim, g), 0, 2);
    l->addWidget(fim, 0, 3);
    // The empty fifth column takes the spare width, keeping the label and date pairs packed at the
    // left.
    l->setColumnStretch(4, 1);
    return g;
}
