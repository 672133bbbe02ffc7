/*
 * Builds the register's party record with three detail lists (partners, activities and yearly
 * declarations), and the data-access object that links each detail table to the party through
 * CAD_CNPJCPF. NovoDetalhe creates the matching row object for each table name.
 */
#include "tipocadastrobd.h"

TCAD_DADOS::TCAD_DADOS() {
    AdicionaListaDetalhe(QStringLiteral("CADASTROCOMP"));
    AdicionaListaDetalhe(QStringLiteral("CADATIVIDADE"));
    AdicionaListaDetalhe(QStringLiteral("DECLARACAOANUAL"));
}

TTipoCadBD::TTipoCadBD(TConexao *db, const TDicionarioClass *dic) : TTemplateBD(QStringLiteral("CADASTRO"), db, dic) {
    AdicionaTabelaDetalhe(QStringLiteral("CADASTROCOMP"), QStringLiteral("CAD_CNPJCPF"));
    AdicionaTabelaDetalhe(QStringLiteral("CADATIVIDADE"), QStringLiteral("CAD_CNPJCPF"));
    AdicionaTabelaDetalhe(QStringLiteral("DECLARACAOANUAL"), QStringLiteral("CAD_CNPJCPF"));
}

// Any other name gives null. The match is case-sensitive, unlike PreparaReceberDetalhe, which
// upper-cases the name first.
std::unique_ptr<TDadosObj> TTipoCadBD::NovoDetalhe(const QString &tabela) {
    if (tabela == "CADASTROCOMP") return std::make_unique<TCADASTROCOMP_Dados>();
    if (tabela == "CADATIVIDADE") return std::make_unique<TCADATIVIDADE_Dados>();
    if (tabela == "DECLARACAOANUAL") return std::make_unique<TDECLARACAOANUAL_Dados>();
    return nullptr;
}

TDadosObj *TTipoCadBD::PreparaReceberDetalhe(int indiceMestre, const QString &tabela) {
    const QString t = tabela.toUpper();
    // Any other table is refused with null before the base class sees it.
    if (t != "CADASTROCOMP" && t != "CADATIVIDADE" && t != "DECLARACAOANUAL") return nullptr;
    return TTemplateBD::PreparaReceberDetalhe(indiceMestre, t);
}
