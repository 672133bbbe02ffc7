#include "testdb.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "registrosteste.h"
#include "relepausavel.h"
#include "foundation/logerro.h"
#include "foundation/support/errobanco.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/tarefa.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

using namespace testdb;
using namespace testrecords;

namespace {

class TGrupo : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"GUS_DESCRICAO", tc_Varchar})
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(GUS_DESCRICAO)
};

class TPrivilegio : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"PGU_CODIGO", tc_Integer}, {"PGU_ATIVO", tc_Char},
                 {"PGU_NOMEACTION", tc_Varchar})
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_INTEGER(PGU_CODIGO)
    DADOS_TEXTO(PGU_ATIVO)
    DADOS_TEXTO(PGU_NOMEACTION)
};

// The groups register's data-access object: a master with two detail tables.
class TGrupoBD : public TTemplateBD {
public:
    explicit TGrupoBD(TConexao *db) : TTemplateBD("GRUPOUSUARIO", db, &Dic()) {
        AdicionaTabelaDetalhe("PRIVILEGGRUPO", "PGU_CODIGO");
        AdicionaTabelaDetalhe("PRIVILEGGRUPOMOD");
    }
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TGrupo>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &t) override {
        if (t == "PRIVILEGGRUPO") return std::make_unique<TPrivilegio>();
        return std::make_unique<TDadosObj>();
    }
};

TGrupo *novoGrupo(TGrupoBD &bd, int codigo, const QString &desc) {
    const int i = bd.PreparaReceberDados();
    auto *g = bd.FLista.Objeto<TGrupo>(i);
    g->setTabela("GRUPOUSUARIO", &Dic());
    g->setGUS_CODIGO(codigo);
    g->setGUS_DESCRICAO(desc);
    g->SetFStatus(ta_Inserindo);
    return g;
}

TPrivilegio *novoPrivilegio(TGrupoBD &bd, int mestre, int codigo, const QString &acao) {
    auto *p = static_cast<TPrivilegio *>(bd.PreparaReceberDetalhe(mestre, "PRIVILEGGRUPO"));
    p->setTabela("PRIVILEGGRUPO", &Dic());
    p->setGUS_CODIGO(bd.Mestre(mestre)->GetValueCampo("GUS_CODIGO").toInt());
    p->setPGU_CODIGO(codigo);
    p->setPGU_ATIVO("S");
    p->setPGU_NOMEACTION(acao);
    for (const char *c : {"PGU_INCLUSAO", "PGU_ALTERACAO", "PGU_EXCLUSAO"}) p->SetValueCampo(c, "S");
    p->SetValueCampo("PGU_DESCACTION", "Ação " + acao);
    p->SetValueCampo("PGU_TAGACTION", "0");
    p->SetFStatus(ta_Inserindo);
    return p;
}

TDadosObj *novoModulo(TGrupoBD &bd, int mestre, int pgu, int mod) {
    TDadosObj *m = bd.PreparaReceberDetalhe(mestre, "PRIVILEGGRUPOMOD");
    m->setTabela("PRIVILEGGRUPOMOD", &Dic());
    m->SetValueCampo("GUS_CODIGO", bd.Mestre(mestre)->GetValueCampo("GUS_CODIGO"));
    m->SetValueCampo("PGU_CODIGO", pgu);
    m->SetValueCampo("MOD_CODIGO", mod);
    m->SetFStatus(ta_Inserindo);
    return m;
}

} // namespace

// ---- statement texts ----------------------------------------------------------

TEST(TemplateSql, MasterAndDetailStatements) {
    const auto &d = Dic();
    EXPECT_EQ(SqlTemplate::Inserir(d, "grupousuario"),
              QStringList({"INSERT INTO GRUPOUSUARIO (", "GUS_CODIGO,", "GUS_DESCRICAO", " )", "VALUES ( ", ":GUS_CODIGO,",
                           ":GUS_DESCRICAO", " )"}));
    EXPECT_EQ(SqlTemplate::Alterar(d, "GRUPOUSUARIO"),
              QStringList({"UPDATE GRUPOUSUARIO SET ", "GUS_DESCRICAO = :GUS_DESCRICAO", "WHERE ", "GUS_CODIGO = :GUS_CODIGO"}));
    EXPECT_EQ(SqlTemplate::Deletar(d, "PRIVILEGGRUPOMOD"),
              QStringList({"DELETE FROM PRIVILEGGRUPOMOD", "WHERE ", "GUS_CODIGO = :GUS_CODIGO", " and PGU_CODIGO = :PGU_CODIGO",
                           " and MOD_CODIGO = :MOD_CODIGO"}));
    EXPECT_EQ(SqlTemplate::ChaveJaExiste(d, "PRIVILEGGRUPO"),
              QStringList({"SELECT Count(*) as QUANTIDADE FROM PRIVILEGGRUPO WHERE ", "GUS_CODIGO = :GUS_CODIGO",
                           " and PGU_CODIGO = :PGU_CODIGO"}));
    EXPECT_EQ(SqlTemplate::IntegridadeRegistro(d, "GRUPOUSUARIO", false),
              QStringList({"SELECT Count(*) as QUANTIDADE FROM GRUPOUSUARIO", "WHERE ", "GUS_CODIGO = :GUS_CODIGO"}));
    const pTabelaDetalhe det{"PRIVILEGGRUPO", "PGU_CODIGO", 0, "", ""};
    EXPECT_EQ(SqlTemplate::BuscarDetalhe(d, "GRUPOUSUARIO", det),
              QStringList({"SELECT * FROM PRIVILEGGRUPO", "Where ", "GUS_CODIGO = :GUS_CODIGO"}));

    // The only relation the integrity check counts: USUARIOS (tc_ForeinKey).
    const TTabelas *g = d.Tabela("GRUPOUSUARIO");
    QStringList checadas;
    for (const TTabelasFK &f : g->TabelasFilha)
        if (f.TipoIndice == tc_ForeinKey || f.TipoIndice == tc_PrimaryForeinKey) {
            checadas << f.Tabela;
            EXPECT_EQ(SqlTemplate::IntegridadeReferencial(d, "GRUPOUSUARIO", f),
                      QStringList({"SELECT Count(*) as QUANTIDADE FROM USUARIOS", "WHERE ", "GUS_CODIGO = :GUS_CODIGO"}));
        }
    EXPECT_EQ(checadas, QStringList({"USUARIOS"}));
}

TEST(TemplateSql, IssuedNoteUpdateWithVersion) {
    const auto &d = Dic();
    const QStringList l = SqlTemplate::Alterar(d, "NFEMITIDA", true);
    ASSERT_EQ(l.first(), "UPDATE NFEMITIDA SET ");
    const int w = l.indexOf("WHERE ");
    ASSERT_GT(w, 1);
    for (int i = 2; i < w; ++i) EXPECT_TRUE(l[i].startsWith(", ")) << l[i].toStdString();
    EXPECT_TRUE(l.contains("BD_INTREF = :BD_INTREF") || l.contains(", BD_INTREF = :BD_INTREF"));
    EXPECT_EQ(l.mid(w), QStringList({"WHERE ", "CAD_CNPJCPF = :CAD_CNPJCPF", " and NFE_SERIE = :NFE_SERIE",
                                     " and NFE_NUMERONF = :NFE_NUMERONF", " and BD_INTREF = :BD_INTREF_ANTERIOR"}));
    const QStringList chk = SqlTemplate::IntegridadeRegistro(d, "NFEMITIDA", true);
    EXPECT_EQ(chk.mid(0, 5), QStringList({"SELECT Count(*) as QUANTIDADE FROM NFEMITIDA", "WHERE ", "CAD_CNPJCPF = :CAD_CNPJCPF",
                                          " and NFE_SERIE = :NFE_SERIE", " and NFE_NUMERONF = :NFE_NUMERONF"}));
    EXPECT_EQ(chk.last(), " and BD_INTREF = :BD_INTREF");
}

// ---- detail grid rows ------------------------------------------------------------

// A detail row removed with a changed key goes to the error log, silently, and
// the object stays; with its key intact it is marked for deletion.
TEST(TemplateDetalhe, RemovalWithChangedKeyIsLoggedNotApplied) {
    QStringList log;
    TTemplateBD::SetRegistroErro([&log](const Exception *, const QString &m) { log << m; });
    Prompt().clear();
    TGrupoBD bd(nullptr);
    novoGrupo(bd, 7, "Fiscais");
    TPrivilegio *p = novoPrivilegio(bd, 0, 1, "acNotas");
    p->SetFStatus(ta_Consultando);
    TDadosList &lista = *bd.Mestre(0)->Detalhe("PRIVILEGGRUPO");
    auto linha = [](int gus) {
        return TLinhaGrade{{"DBINDEX", 0}, {"GUS_CODIGO", gus}, {"PGU_CODIGO", 1}, {"PGU_NOMEACTION", "acNotas"}};
    };

    bd.ExcluiObjetoDetalhe("PRIVILEGGRUPO", lista, linha(8));
    EXPECT_EQ(log, QStringList({"A tabela PRIVILEGGRUPO,campo GUS_CODIGO não possui integridade de sua chave primária!"}));
    EXPECT_EQ(p->Status(), ta_Consultando);
    EXPECT_TRUE(Prompt().shown.isEmpty());

    log.clear();
    bd.ExcluiObjetoDetalhe("PRIVILEGGRUPO", lista, linha(7));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(p->Status(), ta_Excluindo);
    TTemplateBD::SetRegistroErro(nullptr);
}

// ---- against the databases ----------------------------------------------------

class TemplateBDTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        CriaTabelas(db->conn(), {"GRUPOUSUARIO", "PRIVILEGGRUPO", "PRIVILEGGRUPOMOD", "USUARIOS"}, true);
        CriaTabelas(db->conn(), {"NFEMITIDA"}, false);
        Prompt().clear();
        Prompt().answers.clear();
    }
    void TearDown() override { SetMainDatabase(nullptr); }
    int conta(const QString &sql) { return Conta(db->conn(), sql); }
    std::unique_ptr<Fresh> db;
};

TEST_P(TemplateBDTest, MasterWithTwoDetailsInsertLoadUpdateDelete) {
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 7, "Fiscais");
        novoPrivilegio(bd, 0, 1, "acNotas");
        novoPrivilegio(bd, 0, 4, "acCadastro");
        novoModulo(bd, 0, 1, 6);
        ASSERT_TRUE(bd.Gravar());
        EXPECT_EQ(bd.Mestre(0)->Status(), ta_Consultando);
        EXPECT_EQ(bd.Mestre(0)->Detalhe("PRIVILEGGRUPO")->GetObject(1)->Status(), ta_Consultando);
    }
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 7"), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPOMOD WHERE GUS_CODIGO = 7"), 1);

    TGrupoBD bd(&db->conn());
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 7));
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", "7"));   // the same row refills the same object
    ASSERT_EQ(bd.FLista.Count(), 1);
    auto *g = bd.FLista.Objeto<TGrupo>(0);
    EXPECT_EQ(g->GUS_DESCRICAO(), "Fiscais");
    TDadosList *priv = g->Detalhe("PRIVILEGGRUPO");
    ASSERT_EQ(priv->Count(), 2);
    EXPECT_EQ(bd.FDetalhes[0].UltimaSequencia, 4);
    EXPECT_EQ(bd.GetAutoIncDetalhe(0), 5);
    EXPECT_EQ(priv->Objeto<TPrivilegio>(0)->PGU_ATIVO(), "S");   // CHAR(1) read back trimmed
    EXPECT_EQ(g->Detalhe("PRIVILEGGRUPOMOD")->GetObject(0)->GetValueCampo("MOD_CODIGO").toInt(), 6);

    // Change the master, change one detail, delete another, add a third.
    g->SetFStatus(ta_Alterando);
    g->setGUS_DESCRICAO("Fiscais de tributos");
    priv->Objeto<TPrivilegio>(0)->setPGU_ATIVO("N");
    priv->GetObject(0)->SetFStatus(ta_Alterando);
    priv->GetObject(1)->SetFStatus(ta_Excluindo);
    novoPrivilegio(bd, 0, bd.GetAutoIncDetalhe(0), "acRelatorios");
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(priv->Count(), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO WHERE GUS_DESCRICAO = 'Fiscais de tributos'"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 7 AND PGU_ATIVO = 'N' AND PGU_CODIGO = 1"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 4"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 6"), 1);

    // Delete the master with its details.
    g->SetFStatus(ta_Excluindo);
    for (const QString &t : g->TabelasDetalhe())
        for (TDadosObj *o : g->Detalhe(t)->Itens()) o->SetFStatus(ta_Excluindo);
    ASSERT_TRUE(bd.Excluir());
    EXPECT_EQ(bd.FLista.Count(), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPOMOD"), 0);
    EXPECT_TRUE(Prompt().shown.isEmpty());
}

// A grid row whose key was edited is not applied and the save goes on: the
// warning comes with the outcome, once the save has ended, not while the
// screen is being sent.
TEST_P(TemplateBDTest, DetailRowWithEditedKeyIsWarnedInTheOutcome) {
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 7, "Fiscais");
        novoPrivilegio(bd, 0, 1, "acNotas");
        ASSERT_TRUE(bd.Gravar());
    }
    TGrupoBD bd(&db->conn());
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 7));
    Prompt().clear();
    const TResultadoGravacao r = bd.Grava(0, [&] {
        bd.Mestre(0)->SetFStatus(ta_Alterando);
        bd.Mestre(0)->SetValueCampo("GUS_DESCRICAO", "Fiscais do ISS");
        bd.AlteraObjetoDetalhe("PRIVILEGGRUPO", *bd.Mestre(0)->Detalhe("PRIVILEGGRUPO"),
                               {{"DBINDEX", 0}, {"GUS_CODIGO", 7}, {"PGU_CODIGO", 9}, {"PGU_ATIVO", "N"}});
    });
    EXPECT_TRUE(Prompt().shown.isEmpty());
    EXPECT_TRUE(r.Ok());
    ASSERT_EQ(r.mensagens.size(), 1);
    EXPECT_TRUE(r.mensagens[0].aviso);
    EXPECT_EQ(r.mensagens[0].texto, "A tabela PRIVILEGGRUPO,campo PGU_CODIGO não possui integridade de sua chave primária!");
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO WHERE GUS_DESCRICAO = 'Fiscais do ISS'"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 1 AND PGU_ATIVO = 'S'"), 1);
}

TEST_P(TemplateBDTest, DuplicateKeyIsRefusedAndNothingChanges) {
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 3, "Contadores");
        ASSERT_TRUE(bd.Gravar());
    }
    TGrupoBD bd(&db->conn());
    novoGrupo(bd, 8, "Novo");
    novoPrivilegio(bd, 0, 1, "acNotas");
    novoGrupo(bd, 3, "Repetido");
    EXPECT_FALSE(bd.Gravar());
    EXPECT_EQ(Prompt().texts(), QStringList({"Chave já existe ( Tabela GRUPOUSUARIO )"}));
    // Rolled back: neither group 8 nor its detail was written, and the objects are as before.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO"), 0);
    ASSERT_EQ(bd.FLista.Count(), 2);
    EXPECT_EQ(bd.Mestre(0)->Status(), ta_Inserindo);
    EXPECT_EQ(bd.Mestre(0)->Detalhe("PRIVILEGGRUPO")->GetObject(0)->Status(), ta_Inserindo);
    EXPECT_EQ(bd.FLista.Objeto<TGrupo>(1)->GUS_DESCRICAO(), "Repetido");
}

// A new master with its details is written with its inserts alone: the
// primary key refuses a taken key with the same outcome as a count before
// each insert would, without the round trip per row.
TEST_P(TemplateBDTest, NewMasterWithDetailsIsWrittenByItsInsertsAlone) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("logsql.txt");
    SqlTrace::setFile(arquivo);
    SqlTrace::setActive(true);
    TGrupoBD bd(&db->conn());
    novoGrupo(bd, 7, "Fiscais");
    novoPrivilegio(bd, 0, 1, "acNotas");
    novoPrivilegio(bd, 0, 2, "acCadastro");
    const bool gravou = bd.Gravar();
    SqlTrace::setActive(false);
    SqlTrace::setFile(QString());
    ASSERT_TRUE(gravou);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QStringList naTransacao;
    bool dentro = false;
    for (const QString &l : linhas) {
        if (l.contains(" StartTransaction")) dentro = true;
        else if (l.contains(" Commit")) dentro = false;
        else if (dentro) naTransacao << l.section(": ", 1).simplified().section(' ', 0, 2);
    }
    // PostgreSQL takes the new details in one statement; Firebird one each.
    EXPECT_EQ(naTransacao.join(" | ").toStdString(),
              GetParam() == Engine::Postgres ? "INSERT INTO GRUPOUSUARIO | INSERT INTO PRIVILEGGRUPO"
                                             : "INSERT INTO GRUPOUSUARIO | INSERT INTO PRIVILEGGRUPO | INSERT INTO PRIVILEGGRUPO");
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 7"), 2);
}

// New details written together (in statements of several rows where the
// engine takes them) are each stored with its own values, are checked as
// stored by a later change of one of them, and a key repeated among them
// refuses the whole save as a row's own insert does.
TEST_P(TemplateBDTest, ManyNewDetailsAreStoredRowByRowAndAChangeOfOneIsCheckedAsStored) {
    constexpr int Linhas = 37;   // more than one statement's rows
    TGrupoBD bd(&db->conn());
    novoGrupo(bd, 7, "Fiscais");
    for (int i = 1; i <= Linhas; ++i) novoPrivilegio(bd, 0, i, "ac" + QString::number(i * 3));
    novoModulo(bd, 0, 1, 6);
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 7"), Linhas);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'ac' || CAST(PGU_CODIGO * 3 AS VARCHAR(10))"),
              Linhas);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPOMOD WHERE GUS_CODIGO = 7 AND MOD_CODIGO = 6"), 1);
    TDadosList *priv = bd.Mestre(0)->Detalhe("PRIVILEGGRUPO");
    for (int i = 0; i < Linhas; ++i) EXPECT_EQ(priv->GetObject(i)->Status(), ta_Consultando) << i;

    // Row 21 changed on the same objects: its update finds the row by what was stored.
    priv->Objeto<TPrivilegio>(20)->setPGU_ATIVO("N");
    priv->GetObject(20)->SetFStatus(ta_Alterando);
    bd.Mestre(0)->SetFStatus(ta_Alterando);
    ASSERT_TRUE(bd.Gravar());
    EXPECT_TRUE(Prompt().shown.isEmpty()) << Prompt().texts().join(" | ").toStdString();
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_ATIVO = 'N'"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_ATIVO = 'N' AND PGU_CODIGO = 21 AND PGU_NOMEACTION = 'ac63'"), 1);

    // A key given twice among another group's new rows: nothing of it is stored.
    TGrupoBD outro(&db->conn());
    novoGrupo(outro, 8, "Auditores");
    for (int i = 1; i <= Linhas; ++i) novoPrivilegio(outro, 0, i == 30 ? 2 : i, "ac" + QString::number(i));
    EXPECT_FALSE(outro.Gravar());
    EXPECT_EQ(Prompt().texts(), QStringList({"Chave já existe ( Tabela PRIVILEGGRUPO )"}));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO WHERE GUS_CODIGO = 8"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 8"), 0);
    EXPECT_EQ(outro.Mestre(0)->Status(), ta_Inserindo);
    EXPECT_EQ(outro.Mestre(0)->Detalhe("PRIVILEGGRUPO")->GetObject(0)->Status(), ta_Inserindo);
}

TEST_P(TemplateBDTest, FailedSaveLeavesDatabaseAndObjectsAsTheyWere) {
    TGrupoBD bd(&db->conn());
    novoGrupo(bd, 1, "Primeiro");
    bd.Mestre(0)->setBD_INTREF(9);
    novoGrupo(bd, 2, QString(60, 'x'));   // longer than the column: the server refuses it
    EXPECT_THROW(bd.Gravar(), EAbort);
    ASSERT_EQ(Prompt().shown.size(), 1);
    EXPECT_EQ(Prompt().shown[0].kind, "warning");
    EXPECT_TRUE(Prompt().shown[0].text.startsWith("Falha na gravação do registro\r\n"));
    EXPECT_FALSE(db->conn().InTransaction());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 0);
    ASSERT_EQ(bd.FLista.Count(), 2);
    EXPECT_EQ(bd.Mestre(0)->Status(), ta_Inserindo);
    EXPECT_EQ(bd.Mestre(0)->BD_INTREF(), 10);   // not advanced by the rolled-back insert
    // Fixed, the same objects save.
    bd.FLista.Objeto<TGrupo>(1)->setGUS_DESCRICAO("Segundo");
    EXPECT_TRUE(bd.Gravar());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 2);
}

// A save with the server gone is said in Portuguese alone, keeps the record
// to be saved again, and hands the engine's words to the error log.
TEST(TemplateBDRede, ASaveWithTheServerGoneIsSaidInPortugueseAndTheEnginesWordsLogged) {
    Fresh pg(Engine::Postgres);
    CriaTabelas(pg.conn(), {"GRUPOUSUARIO", "PRIVILEGGRUPO", "PRIVILEGGRUPOMOD", "USUARIOS"}, true);
    auto rele = std::make_unique<TRelePausavel>(qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt());
    const std::unique_ptr<TConexao> t = pg.viaRele(rele->Porta());
    SetMainDatabase(t.get());
    QStringList registrados;
    TTemplateBD::SetRegistroErro([&](const Exception *e, const QString &m) {
        registrados << m + " | " + (e ? LogErro::TextoMotor(*e) : QString());
    });
    TGrupoBD bd(t.get());
    novoGrupo(bd, 7, "Fiscais");
    rele.reset();   // the link closes and a new one is refused
    const TResultadoGravacao r = bd.Grava();
    TTemplateBD::SetRegistroErro(nullptr);
    SetMainDatabase(nullptr);
    EXPECT_EQ(r.estado, TResultadoGravacao::Falhou);
    ASSERT_EQ(r.mensagens.size(), 1);
    EXPECT_EQ(r.mensagens[0].texto, MsgTemplate::FalhaGravacao + QString::fromUtf8(ErroBanco::SemServidor));
    ASSERT_EQ(registrados.size(), 1);
    EXPECT_TRUE(registrados[0].startsWith("Falha na gravação do registro | ")) << registrados[0].toStdString();
    EXPECT_GT(registrados[0].size(), QString("Falha na gravação do registro | ").size());
    ASSERT_EQ(bd.FLista.Count(), 1);
    EXPECT_EQ(bd.Mestre(0)->Status(), ta_Inserindo);
    EXPECT_EQ(Conta(pg.conn(), "SELECT COUNT(*) FROM GRUPOUSUARIO"), 0);
}

TEST_P(TemplateBDTest, FailedSaveRestoresTheEditedRecordAndLeavesTheShownOnes) {
    TGrupoBD bd(&db->conn());
    novoGrupo(bd, 1, "Primeiro");
    novoPrivilegio(bd, 0, 1, "acNotas");
    novoGrupo(bd, 2, "Segundo");
    novoPrivilegio(bd, 1, 1, "acNotas");
    novoPrivilegio(bd, 1, 2, "acCadastro");
    ASSERT_TRUE(bd.Gravar());

    // Group 2 loses its first detail and gains one the server refuses, after
    // the removal was written; group 1 stays as shown.
    auto *g2 = bd.FLista.Objeto<TGrupo>(1);
    g2->setGUS_DESCRICAO("Segundo grupo");
    TDadosList *priv2 = g2->Detalhe("PRIVILEGGRUPO");
    TDadosObj *removido = priv2->GetObject(0);
    removido->SetFStatus(ta_Excluindo);
    TPrivilegio *novo = novoPrivilegio(bd, 1, 3, QString(300, 'x'));
    ASSERT_EQ(g2->Status(), ta_Alterando);
    const int versao = g2->BD_INTREF();
    EXPECT_THROW(bd.Gravar(), EAbort);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO"), 3);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO WHERE GUS_DESCRICAO = 'Segundo'"), 1);
    EXPECT_EQ(g2->Status(), ta_Alterando);
    EXPECT_EQ(g2->BD_INTREF(), versao);
    ASSERT_EQ(priv2->Count(), 3);
    EXPECT_EQ(priv2->GetObject(0), removido);
    EXPECT_EQ(removido->Status(), ta_Excluindo);
    EXPECT_EQ(novo->Status(), ta_Inserindo);
    EXPECT_EQ(bd.Mestre(0)->Status(), ta_Consultando);
    EXPECT_EQ(bd.Mestre(0)->Detalhe("PRIVILEGGRUPO")->Count(), 1);

    // Fixed, the same objects save.
    novo->setPGU_NOMEACTION("acRelatorios");
    novo->SetValueCampo("PGU_DESCACTION", "Relatórios");
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_CODIGO IN (2, 3)"), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO"), 3);
    EXPECT_EQ(priv2->Count(), 2);
}

// A failed save puts every record back in its place in a list it changed
// in the middle: one deleted between shown ones, a new one at the end.
TEST_P(TemplateBDTest, FailedSaveKeepsTheListInItsOrder) {
    TGrupoBD bd(&db->conn());
    for (int g = 1; g <= 3; ++g) novoGrupo(bd, g, QStringLiteral("Grupo %1").arg(g));
    ASSERT_TRUE(bd.Gravar());
    const QList<TDadosObj *> antes = bd.FLista.Itens();
    bd.Mestre(1)->SetFStatus(ta_Excluindo);
    TGrupo *novo = novoGrupo(bd, 4, QString(60, 'x'));   // longer than the column: the server refuses it
    EXPECT_THROW(bd.Gravar(), EAbort);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 3);
    EXPECT_EQ(bd.FLista.Itens(), antes + QList<TDadosObj *>{novo});
    EXPECT_EQ(bd.Mestre(1)->Status(), ta_Excluindo);
    // Fixed, the same records save: the second goes, the new one stays last.
    novo->setGUS_DESCRICAO("Quarto");
    Prompt().clear();
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(bd.FLista.Itens(), (QList<TDadosObj *>{antes[0], antes[2], novo}));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 3);
}

TEST_P(TemplateBDTest, ReferencedRowIsNotDeleted) {
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 5, "Operadores");
        ASSERT_TRUE(bd.Gravar());
    }
    TQuery q(&db->conn());
    q.SetText("INSERT INTO USUARIOS (USU_CODIGO, GUS_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO) "
              "VALUES (1, 5, 'Ana', 'ana', 'x', 'S')");
    q.ExecSQL();
    TGrupoBD bd(&db->conn());
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 5));
    const TTipoAcao estado = bd.Mestre(0)->Status();
    EXPECT_FALSE(bd.Excluir(0, [&] { bd.Mestre(0)->SetFStatus(ta_Excluindo); }));
    EXPECT_EQ(Prompt().texts(), QStringList({"Impossível excluir registro integridade referencial!\r\nTabela: USUARIOS"}));
    EXPECT_EQ(bd.Mestre(0)->Status(), estado);   // unmarked
    EXPECT_EQ(conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 1);
}

TEST_P(TemplateBDTest, SecondUserSaveOfTheSameRowIsRefused) {
    TQuery q(&db->conn());
    q.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, BD_INTREF) VALUES ('12345678000195', 'A', 10, 5)");
    q.ExecSQL();
    auto outra = db->another();
    TTemplateBD a("NFEMITIDA", &db->conn(), &Dic());
    TTemplateBD b("NFEMITIDA", outra.get(), &Dic());
    ASSERT_TRUE(a.Consultar("NFE_NUMERONF", 10));
    ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 10));
    EXPECT_EQ(a.Mestre(0)->BD_INTREF(), 6);
    a.Mestre(0)->SetFStatus(ta_Alterando);
    b.Mestre(0)->SetFStatus(ta_Alterando);
    a.Mestre(0)->SetValueCampo("PTL_PROTOCOLORECEB", "primeiro");
    b.Mestre(0)->SetValueCampo("PTL_PROTOCOLORECEB", "segundo");
    ASSERT_TRUE(a.Gravar());
    EXPECT_EQ(a.Mestre(0)->BD_INTREF(), 7);
    EXPECT_FALSE(b.Gravar());
    EXPECT_EQ(Prompt().texts(), QStringList({"Registro já alterado por outro usuário"}));
    EXPECT_EQ(b.Mestre(0)->Status(), ta_Alterando);
    EXPECT_EQ(b.Mestre(0)->BD_INTREF(), 6);
    EXPECT_EQ(conta("SELECT BD_INTREF FROM NFEMITIDA"), 6);

    // The update itself holds the old counter: a save that slips in after the
    // check still changes nothing.
    TTemplateBD c("NFEMITIDA", outra.get(), &Dic());
    ASSERT_TRUE(c.Consultar("NFE_NUMERONF", 10));
    TQuery outro(&db->conn());
    outro.SetText("UPDATE NFEMITIDA SET BD_INTREF = 7");
    outro.ExecSQL();
    EXPECT_EQ(c.Alterar("NFEMITIDA", *c.Mestre(0), true), 0);
    EXPECT_EQ(c.Mestre(0)->BD_INTREF(), 7);
}

// A clerk's save and delete on a group whose right another session holds
// (a transaction left open): the wait ends at the connection's bound with
// the Portuguese line, nothing written, the typing kept; once the row is
// let go the same records go through. A guard cancels the statement after
// 30 s, so a wait without an end fails here instead of hanging the run.
TEST_P(TemplateBDTest, ARowAnotherSessionHoldsEndsTheWaitAtItsBound) {
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 1, "Caixa");
        novoPrivilegio(bd, 0, 1, "acNotas");
        novoPrivilegio(bd, 0, 2, "acCadastro");
        ASSERT_TRUE(bd.Gravar());
    }
    auto detem = db->another("detem");
    auto usa = db->another("usa");
    usa->Close();
    usa->Params << "espera_trava_ms=1000";
    usa->Open();
    const auto segura = [&](const char *sql) {
        detem->StartTransaction();
        execSql(*detem, sql);
    };
    // The other session's open transaction is the case itself: only the
    // clerk's own must be closed when he is told.
    ScriptedPrompt::setVigia([](const QString &texto) {
        QStringList abertas = TConexao::ComTransacaoAberta();
        abertas.removeAll(QStringLiteral("detem"));
        EXPECT_TRUE(abertas.isEmpty()) << texto.toStdString();
    });
    const std::shared_ptr<void> repoe(nullptr, [](void *) { vigiaTransacoes(); });
    // Each wait has a guard of its own, and ends well before it.
    const auto guardada = [&](const std::function<void()> &f) {
        TCancelamento guarda;
        const auto alcance = AlcancaComando(guarda, *usa);
        guarda.CancelaApos(30000);
        QElapsedTimer relogio;
        relogio.start();
        f();
        EXPECT_LT(relogio.elapsed(), 20000);
        EXPECT_FALSE(guarda.Cancelado());
    };
    const QString emUso = QString::fromUtf8(MsgEmUsoPorOutroUsuario);
    const QStringList gravado = {"Caixa|S|S"};
    const QString estado = "SELECT G.GUS_DESCRICAO, P1.PGU_ATIVO, P2.PGU_ATIVO FROM GRUPOUSUARIO G, PRIVILEGGRUPO P1, "
                           "PRIVILEGGRUPO P2 WHERE P1.PGU_CODIGO = 1 AND P2.PGU_CODIGO = 2";

    TGrupoBD bd(usa.get());
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 1));
    auto *g = bd.FLista.Objeto<TGrupo>(0);
    TDadosList *priv = g->Detalhe("PRIVILEGGRUPO");
    ASSERT_EQ(priv->Count(), 2);
    g->SetFStatus(ta_Alterando);
    g->setGUS_DESCRICAO("Caixa geral");
    for (int i = 0; i < 2; ++i) {
        priv->GetObject(i)->SetValueCampo("PGU_ATIVO", "N");
        priv->GetObject(i)->SetFStatus(ta_Alterando);
    }
    segura("UPDATE PRIVILEGGRUPO SET PGU_ATIVO = PGU_ATIVO WHERE PGU_CODIGO = 2");   // a detail row only
    guardada([&] { EXPECT_THROW(bd.Gravar(), EAbort); });
    EXPECT_EQ(Prompt().texts(), QStringList({MsgTemplate::FalhaGravacao + emUso}));
    EXPECT_EQ(linhas(db->conn(), estado), gravado);   // the master's update went with the rest
    EXPECT_EQ(g->Status(), ta_Alterando);
    EXPECT_EQ(g->GetValueCampo("GUS_DESCRICAO").toString(), "Caixa geral");
    EXPECT_EQ(priv->GetObject(1)->GetValueCampo("PGU_ATIVO").toString(), "N");
    detem->Rollback();
    Prompt().clear();
    ASSERT_TRUE(bd.Gravar());
    EXPECT_EQ(linhas(db->conn(), estado), QStringList({"Caixa geral|N|N"}));

    segura("UPDATE GRUPOUSUARIO SET GUS_DESCRICAO = GUS_DESCRICAO");
    const auto marca = [&] {
        bd.Mestre(0)->SetFStatus(ta_Excluindo);
        for (TDadosObj *p : priv->Itens()) p->SetFStatus(ta_Excluindo);
    };
    guardada([&] { EXPECT_THROW(bd.Excluir(0, marca), EAbort); });
    EXPECT_EQ(Prompt().texts(), QStringList({MsgTemplate::ErroExcluir + emUso}));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO") + conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 3);
    detem->Rollback();
    Prompt().clear();
    EXPECT_TRUE(bd.Excluir(0, marca));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO") + conta("SELECT COUNT(*) FROM GRUPOUSUARIO"), 0);
}

// The counter runs 0..101 and then 0 again: a row read at 101 (held as 0)
// is still found by the version read.
TEST_P(TemplateBDTest, RowReadAtTheLastVersionIsStillGuarded) {
    execSql(db->conn(), "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, BD_INTREF) VALUES ('12345678000195', 'A', 10, 101)");
    auto outra = db->another();
    TTemplateBD a("NFEMITIDA", &db->conn(), &Dic());
    TTemplateBD b("NFEMITIDA", outra.get(), &Dic());
    ASSERT_TRUE(a.Consultar("NFE_NUMERONF", 10));
    ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 10));
    for (TTemplateBD *u : {&a, &b}) {
        u->Mestre(0)->SetFStatus(ta_Alterando);
        u->Mestre(0)->SetValueCampo("NFE_VLRTOTAL", u == &a ? 1.0 : 2.0);
    }
    ASSERT_TRUE(a.Gravar());
    EXPECT_FALSE(b.Gravar());
    EXPECT_EQ(linhas(db->conn(), "SELECT NFE_VLRTOTAL, BD_INTREF FROM NFEMITIDA"), QStringList({"1|0"}));
}

// A prompt that notes, with each message, whether a transaction was open on
// the connection while the user would be reading it.
struct PromptTransacao : ScriptedPrompt {
    TConexao *db = nullptr;
    QList<bool> emTransacao;
    void information(const QString &t, const QString &c = QString()) override {
        emTransacao << db->InTransaction();
        ScriptedPrompt::information(t, c);
    }
    void warning(const QString &t, const QString &c = QString()) override {
        emTransacao << db->InTransaction();
        ScriptedPrompt::warning(t, c);
    }
};

// Key taken, row changed by another user, row still referred to: each refusal
// is told once the save's transaction has ended, so no row stays locked while
// the user reads it.
TEST_P(TemplateBDTest, RefusalsAreToldAfterTheTransactionEnded) {
    auto p = std::make_shared<PromptTransacao>();
    p->db = &db->conn();
    const auto antigo = setPrompt(p);
    {
        TGrupoBD bd(&db->conn());
        novoGrupo(bd, 3, "Contadores");
        ASSERT_TRUE(bd.Gravar());
    }
    TQuery q(&db->conn());
    q.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, BD_INTREF) VALUES ('12345678000195', 'A', 10, 5)");
    q.ExecSQL();
    q.SetText("INSERT INTO USUARIOS (USU_CODIGO, GUS_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO) "
              "VALUES (1, 3, 'Ana', 'ana', 'x', 'S')");
    q.ExecSQL();

    TGrupoBD repetido(&db->conn());
    novoGrupo(repetido, 3, "Repetido");
    EXPECT_FALSE(repetido.Gravar());

    auto outra = db->another();
    TTemplateBD a("NFEMITIDA", outra.get(), &Dic());
    TTemplateBD b("NFEMITIDA", &db->conn(), &Dic());
    ASSERT_TRUE(a.Consultar("NFE_NUMERONF", 10));
    ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 10));
    a.Mestre(0)->SetFStatus(ta_Alterando);
    a.Mestre(0)->SetValueCampo("NFE_VLRTOTAL", 10.0);
    ASSERT_TRUE(a.Gravar());
    b.Mestre(0)->SetFStatus(ta_Alterando);
    b.Mestre(0)->SetValueCampo("NFE_VLRTOTAL", 20.0);
    EXPECT_FALSE(b.Gravar());

    TGrupoBD usado(&db->conn());
    ASSERT_TRUE(usado.Consultar("GUS_CODIGO", 3));
    usado.Mestre(0)->SetFStatus(ta_Excluindo);
    EXPECT_FALSE(usado.Excluir());

    setPrompt(antigo);
    EXPECT_EQ(p->texts(), QStringList({"Chave já existe ( Tabela GRUPOUSUARIO )", "Registro já alterado por outro usuário",
                                       "Impossível excluir registro integridade referencial!\r\nTabela: USUARIOS"}));
    EXPECT_EQ(p->emTransacao, QList<bool>({false, false, false}));
}

// The key another user stored between this save's check and its insert (the
// check could not see the row yet) is refused as a taken key, not with the
// engine's text, and nothing of the save stays.
TEST_P(TemplateBDTest, SameKeyTypedByTwoUsersAtOnceIsRefusedAsATakenKey) {
    auto vigia = db->another("vigia");
    TConexao &a = db->conn();
    a.StartTransaction();
    execSql(a, "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (9, 'Primeiro')");

    // The second user saves on a connection of his own; his insert waits for
    // the first user's transaction.
    bool gravou = true;
    QStringList mensagens;
    std::atomic<bool> fim = false;
    std::thread segundo([&] {
        auto b = db->another("segundo");
        TGrupoBD bd(b.get());
        novoGrupo(bd, 9, "Segundo");
        novoPrivilegio(bd, 0, 1, "acNotas");
        try {
            gravou = bd.Gravar();
        } catch (const EAbort &) {
            gravou = false;
        }
        mensagens = Prompt().texts();
        b->Close();
        fim = true;
    });
    // Waiting on a lock shows in the engine's monitoring tables.
    const QString esperando =
        GetParam() == Engine::Postgres
            ? "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()"
            : "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
              "AND MON$SQL_TEXT CONTAINING 'GRUPOUSUARIO' AND MON$SQL_TEXT CONTAINING 'INSERT'";
    QDeadlineTimer prazo(120000);
    while (!fim && Conta(*vigia, esperando) == 0 && !prazo.hasExpired()) QThread::msleep(20);
    EXPECT_FALSE(fim || prazo.hasExpired()) << "the second save did not wait for the first";
    a.Commit();
    segundo.join();

    EXPECT_FALSE(gravou);
    EXPECT_EQ(mensagens, QStringList({"Chave já existe ( Tabela GRUPOUSUARIO )"}));
    EXPECT_EQ(linhas(*vigia, "SELECT GUS_DESCRICAO FROM GRUPOUSUARIO"), QStringList({"Primeiro"}));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PRIVILEGGRUPO"), 0);
}

// Registers carry no version: two users who change different columns of the
// same row both keep their change; the same column goes to the first, and the
// second is refused. Text, fixed CHAR (read trimmed) and columns stored NULL.
TEST_P(TemplateBDTest, TwoUsersChangingOneUnversionedRowKeepBothChangesOrRefuseTheSecond) {
    CriaTabelas(db->conn(), {"CADASTRO"}, true);
    auto outra = db->another();
    struct Caso {
        const char *colA, *valA, *colB, *valB;
        bool recusaB;
    };
    const Caso casos[] = {
        {"CAD_INSCMUNICIPAL", "222", "CAD_NOMEFANTASIA", "Fantasia B", false},
        {"CAD_NOMEFANTASIA", "Fantasia A", "CAD_NOMEFANTASIA", "Fantasia B", true},
        {"CAD_NOMEFANTASIA", "Fantasia A", "CAD_NUMERO", "34", false},
        {"CAD_NUMERO", "56", "CAD_NUMERO", "34", true},
        {"CAD_INSCMUNICIPAL", "222", "CAD_HOMEPAGE", "www.b", false},
        {"CAD_HOMEPAGE", "www.a", "CAD_HOMEPAGE", "www.b", true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.colA) + " / " + c.colB);
        execSql(db->conn(), "DELETE FROM CADASTRO");
        execSql(db->conn(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_RAZSOCIAL, "
                            "CAD_NOMEFANTASIA, CAD_NUMERO) VALUES ('12345678000195', 'EMC', '111', 'Razão', 'Velho', '12')");
        Prompt().clear();
        TTemplateBD a("CADASTRO", &db->conn(), &Dic());
        TTemplateBD b("CADASTRO", outra.get(), &Dic());
        ASSERT_TRUE(a.Consultar("CAD_CNPJCPF", "12345678000195"));
        ASSERT_TRUE(b.Consultar("CAD_CNPJCPF", "12345678000195"));
        a.Mestre(0)->SetFStatus(ta_Alterando);
        a.Mestre(0)->SetValueCampo(c.colA, c.valA);
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo(c.colB, c.valB);
        ASSERT_TRUE(a.Gravar());
        EXPECT_EQ(b.Gravar(), !c.recusaB);
        const QString colunas = QString("CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_NOMEFANTASIA, CAD_NUMERO, CAD_HOMEPAGE");
        QStringList esperado = {"EMC", "111", "Velho", "12", ""};
        const QStringList nomes = colunas.split(", ");
        esperado[nomes.indexOf(c.colA)] = c.valA;
        if (!c.recusaB) esperado[nomes.indexOf(c.colB)] = c.valB;
        EXPECT_EQ(linhas(db->conn(), "SELECT " + colunas + " FROM CADASTRO"), QStringList({esperado.join('|')}));
        EXPECT_EQ(Prompt().texts(), c.recusaB ? QStringList({"Registro já alterado por outro usuário"}) : QStringList());
        if (c.recusaB) {
            // Read again, the record holds what the other user stored.
            ASSERT_TRUE(b.Recarrega(0));
            EXPECT_EQ(b.Mestre(0)->GetValueCampo(c.colA).toString(), c.valA);
        }
    }
}

// A float column is found by the value as stored: the one read, or the one
// the user's own last save wrote (the engine keeps five decimals of it).
TEST_P(TemplateBDTest, FloatColumnsAreComparedAsStored) {
    CriaTabelas(db->conn(), {"DESPESAS"}, false);
    execSql(db->conn(), "INSERT INTO DESPESAS (CAD_CNPJCPF, DCT_ANO, DCT_MES, DCT_VLRAGUA, DCT_VLRALUGUEL) "
                        "VALUES ('12345678000195', 2024, 11, 1234.56, 0.1)");
    auto outra = db->another();
    TTemplateBD a("DESPESAS", &db->conn(), &Dic());
    TTemplateBD b("DESPESAS", outra.get(), &Dic());
    ASSERT_TRUE(a.Consultar("CAD_CNPJCPF", "12345678000195"));
    ASSERT_TRUE(b.Consultar("CAD_CNPJCPF", "12345678000195"));
    TDadosObj &o = *a.Mestre(0);
    for (double v : {0.1 + 0.2, 12.3456789, 1234.56, 7.0}) {
        o.SetFStatus(ta_Alterando);
        o.SetValueCampo("DCT_VLRAGUA", v);
        ASSERT_TRUE(a.Gravar()) << v;
    }
    b.Mestre(0)->SetFStatus(ta_Alterando);
    b.Mestre(0)->SetValueCampo("DCT_VLRAGUA", 99.0);
    EXPECT_FALSE(b.Gravar());
    ASSERT_TRUE(b.Recarrega(0));
    b.Mestre(0)->SetFStatus(ta_Alterando);
    b.Mestre(0)->SetValueCampo("DCT_VLRALUGUEL", 0.25);
    EXPECT_TRUE(b.Gravar());
    EXPECT_EQ(linhas(db->conn(), "SELECT DCT_VLRAGUA, DCT_VLRALUGUEL FROM DESPESAS"), QStringList({"7|0.25"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TemplateBDTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
