/*
 * Fills the registry with every importer family's record types, one family after another.
 */
#include "importadores.h"
#include "importacao.h"

void RegistraImportadores(TRegistroImportacao &r) {
    RegistraImportadoresNotas(r);
    RegistraImportadoresItens(r);
    RegistraImportadoresEntrada(r);
    RegistraImportadoresCadastros(r);
    RegistraImportadoresDespesas(r);
}
