/*
 * Declares the registration report windows. The expenses window and the list window use the newer
 * base. A shared older-base class has two subclasses that differ only in their query, message and
 * layout.
 */
#pragma once
#include "reports/relcadastros.h"
#include "templaterelatoriowindow.h"

class QComboBox;
class QSpinBox;
class TframeConsultaContribuinte;

// "Relatório de despesas no período".
class TFrmReldespesas : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TFrmReldespesas(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    // Each item's data is the month number 1..12, which Periodo reads instead of the index.
    QComboBox *edtMesInicial, *edtMesFinal;
    QSpinBox *edtAnoInicial, *edtAnoFinal;   // 0 shows blank
    // Builds the criteria from the widgets' current values.
    RelCadastros::TPeriodoDespesas Periodo() const;
    // Completes the end of the period before running the preview.
    void bbVisualizarClick() override;
    bool ExecutaSQL() override;
    // The rows of the last ExecutaSQL; empty before the first run.
    const QList<TLinhaRel> &Linhas() const { return m_linhas; }

protected:
    int Emite(bool impressora) override;
    void showEvent(QShowEvent *e) override;

private:
    QList<TLinhaRel> m_linhas;
};

// The two reports of registrations on the older base: one taxpayer or all.
class TfrmRelCadastroBase : public TfrmTemplateRelatorio {
    Q_OBJECT
public:
    TfrmRelCadastroBase(const QString &caption, QWidget *parent);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    const QList<TLinhaRel> &Linhas() const { return m_linhas; }

protected:
    void showEvent(QShowEvent *e) override;
    // Protected so that each subclass's ExecutaSQL can fill it.
    QList<TLinhaRel> m_linhas;
};

// "Relatório de contribuinte".
class TfrmRelContribuinte : public TfrmRelCadastroBase {
    Q_OBJECT
public:
    explicit TfrmRelContribuinte(QWidget *parent = nullptr);
    bool ExecutaSQL() override;

protected:
    int Emite(bool impressora) override;
};

// "Relatório de tomador / Prestador".
class TfrmRelTomadorPrestador : public TfrmRelCadastroBase {
    Q_OBJECT
public:
    explicit TfrmRelTomadorPrestador(QWidget *parent = nullptr);
    bool ExecutaSQL() override;

protected:
    int Emite(bool impressora) override;
};

// "::.. Relação de Cadastros".
class TfrmRelRelacaoCadastros : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmRelRelacaoCadastros(QWidget *parent = nullptr);
    QComboBox *ccbTipoCadastros;   // a check box per registration type
    // The texts of the checked types, in row order.
    QStringList TiposMarcados() const;
    // Sets or clears the mark of every type whose text matches tipo.
    void MarcaTipo(const QString &tipo, bool marcado);
    bool ExecutaSQL() override;
    const QList<TLinhaRel> &Linhas() const { return m_linhas; }

protected:
    int Emite(bool impressora) override;
    void showEvent(QShowEvent *e) override;

private:
    QList<TLinhaRel> m_linhas;
};
