#pragma once
#include <QObject>

// The report data module, created by the main block right after TdmBoleto;
// the splash closes once it exists. The reports fill it (report connection,
// designer settings, report dictionary, menus).
class TdmGeraRel : public QObject {
    Q_OBJECT
public:
    explicit TdmGeraRel(QObject *parent = nullptr);
    ~TdmGeraRel() override;
};

extern TdmGeraRel *dmGeraRel;
