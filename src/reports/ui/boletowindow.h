#pragma once
#include "reports/boletodados.h"
#include "reports/dmboleto.h"
#include "templaterelatoriowindow.h"

class QAction;
class QComboBox;
class QSpinBox;
class TframeConsultaContribuinte;

// "|::.. Boleto": the payment slip of a taxpayer's month, when the city
// hall's debit tables carry one.
class TfrmGeraBoleto : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmGeraBoleto(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    QComboBox *cbMes;
    QSpinBox *speAno;   // 0 shows blank
    // Hidden keys of the slip module: Ctrl+Alt+R, its template designer;
    // Ctrl+Alt+L, a template loaded from a file.
    QAction *acDesignBoleto, *acLoadRelatorio;
    // The dialogs those steps show (tests put stand-ins here).
    TDialogosBoleto Dialogos;

    // Checks the boxes and looks the debit up ("&Visualizar": the debit
    // entries; the hidden print button: the receivables); then shows the slip.
    void Imprimir(bool impressora) override;
    bool ExecutaSQL() override;
    const TLinhaRel &Boleto() const { return m_boleto; }

protected:
    int Emite(bool impressora) override;
    void showEvent(QShowEvent *e) override;

private:
    TLinhaRel m_boleto;
};
