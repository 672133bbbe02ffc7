#pragma once
#include <QObject>

// The payment-slip data module, created by the main block after a
// successful start. The reports fill it.
class TdmBoleto : public QObject {
    Q_OBJECT
public:
    explicit TdmBoleto(QObject *parent = nullptr);
    ~TdmBoleto() override;
};

extern TdmBoleto *dmBoleto;
