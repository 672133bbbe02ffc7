#pragma once
#include "foundation/db/query.h"
#include "reports/layoutsnotas.h"
#include "reports/motor/exibicao.h"
#include "foundation/ui/templategeralwindow.h"
#include <QString>

class QDateEdit;
class QLabel;
class QPushButton;
class QGridLayout;

// What the two report bases share: the three buttons, the master query, the
// header texts and the run itself (hourglass, buttons off, query, report to
// the preview or the printer, everything restored however the run ends).
class TfrmTemplateRelatorioBase : public TfrmTemplateGeral {
    Q_OBJECT
public:
    TfrmTemplateRelatorioBase(const QString &caption, QWidget *parent = nullptr);

    QPushButton *bbVisualizar, *bbImprimir, *bbFechar;
    TQuery qyConsulta;
    // The page header's texts: the title (the caption until a window's
    // layout changes it), the release line and the city hall's name.
    QString lbRelatorio, lbSistema, lbNomeEmp;

    // Rebuilds and opens qyConsulta from the criteria; false (or an abort)
    // when nothing is to be printed.
    virtual bool ExecutaSQL() = 0;

    // The criteria area above the buttons.
    QGridLayout *GradeCriterios() const { return m_criterios; }
    // A date picker of the windows with a period ("zero" is 30/12/1899).
    static QDateEdit *CaixaData(const char *nome, QWidget *dono);
    // The date checks of "&Visualizar": the message as information, the focus
    // in the picker and a silent abort when its date is not after zero.
    static void ChecaData(QDateEdit *data, const QString &mensagem);

    // Runs the report; the number of pages of the last run (0 when none).
    int PaginasUltimaExecucao() const { return m_paginas; }

    // Fills the release line and the city hall's name.
    void PreencheCabecalho();
    TCabecalhoRel Cabecalho() const { return {lbRelatorio, lbSistema, lbNomeEmp}; }
    // The pages of the last run (what the preview or the printer got).
    const TDocumentoExibicao &UltimoDocumento() const { return m_documento; }

public slots:
    virtual void bbVisualizarClick();
    void bbImprimirClick();

protected:
    // The steps every Imprimir takes.
    void ExecutaImprimir(bool impressora);
    // The buttons go through the base's own Imprimir.
    virtual void ImprimirPelaBase(bool impressora) = 0;
    // Builds the report out of the open query and sends it on; returns the
    // pages produced.
    virtual int Emite(bool impressora) = 0;
    // Runs the layout (with a progress window) and shows the preview or
    // prints; gives the pages produced.
    int EmiteRelatorio(TRelatorio &relatorio, bool impressora);
    void keyPressEvent(QKeyEvent *e) override;

private:
    QGridLayout *m_criterios;
    int m_paginas = 0;
    TDocumentoExibicao m_documento;
};

// The newer base: Imprimir is virtual so a window can check before it.
class TfrmTemplateRelatorioVardoMENS : public TfrmTemplateRelatorioBase {
    Q_OBJECT
public:
    using TfrmTemplateRelatorioBase::TfrmTemplateRelatorioBase;
    virtual void Imprimir(bool impressora) { ExecutaImprimir(impressora); }

protected:
    void ImprimirPelaBase(bool impressora) override { Imprimir(impressora); }
};

// The older base: the same steps in a plain method.
class TfrmTemplateRelatorio : public TfrmTemplateRelatorioBase {
    Q_OBJECT
public:
    using TfrmTemplateRelatorioBase::TfrmTemplateRelatorioBase;
    void Imprimir(bool impressora) { ExecutaImprimir(impressora); }

protected:
    void ImprimirPelaBase(bool impressora) override { Imprimir(impressora); }
};
