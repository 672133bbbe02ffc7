#pragma once
#include "foundation/ui/templategeralwindow.h"

class QDateEdit;
class QProgressBar;
class QPushButton;
class TConexao;
class TframeConsultaContribuinte;

// Gathers an issuer's issued notes of a period not yet in a batch into one
// RPS batch XML file beside the program.
class TfmGeracaoLoteRPS : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfmGeracaoLoteRPS(QWidget *parent = nullptr, TConexao *db = nullptr);

    TframeConsultaContribuinte *frameContribuinte;
    QDateEdit *dtpDe, *dtpAte;
    QPushButton *btGerar;
    QProgressBar *Gauge;
    QString Pasta;   // empty: the program's folder (tests set it)

    void btGerarClick();

private:
    TConexao *m_db;
};
