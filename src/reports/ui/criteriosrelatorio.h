#pragma once
#include "reports/relnotas.h"
#include <QGroupBox>
#include <QWidget>

class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// The criteria the note reports share.

// " Tipo de notas fiscais ": Complementares, Normais, Todas (the default).
class TRadioTipoNotas : public QGroupBox {
    Q_OBJECT
public:
    TRadioTipoNotas(const QString &titulo, QWidget *parent = nullptr);
    QRadioButton *rbComplementares, *rbNormais, *rbTodas;
    TTipoNotas Tipo() const;
};

// The taker or provider: a number with a search button and the name,
// read-only. Leaving it with an unregistered number says so and keeps the
// focus there.
class TCampoParte : public QWidget {
    Q_OBJECT
public:
    explicit TCampoParte(QWidget *parent = nullptr);
    QLineEdit *edtCnpjCpf, *edtNome;
    QToolButton *btnProcura;
    QString Numero() const;
    void Sai();
    void Procura();
};

// The period pickers, start on the first day of the current month, end today.
struct TPeriodoRelatorio {
    QDateEdit *dtpInicio = nullptr, *dtpFinal = nullptr;
    void Cria(QGridLayout *g, int linha, const QString &rotuloInicio, const QString &rotuloFinal, QWidget *dono);
    void Checa(const QString &msgInicio, const QString &msgFinal) const;
};
