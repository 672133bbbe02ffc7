/*
 * Runs the program's whole start-up again and again against one database that starts empty, once
 * per engine, and checks what each run leaves behind: the schema, the version rows, CONFIGBD.INI
 * and the shared key generator. Janelas installs a splash counter on TdmTemplateConexao and
 * carries the scripted prompt and restructure window that every stage reads. It must outlive every
 * Modulo, because its destructor clears the installed windows. Modulo gives each start its own
 * instance folder. The stages depend on their order: the first creates the schema and the version
 * row, and later stages add the error-log table, set ReestruturaBD and insert a newer version row.
 */
#include "apoiojanela.h"
#include "testdb.h"
#include "foundation/configbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/proximachave.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/versao.h"
#include "foundation/ui/reestruturawindow.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

using namespace testdb;
using apoio::conta;

namespace {

// The static QTemporaryDir lives until the program ends, and each call makes a new subfolder with
// an eight-character random name inside it, so two starts never share instance files.
QString pastaInstancia() {
    static QTemporaryDir d;
    // Id128 gives 32 hex digits with no braces or dashes, and left(8) keeps the first eight of
    // them.
    const QString p = d.path() + "/" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(p);
    return p;
}

// The start-up's windows: the splash counted, the real restructure window
// (with its wait window) and a user who goes on once its run has finished.
struct Janelas : apoio::PromptRoteiro {
    int splash = 0;
    apoio::JanelaReestrutura reestrutura;
    Janelas() {
        TdmTemplateConexao::Janelas j;
        // The lambda captures this, so the Janelas object has to outlive every start that may show
        // the splash.
        j.MostraSplash = [this] { ++splash; };
        TdmTemplateConexao::SetJanelas(j);
    }
    // An empty Janelas goes back in, so a later test never calls the lambda of a Janelas that has
    // been destroyed.
    ~Janelas() { TdmTemplateConexao::SetJanelas({}); }
    // Every recorded message except the information ones comes back as "kind: text". The stages
    // use this both as failure output and as their test for no errors.
    QStringList erros() const {
        QStringList r;
        for (const auto &s : p->shown)
            // The desktop's number format is not this test's business.
            if (s.kind != "information" && !s.text.startsWith("Formato de número")) r << s.kind + ": " + s.text;
        return r;
    }
};

struct Modulo : TdmTemplateConexao {
    explicit Modulo(const QStringList &args = {})
        : TdmTemplateConexao(QStringList{"/opt/vardo/vardomensal"} + args) {
        SetInstancia(pastaInstancia(), "esquema");
        sdbConexao.ReconnectTimeout = 0;
    }
};

// Lists the version text of the rows with VSR_MODULO = 6, ordered by VSR_CODIGO, so a stage can
// check both how many rows there are and their order.
QStringList versoes(TConexao &c) {
    TQuery q(&c);
    q.SetText("SELECT VSR_VERSAORELEASE FROM VERSAORELEASE WHERE VSR_MODULO = 6 ORDER BY VSR_CODIGO");
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) r << q.AsString("VSR_VERSAORELEASE");
    return r;
}

class StartupEsquema : public ::testing::TestWithParam<Engine> {};

} // namespace

// The whole start-up, run again and again against one database that starts empty.
TEST_P(StartupEsquema, EmptyDatabaseGetsTheSchemaOnceAndTheVersionDecides) {
    Fresh db(GetParam());
    TempHome home;
    Janelas janelas;
    TConfigBD cfg;
    apoio::configuraPara(cfg, db.conn());
    // The configuration is written into the temporary home, and every later start and the
    // ReestruturaBD stage read and edit that file.
    ASSERT_TRUE(cfg.GravarConfigBDIni());
    const QString ini = QDir(home.path()).filePath("CONFIGBD.INI");
    const QString secao = cfg.FBancoDados;
    const QString versao = QStringLiteral(VARDO_VERSION);

    // First start: the whole schema in the restructure window, then the first version row.
    {
        Modulo m;
        ASSERT_TRUE(m.DataModuleCreate()) << janelas.erros().join('\n').toStdString();
        EXPECT_TRUE(janelas.erros().isEmpty()) << janelas.erros().join('\n').toStdString();
        EXPECT_EQ(janelas.reestrutura.vezes, 1);
        EXPECT_EQ(janelas.splash, 1);
        EXPECT_TRUE(m.FVersaoAlterada);
        TDicionarioBase dic;
        // The dictionary must have 49 tables. Each one must then exist in the live database, with
        // the name compared without regard to case.
        ASSERT_EQ(dic.Tabelas().size(), 49);
        const QStringList vivas = GetTabelasBanco(&db.conn(), false);
        for (const TTabelas &t : dic.Tabelas()) EXPECT_TRUE(vivas.contains(t.NomeTabela, Qt::CaseInsensitive)) << t.NomeTabela.toStdString();
        EXPECT_EQ(versoes(db.conn()), QStringList{versao});
        // The first start also fills UF with 27 rows.
        EXPECT_EQ(conta(db.conn(), "SELECT COUNT(*) FROM UF"), 27);
        TIniFile f(ini);
        EXPECT_EQ(f.ReadString(secao, "Release"), versao);
        // The shared key generator works on the new schema.
        ASSERT_NE(ProximaChave(), nullptr);
        EXPECT_EQ(ProximaChave(), m.FProximaChave.get());
        // On the new schema the keys start at 1 and then 2. The second start's 3 at the USUARIOS
        // check shows that the counter was kept in the database.
        EXPECT_EQ(ProximaChave()->GetProximaChave("USUARIOS"), 1);
        EXPECT_EQ(ProximaChave()->GetProximaChave("USUARIOS"), 2);
    }
    // The generator belongs to the module, so once the module's scope ends the shared pointer is
    // null again.
    EXPECT_EQ(ProximaChave(), nullptr);

    // The error-log table (not in the dictionary) from here on.
    execSql(db.conn(), QString("CREATE TABLE LOGERROSISTEMA (LES_ID INTEGER NOT NULL PRIMARY KEY, LES_DATA TIMESTAMP, "
                            "LES_MAQUINA VARCHAR(100), USU_CODIGO INTEGER, MOD_CODIGO INTEGER, "
                            "LES_MODULO VARCHAR(100), LES_ERROINF %1, LES_ERRO VARCHAR(250))")
                        .arg(GetParam() == Engine::Firebird ? "BLOB SUB_TYPE TEXT" : "TEXT"));

    // Second start: same version, nothing compared, no window; the generator's
    // database errors become error-log rows.
    {
        Modulo m;
        ASSERT_TRUE(m.DataModuleCreate()) << janelas.erros().join('\n').toStdString();
        EXPECT_FALSE(m.FVersaoAlterada);
        EXPECT_EQ(janelas.reestrutura.vezes, 1);
        EXPECT_EQ(ProximaChave()->GetProximaChave("USUARIOS"), 3);
        // Seven characters repeated eight times give a 56-character table name.
        const QString longa = QString("TABELA_").repeated(8);   // longer than ITF_NOMETABELA
        ProximaChave()->GuardaChave(longa, 7);
        // The LIKE pattern needs at least one LOGERROSISTEMA row whose text begins "Error INTREF",
        // followed by the long name and '#'.
        EXPECT_GE(conta(db.conn(), "SELECT COUNT(*) FROM LOGERROSISTEMA WHERE LES_ERRO LIKE 'Error INTREF " + longa + "#%'"), 1);
        EXPECT_TRUE(janelas.erros().isEmpty()) << janelas.erros().join('\n').toStdString();
    }

    // Asked by the configuration: compared, nothing differs, no window, no new row.
    {
        TIniFile f(ini);
        // With ReestruturaBD set to "S" the start compares the schema and reports FVersaoAlterada.
        // The window count still stays 1, and afterwards the key reads "N" again.
        f.WriteString(secao, "ReestruturaBD", "S");
        ASSERT_TRUE(f.UpdateFile());
        Modulo m;
        ASSERT_TRUE(m.DataModuleCreate());
        EXPECT_TRUE(m.FVersaoAlterada);
        EXPECT_EQ(janelas.reestrutura.vezes, 1);
        EXPECT_EQ(versoes(db.conn()), QStringList{versao});
        EXPECT_EQ(TIniFile(ini).ReadString(secao, "ReestruturaBD"), "N");
    }

    // A newer program already ran here: this one is refused, unless "SEMVERSAO".
    execSql(db.conn(), "INSERT INTO VERSAORELEASE (VSR_CODIGO, VSR_MODULO, VSR_EXECUTAVEL, VSR_DATAHORA, "
                    "VSR_VERSAORELEASE, VSR_IP) VALUES (2, 6, 'vardomensal', CURRENT_TIMESTAMP, '999.0.0.0', 'x')");
    {
        // The splash count is taken before this start so the check can show that a refused start
        // never shows the splash.
        const int splash = janelas.splash;
        Modulo m;
        EXPECT_FALSE(m.DataModuleCreate());
        EXPECT_TRUE(m.FRecusado);
        EXPECT_FALSE(m.FConectado);
        EXPECT_EQ(janelas.p->last(), QString::fromUtf8(MsgVersaoInferior));
        EXPECT_EQ(janelas.p->shown.last().kind, "warning");
        EXPECT_EQ(janelas.splash, splash);
        EXPECT_EQ(ProximaChave(), nullptr);
    }
    {
        // The recorded messages are cleared so that erros() covers only this start.
        janelas.p->clear();
        Modulo m({"SEMVERSAO"});
        ASSERT_TRUE(m.DataModuleCreate());
        EXPECT_FALSE(m.FVersaoAlterada);
        EXPECT_TRUE(janelas.erros().isEmpty()) << janelas.erros().join('\n').toStdString();
        EXPECT_EQ(janelas.reestrutura.vezes, 1);
        // "SEMVERSAO" lets the start go ahead, but no row is added: the list is still the first
        // row (code 1) followed by the inserted one (code 2).
        EXPECT_EQ(versoes(db.conn()), QStringList({versao, "999.0.0.0"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StartupEsquema, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
