#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window's frame until the shell builds the real one: an MDI area
// and the caption.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget *parent = nullptr);
    ~TfrmPrincipal() override;
    QMdiArea *mdiArea;

    // Restores the window when minimised and brings it to the front.
    void TrazParaFrente();
};

extern TfrmPrincipal *frmPrincipal;
