#pragma once
#include "foundation/ui/templategeralwindow.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TConexao;

// Reads a receipt file the city hall returned for a declaration delivered
// by other means, and records its protocol and payment-slip data.
class TfrmLeituraProtocolo : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmLeituraProtocolo(QWidget *parent = nullptr, TConexao *db = nullptr);
    ~TfrmLeituraProtocolo() override;

    QLineEdit *edtcaminho;
    QToolButton *SpeedButton1;
    QPlainTextEdit *mmLog;
    QPushButton *btnProcessar;
    QPushButton *BitBtn1;

    void btnProcessarClick();

private:
    void SpeedButton1Click();
    TConexao *m_db;
};
