/*
 * Tests how TConfigBD reads, defaults and writes CONFIGBD.INI inside a temporary home, with the
 * connection dialog and the user prompt replaced by scripted objects. DialogoRoteiro hooks the
 * global dialog through TConfigBD::SetDialogo, and PromptRoteiro swaps the global prompt; both
 * undo their hook when they leave scope. Each test writes INI text with CRLF line ends, calls
 * Execute or LeConfigBDIni, and checks the resulting fields or the rewritten file. User names and
 * passwords appear in the file only in ciphered form, built here with TCriptografia.
 */
#include "testdb.h"
#include "foundation/support/cifras.h"
#include "foundation/configbd.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// A scripted connection dialog: records what it was shown, then applies an edit.
struct DialogoRoteiro {
    // Counts dialog calls, so a test can show that Execute skipped the dialog because the file
    // already existed.
    int chamadas = 0;
    // Holds a copy of the data taken before edita runs, so the checks see what the dialog was
    // offered, not what the edit changed.
    TDadosConfigBD visto;
    bool confirma = true;
    std::function<void(TConfigBD &, TDadosConfigBD &)> edita;
    // Must be called before Execute. The hook captures this, so it stays valid only while the
    // struct lives.
    void instala() {
        TConfigBD::SetDialogo([this](TConfigBD &c, TDadosConfigBD &d) {
            ++chamadas;
            visto = d;
            if (edita) edita(c, d);
            // Execute treats this as confirm or cancel. Tests that set it to false expect Execute
            // to return false.
            return confirma;
        });
    }
    // Clearing the global hook at scope end keeps a dangling this out of later tests. In the loop
    // test, each iteration's object installs and clears its own hook.
    ~DialogoRoteiro() { TConfigBD::SetDialogo({}); }
};

// Relies on declaration order: p is built first, then setPrompt(p) installs it and keeps the
// previous prompt so the destructor can restore it.
struct PromptRoteiro {
    std::shared_ptr<ScriptedPrompt> p = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<IPrompt> antigo = setPrompt(p);
    ~PromptRoteiro() { setPrompt(antigo); }
};

// Truncate makes each call replace the whole file, so one path can be rewritten on every loop
// pass. A failed ASSERT here returns only from this helper.
void escreve(const QString &arquivo, const QString &texto) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto.toUtf8());
}

QString le(const QString &arquivo) {
    QFile f(arquivo);
    // An unreadable file yields an empty string, so the contains and startsWith checks fail
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Produces the value as the file stores it, so tests can plant ciphered users and passwords and
// compare against them.
QString cifrado(const QString &v) { return TCriptografia().Criptografa(v); }

} // namespace

TEST(ConfigBD, NoFileOffersTheEmbeddedDatabaseAndWritesWhatWasConfirmed) {
    testdb::TempHome home;
    PromptRoteiro pr;
    DialogoRoteiro dlg;
    // Two lines joined by CRLF, to show what is saved of a multi-line value.
    dlg.edita = [](TConfigBD &, TDadosConfigBD &d) { d.Parametros = "PAGE SIZE=8192\r\nSEGUNDA=linha"; };
    dlg.instala();
    TConfigBD cfg;
    ASSERT_TRUE(cfg.Execute());

    EXPECT_EQ(dlg.chamadas, 1);
    EXPECT_FALSE(dlg.visto.PaginaErro);
    EXPECT_EQ(dlg.visto.Bancos, QStringList({"Interbase", "MySql", "Oracle", "SqlServer", "FireBird", "PostgreSQL"}));
    // value() returns an empty string for an out-of-range index, so a bad IndiceBanco fails the
    // check without crashing.
    EXPECT_EQ(dlg.visto.Bancos.value(dlg.visto.IndiceBanco), "FireBird");
    EXPECT_EQ(dlg.visto.Host, "");
    EXPECT_EQ(dlg.visto.Caminho, QDir(home.path()).filePath("VARDO.FDB"));
    EXPECT_EQ(dlg.visto.Usuario, "SYSDBA");
    EXPECT_EQ(dlg.visto.Senha, "quillbond");

    const QString arquivo = QDir(home.path()).filePath("CONFIGBD.INI");
    const auto perms = QFileInfo(arquivo).permissions();
    EXPECT_TRUE(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    // Only the owner may read or write the file, and even the owner has no execute bit.
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOwner));
    TIniFile ini(arquivo);
    EXPECT_EQ(ini.ReadString("BANCODEDADOSATUAL", "BD"), "FireBird");
    EXPECT_EQ(ini.ReadString("FireBird", "BD"), "FireBird");
    EXPECT_EQ(ini.ReadString("FireBird", "Release", "x"), "");
    EXPECT_EQ(ini.ReadString("FireBird", "ReestruturaBD"), "N");
    EXPECT_EQ(ini.ReadString("FireBird", "User"), cifrado("SYSDBA"));
    // Checks only the length of the ciphered password, never its content. The plain text is shown
    // to be absent from the file further down.
    EXPECT_EQ(ini.ReadString("FireBird", "Password").size(), 22);
    // Only the first parameter line is kept: further lines never become keys.
    EXPECT_EQ(ini.ReadString("FireBird", "PARAMETROS"), "PAGE SIZE=8192");
    EXPECT_FALSE(ini.ValueExists("FireBird", "SEGUNDA"));
    const QString texto = le(arquivo);
    EXPECT_TRUE(texto.contains("Password=")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("quillbond"));

    // A second object reads the file just written and deciphers it, proving the round trip.
    TConfigBD outra;
    ASSERT_TRUE(outra.Execute());   // the file exists: no dialog
    EXPECT_EQ(dlg.chamadas, 1);
    EXPECT_EQ(outra.FPassWord, "quillbond");
    EXPECT_EQ(outra.FUser, "SYSDBA");
    EXPECT_EQ(outra.FCaminho, QDir(home.path()).filePath("VARDO.FDB"));
}

// The chosen section exists but is empty, so every value comes from its default.
TEST(ConfigBD, MissingKeysTakeTheirDefaults) {
    testdb::TempHome home;
    escreve(QDir(home.path()).filePath("CONFIGBD.INI"), "[BANCODEDADOSATUAL]\r\nBD=PostgreSQL\r\n[PostgreSQL]\r\n");
    TConfigBD cfg;
    ASSERT_TRUE(cfg.Execute());
    EXPECT_EQ(cfg.FBancoDados, "PostgreSQL");
    EXPECT_EQ(cfg.FHost, "127.0.0.1");
    EXPECT_EQ(cfg.FCaminho, "");
    EXPECT_EQ(cfg.FUltRelease, "0.0.0.0");
    EXPECT_FALSE(cfg.FReestruturaBD || cfg.FCamposAdicionais || cfg.FPopulaSistema || cfg.FGeraLogSQl || cfg.FGeraLogErro);
    EXPECT_EQ(cfg.FUser, TConfigBDPadrao::Usuario());
    EXPECT_EQ(cfg.FPassWord, TConfigBDPadrao::Senha());

    // No BANCODEDADOSATUAL at all: InterBase.
    escreve(QDir(home.path()).filePath("CONFIGBD.INI"), "[OUTRA]\r\nX=1\r\n");
    TConfigBD ib;
    // Called directly to read the file without Execute and its dialog path.
    ib.LeConfigBDIni("BANCODEDADOSATUAL");
    EXPECT_EQ(ib.FBancoDados, "Interbase");
}

TEST(ConfigBD, FlagsAreOnOnlyForUpperCaseS) {
    testdb::TempHome home;
    const struct { const char *valor; bool ligado; } casos[] = {{"S", true}, {"s", false}, {"N", false},
                                                                {"SIM", false}, {" S", false}, {"", false}};
    for (const auto &c : casos) {
        escreve(QDir(home.path()).filePath("CONFIGBD.INI"),
                QString("[BANCODEDADOSATUAL]\r\nBD=FireBird\r\n[FireBird]\r\nReestruturaBD=%1\r\nCamposAdicionais=%1\r\n"
                        "GERALOGSQL=%1\r\nGERALOGERRO=%1\r\nPopulaSistema=%1\r\n").arg(c.valor));
        TConfigBD cfg;
        // Each variable starts at the opposite of the expected value, so a callback that is never
        // called leaves it wrong and the check fails.
        bool sql = !c.ligado, erro = !c.ligado, campos = !c.ligado;
        cfg.OnGeraLogSQl = [&](bool on) { sql = on; };
        cfg.OnGeraLogErro = [&](bool on) { erro = on; };
        cfg.OnCamposAdicionais = [&](bool on) { campos = on; };
        cfg.LeConfigBDIni("BANCODEDADOSATUAL");
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(cfg.FReestruturaBD, c.ligado);
        EXPECT_EQ(cfg.FCamposAdicionais, c.ligado);
        EXPECT_EQ(cfg.FPopulaSistema, c.ligado);
        EXPECT_EQ(sql, c.ligado);
        EXPECT_EQ(erro, c.ligado);
        EXPECT_EQ(campos, c.ligado);
    }
}

TEST(ConfigBD, KeysMatchWithoutCaseAndUnknownKeysSurviveARewrite) {
    testdb::TempHome home;
    const QString arquivo = QDir(home.path()).filePath("CONFIGBD.INI");
    // Section and key names are written in mixed case, and the file includes a comment, an unknown
    // key and another section, so the rewrite must keep all of them.
    escreve(arquivo, QString("; comentario\r\n[bancodedadosatual]\r\nbd=FireBird\r\n[FIREBIRD]\r\nHOST=servidor\r\n"
                             "caminho=/dados/VARDO.FDB\r\nuser=%1\r\npassword=%2\r\nGERALOGERRO=S\r\nCamposAdicionais=S\r\n"
                             "EnderecoWS=http://x/ws\r\nChaveNova=guardada\r\n[BACKUP]\r\nCAMINHO=/backup\r\n")
                         .arg(cifrado("joao"), cifrado("segredo1")));
    TConfigBD cfg;
    ASSERT_TRUE(cfg.Execute());
    EXPECT_EQ(cfg.FHost, "servidor");
    EXPECT_EQ(cfg.FCaminho, "/dados/VARDO.FDB");
    EXPECT_EQ(cfg.FUser, "joao");
    EXPECT_EQ(cfg.FPassWord, "segredo1");
    EXPECT_EQ(cfg.FEnderecoWS, "http://x/ws");

    // Set to true only in memory. GravaUltRelease still writes N, so recording the release resets
    // the restructure flag in the file.
    cfg.FReestruturaBD = true;
    cfg.GravaUltRelease();
    TIniFile ini(arquivo);
    EXPECT_EQ(ini.ReadString("FireBird", "Release"), QStringLiteral(VARDO_VERSION));
    EXPECT_EQ(ini.ReadString("FireBird", "ReestruturaBD"), "N");
    EXPECT_EQ(ini.ReadString("FireBird", "ChaveNova"), "guardada");
    EXPECT_EQ(ini.ReadString("FireBird", "GERALOGERRO"), "S");
    EXPECT_EQ(ini.ReadString("FireBird", "CamposAdicionais"), "S");
    EXPECT_EQ(ini.ReadString("FireBird", "EnderecoWS"), "http://x/ws");
    EXPECT_EQ(ini.ReadString("BACKUP", "CAMINHO"), "/backup");
    EXPECT_TRUE(le(arquivo).startsWith("; comentario"));
    // Exactly one section matches firebird in any case: the rewrite updated [FIREBIRD] in place
    // rather than adding a second section.
    EXPECT_EQ(ini.ReadSections().filter("firebird", Qt::CaseInsensitive).size(), 1);
}

TEST(ConfigBD, AValueThatDoesNotDecipherIsWarnedAndEmpty) {
    testdb::TempHome home;
    PromptRoteiro pr;
    escreve(QDir(home.path()).filePath("CONFIGBD.INI"),
            "[BANCODEDADOSATUAL]\r\nBD=FireBird\r\n[FireBird]\r\nUser=abc=\r\nPassWord=\r\n");
    TConfigBD cfg;
    ASSERT_TRUE(cfg.Execute());
    EXPECT_EQ(cfg.FUser, "");
    EXPECT_EQ(cfg.FPassWord, "");   // present but empty: not the default
    EXPECT_TRUE(pr.p->texts().contains("Erro ao descriptografar!"));
}

TEST(ConfigBD, EngineChangeShowsThatSectionOrDefaults) {
    testdb::TempHome home;
    escreve(QDir(home.path()).filePath("CONFIGBD.INI"),
            QString("[BANCODEDADOSATUAL]\r\nBD=FireBird\r\n[FireBird]\r\nHost=\r\nCaminho=/a/VARDO.FDB\r\n"
                    "[PostgreSQL]\r\nHost=pg\r\nCaminho=vardo\r\nUser=%1\r\nPARAMETROS=sslmode=disable\r\n")
                .arg(cifrado("postgres")));
    TConfigBD cfg;
    cfg.LeConfigBDIni("BANCODEDADOSATUAL");
    // Returns the stored values for the chosen engine's section and also switches FBancoDados to
    // it.
    TValoresBanco pg = cfg.cbBancoDadosChange("PostgreSQL");
    ASSERT_TRUE(pg.Trocar);
    EXPECT_EQ(pg.Host, "pg");
    EXPECT_EQ(pg.Usuario, "postgres");
    EXPECT_EQ(pg.Parametros, "sslmode=disable");
    EXPECT_EQ(cfg.FBancoDados, "PostgreSQL");
    // MySql has no section, so host, user and parameters fall back to their defaults.
    TValoresBanco my = cfg.cbBancoDadosChange("MySql");
    EXPECT_EQ(my.Host, "127.0.0.1");
    EXPECT_EQ(my.Caminho, "");
    EXPECT_EQ(my.Usuario, TConfigBDPadrao::Usuario());
    EXPECT_EQ(my.Parametros, "");

    QFile::remove(QDir(home.path()).filePath("CONFIGBD.INI"));
    // With the file gone, there is nothing to switch to, so Trocar is false.
    EXPECT_FALSE(cfg.cbBancoDadosChange("Oracle").Trocar);
}

TEST(ConfigBD, AfterAFailureTheDialogShowsTheErrorUnlessFirstArgumentIsConfigbd) {
    testdb::TempHome home;
    // BD names Oracle while only a FireBird section exists, so the dialog must still preselect
    // Oracle.
    escreve(QDir(home.path()).filePath("CONFIGBD.INI"), "[BANCODEDADOSATUAL]\r\nBD=Oracle\r\n[FireBird]\r\n");
    const struct { const char *arg; bool memo; } casos[] = {{"", true}, {"LOGSQL", true}, {"configbd", false}, {"CONFIGBD", false}};
    for (const auto &c : casos) {
        DialogoRoteiro dlg;
        dlg.confirma = false;
        dlg.instala();
        TConfigBD cfg;
        // This mode, together with an error message, opens the dialog on its error page. The memo
        // stays empty only when the first argument is configbd, in any case.
        cfg.FModoConfigBD = 2;
        cfg.FMensagemErro = "falhou";
        cfg.FPrimeiroArgumento = c.arg;
        SCOPED_TRACE(c.arg);
        EXPECT_FALSE(cfg.Execute());
        EXPECT_TRUE(dlg.visto.PaginaErro);
        EXPECT_EQ(dlg.visto.MemoErro, c.memo ? "falhou" : "");
        EXPECT_EQ(dlg.visto.Bancos.value(dlg.visto.IndiceBanco), "Oracle");
    }
    // Restore mode shows the dialog even when the file exists.
    DialogoRoteiro dlg;
    dlg.confirma = false;
    dlg.instala();
    TConfigBD cfg;
    cfg.FModoRestauracao = true;
    EXPECT_FALSE(cfg.Execute());
    EXPECT_EQ(dlg.chamadas, 1);
    EXPECT_TRUE(dlg.visto.ModoRestauracao);
    EXPECT_FALSE(dlg.visto.PaginaErro);
}

TEST(ConfigBD, CancelOrAnUnwritableFileEndsWithFalse) {
    testdb::TempHome home;
    PromptRoteiro pr;
    {
        DialogoRoteiro dlg;
        dlg.confirma = false;
        dlg.instala();
        TConfigBD cfg;
        EXPECT_FALSE(cfg.Execute());
        // Cancelling writes nothing, so the next run opens the dialog again.
        EXPECT_FALSE(QFile::exists(cfg.FArquivoIni));
    }
    DialogoRoteiro dlg;
    dlg.instala();
    TConfigBD cfg;
    // A plain file sits where the folder should be, so the INI path cannot be created however the
    // permissions are set.
    escreve(QDir(home.path()).filePath("arquivo"), "x");   // a file where the folder should be
    cfg.FArquivoIni = QDir(home.path()).filePath("arquivo/CONFIGBD.INI");
    EXPECT_FALSE(cfg.Execute());
    // The prompt names the failing path after a CRLF.
    EXPECT_EQ(pr.p->last(), "Erro ao gravar arquivo configuração da base!\r\n" + cfg.FArquivoIni);
}
