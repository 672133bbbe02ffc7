#include "bancoimportacao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/textcodec.h"
#include "import/validacaonotas.h"
#include "foundation/records/templatebd.h"
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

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

namespace {
// Issued notes A/1 and A/2 to TOMADOR and received note B/1 from PRESTADOR,
// one item each, with that item description and date of issue.
QStringList tresNotas(const QString &descricao, const QString &emissao) {
    const auto L = TLayoutImportacao::V220;
    QStringList r;
    for (const char *numero : {"1", "2"}) {
        TNotaTeste n;
        n.numero = numero, n.emissao = emissao;
        TItemTeste i;
        i.numero = numero, i.descricao = descricao;
        r << LinhaNota(n, L) << LinhaItem(i, L);
    }
    TNotaTeste n;
    n.emitida = false, n.serie = "B", n.outra = PRESTADOR, n.emissao = emissao;
    TItemTeste i;
    i.emitida = false, i.serie = "B", i.descricao = descricao, i.cst = "3";
    return r << LinhaNota(n, L) << LinhaItem(i, L);
}

QString descricaoEmitida(TConexao &c, int numero) {
    return valor(c, "SELECT NEI_DESCSERVICO FROM NFEMITIDAITENS WHERE NFE_NUMERONF = :P1", {numero}).toString();
}
QString descricaoRecebida(TConexao &c) { return valor(c, "SELECT NRI_DESCSERVICO FROM NFRECEBIDAITENS").toString(); }
} // namespace

// Re-importing three stored notes: each answer decides its note and the
// note's own items (a declined received note keeps its items too); No to
// all and Yes to all answer the rest without asking.
TEST_P(ImportaNotas, UpdateAnswersDecideEachNoteAndItsItems) {
    struct Caso {
        QList<PromptAnswer> respostas;
        int perguntas;
        TContadoresImportacao esperado;
        QString a1, a2, b1;   // the item descriptions afterwards
    } casos[] = {
        {{PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Yes}, 3, {3, 1, 2, 0}, "Nova", "Velha", "Nova"},
        {{PromptAnswer::No, PromptAnswer::NoToAll}, 2, {0, 0, 6, 0}, "Velha", "Velha", "Velha"},
        {{PromptAnswer::YesToAll}, 1, {4, 2, 0, 0}, "Nova", "Nova", "Nova"},
        {{PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No}, 3, {1, 1, 4, 0}, "Velha", "Nova", "Velha"},
    };
    for (const Caso &k : casos) {
        limpaNotas(c());
        QStringList primeira = tresNotas("Velha", "10/03/2026");
        ASSERT_EQ(importa(primeira, TLayoutImportacao::V220).contadores.Inseridos, 6);
        p->clear();
        p->answers = k.respostas;
        QStringList segunda = tresNotas("Nova", "11/03/2026");
        const auto res = importa(segunda, TLayoutImportacao::V220);
        EXPECT_EQ(perguntas().size(), k.perguntas);
        EXPECT_EQ(perguntas().value(0), "Deseja Atualizar a Nota Fiscal Emitida Número: 1, Série: A?");
        EXPECT_EQ(res.contadores.Atualizados, k.esperado.Atualizados);
        EXPECT_EQ(res.contadores.Inseridos, k.esperado.Inseridos);
        EXPECT_EQ(res.contadores.Ignorados, k.esperado.Ignorados);
        EXPECT_EQ(descricaoEmitida(c(), 1), k.a1);
        EXPECT_EQ(descricaoEmitida(c(), 2), k.a2);
        EXPECT_EQ(descricaoRecebida(c()), k.b1);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 2);   // replaced, never doubled
        if (k.a2 == "Velha") {
            EXPECT_TRUE(res.log.contains("[ LINHA - 4 ] - [NFEMITIDAITENS] Atualização do item da nota ignorada pelo "
                                         "usuário."));
        }
        if (k.respostas.first() == PromptAnswer::No) {
            EXPECT_EQ(res.log.first(), "[ LINHA - 1 ] - [NFEMITIDA] Atualização da nota ignorada pelo usuário.");
        }
    }
}

// The import's update of a transmitted note is a change like any other: the
// month it was delivered in is outdated and the note keeps "."; a declined
// update and a note of another delivery change nothing.
TEST_P(ImportaNotas, UpdatingATransmittedNoteOutdatesItsMonth) {
    QStringList primeira = tresNotas("Velha", "10/03/2026");
    ASSERT_EQ(importa(primeira, TLayoutImportacao::V220).contadores.Inseridos, 6);
    esquema::exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT-A'");
    esquema::exec(c(), "UPDATE NFRECEBIDA SET PTL_PROTOCOLORECEB = 'PROT-B'");
    for (const char *protocolo : {"PROT-A", "PROT-B"})
        esquema::insereProtocolo(c(), protocolo, "S");
    p->clear();
    p->answers = {PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No};
    QStringList segunda = tresNotas("Nova", "11/03/2026");
    const auto r = importa(segunda, TLayoutImportacao::V220);
    EXPECT_GE(r.contadores.Atualizados, 1) << r.log.join('\n').toStdString();
    const auto protocolo = [&](int numero) {
        return valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA WHERE NFE_NUMERONF = :P1", {numero}).toString().trimmed();
    };
    EXPECT_EQ(protocolo(1), "PROT-A");
    EXPECT_EQ(protocolo(2), ".");
    EXPECT_EQ(valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFRECEBIDA").toString().trimmed(), "PROT-B");
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT-A'").toString(), "N");
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT-B'").toString(), "S");
}

// A file of items alone changes the stored notes they belong to: a note
// the city hall holds is outdated, and its month must be sent again.
TEST_P(ImportaNotas, ItemsAloneOfATransmittedNoteOutdateItsMonth) {
    QStringList primeira = tresNotas("Velha", "10/03/2026");
    ASSERT_EQ(importa(primeira, TLayoutImportacao::V220).contadores.Inseridos, 6);
    esquema::exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT-A' WHERE NFE_NUMERONF = 1");
    esquema::exec(c(), "UPDATE NFRECEBIDA SET PTL_PROTOCOLORECEB = 'PROT-B'");
    for (const char *protocolo : {"PROT-A", "PROT-B"})
        esquema::insereProtocolo(c(), protocolo, "S");
    TItemTeste emitido;
    emitido.descricao = "Nova";
    TItemTeste recebido;
    recebido.emitida = false, recebido.serie = "B", recebido.descricao = "Nova", recebido.cst = "3";
    QStringList itens{LinhaItem(emitido, TLayoutImportacao::V220), LinhaItem(recebido, TLayoutImportacao::V220)};
    const auto r = importa(itens, TLayoutImportacao::V220);
    ASSERT_EQ(descricaoEmitida(c(), 1), "Nova") << r.log.join('\n').toStdString();
    ASSERT_EQ(descricaoRecebida(c()), "Nova") << r.log.join('\n').toStdString();
    EXPECT_EQ(valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA WHERE NFE_NUMERONF = 1").toString().trimmed(), ".");
    EXPECT_EQ(valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFRECEBIDA").toString().trimmed(), ".");
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT-A'").toString(), "N");
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT-B'").toString(), "N");
}

// After a declined note, a new note of the same file is inserted with its
// items: items follow their own note, not the last answer.
TEST_P(ImportaNotas, ANewNoteKeepsItsItemsAfterAnotherNoteWasDeclined) {
    QStringList primeira = tresNotas("Velha", "10/03/2026").mid(0, 2);
    importa(primeira, TLayoutImportacao::V220);
    TNotaTeste nova;
    nova.numero = "5";
    TItemTeste item;
    item.numero = "5";
    QStringList segunda = tresNotas("Nova", "10/03/2026").mid(0, 2);
    segunda << LinhaNota(nova, TLayoutImportacao::V220) << LinhaItem(item, TLayoutImportacao::V220);
    p->answers = {PromptAnswer::No};
    const auto res = importa(segunda, TLayoutImportacao::V220);
    EXPECT_EQ(res.contadores.Inseridos, 2);
    EXPECT_EQ(res.contadores.Ignorados, 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 5"), 1);
}

// A note number the declarant already used for another taker is refused
// (log window and LOG/LOGERROS.TXT), and its items leave the stored note's alone.
TEST_P(ImportaNotas, ARefusedNotesItemsDoNotReplaceAnotherTakersItems) {
    QStringList primeira = tresNotas("Original", "10/03/2026").mid(0, 2);
    importa(primeira, TLayoutImportacao::V220);
    TNotaTeste outra;
    outra.outra = PRESTADOR;
    TItemTeste item;
    item.descricao = "Intrusa";
    QStringList segunda{LinhaNota(outra, TLayoutImportacao::V220), LinhaItem(item, TLayoutImportacao::V220)};
    const auto res = importa(segunda, TLayoutImportacao::V220);
    const QString recusa = "[ LINHA - 1 ] - [NFEMITIDA] Já existe uma nota fiscal com essas informações para outro "
                           "contribuinte. (Prestador: " + CONTRIB + ", Nota: 1, Série: 'A', Tomador: " + TOMADOR + ")";
    EXPECT_EQ(res.log, (QStringList{recusa, "[ LINHA - 2 ] - [NFEMITIDAITENS] Item ignorado: a nota fiscal deste item "
                                            "não foi importada (Série: A - Nº da Nota: 1)."}));
    EXPECT_TRUE(logErros().contains(recusa));
    EXPECT_EQ(res.contadores.Ignorados, 2);
    EXPECT_EQ(descricaoEmitida(c(), 1), "Original");
}

// A received note with a four-character series is stored cut to three; the
// same file again finds it (series compared as stored) and updates it.
TEST_P(ImportaNotas, AReceivedNoteWithALongSeriesIsFoundAgain) {
    TNotaTeste n;
    n.emitida = false, n.serie = "ABCD", n.outra = PRESTADOR;
    TItemTeste i;
    i.emitida = false, i.serie = "ABCD", i.cst = "3";
    for (int vez = 0; vez < 2; ++vez) {
        QStringList linhas{LinhaNota(n, TLayoutImportacao::V220), LinhaItem(i, TLayoutImportacao::V220)};
        p->answers = {PromptAnswer::Yes};
        const auto res = importa(linhas, TLayoutImportacao::V220);
        EXPECT_EQ(res.contadores.Ignorados, 0) << res.log.join('\n').toStdString();
        EXPECT_EQ(vez == 0 ? res.contadores.Inseridos : res.contadores.Atualizados, 2);
    }
    EXPECT_EQ(valor(c(), "SELECT NFR_SERIE FROM NFRECEBIDA").toString(), "ABC");
    EXPECT_TRUE(LogTamanhoRegistrado);   // the cut was logged
}

// Many notes into a table emptied and vacuumed: every note is written, and on
// PostgreSQL each note's look-up keeps using the key instead of a plan made
// while the table was empty (a scan of the whole table for every line).
TEST_P(ImportaNotas, ManyNotesIntoAnEmptiedTableKeepUsingTheKey) {
    const int notas = 2000;
    const auto L = TLayoutImportacao::V220;
    QStringList linhas;
    for (int k = 1; k <= notas; ++k) {
        TNotaTeste n;
        n.numero = QString::number(k);
        TItemTeste i;
        i.numero = n.numero;
        linhas << LinhaNota(n, L) << LinhaItem(i, L);
    }
    const bool pg = c().ServerType == BD_PostgreSQL;
    auto varreduras = [&] {
        valor(c(), "SELECT pg_stat_force_next_flush()");
        return conta(c(), "SELECT seq_scan FROM pg_stat_user_tables WHERE relname = 'nfemitida'");
    };
    qlonglong antes = 0;
    if (pg) {
        QSqlQuery v(c().db());
        ASSERT_TRUE(v.exec("VACUUM ANALYZE NFEMITIDA")) << v.lastError().text().toStdString();
        antes = varreduras();
    }
    const auto res = importa(linhas, L);
    EXPECT_TRUE(res.gravado);
    EXPECT_EQ(res.contadores.Inseridos, 2 * notas) << res.log.mid(0, 3).join('\n').toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), notas);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), notas);
    if (pg) {
        EXPECT_LT(varreduras() - antes, notas / 3);
    }
}

// A note is found stored on either side of a block of numbers, and a note
// the same file wrote a few lines before is found too: asked to be updated,
// or refused when its number is another taker's.
// A control character in a text field (a lone CR too) is refused with the
// line and field named, instead of being stored to break every file written
// from it later; a tab is text and goes in. The rest of the file goes on.
TEST_P(ImportaNotas, ControlCharactersInATextFieldRefuseTheLineNamingIt) {
    const auto L = TLayoutImportacao::V220;
    const QByteArray arquivo = [&] {
        QStringList l;
        const QPair<QString, QString> itens[] = {{"601", QStringLiteral("Conserto\x01 do motor")},
                                                 {"602", QStringLiteral("Linha\rquebrada")},
                                                 {"603", QString::fromUtf8("Com\ttabulação")}};
        for (const auto &[numero, descricao] : itens) {
            TNotaTeste n;
            n.numero = numero;
            TItemTeste i;
            i.numero = numero;
            i.descricao = descricao;
            l << LinhaNota(n, L) << LinhaItem(i, L);
        }
        return (l.join("\r\n") + "\r\n").toUtf8();
    }();
    QStringList linhas = LinhasImportacao(arquivo);
    ASSERT_EQ(linhas.size(), 6);
    const int campo = int(linhas[1].left(linhas[1].indexOf("Conserto")).count('#')) + 1;
    const auto res = importa(linhas, L);
    const QString msg = QStringLiteral("] - [NFEMITIDAITENS] Ocorreu um erro ao tentar importar a linha:%1 - "
                                       "delimitador nº %2 Campo =  - Erro: O campo contém um caractere de controle "
                                       "(código %3), que não pode ser gravado!");
    EXPECT_EQ(res.log, (QStringList{"[ LINHA - 2 " + msg.arg(2).arg(campo).arg(1),
                                    "[ LINHA - 4 " + msg.arg(4).arg(campo).arg(13)}));
    EXPECT_TRUE(res.gravado);
    EXPECT_EQ(res.contadores.Ignorados, 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 3);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
    EXPECT_EQ(valor(c(), "SELECT NEI_DESCSERVICO FROM NFEMITIDAITENS").toString(),
              QString::fromUtf8("Com\ttabulação"));
}

TEST_P(ImportaNotas, NotesStoredOrWrittenEarlierInTheFileAreFoundAgain) {
    const auto L = TLayoutImportacao::V220;
    auto nota = [&](const char *numero, const QString &tomador = TOMADOR, const char *total = "100.00") {
        TNotaTeste n;
        n.numero = numero, n.outra = tomador, n.total = n.servicos = n.base = total;
        return LinhaNota(n, L);
    };
    auto item = [&](const char *numero, const char *total = "100.00", const char *iss = "5.00") {
        TItemTeste i;
        i.numero = numero, i.total = total, i.iss = iss;
        return LinhaItem(i, L);
    };
    QStringList primeira{nota("511"), item("511"), nota("512"), item("512")};
    ASSERT_EQ(importa(primeira, L).contadores.Inseridos, 4);
    p->clear();
    p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    // Each 513 header sums both of its items.
    QStringList segunda{nota("511"),       item("511"),       nota("512", PRESTADOR), item("512"),
                        nota("513"),       item("513", "50.00", "2.50"),
                        nota("513"),       item("513", "50.00", "2.50")};
    const auto res = importa(segunda, L);
    EXPECT_EQ(perguntas(), (QStringList{"Deseja Atualizar a Nota Fiscal Emitida Número: 511, Série: A?",
                                        "Deseja Atualizar a Nota Fiscal Emitida Número: 513, Série: A?"}));
    EXPECT_TRUE(res.log.value(0).startsWith("[ LINHA - 3 ] - [NFEMITIDA] Já existe uma nota fiscal com essas "
                                            "informações para outro contribuinte. (Prestador: " + CONTRIB
                                            + ", Nota: 512, Série: 'A', Tomador: " + TOMADOR + ")"))
        << res.log.join('\n').toStdString();
    EXPECT_EQ(res.contadores.Atualizados, 2);
    EXPECT_EQ(res.contadores.Inseridos, 4);
    EXPECT_EQ(res.contadores.Ignorados, 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 3);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 513"), 1);
}

// A note updated by the import is a change like any other: another user who
// read it before the import and saves after it is refused, and the imported
// values stay (issued, received and cancelled notes, and a note's items).
TEST_P(ImportaNotas, ASaveOfANoteReadBeforeTheImportIsRefused) {
    exec(c(),
         "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO,"
         " NFA_DTANULACAO, NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF) VALUES (:P1, 0, 'C', 7, 'EXTRAVIADA',"
         " '2026-03-01', 'antiga', ' ', 3)",
         {CONTRIB});
    QStringList primeira = tresNotas("Velha", "10/03/2026");
    ASSERT_EQ(importa(primeira, TLayoutImportacao::V220).contadores.Inseridos, 6);
    const QStringList segunda = tresNotas("Nova", "11/03/2026");
    struct Caso {
        const char *tabela, *numero, *campo, *lido;
        QStringList linhas;
        TLayoutImportacao layout;
        QVariant outro, guardado;   // the other user's value; the imported one, kept
    } casos[] = {
        // Item lines alone change the note too.
        {"NFEMITIDA", "NFE_NUMERONF", "NFE_DTEMISSAO", "NEI_DESCSERVICO FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 1",
         segunda.mid(1, 1), TLayoutImportacao::V220, QDate(2026, 3, 20), "Nova"},
        {"NFRECEBIDA", "NFR_NUMERONF", "NFR_DTEMISSAO", "NRI_DESCSERVICO FROM NFRECEBIDAITENS",
         segunda.mid(5, 1), TLayoutImportacao::V220, QDate(2026, 3, 20), "Nova"},
        {"NFEMITIDA", "NFE_NUMERONF", "NFE_DTEMISSAO", "NFE_DTEMISSAO FROM NFEMITIDA WHERE NFE_NUMERONF = 1",
         segunda.mid(0, 2), TLayoutImportacao::V220, QDate(2026, 3, 20), QDate(2026, 3, 11)},
        {"NFRECEBIDA", "NFR_NUMERONF", "NFR_DTEMISSAO", "NFR_DTEMISSAO FROM NFRECEBIDA",
         segunda.mid(4, 2), TLayoutImportacao::V220, QDate(2026, 3, 20), QDate(2026, 3, 11)},
        {"NFANULADA", "NFA_NUMERONF", "NFA_OBSERVACAO", "NFA_OBSERVACAO FROM NFANULADA",
         {"50#11222333000181#C#7#Cancelada#05/03/2026#nova"}, TLayoutImportacao::V211, "do outro", "nova"},
    };
    for (Caso &k : casos) {
        SCOPED_TRACE(k.tabela);
        auto outra = esquema::OutraConexao(GetParam());
        TTemplateBD b(k.tabela, outra.get(), dic());
        ASSERT_TRUE(b.Consultar(k.numero, k.tabela == QLatin1String("NFANULADA") ? 7 : 1));
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo(k.campo, k.outro);
        p->clear();
        p->answers = {PromptAnswer::Yes};
        const auto r = importa(k.linhas, k.layout);
        ASSERT_GE(r.contadores.Atualizados + r.contadores.Inseridos, 1) << r.log.join('\n').toStdString();
        const TResultadoGravacao g = b.Grava();
        EXPECT_EQ(g.estado, TResultadoGravacao::Recusado);
        EXPECT_EQ(g.mensagens.size(), 1);
        EXPECT_EQ(g.mensagens.value(0).texto, "Registro já alterado por outro usuário");
        const QVariant v = valor(c(), QStringLiteral("SELECT ") + k.lido);
        if (k.guardado.typeId() == QMetaType::QDate) EXPECT_EQ(v.toDate(), k.guardado.toDate());
        else EXPECT_EQ(v.toString().trimmed(), k.guardado.toString());
    }
}
