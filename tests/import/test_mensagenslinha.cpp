/*
 * Tests that importing '#'-delimited lines under layout V220 gives each failing or refused line
 * its exact log text, counts it as ignored and stores nothing from it. Each case builds lines from
 * default notes and items, changes one field with troca, and imports them through a registry whose
 * types have no validation pass. It then compares the log, the counters, the error log and the
 * table contents. The fixture registers the parties after the base setup, and the suite runs once
 * per database engine.
 */
#include "bancoimportacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "import/importadores.h"
#include "import/validacaonotas.h"

using namespace importteste;
using esquema::conta;
using esquema::exec;

namespace {

const auto V220 = TLayoutImportacao::V220;

// The program's record types without the validation pass, so each case
// reaches its importer as written.
TRegistroImportacao semValidacao() {
    TRegistroImportacao todos, r;
    RegistraImportadores(todos);
    for (TTipoImportacao t : todos.Tipos()) {
        // Emptying valida removes only the pre-pass for this type. Its importer is kept, so a
        // malformed field reaches the per-field check.
        t.valida = {};
        r.Registra(t);
    }
    return r;
}

// Field numbers here match the log's "delimitador nº" numbers: troca(kNota, 2, ...) is reported as
// delimiter 2.
QString troca(const QString &linha, int campo, const QString &texto) { return TrocaCampo(linha, campo, '#', texto); }

// Returns the message that Formats::StrToFloat throws for texto, or an empty string when texto
// converts. Expected texts therefore follow the converter's own wording. The cases pass the field
// with each '.' written as ',', e.g. "1.000,00" becomes "1,000,00".
QString erroConversao(const QString &texto) {
    try {
        Formats::StrToFloat(texto);
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

// %1 appears twice, so the line number shows in both places. .arg(coluna, mensagem) fills %4 and
// %5, and mensagem supplies its own leading space. Example: (2, "NFEMITIDAITENS", 5,
// "NEI_CODSERVICO", " Item da NF inválido!") gives "[ LINHA - 2 ] - [NFEMITIDAITENS] ... linha:2 -
// delimitador nº 5 Campo = NEI_CODSERVICO - Erro: Item da NF inválido!".
QString erroLinha(int n, const QString &tabela, int campo, const QString &coluna, const QString &mensagem) {
    return QString("[ LINHA - %1 ] - [%2] Ocorreu um erro ao tentar importar a linha:%1 - delimitador nº %3 Campo = "
                   "%4 - Erro:%5")
        .arg(n)
        .arg(tabela)
        .arg(campo)
        .arg(coluna, mensagem);
}

// Default issued note and item lines, built once and changed per case only through troca.
const QString kNota = LinhaNota(TNotaTeste{}, V220);
const QString kItem = LinhaItem(TItemTeste{}, V220);
// A received note: emitida is false and the other party is PRESTADOR.
QString notaRecebida() {
    TNotaTeste n;
    n.emitida = false, n.outra = PRESTADOR;
    return LinhaNota(n, V220);
}
// A received item with situation "3", which the last loop shows is accepted for both directions.
QString itemRecebido() {
    TItemTeste i;
    i.emitida = false, i.cst = "3";
    return LinhaItem(i, V220);
}

} // namespace

class MensagensLinha : public BancoImportacao {
protected:
    void SetUp() override {
        BancoImportacao::SetUp();
        // Runs after the base setup, so the default parties that the lines name exist before each
        // test.
        insereCadastros(c());
    }
};

// Every failed field check, and a number that does not convert, ends its line
// with the error text naming the field and column; nothing of the line is
// stored and the line is counted as ignored.
TEST_P(MensagensLinha, PerLineErrorTexts) {
    // Expected texts shared by several cases, compared exactly, leading spaces included.
    const QString soClientes =
        "Só é possível informar pessoas Jurídicas ou Físicas que são de dentro do Município e são Clientes.";
    const QString cst = " Código da situação tributária inválido ou não cadastrado!";
    const QString atv = " Código do item da lista de serviços inválido ou não cadastrado!";
    struct Caso {
        QStringList linhas;   // the failing line is the last
        QString esperado;
    } casos[] = {
        {{troca(kNota, 2, "")}, erroLinha(1, "NFEMITIDA", 2, "CAD_CNPJCPF", " CNPJ/CPF do declarante inválido!")},
        {{troca(kNota, 2, DENTRO)}, erroLinha(1, "NFEMITIDA", 2, "CAD_CNPJCPF", soClientes)},
        {{troca(kNota, 3, " ")}, erroLinha(1, "NFEMITIDA", 3, "NFE_SERIE", " Série da nota fiscal inválida!")},
        {{troca(kNota, 4, "0")}, erroLinha(1, "NFEMITIDA", 4, "NFE_NUMERONF", " Nº da nota fiscal inválido!")},
        {{troca(kNota, 4, "1a")}, erroLinha(1, "NFEMITIDA", 4, "NFE_NUMERONF", " Nº da nota fiscal inválido!")},
        {{troca(kNota, 5, "abc")}, erroLinha(1, "NFEMITIDA", 5, "PDT_CNPGCPF", " CNPJ/CPF do cliente inválido!")},
        {{troca(kNota, 6, "31/02/2026")},
         erroLinha(1, "NFEMITIDA", 6, "NFE_DTEMISSAO", " Data de emissão da nota fiscal inválida!")},
        {{troca(kNota, 7, "-1")}, erroLinha(1, "NFEMITIDA", 7, "FPS_CODIGO", " CFPS inválido!")},
        {{troca(kNota, 15, "X")},
         erroLinha(1, "NFEMITIDA", 15, "NFE_COMPLEMENTAR", " Nota fiscal complementar inválido!")},
        {{troca(kNota, 16, "")},
         erroLinha(1, "NFEMITIDA", 16, "NFE_CODIBGE", " Local da prestação do serviço inválido!")},
        {{troca(kNota, 14, "1.000,00")}, erroLinha(1, "NFEMITIDA", 14, "NFE_VLRTOTAL", erroConversao("1,000,00"))},
        {{troca(notaRecebida(), 5, "")},
         erroLinha(1, "NFRECEBIDA", 5, "PDT_CNPGCPF", " CNPJ/CPF do fornecedor inválido!")},
        {{troca(notaRecebida(), 6, "")},
         erroLinha(1, "NFRECEBIDA", 6, "NFR_DTEMISSAO", " Data de emissão da nota fiscal inválida!")},
        {{troca(notaRecebida(), 8, "x")}, erroLinha(1, "NFRECEBIDA", 8, "NFR_VLRISS", erroConversao("x"))},
        {{kNota, troca(kItem, 2, DENTRO)}, erroLinha(2, "NFEMITIDAITENS", 2, "CAD_CNPJCPF", soClientes)},
        {{kNota, troca(kItem, 5, "x")}, erroLinha(2, "NFEMITIDAITENS", 5, "NEI_CODSERVICO", " Item da NF inválido!")},
        {{kNota, troca(kItem, 11, "2")}, erroLinha(2, "NFEMITIDAITENS", 11, "CST_CODIGO", cst)},
        {{kNota, troca(kItem, 10, "555")}, erroLinha(2, "NFEMITIDAITENS", 10, "ATV_CODIGO", atv)},
        {{kNota, troca(kItem, 7, "10.000,5")},
         erroLinha(2, "NFEMITIDAITENS", 7, "NEI_ALIQISS", erroConversao("10,000,5"))},
        {{notaRecebida(), troca(itemRecebido(), 12, "1")}, erroLinha(2, "NFRECEBIDAITENS", 12, "CST_CODIGO", cst)},
        {{notaRecebida(), troca(itemRecebido(), 6, "")},
         erroLinha(2, "NFRECEBIDAITENS", 6, "PDT_CNPJCPF", " CNPJ/CPF do fornecedor inválido!")},
        {{notaRecebida(), troca(itemRecebido(), 4, "")},
         erroLinha(2, "NFRECEBIDAITENS", 4, "NFR_NUMERONF", " Nº da nota fiscal inválido!")},
        {{"41#" + CONTRIB + "#C#7#Bens#Obra#x"}, erroLinha(1, "NFENTRADAITENS", 7, "NOI_VLRESTIMADO", erroConversao("x"))},
    };
    // Built once and passed to every importa call in this test.
    const TRegistroImportacao r = semValidacao();
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.linhas.last().toStdString());
        // Empties the note tables so rows from an earlier case do not change this case's counters.
        for (const char *t : {"NFEMITIDAITENS", "NFEMITIDA", "NFRECEBIDAITENS", "NFRECEBIDA", "NFENTRADAITEM"})
            exec(c(), QString("DELETE FROM ") + t);
        // importa takes the list by non-const reference, so each case works on its own copy.
        QStringList linhas = k.linhas;
        const auto res = importa(linhas, V220, '#', &r);
        EXPECT_EQ(res.log, QStringList{k.esperado});
        EXPECT_EQ(res.contadores.Ignorados, 1);
        // Every line before the failing one is expected to be inserted. For example, {kNota, bad
        // item} gives 1.
        EXPECT_EQ(res.contadores.Inseridos, k.linhas.size() - 1);
        // The same text must also reach the separate error log.
        EXPECT_TRUE(logErros().contains(k.esperado));
    }
    // Situation 3 serves issued and received items alike.
    for (const QStringList &l : {QStringList{kNota, troca(kItem, 11, "3")},
                                 QStringList{notaRecebida(), troca(itemRecebido(), 12, "3")}}) {
        SCOPED_TRACE(l.last().toStdString());
        QStringList linhas = l;
        const auto res = importa(linhas, V220, '#', &r);
        EXPECT_TRUE(res.log.isEmpty()) << res.log.join('\n').toStdString();
        // Both the header and its item are stored.
        EXPECT_EQ(res.contadores.Inseridos, 2);
    }
}

// Lines refused for their content rather than a bad field: their own log
// text, no error block, nothing stored.
TEST_P(MensagensLinha, RefusedLinesAndTheirTexts) {
    // Two registrations: the 12-digit number is refused as an invalid party, while the 9-digit one
    // is accepted as a foreign party in the cases below.
    exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('123456789012', 'EMC', 'X')");
    exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('123456789', 'EMC', 'Y')");
    TNotaTeste valores;
    // 100 + 50 against a total of 150.02 is refused. quase's 150.004 is inserted.
    valores.servicos = valores.base = "100.00", valores.produtos = "50.00", valores.total = "150.02";
    TNotaTeste quase = valores;
    quase.total = "150.004";
    struct Caso {
        QStringList linhas;
        QStringList esperado;
        int inseridos;
    } casos[] = {
        {{troca(kNota, 5, "123.456.789-09")},
         {"[ LINHA - 1] - [NFEMITIDA] Recebedor não cadastrado (CPF: 123.456.789-09)."}, 0},
        {{troca(kNota, 2, "99888777000166")},
         {"[ LINHA - 1] - [NFEMITIDA] Emissor não cadastrado (CNPJ: 99.888.777/0001-66)."}, 0},
        {{troca(notaRecebida(), 5, "99888777000166")},
         {"[ LINHA - 1] - [NFRECEBIDA] Emissor não cadastrado (CNPJ: 99.888.777/0001-66)."}, 0},
        {{troca(kNota, 5, CONTRIB)},
         {"[ LINHA - 1 ] - [NFEMITIDA] Não é permitido o mesmo emissor e tomador na mesma nota."}, 0},
        {{LinhaNota(valores, V220)},
         {"[ LINHA - 1 ] - [NFEMITIDA] Os valores da nota estão incorretos: Valor dos Serviços: 100,00;  Valor dos "
          "Produtos: 50,00;  Valor Total: 150,02"},
         0},
        {{LinhaNota(quase, V220)}, {}, 1},
        {{troca(kNota, 5, "123456789012")}, {"[ LINHA - 1 ] - CNPJ/CPF:123456789012do Tomador/Prestador inválido!"}, 0},
        {{troca(kNota, 5, "123456789")}, {}, 1},   // a foreign party
        {{troca(kItem, 4, "99")}, {"[ LINHA - 1 ] - [NFEMITIDAITENS] Nota fiscal não encontrada (Série: A - Nº da Nota: 99)."}, 0},
        {{"41# #  #"},
         {"[ LINHA - 1 ] - [NFENTRADAITENS] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!",
          "[ LINHA - 1 ] - [NFENTRADAITENS] O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!",
          "[ LINHA - 1 ] - [NFENTRADAITENS] O campo NEO_NUMERO [Delimitador nº 4] não pode estar em branco!"},
         0},
    };
    const TRegistroImportacao r = semValidacao();
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.linhas.last().toStdString());
        // Only successful issued notes are inserted here, so clearing NFEMITIDA is enough between
        // cases.
        exec(c(), "DELETE FROM NFEMITIDA");
        QStringList linhas = k.linhas;
        const auto res = importa(linhas, V220, '#', &r);
        EXPECT_EQ(res.log, k.esperado);
        EXPECT_EQ(res.contadores.Inseridos, k.inseridos);
        // A line counts once as ignored even when it logs several texts, as the "41" line with
        // three blank fields does.
        EXPECT_EQ(res.contadores.Ignorados, k.esperado.isEmpty() ? 0 : 1);
        // Refusals write only their own log text, never an error block.
        EXPECT_TRUE(logErros().isEmpty());
    }
}

// A month declared without services provided refuses the issued note into
// the summary's fourth number; the received note of that month goes in,
// since services taken were not declared absent.
TEST_P(MensagensLinha, MonthWithoutMovement) {
    // Declares March 2026 as having no services provided ('S') but not as having none taken ('N').
    // The test expects the default notes to fall in that period.
    exec(c(), "INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS) "
              "VALUES (:P1, 2026, 3, 'S', 'N')",
         {CONTRIB});
    QStringList linhas{kNota, notaRecebida()};
    const TRegistroImportacao r = semValidacao();
    const auto res = importa(linhas, V220, '#', &r);
    EXPECT_EQ(res.log, QStringList{"[ LINHA - 1 ] - [NFEMITIDA] O Contribuinte possui Declaração Sem Movimento para "
                                   "o periodo de Emissão da Nota."});
    // The summary keeps Ignorados at 0 and reports the refused issued note on its own last count
    // line.
    EXPECT_EQ(p->texts().last(), "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos = 1\r\nIgnorados = "
                                 "0\r\nNFEmitidas com Movimentações já realizadas! = 1");
    // A refusal of this kind still asks for the log to be shown.
    EXPECT_TRUE(res.mostraLog);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFRECEBIDA"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 0);
}

// Layout 2.1 stores the complementary flag unchecked; the other layouts
// check it and store what they checked.
TEST_P(MensagensLinha, ComplementaryFlagByLayout) {
    struct Caso {
        // campo is the raw flag written in the line; guardado is what the table must hold
        // afterwards.
        TLayoutImportacao layout;
        QString campo, guardado;
    } casos[] = {
        {TLayoutImportacao::V21, "X", "X"},
        {TLayoutImportacao::V211, "S", "S"},
        {TLayoutImportacao::V220, "s", "S"},
        {TLayoutImportacao::V1704, "S", "S"},
    };
    const TRegistroImportacao r = semValidacao();
    for (const Caso &k : casos) {
        // Cleared so that the single-row SELECT reads this case's note.
        exec(c(), "DELETE FROM NFEMITIDA");
        TNotaTeste n;
        n.complementar = k.campo;
        QStringList linhas{LinhaNota(n, k.layout)};
        // The result is not checked; only the stored flag matters here.
        importa(linhas, k.layout, '#', &r);
        // The layout's number is printed on failure to tell the cases apart.
        EXPECT_EQ(esquema::valor(c(), "SELECT NFE_COMPLEMENTAR FROM NFEMITIDA").toString(), k.guardado)
            << int(k.layout);
    }
}

// Runs the suite once per engine from testdb::engines(), naming each instance with
// esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Engines, MensagensLinha, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
