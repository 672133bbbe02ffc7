/*
 * Feeds the importer one malformed record line at a time and checks how it is refused. Each case
 * in a table takes one of the valid sample lines, replaces some '#' fields with `troca`, and
 * appends a good entry note after it. The import then has to log exactly the expected messages,
 * count the bad line as ignored and the good one as inserted, and leave every record table
 * unchanged. Two further tests check the message boxes shown and the separate count for a
 * cancelled note in a declared month. The fixture runs once per engine in `testdb::engines()`.
 */
#include "bancoimportacao.h"
#include "import/convencoesimportacao.h"

using namespace importteste;
using esquema::conta;

// Every per-line message of the entry and cancelled notes, registrations,
// expenses and yearly information: the line is refused, the log says why and
// where, the rest of the file goes on, nothing of the refused line is stored.

namespace {
using L = TLayoutImportacao;

// Valid lines of each record type; a case changes some of their fields.
const QString N40 = "40#11222333000181#A#15#10/03/2026#1401#CONTA#150.50";
// The same cancelled note in two layouts: the "A" line has an extra empty field 5, which moves the
// type to field 6 and the date to field 7 (compare the V220 and V1704 cases below).
const QString A50 = "50#11222333000181#B#7#CANCELADA#05/03/2026#obs";
const QString A17 = "A#11222333000181#B#7##CANCELADA#05/03/2026#obs";
// In `C10` the document is field 2, the type field 3 and the city code field 18; in `C17` the type
// is field 5, the document field 6 and the city code field 27.
const QString C10 = "10#11222333000181#EMC#12345#ACME#ACME F#RUA#1#C#B#CURITIBA#80000000#PR#1#2#e@e.com#h#4106902";
const QString C17 = "C#12345#ACME#ACME F#EMC#11222333000181#RUA#1#C#B#CURITIBA#80000000#PR#1#2#e@e.com#h#"
                    "JOAO#52998224725#RUA S#2#AP#BATEL#CURITIBA#PR#80010000#4106902";
// The trailing '#' gives the line an empty last field.
const QString O11 = "11#11222333000181#JOAO#52998224725#RUA#2#AP#BATEL#CURITIBA#80010000#PR#";
const QString T17 = "T#52998224725#777#FULANO#F#x#y#RUA#5#CASA#AGUA VERDE#CURITIBA#80240000#PR#41#42#f@x.com";
// Field 2 is the taxpayer, fields 3 and 4 the year and month, and field 9 the rent amount the
// expense cases alter.
const QString D17 = "D#11222333000181#2026#3#1#2#3#4#5#6#7#8#12#10#11#12#13#14#15#16";
// Field 3 is the year, field 5 the revenue and field 11 the last count, which must be an integer.
const QString A60 = "60#11222333000181#2025#1000.5#2000.25#300#100#200#50#5#7";

// Field numbers are 1-based and pairs apply in order, each seeing the fields added by earlier
// ones. For example, "50#a" with {4, "0"} splits to ["50","a"], is padded to ["50","a","",""],
// gets field 4 set and rejoins as "50#a##0". A text of "" still splits into one field.
QString troca(QString linha, const QList<QPair<int, QString>> &trocas) {
    QStringList f = linha.split('#');
    for (const auto &[n, v] : trocas) {
        while (f.size() < n) f << QString();
        f[n - 1] = v;
    }
    return f.join('#');
}

// The per-line error text of line 1.
QString erro(const QString &tabela, int campo, const QString &coluna, const QString &mensagem) {
    return QString("[ LINHA - 1 ] - [%1] Ocorreu um erro ao tentar importar a linha:1 - delimitador nº %2 Campo = %3 - Erro:%4")
        .arg(tabela).arg(campo).arg(coluna, mensagem);
}

// One refused-line scenario: a trace label, the layout the line is read with, the line itself, and
// the expected log.
struct Caso {
    const char *nome;
    L layout;
    QString linha;
    // Compared as a whole list, in order, so extra or missing messages fail the case.
    QStringList log;
    // Only the first message is looked for in the file. The cases set to false are the blank-key,
    // taxpayer-not-found and foreign-taker messages, which must not appear there.
    bool noArquivoDeErros = true;   // the per-line error texts also go to LOG/LOGERROS.TXT
};
} // namespace

class ErrosLinhaImportacao : public BancoImportacao {
protected:
    // The base `SetUp` runs before the basic note rows are inserted on top of it.
    void SetUp() override {
        BancoImportacao::SetUp();
        esquema::insereNotaBasica(c());   // ACME (11222333000181) and FULANO, Curitiba
    }
};

TEST_P(ErrosLinhaImportacao, EveryMessageNamesItsLineFieldAndColumn) {
    // Shared tail of every integer-field message; the cases prefix it with the quoted text.
    const QString inteiro = "não é um número inteiro válido.";
    const Caso casos[] = {
        // entry notes
        {"entrada sem chave", L::V220, "40###",
         {"[ LINHA - 1 ] - [NFENTRADA] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!",
          "[ LINHA - 1 ] - [NFENTRADA] O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!",
          "[ LINHA - 1 ] - [NFENTRADA] O campo NEO_NUMERO [Delimitador nº 4] não pode estar em branco!"},
         false},
        {"entrada sem série", L::V1704, troca("N" + N40.mid(2), {{3, " "}}),
         {"[ LINHA - 1 ] - [NFENTRADA] O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!"}, false},
        {"entrada com data inexistente", L::V21, troca(N40, {{5, "31/02/2026"}}),
         {erro("NFENTRADA", 5, "NEO_DTEMISSAO", "'31/02/2026' não é uma data e hora válida.")}},
        {"entrada com valor ilegível", L::V211, troca(N40, {{8, "1.500,00"}}),
         {erro("NFENTRADA", 8, "NEO_VLRESTIMADO", "'1,500,00' não é um valor numérico válido.")}},
        {"entrada com valor não numérico", L::V211, troca(N40, {{8, "NaN"}}),
         {erro("NFENTRADA", 8, "NEO_VLRESTIMADO", "'NaN' não é um valor numérico válido.")}},
        {"entrada com valor enorme", L::V211, troca(N40, {{8, "2e15"}}),
         {erro("NFENTRADA", 8, "NEO_VLRESTIMADO", "'2e15' não é um valor numérico válido.")}},
        // cancelled notes
        {"anulada sem declarante", L::V220, troca(A50, {{2, ""}}),
         {erro("NFANULADA", 2, "CAD_CNPJCPF", " CNPJ/CPF do Declarante inválido!")}},
        {"anulada sem série", L::V220, troca(A50, {{3, " "}}),
         {erro("NFANULADA", 3, "NFA_SERIE", " Série da nota fiscal inválida!")}},
        {"anulada com número zero", L::V220, troca(A50, {{4, "0"}}),
         {erro("NFANULADA", 4, "NFA_NUMERONF", " Nº da nota fiscal inválido!")}},
        {"anulada com tipo desconhecido", L::V220, troca(A50, {{5, "ANULADA"}}),
         {erro("NFANULADA", 5, "NFA_TIPOANULACAO", " Tipo de anulação inválido!")}},
        {"anulada 1.7.0.4 com tipo desconhecido", L::V1704, troca(A17, {{6, "ANULADA"}}),
         {erro("NFANULADA", 6, "NFA_TIPOANULACAO", " Tipo de anulação inválido!")}},
        {"anulada em 31 de fevereiro", L::V220, troca(A50, {{6, "31/02/2026"}}),
         {erro("NFANULADA", 6, "NFA_DTANULACAO", " Data do cancelamento ou extravio inválida!")}},
        {"anulada 1.7.0.4 sem data", L::V1704, troca(A17, {{7, ""}}),
         {erro("NFANULADA", 7, "NFA_DTANULACAO", " Data do cancelamento ou extravio inválida!")}},
        {"anulada 1.7.0.4 de inscrição sem contribuinte", L::V1704, troca(A17, {{2, "999"}}),
         {erro("NFANULADA", 0, "", "Operation aborted")}},
        // registrations
        {"cadastro sem número", L::V220, troca(C10, {{2, ""}}),
         {erro("CADASTRO", 2, "CAD_CNPJCPF", " CNPJ/CPF inválido!")}},
        {"cadastro de tipo desconhecido", L::V220, troca(C10, {{3, "XYZ"}}),
         {erro("CADASTRO", 3, "CAD_TIPOCADASTRO", " Tipo de cadastro inválido.")}},
        {"cadastro EMC de inscrição sem dígito", L::V220, troca(C10, {{4, "ABC"}}),
         {erro("CADASTRO", 4, "CAD_INSCMUNICIPAL", " Inscrição municipal inválida.")}},
        {"cadastro EMC de 9 dígitos", L::V220, troca(C10, {{2, "123456789"}}),
         {erro("CADASTRO", 2, "CAD_CNPJCPF", " CNPJ/CPF inválido!")}},
        {"cadastro de CPF com 10 dígitos", L::V21, troca(C10, {{2, "5299822472"}}),
         {erro("CADASTRO", 2, "CAD_CNPJCPF", " CNPJ/CPF inválido!")}},
        {"cadastro sem nome", L::V220, troca(C10, {{5, "  "}}),
         {erro("CADASTRO", 5, "CAD_RAZSOCIAL", " Razão social/Nome inválido!")}},
        {"cadastro de cidade não cadastrada", L::V220, troca(C10, {{18, "9999999"}}),
         {erro("CADASTRO", 18, "CAD_CODIBGE", " Código da cidade inválido ou não cadastrado!")}},
        {"cadastro sem cidade", L::V211, troca(C10, {{18, ""}}),
         {erro("CADASTRO", 18, "CAD_CODIBGE", " Código da cidade inválido ou não cadastrado!")}},
        {"cadastro 1.7.0.4 de tipo desconhecido", L::V1704, troca(C17, {{5, ""}}),
         {erro("CADASTRO", 5, "CAD_TIPOCADASTRO", " Tipo de cadastro inválido.")}},
        {"cadastro 1.7.0.4 sem número", L::V1704, troca(C17, {{2, "555"}, {6, ""}}),
         {erro("CADASTRO", 6, "CAD_CNPJCPF", " CNPJ/CPF inválido!")}},
        {"cadastro 1.7.0.4 de cidade não cadastrada", L::V1704, troca(C17, {{27, "1"}}),
         {erro("CADASTRO", 27, "CAD_CODIBGE", " Código da cidade inválido ou não cadastrado!")}},
        // responsible partners
        {"sócio de declarante formatado", L::V220, troca(O11, {{2, "11.222.333/0001-81"}}),
         {erro("CADASTROCOMP", 2, "CAD_CNPJCPF", " CNPJ/CPF do declarante inválido!")}},
        {"sócio de documento curto", L::V220, troca(O11, {{4, "123"}}),
         {erro("CADASTROCOMP", 4, "CAC_CNPJCPFSOCIORESP", " CNPJ/CPF do sócio responsável inválido!")}},
        {"sócio sem nome", L::V21, troca(O11, {{3, ""}}),
         {erro("CADASTROCOMP", 3, "CAC_SOCRESPONSAVEL", " Nome do sócio responsável inválido!")}},
        {"sócio sem cidade", L::V211, troca(O11, {{9, " "}}),
         {erro("CADASTROCOMP", 9, "CAC_CIDADESOC", " Cidade do sócio inválido!")}},
        // other parties
        {"tomador estrangeiro", L::V1704, troca(T17, {{2, "123456789"}}),
         {"[ LINHA - 1 ] - [CADASTRO] O CNPJ/CPF:123456789do Tomador/Prestador inválido!"}, false},
        // expenses
        {"despesa sem chave", L::V1704, "D####",
         {"[ LINHA - 1 ] - [DESPESAS] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!",
          "[ LINHA - 1 ] - [DESPESAS] O campo DCT_ANO [Delimitador nº 3] não pode estar em branco!",
          "[ LINHA - 1 ] - [DESPESAS] O campo DCT_MES [Delimitador nº 4] não pode estar em branco!"},
         false},
        {"despesa sem contribuinte", L::V1704, troca(D17, {{2, "-"}}),
         {"[ LINHA - 1 ] - [DESPESAS] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!"}, false},
        {"despesa de ano com branco no fim", L::V1704, troca(D17, {{3, "2026 "}}),
         {erro("DESPESA", 3, "DCT_ANO", "'2026 ' " + inteiro)}},
        {"despesa de mês ilegível", L::V1704, troca(D17, {{4, "março"}}),
         {erro("DESPESA", 4, "DCT_MES", "'março' " + inteiro)}},
        {"despesa de aluguel ilegível", L::V1704, troca(D17, {{9, "x"}}),
         {erro("DESPESA", 9, "DCT_VLRALUGUEL", "'x' não é um valor numérico válido.")}},
        // Finite, but past what an amount column holds.
        {"despesa de aluguel enorme", L::V1704, troca(D17, {{9, "1e300"}}),
         {erro("DESPESA", 9, "DCT_VLRALUGUEL", "'1e300' não é um valor numérico válido.")}},
        {"despesa de aluguel de 16 dígitos", L::V1704, troca(D17, {{9, "1000000000000000"}}),
         {erro("DESPESA", 9, "DCT_VLRALUGUEL", "'1000000000000000' não é um valor numérico válido.")}},
        // yearly information
        {"anual de contribuinte não cadastrado", L::V220, troca(A60, {{2, "99888777000166"}}),
         {"[ LINHA - 1 ] - [DECLARACAOANUAL] Contribuinte não localizado, o CNPJ/CPF [Delimitador nº 2] não está "
          "cadastrado na base de dados!"},
         false},
        {"anual de ano com dois dígitos", L::V220, troca(A60, {{3, "25"}}),
         {erro("DECLARACAOANUAL", 3, "DEA_ANO", " Ano inválido, deve ter o tamanho de 4 caracteres!")}},
        {"anual de ano com branco no fim", L::V21, troca(A60, {{3, "2025 "}}),
         {erro("DECLARACAOANUAL", 3, "DEA_ANO", "'2025 ' " + inteiro)}},
        {"anual de receita ilegível", L::V220, troca(A60, {{5, ""}}),
         {erro("DECLARACAOANUAL", 5, "DEA_VLRRECEITA", "'' não é um valor numérico válido.")}},
        {"anual de funcionários fracionários", L::V220, troca(A60, {{11, "7.5"}}),
         {erro("DECLARACAOANUAL", 11, "DEA_FUNCATIVOSFIM", "'7.5' " + inteiro)}},
    };
    // Registrations already exist from `SetUp`, so each case is checked against this starting
    // count rather than zero.
    const qlonglong cadastros = conta(c(), "SELECT COUNT(*) FROM CADASTRO");
    // All cases share one database. Each iteration clears recorded prompts first and deletes the
    // good line's entry note last, so cases do not see each other's rows.
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        p->clear();
        // A good line after the refused one is imported all the same.
        QStringList linhas{k.linha, k.layout == L::V1704 ? "N#11222333000181#Z#99#01/03/2026#1#x#1"
                                                         : "40#11222333000181#Z#99#01/03/2026#1#x#1"};
        // The good second line has number 99 and series Z, unlike any bad line, so it is the only
        // row expected in `NFENTRADA`.
        const auto r = importa(linhas, k.layout);
        // A refused line does not stop the write: the rest of the file is still stored.
        EXPECT_TRUE(r.gravado);
        EXPECT_EQ(r.log, k.log);
        // Exactly one refused and one inserted per case. Several messages about one line, as in
        // "entrada sem chave", still count once.
        EXPECT_EQ(r.contadores.Ignorados, 1);
        EXPECT_EQ(r.contadores.Inseridos, 1);
        EXPECT_TRUE(r.mostraLog);
        // Printing the whole error file on failure shows what was written instead.
        EXPECT_EQ(logErros().contains(k.log.first()), k.noArquivoDeErros) << logErros().toStdString();
        // A refused registration must not add a row, and nothing else in the case may touch
        // registrations.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), cadastros);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP"), 0);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA") + conta(c(), "SELECT COUNT(*) FROM DESPESAS")
                      + conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"),
                  0);
        // Number 15 comes from `N40`; a refused entry note must leave no row even though its key
        // fields were readable.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA WHERE NEO_NUMERO = 15"), 0);
        // Without this, the next case's identical good line would meet a stored note 99 and might
        // not count as inserted.
        esquema::exec(c(), "DELETE FROM NFENTRADA");
    }
}

// A registration that no taxpayer has stops an old-layout cancelled note
// with a box naming it; an empty number on a "T" line warns with the line's
// index (from 0) and is then refused.
TEST_P(ErrosLinhaImportacao, BoxesShownForUnregisteredAndEmptyNumbers) {
    // The first line repeats the "inscrição sem contribuinte" case; the second is a "T" line whose
    // document field is empty.
    QStringList linhas{troca(A17, {{2, "999"}}), troca(T17, {{2, ""}})};
    const auto r = importa(linhas, L::V1704);
    // Guards the two indexings below, so a missing box fails cleanly instead of reading past the
    // list.
    ASSERT_GE(p->shown.size(), 2);
    EXPECT_EQ(p->shown[0].kind, "information");
    EXPECT_EQ(p->shown[0].text, "Contribuinte com Inscrição \"999\", não está cadastrado!");
    EXPECT_EQ(p->shown[1].kind, "warning");
    EXPECT_EQ(p->shown[1].text, "Campo CNPJ/CPF Contribuinte da Tabela de TOMADOR está Vazio\r\nLinha 1");
    // `value(1)` yields an empty string when the log is shorter, so the comparison fails instead
    // of indexing out of range. The text has no character between "CNPJ/CPF:" and "do", because
    // the empty document is concatenated there.
    EXPECT_EQ(r.log.value(1), "[ LINHA - 2 ] - [CADASTRO] O CNPJ/CPF:do Tomador/Prestador inválido!");
    // Both lines count as ignored: the box for the unknown registration does not import the
    // cancelled note.
    EXPECT_EQ(r.contadores.Ignorados, 2);
}

// A cancelled note dated in a month the taxpayer declared, whatever the
// declaration's flags, is not stored and is counted apart.
TEST_P(ErrosLinhaImportacao, CancelledNoteInADeclaredMonthIsCountedApart) {
    // Declares March 2026 for the taxpayer whose cancelled notes follow; `A50` is dated 05/03/2026
    // and falls inside it.
    esquema::exec(c(), "INSERT INTO DECLARACAOMOV VALUES ('11222333000181', 2026, 3, 'N', 'N', NULL)");
    // The second line gets number 8 and an April date, outside the declared month, so it is
    // inserted normally.
    QStringList linhas{A50, troca(A50, {{4, "8"}, {6, "05/04/2026"}})};
    const auto r = importa(linhas, L::V220);
    // The March note is counted under `SemMovimento`, not under `Ignorados`, which stays 0.
    EXPECT_EQ(r.contadores.SemMovimento, 1);
    EXPECT_EQ(r.contadores.Inseridos, 1);
    EXPECT_EQ(r.contadores.Ignorados, 0);
    EXPECT_EQ(r.log, QStringList{"[ LINHA - 1 ] - [NFANULADA] O Contribuinte possui Declaração Sem Movimento para o "
                                 "periodo de Emissão da Nota."});
    EXPECT_TRUE(r.mostraLog);
    // The summary box adds a line for the `SemMovimento` count after the usual three counters.
    EXPECT_EQ(p->last(), "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos = 1\r\nIgnorados = 0\r\n"
                         "NFEmitidas com Movimentações já realizadas! = 1");
    // Only the April note reached the table.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 1);
}

// `NomeBanco` names each instance after its engine, so failures show which database ran.
INSTANTIATE_TEST_SUITE_P(Engines, ErrosLinhaImportacao, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
