#include "bancoimportacao.h"
#include "import/validacaonotas.h"
#include "import/validadoresimportacao.h"

using namespace importteste;

namespace {
const auto V220 = TLayoutImportacao::V220;

TItemTeste item(const QString &total, const QString &iss, const QString &cst = "1") {
    TItemTeste i;
    i.total = total, i.iss = iss, i.cst = cst;
    return i;
}
} // namespace

class ValidacaoNotas : public BancoImportacao {
protected:
    void SetUp() override {
        BancoImportacao::SetUp();
        insereCadastros(c());
    }
    // Validates the header at line h of the lines, as the validation pass does.
    bool valida(QStringList &linhas, int h, TLayoutImportacao layout = V220) {
        run = std::make_unique<TImportacao>(c(), linhas, layout, '#');
        TLinhaImportacao l(*run, h);
        return TipoRegistro(linhas[h], '#') == "20" || TipoRegistro(linhas[h], '#') == "E" ? ValidaNFEmitida(l)
                                                                                          : ValidaNFRecebida(l);
    }
    std::unique_ptr<TImportacao> run;
};

// A header value passes when it differs from its items' sum by at most one
// cent after rounding: 0.014 passes, 0.016 does not.
TEST_P(ValidacaoNotas, OneCentTolerance) {
    struct Caso {
        QString totalItem;
        bool passa;
    } casos[] = {{"100.014", true}, {"99.986", true}, {"100.016", false}, {"100.01", true}, {"100.02", false}};
    for (const Caso &k : casos) {
        QStringList linhas{LinhaNota(TNotaTeste{}, V220), LinhaItem(item(k.totalItem, "5.00"), V220)};
        EXPECT_EQ(valida(linhas, 0), k.passa) << k.totalItem.toStdString();
        if (!k.passa) {
            EXPECT_EQ(run->Log().first(), "[ LINHA - 1 ] - [NFEMITIDA] Valor dos itens não corresponde com o valor da "
                                          "nota. [Valor Base Cálc ISS - Delimitador nº 9 ] - Obrigatório informar "
                                          "alíquota e valor do ISS quando o ISS foi retido.");
        }
    }
}

// A header value whose kind has no amount in the items becomes zero in the
// line (its repair text), the rest of the line kept; the note then passes.
TEST_P(ValidacaoNotas, ValuesWithoutItemsOfTheirKindAreSetToZero) {
    struct Caso {
        bool emitida;
        QString cst;     // of the only item
        int campo;       // the header field repaired
        QString texto;   // its repair text
    } casos[] = {
        {true, "1", 10, "0.00"},    // issued withheld ISS, no withheld item
        {true, "1", 11, "0.00"},    // issued withheld base
        {true, "2", 8, "0"},        // issued ISS, only withheld items
        {false, "2", 8, "0.00"},    // received ISS, only withheld items
        {false, "1", 10, "0.00"},   // received withheld ISS, no withheld item
    };
    for (const Caso &k : casos) {
        TNotaTeste n;
        n.emitida = k.emitida, n.outra = PRESTADOR;
        const bool retido = k.cst == "2";
        n.base = retido ? "0" : "100.00", n.iss = retido ? "7.00" : "5.00";
        n.baseRF = retido ? "100.00" : (k.campo == 11 ? "30.00" : "0"), n.issRF = retido ? "5.00" : (k.campo == 10 ? "3.00" : "0");
        TItemTeste i = item("100.00", "5.00", k.cst);
        i.emitida = k.emitida;
        QStringList linhas{LinhaNota(n, V220), LinhaItem(i, V220)};
        const QString antes = linhas[0];
        EXPECT_TRUE(valida(linhas, 0)) << run->Log().join('\n').toStdString();
        EXPECT_EQ(linhas[0], TrocaCampo(antes, k.campo, '#', k.texto));
        EXPECT_TRUE(run->Log().isEmpty());
    }
}

// A rejected note: one log line for the failing check, the header and each
// of its items marked and counted; items before the header are gathered too;
// other lines are left alone.
TEST_P(ValidacaoNotas, RejectedNoteMarksItsHeaderAndItems) {
    TNotaTeste n;
    n.total = n.servicos = n.base = "100.00";
    TItemTeste outro = item("10.00", "0.50");
    outro.numero = "2";
    QStringList linhas{LinhaItem(item("30.00", "1.50"), V220), LinhaItem(outro, V220), LinhaNota(n, V220),
                       LinhaItem(item("30.00", "1.50"), V220), LinhaItem(item("30.00", "2.00"), V220)};
    const QStringList antes = linhas;
    EXPECT_FALSE(valida(linhas, 2));
    EXPECT_EQ(linhas, (QStringList{"_" + antes[0], antes[1], "_" + antes[2], "_" + antes[3], "_" + antes[4]}));
    EXPECT_EQ(run->Contadores().Ignorados, 4);
    EXPECT_EQ(run->Log(),
              (QStringList{"[ LINHA - 3 ] - [NFEMITIDA] Valor dos itens não corresponde com o valor da nota. [Valor "
                           "Base Cálc ISS - Delimitador nº 9 ] - Obrigatório informar alíquota e valor do ISS quando o "
                           "ISS foi retido.",
                           "[ LINHA - 1 ] - [NFEMITIDAITENS] Item correspondente a Nota da linha 3",
                           "[ LINHA - 4 ] - [NFEMITIDAITENS] Item correspondente a Nota da linha 3",
                           "[ LINHA - 5 ] - [NFEMITIDAITENS] Item correspondente a Nota da linha 3"}));
}

// The checks after the value comparisons, and headers without items.
TEST_P(ValidacaoNotas, TotalsZeroAndMissingItems) {
    TNotaTeste total;
    total.total = "100.02";
    TNotaTeste zero;
    zero.total = zero.servicos = zero.base = zero.iss = "0";
    TNotaTeste recebida;
    recebida.emitida = false, recebida.outra = PRESTADOR;
    TNotaTeste serieLonga;
    serieLonga.serie = "ABCD";
    TItemTeste itemLongo = item("100.00", "5.00");
    itemLongo.serie = "ABCD";
    struct Caso {
        QStringList linhas;
        QString log;
    } casos[] = {
        {{LinhaNota(total, V220), LinhaItem(item("100.00", "5.00"), V220)},
         "[ LINHA - 1 ] - [NFEMITIDA] Valor dos itens não corresponde com o valor da nota. [Total Nota - Delimitador "
         "nº 14 ]"},
        {{LinhaNota(zero, V220), LinhaItem(item("0", "0"), V220)},
         "[ LINHA - 1 ] - [NFEMITIDA] Valor do serviço não pode ser zero. Informação obrigatória. [Valor Serviços - "
         "Delimitador nº 12 ]"},
        {{LinhaNota(TNotaTeste{}, V220), "21#" + TOMADOR + "#A#1#1#x#5#5#100#101#1"},
         "[ LINHA - 1 ] - [NFEMITIDA] A NF não possui itens."},
        {{LinhaNota(recebida, V220)}, "[ LINHA - 1 ] - [NFRECEBIDA] A NF não possui nenhum item."},
        // The issued header's series is compared uncut with its items' cut one.
        {{LinhaNota(serieLonga, V220), LinhaItem(itemLongo, V220)}, "[ LINHA - 1 ] - [NFEMITIDA] A NF não possui itens."},
    };
    for (const Caso &k : casos) {
        QStringList linhas = k.linhas;
        EXPECT_FALSE(valida(linhas, 0));
        EXPECT_EQ(run->Log().value(0), k.log);
        EXPECT_TRUE(linhas[0].startsWith('_'));
        EXPECT_EQ(run->Contadores().Ignorados, k.log.contains("possui") ? 1 : 2);
    }
}

// The wrong layout is refused before the validation pass can repair or mark a line.
TEST_P(ValidacaoNotas, AFileUnderTheWrongLayoutKeepsItsLines) {
    TNotaTeste n;
    n.issRF = "9.99";   // would be set to zero
    TNotaTeste semItens = n;
    semItens.numero = "2";   // would be marked
    QStringList linhas{LinhaNota(n, TLayoutImportacao::V1704), LinhaItem(item("100.00", "5.00"), TLayoutImportacao::V1704),
                       LinhaNota(semItens, TLayoutImportacao::V1704)};
    const QStringList antes = linhas;
    const auto res = importa(linhas, TLayoutImportacao::V21);
    EXPECT_TRUE(res.layoutRecusado);
    EXPECT_EQ(linhas, antes);
}

TEST(ValidadoresImportacao, ValuesAndMunicipalRegistration) {
    EXPECT_TRUE(validaValoresNota(100, 50, 150.004));
    EXPECT_FALSE(validaValoresNota(100, 50, 150.02));
    EXPECT_TRUE(validaInscMunicipal("IM-1"));
    EXPECT_FALSE(validaInscMunicipal("ISENTO"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ValidacaoNotas, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
