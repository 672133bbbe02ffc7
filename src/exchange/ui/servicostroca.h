#pragma once
#include "foundation/ui/templategeralwindow.h"
#include <functional>

class QPlainTextEdit;
class QPushButton;

// The exchange's windows that the main window opens. Their work is the
// exchange's; here they exist with their captions and controls.

// The server-table refresh.
class TfrmBuscadadosPref : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmBuscadadosPref(QWidget *parent = nullptr);

    QPushButton *btnAtualizar, *btnFechar;
    QPlainTextEdit *mmAtualizacao;

    // Clears the log and runs the refresh (Atualizacao, when installed).
    void btnAtualizarClick();
    static std::function<void(TfrmBuscadadosPref &)> Atualizacao;
};

class TfrmEnvioInternet : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmEnvioInternet(QWidget *parent = nullptr);
};

class TfrmReciboRetencao : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmReciboRetencao(QWidget *parent = nullptr);
};

class TfmGeracaoLoteRPS : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfmGeracaoLoteRPS(QWidget *parent = nullptr);
};

class TfrmExportaRPS : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmExportaRPS(QWidget *parent = nullptr);
};
