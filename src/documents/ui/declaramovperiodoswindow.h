#pragma once
#include "documents/declaramovperiodos.h"
#include <QWidget>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Declaração Sem Movimento no Período": every declaring taxpayer of one
// month in two grids (provided and taken services), marked and saved at once.
class TfrmDeclaraMovPeriodos : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDeclaraMovPeriodos(QWidget *parent = nullptr);

    TDeclaraMovPeriodosControle &DMP() { return m_dmp; }

    QComboBox *edtMes;
    QSpinBox *edtAno;
    QPushButton *btConsultar, *btFechar, *btnGravar;
    QTableWidget *gridSemMovPrest, *gridSemMovTomad;

    // Column of the flag in each grid (a click on its title marks every row).
    static constexpr int ColunaNome = 1;
    static constexpr int ColunaFlag = 4;
    static constexpr int ColunaNotas = 5;

    void btConsultarClick();
    void btnGravarClick();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QTableWidget *grade(TDeclaraMovPeriodosControle::TGrade g) const {
        return g == TDeclaraMovPeriodosControle::Prestados ? gridSemMovPrest : gridSemMovTomad;
    }
    void liga(TDeclaraMovPeriodosControle::TGrade g);
    void TelaParaControle();
    void Mostra();
    TDeclaraMovPeriodosControle m_dmp;
    bool m_mostrada = false;
};
