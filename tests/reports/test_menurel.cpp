#include "testdb.h"
#include "reports/menurel.h"
#include "foundation/records/gravacaoguardada.h"
#include <functional>
#include "foundation/schema/dicionariobase.h"
#include <gtest/gtest.h>

using namespace testdb;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Folders: 1 "Fiscal" (root) > 300 "Mensal" > 301 "Fundo"; 2 "Outros" (root); 9 of another module.
// Reports: root "Raiz" (0,1); in 1: "Notas" (1,2), "Abertas" (1,3); in 300: "Mês" (300,4); in 301: "Funda" (301,5).
class MenuRelTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA"});
        for (auto [id, nome, pai, mod] : std::initializer_list<std::tuple<int, const char *, int, int>>{
                 {1, "Fiscal", 0, 6}, {300, "Mensal", 1, 6}, {301, "Fundo", 300, 6}, {2, "Outros", 0, 6}, {9, "Alheia", 0, 7}})
            execSql(db->conn(), QStringLiteral("INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) "
                                               "VALUES (%1, %2, '%3', %4)").arg(mod).arg(id).arg(QString::fromUtf8(nome)).arg(pai));
        for (auto [pasta, id, nome] : std::initializer_list<std::tuple<int, int, const char *>>{
                 {0, 1, "Raiz"}, {1, 2, "Notas"}, {1, 3, "Abertas"}, {300, 4, "Mês"}, {301, 5, "Funda"}})
            execSql(db->conn(), QStringLiteral("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) "
                                               "VALUES (6, %1, %2, '%3')").arg(pasta).arg(id).arg(QString::fromUtf8(nome)));
    }
    void liga(int pasta, int item, const QString &janela = QStringLiteral("TfrmX")) {
        execSql(db->conn(), QStringLiteral("INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) "
                                           "VALUES (%1, %2, '%3', 6)").arg(pasta).arg(item).arg(janela));
    }
    static QString texto(const QList<TNoMenuRel> &nos) {
        QStringList r;
        for (const TNoMenuRel &n : nos)
            r << (n.Pasta ? QStringLiteral("[%1%2]").arg(n.Nome, n.Filhos.isEmpty() ? QString() : u' ' + texto(n.Filhos)) : n.Nome);
        return r.join(u',');
    }
    static QString texto(const QList<TNoPermissaoRel> &nos) {
        QStringList r;
        for (const TNoPermissaoRel &n : nos)
            r << QStringLiteral("%1%2%3").arg(n.Marcado ? "*" : "", n.Nome,
                                              n.Filhos.isEmpty() ? QString() : u'(' + texto(n.Filhos) + u')');
        return r.join(u',');
    }
    std::unique_ptr<Fresh> db;
};

} // namespace

TEST_P(MenuRelTest, MenusFollowTheLinksOfTheWindow) {
    // The main menu shows every folder of the module, reports by name before sub-folders.
    EXPECT_EQ(texto(MontaMenuRelatorios(QString(), &db->conn())),
              "Raiz,[Fiscal Abertas,Notas,[Mensal Mês,[Fundo Funda]]],[Outros]");
    // No links: nothing.
    EXPECT_EQ(texto(MontaMenuRelatorios("TfrmX", &db->conn())), "");
    EXPECT_TRUE(RelatoriosDaBarra("TfrmX", &db->conn()).isEmpty());
    // A folder row shows the folder without its reports; its sub-folder (id above 255) is still visited.
    liga(1, -1);
    liga(300, 4);
    liga(301, 5);   // 301 has a row, so it shows as well
    EXPECT_EQ(texto(MontaMenuRelatorios("TfrmX", &db->conn())), "[Fiscal [Mensal Mês,[Fundo Funda]]]");
    // A folder without a row hides its subtree, even with deeper links.
    execSql(db->conn(), "DELETE FROM GRELTELA WHERE GRP_PASTAID = 1");
    EXPECT_EQ(texto(MontaMenuRelatorios("TfrmX", &db->conn())), "");
    liga(0, 1);
    EXPECT_EQ(texto(MontaMenuRelatorios("TfrmX", &db->conn())), "Raiz");
    // The toolbar lists the linked reports by name, whatever their folder.
    EXPECT_EQ(texto(RelatoriosDaBarra("TfrmX", &db->conn())), "Funda,Mês,Raiz");
}

TEST_P(MenuRelTest, PermissionTreeMarksAndSave) {
    liga(1, -1);
    liga(1, 2);
    liga(300, -1);
    liga(1, 2, "TfrmOutra");
    auto arvore = MontaArvorePermissao("TfrmX", &db->conn());
    EXPECT_EQ(texto(arvore), "Raiz,Alheia,*Fiscal(*Mensal(Fundo(Funda),Mês),*Notas,Abertas),Outros");

    // Unmarking a top-level folder clears its direct children only.
    arvore[2].Marcado = false;
    arvore[2].Filhos[0].Filhos[0].Marcado = true;   // "Fundo" keeps its mark
    AjustaMarcasPermissao(arvore);
    EXPECT_EQ(texto(arvore), "Raiz,Alheia,Fiscal(Mensal(*Fundo(Funda),Mês),Notas,Abertas),Outros");

    arvore[0].Marcado = true;
    GravaPermissaoRelatorios("TfrmX", arvore, &db->conn());
    EXPECT_EQ(texto(MontaArvorePermissao("TfrmX", &db->conn())), texto(arvore));
    // A folder node is marked by any row of its folder (as the report row of "TfrmOutra" here).
    EXPECT_EQ(texto(MontaArvorePermissao("TfrmOutra", &db->conn())), "Raiz,Alheia,*Fiscal(Mensal(Fundo(Funda),Mês),*Notas,Abertas),Outros");

    // A failing save keeps the links as they were.
    auto repetida = arvore;
    repetida[1].Marcado = true;
    repetida.append(repetida[1]);
    EXPECT_ANY_THROW(GravaPermissaoRelatorios("TfrmX", repetida, &db->conn()));
    EXPECT_EQ(texto(MontaArvorePermissao("TfrmX", &db->conn())), texto(arvore));

    // Nothing marked: no links.
    for (auto &n : arvore) n.Marcado = false;
    arvore[2].Filhos[0].Filhos[0].Marcado = false;
    GravaPermissaoRelatorios("TfrmX", arvore, &db->conn());
    EXPECT_EQ(texto(MontaMenuRelatorios("TfrmX", &db->conn())), "");
}

// Two administrators on one window's report links: both load the tree, the
// other saves first. Only the changed links are written, each as loaded.
TEST_P(MenuRelTest, TwoAdministratorsOnOneWindowsLinksLoseNothing) {
    auto outra = db->another();
    using Arvore = QList<TNoPermissaoRel>;
    auto notas = [](Arvore &a) -> bool & { return a[2].Filhos[1].Marcado; };
    auto abertas = [](Arvore &a) -> bool & { return a[2].Filhos[2].Marcado; };
    struct Caso {
        const char *nome;
        std::function<void(Arvore &)> dele, meu;
        QString recusa;
        QStringList ligacoes;
    } casos[] = {
        {"desliga e liga", [&](Arvore &a) { notas(a) = false; }, [&](Arvore &a) { abertas(a) = true; }, "", {"1|-1", "1|3"}},
        {"o mesmo relatório",
         [&](Arvore &a) { notas(a) = false; },
         [&](Arvore &a) {
             abertas(a) = true;
             notas(a) = false;
         },
         "Registro excluído por outro usuário", {"1|-1"}},
        {"o mesmo relatório ligado", [&](Arvore &a) { abertas(a) = true; }, [&](Arvore &a) { abertas(a) = true; },
         "Registro já alterado por outro usuário", {"1|-1", "1|2", "1|3"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        execSql(db->conn(), "DELETE FROM GRELTELA");
        liga(1, -1);
        liga(1, 2);
        Arvore minha = MontaArvorePermissao("TfrmX", &db->conn()), dele = MontaArvorePermissao("TfrmX", outra.get());
        ASSERT_EQ(texto(minha), "Raiz,Alheia,*Fiscal(Mensal(Fundo(Funda),Mês),*Notas,Abertas),Outros");
        c.dele(dele);
        GravaPermissaoRelatorios("TfrmX", dele, outra.get());
        c.meu(minha);
        QString recusa;
        try {
            GravaPermissaoRelatorios("TfrmX", minha, &db->conn());
        } catch (const ERegistroAlterado &e) {
            recusa = e.Message();
        }
        EXPECT_EQ(recusa, c.recusa);
        EXPECT_EQ(linhas(*outra, "SELECT GRP_PASTAID, GRI_ITEMID FROM GRELTELA WHERE GRT_NOMEFORM = 'TfrmX' "
                                 "ORDER BY GRP_PASTAID, GRI_ITEMID"),
                  c.ligacoes);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MenuRelTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
