#pragma once
#include <QDialog>

class TMdiFundo;
class QCheckBox;
class QListWidget;

// The wallpaper dialog: its controls act on the frame's picture at once.
class TfrmConfigFundoTela : public QDialog {
    Q_OBJECT
public:
    TfrmConfigFundoTela(TMdiFundo *area, QWidget *parent = nullptr);
private:
    void aplica();
    void alteraImagem();
    TMdiFundo *m_area;
    QCheckBox *m_ligado;
    QListWidget *m_modo;
};
