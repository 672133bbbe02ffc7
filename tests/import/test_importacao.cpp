/*
 * Tests the import pipeline in two layers: first the free functions that split the file into lines
 * and fields, check the layout of the first line, format the summary and read numbers and
 * documents; then the TImportacao driver, run on each engine from testdb::engines. The driver
 * tests feed lines to a small registry, RegistroTeste, whose record types insert, ask, or
 * update-or-insert CNAE rows. The tests then check counters, the log, the boxes shown through p
 * and the table contents. The fixture's p scripts prompt answers and records shown texts, so cases
 * call p->clear() before each run.
 */
#include "bancoimportacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include "foundation/support/textcodec.h"
#include "import/convencoesimportacao.h"
#include <QTemporaryDir>

using namespace importteste;
using esquema::conta;
using esquema::valor;

// ---- the file ----

TEST(ArquivoImportacao, LinesSplitAtLfOrCrLfAndDecodeWindows1252WhenNotUtf8) {
    // Both CRLF and LF end a line; the blank between the two LFs stays as an empty entry, and the
    // final terminator adds no trailing empty line.
    EXPECT_EQ(LinhasImportacao("20#a\r\n21#b\n\n30#c\r\n"), (QStringList{"20#a", "21#b", "", "30#c"}));
    EXPECT_EQ(LinhasImportacao("sem fim"), QStringList{"sem fim"});
    EXPECT_TRUE(LinhasImportacao("").isEmpty());
    // Valid UTF-8 decodes as UTF-8; the same text encoded as Windows-1252 is not valid UTF-8, so
    // it is read through the Windows-1252 fallback.
    EXPECT_EQ(LinhasImportacao(QString("Serviço de manutenção").toUtf8()), QStringList{"Serviço de manutenção"});
    EXPECT_EQ(LinhasImportacao(toWin1252("Serviço de manutenção\r\nÁgua")),
              (QStringList{"Serviço de manutenção", "Água"}));

    QStringList linhas;
    QString erro;
    // An unopenable path makes the reader return false and leaves a message that begins with that
    // path in erro.
    EXPECT_FALSE(LeArquivoImportacao("/nao/existe/arquivo.TXT", linhas, erro));
    EXPECT_TRUE(erro.startsWith("Não foi possível abrir o arquivo /nao/existe/arquivo.TXT")) << erro.toStdString();
}

TEST(ArquivoImportacao, FieldsDelimitersAndRecordType) {
    // Indexes 0, 1 and 2 select '#', ';' and ','; -1 also yields ';'.
    EXPECT_EQ(DelimitadorImportacao(0), QChar('#'));
    EXPECT_EQ(DelimitadorImportacao(1), QChar(';'));
    EXPECT_EQ(DelimitadorImportacao(2), QChar(','));
    EXPECT_EQ(DelimitadorImportacao(-1), QChar(';'));   // a typed delimiter
    // Fields are 1-based: in "a##c", field 2 is the empty one between the two '#', field 3 is "c",
    // and field 4, past the end, comes back empty instead of failing.
    EXPECT_EQ(CampoLinha("a##c", 2, '#'), "");
    EXPECT_EQ(CampoLinha("a##c", 3, '#'), "c");
    EXPECT_EQ(CampoLinha("a##c", 4, '#'), "");
    EXPECT_EQ(CampoLinha("a;b#c", 2, '#'), "c");   // only the chosen delimiter splits
    // The record type is the first field upper-cased ("ei" becomes "EI"), but leading blanks are
    // kept, so " 20" matches no type.
    EXPECT_EQ(TipoRegistro("ei#x", '#'), "EI");
    EXPECT_EQ(TipoRegistro(" 20#x", '#'), " 20");   // not trimmed: not a record type
}

TEST(ArquivoImportacao, LayoutCheckOfTheFirstLine) {
    struct Caso {
        TLayoutImportacao layout;
        QStringList linhas;
        QChar delim;
        bool aceito;
    } casos[] = {
        {TLayoutImportacao::V1704, {"E#1"}, '#', true},
        {TLayoutImportacao::V1704, {"e#1"}, '#', true},
        {TLayoutImportacao::V1704, {"20#1"}, '#', false},
        {TLayoutImportacao::V1704, {}, '#', false},
        {TLayoutImportacao::V21, {"E#1"}, '#', false},
        {TLayoutImportacao::V21, {"20#1"}, '#', true},
        {TLayoutImportacao::V211, {"X2#1"}, '#', true},
        {TLayoutImportacao::V211, {}, '#', false},
        {TLayoutImportacao::V211, {"20#1"}, ';', true},   // "20#1" holds digits as one field
        {TLayoutImportacao::V220, {"E#1"}, '#', true},
        {TLayoutImportacao::V220, {}, '#', true},
    };
    // The V1704 cases accept a first line with a letter type in either case and refuse "20" or an
    // empty file. V21 refuses the letter type. V211 refuses an empty file, while V220 accepts even
    // that.
    for (const Caso &c : casos)
        EXPECT_EQ(LayoutConfere(c.layout, c.linhas, c.delim), c.aceito)
            << int(c.layout) << " " << c.linhas.join('|').toStdString();
}

TEST(ArquivoImportacao, SummaryTextsKeepTheirBlanksAndSayWhenNothingWasStored) {
    // With the fourth count at 0 the Inseridos and Ignorados labels carry padding blanks; a
    // nonzero fourth count drops the padding and adds the NFEmitidas line.
    EXPECT_EQ(ResumoImportacao({0, 3, 1, 0}, false, true),
              "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos     = 3\r\nIgnorados    = 1");
    EXPECT_EQ(ResumoImportacao({1, 2, 0, 4}, false, true),
              "Script Atualizado com sucesso\r\nAtualizados = 1\r\nInseridos = 2\r\nIgnorados = 0\r\n"
              "NFEmitidas com Movimentações já realizadas! = 4");
    // All-zero counts with a stored run give the delimiter message instead of the count lines.
    EXPECT_EQ(ResumoImportacao({}, false, true), "Script não Atualizado!\r\nVerifique o tipo de Delimitador!");
    // Undone: nothing counts as updated or inserted; a cancel says so.
    EXPECT_EQ(ResumoImportacao({3, 46601, 1, 0}, true, false),
              "Atualização cancelada pelo usuário! Nada foi gravado no banco de dados: a importação foi desfeita.\r\n"
              "Atualizados = 0\r\nInseridos     = 0\r\nIgnorados    = 1");
    // Neither cancelled nor stored: the not-updated heading. Updated and inserted are forced to 0
    // (5 inserted shows as 0), while ignored keeps its 2.
    EXPECT_EQ(ResumoImportacao({0, 5, 2, 0}, false, false),
              "Script não Atualizado! Nada foi gravado no banco de dados: a importação foi desfeita.\r\n"
              "Atualizados = 0\r\nInseridos     = 0\r\nIgnorados    = 2");
}

TEST(ConvencoesImportacao, NumbersDocumentsAndTheCentTolerance) {
    // Dot and comma are both accepted as the decimal mark, and surrounding blanks are trimmed
    // before parsing.
    EXPECT_EQ(trocaPontoPorVirgula("1234.5"), "1234,5");
    EXPECT_DOUBLE_EQ(NumeroImportacao("1234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(NumeroImportacao(" 7,25 "), 7.25);
    EXPECT_THROW(NumeroImportacao("10.000,00"), Exception);   // becomes 10,000,00
    // Empty text throws, while NumeroOuZero and InteiroOuZero turn unparsable text into 0; "1.5"
    // is not an integer, so it also gives 0.
    EXPECT_THROW(NumeroImportacao(""), Exception);
    EXPECT_DOUBLE_EQ(NumeroOuZero("abc"), 0);
    EXPECT_EQ(InteiroOuZero(" 12 "), 12);
    EXPECT_EQ(InteiroOuZero("1.5"), 0);
    EXPECT_TRUE(InteiroNaoZero("7"));
    EXPECT_FALSE(InteiroNaoZero("0"));
    EXPECT_FALSE(InteiroNaoZero(""));
    // Only the digits of the document survive; blanks, dots, slash and dash are dropped.
    EXPECT_EQ(DocumentoImportacao(" 11.222.333/0001-81 "), "11222333000181");
    // Differences of 0.014 and 0.01 count as equal and 0.016 and 0.02 do not, so the boundary lies
    // between 0.014 and 0.016.
    EXPECT_TRUE(IguaisNoCentavo(100.0, 100.014));
    EXPECT_TRUE(IguaisNoCentavo(100.01, 100.0));
    EXPECT_FALSE(IguaisNoCentavo(100.0, 100.016));
    EXPECT_FALSE(IguaisNoCentavo(100.0, 100.02));
}

// ---- the driver over a registry of test record types ----

namespace {
// "X"/"90" inserts a CNAE row: code (2), description (3), rate (4, strict).
// "Q"/"91" asks the update question about its code and records the answer
// by line (the last pass over the file decides).
struct RegistroTeste : TRegistroImportacao {
    // Keyed by line index, so when a later pass asks the same line again its answer overwrites the
    // earlier one; QMap keeps keys sorted, so respostas lists answers in line order.
    QMap<int, QString> decididas;
    QString respostas() const { return decididas.values().join(""); }
    RegistroTeste() {
        // Each type gives a letter code, a numeric code, the table named in log entries, the line
        // handler and a last function slot, left empty here.
        Registra({"X", "90", "CNAE",
                  [](TLinhaImportacao &l) {
                      TQuery q(&l.Conexao());
                      q.SetText("INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES (:C, :D, :A)");
                      // Le names the column, so a failure while reading or converting this field
                      // is logged as "Campo = CNE_CODIGO".
                      q.ParamByName("C", l.Le(2, "CNE_CODIGO").trimmed());
                      q.ParamByName("D", CorteImportacao("CNAE", "CNE_DESCRICAO", l.Le(3, "CNE_DESCRICAO")));
                      // NumeroImportacao throws on text like "abc", which the driver logs under
                      // the column CNE_ALIQUOTA given to Le.
                      q.ParamByName("A", NumeroImportacao(l.Le(4, "CNE_ALIQUOTA")));
                      q.ExecSQL();
                      // The counter moves only after ExecSQL succeeds, so a line that breaks the
                      // key leaves Inseridos unchanged.
                      ++l.Run().Contadores().Inseridos;
                  },
                  {}});
        Registra({"Q", "91", "CNAE",
                  [this](TLinhaImportacao &l) {
                      const bool sim = l.Run().PerguntaAtualizacao("Atualizar " + l.Campo(2) + "?");
                      decididas[l.Indice()] = sim ? "S" : "N";
                  },
                  {}});
        // "U"/"93" updates the description of a CNAE code it finds, once
        // agreed, or inserts the code.
        Registra({"U", "93", "CNAE",
                  [](TLinhaImportacao &l) {
                      const QString codigo = l.Campo(2).trimmed();
                      const bool existe = conta(l.Conexao(), "SELECT COUNT(*) FROM CNAE WHERE CNE_CODIGO = :P1",
                                                {codigo}) > 0;
                      // A declined update returns before any write or count, leaving the stored
                      // description as it was.
                      if (existe && !l.Run().PerguntaAtualizacao("Atualizar " + codigo + "?")) return;
                      TQuery q(&l.Conexao());
                      q.SetText(existe ? "UPDATE CNAE SET CNE_DESCRICAO = :D WHERE CNE_CODIGO = :C"
                                       : "INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES (:C, :D, 1)");
                      q.ParamByName("C", codigo);
                      q.ParamByName("D", l.Campo(3));
                      q.ExecSQL();
                      // The counter matches the branch taken: an update counts in Atualizados, an
                      // insert in Inseridos.
                      ++(existe ? l.Run().Contadores().Atualizados : l.Run().Contadores().Inseridos);
                  },
                  {}});
    }
};
} // namespace

class DriverImportacao : public BancoImportacao {};

// Good lines are stored; a line that breaks a key is logged with its field
// and the import goes on (a savepoint per line keeps PostgreSQL's transaction
// usable); a marked line loses its mark; unknown lines are skipped.
TEST_P(DriverImportacao, EachLineStandsAloneInsideTheFilesTransaction) {
    RegistroTeste r;
    // Trace: code 1 and code 3 insert (Inseridos 2). The repeated code 1 breaks the key and "abc"
    // fails the rate, which gives the two log entries. The blank, the marked and the unknown "77"
    // lines produce no log entry.
    QStringList linhas{"90#1#Um#2.5", "", "90#1#Repetido#3", "_90#9#Rejeitado#1", "77#x", "90#2#Dois#abc",
                       "90#3#Três#5"};
    const auto res = importa(linhas, TLayoutImportacao::V220, '#', &r);
    EXPECT_TRUE(res.gravado);
    EXPECT_TRUE(res.erro.isEmpty());
    EXPECT_EQ(res.contadores.Inseridos, 2);
    EXPECT_EQ(res.contadores.Ignorados, 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 2);
    EXPECT_EQ(valor(c(), "SELECT CNE_DESCRICAO FROM CNAE WHERE CNE_CODIGO = '3'").toString(), "Três");
    EXPECT_EQ(linhas[3], "90#9#Rejeitado#1");   // written back, not imported
    ASSERT_EQ(res.log.size(), 2);
    EXPECT_TRUE(res.log[0].startsWith("[ LINHA - 3 ] - [CNAE] Ocorreu um erro ao tentar importar a linha:3 - "
                                      "delimitador nº 4 Campo = CNE_ALIQUOTA - Erro:"))
        << res.log[0].toStdString();
    EXPECT_TRUE(res.log[1].startsWith("[ LINHA - 6 ] - [CNAE] Ocorreu um erro ao tentar importar a linha:6 - "
                                      "delimitador nº 4 Campo = CNE_ALIQUOTA - Erro:"))
        << res.log[1].toStdString();
    EXPECT_TRUE(res.log[1].contains("abc"));
    EXPECT_TRUE(res.mostraLog);
    EXPECT_EQ(p->texts().last(),
              "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos     = 2\r\nIgnorados    = 2");
    // Each error is a block of three lines in LOG/LOGERROS.TXT.
    const QStringList erros = logErros().split("\r\n", Qt::SkipEmptyParts);
    // Two logged errors, each written as INICIO, message and FIM, make six non-empty lines.
    ASSERT_EQ(erros.size(), 6);
    EXPECT_EQ(erros[0], "**************** INICIO *********************");
    // The message line holds the log entry after a space, with something written before it.
    EXPECT_TRUE(erros[1].endsWith(" " + res.log[0]));
    EXPECT_EQ(erros[2], "****************** FIM **********************");
}

// The same lines under layout 1.7.0.4 use the letter codes; the wrong layout
// is refused before anything else, the lines untouched.
TEST_P(DriverImportacao, LayoutFamiliesAndTheWrongLayout) {
    RegistroTeste r;
    // Under V1704 the lower-case "x" matches the letter code, while "90" is not read as a record
    // type in this layout, so only one row is inserted.
    QStringList letras{"x;1;Um;1", "90;2;Dois;1"};
    auto res = importa(letras, TLayoutImportacao::V1704, ';', &r);
    EXPECT_EQ(res.contadores.Inseridos, 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 1);

    QStringList marcadas{"_x;5;Cinco;1"};
    p->clear();
    // V21 refuses a first line with a letter type, so the run stops at the layout check, sets
    // layoutRecusado and shows only the version box.
    res = importa(marcadas, TLayoutImportacao::V21, ';', &r);
    EXPECT_TRUE(res.layoutRecusado);
    EXPECT_EQ(marcadas[0], "_x;5;Cinco;1");
    EXPECT_EQ(p->texts(), QStringList{"Verifique a versão do arquivo a ser importado!\r\n"
                                      "           Selecione outra Versão!"});

    QStringList delimErrado{"90#7#Sete#1"};
    p->clear();
    // With ';' as delimiter, "90#7#Sete#1" is one whole field, so no type matches and nothing is
    // counted. The summary becomes the delimiter message and no log is offered.
    res = importa(delimErrado, TLayoutImportacao::V220, ';', &r);
    EXPECT_FALSE(res.mostraLog);
    EXPECT_EQ(p->texts(), QStringList{"Script não Atualizado!\r\nVerifique o tipo de Delimitador!"});
}

// A cancel, or an error escaping the passes, undoes the whole file and the
// summary says nothing was stored, with nothing counted as inserted. A cancel
// is no error: no error box.
TEST_P(DriverImportacao, CancelOrFailureStoresNothingAndSaysSo) {
    RegistroTeste r;
    // Shared tail of both undone summaries: every count is 0 because nothing was stored.
    const QString desfeita = " Nada foi gravado no banco de dados: a importação foi desfeita.\r\nAtualizados = 0"
                             "\r\nInseridos     = 0\r\nIgnorados    = 0";
    struct Caso {
        bool cancela;
        QStringList mensagens;
    } casos[] = {
        {true, {"Atualização cancelada pelo usuário!" + desfeita}},
        {false, {"Erro ao executar script para o banco de dados\r\nErro linha: 2Conexão perdida",
                 "Script não Atualizado!" + desfeita}},
    };
    for (const Caso &k : casos) {
        QStringList linhas{"90#1#Um#1", "90#2#Dois#1", "90#3#Três#1"};
        p->clear();
        TImportacao run(c(), linhas, TLayoutImportacao::V220, '#');
        run.SetRegistro(&r);
        TCancelamento cancelamento;
        run.Cancelamento = &cancelamento;
        // Progress reports "Importando..." per line. At position 2 the case either throws, which
        // the driver reports as "Erro linha: 2" followed directly by the exception text, or sets
        // the cancel flag.
        run.Progresso = [&](int pos, int, const QString &texto) {
            if (texto != "Importando..." || pos != 2) return;
            if (!k.cancela) throw Exception("Conexão perdida");
            cancelamento.Cancela();
        };
        const auto res = run.Executa();
        EXPECT_FALSE(res.gravado);
        EXPECT_EQ(res.cancelado, k.cancela);
        // A cancel leaves erro empty, while a failure keeps the first box's text as its error.
        EXPECT_EQ(res.erro, k.cancela ? QString() : k.mensagens.first());
        EXPECT_EQ(res.contadores.Inseridos, 0);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 0);
        // After either ending the connection holds no open transaction, so the rollback has closed
        // it.
        EXPECT_FALSE(c().InTransaction());
        EXPECT_EQ(p->texts(), k.mensagens);
    }
}

// A cancel during the validation pass stores nothing either, without an error.
TEST_P(DriverImportacao, CancelWhileValidatingStoresNothing) {
    RegistroTeste r;
    // Type "92" has a handler that does nothing and a last slot that returns true; the callback
    // below cancels at position 1, while "92" lines are being checked.
    TTipoImportacao v{"V", "92", "CNAE", [](TLinhaImportacao &) {}, [](TLinhaImportacao &) { return true; }};
    r.Registra(v);
    QStringList linhas{"92#a", "92#b", "90#1#Um#1"};
    TImportacao run(c(), linhas, TLayoutImportacao::V220, '#');
    run.SetRegistro(&r);
    TCancelamento cancelamento;
    run.Cancelamento = &cancelamento;
    run.Progresso = [&](int pos, int, const QString &) {
        if (pos == 1) cancelamento.Cancela();
    };
    p->clear();
    const auto res = run.Executa();
    EXPECT_TRUE(res.cancelado);
    EXPECT_TRUE(res.erro.isEmpty());
    // Only the cancel summary appears; no error box comes before it.
    EXPECT_EQ(p->texts().size(), 1);
    EXPECT_TRUE(p->texts().value(0).startsWith("Atualização cancelada pelo usuário!"));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 0);
}

// Yes and No ask again; No to all and Yes to all answer the rest of the run.
TEST_P(DriverImportacao, UpdateQuestionAnswerSequences) {
    struct Caso {
        QList<PromptAnswer> respostas;
        QString decididas;
        int perguntas;
    } casos[] = {
        {{PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No}, "SNSN", 4},
        {{PromptAnswer::No, PromptAnswer::NoToAll}, "NNNN", 2},
        {{PromptAnswer::No, PromptAnswer::YesToAll}, "NSSS", 2},
        {{PromptAnswer::Cancel}, "NSSS", 4},   // a closed box declines that one
    };
    for (const Caso &k : casos) {
        // A new registry per case, so decididas starts empty.
        RegistroTeste r;
        QStringList linhas{"91#a", "91#b", "91#c", "91#d"};
        p->clear();
        // Trace of "NSSS" with No then YesToAll: line a is declined, and line b's YesToAll accepts
        // b, c and d, so only two questions are shown.
        p->answers = k.respostas;
        importa(linhas, TLayoutImportacao::V220, '#', &r);
        EXPECT_EQ(r.respostas(), k.decididas);
        EXPECT_EQ(perguntas().size(), k.perguntas);
        EXPECT_EQ(perguntas().value(0), "Atualizar a?");
    }
}

// The update questions come with no transaction open: the pass that met
// them is undone, they are asked, and the file runs again with the answers,
// reading afresh what it asked about. A code another user adds meanwhile
// brings its own question; one he removes is inserted without asking.
TEST_P(DriverImportacao, QuestionsComeBetweenPassesAndTheWritesReadAgain) {
    RegistroTeste r;
    esquema::exec(c(), "INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES ('1', 'Antigo', 1)");
    esquema::exec(c(), "INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES ('2', 'Antigo', 1)");
    // A second connection, cloned from c(), changes CNAE outside the import while the first
    // question is open.
    TConexao outra(QStringLiteral("outra"));
    c().CloneTo(outra);
    outra.Open();
    QStringList linhas{"93#1#Um", "93#2#Dois", "93#3#Três"};
    TImportacao run(c(), linhas, TLayoutImportacao::V220, '#');
    run.SetRegistro(&r);
    QStringList perguntas;
    run.Pergunta = [&](const QString &texto) {
        perguntas << texto;
        EXPECT_FALSE(c().InTransaction()) << texto.toStdString();
        // Trace: the first pass meets codes 1 and 2 and asks both; during the first question code
        // 2 is deleted and 3 appears. The next pass updates 1, inserts 2 without asking and meets
        // 3, which brings a third question. A final pass updates 3, giving Atualizados 2 and
        // Inseridos 1.
        if (perguntas.size() == 1) {
            esquema::exec(outra, "DELETE FROM CNAE WHERE CNE_CODIGO = '2'");
            esquema::exec(outra, "INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES ('3', 'Outro', 1)");
        }
        return PromptAnswer::Yes;
    };
    int terminou = 0;
    run.Terminou = [&] { ++terminou; };
    const auto res = run.Executa();
    EXPECT_TRUE(res.gravado);
    EXPECT_EQ(perguntas, (QStringList{"Atualizar 1?", "Atualizar 2?", "Atualizar 3?"}));
    // Terminou fires once for the whole run, however many passes it took.
    EXPECT_EQ(terminou, 1);
    EXPECT_EQ(res.contadores.Atualizados, 2);
    EXPECT_EQ(res.contadores.Inseridos, 1);
    EXPECT_EQ(testdb::linhas(c(), "SELECT CNE_CODIGO, CNE_DESCRICAO FROM CNAE ORDER BY CNE_CODIGO"),
              (QStringList{"1|Um", "2|Dois", "3|Três"}));
    EXPECT_EQ(p->texts(), QStringList{"Script Atualizado com sucesso\r\nAtualizados = 2\r\nInseridos     = 1\r\n"
                                      "Ignorados    = 0"});
}

// One instance of each driver test runs per engine, each named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Engines, DriverImportacao, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
