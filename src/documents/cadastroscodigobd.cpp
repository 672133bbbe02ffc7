/*
 * Gives a new TCST_DADOS its defaults: three integer columns set to 0 and CST_GERADEBITO set to
 * "S".
 */
#include "cadastroscodigobd.h"

TCST_DADOS::TCST_DADOS() {
    setSIT_CODIGO(0);
    setCDT_TIPOCADASTRO(0);
    setDVD_CODIGO(0);
    setCST_GERADEBITO(QStringLiteral("S"));
}
