#pragma once
#include "foundation/ui/templategeralwindow.h"
#include <functional>

class QPlainTextEdit;
class QPushButton;

// The server-table refresh window; the exchange installs its work
// (Atualizacao), and only then is the window offered.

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
