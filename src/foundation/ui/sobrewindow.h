#pragma once
#include "templategeralwindow.h"

class QLabel;

// The about window: the splash during start-up (mode 0) and the about box
// of the main window (mode 1). It frees itself when closed.
class TfrmSobre : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmSobre(QWidget *parent = nullptr);
    ~TfrmSobre() override;

    void SetpTipoAbertura(int modo);
    int pTipoAbertura() const { return m_tipo; }

    QLabel *lbVersao;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    int m_tipo = 1;
};

// The window last created (null once it is gone).
TfrmSobre *frmSobre();
