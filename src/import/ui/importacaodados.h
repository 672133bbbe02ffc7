#pragma once
#include "foundation/ui/templategeralwindow.h"
#include <functional>

class QPushButton;

// The import of delimited text files. The import's work comes with it; here
// the window exists with its caption and the size log's rule around a run.
class TfrmImportacaoDados : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmImportacaoDados(QWidget *parent = nullptr);

    QPushButton *btnImportar;

    // Deletes LOG/LOGERROS.TXT and clears LogTamanhoRegistrado, runs the
    // import (Importacao, when installed) and clears the flag at the end.
    void btnImportarClick();
    static std::function<void(TfrmImportacaoDados &)> Importacao;
};

void RegistraJanelasImportacao();
