/*
 * Drives the cancelled-note screen controller and the range-cancellation functions against each
 * database engine, and checks what reaches NFANULADA. The fixture seeds a basic note and user 0,
 * points the program session at that user, then builds a TNFAnuladasBD and a controller over it.
 * Single notes go through Novo, Busca_NF, ColocaAlteracao, Gravar and Excluir on
 * TNFAnuladasControle. Ranges go through VerificaIntervalo, ConfirmacaoIntervalo and
 * CancelaIntervaloNotas, whose callbacks let tests stop a run midway and watch its rollback.
 */
#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/nfanuladascontrole.h"
#include "foundation/support/globais.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;

class NFAnuladas : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        // Set to match the user row just inserted. A controller built without a session of its own
        // records this user, as note 8 in the first test shows.
        SessaoPrograma().CodUsuario = 0;
        // The store is built first because the controller is constructed from it. Declaring bd
        // ahead of tela also means the controller is destroyed first.
        bd = std::make_unique<TNFAnuladasBD>(&c(), dic());
        tela = std::make_unique<TNFAnuladasControle>(*bd);
    }
    void digita(const QString &serie, const QString &numero) { digita(*tela, serie, numero); }
    // Searches once after the series and again after the number, following the typing order. The
    // second search decides between inserting and consulting, which FTipoAcao then reports.
    static void digita(TNFAnuladasControle &t, const QString &serie, const QString &numero) {
        t.Novo();
        t.contribuinte = CONTRIB;
        t.medCnpjCpfExit();
        t.serie = serie;
        t.Busca_NF();
        t.numero = numero;
        t.Busca_NF();
    }
    TIntervaloNotas intervalo(const QString &ini, const QString &fim) {
        return {CONTRIB, "A", ini, fim, QDate(2026, 3, 9), false, "Talão perdido", 0};
    }
    qlonglong linhas() { return conta(c(), "SELECT COUNT(*) FROM NFANULADA"); }
    std::unique_ptr<TNFAnuladasBD> bd;
    std::unique_ptr<TNFAnuladasControle> tela;
};

// A controller handed another session records that session's user, whatever
// the program's session says.
TEST_P(NFAnuladas, ControllerRecordsTheUserOfItsOwnSession) {
    exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
              "VALUES (7, 'B', 'B', 'x', 'S', 0, '')");
    // NomeAcao is copied so that this session differs from the program's only in the user code.
    TSessao outra;
    outra.CodUsuario = 7;
    outra.NomeAcao = SessaoPrograma().NomeAcao;
    TNFAnuladasControle t(*bd, outra);
    digita(t, "a", "7");
    ASSERT_TRUE(t.Gravar()) << p->texts().join('|').toStdString();
    digita("a", "8");
    ASSERT_TRUE(tela->Gravar()) << p->texts().join('|').toStdString();
    // Note 7 was saved through the controller given the other session and carries user 7. Note 8,
    // saved through the fixture's controller, carries the program session's 0.
    EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM NFANULADA WHERE NFA_NUMERONF = 7"), 7);
    EXPECT_EQ(conta(c(), "SELECT USU_CODIGO FROM NFANULADA WHERE NFA_NUMERONF = 8"), 0);
}

TEST_P(NFAnuladas, RecordsShowsChangesAndDeletesANote) {
    digita("a", "7");
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    tela->extraviada = true;
    tela->cancelamento = QDate(2026, 3, 4);
    tela->observacao = "Rasurada";
    ASSERT_TRUE(tela->Gravar()) << p->texts().join('|').toStdString();
    // With extraviada true the type is EXTRAVIADA; the later save with false stores CANCELADA, so
    // the flag alone picks the annulment type.
    EXPECT_EQ(valor(c(), "SELECT NFA_TIPOANULACAO FROM NFANULADA WHERE NFA_SERIE = 'a' AND NFA_NUMERONF = 7")
                  .toString().trimmed(), "EXTRAVIADA");

    // A number not stored starts an insert with the defaults, keeping the key typed.
    tela->numero = "8";
    tela->Busca_NF();
    EXPECT_EQ(tela->FTipoAcao(), ta_Inserindo);
    EXPECT_FALSE(tela->extraviada);
    EXPECT_EQ(tela->cancelamento, QDate::currentDate());
    EXPECT_TRUE(tela->observacao.isEmpty());
    EXPECT_EQ(tela->contribuinte, CONTRIB);
    EXPECT_EQ(tela->numero, "8");

    // The stored one comes back as it was, with the taxpayer's name.
    tela->numero = "7";
    tela->Busca_NF();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_TRUE(tela->extraviada);
    EXPECT_EQ(tela->cancelamento, QDate(2026, 3, 4));
    EXPECT_EQ(tela->observacao, "Rasurada");
    EXPECT_EQ(tela->Caption(), "|::.. Notas Fiscais Canceladas  [ ACME SERVICOS ]");

    // Never transmitted: changing and deleting ask nothing beyond the delete question.
    tela->ColocaAlteracao();
    EXPECT_EQ(tela->FTipoAcao(), ta_Alterando);
    tela->extraviada = false;
    ASSERT_TRUE(tela->Gravar());
    EXPECT_EQ(valor(c(), "SELECT NFA_TIPOANULACAO FROM NFANULADA").toString().trimmed(), "CANCELADA");
    p->clear();
    EXPECT_TRUE(tela->Excluir());
    EXPECT_EQ(p->texts(), QStringList({"Deseja realmente Excluir este registro?"}));
    EXPECT_EQ(linhas(), 0);
}

TEST_P(NFAnuladas, SaveChecksRefuseInOrderAndWriteNothing) {
    esquema::insereEmitidaSimples(c(), "A", 9);
    struct Caso {
        QString contrib, serie, numero;
        QDate data;
        QString mensagem;
    };
    // Each case fills the field the case before it lacked, so the message each one gets shows the
    // checks run in this order. A series of one space counts as empty. The last case passes every
    // field check and is refused only because emitted note A 9 exists.
    const Caso casos[] = {
        {"", "A", "9", QDate(2026, 3, 1), "Obrigatório o preenchimento do campo:\rCNPJ/CPF"},
        {CONTRIB, " ", "9", QDate(2026, 3, 1), "Obrigatório o preenchimento do campo:\rSérie"},
        {CONTRIB, "A", "", QDate(2026, 3, 1), "Obrigatório o preenchimento do campo:\rNº da Nota"},
        {CONTRIB, "A", "9", QDate(), "Obrigatório o preenchimento do campo:\rData Cancelamento"},
        {CONTRIB, "A", "9", QDate(2026, 3, 1),
         "Para poder Cancelar esta Nota é necessário excluir a NF Emitida com a Série A\r\nNº 9 e CNPJ/CPF do "
         "Contribuinte 11222333000181"},
    };
    for (const Caso &k : casos) {
        p->clear();
        tela->Novo();
        tela->contribuinte = k.contrib;
        tela->serie = k.serie;
        tela->numero = k.numero;
        tela->cancelamento = k.data;
        EXPECT_FALSE(tela->Gravar()) << k.mensagem.toStdString();
        EXPECT_EQ(p->last(), k.mensagem);
    }
    // No refusal wrote a row, not even the last case, whose fields were all filled.
    EXPECT_EQ(linhas(), 0);
}

TEST_P(NFAnuladas, TransmittedNoteAsksAndOutdatesItsProtocolOnlyWhenSaved) {
    // Note A 5 is stored under protocol P1, whose row starts with PTL_ATUALIZADO set to S, so the
    // controller asks before changing or deleting it.
    esquema::insereProtocolo(c(), "P1", "S");
    esquema::insereAnulada(c(), "A", 5, "P1");
    digita("A", "5");
    ASSERT_EQ(tela->FTipoAcao(), ta_Consultando);

    // No: the note stays as it was.
    p->answers = {PromptAnswer::No};
    tela->ColocaAlteracao();
    EXPECT_EQ(tela->FTipoAcao(), ta_Consultando);
    EXPECT_EQ(p->last(), msgNFA::AlterarTransmitida);

    // Yes and a save: the protocol row is outdated and the row carries ".".
    p->answers = {PromptAnswer::Yes};
    tela->ColocaAlteracao();
    ASSERT_EQ(tela->FTipoAcao(), ta_Alterando);
    tela->observacao = "Corrigida";
    ASSERT_TRUE(tela->Gravar());
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString().trimmed(), "N");
    EXPECT_EQ(valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFANULADA").toString().trimmed(), ".");
    EXPECT_EQ(valor(c(), "SELECT NFA_OBSERVACAO FROM NFANULADA").toString(), "Corrigida");

    // Deleting a transmitted note asks first; No keeps it.
    exec(c(), "UPDATE NFANULADA SET PTL_PROTOCOLORECEB = 'P1'");
    // The save above replaced the protocol with "."; the update restores P1 so the reloaded note
    // counts as transmitted again before the delete.
    digita("A", "5");
    p->answers = {PromptAnswer::No};
    EXPECT_FALSE(tela->Excluir());
    EXPECT_EQ(p->last(), msgNFA::ExcluirTransmitida);
    EXPECT_EQ(linhas(), 1);
}

TEST_P(NFAnuladas, RangeSkipsRecordedAndIssuedNumbers) {
    esquema::insereAnulada(c(), "A", 12);
    esquema::insereAnulada(c(), "A", 14);
    esquema::insereEmitidaSimples(c(), "A", 16);
    esquema::insereAnulada(c(), "B", 11);   // another series is no obstacle
    TIntervaloNotas i = intervalo("10", "17");
    i.serie = "A  ";                        // trimmed as the single save does
    ASSERT_FALSE(VerificaIntervalo(i));
    QList<qlonglong> vistos;
    const TResultadoIntervalo r = CancelaIntervaloNotas(i, &c(), [&](qlonglong n) { vistos << n; });
    // Between 10 and 17, numbers 12 and 14 are already annulled and 16 was issued, so those three
    // are skipped and listed instead.
    EXPECT_EQ(r.inseridas, QList<qlonglong>({10, 11, 13, 15, 17}));
    EXPECT_EQ(r.ListaExistentes(), "12 - 14 - 16");
    // The callback runs for each of the 8 numbers from 10 to 17, skipped ones included.
    EXPECT_EQ(vistos.size(), 8);
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA WHERE NFA_SERIE = 'A' AND NFA_TIPOANULACAO = 'CANCELADA'"
                         " AND NFA_OBSERVACAO = :P1 AND USU_CODIGO = 0",
                    {QStringLiteral("Talão perdido")}),
              5);
    // 8 rows: the 5 inserted plus A 12, A 14 and B 11; the issued note 16 adds no row here.
    EXPECT_EQ(linhas(), 8);

    // A lost range; a single number; every number present still succeeds.
    i = intervalo("20", "20");
    i.extraviada = true;
    EXPECT_EQ(CancelaIntervaloNotas(i, &c()).inseridas, QList<qlonglong>({20}));
    EXPECT_EQ(valor(c(), "SELECT NFA_TIPOANULACAO FROM NFANULADA WHERE NFA_NUMERONF = 20").toString().trimmed(),
              "EXTRAVIADA");
    // Both 12 and 13 are stored by now, 13 by the first range, so nothing is inserted and the call
    // still ends without a refusal.
    const TResultadoIntervalo todos = CancelaIntervaloNotas(intervalo("12", "13"), &c());
    EXPECT_TRUE(todos.inseridas.isEmpty());
    EXPECT_EQ(todos.ListaExistentes(), "12 - 13");
}

TEST_P(NFAnuladas, RangeChecksRefuseBeforeAnyWrite) {
    struct Caso {
        QString ini, fim;
        QDate data;
        QString mensagem;
    };
    // "1x" is refused like an empty end, so the end must also read as a number.
    const Caso casos[] = {
        {"", "15", QDate(2026, 3, 9), "Obrigatório o preenchimento do campo:\rNota Inicial"},
        {"10", "", QDate(2026, 3, 9), "Obrigatório o preenchimento do campo:\rNota Final"},
        {"10", "1x", QDate(2026, 3, 9), "Obrigatório o preenchimento do campo:\rNota Final"},
        {"10", "9", QDate(2026, 3, 9),
         "           Nº Nota Inicial é maior que Nº Nota Final!\rInsira um Nº da Nota Inicial menor que o Nº da Nota "
         "Final"},
        {"10", "15", QDate(), "Obrigatório o preenchimento do campo:\rData Cancelamento"},
    };
    for (const Caso &k : casos) {
        TIntervaloNotas i = intervalo(k.ini, k.fim);
        i.cancelamento = k.data;
        const auto f = VerificaIntervalo(i);
        // The result converts to true only when a check refuses, and then it carries the message.
        ASSERT_TRUE(f) << k.mensagem.toStdString();
        EXPECT_EQ(f->mensagem, k.mensagem);
    }
}

// Ranges above a few thousand numbers are confirmed, saying how many.
TEST(IntervaloNotas, ALargeRangeIsConfirmedWithItsSize) {
    // 10 to 5010 holds 5001 numbers (end minus start plus one), one more than 1 to 5000, which
    // asks nothing. The count is printed with dots as thousands separators.
    const struct {
        const char *ini, *fim;
        QString pergunta;
    } casos[] = {
        {"1", "5000", ""},
        {"10", "5010", "O intervalo informado tem 5.001 notas (Nº 10 a 5010).\r\nDeseja realmente cancelar todas elas?"},
        {"1", "999999999",
         "O intervalo informado tem 999.999.999 notas (Nº 1 a 999999999).\r\nDeseja realmente cancelar todas elas?"},
    };
    for (const auto &k : casos)
        EXPECT_EQ(ConfirmacaoIntervalo({CONTRIB, "A", k.ini, k.fim, QDate(2026, 3, 9), false, "", 0}), k.pergunta);
}

TEST_P(NFAnuladas, FailureInTheMiddleOfARangeLeavesNothing) {
    // Stopped after three rows were written.
    EXPECT_THROW(CancelaIntervaloNotas(intervalo("10", "15"), &c(),
                                       [](qlonglong n) {
                                           // A throw from the per-number callback ends the run,
                                           // and the rows the range had already written must be
                                           // undone with it.
                                           if (n == 12) throw EDatabaseError("conexão perdida");
                                       }),
                 EDatabaseError);
    // Without a caller's transaction the range runs in its own, and no transaction is left open
    // after the failure.
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(linhas(), 0);

    // A statement the engine refuses (an observation too long) undoes the range too.
    TIntervaloNotas i = intervalo("10", "15");
    i.observacao = QString(201, QChar(u'x'));
    EXPECT_ANY_THROW(CancelaIntervaloNotas(i, &c()));
    EXPECT_EQ(linhas(), 0);

    // Inside the caller's transaction the range is undone alone and nothing commits.
    c().StartTransaction();
    esquema::insereAnulada(c(), "A", 1);
    EXPECT_ANY_THROW(CancelaIntervaloNotas(i, &c()));
    EXPECT_TRUE(c().InTransaction());
    CancelaIntervaloNotas(intervalo("2", "3"), &c());
    EXPECT_TRUE(c().InTransaction());
    // 3 rows: the caller's note 1 plus 2 and 3, and nothing from the failed range 10 to 15.
    EXPECT_EQ(linhas(), 3);
    c().Rollback();
    EXPECT_EQ(linhas(), 0);
}

// A stopped run is undone by one rollback, announced before it starts and
// reported once nothing of the range is left, as another user reads it; the
// caller's own transaction keeps its rows.
TEST_P(NFAnuladas, AStoppedRangeIsUndoneAtOnceAndLeavesNothing) {
    const qlonglong ini = 10, fim = 60, parada = 40;
    struct TParada {};
    // The first pass runs in the range's own transaction; the second runs inside one the test
    // opens and later commits.
    for (const bool dentro : {false, true}) {
        SCOPED_TRACE(dentro ? "caller's transaction" : "own transaction");
        if (dentro) {
            c().StartTransaction();
            esquema::insereAnulada(c(), "A", 1);
        }
        QList<qlonglong> volta, presentes;
        EXPECT_THROW(CancelaIntervaloNotas(
                         intervalo(QString::number(ini), QString::number(fim)), &c(),
                         [&](qlonglong n) {
                             if (n == parada) throw TParada{};
                         },
                         [&](qlonglong n) {
                             // Counting here shows how many range rows are present each time the
                             // undo callback is called.
                             volta << n;
                             presentes << conta(c(), "SELECT COUNT(*) FROM NFANULADA WHERE NFA_NUMERONF >= :P1", {ini});
                         }),
                     TParada);
        // It is called with 40 before the undo and with ini - 1 = 9 after it; at those moments 40
        // - 10 + 1 = 31 range rows exist, and then none.
        EXPECT_EQ(volta, QList<qlonglong>({parada, ini - 1}));
        EXPECT_EQ(presentes, QList<qlonglong>({parada - ini + 1, 0}));
        EXPECT_EQ(c().InTransaction(), dentro);
        if (dentro) {
            EXPECT_EQ(linhas(), 1);
            c().Commit();
        }
        // A separate connection shows that no range row was committed, including after the commit
        // in the second pass.
        auto outra = esquema::OutraConexao(GetParam());
        EXPECT_EQ(conta(*outra, "SELECT COUNT(*) FROM NFANULADA WHERE NFA_NUMERONF >= :P1", {ini}), 0);
    }
}

TEST_P(NFAnuladas, TaxpayerBoxAcceptsOnlyClients) {
    // A registered taker that is not a client is refused and the box is emptied. With the box
    // empty, cancelling a range is also refused.
    tela->Novo();
    tela->contribuinte = esquema::TOMADOR;
    EXPECT_FALSE(tela->medCnpjCpfExit());
    EXPECT_EQ(p->last(), msgNFA::SoClientes);
    EXPECT_TRUE(tela->contribuinte.isEmpty());
    EXPECT_FALSE(tela->PodeCancelarIntervalo());
    EXPECT_EQ(p->last(), "Necessário Informar Contribuinte, Série e Nº da Nota!");
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFAnuladas, ::testing::ValuesIn(engines()), esquema::NomeBanco);
