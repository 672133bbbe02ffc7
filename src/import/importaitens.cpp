#include "importadores.h"
#include "importacao.h"

void RegistraImportadoresItens(TRegistroImportacao &) {}
