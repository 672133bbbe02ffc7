/*
 * Builds the bound SQL of the register and expense reports and the few values they print. Each
 * Consulta* returns a TConsultaRel whose lines and named parameters grow together. An optional
 * filter adds its line and its parameter only when a value is given, so no placeholder is left
 * unbound. CompletaPeriodo must run before ConsultaDespesas, which binds all four period fields as
 * they stand. The two expense field tables set the detail's layout and the columns TotalDespesas
 * adds.
 */
#include "relcadastros.h"
#include "foundation/support/formats.h"

namespace RelCadastros {

// A zero or negative initial month or year refuses the period. Blank final fields take today's
// month and year: with today in May 2024 and a final month of 0, MesFinal becomes 5. Month ranges
// and the order of start and end are not checked.
bool CompletaPeriodo(TPeriodoDespesas &p, const QDate &hoje) {
    if (p.MesInicial <= 0 || p.AnoInicial <= 0) return false;
    if (p.MesFinal <= 0) p.MesFinal = hoje.month();
    if (p.AnoFinal <= 0) p.AnoFinal = hoje.year();
    return true;
}

// The year range keeps whole years, and the two NOT clauses trim the months outside the period in
// the first and last years. From 11/2023 to 02/2024, 10/2023 falls to the first clause and 03/2024
// to the second, while 12/2023 and 01/2024 stay. When both bounds are in one year, both clauses
// apply to it.
TConsultaRel ConsultaDespesas(const TPeriodoDespesas &p) {
    TConsultaRel r;
    r.linhas << "SELECT DESPESAS.*, CADASTRO.CAD_RAZSOCIAL FROM DESPESAS"
          << "INNER JOIN CADASTRO ON (CADASTRO.CAD_CNPJCPF = DESPESAS.CAD_CNPJCPF)"
          << "WHERE (DESPESAS.DCT_ANO BETWEEN :DCT_ANOINICIAL AND :DCT_ANOFINAL)"
          << "AND NOT (DESPESAS.DCT_MES < :DCT_MESINICIAL AND DESPESAS.DCT_ANO = :DCT_ANOINICIAL)"
          << "AND NOT (DESPESAS.DCT_MES > :DCT_MESFINAL AND DESPESAS.DCT_ANO = :DCT_ANOFINAL)";
    // The number filter line goes in before ORDER BY, and its parameter is added under the same
    // test.
    const QString n = p.CnpjCpf.trimmed();
    if (!n.isEmpty()) r.linhas << "AND CADASTRO.CAD_CNPJCPF = :CAD_CNPJCPF";
    r.linhas << "ORDER BY DESPESAS.CAD_CNPJCPF, DESPESAS.DCT_ANO, DESPESAS.DCT_MES";
    r.parametros.append({QStringLiteral("DCT_ANOINICIAL"), p.AnoInicial});
    r.parametros.append({QStringLiteral("DCT_ANOFINAL"), p.AnoFinal});
    r.parametros.append({QStringLiteral("DCT_MESINICIAL"), p.MesInicial});
    r.parametros.append({QStringLiteral("DCT_MESFINAL"), p.MesFinal});
    if (!n.isEmpty()) r.parametros.append({QStringLiteral("CAD_CNPJCPF"), n});
    return r;
}

// Eight label-column pairs per side, in display order; the right side also holds the employee
// count, which is not money.
const TCampoDespesa DespesasEsquerda[8] = {
    {"Água", "DCT_VLRAGUA"},
    {"Energia Elétrica", "DCT_VLRENERGELETRICA"},
    {"Telefonia", "DCT_VLRTELEFONIA"},
    {"Serviços Contábeis", "DCT_VLRSERVCONTABEIS"},
    {"Aluguel", "DCT_VLRALUGUEL"},
    {"Material de Consumo", "DCT_VLRMATCONSUMO"},
    {"Manutenção de Equipamentos", "DCT_VLRMANUTEQUIP"},
    {"Combustíveis", "DCT_VLRCOMBUSTIVEIS"},
};
const TCampoDespesa DespesasDireita[8] = {
    {"Quantidade de Funcionários", "DCT_QTFUNCIONARIOS"},
    {"Salário Funcionários", "DCT_VLRSALARIOSFUNC"},
    {"Reencargos Sociais", "DCT_VLRENCARGOSSOCIAIS"},
    {"Retirada de Sócios", "DCT_VLRRETIRADASOCIOS"},
    {"Investimentos", "DCT_VLRINVESTIMENTOS"},
    {"Publicidade", "DCT_VLRPUBLICIDADE"},
    {"Impostos", "DCT_VLRIMPOSTOS"},
    {"Outras despesas", "DCT_VLROUTRASDESPESAS"},
};

// Walks both tables and converts each money column to cents before adding it; the employee count
// is skipped by its column name. Example: 10.50 of water and 20.25 of energy add 1050 + 2025 =
// 3075 cents.
qint64 TotalDespesas(const TLinhaRel &linha) {
    qint64 t = 0;
    for (const auto *lado : {DespesasEsquerda, DespesasDireita})
        for (int i = 0; i < 8; ++i) {
            const QString col = QString::fromLatin1(lado[i].Coluna);
            if (col != QLatin1String("DCT_QTFUNCIONARIOS")) t += Formats::ParaCentavos(linha.value(col).toDouble());
        }
    return t;
}

// Starts from the activity table and keeps only principal activities ('S'); the register,
// complement and CNAE joins are LEFT. When a number is given, its filter is appended with its
// parameter before the ordering.
TConsultaRel ConsultaContribuinte(const QString &cnpjCpf) {
    TConsultaRel r;
    r.linhas << "SELECT DISTINCT CADASTRO.CAD_CNPJCPF, CADASTRO.CAD_TIPOCADASTRO, CADASTRO.CAD_INSCMUNICIPAL,"
          << "  CADASTRO.CAD_RAZSOCIAL, CADASTRO.CAD_NOMEFANTASIA, CADASTRO.CAD_LOGRADOURO, CADASTRO.CAD_NUMERO,"
          << "  CADASTRO.CAD_COMPLEMENTO, CADASTRO.CAD_BAIRRO, CADASTRO.CAD_CIDADE, CADASTRO.CAD_CEP,"
          << "  CADASTRO.CAD_UF, CADASTRO.CAD_FONE, CADASTRO.CAD_FAX, CADASTRO.CAD_EMAIL, CADASTRO.CAD_HOMEPAGE,"
          << "  CADCOMP.CAC_SOCRESPONSAVEL, CADCOMP.CAC_CNPJCPFSOCIORESP, CADCOMP.CAC_LOGRADOUROSOC,"
          << "  CADCOMP.CAD_NUMEROSOC, CADCOMP.CAC_COMPLEMENTOSOC, CADCOMP.CAC_BAIRROSOC, CADCOMP.CAC_CIDADESOC,"
          << "  CADCOMP.CAC_UFSOC, CADCOMP.CAC_CEPSOCIO, CN.CNE_CODIGO, CN.CNE_PRINCIPAL, CNAE.CNE_DESCRICAO"
          << "FROM CADATIVIDADE CN"
          << "LEFT JOIN CADASTRO ON CADASTRO.CAD_CNPJCPF = CN.CAD_CNPJCPF"
          << "LEFT JOIN CADASTROCOMP CADCOMP ON CADCOMP.CAD_CNPJCPF = CN.CAD_CNPJCPF"
          << "LEFT JOIN CNAE ON CNAE.CNE_CODIGO = CN.CNE_CODIGO"
          << "WHERE CN.CNE_PRINCIPAL = 'S'";
    const QString n = cnpjCpf.trimmed();
    if (!n.isEmpty()) {
        r.linhas << " AND CADASTRO.CAD_CNPJCPF = :CAD_CNPJCPF";
        r.parametros.append({QStringLiteral("CAD_CNPJCPF"), n});
    }
    r.linhas << " ORDER BY CADASTRO.CAD_CNPJCPF, CN.CNE_CODIGO";
    return r;
}

// The number is neither trimmed nor checked; an empty text lists every registration.
TConsultaRel ConsultaTomadorPrestador(const QString &numeroTexto) {
    TConsultaRel r;
    r.linhas << " SELECT * FROM CADASTRO";
    if (!numeroTexto.isEmpty()) {
        r.linhas << " WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
        r.parametros.append({QStringLiteral("CAD_CNPJCPF"), numeroTexto});
    }
    r.linhas << "ORDER BY CAD_INSCMUNICIPAL";
    return r;
}

// The distinct registration types, in order.
TConsultaRel ConsultaTiposCadastro() {
    TConsultaRel r;
    r.linhas << " SELECT DISTINCT CAD_TIPOCADASTRO FROM CADASTRO " << "ORDER BY CAD_TIPOCADASTRO";
    return r;
}

// Each type gets its own placeholder (TIPO1, TIPO2 and so on) bound to that type, so ["A", "B"]
// gives "IN ( :TIPO1, :TIPO2 )". No types means no WHERE, so every registration is listed.
TConsultaRel ConsultaRelacao(const QStringList &tipos) {
    TConsultaRel r;
    r.linhas << "SELECT CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_RAZSOCIAL, CAD_NOMEFANTASIA,"
          << "  CAD_LOGRADOURO, CAD_NUMERO, CAD_COMPLEMENTO, CAD_BAIRRO, CAD_CIDADE, CAD_CEP, CAD_UF"
          << "FROM CADASTRO";
    if (!tipos.isEmpty()) {
        QStringList marcas;
        for (int i = 0; i < tipos.size(); ++i) {
            const QString nome = QStringLiteral("TIPO%1").arg(i + 1);
            marcas << ":" + nome;
            r.parametros.append({nome, tipos[i]});
        }
        r.linhas << " WHERE CADASTRO.CAD_TIPOCADASTRO IN ( " + marcas.join(QStringLiteral(", ")) + " ) ";
    }
    r.linhas << " ORDER BY CADASTRO.CAD_TIPOCADASTRO, CADASTRO.CAD_RAZSOCIAL";
    return r;
}

QString TiposListados(const QStringList &tipos) {
    return tipos.isEmpty() ? QStringLiteral("TODOS") : tipos.join(QStringLiteral(", "));
}

} // namespace RelCadastros
