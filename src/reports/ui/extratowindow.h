/*
 * Declares the declaration-statement report window; the criterion comes from a taxpayer lookup
 * frame and two month/year spin boxes, and the data read is kept for layout.
 */
#pragma once
#include "reports/extrato.h"
#include "templaterelatoriowindow.h"

class QSpinBox;
class TframeConsultaContribuinte;

// "Relatório de declaração": the declaration statement of a taxpayer-month.
class TfrmRelDeclaracaoServicos : public TfrmTemplateRelatorio {
    Q_OBJECT
public:
    explicit TfrmRelDeclaracaoServicos(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    QSpinBox *speMes, *speAno;

    Extrato::TCriterio Criterio() const;
    void bbVisualizarClick() override;
    bool ExecutaSQL() override;
    // Read-only view of the data the last successful ExecutaSQL stored.
    const Extrato::TDados &Dados() const { return m_dados; }

protected:
    int Emite(bool impressora) override;
    void showEvent(QShowEvent *e) override;

private:
    Extrato::TDados m_dados;
};
