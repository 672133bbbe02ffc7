/*
 * Tests the monthly declaration send. It covers the month-state query, the pure rules in namespace
 * envio, the note validators, and, through the EnvioBase fixture, the full EnviaContribuinte path.
 * That path runs a registration check against the server, prepares the month's packet, sends it,
 * and stamps the returned protocol on the sent rows. Helpers such as declaracao, emitida,
 * itemEmitida and limpaMes write the month's rows. servidor scripts one reply per request, and p
 * captures prompts and answers. Tests check the packet text, the rows and protocols left behind,
 * that no transaction stays open, and that a cancel or a bad reply stores nothing.
 */
#include "envioteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/estadoenvio.h"
#include "exchange/leitorpacote.h"
#include "exchange/preparaenvio.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace testdb;

using namespace envioteste;
using EnvioTest = EnvioBase;

TEST_P(EnvioTest, MonthStatesAndMovementFlags) {
    // An EFM register row for the CNPJ whose notes, at the end of this test, must not count toward
    // a month.
    exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('22333444000155', 'EFM', 'X')");
    struct Caso {
        const char *nome;
        std::function<void()> prepara;
        bool complementar;
        int estado;
        QString flags;   // emitida, recebida, sem prestados, sem tomados
    };
    // A received note dated 31 March 2024 for the taxpayer, issued by the partner and carrying the
    // given protocol text.
    auto recebida = [&](const QString &protocolo) {
        exec("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, NFR_COMPLEMENTAR,"
             " PTL_PROTOCOLORECEB) VALUES (:P1, 'B', 1, :P2, :P3, 'N', :P4)",
             {CONTRIB, QDate(2024, 3, 31), PARCEIRO, protocolo});
    };
    // Read across the cases: nothing in the month gives 3, rows without any protocol give 0, a mix
    // of rows with and without a protocol gives 1, and every row with a protocol gives 2. A "."
    // counts as a protocol, a blank does not, and " P1 " counts.
    const QList<Caso> casos = {
        {"nada", [] {}, false, 3, "0000"},
        {"declaração sem protocolo", [&] { declaracao("S", "N"); }, false, 0, "0010"},
        {"declaração com protocolo", [&] { declaracao("S", "S", "P1"); }, false, 2, "0011"},
        {"declaração N/N", [&] { declaracao("N", "N"); }, false, 0, "0000"},
        {"parte transmitida", [&] { emitida(1, 10, 10); recebida("P1"); }, false, 1, "1100"},
        {"ponto conta como protocolo", [&] { emitida(1, 10, 10, "N", CONTRIB, "."); recebida(" P1 "); }, false, 2, "1100"},
        {"branco não é protocolo", [&] { emitida(1, 10, 10, "N", CONTRIB, "  "); }, false, 0, "1000"},
        {"protocolo desatualizado", [&] {
             declaracao("S", "S", "P1");
             // A protocol row for March 2024 with PTL_COMPLEMENTAR NULL and PTL_ATUALIZADO N. It
             // lowers the normal month from 2 to 1 even though the declaration holds P1.
             exec("INSERT INTO PROTORECEBIQAM (CAD_CNPJCPF, PTL_QAMANO, PTL_QAMMES, PTL_COMPLEMENTAR, PTL_ATUALIZADO)"
                  " VALUES (:P1, 2024, 3, NULL, 'N')", {CONTRIB});
         }, false, 1, "0011"},
        {"desatualizado de outro tipo", [&] {
             declaracao("S", "S", "P1");
             // The same row marked as complementary does not touch the normal month, which stays
             // at 2.
             exec("INSERT INTO PROTORECEBIQAM (CAD_CNPJCPF, PTL_QAMANO, PTL_QAMMES, PTL_COMPLEMENTAR, PTL_ATUALIZADO)"
                  " VALUES (:P1, 2024, 3, 'S', 'N')", {CONTRIB});
         }, false, 2, "0011"},
        {"complementar nulo, normal", [&] { emitida(1, 10, 10, QVariant()); }, false, 3, "0000"},
        {"complementar nulo, complementar", [&] { emitida(1, 10, 10, QVariant()); }, true, 3, "0000"},
        {"complementar S, complementar", [&] { emitida(1, 10, 10, "S"); }, true, 0, "1000"},
        {"complementar S, normal", [&] { emitida(1, 10, 10, "S"); }, false, 3, "0000"},
        {"fora do mês", [&] {
             // Dated 1 April, so outside March; the month reads as empty.
             exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_COMPLEMENTAR)"
                  " VALUES (:P1, 'A', 1, :P2, 'N')", {CONTRIB, QDate(2024, 4, 1)});
         }, false, 3, "0000"},
        {"anulada e despesa", [&] {
             // A cancelled note without a protocol and an expense with one make the state 1, yet
             // neither sets any of the four flags.
             exec("INSERT INTO NFANULADA (CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF, NFA_DTANULACAO) VALUES (:P1, 'A', 9, :P2)",
                  {CONTRIB, QDate(2024, 3, 1)});
             exec("INSERT INTO DESPESAS (CAD_CNPJCPF, DCT_ANO, DCT_MES, PTL_PROTOCOLORECEB) VALUES (:P1, 2024, 3, 'P')", {CONTRIB});
         }, false, 1, "0000"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Every case starts from an empty month, so no case's rows affect the next.
        limpaMes();
        c.prepara();
        // The complementary argument picks which notes count. NULL NFE_COMPLEMENTAR counts in
        // neither kind of month, and S counts only when the complementary month is asked for.
        const TEstadoMes e = PesquisaSeExisteRegistro(CONTRIB, 3, 2024, c.complementar, &db->conn());
        EXPECT_EQ(e.Estado, c.estado);
        // Each bool becomes 0 or 1; notes issued and received with no declaration give "1100".
        const QString f = QString("%1%2%3%4").arg(int(e.FPossuiNFEmitida)).arg(int(e.FPossuiNFRecebida))
                              .arg(int(e.FSemMovPrestados)).arg(int(e.FSemMovTomados));
        EXPECT_EQ(f, c.flags);
    }
    // Notes of an EFM taxpayer, or of a CNPJ without a register row, are not counted.
    limpaMes();
    // Both read as 3: the first CNPJ is an EFM register, and the second has no register row.
    emitida(1, 10, 10, "N", "22333444000155");
    emitida(2, 10, 10, "N", "99999999000191");
    EXPECT_EQ(PesquisaSeExisteRegistro("22333444000155", 3, 2024, false, &db->conn()).Estado, 3);
    EXPECT_EQ(PesquisaSeExisteRegistro("99999999000191", 3, 2024, false, &db->conn()).Estado, 3);
}

// Checks the individual send gate and the collective status text, both judged from a TEstadoMes
// with no database.
TEST(EnvioRegras, IndividualGateAndCollectiveStatus) {
    // Builds a month state from its code and the four flags, in the same order as the flags string
    // of the test above.
    auto estado = [](int est, bool emi, bool rec, bool semP, bool semT) {
        TEstadoMes e;
        e.Estado = est;
        e.FPossuiNFEmitida = emi;
        e.FPossuiNFRecebida = rec;
        e.FSemMovPrestados = semP;
        e.FSemMovTomados = semT;
        return e;
    };
    struct Caso { TEstadoMes e; QString gate; QString coletivo; };
    const QString naoRec = "Contribuinte ACME não declarou Nota Fiscal Recebida\r\ne não fez um lançamento da declaração "
                           "de movimentos de serviços tomados.\r\nTransmissão não Permitida!";
    const QString naoEmi = "Contribuinte ACME não declarou Nota Fiscal Emitida\r\ne não fez um lançamento da declaração "
                           "de movimentos de serviços prestados.\r\nTransmissão não Permitida!";
    const QString fez = "Fez declaração sem movimento mas possui lançamento de Nota Fiscal Emitida/Recebida";
    // An empty gate text lets the individual send go on. StatusColetivo gives its own text for the
    // same state and is compared separately.
    const QList<Caso> casos = {
        {estado(0, false, false, false, false), naoRec,
         "Contribuinte não possui notas fiscais cadastradas e não declarou sem movimentação de serviços"},
        {estado(0, true, true, true, true),
         "Contribuinte ACME Fez declaração sem movimento mas \r\npossui lançamento de Nota Fiscal Emitida/Recebida, "
         "Transmissão não Permitida!", fez},
        // "S"/"S" with issued notes only passes the individual gate but not the consultation.
        {estado(0, true, false, true, true), "", fez},
        {estado(0, true, false, false, false), naoRec,
         "Contribuinte não possui nota fiscal recebida e não declarou sem movimentação de serviços tomados."},
        {estado(1, false, true, false, false), naoEmi,
         "Contribuinte não possui nota fiscal emitida e não declarou sem movimentação de serviços prestados."},
        {estado(0, true, true, false, false), "", "Não Transmitido"},
        {estado(0, false, false, true, true), "", "Não Transmitido"},
    };
    for (const Caso &c : casos) {
        // The refusal texts name the taxpayer, ACME here, inside the sentence.
        EXPECT_EQ(envio::GateIndividual(c.e, "ACME").Texto, c.gate);
        EXPECT_EQ(envio::StatusColetivo(c.e), c.coletivo);
    }
    // State 3 gives an informational message rather than a refusal, which the Informacao field
    // marks.
    const auto tres = envio::GateIndividual(estado(3, false, false, false, false), "ACME");
    EXPECT_EQ(tres.Texto, "Sem Declaração ou Sem Movimentação!");
    EXPECT_TRUE(tres.Informacao);
    EXPECT_EQ(envio::StatusIndividual(1), "Não Transmitido");
    EXPECT_EQ(envio::StatusIndividual(2), "Transmitido");
}

// Checks the questions asked when a complementary slip is unchecked for a period that was already
// sent, and which value each grid row keeps.
TEST(EnvioRegras, ComplementarySlipQuestions) {
    auto p = scriptedPrompt();
    const QString paga = "A guia transmitida anteriormente para essa competência (03/2024) já foi paga?";
    const QString mesmoAssim = "Não é aconselhável desmarcar essa opção pois já houve transmissão para essa competência "
                               "(03/2024).\rDeseja mesmo assim proceder com a transmissão?";
    // antes tells whether the period was sent before. marcado is the user's checkbox, passed by
    // reference so the rules can turn it back on. segue tells whether sending goes on.
    struct Caso { bool antes, marcado; QList<PromptAnswer> respostas; bool segue, marcadoDepois; QStringList perguntas; };
    // With nothing sent before, or with the box kept checked, nothing is asked. Otherwise "already
    // paid?" comes first: Yes re-checks the box and goes on. No asks again: Yes sends with the box
    // off, and No stops the send.
    const QList<Caso> casos = {
        {false, false, {}, true, false, {}},
        {true, true, {}, true, true, {}},
        {true, false, {PromptAnswer::Yes}, true, true, {paga}},
        {true, false, {PromptAnswer::No, PromptAnswer::Yes}, true, false, {paga, mesmoAssim}},
        {true, false, {PromptAnswer::No, PromptAnswer::No}, false, false, {paga, mesmoAssim}},
    };
    for (const Caso &c : casos) {
        p->clear();
        p->answers = c.respostas;
        bool marcado = c.marcado;
        EXPECT_EQ(envio::ConfirmaGuiaComplementar(c.antes, marcado, "03", "2024"), c.segue);
        EXPECT_EQ(marcado, c.marcadoDepois);
        EXPECT_EQ(p->texts(), c.perguntas);
    }
    const QString obrigatorio = "O campo guia complementar é obrigatório pois já houve pagamento para esse período de referência.";
    // In state 0 the user's N stands. In state 1 a change to N asks: Yes keeps S and shows the
    // mandatory notice, No then No keeps S silently, and No then Yes lets N stand.
    struct Grade { int estado; QString novo; QList<PromptAnswer> respostas; QString fica; bool avisou; };
    for (const Grade &g : QList<Grade>{{0, "N", {}, "N", false},
                                       {1, "S", {}, "S", false},
                                       {1, "N", {PromptAnswer::Yes}, "S", true},
                                       {1, "N", {PromptAnswer::No, PromptAnswer::No}, "S", false},
                                       {1, "N", {PromptAnswer::No, PromptAnswer::Yes}, "N", false}}) {
        p->clear();
        p->answers = g.respostas;
        EXPECT_EQ(envio::GuiaComplementarDaLinha(g.estado, g.novo, "ACME", "3", "2024"), g.fica);
        EXPECT_EQ(p->texts().contains(obrigatorio), g.avisou);
    }
    // Replaces the global prompt with a fresh one, so answers queued here reach no later test.
    setPrompt(std::make_shared<ScriptedPrompt>());
}

TEST(EnvioRegras, FailedRowsAndTheVersionMarker) {
    using L = envio::TLinhaStatus;
    // Only rows marked S, including the spaced lowercase " s ", are judged. A selected row whose
    // status is not a success, such as "Não Transmitido - Sem movimento", makes the result 1. The
    // N row with an error is skipped, so the second list gives 0.
    EXPECT_EQ(envio::VerificaErroNoEnvio({L{"S", "Transmitido"}, L{"S", "Não Transmitido - Sem movimento"}}), 1);
    EXPECT_EQ(envio::VerificaErroNoEnvio({L{" s ", " enviada "}, L{"N", "Erro - x"}, L{"S", "Transmitido "}}), 0);
    const QString falhou = "Ocorreu um erro durante a Transmissão!", ok = "Transmitido";
    // The optional overall status also decides: the transmission error message gives 1 even though
    // every row reads Transmitido.
    EXPECT_EQ(envio::VerificaErroNoEnvio({L{"S", "Transmitido"}}, &falhou), 1);
    EXPECT_EQ(envio::VerificaErroNoEnvio({L{"S", "Transmitido"}}, &ok), 0);

    // Only the first marker is removed, and the call reports whether one was there. The space
    // after it stays, so the rest reads " xyz".
    QString s = "[VERSAO_INVALIDA] xyz";
    EXPECT_TRUE(envio::RetiraVersaoInvalida(s));
    EXPECT_EQ(s, " xyz");
    s = "a[VERSAO_INVALIDA]b[VERSAO_INVALIDA]";
    EXPECT_TRUE(envio::RetiraVersaoInvalida(s));
    EXPECT_EQ(s, "ab[VERSAO_INVALIDA]");
    s = "Transmitido";
    EXPECT_FALSE(envio::RetiraVersaoInvalida(s));
    // Lowercase "transmitido" is not a success, while "Enviada" is.
    EXPECT_FALSE(envio::StatusDeSucesso("transmitido"));
    EXPECT_TRUE(envio::StatusDeSucesso("Enviada"));
}

TEST(EnvioRegras, NoteValidatorFindings) {
    // Empty in-memory tables with the dictionary's columns, filled below by column index.
    TMemTable notas = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
    TMemTable itens = DatasetVazio(dicionarioTeste(), "NFEMITIDAITENS");
    auto nota = [&](int num, double servico, double produto, double total) {
        const int l = notas.Append();
        notas.SetValor(l, notas.IndiceColuna("CAD_CNPJCPF"), CONTRIB);
        notas.SetValor(l, notas.IndiceColuna("NFE_SERIE"), "A");
        notas.SetValor(l, notas.IndiceColuna("NFE_NUMERONF"), num);
        notas.SetValor(l, notas.IndiceColuna("NFE_VLRSERVICO"), servico);
        notas.SetValor(l, notas.IndiceColuna("NFE_VLRPRODUTO"), produto);
        notas.SetValor(l, notas.IndiceColuna("NFE_VLRTOTAL"), total);
    };
    auto item = [&](int num, const QString &cod, double total, double aliq, double iss, int cst, const QString &atv) {
        const int l = itens.Append();
        for (const auto &[c, v] : QList<QPair<QString, QVariant>>{{"CAD_CNPJCPF", CONTRIB}, {"NFE_SERIE", "A"},
                                                                  {"NFE_NUMERONF", num}, {"NEI_CODSERVICO", cod},
                                                                  {"NEI_VLRTOTAL", total}, {"NEI_ALIQISS", aliq},
                                                                  {"NEI_VLRISS", iss}, {"CST_CODIGO", cst},
                                                                  {"ATV_CODIGO", atv}})
            itens.SetValor(l, itens.IndiceColuna(c), v);
    };
    // CST 1 is valid for issued items, CST 2 for received ones, and list item 107 is given as a
    // number and as text.
    TTabelasValidacao tab;
    tab.CSTEmitidas = {1};
    tab.CSTRecebidas = {2};
    tab.CNAENumeros = {107};
    tab.CNAETextos = {"107"};
    // 1: clean; ISS off by 0.05 is accepted. 2: ISS off by 0.11, bad CST and list item, items short of services.
    // 3: total off by 0.02, no items.
    nota(1, 100, 0, 100);
    // 5% of 100 is 5.00; the stated 5.05 is off by 0.05 and is accepted, so note 1 writes no
    // block.
    item(1, "S1", 100, 5, 5.05, 1, "0107");
    nota(2, 200, 50, 250);
    // 2% of 150 is 3.00, so 3.11 is off by 0.11 and is flagged. CST 2 is for received items only,
    // and 999 is not in the list. The 150 in items also falls short of the note's 200 in services.
    item(2, "S2", 150, 2, 3.11, 2, "999");
    // Services 10 plus products 0 is 10.00, against a stated total of 10.02, so the total is
    // flagged. The note has no items either.
    nota(3, 10, 0, 10.02);
    QStringList log;
    // True means findings were written; the clean received note below gives false.
    EXPECT_TRUE(ValidaNFEmitida(notas, itens, tab, log));
    // A line of 66 dashes closes each note's block of findings.
    const QString sep(66, '-');
    EXPECT_EQ(log, QStringList({
        "+ [NFEMITIDA] CPF/CNPJ: 11222333000181, Nº da Nota: 2, Série: A",
        "   - Valor inválido do Item S2 da Nota. Total: 150,00; Aliq. ISS: 2,00; Vlr. ISS: 3,11",
        "   - Código CST inválido ou não cadastrado para o item S2 da nota.",
        "   - Código do Item da Lista inválido ou não cadastrado para o item S2 da nota.",
        "   - O valor total dos Serviços da Nota é diferente do valor total dos Itens. Total Serviços Nota: 200,00;  Total dos Itens: 150,00.",
        sep,
        "+ [NFEMITIDA] CPF/CNPJ: 11222333000181, Nº da Nota: 3, Série: A",
        "   - O Valor Total da Nota está incorreto: Valor Total 10,02; Valor Serviços 10,00; Valor Produtos 0,00",
        "   - A nota não possui itens cadastrados.",
        sep})) << log.join('\n').toStdString();

    // Received notes: SIT_CODIGO 2, and items of another issuer are not the note's.
    TMemTable rec = DatasetVazio(dicionarioTeste(), "NFRECEBIDA");
    TMemTable recItens = DatasetVazio(dicionarioTeste(), "NFRECEBIDAITENS");
    int l = rec.Append();
    for (const auto &[c, v] : QList<QPair<QString, QVariant>>{{"CAD_CNPJCPF", CONTRIB}, {"NFR_SERIE", "B"}, {"NFR_NUMERONF", 5},
                                                              {"PDT_CNPJCPF", PARCEIRO}, {"NFR_VLRSERVICO", 10.0},
                                                              {"NFR_VLRPRODUTO", 0.0}, {"NFR_VLRTOTAL", 10.0}})
        rec.SetValor(l, rec.IndiceColuna(c), v);
    l = recItens.Append();
    // The item's issuer 00000000000 differs from the note's PARCEIRO, so the item is not matched
    // and the note reads as having no items.
    for (const auto &[c, v] : QList<QPair<QString, QVariant>>{{"CAD_CNPJCPF", CONTRIB}, {"NFR_SERIE", "B"}, {"NFR_NUMERONF", 5},
                                                              {"PDT_CNPJCPF", "00000000000"}, {"NRI_CODSERVICO", "R1"},
                                                              {"NRI_VLRTOTAL", 10.0}, {"NRI_ALIQISS", 0.0},
                                                              {"NRI_VLRISS", 0.0}, {"CST_CODIGO", 2}, {"ATV_CODIGO", "107"}})
        recItens.SetValor(l, recItens.IndiceColuna(c), v);
    log.clear();
    EXPECT_TRUE(ValidaNFRecebida(rec, recItens, tab, log));
    EXPECT_EQ(log.value(0), "+ [NFRECEBIDA] CPF/CNPJ: 11222333000181, Nº da Nota: 5, Série: B");
    EXPECT_EQ(log.value(1), "   - A nota não possui itens cadastrados.");
    // With the issuer matching, the item's 10.00 equals the services, CST 2 is valid for received
    // items and 107 is listed. The note is clean, so the call gives false.
    recItens.Linhas[0][recItens.IndiceColuna("PDT_CNPJCPF")] = PARCEIRO;
    log.clear();
    EXPECT_FALSE(ValidaNFRecebida(rec, recItens, tab, log)) << log.join('\n').toStdString();
}

// Checks each answer of the registration check: whether it allows the send, what it writes to the
// output text, and whether it asked the user.
TEST_P(EnvioTest, RegistrationCheckAnswers) {
    struct Caso {
        const char *nome;
        QByteArray resposta;
        QList<PromptAnswer> respostas;
        bool permitido;
        QString saida;
        bool perguntou;
    };
    const QString pergunta = "O cadastro " + CONTRIB + " está SUSPENSO, deseja mesmo assim transmitir?";
    // A server message refuses the send and becomes the output. A SUSPENSO register asks the user:
    // No refuses with "Não Transmitido - cadastro SUSPENSO", and Yes allows the send. The last two
    // cases allow it without asking.
    const QList<Caso> casos = {
        {"mensagem", situacao("S", "S", "ATIVO", "Senha de transmissão inválida"), {}, false,
         "Senha de transmissão inválida", false},
        {"inativo, não", situacao("N", "S", "SUSPENSO", ""), {PromptAnswer::No}, false, "Não Transmitido - cadastro SUSPENSO", true},
        {"inativo, sim", situacao("N", "S", "SUSPENSO", ""), {PromptAnswer::Yes}, true, "", true},
        {"sem movimentação permitida", situacao("N", "N", "BAIXADO", ""), {}, true, "", false},
        {"permitido", kAtivo, {}, true, "", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        p->clear();
        p->answers = c.respostas;
        servidor.responde(c.resposta);
        // The output starts as "antiga", so each case proves the check overwrites it and clears it
        // when the send is allowed.
        QString saida = "antiga";
        EXPECT_EQ(envio->verificaSituacaoCadastral(saida), c.permitido);
        EXPECT_EQ(saida, c.saida);
        EXPECT_EQ(p->texts().contains(pergunta), c.perguntou) << p->texts().join('|').toStdString();
    }
    // The last request carries the check's record type, the transmission password, the taxpayer's
    // inscription, the accountant's CRC and CNPJ, and the municipal inscription. Each is written
    // as tag, CRLF, value, CRLF.
    const QString req = QString::fromLatin1(servidor.requisicoes().last());
    for (const char *l : {"<TIPOREGISTRO>\r\nSITUACAOCADASTRAL\r\n", "<SENHA_TRANSMISSAO>\r\nsegredo\r\n",
                          "<INSCRICAO>\r\n11222333000181\r\n", "<CRCCONTADOR>\r\nCRC9\r\n",
                          "<CNPJCGCCONTADOR>\r\n99988877766\r\n", "<CAD_INSCMUNICIPAL>\r\n4455\r\n"})
        EXPECT_TRUE(req.contains(QString::fromLatin1(l))) << l;

    // A port with no listener: the check fails with a connection error that names the address.
    exec("UPDATE PARAMETROS SET PRT_PORTA = :P1", {int(ServidorTeste::portaFechada())});
    QString saida;
    EXPECT_FALSE(envio->verificaSituacaoCadastral(saida));
    EXPECT_TRUE(saida.startsWith("Erro ao conectar, não foi possível conectar a 127.0.0.1:")) << saida.toStdString();
    // An unreachable server prepares nothing of the month.
    declaracao("S", "S");
    // With the server unreachable the send stops at the check, and no protocol row is written.
    const TResultadoEnvio r = envio->EnviaContribuinte();
    EXPECT_TRUE(r.Status.startsWith("Erro ao conectar, ")) << r.Status.toStdString();
    EXPECT_FALSE(r.Sucesso());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM"), "0");
}

TEST_P(EnvioTest, AMonthWithOnlyADeclarationWithoutMovementIsPreparedAndSent) {
    declaracao("S", "S");
    // Annual declarations for 2023 and 2024. Only 2023 travels with March 2024.
    exec("INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO) VALUES (:P1, 2023)", {CONTRIB});
    exec("INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO) VALUES (:P1, 2024)", {CONTRIB});
    // Two requests in order: the registration check, then the packet. The second reply carries
    // protocol PRT-77.
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
    const TResultadoEnvio r = envio->EnviaContribuinte();
    ASSERT_FALSE(r.Erro) << r.Mensagem.toStdString();
    EXPECT_EQ(r.Status, "Transmitido");
    EXPECT_FALSE(r.VersaoInvalida);
    EXPECT_FALSE(db->conn().InTransaction());
    ASSERT_EQ(servidor.requisicoes().size(), 2);
    const QString pacote = QString::fromLatin1(servidor.requisicoes().at(1));
    EXPECT_TRUE(pacote.contains("<TIPOREGISTRO>\r\nVARDOMENSAL20\r\n"));
    EXPECT_TRUE(pacote.contains("<MESNF>\r\n3\r\n</MESNF>\r\n<ANONF>\r\n2024\r\n"));
    EXPECT_TRUE(pacote.contains("<CRCCONTADOR>\r\nCRC9\r\n"));
    // Each ROW attribute stands on its own line after a CRLF.
    EXPECT_TRUE(pacote.contains("  <ROW CAD_CNPJCPF=\"11222333000181\"\r\nDCM_ANO=\"2024\"\r\nDCM_MES=\"3\"\r\n"
                                "DCM_SEMMOVPRESTADOS=\"S\""));
    // Item copies of a month without notes have no columns and no rows; no partner, no TOMADOR slot.
    EXPECT_TRUE(pacote.contains("  <NFEMITIDAITENS>\r\n</NFEMITIDAITENS>\r\n"));
    // The three-space form is used for sections that have rows, so it must be absent for this
    // empty copy.
    EXPECT_FALSE(pacote.contains("   <NFEMITIDAITENS>"));
    // Without a received note there is no partner, so no TOMADOR section.
    EXPECT_FALSE(pacote.contains("<TOMADOR>"));
    EXPECT_TRUE(pacote.contains("DEA_ANO=\"2023\""));
    EXPECT_FALSE(pacote.contains("DEA_ANO=\"2024\""));
    // PRT-77 is stamped on the declaration and recorded as a protocol row, which moves the month
    // to state 2.
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOMOV"), "PRT-77");
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM PROTORECEBIQAM"), "PRT-77");
    EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 2);
}

// Situation 3 ("both") is offered for issued and received items alike, so a
// month using it on either side is delivered.
TEST_P(EnvioTest, ItemsOfTheSituationForBothSidesAreDelivered) {
    // CST 3 belongs to situation 3, the one valid on both sides.
    exec("INSERT INTO SITUACAOTRIB (CST_CODIGO, SIT_CODIGO) VALUES (3, 3)");
    emitida(1, 100, 100);
    // An issued item of CST 3 at 5% on 100, with ISS 5.
    itemEmitida(1, 1, 100, 5, 5, 3);
    exec("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, NFR_VLRSERVICO,"
         " NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR) VALUES (:P1, 'B', 1, :P2, :P3, 50, 0, 50, 'N')",
         {CONTRIB, QDate(2024, 3, 5), PARCEIRO});
    // A received item of CST 3 at 2% on 50, with ISS 1, issued by the note's partner.
    exec("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, PDT_CNPJCPF, NRI_CODSERVICO, NRI_CODSEQ,"
         " NRI_DESCSERVICO, NRI_ALIQISS, NRI_VLRISS, NRI_VLRTOTAL, ATV_CODIGO, CST_CODIGO)"
         " VALUES (:P1, 'B', 1, :P2, 'R1', 1, 'Servico', 2, 1, 50, '0107', 3)",
         {CONTRIB, PARCEIRO});
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
    const TResultadoEnvio r = envio->EnviaContribuinte();
    EXPECT_EQ(r.Status, "Transmitido") << envio->LogGeral.join('\n').toStdString();
    // No findings at all: CST 3 was accepted on both sides.
    EXPECT_TRUE(envio->LogGeral.isEmpty()) << envio->LogGeral.join('\n').toStdString();

    // A code of the other side alone stays refused.
    limpaMes();
    declaracao("N", "S");
    emitida(1, 100, 100);
    // CST 2 on an issued item gives the CST finding, and the month is refused as a divergence.
    itemEmitida(1, 1, 100, 5, 5, 2);
    envio->LogGeral.clear();
    servidor.responde(kAtivo);
    EXPECT_EQ(envio->EnviaContribuinte().Status, "Não Transmitido - Divergência no Cadastro das Notas");
    EXPECT_TRUE(envio->LogGeral.contains("   - Código CST inválido ou não cadastrado para o item S1 da nota."))
        << envio->LogGeral.join('\n').toStdString();
}

TEST_P(EnvioTest, AnIncompleteReplyCommitsNothingAndTheMonthStaysToBeSent) {
    declaracao("S", "S");
    // The reply names protocol "X" and is followed by 1200 characters cycling through 90 printable
    // ones from '!', never completing the expected reply.
    QByteArray lixo = "<PROTOCOLORECEBIMENTO>\r\n\"X\"\r\n";
    for (int i = 0; i < 1200; ++i) lixo += char('!' + i % 90);
    // Two incomplete replies, the fixture's reply built with false and the noise reply. Each must
    // leave the month unsent.
    for (const QByteArray &resposta : {respostaDeclaracao(false), lixo}) {
        servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, resposta}});
        const TResultadoEnvio r = envio->EnviaContribuinte();
        EXPECT_FALSE(r.Sucesso());
        // The reply names a protocol: the user is told the city hall took the month, and why it was not stored.
        EXPECT_TRUE(r.Status.startsWith("Não Transmitido - A prefeitura recebeu a declaração (protocolo ")) << r.Status.toStdString();
        EXPECT_TRUE(r.Status.contains("não foi gravado [Resposta do servidor incompleta")) << r.Status.toStdString();
        EXPECT_FALSE(db->conn().InTransaction());
        // No protocol on the declaration, no protocol row, and the month stays at state 0.
        EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOMOV"), "");
        EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM"), "0");
        EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 0);
    }
}

// Both exchanges wait on the city hall with no transaction open: the user's
// edits of the month go through meanwhile, and a row edited so is not
// stamped (the city hall received it as it was): the month is to be sent again.
TEST_P(EnvioTest, NothingIsHeldWhileTheServerIsAwaited) {
    declaracao("S", "S");
    // A prompt that records whether the connection is inside a transaction when the SUSPENSO
    // question is asked, then answers from the queue.
    struct Pergunta : ScriptedPrompt {
        TConexao *db = nullptr;
        int emTransacao = -1;
        bool yesNo(const QString &t, const QString &c, bool d) override {
            // Stored as 0 or 1; -1 means the question was never asked.
            emTransacao = db->InTransaction();
            return ScriptedPrompt::yesNo(t, c, d);
        }
    };
    auto pergunta = std::make_shared<Pergunta>();
    pergunta->db = &db->conn();
    pergunta->answers = {PromptAnswer::Yes};
    setPrompt(pergunta);
    // A second connection to the same database edits the month while the first one waits on the
    // server.
    auto outra = db->another();
    int emTransacao = -1;
    // The lambda runs while the packet's reply is held back. It records the transaction state and
    // changes the declaration from the other connection.
    retemResposta(situacao("N", "S", "SUSPENSO", ""), respostaDeclaracao(), [&] {
        emTransacao = db->conn().InTransaction();
        execSql(*outra, "UPDATE DECLARACAOMOV SET DCM_SEMMOVTOMADOS = 'N'");
    });
    const TResultadoEnvio r = envio->EnviaContribuinte();
    EXPECT_EQ(pergunta->emTransacao, 0);
    EXPECT_EQ(emTransacao, 0);
    // The edit made from the other connection raised no error.
    EXPECT_EQ(erroRetida, "");
    ASSERT_FALSE(r.Erro) << r.Mensagem.toStdString();
    EXPECT_EQ(r.Status, "Não Transmitido - Registro(s) alterado(s) durante o envio: Declaração sem movimento 03/2024. "
                        "A prefeitura recebeu a versão anterior; transmita o mês novamente.")
        << r.Status.toStdString();
    // The edited declaration keeps the user's N and gets no protocol. The protocol row is still
    // recorded, marked N under PTL_ATUALIZADO.
    EXPECT_EQ(linhas(db->conn(), "SELECT DCM_SEMMOVTOMADOS, PTL_PROTOCOLORECEB FROM DECLARACAOMOV"), QStringList{"N|"});
    EXPECT_EQ(linhas(db->conn(), "SELECT PTL_PROTOCOLORECEB, PTL_ATUALIZADO FROM PROTORECEBIQAM"), QStringList{"PRT-77|N"});
    EXPECT_FALSE(db->conn().InTransaction());
}

TEST_P(EnvioTest, PreparationRefusals) {
    struct Caso {
        const char *nome;
        std::function<void()> prepara;
        TResultadoPreparo resultado;
        QString mensagem;
    };
    // Each refusal of PreparaArquivo, with the prompt it leaves. The prompt is empty for no
    // movement and for a divergence.
    const QList<Caso> casos = {
        {"sem movimento", [] {}, TResultadoPreparo::SemMovimento, ""},
        {"divergência", [&] {
             declaracao("S", "N");
             emitida(1, 100, 100);
             // 5% of 100 is 5.00, so an ISS of 5.20 is off by 0.20, past the 0.05 the validator
             // test accepts.
             itemEmitida(1, 1, 100, 5, 5.2);
         }, TResultadoPreparo::Divergencia, ""},
        {"sem CRC", [&] { declaracao("S", "S"); exec("UPDATE CONTADOR SET CTD_CODIGOCRC = '  '"); },
         TResultadoPreparo::SemContador, "O Crc do contador não foi definido em Apoio/Contador!"},
        {"sem CNPJ do contador", [&] { declaracao("S", "S"); exec("UPDATE CONTADOR SET CTD_CNPJCPF = ''"); },
         TResultadoPreparo::SemContador, "O CPF/CNPJ do contador/Contabilidade não foi definido em Apoio/Contador!"},
        {"sem endereço", [&] { exec("UPDATE PARAMETROS SET PRT_ENDERECONET = ' '"); },
         TResultadoPreparo::SemParametros, "É necessário configurar o endereço de conexão para enviar o arquivo"},
        {"sem porta", [&] { exec("UPDATE PARAMETROS SET PRT_PORTA = 0"); },
         TResultadoPreparo::SemParametros, "É necessário configurar a porta de conexão para enviar o arquivo"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        limpaMes();
        // Address, port, CRC and accountant CNPJ are restored before each case, since earlier
        // cases blank them.
        exec("UPDATE PARAMETROS SET PRT_ENDERECONET = '127.0.0.1', PRT_PORTA = :P1", {int(servidor.porta())});
        exec("UPDATE CONTADOR SET CTD_CODIGOCRC = 'CRC9', CTD_CNPJCPF = '99988877766'");
        c.prepara();
        p->clear();
        envio->LogGeral.clear();
        troca.FStatusEnvio = "anterior";
        EXPECT_EQ(envio->PreparaArquivo(true), c.resultado);
        EXPECT_EQ(p->last(), c.mensagem);
        // No refusal leaves a transaction open.
        EXPECT_FALSE(db->conn().InTransaction());
    }
    EXPECT_EQ(servidor.conexoes(), 0);   // no packet left for the server
    // The divergence's finding is logged with its line.
    limpaMes();
    exec("UPDATE PARAMETROS SET PRT_ENDERECONET = '127.0.0.1', PRT_PORTA = :P1", {int(servidor.porta())});
    declaracao("S", "N");
    emitida(1, 100, 100);
    itemEmitida(1, 1, 100, 5, 5.2);
    envio->LogGeral.clear();
    servidor.responde(kAtivo);
    const TResultadoEnvio r = envio->EnviaContribuinte();
    EXPECT_EQ(r.Status, "Não Transmitido - Divergência no Cadastro das Notas") << r.Status.toStdString();
    EXPECT_TRUE(envio->LogGeral.contains("   - Valor inválido do Item S1 da Nota. Total: 100,00; Aliq. ISS: 5,00; Vlr. ISS: 5,20"))
        << envio->LogGeral.join('\n').toStdString();

    // A new installation: Apoio → Parâmetros never saved, no row at all.
    // "Salvar em diretório" says what is missing, as with an empty address.
    exec("DELETE FROM PARAMETROS");
    p->clear();
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("sem_parametros.zvo");
    // With no PARAMETROS row at all, saving to a file fails like an empty address and leaves no
    // file behind.
    EXPECT_EQ(envio->PreparaArquivo(false, arquivo), TResultadoPreparo::SemParametros);
    EXPECT_EQ(p->last(), "É necessário configurar o endereço de conexão para enviar o arquivo");
    EXPECT_FALSE(QFile::exists(arquivo));
}

TEST_P(EnvioTest, OutdatedVersionShowsTheRestAndOffersTheUpdate) {
    declaracao("S", "S");
    // The reply starts with the outdated-version marker; the status keeps the rest, " xyz", with
    // its leading space.
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, "[VERSAO_INVALIDA] xyz\r\n"}});
    const TResultadoEnvio r = envio->EnviaContribuinte();
    EXPECT_EQ(r.Status, " xyz");
    EXPECT_TRUE(r.VersaoInvalida);
    int atualizou = 0;
    // Two offers in a row: Yes runs the update callback and No does not, so the count ends at 1.
    p->answers = {PromptAnswer::Yes, PromptAnswer::No};
    TEnvioDeclaracao::OfereceAtualizacao([&] { ++atualizou; });
    TEnvioDeclaracao::OfereceAtualizacao([&] { ++atualizou; });
    EXPECT_EQ(atualizou, 1);
    EXPECT_EQ(p->last(), "Você está utilizando uma versão inferior a permitida, deseja atualizar?");

    // A cancel before the taxpayer's turn reaches no server.
    std::atomic<bool> cancelar{true};
    // The flag is already set before the call, so the send stops before its check reaches the
    // server.
    envio->Cancelamento = &cancelar;
    const int antes = servidor.conexoes();
    EXPECT_EQ(envio->EnviaContribuinte().Status, "Envio dos dados cancelado pelo usuário!");
    EXPECT_EQ(servidor.conexoes(), antes);

    // A cancel while the reply trickles in ends the exchange soon and keeps nothing of it.
    cancelar = false;
    // The packet's reply is sent a little at a time, and the flag is set at 600 ms while it is
    // still arriving.
    const QByteArray r2 = respostaDeclaracao();
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo},
                      {ServidorTeste::Acao::Goteja, r2, int(r2.size() / 20) + 1, 200}});
    QTimer::singleShot(600, [&] { cancelar = true; });
    QElapsedTimer relogio;
    relogio.start();
    const TResultadoEnvio c = envio->EnviaContribuinte();
    // Finishing under 2500 ms shows the read loop checks the flag while data is still arriving.
    EXPECT_LT(relogio.elapsed(), 2500);
    EXPECT_EQ(c.Status, "Envio dos dados cancelado pelo usuário!");
    EXPECT_FALSE(db->conn().InTransaction());
    // The cancelled exchange stamps no protocol and writes no protocol row.
    EXPECT_EQ(valor("SELECT PTL_PROTOCOLORECEB FROM DECLARACAOMOV"), "");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM"), "0");
}

TEST_P(EnvioTest, SaveToFolderWritesTheNamedPacket) {
    emitida(1, 100, 100);
    itemEmitida(1, 1, 100, 5, 5);
    declaracao("N", "S");
    QTemporaryDir dir;
    const QString arquivo = envio->SalvaEmDiretorio(dir.path());
    // The name joins the CNPJ, the month and the year: 11222333000181 with 3 and 2024 gives
    // 11222333000181 32024.xml with no space, that is 1122233300018132024.xml.
    EXPECT_EQ(arquivo, dir.filePath(CONTRIB + "32024.xml"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(t.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"));
    EXPECT_TRUE(t.contains("  <ROW CAD_CNPJCPF=\"11222333000181\"\r\nNFE_SERIE=\"A\"\r\nNFE_NUMERONF=\"1\"\r\nNEI_CODSERVICO=\"S1\""));
    // The partner's register row travels as TOMADOR.
    EXPECT_TRUE(t.contains("  <ROW CAD_CNPJCPF=\"52998224725\"\r\nCAD_TIPOCADASTRO=\"EIM\""));
    // The saved packet has no read permission for group or others.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    f.close();

    // A received note's items of another issuer stay out of its copy.
    exec("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, NFR_VLRSERVICO,"
         " NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR) VALUES (:P1, 'B', 5, :P2, :P3, 10, 0, 10, '')",
         {CONTRIB, QDate(2024, 3, 2), PARCEIRO});
    // Two items on the same received note: one issued by the partner, and one by another issuer
    // that must be left out.
    for (const auto &[prestador, cod] : {std::pair{PARCEIRO, QString("R-MEU")}, std::pair{QString("00000000000"), QString("R-OUTRO")}})
        exec("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, PDT_CNPJCPF, NRI_CODSERVICO, NRI_CODSEQ,"
             " NRI_VLRTOTAL, NRI_ALIQISS, NRI_VLRISS, CST_CODIGO, ATV_CODIGO) VALUES (:P1, 'B', 5, :P2, :P3, 1, 10, 0, 0, 2, '107')",
             {CONTRIB, prestador, cod});
    // Saving again writes to the same name, replacing the first file.
    ASSERT_EQ(envio->SalvaEmDiretorio(dir.path()), arquivo) << envio->LogGeral.join('\n').toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t2 = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(t2.contains("NRI_CODSERVICO=\"R-MEU\""));
    EXPECT_FALSE(t2.contains("R-OUTRO"));
    EXPECT_EQ(servidor.conexoes(), 0);
    // A path such as "../x" is rejected with an exception. Surrounding spaces are trimmed, so "
    // 123 " with 12 and 2025 gives 123122025.xml.
    EXPECT_THROW(TEnvioDeclaracao::NomeArquivo("../x", 3, 2024), Exception);
    EXPECT_EQ(TEnvioDeclaracao::NomeArquivo(" 123 ", 12, 2025), "123122025.xml");
}

// A busy month's larger tables are written while the next ones are read:
// each row still comes out once, in its table's place and in its order.
TEST_P(EnvioTest, ABusyMonthsRowsComeOutOnceInTheirTablesAndOrder) {
    // 600 notes are inserted in descending order, each with item 2 before item 1, inside one
    // transaction. The packet must still list them in ascending order.
    const int notas = 600;
    db->conn().StartTransaction();
    for (int n = notas; n >= 1; --n) {
        emitida(n, 100, 100);
        for (int s : {2, 1}) itemEmitida(n, s, 50, 5, 2.5);
    }
    db->conn().Commit();
    declaracao("N", "S");
    QTemporaryDir dir;
    const QString arquivo = envio->SalvaEmDiretorio(dir.path());
    ASSERT_FALSE(arquivo.isEmpty()) << troca.FStatusEnvio.toStdString() << envio->LogGeral.join('\n').toStdString();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromLatin1(f.readAll());
    auto secao = [&](const QString &nome) {
        // Returns the text between the three-space opening and closing tags of a section, or empty
        // when the section is missing or the tags are out of order.
        const qsizetype inicio = t.indexOf("   <" + nome + ">\r\n"), fim = t.indexOf("   </" + nome + ">\r\n");
        EXPECT_GE(inicio, 0) << nome.toStdString();
        return inicio < 0 || fim < inicio ? QString() : t.mid(inicio, fim - inicio);
    };
    auto capturas = [](const QString &texto, const QString &padrao) {
        QStringList l;
        for (const QRegularExpressionMatch &m : QRegularExpression(padrao).globalMatch(texto)) l << m.captured(1);
        return l;
    };
    QStringList numeros, itens;
    for (int n = 1; n <= notas; ++n) {
        numeros << QString::number(n);
        itens << QString::number(n) + "/S1" << QString::number(n) + "/S2";
    }
    EXPECT_EQ(capturas(secao("NFEMITIDA"), "<ROW CAD_CNPJCPF=\"\\d+\"\r\nNFE_SERIE=\"A\"\r\nNFE_NUMERONF=\"(\\d+)\""), numeros);
    // Replacing the quote-CRLF join before NEI_CODSERVICO with "/" lets one pattern capture note
    // and item together, as in "1/S1".
    const QStringList lidos = capturas(secao("NFEMITIDAITENS").replace("\"\r\nNEI_CODSERVICO=\"", "/"),
                                       "NFE_NUMERONF=\"(\\d+/S\\d)\"");
    EXPECT_EQ(lidos, itens);
    // 3 × 600 + 3 = 1803 rows: 600 notes, 1200 items, and the three rows named in the comment.
    EXPECT_EQ(t.count("<ROW "), 3 * notas + 3);   // with the month's declaration, its partner and the accountant
    // Section order must be NFEMITIDA, then DECLARACAOMOV, then NFEMITIDAITENS.
    EXPECT_LT(t.indexOf("   <NFEMITIDA>"), t.indexOf("   <DECLARACAOMOV>"));
    EXPECT_LT(t.indexOf("   <DECLARACAOMOV>"), t.indexOf("   <NFEMITIDAITENS>"));
}

// Each of the month's less common tables alone makes the month and travels
// with its rows of that month only; its rows of another month, year or
// taxpayer stay out.
TEST_P(EnvioTest, EachOptionalTableOfTheMonthIsReadWhenItAloneHasRows) {
    // A second taxpayer whose rows must never appear in this taxpayer's packet.
    const QString outro = QStringLiteral("99888777000166");
    struct Caso {
        const char *tabela;
        std::function<void()> grava;
        QStringList dentro, fora;
    };
    // A received note with one item whose service code marks which case and month it belongs to.
    auto recebida = [&](const QString &cnpj, int numero, const QDate &d, const QString &cod) {
        exec("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF, NFR_VLRSERVICO,"
             " NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR) VALUES (:P1, 'B', :P2, :P3, :P4, 10, 0, 10, '')",
             {cnpj, numero, d, PARCEIRO});
        exec("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, PDT_CNPJCPF, NRI_CODSERVICO, NRI_CODSEQ,"
             " NRI_VLRTOTAL, NRI_ALIQISS, NRI_VLRISS, CST_CODIGO, ATV_CODIGO) VALUES (:P1, 'B', :P2, :P3, :P4, 1, 10, 0, 0, 2, '107')",
             {cnpj, numero, PARCEIRO, cod});
    };
    auto entrada = [&](const QString &cnpj, int numero, const QDate &d, const QString &desc) {
        exec("INSERT INTO NFENTRADA (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NEO_DTEMISSAO) VALUES (:P1, 'E', :P2, :P3)",
             {cnpj, numero, d});
        exec("INSERT INTO NFENTRADAITEM (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NOI_CODSEQ, NOI_DESCSERVICOS)"
             " VALUES (:P1, 'E', :P2, 1, :P3)", {cnpj, numero, desc});
    };
    const QList<Caso> casos = {
        {"NFANULADA",
         [&] {
             for (const auto &[cnpj, n, d] : {std::tuple{CONTRIB, 9, QDate(2024, 3, 31)}, std::tuple{CONTRIB, 8, QDate(2024, 4, 1)},
                                              std::tuple{outro, 7, QDate(2024, 3, 15)}})
                 exec("INSERT INTO NFANULADA (CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF, NFA_DTANULACAO) VALUES (:P1, 'A', :P2, :P3)",
                      {cnpj, n, d});
         },
         {"NFA_NUMERONF=\"9\""}, {"NFA_NUMERONF=\"8\"", "NFA_NUMERONF=\"7\""}},
        {"NFRECEBIDA",
         [&] {
             recebida(CONTRIB, 5, QDate(2024, 3, 1), "R-DENTRO");
             recebida(CONTRIB, 6, QDate(2024, 2, 29), "R-FORA");
             recebida(outro, 7, QDate(2024, 3, 2), "R-OUTRO");
         },
         {"NFR_NUMERONF=\"5\"", "NRI_CODSERVICO=\"R-DENTRO\""}, {"R-FORA", "R-OUTRO", "NFR_NUMERONF=\"6\""}},
        {"DESPESAS",
         [&] {
             // DCT_VLRAGUA holds year × 10 + month, so 2024 and 3 give 20243 and each row can be
             // recognised in the packet. The other taxpayer's row gets 4.
             for (const auto &[cnpj, ano, mes] : {std::tuple{CONTRIB, 2024, 3}, std::tuple{CONTRIB, 2024, 4},
                                                  std::tuple{CONTRIB, 2023, 3}, std::tuple{outro, 2024, 3}})
                 exec("INSERT INTO DESPESAS (CAD_CNPJCPF, DCT_ANO, DCT_MES, DCT_VLRAGUA) VALUES (:P1, :P2, :P3, :P4)",
                      {cnpj, ano, mes, cnpj == outro ? 4 : ano * 10 + mes});
         },
         {"DCT_VLRAGUA=\"20243\""}, {"DCT_VLRAGUA=\"20244\"", "DCT_VLRAGUA=\"20233\"", "DCT_VLRAGUA=\"4\""}},
        {"MOVPLANOCTABC",
         [&] {
             for (const auto &[cnpj, conta, mes] : {std::tuple{CONTRIB, "C-DENTRO", 3}, std::tuple{CONTRIB, "C-FORA", 4},
                                                    std::tuple{outro, "C-OUTRO", 3}})
                 exec("INSERT INTO MOVPLANOCTABC (CAD_CNPJCPF, PBC_CONTA, MBC_ANO, MBC_MES) VALUES (:P1, :P2, 2024, :P3)",
                      {cnpj, QString::fromLatin1(conta), mes});
         },
         {"PBC_CONTA=\"C-DENTRO\""}, {"C-FORA", "C-OUTRO"}},
        {"NFENTRADA",
         [&] {
             entrada(CONTRIB, 1, QDate(2024, 3, 5), "E-DENTRO");
             entrada(CONTRIB, 2, QDate(2024, 5, 5), "E-FORA");
             entrada(outro, 3, QDate(2024, 3, 5), "E-OUTRO");
         },
         {"NEO_NUMERO=\"1\"", "NOI_DESCSERVICOS=\"E-DENTRO\""}, {"E-FORA", "E-OUTRO", "NEO_NUMERO=\"2\""}},
        {"DECLARACAOANUAL",
         [&] {
             // DEA_VLRRECEITA holds the year, or 1 for the other taxpayer; only 2023 belongs with
             // March 2024.
             for (const auto &[cnpj, ano] : {std::pair{CONTRIB, 2023}, std::pair{CONTRIB, 2024}, std::pair{outro, 2023}})
                 exec("INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA) VALUES (:P1, :P2, :P3)",
                      {cnpj, ano, cnpj == outro ? 1 : ano});
         },
         {"DEA_VLRRECEITA=\"2023\""}, {"DEA_VLRRECEITA=\"2024\"", "DEA_VLRRECEITA=\"1\""}},
    };
    // Clears every optional table, item tables included, so each case starts with only its own
    // table's rows.
    auto limpa = [&] {
        for (const char *t : {"NFANULADA", "NFRECEBIDA", "NFRECEBIDAITENS", "DESPESAS", "MOVPLANOCTABC", "NFENTRADA",
                              "NFENTRADAITEM", "DECLARACAOANUAL"})
            exec(QString("DELETE FROM ") + t);
    };
    QTemporaryDir dir;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela);
        limpa();
        c.grava();
        // Every case saves into the same folder, replacing the previous file of the same name.
        const QString arquivo = envio->SalvaEmDiretorio(dir.path());
        ASSERT_FALSE(arquivo.isEmpty()) << troca.FStatusEnvio.toStdString() << envio->LogGeral.join('\n').toStdString();
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString t = QString::fromLatin1(f.readAll());
        for (const QString &d : c.dentro) EXPECT_TRUE(t.contains(d)) << d.toStdString();
        for (const QString &d : c.fora) EXPECT_FALSE(t.contains(d)) << d.toStdString();
    }
    // And with none of them nor a note, the month has nothing to send.
    limpa();
    // With no optional table and no note, nothing is saved, and the status reads as no movement.
    EXPECT_EQ(envio->SalvaEmDiretorio(dir.path()), "");
    EXPECT_EQ(troca.FStatusEnvio, envio::SemMovimento);
}

TEST_P(EnvioTest, PaymentSlipLink) {
    auto prot = [&](const QString &p, const QDate &d, const QTime &h, const QString &tipo) {
        exec("INSERT INTO PROTORECEBIQAM (CAD_CNPJCPF, PTL_PROTOCOLORECEB, PTL_DATA, PTL_HORA, PTL_TIPOPROTOCOLO)"
             " VALUES (:P1, :P2, :P3, :P4, :P5)", {CONTRIB, p, d, h, tipo});
    };
    // Without a protocol the link ends with an empty protocolo_recebimento. The base B&1 is
    // encoded as B%261.
    EXPECT_EQ(Montalinksefaz(CONTRIB, &db->conn()).toString(QUrl::FullyEncoded).toStdString(),
              "https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=11222333000181&base=B%261&protocolo_recebimento=");
    // The link takes "P 1+2": the 9:00 OFICIAL protocol over the 8:00 one of the same day, and
    // over the later RETIFICADO one.
    prot("P 1+2", QDate(2024, 4, 2), QTime(9, 0), "OFICIAL");
    prot("P-OLD", QDate(2024, 4, 2), QTime(8, 0), "OFICIAL");
    prot("P-RET", QDate(2024, 5, 2), QTime(8, 0), "RETIFICADO");
    const QUrl u = Montalinksefaz(CONTRIB, &db->conn());
    // The space is encoded as %20 and the plus as %2B, so decoding gives back "P 1+2".
    EXPECT_EQ(u.toString(QUrl::FullyEncoded).toStdString(),
              "https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=11222333000181&base=B%261&protocolo_recebimento=P%201%2B2");
    EXPECT_EQ(QUrlQuery(u).queryItemValue("protocolo_recebimento", QUrl::FullyDecoded), "P 1+2");
    EXPECT_TRUE(LinkAbrivel(u));
    // A file, javascript, empty or ftp address gives an invalid URL and an error naming the
    // parameter.
    for (const char *ruim : {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x/y"}) {
        exec("UPDATE PARAMETROS SET PRT_LINKBOLETOSEFAZ = :P1", {QString(ruim)});
        QString erro;
        EXPECT_FALSE(Montalinksefaz(CONTRIB, &db->conn(), &erro).isValid()) << ruim;
        EXPECT_TRUE(erro.startsWith("O endereço do boleto nos parâmetros não é um endereço http ou https válido")) << ruim;
    }
}

// One instance per engine, named by engineName so that each failure shows which engine it ran on.
INSTANTIATE_TEST_SUITE_P(Engines, EnvioTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
