#include "importadores.h"
#include "importacao.h"

void RegistraImportadoresNotas(TRegistroImportacao &) {}
