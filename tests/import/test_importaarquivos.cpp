#include "bancoimportacao.h"
#include "foundation/support/sessao.h"
#include "foundation/support/globais.h"
#include "foundation/support/textcodec.h"
#include <QDate>

using namespace importteste;
using esquema::conta;
using esquema::valor;

// Whole files of the entry and cancelled notes, registrations, expenses and
// yearly information, in every layout and delimiter.

namespace {
// These hold the same numbers as CONTRIB and TOMADOR and are used where a stored CAD_CNPJCPF is
// compared.
const QString ACME = QStringLiteral("11222333000181");
const QString JOAO = QStringLiteral("52998224725");

// The tables these files write; emptied between the runs of one test.
const QStringList kTabelas{"CADASTRO", "CADASTROCOMP", "NFENTRADA", "NFANULADA", "DESPESAS", "DECLARACAOANUAL"};

// The partner's state and CEP: in this order in 2.1, the other way round in 2.11 and 2.20.
QString ufCep(TLayoutImportacao l) { return l == TLayoutImportacao::V21 ? "PR#80010000" : "80010000#PR"; }

// Two registrations, a partner line, a blank line, an entry note, a cancelled note, a yearly line
// and a "D" line. That makes 6 inserts: two CADASTRO rows plus one each in CADASTROCOMP,
// NFENTRADA, NFANULADA and DECLARACAOANUAL. The blank line and the "D" line are neither inserted
// nor counted as ignored. The formatted 11.222.333/0001-81 and 80.020-310 are stored as digits
// only.
QStringList arquivo2x(TLayoutImportacao l) {
    return {
        "10#11.222.333/0001-81#emc#12345#ACME SERVICOS LTDA#ACME#RUA XV#100#SALA 2#CENTRO#CURITIBA#80.020-310#PR#"
        "4133221100#4133221101#acme@acme.com.br#www.acme.com.br#4106902",
        "10#123456789#efm#X1#FOREIGN INC#FI#MAIN ST#1##DOWNTOWN#NEW YORK#10001#NY#####",
        "11#11222333000181#JOAO DA SILVA#52998224725#RUA DAS FLORES#20#AP 3#BATEL#CURITIBA#" + ufCep(l) + "#x",
        "",
        "40#11222333000181#a#15#10/03/2026#1401#CONTA 1.1#150.50",
        "50#11222333000181#b#7#cancelada#05/03/2026#Erro de digitação",
        "60#11222333000181#2025#1000.5#2000.25#300#100#200#50#5#7",
        "D#11222333000181#2026#3#1#2#3#4#5#6#7#8#12#10#11#12#13#14#15#16",   // not a 2.x record
    };
}

// C (a party with its partner block), T (a second party), n (a note), A (a note cancelled by
// municipal registration 12345), D (expenses) and a "60" line. The first five give the 5 inserts
// the tests expect.
QStringList arquivo1704() {
    return {
        "C#12345#ACME SERVICOS LTDA#ACME#EMC#11222333000181#RUA XV#100#SALA 2#CENTRO#CURITIBA#80020310#PR#"
        "4133221100#4133221101#acme@acme.com.br#www.acme.com.br#JOAO DA SILVA#52998224725#RUA DAS FLORES#20#AP 3#"
        "BATEL#CURITIBA#PR#80010000#4106902",
        "T#52998224725#777#FULANO DE TAL#FULANO#x#y#RUA B#5#CASA#AGUA VERDE#CURITIBA#80240-000#PR#4130000000##"
        "fulano@x.com",
        "n#11222333000181#a#15#10/03/2026#1401#CONTA 1.1#150.50",
        // Field 2 is the registration the "C" line above has just written.
        "A#12345#b#7#ignorado#cancelada#05/03/2026#Erro de digitação",
        "D#12345#2026#3#10.5#20#30#40#50#60#70#80#12.5#100#110#120#130#140#150#160",
        "60#11222333000181#2025#1#2#3#4#5#6#7#8",   // not a 1.7.0.4 record
    };
}

// The list is taken by value and every '#' is replaced. None of the field texts contains ';' or
// ',', so the fields split the same way under every delimiter.
QStringList comDelimitador(QStringList linhas, QChar d) {
    for (QString &l : linhas) l.replace('#', d);
    return linhas;
}
} // namespace

class ArquivosImportacao : public BancoImportacao {
protected:
    // Every city code in the files is 4106902, and the USU_CODIGO checks expect the 7 set here.
    void SetUp() override {
        BancoImportacao::SetUp();
        esquema::exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
        SessaoPrograma().CodUsuario = 7;
    }
    // CIDADE is not in kTabelas, so the city row from SetUp survives between runs.
    void limpa() {
        for (const QString &t : kTabelas) esquema::exec(c(), "DELETE FROM " + t);
        p->clear();
    }
    QString texto(const QString &sql) { return valor(c(), sql).toString().trimmed(); }
    double numero(const QString &sql) { return valor(c(), sql).toDouble(); }
};

TEST_P(ArquivosImportacao, Layouts2xInEveryDelimiterStoreEveryRecordOnce) {
    // Three layouts times three delimiters make nine runs, each starting from empty tables.
    for (TLayoutImportacao layout : {TLayoutImportacao::V21, TLayoutImportacao::V211, TLayoutImportacao::V220}) {
        for (QChar d : {QChar('#'), QChar(';'), QChar(',')}) {
            SCOPED_TRACE(QString("layout %1 delimitador %2").arg(int(layout)).arg(d).toStdString());
            limpa();
            QStringList linhas = comDelimitador(arquivo2x(layout), d);
            const auto r = importa(linhas, layout, d);
            EXPECT_TRUE(r.gravado);
            EXPECT_EQ(r.contadores.Inseridos, 6);
            EXPECT_EQ(r.contadores.Atualizados, 0);
            EXPECT_EQ(r.contadores.Ignorados, 0);
            EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
            EXPECT_FALSE(r.mostraLog);
            // The expected message matches to the character, including its CR LF breaks and uneven
            // spacing.
            EXPECT_EQ(p->last(), "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos     = 6\r\nIgnorados    = 0");

            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 2);
            EXPECT_EQ(texto("SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "EMC");
            EXPECT_EQ(texto("SELECT CAD_CEP FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "80020310");
            // conta reads the first column as a number, so here it returns the city code rather
            // than a count.
            EXPECT_EQ(conta(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), 4106902);
            EXPECT_EQ(texto("SELECT CAD_HOMEPAGE FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "www.acme.com.br");
            // A party from abroad needs no city code.
            EXPECT_EQ(conta(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = '123456789'"), 0);

            EXPECT_EQ(texto("SELECT CAC_UFSOC FROM CADASTROCOMP WHERE CAD_CNPJCPF = '11222333000181'"), "PR");
            EXPECT_EQ(texto("SELECT CAC_CEPSOCIO FROM CADASTROCOMP WHERE CAD_CNPJCPF = '11222333000181'"), "80010000");

            EXPECT_EQ(texto("SELECT NEO_SERIE FROM NFENTRADA WHERE NEO_NUMERO = 15"), "A");
            EXPECT_EQ(valor(c(), "SELECT NEO_DTEMISSAO FROM NFENTRADA").toDate(), QDate(2026, 3, 10));
            EXPECT_DOUBLE_EQ(numero("SELECT NEO_VLRESTIMADO FROM NFENTRADA"), 150.5);
            EXPECT_EQ(texto("SELECT NEO_CODCONTABIL FROM NFENTRADA"), "CONTA 1.1");

            // The kind keeps the file's case; a new note is not transmitted.
            EXPECT_EQ(texto("SELECT NFA_TIPOANULACAO FROM NFANULADA WHERE NFA_SERIE = 'B' AND NFA_NUMERONF = 7"),
                      "cancelada");
            EXPECT_EQ(texto("SELECT NFA_OBSERVACAO FROM NFANULADA"), "Erro de digitação");
            EXPECT_EQ(texto("SELECT PTL_PROTOCOLORECEB FROM NFANULADA"), "");
            // The cancelled note records the session user set in SetUp.
            EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM NFANULADA"), 7);

            // Field 4 is the expenses, field 5 the revenue.
            EXPECT_DOUBLE_EQ(numero("SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL WHERE DEA_ANO = 2025"), 1000.5);
            EXPECT_DOUBLE_EQ(numero("SELECT DEA_VLRRECEITA FROM DECLARACAOANUAL WHERE DEA_ANO = 2025"), 2000.25);
            // 7 is the last field of the "60" line.
            EXPECT_EQ(conta(c(), "SELECT DEA_FUNCATIVOSFIM FROM DECLARACAOANUAL"), 7);
            // The "D" line is not a 2.x record and writes no expense row.
            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DESPESAS"), 0);
        }
    }
}

TEST_P(ArquivosImportacao, Layout1704InEveryDelimiterFindsRegistrationsWrittenEarlierInTheFile) {
    for (QChar d : {QChar('#'), QChar(';'), QChar(',')}) {
        SCOPED_TRACE(QString("delimitador %1").arg(d).toStdString());
        limpa();
        QStringList linhas = comDelimitador(arquivo1704(), d);
        const auto r = importa(linhas, TLayoutImportacao::V1704, d);
        EXPECT_TRUE(r.gravado);
        // The partner block of the "C" line is not counted.
        EXPECT_EQ(r.contadores.Inseridos, 5);
        EXPECT_EQ(r.contadores.Ignorados, 0);
        EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
        EXPECT_EQ(p->last(), "Script Atualizado com sucesso\r\nAtualizados = 0\r\nInseridos     = 5\r\nIgnorados    = 0");

        // Kind from field 5, city code from field 27.
        EXPECT_EQ(texto("SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "EMC");
        EXPECT_EQ(texto("SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "ACME SERVICOS LTDA");
        EXPECT_EQ(texto("SELECT CAD_INSCMUNICIPAL FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), "12345");
        EXPECT_EQ(conta(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'"), 4106902);
        EXPECT_EQ(texto("SELECT CAC_SOCRESPONSAVEL FROM CADASTROCOMP WHERE CAD_CNPJCPF = '11222333000181'"),
                  "JOAO DA SILVA");
        EXPECT_EQ(texto("SELECT CAC_UFSOC FROM CADASTROCOMP"), "PR");
        EXPECT_EQ(texto("SELECT CAC_CEPSOCIO FROM CADASTROCOMP"), "80010000");

        EXPECT_EQ(texto("SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = '52998224725'"), "EFM");
        EXPECT_EQ(texto("SELECT CAD_CEP FROM CADASTRO WHERE CAD_CNPJCPF = '52998224725'"), "80240000");
        EXPECT_EQ(texto("SELECT CAD_EMAIL FROM CADASTRO WHERE CAD_CNPJCPF = '52998224725'"), "fulano@x.com");

        // Exactly one note, although the file has several lines for this party.
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA WHERE CAD_CNPJCPF = '11222333000181'"), 1);
        // Kind, date and observation one field further on than in 2.x.
        EXPECT_EQ(texto("SELECT CAD_CNPJCPF FROM NFANULADA WHERE NFA_NUMERONF = 7"), ACME);
        EXPECT_EQ(valor(c(), "SELECT NFA_DTANULACAO FROM NFANULADA").toDate(), QDate(2026, 3, 5));

        EXPECT_EQ(texto("SELECT CAD_CNPJCPF FROM DESPESAS WHERE DCT_ANO = 2026 AND DCT_MES = 3"), ACME);
        EXPECT_DOUBLE_EQ(numero("SELECT DCT_VLRAGUA FROM DESPESAS"), 10.5);
        EXPECT_DOUBLE_EQ(numero("SELECT DCT_VLROUTRASDESPESAS FROM DESPESAS"), 160);
        EXPECT_DOUBLE_EQ(numero("SELECT DCT_QTFUNCIONARIOS FROM DESPESAS"), 0);   // twelve and a half
        EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM DESPESAS"), 7);
        EXPECT_EQ(texto("SELECT PTL_PROTOCOLORECEB FROM DESPESAS"), "");
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 0);
    }
}

// Importing the same file again updates what it stored: registrations,
// expenses and yearly information without a question, notes after one.
// A run handed another session records that session's user, not the program's.
TEST_P(ArquivosImportacao, RunForAnotherSessionRecordsItsUser) {
    // This session's user 9 differs from the program session's 7, so rows showing 9 prove the run
    // used the session it was handed.
    TSessao outra;
    outra.CodUsuario = 9;
    QStringList linhas = arquivo1704();
    TImportacao run(c(), linhas, TLayoutImportacao::V1704, '#', outra);
    ASSERT_TRUE(run.Executa().gravado);
    EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM NFANULADA"), 9);
    EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM DESPESAS"), 9);
}

TEST_P(ArquivosImportacao, ReimportUpdatesAndAsksOnlyForNotes) {
    struct Caso {
        TLayoutImportacao layout;
        QStringList linhas;
        int atualizados;
    } casos[] = {
        {TLayoutImportacao::V220, arquivo2x(TLayoutImportacao::V220), 6},
        {TLayoutImportacao::V1704, arquivo1704(), 5},
    };
    for (Caso &k : casos) {
        SCOPED_TRACE(int(k.layout));
        limpa();
        QStringList primeira = k.linhas;
        importa(primeira, k.layout);
        p->clear();
        // Answers are used in the order the questions come: Yes to the entry note and No to the
        // cancelled note, which leaves one ignored row and one log line.
        p->answers = {PromptAnswer::Yes, PromptAnswer::No};
        QStringList segunda = k.linhas;
        const auto r = importa(segunda, k.layout);
        EXPECT_EQ(perguntas(), (QStringList{"Deseja Atualizar a Nota Fiscal de Entrada Número: 15, Série: a?",
                                            "Deseja Atualizar a Nota Fiscal Anulada Número: 7, Série: b?"}));
        EXPECT_EQ(r.contadores.Inseridos, 0);
        EXPECT_EQ(r.contadores.Atualizados, k.atualizados - 1);
        EXPECT_EQ(r.contadores.Ignorados, 1);
        const int linhaAnulada = k.layout == TLayoutImportacao::V1704 ? 4 : 6;
        EXPECT_EQ(r.log, QStringList{QString("[ LINHA - %1 ] - [NFANULADA] Atualização da nota ignorada pelo usuário.")
                                         .arg(linhaAnulada)});
        EXPECT_TRUE(r.mostraLog);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 2);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 1);
    }
}

// An old-layout file saved in Windows-1252 with CR LF keeps its accents.
TEST_P(ArquivosImportacao, Windows1252FileKeepsItsAccents) {
    // The file is joined with CR LF, ending with one, encoded to Windows-1252 and split back by
    // LinhasImportacao. It must still give the 5 inserts and the accented observation.
    QStringList linhas = LinhasImportacao(toWin1252(arquivo1704().join("\r\n") + "\r\n"));
    const auto r = importa(linhas, TLayoutImportacao::V1704);
    EXPECT_EQ(r.contadores.Inseridos, 5);
    EXPECT_EQ(texto("SELECT NFA_OBSERVACAO FROM NFANULADA"), "Erro de digitação");
}

// A value cut to its column is stored cut; with no line refused the log
// window shows LOG/LOGERROS.TXT, which names the table and the column.
TEST_P(ArquivosImportacao, ValueCutToItsColumnShowsTheErrorFile) {
    // The accounting code is 35 characters long, and NEO_CODCONTABIL keeps the first 30. Even
    // though no line is refused, the single log line turns the log window on.
    QStringList linhas{"40#11222333000181#a#15#10/03/2026#1401#" + QString(35, 'C') + "#1"};
    const auto r = importa(linhas, TLayoutImportacao::V220);
    EXPECT_EQ(r.contadores.Inseridos, 1);
    EXPECT_EQ(texto("SELECT NEO_CODCONTABIL FROM NFENTRADA"), QString(30, 'C'));
    EXPECT_TRUE(r.mostraLog);
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].endsWith(" Tabela [NFENTRADA] Campo \"NEO_CODCONTABIL\": texto informado é maior que o "
                                  "tamanho do campo"))
        << r.log[0].toStdString();
}

// esquema::NomeBanco names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ArquivosImportacao, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
