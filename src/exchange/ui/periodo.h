#pragma once
#include <QString>

class QDateEdit;
class QGroupBox;
class QWidget;

// The " Período " group of the RPS windows: two date boxes (today) with their labels.
QGroupBox *CriaGrupoPeriodo(QWidget *pai, const QString &rotuloInicio, const QString &nomeInicio, QDateEdit *&inicio,
                            const QString &rotuloFim, const QString &nomeFim, QDateEdit *&fim);
