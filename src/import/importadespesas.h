#pragma once
#include "importaregras.h"

// A taxpayer's economic data: monthly expenses (record "D", layout 1.7.0.4)
// and yearly information (record "60", the 2.x layouts).
namespace msgImpDespesas {
extern const QString TabelaErro, CNPJVazio, AnoVazio, MesVazio;
}
namespace msgImpAnual {
extern const QString Tabela, NaoLocalizado, CNPJVazio, AnoInvalido;
}

// The texts of a "D" line without taxpayer: the taxpayer's, then those of a blank year and month.
QStringList VaziosDespesas(const QString &contribuinte, const QString &ano, const QString &mes);

// The value columns of a "D" line from field 5 on (field 13, the employees, is not among them).
struct TColunaCampo {
    int campo;
    const char *coluna;
};
extern const TColunaCampo ValoresDespesas[15];
// The number of employees: points become commas, then a whole number or 0.
int FuncionariosDespesas(const QString &campo);

// The value columns of a "60" line, fields 4 to 11 (the expenses come before the revenue).
extern const TColunaCampo ValoresAnual[8];
// The year of a "60" line is written with exactly four characters.
bool AnoAnualValido(const QString &campo);
