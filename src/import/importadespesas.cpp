#include "importadespesas.h"

namespace msgImpDespesas {
const QString TabelaErro = QStringLiteral("DESPESA");
const QString CNPJVazio = QStringLiteral(" ] - [DESPESAS] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString AnoVazio = QStringLiteral(" ] - [DESPESAS] O campo DCT_ANO [Delimitador nº 3] não pode estar em branco!");
const QString MesVazio = QStringLiteral(" ] - [DESPESAS] O campo DCT_MES [Delimitador nº 4] não pode estar em branco!");
} // namespace msgImpDespesas

namespace msgImpAnual {
const QString Tabela = QStringLiteral("DECLARACAOANUAL");
const QString NaoLocalizado = QStringLiteral(
    " ] - [DECLARACAOANUAL] Contribuinte não localizado, o CNPJ/CPF [Delimitador nº 2] não está cadastrado na base de dados!");
const QString CNPJVazio =
    QStringLiteral(" ] - [DECLARACAOANUAL] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString AnoInvalido = QStringLiteral("Ano inválido, deve ter o tamanho de 4 caracteres!");
} // namespace msgImpAnual

QStringList VaziosDespesas(const QString &contribuinte, const QString &ano, const QString &mes) {
    using namespace msgImpDespesas;
    if (!contribuinte.isEmpty()) return {};
    QStringList r{CNPJVazio};
    if (ano.trimmed().isEmpty()) r << AnoVazio;
    if (mes.trimmed().isEmpty()) r << MesVazio;
    return r;
}

const TColunaCampo ValoresDespesas[15] = {
    {5, "DCT_VLRAGUA"},           {6, "DCT_VLRENERGELETRICA"},   {7, "DCT_VLRTELEFONIA"},
    {8, "DCT_VLRSERVCONTABEIS"},  {9, "DCT_VLRALUGUEL"},         {10, "DCT_VLRMATCONSUMO"},
    {11, "DCT_VLRMANUTEQUIP"},    {12, "DCT_VLRCOMBUSTIVEIS"},   {14, "DCT_VLRSALARIOSFUNC"},
    {15, "DCT_VLRENCARGOSSOCIAIS"}, {16, "DCT_VLRRETIRADASOCIOS"}, {17, "DCT_VLRINVESTIMENTOS"},
    {18, "DCT_VLRPUBLICIDADE"},   {19, "DCT_VLRIMPOSTOS"},       {20, "DCT_VLROUTRASDESPESAS"},
};

int FuncionariosDespesas(const QString &campo) { return InteiroOuZero(QString(campo).replace('.', ',')); }

const TColunaCampo ValoresAnual[8] = {
    {4, "DEA_VLRDESPESA"}, {5, "DEA_VLRRECEITA"},       {6, "DEA_VLRATIVO"},         {7, "DEA_VLRPASSIVO"},
    {8, "DEA_VLRPATRIMONIOLIQ"}, {9, "DEA_VLRCAPITALSOCIAL"}, {10, "DEA_FUNCATIVOSINI"}, {11, "DEA_FUNCATIVOSFIM"},
};

bool AnoAnualValido(const QString &campo) { return campo.size() == 4; }
