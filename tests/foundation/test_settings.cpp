/*
 * Checks the per-user settings store with its folders redirected to temporary ones: reading a
 * missing value returns the given default and creates no file, values written by one instance are
 * read back by another in their own type, and ini values are read with the default used when the
 * stored text is no integer or the section is missing.
 */
#include "testdb.h"
#include "foundation/support/settings.h"
#include "foundation/support/inifile.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Points the per-user config folder and the program folder at temporary ones.
struct SettingsHome {
    QTemporaryDir cfg;
    testdb::TempHome home;
    // The member initializer runs before the constructor body, so the previous value is captured
    // before it is overwritten.
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    SettingsHome() { qputenv("XDG_CONFIG_HOME", cfg.path().toUtf8()); }
    ~SettingsHome() {
        // An empty saved value is treated as never set, so the variable is removed rather than
        // restored to empty.
        if (old.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", old);
    }
};
}

TEST(RegistroWin, MissingValuesGiveDefaultsAndReadsCreateNothing) {
    SettingsHome h;
    TRegistroWin r;
    EXPECT_EQ(r.BuscaRegistro("Procura", "Tabela", "padrao"), "padrao");
    EXPECT_EQ(r.BuscaRegistro("Procura", "Largura", 750), 750);
    EXPECT_TRUE(r.BuscaRegistro("Procura", "Ativo", true));
    EXPECT_FALSE(QFile::exists(TRegistroWin::ArquivoRegistro()));
    EXPECT_EQ(r.LeInifiFile("CONFIGPR_6_1", "CADASTRO", "WIDTH", 750), 750);
    EXPECT_FALSE(QFile::exists(TRegistroWin::ArquivoIni("CONFIGPR_6_1")));
}

TEST(RegistroWin, ValuesRoundTripAcrossStoresAndTypes) {
    SettingsHome h;
    {
        TRegistroWin r;
        r.GravaRegistro("Tela", "Papel", QStringLiteral("C:\\fundo\\imagem.bmp"));
        r.GravaRegistro("Tela", "Ligado", true);
        r.GravaRegistro("Tela", "Vezes", 5);
    }
    TRegistroWin r2;
    EXPECT_EQ(r2.CaminhoChave("Tela"), TRegistroWin().CaminhoChave("Tela"));
    EXPECT_TRUE(r2.CaminhoChave("Tela").startsWith("Software\\"));
    EXPECT_EQ(r2.BuscaRegistro("Tela", "Papel", ""), "C:\\fundo\\imagem.bmp");   // backslashes kept raw
    EXPECT_TRUE(r2.BuscaRegistro("Tela", "Ligado", false));
    // The stored integer 5 read with a boolean default comes back true.
    EXPECT_TRUE(r2.BuscaRegistro("Tela", "Vezes", false));                       // non-zero reads true
    EXPECT_EQ(r2.BuscaRegistro("Tela", "Vezes", 0), 5);
    EXPECT_THROW(r2.BuscaRegistro("Tela", "Papel", 0), Exception);                // a text is no integer
    r2.GravaRegistro("Tela", "Ligado", false);
    EXPECT_FALSE(r2.BuscaRegistro("Tela", "Ligado", true));
}

TEST(RegistroWin, IniValuesAndBadText) {
    SettingsHome h;
    TRegistroWin r;
    r.GravaIniFile("CONFIGPR_6_7", "CADASTRO", "TRAZDADOS", true);
    r.GravaIniFile("CONFIGPR_6_7", "CADASTRO", "HEIGH", 412);
    TIniFile ini(TRegistroWin::ArquivoIni("CONFIGPR_6_7"));
    // Lower-case names still find the entry, and true is stored as the text "1".
    EXPECT_EQ(ini.ReadString("cadastro", "trazdados"), "1");
    ini.WriteString("CADASTRO", "LEFT", "abc");
    EXPECT_TRUE(r.LeInifiFile("CONFIGPR_6_7", "CADASTRO", "TRAZDADOS", false));
    EXPECT_EQ(r.LeInifiFile("CONFIGPR_6_7", "CADASTRO", "HEIGH", 380), 412);
    // "abc" is not an integer, so the default 3 comes back.
    EXPECT_EQ(r.LeInifiFile("CONFIGPR_6_7", "CADASTRO", "LEFT", 3), 3);
    EXPECT_FALSE(r.LeInifiFile("CONFIGPR_6_7", "OUTRA", "TRAZDADOS", false));
}
