#pragma once
#include "reports/issbanco.h"
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TframeConsultaContribuinte;

// "Emissão de ISS banco": a two-page wizard; the first page chooses the bank
// taxpayer, the second enters the month's revenue per account.
class TfrmEmissaoISSBanco : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEmissaoISSBanco(QWidget *parent = nullptr);

    QStackedWidget *paginas;
    // page 1
    TframeConsultaContribuinte *frameConsultaContribuinte;
    QPushButton *btnCancelar, *btnAvancar;
    // page 2
    QGroupBox *gbPlano;
    QComboBox *cbMes;
    QSpinBox *speAno;
    QPushButton *btnLancar, *btnVoltar, *btnFinalizar, *btnCalcular, *btnFechar;
    QTableWidget *grdContas;
    QLabel *lbTotal;   // the ISS column's footer

    IssBanco::TEntrada Entrada;

    void CnpjSaiu();
    void Avancar();
    void Lancar();
    void Calcular();
    void Finalizar();

    enum Coluna { ColConta, ColDescricao, ColAliquota, ColReceita, ColIss };

private:
    void mostraLinhas();
    void celulaAlterada(int linha, int coluna);
    bool m_preenchendo = false;
};
