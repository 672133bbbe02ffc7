/*
 * Declares the note report windows on the newer base. The two summary windows share
 * TfrmRelResumoNotas and differ only in its flag and caption.
 */
#pragma once
#include "criteriosrelatorio.h"
#include "templaterelatoriowindow.h"

class TframeConsultaContribuinte;

// The fixed reports on notes. Each builds its query from its criteria and
// lays the rows out on the report layer.

class TfrmRelNFAnuladas : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmRelNFAnuladas(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    // The start and end date pickers, created by Cria in the constructor.
    TPeriodoRelatorio periodo;
    // Collects the frame's number, any second party, the two dates and the note type, for both the
    // SQL and the layout.
    TCriteriosNotas Criterios() const;
    bool ExecutaSQL() override;
    // Checks both dates before the base's run.
    void bbVisualizarClick() override;

protected:
    int Emite(bool impressora) override;
};

class TfrmRelNFEmitidas : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmRelNFEmitidas(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    // The note type option group, read through Tipo().
    TRadioTipoNotas *rgTipoNota;
    // The receiver's number, sent as the second party.
    TCampoParte *edtTomador;
    TPeriodoRelatorio periodo;
    TCriteriosNotas Criterios() const;
    bool ExecutaSQL() override;
    void bbVisualizarClick() override;

protected:
    int Emite(bool impressora) override;
};

class TfrmRelNFRecebidas : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    explicit TfrmRelNFRecebidas(QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    TRadioTipoNotas *rgTipoNota;
    // The provider's number, sent as the second party.
    TCampoParte *edtPrestador;
    TPeriodoRelatorio periodo;
    TCriteriosNotas Criterios() const;
    bool ExecutaSQL() override;
    void bbVisualizarClick() override;
    // The declarant's number box looks in every registration type.
    void medCnpjCpfExit();

protected:
    int Emite(bool impressora) override;
};

// The two summaries of notes by taxpayer; no date check.
class TfrmRelResumoNotas : public TfrmTemplateRelatorioVardoMENS {
    Q_OBJECT
public:
    // When recebidas is true, the window uses the received summary's SQL, layout and declarant
    // texts; when false, the issued summary's.
    TfrmRelResumoNotas(bool recebidas, const QString &caption, QWidget *parent = nullptr);
    TframeConsultaContribuinte *frameConsultaContribuinte;
    TPeriodoRelatorio periodo;
    TCriteriosNotas Criterios() const;
    bool ExecutaSQL() override;

protected:
    int Emite(bool impressora) override;

private:
    // Set at construction and never changed afterwards.
    bool m_recebidas;
};

class TfrmRelSitTribContribuinte : public TfrmRelResumoNotas {
    Q_OBJECT
public:
    explicit TfrmRelSitTribContribuinte(QWidget *parent = nullptr);
};

class TfrmRelNFR_SitTribContrib : public TfrmRelResumoNotas {
    Q_OBJECT
public:
    explicit TfrmRelNFR_SitTribContrib(QWidget *parent = nullptr);
};
