/*
 * Tests how the city hall's reply to a declaration is imported. CityHallExchange::GeraArquivoXml
 * sends through ServidorTeste and stores the reply's debit, bank, account, company and protocol
 * sections, stamping the rows sent with the protocol; ProcessaArquivoRetorno does the same from a
 * receipt file on disk. Replies are built from section lines of <ROW NAME="value"/> form, and
 * OpcoesResposta changes one section or value at a time to reach each case. Each RetornoTest loads
 * the rows into TMemTables that ctx.DatasetsBoleto hands to the send as what it read; other
 * connections then change rows before the stamp. TrocaLentaTest covers slow and cancelled
 * exchanges on one engine, and Secoes tests the line parsers directly.
 */
#include "servidorteste.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/estadoenvio.h"
#include "exchange/importaretorno.h"
#include "exchange/leitorpacote.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/textcodec.h"
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// One CRLF-ended ROW line per pair. Values go in exactly as given, so the tests can build
// malformed lines on purpose.
QString linhasRow(const QList<QPair<QString, QString>> &cols) {
    QString s;
    for (const auto &[n, v] : cols) s += "<ROW " + n + "=\"" + v + "\"/>\r\n";
    return s;
}

// The defaults make a complete reply that imports cleanly; each test changes only the fields its
// case needs.
struct OpcoesResposta {
    QString cdtNumero = "4455";
    QString vlrParcela = "1.234,56";
    QString nfse = "N";
    QString complementar = "N";
    QString colunaExtra;           // replaces LCT_CODIGOCEDENTE's name
    bool comDebito = true;
    bool comEmpresa = true;
    bool comProtocolo = true;
    // Protocol date and time as text, in day/month/year and hours:minutes:seconds; the tests below
    // also give loose and invalid forms.
    QString dataProtocolo = "03/06/2024";
    QString horaProtocolo = "14:35:10";
};

// online selects the form of a send's reply over that of a receipt file, and the two differ in the
// bank code line and the EMP_FAX line. The online test expects the bank stored under code 1 and
// the fax stored empty.
QString secoesComuns(bool online, bool comEmpresa = true) {
    QString s = "<BANCO>\r\n" + linhasRow({{"BCO_CODIGO", online ? "001" : "1"}, {"BCO_DESCRICAO", "Banco do Brasil"}});
    s += "</BANCO>\r\n<CONTAS>\r\n" +
         linhasRow({{"CTA_CODIGO", "7"}, {"CTA_DESCRICAO", "Conta ISS"}, {"CTA_DTABERTURA", "01/02/2020"},
                    {"BCO_CODIGO", "1"}, {"CTA_BANCOAGENCIA", "1234-5"}, {"CTA_NUMCONTA", "99-1"},
                    {"CTA_NOMEGERENTE", "Ana"}, {"CTA_TELEFONE", "1133334444"}, {"CTA_FAX", ""},
                    {"CTA_EMAIL", "iss@pref.br"}, {"CTA_HOMEPAGE", ""}, {"CTA_CODIGOCEDENTE", "CED1"},
                    {"CTA_CODCARTEIRA", "18"}, {"CTA_BOLETODESC", "Pagável em qualquer banco"},
                    {"CTA_DESCACEITE", "N"}, {"CTA_CONVENIO", "123456"}});
    s += "</CONTAS>\r\n";
    // Without EMPRESA the sections end after CONTAS; a test below expects the stored company to be
    // kept and the gap logged.
    if (!comEmpresa) return s;
    s += "<EMPRESA>\r\n" +
         linhasRow({{"EMP_CODIGO", "1"}, {"EMP_RAZAOSOC", "Prefeitura Municipal"}, {"EMP_FANTASIA", "Prefeitura"},
                    {"EMP_LOGRADOURO", "Praça Central, 1"}, {"EMP_BAIRRO", "Centro"}, {"EMP_CIDADE", "Cidade"},
                    {"EMP_CEP", "12345-000"}, {"EMP_CGC", "11.222.333/0001-44"}, {"UF_SIGLA", "SP"},
                    {"EMP_FONE", "1133330000"}});
    s += online ? "<ROW EMP_FAX=\"/>\r\n" : "<ROW EMP_FAX=\"\"/>\r\n";
    return s + "</EMPRESA>\r\n";
}

// The same section serves every reply: month 5 of 2024 for the fixture's taxpayer. What ends up in
// PTL_TIPOPROTOCOLO is decided by the import, as the ORIGINAL and OFICIAL checks below show.
QString secaoProtocolo(const OpcoesResposta &o, const QString &protocolo) {
    return "<PROTORECEBIQAM>\r\n" +
           linhasRow({{"PTL_DATA", o.dataProtocolo}, {"PTL_HORA", o.horaProtocolo}, {"PTL_PROTOCOLORECEB", protocolo},
                      {"PTL_IP", "10.0.0.1"}, {"PTL_FORMARECEB", "INTERNET"}, {"CAD_CNPJCPF", "12345678000195"},
                      {"PTL_QAMANO", "2024"}, {"PTL_QAMMES", "5"}, {"PTL_TIPOPROTOCOLO", "ORIGINAL "},
                      {"PTL_COMPLEMENTAR", o.complementar}, {"PTL_EMISSORNFSE", o.nfse}}) +
           "</PROTORECEBIQAM>\r\n";
}

// A full declaration reply of the server, well over 1150 bytes.
QByteArray respostaCompleta(const OpcoesResposta &o = OpcoesResposta()) {
    // PRT-0001 is the protocol every test expects on the stamped rows, and the MENSAGEM text is
    // expected back as FMensagemServidor.
    QString s = "<PROTOCOLORECEBIMENTO>\r\n\"PRT-0001\"\r\n<PTL_EMISSORNFSE>\r\n\"" + o.nfse + "\"\r\n"
                "<MENSAGEM>\r\n\"Declaração recebida\"\r\n";
    // The common sections are appended only with the debit section, so comDebito set to false also
    // leaves out bank, account and company, as the NFSE test's zero counts expect.
    if (o.comDebito) {
        s += "<LANCDEBITOS>\r\n" +
             linhasRow({{"CDT_TIPOCADASTRO", "1"}, {"CDT_NUMERO", o.cdtNumero}, {"LCT_ANODEBITO", "2024"},
                        {"DVD_CODIGO", "10"}, {"LCT_NRPARCELA", "1"}, {"LCT_NRPARCELASUB", "0"},
                        {"LCT_NOSSONUMERO", "000123"}, {"LCT_SITUACAO", "ABERTO"},
                        {"LCT_DTLANCAMENTO", "03/06/2024"}, {"LCT_DTVENCIMENTO", "10/06/2024"},
                        {"LCT_VLRPARCELA", o.vlrParcela}, {"LCT_VLRPAGO", "0,00"}, {"LCT_VLRJUROS", "0,00"},
                        {"LCT_VLRMULTA", "0,00"}, {"LCT_VLRDESCONTO", "0,00"}, {"LCT_ORIGLANC", "DMS"},
                        {"BCO_CODIGO", "1"}, {"CTA_CODIGO", "7"}, {"LCT_IMPRESSO", "N"},
                        {"LCT_BOLETOCODBARRAS", "00191234"}, {"LCT_BOLETOLINHADIG", "0019.1234"},
                        {o.colunaExtra.isEmpty() ? "CTA_CODIGOCEDENTE" : o.colunaExtra, "CED1"}}) +
             "</LANCDEBITOS>\r\n" + secoesComuns(true, o.comEmpresa);
    }
    // Leaving this out gives the incomplete reply that the missing-protocol case expects to be
    // refused whole.
    if (o.comProtocolo) s += secaoProtocolo(o, "PRT-0001");
    QByteArray b = toWin1252(s);
    // A short reply is padded to 1200 bytes plus CRLF: a 900-byte reply gets 300 spaces and ends
    // at 1202 bytes. A reply of 1151 bytes or more is left as it is.
    if (b.size() <= 1150) b += QByteArray(1200 - b.size(), ' ') + "\r\n";
    return b;
}

// MOVRECEBER is not among these, so the receipt-file tests create it only where a stored
// receivable is wanted.
const QStringList kTabelas = {"PARAMETROS", "LANCDEBITOS", "BANCO", "CONTAS", "EMPRESA", "NFANULADA", "NFEMITIDA",
                              "NFRECEBIDA", "DESPESAS", "MOVPLANOCTABC", "DECLARACAOMOV", "DECLARACAOANUAL",
                              "PROTORECEBIQAM", "RELBOLETO"};

class RetornoTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), kTabelas);
        exec("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA) VALUES ('127.0.0.1', " +
             QString::number(servidor.porta()) + ")");
        // The fixture's sent rows are issued note 15 of May 2024, cancelled note 9 and the annual
        // declaration of 2023, all of one taxpayer.
        exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMANO, NFE_QAMMES) "
             "VALUES ('12345678000195', 'A', 15, '2024-05-02', 2024, 5)");
        exec("INSERT INTO NFANULADA (CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF) VALUES ('12345678000195', 'A', 9)");
        exec("INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO) VALUES ('12345678000195', 2023)");
        // Each table is read into a TMemTable shaped by the test dictionary, standing for what the
        // send read before the reply arrived.
        for (auto [t, nome] : {std::pair{&nfe, "NFEMITIDA"}, {&anulada, "NFANULADA"}, {&anual, "DECLARACAOANUAL"}}) {
            *t = DatasetVazio(dicionarioTeste(), nome);
            carrega(*t, QString("SELECT * FROM ") + nome);
        }
        // Slot 0 holds cancelled notes, 1 issued notes and 7 annual declarations. Tests fill slot
        // 2 with received notes, 3 with DESPESAS, 4 with MOVPLANOCTABC and 5 with DECLARACAOMOV.
        ctx.DatasetsBoleto = {&anulada, &nfe, nullptr, nullptr, nullptr, nullptr, nullptr, &anual};
    }
    void exec(const QString &sql) { execSql(db->conn(), sql); }
    void carrega(TMemTable &t, const QString &sql) {
        TQuery q(&db->conn());
        q.SetText(sql);
        q.Open();
        t.CarregaDe(q);
    }
    // Returns "<nenhum>" when there is no row, times as hh:mm:ss and date-times as their date
    // only. Everything else is trimmed, so padded CHAR values compare equal on every engine.
    QString valor(const QString &sql) {
        TQuery q(&db->conn());
        q.SetText(sql);
        q.Open();
        if (q.Eof()) return QString("<nenhum>");
        const QVariant v = q.Field(0);
        if (v.typeId() == QMetaType::QTime) return v.toTime().toString("hh:mm:ss");
        if (v.typeId() == QMetaType::QDateTime) return v.toDate().toString("yyyy-MM-dd");
        return v.toString().trimmed();
    }
    int conta(const QString &tabela) { return valor("SELECT COUNT(*) FROM " + tabela).toInt(); }
    // Another user, on his own connection, saves a change of the note numbered n.
    void outroUsuarioAltera(const QString &tabela, const QString &campoNumero, int n, const QString &campo) {
        // The save goes through TTemplateBD on its own connection, as a user's edit would, and the
        // test fails at once if it is refused.
        auto outra = db->another();
        TTemplateBD b(tabela, outra.get(), &dicionarioTeste());
        ASSERT_TRUE(b.Consultar(campoNumero, n));
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo(campo, 1500.0);
        ASSERT_TRUE(b.Grava().Ok());
    }
    // Both connections are the test database, and replies time out after 2 s.
    CityHallExchange troca() {
        CityHallExchange t(&db->conn(), &db->conn());
        t.TempoRespostaMs = 2000;
        return t;
    }
    void envia(CityHallExchange &t, const QByteArray &resposta, int complementar = 0) {
        envia(t, {ServidorTeste::Acao::Responde, resposta}, complementar);
    }
    void envia(CityHallExchange &t, const ServidorTeste::Passo &passo, int complementar = 0) {
        servidor.roteiro({passo});
        // complementar is passed straight through; the tests give 1 for a complementary
        // declaration of the same month.
        t.GeraArquivoXml("12345678000195", {}, {}, true, QString(), "pw", kTipoDeclaracao, complementar, ctx);
    }

    TempHome home;
    ServidorTeste servidor;
    std::unique_ptr<Fresh> db;
    TMemTable nfe, anulada, anual;
    TContextoEnvio ctx;
};

} // namespace

// A month of many notes: every note sent is stamped, however many there
// are (more than one batch on every engine), and neither a note of the
// taxpayer that was not sent, nor one changed since it was read, nor another
// taxpayer's note of the same number is.
TEST_P(RetornoTest, EveryNoteSentIsStampedAndNoOther) {
    const QString nota = "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMANO, "
                         "NFE_QAMMES) VALUES ('%1', 'A', %2, '2024-05-03', 2024, %3)";
    // The last note sent has a month of its own.
    for (int n = 100; n < 170; ++n) exec(nota.arg("12345678000195").arg(n).arg(n == 169 ? 6 : 5));
    // Notes 100 to 169 plus note 15 make 71 rows read, checked below.
    nfe = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
    carrega(nfe, "SELECT * FROM NFEMITIDA ORDER BY NFE_NUMERONF");
    // Note 170 is recorded after the read, so it was never sent.
    exec(nota.arg("12345678000195").arg(170).arg(5));
    exec(nota.arg("11222333000181").arg(120).arg(5));
    // Note 130 is changed after the read, so it is no longer as sent; this leaves 70 of the 71 to
    // be stamped.
    exec("UPDATE NFEMITIDA SET NFE_QAMMES = 7 WHERE NFE_NUMERONF = 130");
    ASSERT_EQ(nfe.QtLinhas(), 71);
    auto t = troca();
    envia(t, respostaCompleta());
    ASSERT_FALSE(t.FErroEnvio) << t.FStatusEnvio.toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM NFEMITIDA WHERE PTL_PROTOCOLORECEB = 'PRT-0001'"), "70");
    EXPECT_EQ(linhas(db->conn(), "SELECT CAD_CNPJCPF, NFE_NUMERONF FROM NFEMITIDA WHERE PTL_PROTOCOLORECEB IS NULL"
                                 " ORDER BY CAD_CNPJCPF, NFE_NUMERONF"),
              QStringList({"11222333000181|120", "12345678000195|130", "12345678000195|170"}));
}

// The stamp is no other user's change: a user who read the note before it
// and saves a change afterwards keeps what he typed; the note changed after
// the delivery, so it is marked changed and the month is to be sent again.
TEST_P(RetornoTest, ASaveOfANoteReadBeforeTheStampIsStoredAndOutdatesTheDelivery) {
    auto outra = db->another();
    // The other user reads note 15 before the send and types a change he has not saved yet.
    TTemplateBD b("NFEMITIDA", outra.get(), &dicionarioTeste());
    ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 15));
    b.Mestre(0)->SetFStatus(ta_Alterando);
    b.Mestre(0)->SetValueCampo("NFE_VLRTOTAL", 1500.0);
    auto t = troca();
    envia(t, respostaCompleta());
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    // The save comes after the stamp and must still succeed. The expected "." in place of the
    // protocol is the changed-since mark described above the test at 683.
    const TResultadoGravacao r = b.Grava();
    EXPECT_TRUE(r.Ok()) << (r.mensagens.isEmpty() ? QString() : r.mensagens[0].texto).toStdString();
    EXPECT_EQ(linhas(db->conn(), "SELECT PTL_PROTOCOLORECEB, NFE_VLRTOTAL FROM NFEMITIDA").join(' ').toStdString(), ".|1500");
    // An "N" here means the delivery no longer matches the stored month.
    EXPECT_EQ(valor("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "N");
}

// Only the rows the packet carried are stamped: a note saved between the
// send's read and its stamp keeps no protocol, the month is not shown
// transmitted and the status names the note; the protocol row is kept,
// outdated. The other notes are stamped.
TEST_P(RetornoTest, ANoteChangedBetweenTheReadAndTheStampIsNotStamped) {
    // BD_INTREF gives note 16 a row version, which the later save raises.
    exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMANO, NFE_QAMMES, BD_INTREF) "
         "VALUES ('12345678000195', 'A', 16, '2024-05-02', 2024, 5, 3)");
    nfe = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
    carrega(nfe, "SELECT * FROM NFEMITIDA");
    outroUsuarioAltera("NFEMITIDA", "NFE_NUMERONF", 16, "NFE_VLRTOTAL");
    auto t = troca();
    envia(t, respostaCompleta());
    EXPECT_EQ(t.FStatusEnvio, "Não Transmitido - Registro(s) alterado(s) durante o envio: NF Emitida A/16. "
                              "A prefeitura recebeu a versão anterior; transmita o mês novamente.");
    // Note 16 keeps no protocol, while the cancelled note, whose slot was not changed, is still
    // stamped.
    EXPECT_EQ(linhas(db->conn(), "SELECT NFE_NUMERONF, PTL_PROTOCOLORECEB FROM NFEMITIDA ORDER BY NFE_NUMERONF"),
              QStringList({"15|PRT-0001", "16|"}));
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFANULADA"), "PRT-0001");
    EXPECT_EQ(valor("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "N");
}

// A month sent again while its notes hold the former delivery PRT-0000:
// another user's save of a note that changes nothing, between the send's
// read and its stamp, writes nothing, so the note is stamped like the others
// and the month is delivered. A note another program changed meanwhile
// keeps no stamp; the former delivery's receipt row is gone, so it holds the
// "changed since" mark, never a protocol without its receipt row.
TEST_P(RetornoTest, ANoteSavedUnchangedDuringTheSendIsStampedAndNoneKeepsAGoneProtocol) {
    exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMANO, NFE_QAMMES, "
         "NFE_VLRTOTAL, BD_INTREF) VALUES ('12345678000195', 'A', 16, '2024-05-02', 2024, 5, 500, 3)");
    // Every note starts out holding the former delivery PRT-0000, which has its own receipt row.
    exec("UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PRT-0000'");
    exec("INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, PTL_IP, PTL_FORMARECEB, CAD_CNPJCPF, "
         "PTL_QAMANO, PTL_QAMMES, PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_ATUALIZADO) VALUES ('2024-06-01', "
         "'10:00:00', 'PRT-0000', '10.0.0.1', 'INTERNET', '12345678000195', 2024, 5, 'ORIGINAL', 'N', 'S')");
    for (const bool outroPrograma : {false, true}) {
        SCOPED_TRACE(outroPrograma ? "changed by another program" : "saved unchanged");
        nfe = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
        carrega(nfe, "SELECT * FROM NFEMITIDA ORDER BY NFE_NUMERONF");
        auto outra = db->another();
        if (outroPrograma) {
            // Another program changes the value and raises the version itself, without going
            // through TTemplateBD.
            execSql(*outra, "UPDATE NFEMITIDA SET NFE_VLRTOTAL = 7, BD_INTREF = BD_INTREF + 1 WHERE NFE_NUMERONF = 16");
        } else {
            TTemplateBD b("NFEMITIDA", outra.get(), &dicionarioTeste());
            ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 16));
            b.Mestre(0)->SetFStatus(ta_Alterando);
            // 500 is the value already stored, so this save changes nothing.
            b.Mestre(0)->SetValueCampo("NFE_VLRTOTAL", 500.0);
            ASSERT_TRUE(b.Grava().Ok());
        }
        auto t = troca();
        envia(t, respostaCompleta());
        const QString outraNota = outroPrograma ? "16|." : "16|PRT-0001";
        EXPECT_EQ(linhas(db->conn(), "SELECT NFE_NUMERONF, PTL_PROTOCOLORECEB FROM NFEMITIDA ORDER BY NFE_NUMERONF"),
                  QStringList({"15|PRT-0001", outraNota}));
        // Only the new protocol row is left in either pass; it is outdated only when note 16 was
        // really changed.
        EXPECT_EQ(linhas(db->conn(), "SELECT PTL_PROTOCOLORECEB, PTL_ATUALIZADO FROM PROTORECEBIQAM"),
                  QStringList{outroPrograma ? "PRT-0001|N" : "PRT-0001|S"});
        EXPECT_EQ(t.FStatusEnvio.toStdString(), outroPrograma ? "Não Transmitido - Registro(s) alterado(s) durante o envio: NF Emitida "
                                                  "A/16. A prefeitura recebeu a versão anterior; transmita o mês novamente."
                                                : "Transmitido");
        // Puts back the former delivery so the second pass starts from the same state as the
        // first.
        exec("UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PRT-0000'");
        exec("UPDATE PROTORECEBIQAM SET PTL_PROTOCOLORECEB = 'PRT-0000', PTL_ATUALIZADO = 'S'");
    }
}

// Received notes: a note is its series, number and issuer; only the ones
// carried, as read, are stamped.
TEST_P(RetornoTest, OnlyTheReceivedNotesCarriedAsReadAreStamped) {
    // The received notes get version 0, and a received note is told apart by its issuer as well as
    // its series and number.
    const QString nota = "INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, "
                         "BD_INTREF) VALUES ('12345678000195', 'B', %1, '2024-05-02', '%2', 0)";
    exec(nota.arg(1).arg("11222333000181"));
    exec(nota.arg(2).arg("11222333000181"));
    TMemTable recebidas = DatasetVazio(dicionarioTeste(), "NFRECEBIDA");
    carrega(recebidas, "SELECT * FROM NFRECEBIDA ORDER BY NFR_NUMERONF");
    // Slot 2 of the datasets is the received notes.
    ctx.DatasetsBoleto[2] = &recebidas;
    // Another issuer's note of the same series and number, recorded after the read.
    exec(nota.arg(1).arg("99888777000166"));
    outroUsuarioAltera("NFRECEBIDA", "NFR_NUMERONF", 2, "NFR_VLRTOTAL");
    auto t = troca();
    envia(t, respostaCompleta());
    EXPECT_TRUE(t.FStatusEnvio.contains("NF Recebida B/2")) << t.FStatusEnvio.toStdString();
    // Note 1 from the second issuer was never read and note 2 changed after the read; only the
    // first issuer's note 1 gets the protocol.
    EXPECT_EQ(linhas(db->conn(), "SELECT NFR_NUMERONF, PDT_CNPJCPF, PTL_PROTOCOLORECEB FROM NFRECEBIDA"
                                 " ORDER BY NFR_NUMERONF, PDT_CNPJCPF"),
              QStringList({"1|11222333000181|PRT-0001", "1|99888777000166|", "2|11222333000181|"}));
}

// The registers without a row version are stamped as the send read them:
// one changed on another connection between the read and the stamp (a
// value, a float by a cent, another send's stamp) keeps its protocol, is
// named in the status, and the protocol row is kept outdated; the other row
// of the same register, as read, is stamped.
TEST_P(RetornoTest, ARegisterChangedBetweenTheReadAndTheStampIsNotStamped) {
    // Each case fills one table's slot with rows read, then a change on the other connection
    // alters exactly one of them before the stamp.
    struct Caso {
        const char *tabela;
        int posicao;   // in the reply's datasets
        QStringList linhas;
        const char *mudanca;
        QString rotulo;
    };
    const QString cnpj = "'12345678000195'";
    // The changes cover a new value, a float moved by one cent (100.25 to 100.26) and another
    // send's stamp on the annual row of 2023, while its 2022 row stays as read.
    const QList<Caso> casos = {
        {"DESPESAS", 3,
         {"INSERT INTO DESPESAS (CAD_CNPJCPF, DCT_ANO, DCT_MES, DCT_VLRAGUA) VALUES (" + cnpj + ", 2024, 4, 10.5)",
          "INSERT INTO DESPESAS (CAD_CNPJCPF, DCT_ANO, DCT_MES, DCT_VLRAGUA) VALUES (" + cnpj + ", 2024, 5, 10.5)"},
         "UPDATE DESPESAS SET DCT_VLRENERGELETRICA = 3 WHERE DCT_MES = 5", "Despesas 05/2024"},
        {"MOVPLANOCTABC", 4,
         {"INSERT INTO MOVPLANOCTABC (CAD_CNPJCPF, MBC_ANO, MBC_MES, PBC_CONTA, MBC_VLRRECEITA) VALUES (" + cnpj +
              ", 2024, 5, '1.1', 100.25)",
          "INSERT INTO MOVPLANOCTABC (CAD_CNPJCPF, MBC_ANO, MBC_MES, PBC_CONTA, MBC_VLRRECEITA) VALUES (" + cnpj +
              ", 2024, 5, '1.2', 100.25)"},
         "UPDATE MOVPLANOCTABC SET MBC_VLRRECEITA = 100.26 WHERE PBC_CONTA = '1.2'", "Plano de contas 1.2 05/2024"},
        {"DECLARACAOMOV", 5,
         {"INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS) VALUES (" +
              cnpj + ", 2024, 4, 'S', 'N')",
          "INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS) VALUES (" +
              cnpj + ", 2024, 5, 'S', 'N')"},
         "UPDATE DECLARACAOMOV SET DCM_SEMMOVTOMADOS = 'S' WHERE DCM_MES = 5", "Declaração sem movimento 05/2024"},
        {"DECLARACAOANUAL", 7,
         {"INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA) VALUES (" + cnpj + ", 2022, 5000)"},
         "UPDATE DECLARACAOANUAL SET PTL_PROTOCOLORECEB = 'PRT-0000' WHERE DEA_ANO = 2023", "Informações anuais 2023"},
    };
    auto outra = db->another();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela);
        for (const QString &l : c.linhas) exec(l);
        TMemTable lida = DatasetVazio(dicionarioTeste(), c.tabela);
        carrega(lida, QString("SELECT * FROM ") + c.tabela);
        // All slots are cleared, so each send carries only the case's table.
        ctx.DatasetsBoleto = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        ctx.DatasetsBoleto[c.posicao] = &lida;
        execSql(*outra, c.mudanca);
        auto t = troca();
        envia(t, respostaCompleta());
        EXPECT_EQ(t.FStatusEnvio, "Não Transmitido - Registro(s) alterado(s) durante o envio: " + c.rotulo +
                                      ". A prefeitura recebeu a versão anterior; transmita o mês novamente.");
        // Exactly one row of the table holds the new protocol: the one not changed.
        EXPECT_EQ(valor(QString("SELECT COUNT(*) FROM ") + c.tabela + " WHERE PTL_PROTOCOLORECEB = 'PRT-0001'"), "1");
        EXPECT_EQ(valor("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "N");
    }
    // The annual row of 2023 keeps the stamp the other connection gave it.
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOANUAL WHERE DEA_ANO = 2023"), "PRT-0000");
}

// A save over a register row the send stamped after it was loaded is
// stored, the stamp taken: the row changed after its delivery, which is
// outdated.
TEST_P(RetornoTest, ASaveOfARegisterReadBeforeTheStampIsStoredAndOutdatesTheDelivery) {
    exec("INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS) "
         "VALUES ('12345678000195', 2024, 5, 'S', 'N')");
    TMemTable declaracao = DatasetVazio(dicionarioTeste(), "DECLARACAOMOV");
    carrega(declaracao, "SELECT * FROM DECLARACAOMOV");
    // The declaration of May 2024 is sent from slot 5; the fixture's annual row of 2023 goes along
    // in slot 7.
    ctx.DatasetsBoleto[5] = &declaracao;
    struct Caso {
        const char *tabela, *chave;
        int valorChave;
        const char *coluna;
        QVariant novo;
        const char *consulta, *esperado;
    };
    const QList<Caso> casos = {
        {"DECLARACAOMOV", "DCM_MES", 5, "DCM_SEMMOVTOMADOS", "S",
         "SELECT PTL_PROTOCOLORECEB, DCM_SEMMOVTOMADOS FROM DECLARACAOMOV", ".|S"},
        {"DECLARACAOANUAL", "DEA_ANO", 2023, "DEA_VLRRECEITA", 1500.0,
         "SELECT PTL_PROTOCOLORECEB, DEA_VLRRECEITA FROM DECLARACAOANUAL", ".|1500"},
    };
    auto outra = db->another();
    // Both records are read on another connection before the send and stay open across it, so
    // their saves happen after the stamp.
    std::vector<std::unique_ptr<TTemplateBD>> abertos;
    for (const Caso &c : casos) {
        abertos.push_back(std::make_unique<TTemplateBD>(c.tabela, outra.get(), &dicionarioTeste()));
        ASSERT_TRUE(abertos.back()->Consultar(c.chave, c.valorChave));
    }
    auto t = troca();
    envia(t, respostaCompleta());
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    for (size_t i = 0; i < abertos.size(); ++i) {
        const Caso &c = casos[int(i)];
        SCOPED_TRACE(c.tabela);
        TTemplateBD &b = *abertos[i];
        // Each save is made after the stamp and is expected to succeed, clearing the protocol to
        // the changed mark and keeping the new value.
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo(c.coluna, c.novo);
        const TResultadoGravacao r = b.Grava();
        EXPECT_TRUE(r.Ok()) << (r.mensagens.isEmpty() ? QString() : r.mensagens[0].texto).toStdString();
        EXPECT_EQ(linhas(db->conn(), c.consulta).join(' ').toStdString(), c.esperado);
    }
    EXPECT_EQ(valor("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "N");
}

TEST_P(RetornoTest, OnlineReplyIsStoredAndARepeatReplacesIt) {
    auto t = troca();
    envia(t, respostaCompleta());
    ASSERT_FALSE(t.FErroEnvio) << t.FStatusEnvio.toStdString();
    EXPECT_EQ(t.FStatusEnvio, "Transmitido");
    EXPECT_EQ(t.FMensagemServidor, "Declaração recebida");
    EXPECT_EQ(conta("LANCDEBITOS"), 1);
    EXPECT_DOUBLE_EQ(valor("SELECT LCT_VLRPARCELA FROM LANCDEBITOS").toDouble(), 1234.56);
    EXPECT_EQ(valor("SELECT LCT_DTVENCIMENTO FROM LANCDEBITOS"), "2024-06-10");
    // The debit's bank code is read from the debit section's own "1"; the bank itself came in as
    // "001" and is found below under code 1.
    EXPECT_EQ(valor("SELECT BCO_CODIGO FROM LANCDEBITOS"), "1");
    EXPECT_EQ(valor("SELECT BCO_DESCRICAO FROM BANCO WHERE BCO_CODIGO = 1"), "Banco do Brasil");
    // Section dates are day/month/year, so 01/02/2020 is the 1st of February.
    EXPECT_EQ(valor("SELECT CTA_DTABERTURA FROM CONTAS WHERE CTA_CODIGO = 7"), "2020-02-01");
    EXPECT_EQ(valor("SELECT EMP_RAZAOSOC FROM EMPRESA"), "Prefeitura Municipal");
    EXPECT_EQ(valor("SELECT EMP_FAX FROM EMPRESA"), "");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "PRT-0001");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFANULADA"), "PRT-0001");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOANUAL"), "PRT-0001");
    EXPECT_EQ(valor("SELECT PTL_TIPOPROTOCOLO FROM PROTORECEBIQAM"), "ORIGINAL");
    EXPECT_EQ(valor("SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM"), "S");
    EXPECT_EQ(valor("SELECT PTL_HORA FROM PROTORECEBIQAM"), "14:35:10");

    OpcoesResposta o;
    o.vlrParcela = "2.000,10";
    // A second reply for the same month must replace the first one's rows, not add to them: every
    // count stays 1 and the amount becomes the new one.
    envia(t, respostaCompleta(o));
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    EXPECT_EQ(conta("LANCDEBITOS"), 1);
    EXPECT_DOUBLE_EQ(valor("SELECT LCT_VLRPARCELA FROM LANCDEBITOS").toDouble(), 2000.10);
    EXPECT_EQ(conta("BANCO"), 1);
    EXPECT_EQ(conta("CONTAS"), 1);
    EXPECT_EQ(conta("EMPRESA"), 1);
    EXPECT_EQ(conta("PROTORECEBIQAM"), 1);
    EXPECT_EQ(valor("SELECT PTL_TIPOPROTOCOLO FROM PROTORECEBIQAM"), "OFICIAL");

    // A complementary declaration of the same month keeps its own row.
    o.complementar = "S";
    // The complementary declaration is sent with the flag set in both the reply and the call.
    envia(t, respostaCompleta(o), 1);
    EXPECT_EQ(conta("PROTORECEBIQAM"), 2);
    EXPECT_EQ(valor("SELECT PTL_TIPOPROTOCOLO FROM PROTORECEBIQAM WHERE PTL_COMPLEMENTAR = 'S'"), "ORIGINAL");
    EXPECT_EQ(valor("SELECT PTL_TIPOPROTOCOLO FROM PROTORECEBIQAM WHERE PTL_COMPLEMENTAR = 'N'"), "OFICIAL");
}

TEST_P(RetornoTest, NfseIssuerKeepsIssuedNotesUnstampedAndNoDebitSectionWritesNoDebit) {
    OpcoesResposta o;
    o.nfse = "S";
    o.comDebito = false;
    auto t = troca();
    envia(t, respostaCompleta(o));
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    // With the NFSE flag set, issued and cancelled notes stay unstamped while the annual
    // declaration is still stamped.
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFANULADA"), "");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOANUAL"), "PRT-0001");
    EXPECT_EQ(valor("SELECT PTL_EMISSORNFSE FROM PROTORECEBIQAM"), "S");
    EXPECT_EQ(conta("LANCDEBITOS") + conta("BANCO") + conta("CONTAS") + conta("EMPRESA"), 0);
    // A month with nothing due has no slip: no error is logged for it.
    EXPECT_FALSE(QFile::exists(home.path() + "/LOG/LOGERROS" + QDate::currentDate().toString("yyyyMM") + ".TXT"));
}

TEST_P(RetornoTest, ProtocolTimeIsReadAsLenientlyAsItsDate) {
    OpcoesResposta o;
    // Day and month without leading zeros, and a one-digit hour, must still be stored as
    // 2024-06-05 and 09:05:07.
    o.dataProtocolo = "5/6/2024";
    o.horaProtocolo = "9:05:07";
    auto t = troca();
    envia(t, respostaCompleta(o));
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    EXPECT_EQ(valor("SELECT PTL_DATA FROM PROTORECEBIQAM"), "2024-06-05");
    EXPECT_EQ(valor("SELECT PTL_HORA FROM PROTORECEBIQAM"), "09:05:07");
}

TEST_P(RetornoTest, AMissingSectionIsSkippedAndLoggedButAMissingProtocolIsAnIncompleteReply) {
    // A company already stored must survive a reply that leaves out the EMPRESA section.
    exec("INSERT INTO EMPRESA (EMP_CODIGO, EMP_RAZAOSOC) VALUES (1, 'Prefeitura Antiga')");
    OpcoesResposta o;
    o.comEmpresa = false;
    auto t = troca();
    envia(t, respostaCompleta(o));
    ASSERT_EQ(t.FStatusEnvio, "Transmitido");
    EXPECT_EQ(conta("LANCDEBITOS"), 1);
    EXPECT_EQ(conta("CONTAS"), 1);
    EXPECT_EQ(valor("SELECT EMP_RAZAOSOC FROM EMPRESA"), "Prefeitura Antiga");
    EXPECT_EQ(conta("PROTORECEBIQAM"), 1);
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "PRT-0001");
    // The error log is named after the current month, so the file name is built from today's date.
    QFile log(home.path() + "/LOG/LOGERROS" + QDate::currentDate().toString("yyyyMM") + ".TXT");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(texto.contains("Retorno sem a seção <EMPRESA>: empresa mantida.")) << texto.toStdString();

    // Without its protocol section the reply is incomplete: nothing of it is kept.
    exec("DELETE FROM PROTORECEBIQAM");
    exec("DELETE FROM LANCDEBITOS");
    exec("UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = NULL");
    o.comProtocolo = false;
    envia(t, respostaCompleta(o));
    EXPECT_TRUE(t.FErroEnvio);
    // The status is expected exactly as envio::ProtocoloNaoGravado builds it from the protocol and
    // the reason.
    EXPECT_EQ(t.FStatusEnvio, envio::ProtocoloNaoGravado("PRT-0001", "Resposta do servidor incompleta: sem a seção "
                                                                     "<PROTORECEBIQAM>; nada foi gravado e o mês continua a transmitir"));
    // Debits, whose section was present, are not kept either, so the whole reply was refused, not
    // just the protocol.
    EXPECT_EQ(conta("PROTORECEBIQAM") + conta("LANCDEBITOS"), 0);
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "");
}

TEST_P(RetornoTest, AFailedImportLeavesNothingInTheTaxpayersTransaction) {
    struct Caso { const char *nome; OpcoesResposta o; const char *texto; };
    // Each option spoils a single value of an otherwise valid reply, one case each.
    OpcoesResposta cnpj, fracao, coluna, data, hora, nan, infinito, enorme;
    cnpj.cdtNumero = "12345678000195";      // does not fit LANCDEBITOS.CDT_NUMERO (integer)
    fracao.cdtNumero = "4455,5";           // a key is read as an integer, never rounded
    coluna.colunaExtra = "LCT_X=1 OR 1";     // not a column of the table
    // February has no 31st, and minute 60 does not exist.
    data.dataProtocolo = "31/02/2024";
    hora.horaProtocolo = "9:60:00";
    nan.vlrParcela = "NaN";
    infinito.vlrParcela = "-inf";
    enorme.vlrParcela = "1e300";   // finite, but no amount column holds it
    const QList<Caso> casos = {{"cnpj", cnpj, "não cabe na"},
                               {"fracao", fracao, "não é um inteiro válido para a chave CDT_NUMERO"},
                               {"coluna", coluna, "desconhecida na tabela LANCDEBITOS"},
                               {"data", data, "não é uma data válida"},
                               {"hora", hora, "não é uma hora válida"},
                               {"nan", nan, "linha LCT_VLRPARCELA: 'NaN' não é um valor numérico válido."},
                               {"infinito", infinito, "linha LCT_VLRPARCELA: '-inf' não é um valor numérico válido."},
                               {"enorme", enorme, "linha LCT_VLRPARCELA: '1e300' não é um valor numérico válido."}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto t = troca();
        db->conn().StartTransaction();   // the send loop's transaction of this taxpayer
        envia(t, respostaCompleta(c.o));
        // The failed import leaves the caller's transaction open. Since everything is zero after
        // the commit, nothing of the failed import was written inside it.
        EXPECT_TRUE(db->conn().InTransaction());
        db->conn().Commit();
        EXPECT_TRUE(t.FErroEnvio);
        // Every status starts by saying the city hall received the declaration with its protocol,
        // and goes on to the case's own reason.
        EXPECT_TRUE(t.FStatusEnvio.startsWith("Não Transmitido - A prefeitura recebeu a declaração (protocolo PRT-0001)"))
            << t.FStatusEnvio.toStdString();
        EXPECT_TRUE(t.FStatusEnvio.contains(QString::fromUtf8(c.texto))) << t.FStatusEnvio.toStdString();
        EXPECT_EQ(conta("LANCDEBITOS") + conta("BANCO") + conta("EMPRESA") + conta("PROTORECEBIQAM"), 0);
        EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "");
    }
}

namespace {

// A receipt file: the declaration packet with the server's sections.
QByteArray arquivoRecibo(const TMemTable &nfe, bool comProtocolo = true, const QString &dataConta = "01/02/2020",
                         bool comRecebivel = true, const QString &valorRecebivel = "1.234,56") {
    TContextoEnvio c;
    c.Mes = 5;
    c.Ano = 2024;
    c.Versao = "1.0.0.0";
    // Builds the declaration packet of May 2024 with the issued notes in slot 1; p holds its
    // lines, so indexOf finds a line only as an exact match.
    QStringList p = GeraPacote(kTipoDeclaracao, "12345678000195", "", 0, {nullptr, &nfe}, {"NFANULADA", "NFEMITIDA"}, c);
    const int fim = p.indexOf(" </FIELDS>");
    // The protocol fields go in just before the line " </FIELDS>".
    p.insert(fim, "<PROTOCOLORECEBIMENTO>\r\n\"PRT-ARQ\"\r\n</PROTOCOLORECEBIMENTO>\r\n"
                  "<PTL_EMISSORNFSE>\r\n\"N\"\r\n</PTL_EMISSORNFSE>");
    QString s = "<MOVRECEBER>\r\n" +
                linhasRow({{"MRC_CODIGO", "501"}, {"CDT_TIPOCADASTRO", "1"}, {"CDT_NUMERO", "4455"}, {"MRC_ANO", "2024"},
                           {"DVD_CODIGO", "10"}, {"MRC_PARCELA", "1"}, {"MRC_DTLANCAMENTO", "03/06/2024"},
                           {"MRC_DTVENCIMENTO", "10/06/2024"}, {"MRC_VALOR", valorRecebivel}, {"MRC_SITUACAO", "ABERTO"},
                           {"BCO_CODIGO", "1"}, {"CTA_CODIGO", "7"}, {"MRC_NOSSONUMERO", "000123"},
                           {"MRC_LINHADIG", "0019 & 1234"}}) +
                "</MOVRECEBER>\r\n";
    // Without the receivable, the file starts straight with the common sections.
    if (!comRecebivel) s.clear();
    // The file form of the common sections; dataConta lets a test put in an invalid account
    // opening date.
    s += QString(secoesComuns(false)).replace("01/02/2020", dataConta);
    // The template value spans two lines with a trailing CRLF; the stored template is expected
    // without the final line break.
    s += "<LAYOUTBOLETO>\r\n<ROW RLB_DESCRICAO=\"Boleto ISS\"/>\r\n<ROW RLB_TEMPLATE=\"linha 1\r\nlinha 2\r\n\"/>\r\n"
         "</LAYOUTBOLETO>\r\n";
    if (comProtocolo) s += secaoProtocolo(OpcoesResposta(), "PRT-ARQ");
    // The server's sections go in before "</DATAPACKET>" as a single entry, so they keep their own
    // CRLFs.
    p.insert(p.indexOf("</DATAPACKET>"), s.trimmed());
    return toWin1252(p.join("\r\n") + "\r\n");
}

} // namespace

TEST_P(RetornoTest, ReceiptFileReadTwiceMarksTheFirstProtocolRectified) {
    exec("CREATE TABLE MOVRECEBER (MRC_CODIGO INTEGER, CDT_TIPOCADASTRO INTEGER, CDT_NUMERO INTEGER, MRC_ANO INTEGER, "
         "DVD_CODIGO INTEGER, MRC_PARCELA INTEGER, MRC_DTLANCAMENTO DATE, MRC_DTVENCIMENTO DATE, "
         "MRC_VALOR DOUBLE PRECISION, MRC_SITUACAO VARCHAR(15), BCO_CODIGO INTEGER, CTA_CODIGO INTEGER, "
         "MRC_NOSSONUMERO VARCHAR(20), MRC_LINHADIG VARCHAR(60))");
    QTemporaryDir dir;
    const QString arq = dir.filePath("RECIBO.XML");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(arquivoRecibo(nfe));
    f.close();
    QStringList memo;
    auto log = [&](const QString &l) { memo << l; };
    // The same file is read twice, so the second read meets the protocol the first one stored.
    ProcessaArquivoRetorno(arq, &db->conn(), log);
    ProcessaArquivoRetorno(arq, &db->conn(), log);
    EXPECT_FALSE(db->conn().InTransaction());
    // Two protocol rows remain: the first is marked RETIFICADO and the second is OFICIAL.
    EXPECT_EQ(conta("PROTORECEBIQAM"), 2);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_TIPOPROTOCOLO = 'RETIFICADO'"), "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_TIPOPROTOCOLO = 'OFICIAL'"), "1");
    // The receivable, bank, account, layout and company appear once each after two reads, so a
    // repeat replaces them rather than adding more.
    EXPECT_EQ(conta("MOVRECEBER"), 1);
    EXPECT_DOUBLE_EQ(valor("SELECT MRC_VALOR FROM MOVRECEBER").toDouble(), 1234.56);
    // The "&" in the receivable's digit line must come back as it was written.
    EXPECT_EQ(valor("SELECT MRC_LINHADIG FROM MOVRECEBER"), "0019 & 1234");
    EXPECT_EQ(conta("BANCO"), 1);
    EXPECT_EQ(conta("CONTAS"), 1);
    EXPECT_EQ(conta("RELBOLETO"), 1);
    EXPECT_EQ(valor("SELECT RLB_TEMPLATE FROM RELBOLETO"), "linha 1\r\nlinha 2");
    EXPECT_EQ(conta("EMPRESA"), 1);
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "PRT-ARQ");
    // These log lines are expected word for word, including their spelling.
    EXPECT_TRUE(memo.contains("Inscricão do Contribuinte = 12345678000195")) << memo.join('\n').toStdString();
    EXPECT_TRUE(memo.contains("Protocolo de recebebimento = PRT-ARQ"));
    EXPECT_TRUE(memo.first().endsWith(" ------- Ínicio do processo VARDO MENSAL -------"));
}

TEST_P(RetornoTest, ReceiptFileWithoutAReceivableGoesStraightToTheStamps) {
    QTemporaryDir dir;
    const QString arq = dir.filePath("RECIBO.XML");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(arquivoRecibo(nfe, true, "01/02/2020", false));
    f.close();
    ProcessaArquivoRetorno(arq, &db->conn(), {});
    // With no receivable, none of the common sections is stored, but the notes and the protocol
    // row still get PRT-ARQ.
    EXPECT_EQ(conta("BANCO") + conta("CONTAS") + conta("RELBOLETO") + conta("EMPRESA"), 0);
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "PRT-ARQ");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM PROTORECEBIQAM"), "PRT-ARQ");
}

TEST_P(RetornoTest, ReceiptFileWithoutProtocolOrWithBadValues) {
    QTemporaryDir dir;
    auto grava = [&](const QString &nome, const QByteArray &b) {
        QFile f(dir.filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return f.fileName();
    };
    QStringList memo;
    auto log = [&](const QString &l) { memo << l; };
    // No MOVRECEBER table here: the receivable is left out and said so.
    ProcessaArquivoRetorno(grava("a.xml", arquivoRecibo(nfe, false)), &db->conn(), log);
    EXPECT_TRUE(memo.contains("ERRO: Arquivo não foi validado pela prefeitura!"));
    EXPECT_TRUE(memo.contains("Tabela MOVRECEBER não existe no banco: recebível não gravado."));
    EXPECT_EQ(conta("PROTORECEBIQAM"), 0);
    EXPECT_EQ(conta("BANCO"), 1);

    exec("DELETE FROM BANCO");
    // An invalid account opening date throws Exception. No transaction is left open and nothing of
    // the file is kept.
    EXPECT_THROW(ProcessaArquivoRetorno(grava("b.xml", arquivoRecibo(nfe, true, "99/99/2020")), &db->conn(), log), Exception);
    EXPECT_FALSE(db->conn().InTransaction());
    EXPECT_EQ(conta("BANCO") + conta("PROTORECEBIQAM"), 0);

    QByteArray mal = arquivoRecibo(nfe);
    // A "<" inside an attribute value makes the file invalid XML, which is refused with a message
    // that starts by naming the line.
    mal.replace("</ROWDATA>", "<ROW A=\"<\"/></ROWDATA>");
    try {
        ProcessaArquivoRetorno(grava("c.xml", mal), &db->conn(), log);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("Arquivo recebido inválido: XML inválido na linha")) << e.Message().toStdString();
    }
    EXPECT_EQ(conta("BANCO"), 0);
}

// A receivable whose amount is not a number, infinite or past any amount
// column: the whole file is refused naming its line, nothing of it stored.
TEST_P(RetornoTest, ReceiptFileWithANonFiniteOrHugeAmountIsRefusedWhole) {
    exec("CREATE TABLE MOVRECEBER (MRC_CODIGO INTEGER, CDT_TIPOCADASTRO INTEGER, CDT_NUMERO INTEGER, MRC_ANO INTEGER, "
         "DVD_CODIGO INTEGER, MRC_PARCELA INTEGER, MRC_DTLANCAMENTO DATE, MRC_DTVENCIMENTO DATE, "
         "MRC_VALOR DOUBLE PRECISION, MRC_SITUACAO VARCHAR(15), BCO_CODIGO INTEGER, CTA_CODIGO INTEGER, "
         "MRC_NOSSONUMERO VARCHAR(20), MRC_LINHADIG VARCHAR(60))");
    QTemporaryDir dir;
    // Each bad amount is written into the receivable in turn, reusing the same file name.
    for (const char *ruim : {"NaN", "inf", "-Infinity", "1e300"}) {
        SCOPED_TRACE(ruim);
        const QString arq = dir.filePath("RECIBO.XML");
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(arquivoRecibo(nfe, true, "01/02/2020", true, QString::fromUtf8(ruim)));
        f.close();
        try {
            ProcessaArquivoRetorno(arq, &db->conn(), {});
            ADD_FAILURE() << "processado";
        } catch (const Exception &e) {
            // The message names the section and the column and quotes the value exactly as
            // written.
            EXPECT_EQ(e.Message().toStdString(),
                      QString("Seção <MOVRECEBER>, linha MRC_VALOR: '%1' não é um valor numérico válido.")
                          .arg(QString::fromUtf8(ruim))
                          .toStdString());
        }
        EXPECT_FALSE(db->conn().InTransaction());
        EXPECT_EQ(conta("MOVRECEBER") + conta("BANCO") + conta("PROTORECEBIQAM"), 0);
        // The issued note stays unstamped, so a refused file stamps nothing either.
        EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RetornoTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

namespace {
// The network does not depend on the engine: one is enough.
class TrocaLentaTest : public RetornoTest {};
} // namespace

TEST_P(TrocaLentaTest, AReplyThatKeepsComingIsImportedAndOneThatStopsOrIsCancelledLeavesNothing) {
    using A = ServidorTeste::Acao;
    const QByteArray r = respostaCompleta();
    const int pedaco = int(r.size() / 15) + 1;   // 16 pieces 200 ms apart: about 3 s
    std::atomic<bool> cancelar{false};
    auto t = troca();
    // The timeout of 1 s is shorter than the whole trickled reply but longer than its 200 ms gaps.
    // The trickled case must still succeed, while the stopped one, silent for 1500 ms, times out.
    t.TempoRespostaMs = 1000;
    // The exchange polls this flag; the cancelled case sets it 500 ms in.
    t.Cancelamento = &cancelar;

    struct Caso { const char *nome; ServidorTeste::Passo passo; int cancelaEmMs; const char *status; };
    // Each step's numbers are the bytes sent and the pause in milliseconds: half the reply then a
    // 1500 ms stall, or pieces of pedaco bytes 200 ms apart.
    const QList<Caso> casos = {
        {"parada no meio", {A::Trava, r, int(r.size() / 2), 1500}, 0,
         "Problemas no arquivo [tempo esgotado aguardando a resposta do servidor (resposta: "},
        {"cancelada", {A::Goteja, r, pedaco, 200}, 500, "Problemas no arquivo [troca com o servidor cancelada pelo usuário]"},
        {"gotejada", {A::Goteja, r, pedaco, 200}, 0, "Transmitido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        cancelar = false;
        if (c.cancelaEmMs) QTimer::singleShot(c.cancelaEmMs, [&] { cancelar = true; });
        QElapsedTimer relogio;
        relogio.start();
        db->conn().StartTransaction();   // the send loop's transaction of this taxpayer
        envia(t, c.passo);
        db->conn().Commit();
        EXPECT_TRUE(t.FStatusEnvio.startsWith(QString::fromUtf8(c.status))) << t.FStatusEnvio.toStdString();
        // A cancel must end the exchange within 1 s of the flag being set.
        if (c.cancelaEmMs) { EXPECT_LT(relogio.elapsed(), c.cancelaEmMs + 1000); }
        const bool importou = QString::fromUtf8(c.status) == "Transmitido";
        EXPECT_EQ(t.FErroEnvio, !importou);
        // 2 means one debit row plus one protocol row; a timeout or a cancel leaves neither, even
        // though the transaction is committed.
        EXPECT_EQ(conta("LANCDEBITOS") + conta("PROTORECEBIQAM"), importou ? 2 : 0);
        EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA"), importou ? "PRT-0001" : "");
    }
}

// Only Firebird runs these cases.
INSTANTIATE_TEST_SUITE_P(Firebird, TrocaLentaTest, ::testing::Values(Engine::Firebird),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

TEST(Secoes, ColumnLineRule) {
    struct Caso { QString linha, nome, valor; };
    // A comma in the value comes back as a dot. The value runs to the last quote before "/>", so
    // quotes inside it are kept, and spaces around the line are ignored.
    const QList<Caso> casos = {
        {"<ROW LCT_VLRPARCELA=\"1.234,56\"/>", "LCT_VLRPARCELA", "1.234.56"},
        {"   <ROW A=\"x=\"y\"/>  ", "A", "x=\"y"},
        {"<ROW B=\"\"/>", "B", ""},
    };
    for (const Caso &c : casos) {
        QString n, v;
        secoes::linhaColuna(c.linha, &n, &v);
        EXPECT_EQ(n, c.nome);
        EXPECT_EQ(v, c.valor);
    }
    QString n, v;
    // A line without "=", an unquoted value, a line that is not a ROW, and an empty line are all
    // refused.
    for (const char *ruim : {"<ROW SEMIGUAL/>", "<ROW A=1/>", "<R=\"", ""})
        EXPECT_THROW(secoes::linhaColuna(QString::fromUtf8(ruim), &n, &v), Exception) << ruim;
    EXPECT_EQ(secoes::valorNome("<ROW BCO_DESCRICAO=\"Banco do Brasil\"/>"), "Banco do Brasil");
    EXPECT_DOUBLE_EQ(secoes::numero("1.234.567.89"), 1234567.89);
    EXPECT_THROW(secoes::numero("abc"), Exception);
    // Finite and within an amount column, or refused.
    for (const char *ruim : {"NaN", "nan", "inf", "-inf", "Infinity", "1e300", "1000000000000000"})
        EXPECT_THROW(secoes::numero(QString::fromUtf8(ruim)), Exception) << ruim;
    // Fifteen nines is accepted and 1 followed by fifteen zeros is refused, so the amount limit
    // lies between the two.
    EXPECT_DOUBLE_EQ(secoes::numero("999999999999999"), 999999999999999.0);
    // A section's date with or without its time; a time there must still be one.
    EXPECT_EQ(secoes::data("01/02/2020"), QDate(2020, 2, 1));
    // Spaces around the value, a time after the date and a two-digit year are accepted: " 1/2/20
    // 23:59:59 " reads as the 1st of February 2020.
    EXPECT_EQ(secoes::data(" 1/2/20 23:59:59 "), QDate(2020, 2, 1));
    // February 31st, hour 24, the year-first form and an empty value are refused.
    for (const char *ruim : {"31/02/2024", "01/02/2020 24:00", "2020-02-01", ""})
        EXPECT_THROW(secoes::data(QString::fromUtf8(ruim)), Exception) << ruim;
    QStringList nomes, valores;
    // Returns false when the first line is not the section asked for, and throws when the section
    // is there but its column A is refused.
    EXPECT_FALSE(secoes::colunasSecao({"<X>", "<ROW A=\"1\"/>"}, "LANCDEBITOS", &nomes, &valores));
    EXPECT_THROW(secoes::colunasSecao({"<LANCDEBITOS>", "<ROW A=\"1\"/>"}, "LANCDEBITOS", &nomes, &valores), Exception);
}
