/*
 * Tests the schema dictionary: the builder calls that declare tables, fields, relations and
 * indices, the lookups that read them back, and the built-in schema in TDicionarioBase. A golden
 * test writes every item of the built-in dictionary as one line and compares it with a data file.
 * Setting VARDO_UPDATE_GOLDEN rewrites that file. The builder tests pin how redeclarations,
 * forward references and fields that name one parent are merged. The lookup tests cover
 * case-insensitive matching and the empty results given for unknown names. The last tests pin the
 * counts of the built-in schema and of its raw declaration list.
 */
#include "foundation/schema/dicionariobase.h"
#include "foundation/schema/esquema.h"
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Flags are written as S or N, so the dump keeps the golden file's format.
QString yn(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

// Each key pair is written as Campo=CampoRef, in stored order.
QString pares(const QList<TCamposFK2> &l) {
    QStringList s;
    for (const TCamposFK2 &p : l) s << p.Campo + '=' + p.CampoRef;
    return s.join(QLatin1String(", "));
}

// Everything the dictionary holds, one line per item, in dictionary order.
QString dump(const TDicionarioClass &d) {
    QString out;
    QTextStream ts(&out);
    // The dump walks tables by position, so reordering the built-in declarations shows up as a
    // golden difference even when nothing else changes.
    for (int i = 0; i < d.GetQtTabelas(); ++i) {
        const TTabelas t = d.GetpFTabela(i);
        ts << "TABELA " << i << ' ' << t.NomeTabela << " \"" << t.DescTabela << "\" trazdados=" << yn(t.TrazDados)
           << '\n';
        // Every attribute of a field goes on its line, so changing the type, size, role, caption,
        // visibility, nullability or default of any built-in field changes the dump.
        for (const TCampos &c : t.Campos)
            ts << "  CAMPO " << c.NomeCampo << ' ' << TDicionarioClass::GetTypeCampo(c.TipoCampo) << ' ' << c.Tamanho
               << ' ' << GetTipoIndiceNome(c.TipoIndice) << " \"" << c.DescCampo << "\" vis=" << c.Visibilidade
               << " notnull=" << yn(c.NotNull) << " default=\"" << c.ValorDefault << "\"\n";
        // The key line comes from CamposPK with the types stored there. Those types can differ
        // from the field's current type after a redeclaration.
        QStringList pk;
        for (const TCamposPK &k : t.CamposPK) pk << k.NomeCampo + ':' + TDicionarioClass::GetTypeCampo(k.TipoCampo);
        ts << "  PK " << pk.join(QLatin1String(", ")) << '\n';
        // Parent relations include the generated relationship name; child entries show only the
        // child table.
        for (const TTabelasFK &r : t.TabelasPai)
            ts << "  PAI " << r.NomeRelacionamento << " -> " << r.Tabela << ' ' << GetTipoIndiceNome(r.TipoIndice)
               << " (" << pares(r.CamposFK) << ") constraint=" << yn(r.CriaConstraint) << " \"" << r.NomeConstraint
               << "\"\n";
        for (const TTabelasFK &r : t.TabelasFilha)
            ts << "  FILHA " << r.Tabela << ' ' << GetTipoIndiceNome(r.TipoIndice) << " (" << pares(r.CamposFK)
               << ") constraint=" << yn(r.CriaConstraint) << " \"" << r.NomeConstraint << "\"\n";
        for (const TTabIndices &x : t.Indices)
            ts << "  INDICE " << x.NomeIndice << " (" << x.CamposIndice.join(QLatin1String(", ")) << ") unico="
               << yn(x.Unico) << '\n';
    }
    return out;
}

// The data folder beside this source file (CMake compiles it by absolute path).
QString goldenPath() {
    return QDir(QStringLiteral(VARDO_TESTS_DIR "/foundation")).filePath(QStringLiteral("data/dicionario.golden.txt"));
}

} // namespace

TEST(DicionarioBase, MatchesGoldenDump) {
    const TDicionarioBase d;
    const QString actual = dump(d);
    // When the variable is set, the file is overwritten before it is read, so the comparison then
    // passes by construction. The data file's diff is what must be reviewed.
    if (qEnvironmentVariableIsSet("VARDO_UPDATE_GOLDEN")) {
        QFile f(goldenPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
    }
    QFile f(goldenPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    // Both texts end with a newline, so each split ends with an empty element. Comparing line by
    // line reports the first differing line as a 1-based number; the size check afterwards catches
    // extra or missing lines.
    const QStringList want = QString::fromUtf8(f.readAll()).split('\n');
    const QStringList got = actual.split('\n');
    for (int i = 0; i < qMin(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

// ---- The builder -------------------------------------------------------------

TEST(DicionarioBuilder, RedeclaredTableKeepsOnePositionAndOldCaption) {
    // Table names match without regard to case. Redeclaring "cliente" keeps position 0 and takes
    // the new spelling, but an empty caption leaves "Clientes" in place. A later non-empty caption
    // does replace it.
    TDicionarioClass d;
    d.SetNomeTabela("CLIENTE", "Clientes");
    d.SetNomeTabela("OUTRA", "Outra");
    d.SetNomeTabela("cliente", "");
    ASSERT_EQ(d.GetQtTabelas(), 2);
    EXPECT_EQ(d.GetpFTabela(0).NomeTabela, "cliente");
    EXPECT_EQ(d.GetDescTabela("Cliente"), "Clientes");
    d.SetNomeTabela("CLIENTE", "Novo", false);
    // TrazDados can only be turned off: passing true after false leaves it false.
    d.SetNomeTabela("CLIENTE", "", true);  // once false, TrazDados stays false
    EXPECT_EQ(d.GetDescTabela("cliente"), "Novo");
    EXPECT_FALSE(d.GetTrazDados("cliente"));
    EXPECT_EQ(d.GetIndexArrayTab("NAOEXISTE"), -1);
    EXPECT_EQ(d.GetIndexArrayTab("outra"), 1);
}

// A parent that does not exist yet, GRUPO, is appended as an empty table at position 1; only the
// first name in the parent list is used. Declaring GRUPO later fills that same entry. The relation
// is named from the parent and its position, "GRUPO0", and CampoRef falls back to the field's own
// name.
TEST(DicionarioBuilder, ForwardReferenceCreatesEmptyTableFilledInPlaceLater) {
    TDicionarioClass d;
    d.SetNomeTabela("ITEM", "Itens");
    d.AdicionaCampos("ITEM", "GRP_COD", tc_Integer, 0, "Grupo", tc_ForeinKey, 0, {"GRUPO", "IGNORADA"}, true);
    ASSERT_EQ(d.GetQtTabelas(), 2);
    EXPECT_EQ(d.GetpFTabela(1).NomeTabela, "GRUPO");
    EXPECT_EQ(d.GetpFTabela(1).DescTabela, "");
    EXPECT_EQ(d.GetQtCampos("GRUPO"), 0);
    EXPECT_EQ(d.GetIndexArrayTab("IGNORADA"), -1);
    d.SetNomeTabela("GRUPO", "Grupos");
    d.AdicionaCampos("GRUPO", "GRP_COD", tc_Integer, 0, "Código", tc_Primary, 0, {}, true);
    EXPECT_EQ(d.GetIndexArrayTab("GRUPO"), 1);
    EXPECT_EQ(d.GetDescTabela("GRUPO"), "Grupos");
    ASSERT_EQ(d.GetQtTabelaFK("GRUPO"), 1);
    EXPECT_EQ(d.GetpFTabelaFK("GRUPO", 0).Tabela, "ITEM");
    ASSERT_EQ(d.GetQtTabelaForeinKey("ITEM"), 1);
    EXPECT_EQ(d.GetpFTabelaForeinKey("ITEM", 0).NomeRelacionamento, "GRUPO0");
    EXPECT_EQ(d.GetpFCamposFK2("ITEM", 0, 0).CampoRef, "GRP_COD");
}

// Redeclaring the exact name F_PAI overwrites type, size, role, caption, visibility, nullability
// and default. It does not touch relations: OUTRA is never created, and the link to PAI stays.
// While building, "f_pai" counts as a different field.
TEST(DicionarioBuilder, RedeclaredFieldChangesAttributesOnly) {
    TDicionarioClass d;
    d.SetNomeTabela("PAI", "");
    d.SetNomeTabela("FILHO", "");
    d.AdicionaCampos("FILHO", "F_PAI", tc_Integer, 0, "Pai", tc_PrimaryForeinKey, 0, {"PAI"}, true, "P_COD");
    d.AdicionaCampos("FILHO", "F_PAI", tc_Varchar, 12, "Outro", tc_Dados, 2, {"OUTRA"}, false, "", "0");
    d.AdicionaCampos("FILHO", "f_pai", tc_Integer, 0, "Minúsculo", tc_Primary, 0, {}, false);
    EXPECT_EQ(d.GetQtCampos("FILHO"), 2);  // exact names while building
    const TCampos c = d.GetpFCampos("FILHO", 0);
    EXPECT_EQ(c.TipoCampo, tc_Varchar);
    EXPECT_EQ(c.Tamanho, 12);
    EXPECT_EQ(c.TipoIndice, tc_Dados);
    EXPECT_EQ(c.DescCampo, "Outro");
    EXPECT_EQ(c.Visibilidade, 2);
    EXPECT_FALSE(c.NotNull);
    EXPECT_EQ(c.ValorDefault, "0");
    // F_PAI entered the key on its first declaration and is not added twice. Its key entry keeps
    // tc_Integer even though the field is now varchar.
    EXPECT_EQ(d.GetQtCamposPrimario("FILHO"), 2);  // F_PAI once, f_pai
    EXPECT_EQ(d.GetNomeCamposPrimario("FILHO", 0), "F_PAI");
    EXPECT_EQ(d.GetPFCampoPK("FILHO", 0).TipoCampo, tc_Integer);
    EXPECT_EQ(d.GetQtTabelaForeinKey("FILHO"), 1);
    EXPECT_EQ(d.GetQtTabelaFK("PAI"), 1);
    EXPECT_EQ(d.GetQtCamposFK("PAI", 0), 1);
    EXPECT_EQ(d.GetIndexArrayTab("OUTRA"), -1);
}

// Every field naming MESTRE merges into one child relation on MESTRE, in declaration order,
// whatever its role. The relation takes the first field's role, and CampoRef defaults to the field
// name unless one is given, as "MB" is.
TEST(DicionarioBuilder, FieldsNamingOneParentBuildOneCompositeRelation) {
    TDicionarioClass d;
    d.SetNomeTabela("MESTRE", "");
    d.SetNomeTabela("DETALHE", "");
    d.AdicionaCampos("DETALHE", "M_A", tc_Integer, 0, "", tc_PrimaryChild, 0, {"MESTRE"}, true);
    d.AdicionaCampos("DETALHE", "M_B", tc_Char, 3, "", tc_PrimaryChild, 0, {"MESTRE"}, true, "MB");
    d.AdicionaCampos("DETALHE", "X", tc_Integer, 0, "", tc_PrimaryForeinKey, 0, {"MESTRE"}, true);
    d.AdicionaCampos("DETALHE", "Y", tc_Integer, 0, "", tc_ForeinKey, 0, {"MESTRE"}, true);
    ASSERT_EQ(d.GetQtTabelaFK("MESTRE"), 1);
    const TTabelasFK f = d.GetpFTabelaFK("MESTRE", 0);
    EXPECT_EQ(f.Tabela, "DETALHE");
    EXPECT_EQ(f.TipoIndice, tc_PrimaryChild);  // the role of the first field
    ASSERT_EQ(f.CamposFK.size(), 4);
    EXPECT_EQ(f.CamposFK[0].Campo, "M_A");
    EXPECT_EQ(f.CamposFK[1].CampoRef, "MB");
    EXPECT_EQ(f.CamposFK[3].Campo, "Y");
    // Only the foreign-key roles give the detail a parent relation, merged too.
    ASSERT_EQ(d.GetQtTabelaForeinKey("DETALHE"), 1);
    EXPECT_EQ(d.GetQtCamposForeignKey("DETALHE", 0), 2);
    EXPECT_EQ(d.GetpFCamposFK2("DETALHE", 0, 1).Campo, "Y");
}

// AdicionaForeignFK adds a new relation on every call, even for the same parent. The name is the
// upper-cased parent plus its position (PESSOA0, PESSOA1), while Tabela keeps the spelling given.
// The parent gets a matching child entry with role tc_ForeinKey and the same constraint settings.
TEST(DicionarioBuilder, ForeignFKAlwaysAppendsAndNamesUpperCase) {
    TDicionarioClass d;
    d.SetNomeTabela("Nota", "");
    d.AdicionaForeignFK("Nota", "pessoa", {"A"}, {"P"}, false, "");
    d.AdicionaForeignFK("Nota", "pessoa", {"B", "C"}, {"P", "Q"}, true, "FK_NOTA");
    ASSERT_EQ(d.GetQtTabelaForeinKey("NOTA"), 2);
    EXPECT_EQ(d.GetpFTabelaForeinKey("NOTA", 0).NomeRelacionamento, "PESSOA0");
    const TTabelasFK r = d.GetpFTabelaForeinKey("NOTA", 1);
    EXPECT_EQ(r.NomeRelacionamento, "PESSOA1");
    EXPECT_EQ(r.Tabela, "pessoa");
    EXPECT_TRUE(r.CriaConstraint);
    EXPECT_EQ(r.NomeConstraint, "FK_NOTA");
    // This lookup returns the first relation to the named parent, or -1 if there is none.
    EXPECT_EQ(d.GetpFIndexTabelaForeinKey("NOTA", "PESSOA"), 0);
    EXPECT_EQ(d.GetpFIndexTabelaForeinKey("NOTA", "OUTRA"), -1);
    ASSERT_EQ(d.GetQtTabelaFK("PESSOA"), 2);
    const TTabelasFK f = d.GetpFTabelaFK("PESSOA", 1);
    EXPECT_EQ(f.Tabela, "Nota");
    EXPECT_EQ(f.TipoIndice, tc_ForeinKey);
    EXPECT_TRUE(f.CriaConstraint);
    EXPECT_EQ(f.NomeConstraint, "FK_NOTA");
    EXPECT_EQ(d.GetQtCamposFK("PESSOA", 1), 2);
    EXPECT_EQ(d.GetpFCamposFK3("PESSOA", 1, 1).CampoRef, "Q");
}

// GetQtIndices returns the position of the last index, not a count: -1 with none, then 0, then 2.
// An unnamed index gets a generated name such as indB301 or indC310, and a given name is kept as
// is.
TEST(DicionarioBuilder, IndexNamesAndLastIndexPosition) {
    TDicionarioClass d;
    for (const char *t : {"T0", "T1", "T2", "T3"}) d.SetNomeTabela(t, "");
    EXPECT_EQ(d.GetQtIndices("T3"), -1);
    d.AdicionaIndices("T3", {"A", "B"});
    EXPECT_EQ(d.GetQtIndices("T3"), 0);
    EXPECT_EQ(d.GetpFTabIndices("T3", 0).NomeIndice, "indB301");
    d.AdicionaIndices("T3", {"C"}, "", true);
    d.AdicionaIndices("T3", {"D"}, "idx_d");
    EXPECT_EQ(d.GetQtIndices("T3"), 2);
    EXPECT_EQ(d.GetpFTabIndices("T3", 1).NomeIndice, "indC310");
    EXPECT_TRUE(d.GetpFTabIndices("T3", 1).Unico);
    EXPECT_EQ(d.GetpFTabIndices("T3", 2).NomeIndice, "idx_d");
    EXPECT_EQ(d.GetpFTabIndices("T3", 0).CamposIndice, QStringList({"A", "B"}));
}

// Unknown tables and out-of-range positions return empty or default values instead of throwing.
// Position 49 is one past the last of the 49 built-in tables. Note that field counts give 0 for an
// unknown table, while index lookups give -1.
TEST(DicionarioBuilder, UnknownTablesAndPositionsGiveEmptyResults) {
    const TDicionarioBase d;
    EXPECT_EQ(d.GetQtCampos("NAOEXISTE"), 0);
    EXPECT_EQ(d.GetNomeCampo("NAOEXISTE", 0), "");
    EXPECT_EQ(d.GetNomeCampo("CADASTRO", 99), "");
    EXPECT_EQ(d.GetNomeCampo("CADASTRO", -1), "");
    EXPECT_EQ(d.GetpFTabela(49).NomeTabela, "");
    EXPECT_EQ(d.GetQtIndices("NAOEXISTE"), -1);
    EXPECT_EQ(d.GetpFCamposFK2("NFEMITIDA", 7, 0).Campo, "");
    EXPECT_EQ(d.GetNomeTabelaA("naoexiste"), "");
    EXPECT_EQ(d.GetQtSequence(), 0);
    EXPECT_EQ(d.Tabela("NAOEXISTE"), nullptr);
}

// ---- Lookups by field ------------------------------------------------------------

TEST(DicionarioLookup, FieldsFoundWithoutRegardToCase) {
    const TDicionarioBase d;
    // An unknown field reports tc_Varchar rather than an error.
    EXPECT_EQ(d.GetTypeCampo("nfemitida", "nfe_serie"), tc_Char);
    EXPECT_EQ(d.GetTypeCampo("NFEMITIDA", "NAOEXISTE"), tc_Varchar);
    EXPECT_EQ(d.Getcampo("NFEMITIDA", "nfe_numeronf").NomeCampo, "NFE_NUMERONF");
    EXPECT_EQ(d.Getcampo("NFEMITIDA", "NAOEXISTE").NomeCampo, "");
    EXPECT_TRUE(d.GetExistsCampo("cadastro", "Cad_Cnpjcpf"));
    EXPECT_FALSE(d.GetExistsCampo("CADASTRO", "CAD_CNPJ"));
    EXPECT_EQ(d.GetIndexCampo("CADASTRO", "cad_razsocial"), 3);
    EXPECT_EQ(d.GetIndexCampo("CADASTRO", "X"), -1);
    // GetpFCampos returns false and leaves the output untouched when the field is missing. The
    // marker "antes" shows this.
    TCampos c;
    c.NomeCampo = "antes";
    EXPECT_FALSE(d.GetpFCampos("CADASTRO", "X", c));
    EXPECT_EQ(c.NomeCampo, "antes");
    ASSERT_TRUE(d.GetpFCampos("CADASTRO", "CAD_UF", c));
    EXPECT_EQ(c.Tamanho, 2);
    EXPECT_EQ(d.GetNomeTabelaA("usuarios"), "USUARIOS");
}

// Only char and varchar values are cut: first to Tamanho characters, then trimmed. For example, "
// abcd" on V (size 3) becomes " ab" and then "ab". Lookup here ignores case, so "v" finds V.
TEST(DicionarioLookup, DelimitaTamanhoCutsTextFieldsOnly) {
    TDicionarioClass d;
    d.SetNomeTabela("T", "");
    d.AdicionaCampos("T", "N", tc_Integer, 0, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("T", "V", tc_Varchar, 3, "", tc_Dados, 0, {}, false);
    d.AdicionaCampos("T", "C", tc_Char, 4, "", tc_Dados, 0, {}, false);
    QStringList logged;
    // The log hook is static, so it is reset to nullptr after the cases; otherwise later calls
    // would reach a lambda holding this test's dead local.
    TDicionarioClass::SetRegistraLogTamanho([&](const QString &t, const QString &c) { logged << t + '.' + c; });
    struct Caso { const char *campo; QString valor; bool log; QString esperado; };
    const Caso casos[] = {
        {"N", " 12345 ", true, " 12345 "},   // not text: unchanged
        {"X", " abcdef ", true, " abcdef "}, // unknown field: unchanged
        {"V", " abcd", true, "ab"},          // first 3 characters, then trimmed
        {"v", "ab", true, "ab"},
        {"V", "\tab\r\n", false, "ab"},
        {"C", "wxyz!", false, "wxyz"},
        {"C", "", true, ""},
    };
    // The hook fires only when the log flag is set and the value is longer than the field.
    // "\tab\r\n" is too long but not logged, and "ab" fits.
    for (const Caso &k : casos)
        EXPECT_EQ(d.DelimitaTamanho(k.log, "T", k.campo, k.valor), k.esperado) << k.campo;
    TDicionarioClass::SetRegistraLogTamanho(nullptr);
    EXPECT_EQ(logged, QStringList({"T.V"}));  // only a logged over-long value
}

// GetTypeCampos and GetTipoIndice need exact names and fall back to tc_Varchar and tc_Dados.
// GetNomeTabela upper-cases ASCII letters only. The SetTipoIndice form with an out parameter
// returns false and leaves it unchanged on any non-exact caption.
TEST(DicionarioLookup, EnumerationNames) {
    EXPECT_EQ(TDicionarioClass::GetTypeCampo(tc_Integer), "tc_Integer");
    EXPECT_EQ(TDicionarioClass::NomeTipoCampo(tc_DateTime), "DateTime");
    EXPECT_EQ(GetTypeCampos("tc_Memo"), tc_Memo);
    EXPECT_EQ(GetTypeCampos("tc_memo"), tc_Varchar);
    EXPECT_EQ(GetTipoIndice("tc_PrimaryChild"), tc_PrimaryChild);
    EXPECT_EQ(GetTipoIndice("x"), tc_Dados);
    EXPECT_EQ(GetNomeTabela("nfEmitida_ção"), "NFEMITIDA_çãO");  // ASCII letters only
    EXPECT_EQ(SetTipoDado("Texto Longo"), tc_Memo);
    EXPECT_EQ(SetTipoIndice("Chave Primária/Estrangeira"), tc_PrimaryForeinKey);
    TTipoIndice r = tc_Primary;
    EXPECT_FALSE(SetTipoIndice("chave primária", r));  // exact text only
    EXPECT_EQ(r, tc_Primary);
}

// ---- The built-in schema -------------------------------------------------------------

TEST(DicionarioBase, BuiltInShape) {
    // These counts pin the built-in schema. Adding or removing tables, fields or relations means
    // updating them together with the golden file.
    const TDicionarioBase d;
    EXPECT_EQ(d.GetQtTabelas(), 49);
    int campos = 0, pais = 0, filhas = 0;
    for (const TTabelas &t : d.Tabelas()) {
        campos += t.Campos.size();
        pais += t.TabelasPai.size();
        filhas += t.TabelasFilha.size();
        EXPECT_TRUE(t.TrazDados) << t.NomeTabela.toStdString();
        EXPECT_FALSE(t.DescTabela.isEmpty()) << t.NomeTabela.toStdString();
    }
    // Lists that show tables by their caption ("Reestrutura base") tell each one apart.
    QHash<QString, QString> porDescricao;
    // Each caption may belong to only one table. The hash maps caption to table name, so a failure
    // names both tables.
    for (const TTabelas &t : d.Tabelas()) {
        const QString outra = porDescricao.value(t.DescTabela);
        EXPECT_TRUE(outra.isEmpty()) << t.DescTabela.toStdString() << ": " << outra.toStdString() << " e "
                                     << t.NomeTabela.toStdString();
        porDescricao.insert(t.DescTabela, t.NomeTabela);
    }
    EXPECT_EQ(campos, 393);
    EXPECT_EQ(pais, 25);
    EXPECT_EQ(filhas, 35);
    EXPECT_EQ(d.GetpFTabela(13).NomeTabela, "USUARIOS");

    EXPECT_EQ(d.GetDescTabela("CADATIVIDADE"), "Atividade do Cadastro");
    EXPECT_EQ(d.GetQtCamposPrimario("CADATIVIDADE"), 2);
    const TCampos cne = d.Getcampo("CADATIVIDADE", "CNE_CODIGO");
    EXPECT_EQ(cne.TipoIndice, tc_PrimaryChild);
    EXPECT_EQ(cne.DescCampo, "Código");
    ASSERT_EQ(d.GetQtTabelaForeinKey("CADATIVIDADE"), 1);
    EXPECT_EQ(d.GetpFTabelaForeinKey("CADATIVIDADE", 0).NomeRelacionamento, "CNAE0");

    // CADASTRO is the parent in thirteen child relations. NFRECEBIDA's relation names keep the
    // position number, so CADASTRO2 sits at position 2.
    EXPECT_EQ(d.GetQtTabelaFK("CADASTRO"), 13);
    EXPECT_EQ(d.GetpFIndexTabelaForeinKey("NFEMITIDA", "CADASTRO"), 0);
    EXPECT_EQ(d.GetpFTabelaForeinKey("NFRECEBIDA", 2).NomeRelacionamento, "CADASTRO2");
    EXPECT_EQ(d.GetpFTabelaForeinKey("NFRECEBIDA", 0).NomeRelacionamento, "CODFISCALSERVICOS0");
    // A table may have no primary-key fields at all.
    EXPECT_EQ(d.GetQtCamposPrimario("PROTORECEBIQAM"), 0);
    EXPECT_EQ(d.GetQtIndices("CIDADE"), 0);
    EXPECT_EQ(d.GetpFTabIndices("CIDADE", 0).NomeIndice, "idx_cadede_1");

    // Passwords are stored as salted hashes: the column must hold one.
    const TCampos senha = d.Getcampo("USUARIOS", "USU_SENHA");
    EXPECT_EQ(senha.TipoCampo, tc_Varchar);
    EXPECT_GE(senha.Tamanho, 200);
}

// These are raw declarations, not built items. There are 50 table and 396 field declarations
// against 49 tables and 393 fields, because redeclarations merge into existing entries, as the
// builder tests show.
TEST(DicionarioBase, DeclarationTableCounts) {
    int tabelas = 0, campos = 0, relacoes = 0, indices = 0;
    for (const TDeclaracaoEsquema &d : DeclaracoesEsquema()) {
        tabelas += d.tipo == TDeclaracaoEsquema::Tabela;
        campos += d.tipo == TDeclaracaoEsquema::Campo;
        relacoes += d.tipo == TDeclaracaoEsquema::Relacao;
        indices += d.tipo == TDeclaracaoEsquema::Indice;
    }
    EXPECT_EQ(tabelas, 50);  // CADATIVIDADE twice
    EXPECT_EQ(campos, 396);
    EXPECT_EQ(relacoes, 5);
    EXPECT_EQ(indices, 1);
}
