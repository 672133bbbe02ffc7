#pragma once

class TRegistroImportacao;

// Each importer file adds its record types to the registry; RegistraImportadores
// (importadores.cpp) calls them all.
void RegistraImportadoresNotas(TRegistroImportacao &r);
void RegistraImportadoresItens(TRegistroImportacao &r);
void RegistraImportadoresEntrada(TRegistroImportacao &r);
void RegistraImportadoresCadastros(TRegistroImportacao &r);
void RegistraImportadoresDespesas(TRegistroImportacao &r);
