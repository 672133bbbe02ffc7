#pragma once
#include "reports/recibos.h"
#include "templaterelatoriowindow.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TframeConsultaContribuinte;

// "Recibo de entrega": the receipt of one of the taxpayer's official protocols.
class TfrmReciboNF : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmReciboNF(QWidget *parent = nullptr);

    TframeConsultaContribuinte *frameConsultaContribuinteZenvo1;
    QTableWidget *grdDadosReceb;
    QPushButton *btnboletosefaz;
    // EMPRESA.EMP_SITE, for the outdated-protocol message.
    QString Site();

    // Lists the taxpayer's official protocols; false when there are none.
    bool consultaRecibo(const QString &cnpj);
    // The row selected in the grid, or an empty row.
    TLinhaRel Selecionado() const;
    void btnboletosefazClick();

    void bbVisualizarClick() override;
    void Imprimir(bool impressora) override;
    bool ExecutaSQL() override;
    const Recibos::TDadosRecibo &Dados() const { return m_dados; }

protected:
    int Emite(bool impressora) override;
    void showEvent(QShowEvent *e) override;

private:
    void numeroSaiu();
    void larguraGrade();
    QList<TLinhaRel> m_protocolos;
    Recibos::TDadosRecibo m_dados;
    QString m_site;
    bool m_siteLido = false;
};

// "Recibo de Entrega Coletivo": the month's deliveries of the accountant.
class TfmReciboEntregaColetivo : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfmReciboEntregaColetivo(QWidget *parent = nullptr);
    QComboBox *cbMes;
    QSpinBox *speAno;
    bool ExecutaSQL() override;
    const Recibos::TDadosColetivo &Dados() const { return m_dados; }

protected:
    int Emite(bool impressora) override;

private:
    Recibos::TDadosColetivo m_dados;
};
