#pragma once
#include "foundation/ui/templategeralwindow.h"
#include <functional>

class QCheckBox;
class QDateEdit;
class QPushButton;
class TConexao;
class TframeConsultaContribuinte;

// Writes a period's issued notes as RPS text records (and, when asked, the
// cancelled notes) for loading into another system.
class TfrmExportaRPS : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmExportaRPS(QWidget *parent = nullptr, TConexao *db = nullptr);

    TframeConsultaContribuinte *frameContribuinte;
    QDateEdit *dbDataInicio, *dbDataFinal;
    QCheckBox *ckExportarNFSECancelada;
    QPushButton *bbVisualizar, *bbFechar;
    // The save dialog (folder, suggested name) -> path; empty when cancelled. Tests replace it.
    std::function<QString(const QString &, const QString &)> DiretorioSalvar;

    void bbVisualizarClick();

private:
    TConexao *m_db;
};
