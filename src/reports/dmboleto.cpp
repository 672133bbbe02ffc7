#include "dmboleto.h"

TdmBoleto *dmBoleto = nullptr;

TdmBoleto::TdmBoleto(QObject *parent) : QObject(parent) { dmBoleto = this; }

TdmBoleto::~TdmBoleto() {
    if (dmBoleto == this) dmBoleto = nullptr;
}
