#pragma once
#include <QStringList>

class TLinhaImportacao;

// A taxpayer's economic data: monthly expenses (record "D", layout 1.7.0.4)
// and yearly information (record "60", the 2.x layouts). Neither asks
// before it updates a row.
namespace msgImpDespesas {
extern const QString TabelaErro, CNPJVazio, AnoVazio, MesVazio;
}
namespace msgImpAnual {
extern const QString Tabela, NaoLocalizado, CNPJVazio, AnoInvalido;
}

// The texts of a "D" line without taxpayer: the taxpayer's, then those of a blank year and month.
QStringList VaziosDespesas(const QString &contribuinte, const QString &ano, const QString &mes);
// The number of employees: points become commas, then a whole number or 0.
int FuncionariosDespesas(const QString &campo);

void InsereDespesas20(TLinhaImportacao &l);
void InsereDeclaracaoAnual60(TLinhaImportacao &l);

