#include "dmgerarel.h"

TdmGeraRel *dmGeraRel = nullptr;

TdmGeraRel::TdmGeraRel(QObject *parent) : QObject(parent) { dmGeraRel = this; }

TdmGeraRel::~TdmGeraRel() {
    if (dmGeraRel == this) dmGeraRel = nullptr;
}
