// The note reports' queries: built from the criteria, run on every engine.
#include "notasrel.h"
#include "reports/relnotas.h"
#include "foundation/db/query.h"
#include <gtest/gtest.h>

using esquema::CONTRIB;
using esquema::TOMADOR;
using esquema::exec;

namespace {
// Builds criteria for March 2026, the 1st to the 31st. The taxpayer and party default to empty and
// the note type to all notes.
TCriteriosNotas marco(const QString &contribuinte = {}, const QString &parte = {},
                      TTipoNotas tipo = TTipoNotas::Todas) {
    return {contribuinte, parte, QDate(2026, 3, 1), QDate(2026, 3, 31), tipo};
}
} // namespace

TEST(RelNotasSql, CriteriaAddTheirLinesAndValues) {
    // With empty criteria, no FIRST limit, taxpayer filter or complement filter is added. Only the
    // two dates are bound.
    const auto base = SqlNFEmitidas(marco());
    EXPECT_FALSE(base.Texto().contains("FIRST"));
    EXPECT_FALSE(base.Texto().contains(":CAD_CNPJCPF"));
    EXPECT_FALSE(base.Texto().contains("NFE_COMPLEMENTAR ="));
    EXPECT_EQ(base.Parametro("DTINICIO"), QVariant(QDate(2026, 3, 1)));
    EXPECT_EQ(base.Parametro("DTFINAL"), QVariant(QDate(2026, 3, 31)));

    // The padded numbers are trimmed before binding. Filter lines follow a fixed order: taxpayer,
    // party, complement type, then GROUP BY.
    const auto todos = SqlNFEmitidas(marco(" " + CONTRIB + " ", TOMADOR + " ", TTipoNotas::Complementares));
    const int i = todos.linhas.indexOf("AND NFE.CAD_CNPJCPF = :CAD_CNPJCPF");
    ASSERT_GT(i, 0);
    EXPECT_EQ(todos.linhas[i + 1], "AND NFE.PDT_CNPJCPF = :PDT_CNPJCPF");
    EXPECT_EQ(todos.linhas[i + 2], "AND NFE.NFE_COMPLEMENTAR = 'S' ");
    EXPECT_TRUE(todos.linhas[i + 3].startsWith("GROUP BY"));
    EXPECT_EQ(todos.Parametro("CAD_CNPJCPF"), QVariant(CONTRIB));   // trimmed
    EXPECT_EQ(todos.Parametro("PDT_CNPJCPF"), QVariant(TOMADOR));
    // Normais on received notes adds the 'N' complement test on the NFR table.
    EXPECT_TRUE(SqlNFRecebidas(marco({}, {}, TTipoNotas::Normais)).linhas.contains("AND NFR.NFR_COMPLEMENTAR = 'N' "));

    // No outside text ever lands in the statement.
    const QString estranho = "1' OR '1'='1";
    // The odd text is passed as taxpayer, and as party where a builder takes one. Every builder
    // must bind it rather than splice it into the SQL.
    for (const auto &q : {SqlNFAnuladas(marco(estranho)), SqlNFEmitidas(marco(estranho, estranho)),
                          SqlNFRecebidas(marco(estranho, estranho)), SqlResumoEmitidas(marco(estranho)),
                          SqlResumoRecebidas(marco(estranho))})
        EXPECT_FALSE(q.Texto().contains(estranho)) << q.Texto().toStdString();

    EXPECT_EQ(SqlResumoEmitidas(marco(CONTRIB)).linhas.mid(9, 3),
              QStringList({" WHERE NFE.NFE_DTEMISSAO BETWEEN :DTINICIAL AND :DTFINAL",
                           " AND NFE.CAD_CNPJCPF = :CAD_CNPJCPF",
                           "ORDER BY NFE.CAD_CNPJCPF, NFE.PDT_CNPJCPF, NFE.NFE_DTEMISSAO"}));
}

// With three labels, 14 digits take the CNPJ mask and 11 the CPF mask, and other lengths take the
// 2-3-rest mask with the DUNS label. Passing false to MascaraParte or giving only two labels sends
// other lengths to the CPF grouping: "123456789" becomes "123.456.789". Empty input masks to empty
// but still gets a label.
TEST(RelNotasSql, PartyNumberRuleAndTitles) {
    const TRotulosParte tres{"CNPJ do Contribuinte:", "CPF do Contribuinte:", "DUNS NUMBER:"};
    const TRotulosParte dois{"CNPJ do Contribuinte:", "CPF do Contribuinte:", {}};
    struct {
        const char *numero, *tres, *rotulo3, *dois, *rotulo2;
    } casos[] = {
        {"11222333000181", "11.222.333/0001-81", "CNPJ do Contribuinte:", "11.222.333/0001-81", "CNPJ do Contribuinte:"},
        {"52998224725", "529.982.247-25", "CPF do Contribuinte:", "529.982.247-25", "CPF do Contribuinte:"},
        {"123456789", "12-345-6789", "DUNS NUMBER:", "123.456.789", "CPF do Contribuinte:"},
        {"1234567890", "12-345-67890", "DUNS NUMBER:", "123.456.789-0", "CPF do Contribuinte:"},
        {"", "", "DUNS NUMBER:", "", "CPF do Contribuinte:"},
    };
    // Each case is checked four ways, and the number is printed on failure.
    for (const auto &c : casos) {
        EXPECT_EQ(MascaraParte(c.numero), c.tres) << c.numero;
        EXPECT_EQ(RotuloParte(c.numero, tres), c.rotulo3) << c.numero;
        EXPECT_EQ(MascaraParte(c.numero, false), c.dois) << c.numero;
        EXPECT_EQ(RotuloParte(c.numero, dois), c.rotulo2) << c.numero;
    }
    // Titles show both dates as dd/MM/yyyy.
    EXPECT_EQ(TextosRelNotas::TituloEmitidas(QDate(2026, 3, 1), QDate(2026, 3, 31)),
              QString::fromUtf8("|::.. Relatório de Notas Fiscais Emitidas - Período de 01/03/2026 até 31/03/2026"));
    EXPECT_EQ(TextosRelNotas::TituloRecebidas(QDate(2026, 1, 5), QDate(2026, 2, 9)),
              QString::fromUtf8("|::.. Relatório de Notas Fiscais Recebidas - Período de 05/01/2026 até 09/02/2026"));
    // The default period runs from the first of the given date's month to that date.
    EXPECT_EQ(PeriodoPadrao(QDate(2026, 3, 17)), qMakePair(QDate(2026, 3, 1), QDate(2026, 3, 17)));
}

// ---- on the databases ----

class RelNotasBD : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // Seeds the notes data once the base SetUp has made the connection c() ready.
        notasrel::insereDados(c());
    }
    // Each row as "col=value|col=value" of the asked columns.
    QStringList linhas(const TConsultaRel &consulta, const QStringList &colunas) {
        TQuery q(&c());
        // Aplica puts the query's text and bound values onto q before it is opened.
        consulta.Aplica(q);
        q.Open();
        QStringList r;
        for (; !q.Eof(); q.Next()) {
            QStringList l;
            for (const QString &col : colunas) {
                const QVariant v = q.FieldByName(col);
                // Sums of float columns come back as doubles on one engine, decimals on another.
                const bool numero = v.typeId() == QMetaType::Double || col.contains("VLR");
                l << (v.isNull() ? QStringLiteral("null") : numero ? QString::number(v.toDouble(), 'f', 2) : v.toString());
            }
            r << l.join('|');
        }
        return r;
    }
};

TEST_P(RelNotasBD, IssuedNotesSumTheirItemsAndNameTheVariousClients) {
    const QStringList cols{"CAD_CNPJCPF", "NFE_NUMERONF", "NOME_CONTRIB", "NOME_TOMADOR", "NEI_VLRISS", "NEI_VLRTOTAL"};
    // Rows sort by taxpayer number as text. Note 2 has no items, so its sums are null, and its
    // client shows as CLIENTES DIVERSOS.
    EXPECT_EQ(linhas(SqlNFEmitidas(marco()), cols),
              QStringList({"11222333000181|1|ACME SERVICOS|FULANO|40.00|1000.00",
                           "11222333000181|2|ACME SERVICOS|CLIENTES DIVERSOS|null|null",
                           "123456789|7|GLOBAL INC|FULANO|15.00|300.00",
                           "52998224725|5|FULANO|ACME SERVICOS|2.47|1234.50"}));
    const QStringList so{"NFE_NUMERONF"};
    EXPECT_EQ(linhas(SqlNFEmitidas(marco(CONTRIB)), so), QStringList({"1", "2"}));
    EXPECT_EQ(linhas(SqlNFEmitidas(marco({}, TOMADOR)), so), QStringList({"1", "7"}));
    // Only note 2 is complementary, so Normais returns the other three.
    EXPECT_EQ(linhas(SqlNFEmitidas(marco({}, {}, TTipoNotas::Complementares)), so), QStringList({"2"}));
    EXPECT_EQ(linhas(SqlNFEmitidas(marco({}, {}, TTipoNotas::Normais)), so), QStringList({"1", "7", "5"}));
    // January 2025 is outside the seeded dates, so nothing matches.
    EXPECT_TRUE(linhas(SqlNFEmitidas({{}, {}, QDate(2025, 1, 1), QDate(2025, 1, 31), TTipoNotas::Todas}), so).isEmpty());

    // Items of CONTRIB's note 1, series "A", come in service code order. Note 2 has no items.
    EXPECT_EQ(linhas(SqlNFEmitidasItens(CONTRIB, 1, "A"), {"NEI_CODSERVICO", "NEI_DESCSERVICO", "CST_GERADEBITO"}),
              QStringList({"1.01|Consultoria|S", "1.02|Treinamento|N"}));
    EXPECT_TRUE(linhas(SqlNFEmitidasItens(CONTRIB, 2, "A"), {"NEI_CODSERVICO"}).isEmpty());
}

TEST_P(RelNotasBD, ReceivedNotesAndTheirItems) {
    const QStringList cols{"CAD_CNPJCPF", "NFR_NUMERONF", "NOME_CONTRIB", "NOME_PRESTADOR", "NRI_VLRISS", "NRI_VLRTOTAL"};
    EXPECT_EQ(linhas(SqlNFRecebidas(marco()), cols),
              QStringList({"11222333000181|1|ACME SERVICOS|FULANO|25.00|500.00",
                           "11222333000181|2|ACME SERVICOS|CLIENTES DIVERSOS|null|null",
                           "123456789|3|GLOBAL INC|ACME SERVICOS|3.00|60.00"}));
    // The DUNS taxpayer with CONTRIB as provider narrows the list to received note 3.
    EXPECT_EQ(linhas(SqlNFRecebidas(marco(notasrel::DUNS, CONTRIB, TTipoNotas::Normais)), {"NFR_NUMERONF"}),
              QStringList({"3"}));
    EXPECT_EQ(linhas(SqlNFRecebidas(marco({}, {}, TTipoNotas::Complementares)), {"NFR_NUMERONF"}), QStringList({"2"}));
    EXPECT_EQ(linhas(SqlNFRecebidasItens(notasrel::DUNS, CONTRIB, "R", 3), {"NRI_DESCSERVICO", "CST_GERADEBITO",
                                                                           "SIT_CODIGO"}),
              QStringList({"Obra|N|2"}));
}

TEST_P(RelNotasBD, CancelledAndSummaries) {
    // Voided notes come by taxpayer then note number. Filtering on TOMADOR as taxpayer leaves only
    // its note 1.
    EXPECT_EQ(linhas(SqlNFAnuladas(marco()), {"CAD_CNPJCPF", "NFA_NUMERONF", "CAD_RAZSOCIAL", "NFA_TIPOANULACAO"}),
              QStringList({"11222333000181|10|ACME SERVICOS|CANCELADA", "11222333000181|11|ACME SERVICOS|EXTRAVIADA",
                           "123456789|3|GLOBAL INC|CANCELADA", "52998224725|1|FULANO|CANCELADA"}));
    EXPECT_EQ(linhas(SqlNFAnuladas(marco(TOMADOR)), {"NFA_NUMERONF"}), QStringList({"1"}));

    // In the summaries, a note without a client or provider shows CONSUMIDOR FINAL, while the
    // listing above shows CLIENTES DIVERSOS.
    EXPECT_EQ(linhas(SqlResumoEmitidas(marco(CONTRIB)), {"NFE_NUMERONF", "RAZAO_CONTRIBUINTE", "RAZAO_TOMADOR",
                                                          "FPS_DESCRICAO"}),
              QStringList({"1|ACME SERVICOS|FULANO|Consultoria", "2|ACME SERVICOS|CONSUMIDOR FINAL|Consultoria"}));
    EXPECT_EQ(linhas(SqlResumoRecebidas(marco()), {"NFR_NUMERONF", "CAD_RAZSOCIAL", "RAZAO_PRESTADOR"}),
              QStringList({"1|ACME SERVICOS|FULANO", "2|ACME SERVICOS|CONSUMIDOR FINAL", "3|GLOBAL INC|ACME SERVICOS"}));
}

TEST_P(RelNotasBD, HeaderDataOfEveryReport) {
    // With empty tables, both header reads return an empty string.
    EXPECT_EQ(TrazUltimaVersao(), "");
    EXPECT_EQ(TrazEmpresa(), "");
    exec(c(), "INSERT INTO VERSAORELEASE (VSR_CODIGO, VSR_MODULO, VSR_DATAHORA, VSR_VERSAORELEASE) "
              "VALUES (1, 1, :P1, '1.0.9.0')", {QDateTime(QDate(2026, 1, 1), QTime(8, 0))});
    exec(c(), "INSERT INTO VERSAORELEASE (VSR_CODIGO, VSR_MODULO, VSR_DATAHORA, VSR_VERSAORELEASE) "
              "VALUES (2, 1, :P1, '1.1.0.0')", {QDateTime(QDate(2026, 2, 1), QTime(8, 0))});
    exec(c(), "INSERT INTO EMPRESA (EMP_CODIGO, EMP_RAZAOSOC, EMP_FANTASIA, EMP_LOGRADOURO, EMP_BAIRRO, EMP_CIDADE, "
              "EMP_CEP, EMP_CGC, UF_SIGLA) VALUES (1, 'PREFEITURA DE TESTE', 'P', 'R', 'B', 'C', '80000000', '1', 'PR')");
    EXPECT_EQ(TrazUltimaVersao(), "1.1.0.0");
    EXPECT_EQ(TrazEmpresa(), "PREFEITURA DE TESTE");
}

// One instance per engine, each named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, RelNotasBD, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
