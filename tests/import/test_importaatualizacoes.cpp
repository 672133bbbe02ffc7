#include "bancoimportacao.h"
#include <QDate>

using namespace importteste;
using esquema::conta;
using esquema::valor;

// What a line does to a row that is already there: registrations and
// economic data are replaced without a question, notes after one, and what
// the line does not carry stays as it was.

namespace {
const QString ACME = QStringLiteral("11222333000181");
}

class AtualizacoesImportacao : public BancoImportacao {
protected:
    void SetUp() override {
        BancoImportacao::SetUp();
        esquema::exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
        esquema::exec(c(), "INSERT INTO CIDADE VALUES (3550308, 'SAO PAULO', 'SP')");
        // ACME, registered by hand as a taker with registration 12345.
        esquema::exec(c(),
                      "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_RAZSOCIAL,"
                      " CAD_HOMEPAGE, CAD_CODIBGE, CAD_CIDADE) VALUES (:P1, 'EIM', '12345', 'ACME ANTIGA',"
                      " 'www.acme.com.br', 4106902, 'CURITIBA')",
                      {ACME});
    }
    QString texto(const QString &sql) { return valor(c(), sql).toString().trimmed(); }
    QString acme(const QString &coluna) {
        return texto("SELECT " + coluna + " FROM CADASTRO WHERE CAD_CNPJCPF = '11222333000181'");
    }
};

// A "10" line, or an old-layout "C" line whose registration no taxpayer has
// but whose number is registered, updates the party: no key violation.
TEST_P(AtualizacoesImportacao, RegistrationOfARegisteredNumberUpdatesIt) {
    struct Caso {
        TLayoutImportacao layout;
        QString linha;
    } casos[] = {
        {TLayoutImportacao::V220,
         "10#11222333000181#emc#999#ACME NOVA#NOVA#RUA#1#C#B#SAO PAULO#01000000#SP#1#2#e@e.com#h.com#3550308"},
        {TLayoutImportacao::V1704,
         "C#999#ACME NOVA#NOVA#EMC#11222333000181#RUA#1#C#B#SAO PAULO#01000000#SP#1#2#e@e.com#h.com#"
         "JOAO#52998224725#RUA S#2#AP#BATEL#CURITIBA#PR#80010000#3550308"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(int(k.layout));
        esquema::exec(c(), "UPDATE CADASTRO SET CAD_TIPOCADASTRO = 'EIM', CAD_INSCMUNICIPAL = '12345'");
        QStringList linhas{k.linha};
        const auto r = importa(linhas, k.layout);
        EXPECT_TRUE(r.log.isEmpty()) << r.log.join('\n').toStdString();
        EXPECT_EQ(r.contadores.Atualizados, 1);
        EXPECT_EQ(r.contadores.Inseridos, 0);
        EXPECT_TRUE(perguntas().isEmpty());
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 1);
        EXPECT_EQ(acme("CAD_TIPOCADASTRO"), "EMC");
        EXPECT_EQ(acme("CAD_INSCMUNICIPAL"), "999");
        EXPECT_EQ(acme("CAD_RAZSOCIAL"), "ACME NOVA");
        EXPECT_EQ(acme("CAD_HOMEPAGE"), "h.com");
        EXPECT_EQ(acme("CAD_CODIBGE"), "3550308");
    }
}

// A "T" line naming a taxpayer's registration overwrites the party as "EFM"
// with the line's data, and keeps the home page and city code it does not carry.
TEST_P(AtualizacoesImportacao, OtherPartyLineKeepsWhatItDoesNotCarry) {
    QStringList linhas{"T#12345#12345#ACME TOMADORA#AT#x#y#RUA T#9#FUNDOS#CENTRO#CURITIBA#80000-001#PR#41#42#t@t.com"};
    const auto r = importa(linhas, TLayoutImportacao::V1704);
    EXPECT_EQ(r.contadores.Atualizados, 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 1);
    EXPECT_EQ(acme("CAD_TIPOCADASTRO"), "EFM");
    EXPECT_EQ(acme("CAD_RAZSOCIAL"), "ACME TOMADORA");
    EXPECT_EQ(acme("CAD_CEP"), "80000001");
    EXPECT_EQ(acme("CAD_HOMEPAGE"), "www.acme.com.br");
    EXPECT_EQ(acme("CAD_CODIBGE"), "4106902");

    // A new party is stored without either.
    QStringList nova{"T#52998224725##FULANO#F#x#y#RUA#5#CASA#AGUA VERDE#CURITIBA#80240000#PR#41#42#f@x.com"};
    importa(nova, TLayoutImportacao::V1704);
    EXPECT_TRUE(valor(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = '52998224725'").isNull());
}

// The partner block of an old-layout "C" line fails alone: the registration
// stays and counts, the partner's error is logged without counting the line.
TEST_P(AtualizacoesImportacao, FailedPartnerBlockKeepsItsRegistration) {
    QStringList linhas{"C#777#BETA LTDA#BETA#EIM#52998224725#RUA#1#C#B#CURITIBA#80000000#PR#1#2#e@e.com#h#"
                       "SOCIO#123#RUA S#2#AP#BATEL#CURITIBA#PR#80010000#4106902"};
    const auto r = importa(linhas, TLayoutImportacao::V1704);
    EXPECT_EQ(r.contadores.Inseridos, 1);
    EXPECT_EQ(r.contadores.Ignorados, 0);
    EXPECT_EQ(r.log, QStringList{"[ LINHA - 1 ] - [CADASTROCOMP] Ocorreu um erro ao tentar importar a linha:1 - "
                                 "delimitador nº 4 Campo = CAC_CNPJCPFSOCIORESP - Erro: CNPJ/CPF do sócio "
                                 "responsável inválido!"});
    EXPECT_TRUE(logErros().contains(r.log.first()));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = '52998224725'"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP"), 0);
}

// An existing cancelled note that was transmitted is changed like any other:
// its month is outdated, it keeps "." and its row version goes on; "Yes to
// all" on an entry note answers the cancelled note's question too.
TEST_P(AtualizacoesImportacao, YesToAllReachesCancelledNotesWhichOutdateTheirMonth) {
    esquema::exec(c(),
                  "INSERT INTO NFENTRADA (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NEO_DTEMISSAO, FPS_CODIGO,"
                  " NEO_VLRESTIMADO) VALUES (:P1, 'A', 15, :P2, 1, 10)",
                  {ACME, QDate(2026, 3, 1)});
    esquema::exec(c(),
                  "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO,"
                  " NFA_DTANULACAO, NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF)"
                  " VALUES (:P1, 0, 'B', 7, 'EXTRAVIADA', :P2, 'x', 'PROT-2026-03', 3)",
                  {ACME, QDate(2026, 3, 1)});
    esquema::exec(c(),
                  "INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, PTL_IP, PTL_FORMARECEB,"
                  " CAD_CNPJCPF, PTL_QAMANO, PTL_QAMMES, PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_ATUALIZADO)"
                  " VALUES (:P1, :P2, 'PROT-2026-03', '127.0.0.1', 'INTERNET', :P3, 2026, 3, 'OFICIAL', 'N', 'S')",
                  {QDate(2026, 4, 2), QTime(10, 0), ACME});
    p->answers = {PromptAnswer::YesToAll};
    QStringList linhas{"40#11222333000181#a#15#10/03/2026#1401#CONTA#150.50",
                       "50#11222333000181# b #7#Cancelada#05/03/2026#nova"};
    const auto r = importa(linhas, TLayoutImportacao::V211);
    EXPECT_EQ(perguntas(), QStringList{"Deseja Atualizar a Nota Fiscal de Entrada Número: 15, Série: a?"});
    EXPECT_EQ(r.contadores.Atualizados, 2);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT NEO_VLRESTIMADO FROM NFENTRADA").toDouble(), 150.5);
    EXPECT_EQ(texto("SELECT NFA_TIPOANULACAO FROM NFANULADA"), "Cancelada");
    EXPECT_EQ(texto("SELECT NFA_OBSERVACAO FROM NFANULADA"), "nova");
    EXPECT_EQ(texto("SELECT PTL_PROTOCOLORECEB FROM NFANULADA"), ".");
    EXPECT_EQ(texto("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "N");
    EXPECT_EQ(conta(c(), "SELECT BD_INTREF FROM NFANULADA"), 4);   // a change like any other

    // No leaves the stored note as it was.
    p->clear();
    p->answers = {PromptAnswer::No};
    QStringList outra{"40#11222333000181#A#15#11/03/2026#1401#CONTA#99"};
    const auto r2 = importa(outra, TLayoutImportacao::V211);
    EXPECT_EQ(r2.log, QStringList{"[ LINHA - 1 ] - [NFENTRADA] Atualização da nota ignorada pelo usuário."});
    EXPECT_FALSE(logErros().contains("NFENTRADA"));
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT NEO_VLRESTIMADO FROM NFENTRADA").toDouble(), 150.5);
}

// An entry note's item lines follow their own note: declined or failed, its
// stored items stay; updated, they change.
TEST_P(AtualizacoesImportacao, EntryNoteItemsFollowTheirNote) {
    esquema::exec(c(),
                  "INSERT INTO NFENTRADA (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NEO_DTEMISSAO, FPS_CODIGO,"
                  " NEO_VLRESTIMADO) VALUES (:P1, 'A', 15, :P2, 1, 10)",
                  {ACME, QDate(2026, 3, 1)});
    esquema::exec(c(),
                  "INSERT INTO NFENTRADAITEM (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NOI_CODSEQ, NOI_DESCBENSOBJETOS,"
                  " NOI_DESCSERVICOS, NOI_VLRESTIMADO) VALUES (:P1, 'A', 15, 1, 'ANTIGO', 'ANTIGO', 10)",
                  {ACME});
    const QString item = "41#11222333000181#A#15#NOVO#NOVO#20";
    struct Caso {
        QString nota;
        QList<PromptAnswer> respostas;
        QString descricao;
        QString logItem;
    } casos[] = {
        {"40#11222333000181#A#15#10/03/2026#1#x#20", {PromptAnswer::No}, "ANTIGO",
         "[ LINHA - 2 ] - [NFENTRADAITEM] Atualização do item da nota ignorada pelo usuário."},
        {"40#11222333000181#A#15#31/02/2026#1#x#20", {PromptAnswer::Yes}, "ANTIGO",
         "[ LINHA - 2 ] - [NFENTRADAITEM] Item ignorado: a nota fiscal deste item não foi importada (Série: A - Nº "
         "da Nota: 15)."},
        {"40#11222333000181#A#15#10/03/2026#1#x#20", {PromptAnswer::Yes}, "NOVO", ""},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nota.toStdString());
        p->clear();
        p->answers = k.respostas;
        QStringList linhas{k.nota, item};
        const auto r = importa(linhas, TLayoutImportacao::V220);
        EXPECT_EQ(texto("SELECT NOI_DESCBENSOBJETOS FROM NFENTRADAITEM"), k.descricao);
        EXPECT_EQ(r.log.size() > 1 ? r.log.last() : QString(), k.logItem) << r.log.join('\n').toStdString();
    }
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADAITEM"), 1);
}

// Expenses and yearly information: a second line of the same key replaces the
// first one's values; a registration no taxpayer has is kept as the number.
TEST_P(AtualizacoesImportacao, ExpensesAndYearlyInformationReplaceTheirValues) {
    esquema::exec(c(),
                  "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, DEA_FUNCATIVOSINI,"
                  " DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, DEA_VLRCAPITALSOCIAL,"
                  " PTL_PROTOCOLORECEB) VALUES (:P1, 25, 1, 1, 1, 1, 1, 1, 1, 1, 'PROT-ANUAL')",
                  {ACME});
    QStringList despesas{"D#12345#2026#3#1#2#3#4#5#6#7#8#12#10#11#12#13#14#15#16",
                         "D#11222333000181#2026#3#9#2#3#4#5#6#7#8#12,5#10#11#12#13#14#15#16",
                         "D#4444#2026#4#1#2#3#4#5#6#7#8#3#10#11#12#13#14#15#16"};
    auto r = importa(despesas, TLayoutImportacao::V1704);
    EXPECT_EQ(r.contadores.Inseridos, 2);
    EXPECT_EQ(r.contadores.Atualizados, 1);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DCT_VLRAGUA FROM DESPESAS WHERE DCT_MES = 3").toDouble(), 9);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DCT_QTFUNCIONARIOS FROM DESPESAS WHERE DCT_MES = 3").toDouble(), 0);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DCT_QTFUNCIONARIOS FROM DESPESAS WHERE DCT_MES = 4").toDouble(), 3);
    EXPECT_EQ(texto("SELECT CAD_CNPJCPF FROM DESPESAS WHERE DCT_MES = 4"), "4444");

    // Year 25 written as "0025" is the stored row: all eight values change, the protocol stays.
    QStringList anual{"60#11222333000181#0025#10#20#30#40#50#60#70#80", "60#11222333000181#25#1#1#1#1#1#1#1#1"};
    r = importa(anual, TLayoutImportacao::V220);
    EXPECT_EQ(r.contadores.Atualizados, 1);
    EXPECT_EQ(r.log, QStringList{"[ LINHA - 2 ] - [DECLARACAOANUAL] Ocorreu um erro ao tentar importar a linha:2 - "
                                 "delimitador nº 3 Campo = DEA_ANO - Erro:Ano inválido, deve ter o tamanho de 4 "
                                 "caracteres!"});
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL").toDouble(), 10);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRRECEITA FROM DECLARACAOANUAL").toDouble(), 20);
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRCAPITALSOCIAL FROM DECLARACAOANUAL").toDouble(), 60);
    EXPECT_EQ(conta(c(), "SELECT DEA_FUNCATIVOSFIM FROM DECLARACAOANUAL"), 80);
    EXPECT_EQ(texto("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOANUAL"), "PROT-ANUAL");
}

INSTANTIATE_TEST_SUITE_P(Engines, AtualizacoesImportacao, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
