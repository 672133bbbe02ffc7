// A PostgreSQL archive from outside on a server whose account is a superuser:
// what the program's own backup does not write is refused before anything
// changes, and the statements run as a role that cannot reach the server's
// files or programs.
#include "apoio.h"
#include "foundation/backupconferenciapg.h"
#include "foundation/backupdados.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/apppaths.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testdb;
using apoio::conta;
using apoio::PromptRoteiro;
using apoio::programasPostgres;

namespace hostilpg {

TDicionarioClass dicionario() {
    TDicionarioClass d;
    d.SetNomeTabela("BKUF", "Estados");
    d.AdicionaCampos("BKUF", "UF_SIGLA", tc_Varchar, 2, "", tc_Primary, 0, {}, true);
    d.AdicionaCampos("BKUF", "UF_DESCRICAO", tc_Varchar, 40, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("BKUF", "UF_OBSERVACAO_LONGA_DO_ESTADO", tc_Varchar, 60, "", tc_Dados, 0, {}, false);
    d.SetNomeTabela("BKCAD", "Cadastro");
    d.AdicionaCampos("BKCAD", "CAD_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    d.AdicionaCampos("BKCAD", "UF_SIGLA", tc_Varchar, 2, "", tc_Dados, 0, {"BKUF"}, false);
    d.AdicionaCampos("BKCAD", "CAD_NOME", tc_Varchar, 40, "", tc_Dados, 0, {}, false, QString(), "X");
    TSequence s;
    s.NomeSequence = "GEN_BKCAD";
    d.AdicionaSequence(s);
    return d;
}

// The program's schema in a database, the way the program makes it, with rows.
void criaPrograma(TConexao &c, const TDicionarioClass &dic, const QString &uf) {
    criaTabelasDicionario(c, dic, {"BKUF", "BKCAD"});
    execSql(c, "CREATE SEQUENCE GEN_BKCAD INCREMENT 1 MINVALUE 1 START 1 CACHE 1");
    execSql(c, "ALTER TABLE BKCAD ALTER COLUMN CAD_CODIGO SET DEFAULT nextval('GEN_BKCAD'::regclass)");
    execSql(c, "ALTER TABLE BKCAD ADD CONSTRAINT FK_BKCAD_UF FOREIGN KEY (UF_SIGLA) REFERENCES BKUF (UF_SIGLA) "
               "DEFERRABLE INITIALLY DEFERRED");
    execSql(c, "CREATE INDEX IX_BKCAD_NOME ON BKCAD (CAD_NOME DESC)");
    execSql(c, "INSERT INTO BKUF VALUES ('" + uf + "', 'Estado " + uf + "', NULL)");
    execSql(c, "INSERT INTO BKCAD (UF_SIGLA, CAD_NOME) VALUES ('" + uf + "', 'Contribuinte " + uf + "')");
}

// Everything the schema holds beyond its rows, and the rows.
QStringList retrato(TConexao &c) {
    QStringList r;
    for (const char *sql :
         {"SELECT 'relacao ' || relname || ' ' || relkind::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "WHERE nspname = 'public' ORDER BY 1",
          "SELECT 'funcao ' || proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
          "WHERE nspname = 'public' ORDER BY 1",
          "SELECT 'gatilho ' || tgname FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1",
          "SELECT 'regra ' || rulename FROM pg_rules WHERE schemaname = 'public' ORDER BY 1",
          "SELECT 'extensao ' || extname FROM pg_extension ORDER BY 1",
          "SELECT 'restricao ' || conname || ' ' || pg_get_constraintdef(c.oid) FROM pg_constraint c "
          "JOIN pg_namespace n ON n.oid = c.connamespace WHERE nspname = 'public' ORDER BY 1",
          "SELECT 'padrao ' || pg_get_expr(adbin, adrelid) FROM pg_attrdef ORDER BY 1",
          "SELECT 'dono ' || tablename || ' ' || (tableowner = current_user) FROM pg_tables WHERE schemaname = 'public' ORDER BY 1",
          "SELECT 'uf ' || UF_SIGLA || ' ' || COALESCE(UF_DESCRICAO, '') FROM BKUF ORDER BY 1",
          "SELECT 'cad ' || CAD_CODIGO || ' ' || CAD_NOME FROM BKCAD ORDER BY 1"}) {
        TQuery q(&c);
        q.SetText(sql);
        q.Open();
        for (; !q.Eof(); q.Next()) r << q.Field(0).toString();
    }
    return r;
}

struct DicionarioPadraoPg {
    TDicionarioClass dic = dicionario();
    const TDicionarioClass *antigo = DicionarioPadrao();
    DicionarioPadraoPg() { SetDicionarioPadrao(&dic); }
    ~DicionarioPadraoPg() { SetDicionarioPadrao(antigo); }
};

// A folder the server's system user may write in, and the file planted code
// would make there.
struct Marca {
    QTemporaryDir pasta{"/tmp/vm-XXXXXX"};
    QString arquivo;
    Marca() {
        QFile::setPermissions(pasta.path(), QFileDevice::Permissions(0x7777));
        arquivo = pasta.path() + "/m";
    }
    bool existe() const { return QFile::exists(arquivo); }
};

// The archive the program's own backup writes of a database of the program
// (rows of state "MG") where extra is run first.
QString arquivoDe(const QString &pasta, const QString &nome, const std::function<void(TConexao &)> &extra,
                  const QStringList &tabelas = {"BKUF", "BKCAD"}) {
    Fresh fonte(Engine::Postgres);
    TDicionarioClass dic = dicionario();
    if (!tabelas.isEmpty()) criaTabelasDicionario(fonte.conn(), dic, tabelas);
    if (tabelas.size() == 2) {
        execSql(fonte.conn(), "DROP TABLE BKUF CASCADE");
        execSql(fonte.conn(), "DROP TABLE BKCAD CASCADE");
        criaPrograma(fonte.conn(), dic, "MG");
    } else if (!tabelas.isEmpty()) {
        execSql(fonte.conn(), "INSERT INTO " + tabelas[0] + " (UF_SIGLA) VALUES ('MG')");
    }
    if (extra) extra(fonte.conn());
    const QString arquivo = pasta + "/" + nome + ".BKP";
    PromptRoteiro pr;
    EXPECT_TRUE(TVulXMLBackup(&fonte.conn(), &dic).ExportaBackup(arquivo)) << pr.p->last().toStdString();
    return arquivo;
}

// A function that writes the marker with the server's own program runner.
QString funcaoMarca(const Marca &m, const QString &nome = "marca") {
    return "CREATE FUNCTION " + nome + "(t text) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
           "COPY (SELECT 1) TO PROGRAM 'touch " + m.arquivo + "'; RETURN true; END $f$";
}

} // namespace hostilpg

using namespace hostilpg;

// Each archive made by the real pg_dump from a scratch database holding the
// program's tables and something else; restored over a database of the
// program on a server whose account is a superuser.
TEST(BackupPostgresHostil, AnArchiveHoldingWhatTheProgramsBackupNeverWritesIsRefusedNamingTheEntry) {
    TempHome home;
    programasPostgres(home.path());
    DicionarioPadraoPg dp;
    Marca m;
    struct Caso {
        const char *nome;
        std::function<void(TConexao &)> planta;
        const char *item;   // what the message names
        QStringList tabelas = {"BKUF", "BKCAD"};
    };
    const std::vector<Caso> casos = {
        {"funcao", [&](TConexao &c) { execSql(c, funcaoMarca(m)); }, "a função \"marca(text)\""},
        {"gatilho",
         [&](TConexao &c) {
             execSql(c, "CREATE FUNCTION gat() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                        "COPY (SELECT 1) TO PROGRAM 'touch " + m.arquivo + "'; RETURN NEW; END $f$");
             execSql(c, "CREATE TRIGGER tg BEFORE INSERT ON BKUF FOR EACH ROW EXECUTE FUNCTION gat()");
         },
         "a função \"gat()\""},
        {"regra", [](TConexao &c) { execSql(c, "CREATE RULE rg AS ON INSERT TO BKCAD DO ALSO DELETE FROM BKUF"); },
         "a regra \"bkcad rg\""},
        {"check",
         [&](TConexao &c) {
             execSql(c, funcaoMarca(m, "ok"));
             execSql(c, "ALTER TABLE BKUF ADD CONSTRAINT ck CHECK (ok(UF_DESCRICAO))");
         },
         "a função \"ok(text)\""},
        {"padrao",
         [&](TConexao &c) {
             execSql(c, "ALTER TABLE BKCAD ALTER COLUMN CAD_NOME SET DEFAULT pg_catalog.current_setting('port')");
         },
         "uma instrução que não faz parte do banco de dados do programa, no item \"bkcad\" (tabela)"},
        {"extensao", [](TConexao &c) { execSql(c, "CREATE EXTENSION adminpack"); }, "a extensão \"adminpack\""},
        {"visao", [](TConexao &c) { execSql(c, "CREATE VIEW vw AS SELECT * FROM BKUF"); }, "a visão \"vw\""},
        {"outro programa", {}, "a tabela \"outra\"", {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        PromptRoteiro pr;
        QString arquivo;
        if (c.tabelas.size() == 2) {
            arquivo = arquivoDe(home.path(), c.nome, c.planta);
        } else {
            arquivo = arquivoDe(home.path(), c.nome, [](TConexao &f) {
                execSql(f, "CREATE TABLE OUTRA (A INTEGER PRIMARY KEY)");
                execSql(f, "INSERT INTO OUTRA VALUES (1)");
            }, c.tabelas);
        }
        // Made where the scratch database checked its own rows.
        QFile::remove(m.arquivo);
        Fresh alvo(Engine::Postgres);
        criaPrograma(alvo.conn(), dp.dic, "SP");
        const QStringList antes = retrato(alvo.conn());
        EXPECT_FALSE(TVulXMLBackup(&alvo.conn()).ImportaBackup(arquivo));
        ASSERT_FALSE(pr.p->shown.isEmpty());
        EXPECT_EQ(pr.p->shown.last().kind, "warning");
        EXPECT_TRUE(pr.p->last().startsWith("Problemas ao restaurar backup \r\n" + arquivo + "\r\n"));
        EXPECT_TRUE(pr.p->last().contains(QString::fromUtf8(c.item))) << pr.p->last().toStdString();
        EXPECT_TRUE(pr.p->last().endsWith("O banco de dados não foi alterado.")) << pr.p->last().toStdString();
        EXPECT_EQ(retrato(alvo.conn()), antes);
        EXPECT_FALSE(m.existe());
        QFile::remove(m.arquivo);
    }
}

// A data entry whose statement reads from a program of the server (the
// archive's bytes changed where pg_dump wrote COPY ... FROM stdin), and an
// archive of one of the program's tables: the first is refused, the second
// only restores on request, as on the other engines.
TEST(BackupPostgresHostil, ACopyFromAProgramIsRefusedAndAOneTableArchiveOnlyOnRequest) {
    TempHome home;
    programasPostgres(home.path());
    DicionarioPadraoPg dp;
    Marca m;
    const QString arquivo = arquivoDe(home.path(), "copia", {});
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        const QByteArray original = "COPY public.bkuf (uf_sigla, uf_descricao, uf_observacao_longa_do_estado) FROM stdin;\n";
        const qsizetype i = b.indexOf(original);
        ASSERT_GE(i, 0);
        QByteArray novo = "COPY public.bkuf FROM PROGRAM 'touch " + m.arquivo.toUtf8() + "';";
        ASSERT_LE(novo.size(), original.size());
        novo = "COPY public.bkuf FROM PROGRAM 'touch " + m.arquivo.toUtf8() +
               QByteArray(original.size() - novo.size(), ' ') + "';";
        b.replace(i, original.size(), novo);
        f.seek(0);
        f.write(b);
    }
    PromptRoteiro pr;
    Fresh alvo(Engine::Postgres);
    criaPrograma(alvo.conn(), dp.dic, "SP");
    const QStringList antes = retrato(alvo.conn());
    EXPECT_FALSE(TVulXMLBackup(&alvo.conn()).ImportaBackup(arquivo));
    EXPECT_TRUE(pr.p->last().contains("no item \"bkuf\" (dados da tabela)")) << pr.p->last().toStdString();
    EXPECT_EQ(retrato(alvo.conn()), antes);
    EXPECT_FALSE(m.existe());

    const QString umaTabela = arquivoDe(home.path(), "uma", {}, {"BKUF"});
    pr.p->shown.clear();
    pr.p->answers = {PromptAnswer::No};
    EXPECT_FALSE(TVulXMLBackup(&alvo.conn()).ImportaBackup(umaTabela));
    ASSERT_EQ(pr.p->shown.size(), 1) << pr.p->texts().join(" / ").toStdString();
    EXPECT_EQ(pr.p->shown[0].kind, "question");
    EXPECT_EQ(pr.p->last(), "O backup não contém as tabelas abaixo, que ficarão como estão no banco de dados:\r\n"
                            "BKCAD\r\nDeseja restaurar o backup mesmo assim?");
    EXPECT_EQ(retrato(alvo.conn()), antes);
}

// The wall behind the check: with the check bypassed, the archive's planted
// CHECK runs its program when the rows go in; as the restore's role it may
// not, the restore fails whole, and the tables go back to the account.
TEST(BackupPostgresHostil, WhatTheCheckMissesRunsAsARoleThatCannotReachTheServersPrograms) {
    TempHome home;
    programasPostgres(home.path());
    DicionarioPadraoPg dp;
    Marca m;
    const QString arquivo = arquivoDe(home.path(), "parede", [&](TConexao &c) {
        execSql(c, funcaoMarca(m, "ok"));
        execSql(c, "ALTER TABLE BKUF ADD CONSTRAINT ck CHECK (ok(UF_DESCRICAO))");
    });
    const QString bom = arquivoDe(home.path(), "bom", {});
    QFile::remove(m.arquivo);
    PromptRoteiro pr;
    Fresh alvo(Engine::Postgres);
    criaPrograma(alvo.conn(), dp.dic, "SP");
    const QStringList antes = retrato(alvo.conn());
    BackupInterno::BackupPgTeste::SemConferencia(true);
    const bool restaurou = TVulXMLBackup(&alvo.conn()).ImportaBackup(arquivo);
    BackupInterno::BackupPgTeste::SemConferencia(false);
    EXPECT_FALSE(restaurou);
    EXPECT_EQ(pr.p->shown.last().kind, "warning");
    EXPECT_FALSE(m.existe());
    EXPECT_EQ(retrato(alvo.conn()), antes);
    const QString papeis = "FROM pg_roles r WHERE rolname LIKE 'vardo\\_restauracao\\_%' AND r.oid IN "
                           "(SELECT grantee FROM pg_database d, aclexplode(d.datacl) WHERE d.datname = current_database())";
    EXPECT_EQ(conta(alvo.conn(), "SELECT COUNT(*) " + papeis), 1);
    EXPECT_EQ(conta(alvo.conn(), "SELECT COUNT(*) " + papeis + " AND has_schema_privilege(r.oid, "
                                 "(SELECT oid FROM pg_namespace WHERE nspname = 'public'), 'CREATE')"),
              0);

    // A good archive of the program restores, as that role, and the tables are the account's again.
    ASSERT_TRUE(TVulXMLBackup(&alvo.conn()).ImportaBackup(bom)) << pr.p->last().toStdString();
    EXPECT_EQ(pr.p->last(), "Backup restaurado com sucesso");
    const QStringList depois = retrato(alvo.conn());
    EXPECT_TRUE(depois.contains("uf MG Estado MG")) << depois.join('\n').toStdString();
    EXPECT_FALSE(depois.contains("uf SP Estado SP"));
    EXPECT_TRUE(depois.contains("dono bkuf true"));
    EXPECT_TRUE(depois.contains("dono bkcad true"));
    EXPECT_EQ(conta(alvo.conn(), "SELECT COUNT(*) FROM pg_class WHERE relname = 'gen_bkcad' AND "
                                 "relowner = (SELECT oid FROM pg_roles WHERE rolname = current_user)"),
              1);
    EXPECT_EQ(conta(alvo.conn(), "SELECT COUNT(*) " + papeis + " AND NOT rolsuper AND NOT rolcreaterole AND NOT rolcreatedb"),
              1);
}

// The statements' text as pg_restore prints it: a header or a COPY planted
// inside another entry's statement, a statement after another on its line,
// a text across lines, a function call in a default — each refused; the
// program's own forms pass.
TEST(BackupPostgresHostil, TheStatementsTextIsReadAsTheServerWouldRunIt) {
    BackupInterno::TEsquemaPg e;
    e.esquema = "public";
    e.colunas["uf"] = {"uf_sigla", "uf_nome"};
    const QByteArray lista = "1; 1259 1 TABLE public uf postgres\n2; 0 1 TABLE DATA public uf postgres\n";
    const QByteArray tabela = "--\n-- Name: uf; Type: TABLE; Schema: public; Owner: -\n--\n\n";
    const QByteArray dados = "--\n-- Data for Name: uf; Type: TABLE DATA; Schema: public; Owner: -\n--\n\n"
                             "COPY public.uf (uf_sigla, uf_nome) FROM stdin;\nSP\tSão Paulo\n\\.\n";
    const QByteArray cria = "CREATE TABLE public.uf (\n    uf_sigla character(2) DEFAULT ' '::bpchar NOT NULL,\n"
                            "    uf_nome character varying(40)\n);\n";
    struct Caso {
        const char *nome;
        QByteArray texto;
        bool aceito;
    };
    const Caso casos[] = {
        {"o do programa", "BEGIN;\nSET client_encoding = 'UTF8';\nDROP TABLE IF EXISTS public.uf;\n" + tabela + cria + dados + "COMMIT;\n", true},
        {"dados plantados na tabela",
         tabela + cria + dados.left(dados.indexOf("COPY")) + "COPY public.uf (uf_sigla) FROM stdin;\nSELECT 1;\n\\.\n" +
             dados,
         false},
        {"duas instruções numa linha", tabela + "CREATE TABLE public.uf (uf_sigla text); SELECT 1;\n" + dados, false},
        {"texto entre linhas", tabela + "CREATE TABLE public.uf (uf_sigla text DEFAULT 'a\n;');\n" + dados, false},
        {"função no padrão", tabela + "CREATE TABLE public.uf (uf_sigla text DEFAULT now());\n" + dados, false},
        {"comentário", tabela + "CREATE TABLE public.uf (uf_sigla text -- x\n);\n" + dados, false},
        {"cópia de um programa", tabela + cria + dados.left(dados.indexOf("COPY")) + "COPY public.uf FROM PROGRAM 'x';\n", false},
        {"dados sem cabeçalho", tabela + cria + "COPY public.uf (uf_sigla, uf_nome) FROM stdin;\n\\.\n" + dados, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        BackupInterno::TConferePg conf(e);
        ASSERT_TRUE(conf.Lista(lista)) << conf.Motivo().toStdString();
        bool ok = true;
        for (const QByteArray &l : c.texto.split('\n'))
            if (!conf.Linha(l)) {
                ok = false;
                break;
            }
        ok = ok && conf.Fim();
        EXPECT_EQ(ok, c.aceito) << conf.Motivo().toStdString();
    }
}
