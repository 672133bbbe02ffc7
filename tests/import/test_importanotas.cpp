#include "bancoimportacao.h"
#include "foundation/support/textcodec.h"
#include "import/validacaonotas.h"

using namespace importteste;
using esquema::conta;
using esquema::exec;
using esquema::valor;

namespace {

const TLayoutImportacao kLayouts[] = {TLayoutImportacao::V1704, TLayoutImportacao::V21, TLayoutImportacao::V211,
                                      TLayoutImportacao::V220};

void limpaNotas(TConexao &c) {
    for (const char *t : {"NFEMITIDAITENS", "NFEMITIDA", "NFRECEBIDAITENS", "NFRECEBIDA", "NFENTRADAITEM"})
        exec(c, QStringLiteral("DELETE FROM ") + t);
}

// The month's file of the fixtures: two issued notes (one's withheld ISS
// without withheld items set to zero), one
// rejected by the validation, a received note, an entry item and an item
// whose note does not exist.
QStringList arquivoDoMes(TLayoutImportacao L, QChar d) {
    const bool letras = L == TLayoutImportacao::V1704;
    const QString decl = letras ? QStringLiteral("12345") : QStringLiteral("11.222.333/0001-81");
    TNotaTeste n1;
    n1.declarante = decl;
    TItemTeste i1a, i1b;
    i1a.declarante = i1b.declarante = decl;
    i1a.total = "60.00", i1a.iss = "3.00";
    i1b.codigo = "2", i1b.total = "40.00", i1b.iss = "2.00";
    TNotaTeste n2 = n1;
    n2.numero = "2", n2.total = n2.servicos = n2.base = "50.00", n2.iss = "2.50", n2.issRF = "5.00";
    TItemTeste i2 = i1a;   // situation 3 ("both") counts as the note's own ISS
    i2.numero = "2", i2.codigo = "1", i2.total = "50.00", i2.iss = "2.50", i2.cst = "3";
    TNotaTeste n3 = n1;
    n3.numero = "3";
    TItemTeste i3 = i1a;
    i3.numero = "3", i3.total = "90.00", i3.iss = "5.00";
    TNotaTeste r;
    r.emitida = false, r.declarante = decl, r.serie = "B", r.outra = PRESTADOR, r.total = r.servicos = "200.00",
    r.iss = "0", r.base = "0", r.baseRF = "200.00", r.issRF = "10.00";
    TItemTeste ri;
    ri.emitida = false, ri.declarante = decl, ri.serie = "B", ri.total = "200.00", ri.iss = "10.00", ri.cst = "2",
    ri.atividade = "702";
    TItemTeste perdido = i1a;
    perdido.numero = "99";
    const QStringList entrada{letras ? "NI" : "41", CONTRIB, "C", "7", "Bens", "Serviço de obra", "123.45"};
    return {LinhaNota(n1, L, d), LinhaItem(i1a, L, d), LinhaItem(i1b, L, d), LinhaNota(n2, L, d), LinhaItem(i2, L, d),
            LinhaNota(n3, L, d), LinhaItem(i3, L, d), LinhaNota(r, L, d), LinhaItem(ri, L, d), entrada.join(d),
            LinhaItem(perdido, L, d), ""};
}

} // namespace

class ImportaNotas : public BancoImportacao {
protected:
    void SetUp() override {
        BancoImportacao::SetUp();
        insereCadastros(c());
    }
};

// The whole month in every layout and delimiter, read from the file's bytes
// (Windows-1252 with CR LF for ",", UTF-8 with LF otherwise).
TEST_P(ImportaNotas, WholeFileInEveryLayoutAndDelimiter) {
    for (TLayoutImportacao L : kLayouts) {
        for (QChar d : {QChar('#'), QChar(';'), QChar(',')}) {
            SCOPED_TRACE(QString("layout %1 delimitador %2").arg(int(L)).arg(d).toStdString());
            limpaNotas(c());
            p->clear();
            const QStringList original = arquivoDoMes(L, d);
            const QByteArray bytes = d == ','
                                         ? toWin1252(original.join("\r\n") + "\r\n")
                                         : (original.join("\n") + "\n").toUtf8();
            QStringList linhas = LinhasImportacao(bytes);
            ASSERT_EQ(linhas, original.mid(0, original.size() - 1) << "");
            const auto res = importa(linhas, L, d);

            EXPECT_TRUE(res.gravado);
            EXPECT_EQ(res.contadores.Inseridos, 8);
            EXPECT_EQ(res.contadores.Ignorados, 3);
            EXPECT_EQ(res.contadores.Atualizados, 0);
            EXPECT_EQ(p->texts(), QStringList{"Script Atualizado com sucesso\r\nAtualizados = 0\r\n"
                                              "Inseridos     = 8\r\nIgnorados    = 3"});
            const QString base = L == TLayoutImportacao::V1704 ? "11" : "9";
            EXPECT_EQ(res.log,
                      (QStringList{"[ LINHA - 6 ] - [NFEMITIDA] Valor dos itens não corresponde com o valor da nota. "
                                   "[Valor Base Cálc ISS - Delimitador nº "
                                       + base + " ] - Obrigatório informar alíquota e valor do ISS quando o ISS foi retido.",
                                   "[ LINHA - 7 ] - [NFEMITIDAITENS] Item correspondente a Nota da linha 6",
                                   "[ LINHA - 11 ] - [NFEMITIDAITENS] Nota fiscal não encontrada (Série: A - Nº da "
                                   "Nota: 99)."}));
            EXPECT_TRUE(res.mostraLog);

            // The rejected lines lost their marks; the repaired ISS stays in the editor.
            EXPECT_EQ(linhas[5], original[5]);
            EXPECT_EQ(linhas[6], original[6]);
            const int campoIss = L == TLayoutImportacao::V1704 ? 13 : 10;
            EXPECT_EQ(CampoLinha(linhas[3], campoIss, d), "0.00");
            EXPECT_EQ(TrocaCampo(linhas[3], campoIss, d, "X"), TrocaCampo(original[3], campoIss, d, "X"));

            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE CAD_CNPJCPF = :P1", {CONTRIB}), 2);
            EXPECT_DOUBLE_EQ(valor(c(), "SELECT NFE_VLRISS FROM NFEMITIDA WHERE NFE_NUMERONF = 2").toDouble(), 2.5);
            EXPECT_DOUBLE_EQ(valor(c(), "SELECT NFE_VLRISSSUBSTITUICAORF FROM NFEMITIDA WHERE NFE_NUMERONF = 2")
                                 .toDouble(),
                             0);
            EXPECT_EQ(valor(c(), "SELECT NFE_CODIBGE FROM NFEMITIDA WHERE NFE_NUMERONF = 1").toInt(),
                      L == TLayoutImportacao::V220 ? 4106902 : 0);
            EXPECT_EQ(valor(c(), "SELECT NFE_QAMMES FROM NFEMITIDA WHERE NFE_NUMERONF = 1").toInt(), 3);
            EXPECT_EQ(valor(c(), "SELECT NFE_QAMANO FROM NFEMITIDA WHERE NFE_NUMERONF = 1").toInt(), 2026);
            EXPECT_EQ(valor(c(), "SELECT PDT_CNPJCPF FROM NFEMITIDA WHERE NFE_NUMERONF = 1").toString(), TOMADOR);
            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 1"), 2);
            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 3"), 0);
            EXPECT_EQ(valor(c(), "SELECT PDT_CNPJCPF FROM NFRECEBIDA WHERE CAD_CNPJCPF = :P1", {CONTRIB}).toString(),
                      PRESTADOR);
            EXPECT_EQ(valor(c(), "SELECT ATV_CODIGO FROM NFRECEBIDAITENS WHERE CAD_CNPJCPF = :P1", {CONTRIB})
                          .toString()
                          .trimmed(),
                      "702");
            EXPECT_EQ(valor(c(), "SELECT NOI_DESCSERVICOS FROM NFENTRADAITEM WHERE NEO_NUMERO = 7").toString(),
                      "Serviço de obra");
            EXPECT_DOUBLE_EQ(valor(c(), "SELECT NOI_VLRESTIMADO FROM NFENTRADAITEM").toDouble(), 123.45);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportaNotas, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
