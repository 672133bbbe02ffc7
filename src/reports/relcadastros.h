#pragma once
#include "consultarel.h"
#include <QDate>

// The register and expense reports: expenses of a period, the taxpayer's
// registration, takers and providers, and the list of registrations by type.
namespace RelCadastros {

// ---- expenses ----
inline const QString MsgDataInicio = QStringLiteral("O campo data início não pode estar em branco");
inline const QString MsgSemDespesas = QStringLiteral("Nenhuma emissão de Despesas localizada nesse período");

// Months and years as the window's lists give them; 0 is a blank box.
struct TPeriodoDespesas {
    QString CnpjCpf;
    int MesInicial = 0, AnoInicial = 0, MesFinal = 0, AnoFinal = 0;
};
// A blank initial month or year refuses (false; the message above, focus
// in the initial month); a blank final month or year becomes today's.
bool CompletaPeriodo(TPeriodoDespesas &p, const QDate &hoje);
TConsultaRel ConsultaDespesas(const TPeriodoDespesas &p);

// The detail's two columns: label and column, left and right.
struct TCampoDespesa {
    const char *Rotulo;
    const char *Coluna;
};
extern const TCampoDespesa DespesasEsquerda[8];
extern const TCampoDespesa DespesasDireita[8];
// "Total Despesas": the fifteen money columns (the employee count stays out).
qint64 TotalDespesas(const TLinhaRel &linha);

// ---- taxpayer ----
inline const QString MsgSemCnae = QStringLiteral("Nenhum Contribuinte encontrado ou Contribuinte não tem CNAE!");
// Taxpayers with their principal activity; cnpjCpf empty: all of them.
TConsultaRel ConsultaContribuinte(const QString &cnpjCpf);

// ---- takers and providers ----
inline const QString MsgSemContribuinte = QStringLiteral("Nenhum Contribuinte encontrado!");
// Every registration, or the one number given (tested and passed as typed).
TConsultaRel ConsultaTomadorPrestador(const QString &numeroTexto);

// ---- list of registrations ----
TConsultaRel ConsultaTiposCadastro();
// The registrations of the checked types (none checked: all), each type a
// bound value.
TConsultaRel ConsultaRelacao(const QStringList &tipos);
// The label after "Tipo de Cadastros Listados:".
QString TiposListados(const QStringList &tipos);

} // namespace RelCadastros
