#include "testdb.h"
#include "relebanco.h"
#include "reports/execucaorel.h"
#include "reports/exploradorrel.h"
#include "reports/menurel.h"
#include "reports/projetorel.h"
#include "foundation/db/query.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/records/gravacaoguardada.h"
#include <functional>
#include <gtest/gtest.h>

using namespace testdb;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ExploradorRelTest : public ::testing::TestWithParam<Engine> {
public:   // the two-user cases reach the helpers from their lambdas
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "INTREF"});
    }
    int relatorio(int pasta, int id, const QString &nome) {
        execSql(db->conn(), QStringLiteral("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) "
                                           "VALUES (6, %1, %2, '%3')").arg(pasta).arg(id).arg(nome));
        return id;
    }
    QString nomes(int pasta) {
        QStringList r;
        for (const TItemRel &i : ItensDaPasta(pasta, &db->conn())) r << i.Nome;
        return r.join(u',');
    }
    QString pastas() {
        QStringList r;
        for (const TPastaRel &p : PastasRelatorio(&db->conn())) r << QStringLiteral("%1<%2").arg(p.Nome).arg(p.Pai);
        return r.join(u',');
    }
    // A report or folder as the explorer lists it now (on that connection).
    TItemRel item(int id, TConexao *c = nullptr) {
        c = c ? c : &db->conn();
        TQuery q(c);
        q.SetText("SELECT GRP_PASTAID FROM GRELITEM WHERE GRI_ITEMID = :I");
        q.ParamByName("I", id);
        q.Open();
        for (const TItemRel &i : ItensDaPasta(q.Field(0).toInt(), c))
            if (i.Id == id) return i;
        ADD_FAILURE() << id;
        return {};
    }
    TPastaRel pasta(int id, TConexao *c = nullptr) {
        for (const TPastaRel &p : PastasRelatorio(c ? c : &db->conn()))
            if (p.Id == id) return p;
        ADD_FAILURE() << id;
        return {};
    }
    std::unique_ptr<Fresh> db;
    TDicionarioBase base;
    TItemRel lidoItem, lidoLixeira;
    TPastaRel lidaPasta;
};

} // namespace

TEST_P(ExploradorRelTest, FoldersReportsBinRenameAndMove) {
    const int fiscal = CriaPastaRelatorio(0, "Fiscal", base, &db->conn());
    const int mensal = CriaPastaRelatorio(fiscal, "Mensal", base, &db->conn());
    EXPECT_EQ(fiscal, 1);
    EXPECT_EQ(mensal, 2);
    EXPECT_EQ(pastas(), QStringLiteral("Fiscal<0,Mensal<1"));
    relatorio(fiscal, 1, "Notas");
    relatorio(mensal, 2, "Resumo");
    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) VALUES (1, 1, 'TfrmX', 6)");

    RenomeiaRelatorio(item(1), "  Notas emitidas ", &db->conn());
    EXPECT_EQ(nomes(fiscal), QStringLiteral("Notas emitidas"));
    EXPECT_ANY_THROW(RenomeiaRelatorio(item(1), "  ", &db->conn()));
    RenomeiaPastaRelatorio(pasta(mensal), "Do mês", &db->conn());

    // A moved report keeps its window links.
    MoveRelatorio(item(1), mensal, &db->conn());
    EXPECT_EQ(nomes(mensal), QStringLiteral("Notas emitidas,Resumo"));
    EXPECT_EQ(RelatoriosDaBarra("TfrmX", &db->conn()).size(), 1);

    // A folder can't go inside itself.
    try {
        MovePastaRelatorio(pasta(fiscal), mensal, &db->conn());
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Uma pasta não pode ser movida para dentro dela mesma."));
    }

    // Delete: to the bin and out of the window's toolbar; in the bin: for good.
    ExcluiRelatorio(item(1), &db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Notas emitidas"));
    EXPECT_TRUE(RelatoriosDaBarra("TfrmX", &db->conn()).isEmpty());
    MoveRelatorio(item(1), fiscal, &db->conn());   // back from the bin, links and all
    EXPECT_EQ(RelatoriosDaBarra("TfrmX", &db->conn()).size(), 1);
    ExcluiRelatorio(item(1), &db->conn());
    ExcluiRelatorio(item(1), &db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QString());
    TQuery q(&db->conn());
    q.SetText("SELECT COUNT(*) FROM GRELTELA");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 0);

    // A deleted folder takes its sub-folders; their reports go to the bin, and emptying it removes them.
    ExcluiPastaRelatorio(pasta(fiscal), &db->conn());
    EXPECT_EQ(pastas(), QString());
    EXPECT_EQ(nomes(PastaLixeira), QStringLiteral("Resumo"));
    EsvaziaLixeira(&db->conn());
    EXPECT_EQ(nomes(PastaLixeira), QString());
}

// Two users in the explorer: this one lists, the other changes on his own
// connection, then this one writes what it listed. A change of what this one
// changes (the name, the place) or a removal refuses it and writes nothing;
// a report's rename or delete is refused as a folder's delete is, when its
// name or its folder changed; another change stays beside it.
TEST_P(ExploradorRelTest, AChangeOfWhatWasListedIsRefusedAndNothingOfTheOtherIsLost) {
    auto outra = db->another();
    const QString ja = "Registro já alterado por outro usuário", excluido = "Registro excluído por outro usuário";
    const QStringList pastasIniciais = {"1|Fiscal|0", "2|Mensal|1", "3|Outra|0"};
    using Acao = std::function<void(ExploradorRelTest &, TConexao *)>;
    struct Caso {
        const char *nome;
        Acao dele, meu;
        QString recusa;   // empty: saved
        QStringList itens, pastas;
    } casos[] = {
        {"renomeia e renomeia", [](auto &t, TConexao *c) { RenomeiaRelatorio(t.item(1, c), "Do outro", c); },
         [](auto &t, TConexao *c) { RenomeiaRelatorio(t.lidoItem, "Meu", c); }, ja, {"1|1|Do outro", "2|-2|Velho"}, pastasIniciais},
        {"renomeia o que o outro moveu", [](auto &t, TConexao *c) { MoveRelatorio(t.item(1, c), 3, c); },
         [](auto &t, TConexao *c) { RenomeiaRelatorio(t.lidoItem, "Meu", c); }, ja, {"1|3|Notas", "2|-2|Velho"}, pastasIniciais},
        {"renomeia o que o outro levou para a lixeira", [](auto &t, TConexao *c) { ExcluiRelatorio(t.item(1, c), c); },
         [](auto &t, TConexao *c) { RenomeiaRelatorio(t.lidoItem, "Meu", c); }, ja, {"1|-2|Notas", "2|-2|Velho"}, pastasIniciais},
        {"move o que o outro apagou", [](auto &t, TConexao *c) { ExcluiRelatorio(t.item(1, c), c); },
         [](auto &t, TConexao *c) { MoveRelatorio(t.lidoItem, 2, c); }, ja, {"1|-2|Notas", "2|-2|Velho"}, pastasIniciais},
        {"apaga o que o outro renomeou", [](auto &t, TConexao *c) { RenomeiaRelatorio(t.item(1, c), "Do outro", c); },
         [](auto &t, TConexao *c) { ExcluiRelatorio(t.lidoItem, c); }, ja, {"1|1|Do outro", "2|-2|Velho"}, pastasIniciais},
        {"exclui de vez o que o outro renomeou na lixeira",
         [](auto &t, TConexao *c) { RenomeiaRelatorio(t.item(2, c), "Do outro", c); },
         [](auto &t, TConexao *c) { ExcluiRelatorio(t.lidoLixeira, c); }, ja, {"1|1|Notas", "2|-2|Do outro"}, pastasIniciais},
        {"restaura da lixeira esvaziada", [](auto &, TConexao *c) { EsvaziaLixeira(c); },
         [](auto &t, TConexao *c) { MoveRelatorio(t.lidoLixeira, 1, c); }, excluido, {"1|1|Notas"}, pastasIniciais},
        {"exclui de vez o que o outro restaurou", [](auto &t, TConexao *c) { MoveRelatorio(t.item(2, c), 3, c); },
         [](auto &t, TConexao *c) { ExcluiRelatorio(t.lidoLixeira, c); }, ja, {"1|1|Notas", "2|3|Velho"}, pastasIniciais},
        {"renomeia a pasta renomeada", [](auto &t, TConexao *c) { RenomeiaPastaRelatorio(t.pasta(2, c), "Do outro", c); },
         [](auto &t, TConexao *c) { RenomeiaPastaRelatorio(t.lidaPasta, "Minha", c); }, ja, {"1|1|Notas", "2|-2|Velho"},
         {"1|Fiscal|0", "2|Do outro|1", "3|Outra|0"}},
        {"move a pasta renomeada", [](auto &t, TConexao *c) { RenomeiaPastaRelatorio(t.pasta(2, c), "Do outro", c); },
         [](auto &t, TConexao *c) { MovePastaRelatorio(t.lidaPasta, 3, c); }, "", {"1|1|Notas", "2|-2|Velho"},
         {"1|Fiscal|0", "2|Do outro|3", "3|Outra|0"}},
        {"exclui a pasta movida", [](auto &t, TConexao *c) { MovePastaRelatorio(t.pasta(2, c), 3, c); },
         [](auto &t, TConexao *c) { ExcluiPastaRelatorio(t.lidaPasta, c); }, ja, {"1|1|Notas", "2|-2|Velho"},
         {"1|Fiscal|0", "2|Mensal|3", "3|Outra|0"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        for (const char *t : {"GRELTELA", "GRELITEM", "GRELPASTA"}) execSql(db->conn(), QStringLiteral("DELETE FROM ") + t);
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 1, 'Fiscal', 0)");
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 2, 'Mensal', 1)");
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 3, 'Outra', 0)");
        relatorio(1, 1, "Notas");
        relatorio(PastaLixeira, 2, "Velho");
        lidoItem = item(1);
        lidoLixeira = item(2);
        lidaPasta = pasta(2);
        c.dele(*this, outra.get());
        QString recusa;
        try {
            c.meu(*this, &db->conn());
        } catch (const ERegistroAlterado &e) {
            recusa = e.Message();
        }
        EXPECT_EQ(recusa, c.recusa);
        EXPECT_EQ(linhas(*outra, "SELECT GRI_ITEMID, GRP_PASTAID, GRI_DESCRICAO FROM GRELITEM ORDER BY GRI_ITEMID"), c.itens);
        EXPECT_EQ(linhas(*outra, "SELECT GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID FROM GRELPASTA ORDER BY GRP_PASTAID"), c.pastas);
    }
}

// Two designers of one report: the second save finds the report changed and
// stores nothing; a rename from the explorer is not undone by a save that
// did not change the name; a save over a report deleted meanwhile says so.
TEST_P(ExploradorRelTest, ADesignIsSavedLikeARecordAgainstASecondConnection) {
    TConexao &a = db->conn();
    const std::unique_ptr<TConexao> b = db->another();
    TRelatorioLido lidoA;
    const int id = GravaRelatorioDesenhado(1, 0, "Notas", "<relatorio v=\"1\"/>", lidoA, &a);
    TRelatorioLido lidoB = LeRelatorioDesenhado(1, id, b.get());
    lidoA = LeRelatorioDesenhado(1, id, &a);
    auto guardado = [&] { return linhas(*b, "SELECT GRI_DESCRICAO, GRI_TEMPLATE FROM GRELITEM").join(u';'); };
    auto recusa = [&](const QString &nome, const QByteArray &modelo, TRelatorioLido &lido, TConexao &c) {
        try {
            GravaRelatorioDesenhado(1, id, nome, modelo, lido, &c);
            return QStringLiteral("gravou");
        } catch (const Exception &e) {
            return e.Message();
        }
    };

    GravaRelatorioDesenhado(1, id, "Notas", "<relatorio v=\"A\"/>", lidoA, &a);
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"B\"/>", lidoB, *b), QStringLiteral("Registro já alterado por outro usuário"));
    EXPECT_EQ(guardado(), QStringLiteral("Notas|<relatorio v=\"A\"/>"));
    EXPECT_EQ(lidoB.Modelo, QByteArray("<relatorio v=\"1\"/>"));   // still what B loaded: B's next try is refused too

    RenomeiaRelatorio(item(id, b.get()), "Notas emitidas", b.get());
    GravaRelatorioDesenhado(1, id, "Notas", "<relatorio v=\"A2\"/>", lidoA, &a);
    EXPECT_EQ(guardado(), QStringLiteral("Notas emitidas|<relatorio v=\"A2\"/>"));
    // A new name is guarded as well.
    lidoB = LeRelatorioDesenhado(1, id, b.get());
    GravaRelatorioDesenhado(1, id, "Notas de A", "<relatorio v=\"A2\"/>", lidoA, &a);
    EXPECT_EQ(recusa("Notas de B", "<relatorio v=\"A2\"/>", lidoB, *b), QStringLiteral("Registro já alterado por outro usuário"));
    EXPECT_EQ(guardado(), QStringLiteral("Notas de A|<relatorio v=\"A2\"/>"));

    const QString semRelatorio = MsgRelatorioNaoExisteMais("Notas de A");
    ExcluiRelatorio(item(id, b.get()), b.get());   // to the bin
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"A3\"/>", lidoA, a), semRelatorio);
    ExcluiRelatorio(item(id, b.get()), b.get());   // for good
    EXPECT_EQ(recusa("Notas", "<relatorio v=\"A3\"/>", lidoA, a), semRelatorio);
    EXPECT_EQ(guardado(), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, ExploradorRelTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// A stored report's template read while the server stops answering (a link
// that forwards nothing more): the thread waits in the job service's wait,
// whose Cancelar ends the read with the cancel as a message; once the
// server answers again the template is read as stored.
TEST(RelatorioServidorParado, CancelarEndsTheTemplateRead) {
    Fresh db(Engine::Postgres);
    TDicionarioBase base;
    criaTabelasDicionario(db.conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "INTREF"});
    TRelatorioLido lido;
    const int id = GravaRelatorioDesenhado(1, 0, "Notas", "<relatorio v=\"1\"/>", lido, &db.conn());
    TReleBanco rb(db.conn());
    EXPECT_EQ(CarregaModeloRelatorio(1, id, &rb.Conexao()), QByteArray("<relatorio v=\"1\"/>"));
    const auto d = rb.Parado([&] { return QString::fromUtf8(CarregaModeloRelatorio(1, id, &rb.Conexao())); });
    EXPECT_TRUE(d.Cancelada) << d.Mensagem.toStdString();
    EXPECT_EQ(d.Mensagem, MsgLeituraCancelada);
    EXPECT_LT(d.Ms, 15000);
    EXPECT_EQ(CarregaModeloRelatorio(1, id, &rb.Conexao()), QByteArray("<relatorio v=\"1\"/>"));
}
