// Saving 1,000 masters with 10 details each through the data-access object,
// against the same rows written with bare prepared INSERTs in one transaction.
#include "testdb.h"
#include "bancobench.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/records/templatebd.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSqlQuery>

namespace {

std::unique_ptr<testdb::Fresh> g_banco;

// Only GRUPOUSUARIO and PRIVILEGGRUPO are created, from the dictionary, with no full
// restructuring.
testdb::Fresh &banco() {
    if (!g_banco) {
        g_banco = std::make_unique<testdb::Fresh>(MotorBench());
        testdb::criaTabelasDicionario(g_banco->conn(), dicionarioBench(), {"GRUPOUSUARIO", "PRIVILEGGRUPO"});
    }
    return *g_banco;
}

// The details are emptied before the masters, so no detail row is left pointing at a deleted
// master.
void limpa(TConexao &c) {
    EsvaziaTabela(c, "PRIVILEGGRUPO");
    EsvaziaTabela(c, "GRUPOUSUARIO");
}

// A master object with typed accessors for its two columns.
class TGrupo : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"GUS_DESCRICAO", tc_Varchar})
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(GUS_DESCRICAO)
};
// A detail with no typed accessors; its fields are set by name through SetValueCampo.
class TPrivilegio : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"PGU_CODIGO", tc_Integer}, {"PGU_ATIVO", tc_Char},
                 {"PGU_NOMEACTION", tc_Varchar}, {"PGU_DESCACTION", tc_Varchar}, {"PGU_INCLUSAO", tc_Char},
                 {"PGU_ALTERACAO", tc_Char}, {"PGU_EXCLUSAO", tc_Char}, {"PGU_TAGACTION", tc_Integer})
};
// Master GRUPOUSUARIO with detail PRIVILEGGRUPO; the two factories give TTemplateBD the objects it
// fills.
class TGrupoBD : public TTemplateBD {
public:
    explicit TGrupoBD(TConexao *db) : TTemplateBD("GRUPOUSUARIO", db, &dicionarioBench()) { AdicionaTabelaDetalhe("PRIVILEGGRUPO"); }
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TGrupo>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &) override { return std::make_unique<TPrivilegio>(); }
};

const int Mestres = Tamanho(1000, 3);
constexpr int Detalhes = 10;

void BM_TemplateBD_Gravar(benchmark::State &st) {
    TConexao &c = banco().conn();
    for (auto _ : st) {
        // Emptying the tables and building all the objects stays out of the timing, so only Gravar
        // is measured.
        st.PauseTiming();
        limpa(c);
        TGrupoBD bd(&c);
        for (int m = 0; m < Mestres; ++m) {
            // Adds an empty master and returns its index in FLista.
            const int i = bd.PreparaReceberDados();
            auto *g = bd.FLista.Objeto<TGrupo>(i);
            g->setGUS_CODIGO(m + 1);
            g->setGUS_DESCRICAO(QStringLiteral("Grupo %1").arg(m));
            // Marking the master as being inserted is what gets it written as new rows.
            g->SetFStatus(ta_Inserindo);
            for (int d = 0; d < Detalhes; ++d) {
                // Adds a detail under master i, so Gravar writes it with that master.
                TDadosObj *p = bd.PreparaReceberDetalhe(i, QStringLiteral("PRIVILEGGRUPO"));
                p->SetValueCampo(QStringLiteral("GUS_CODIGO"), m + 1);
                p->SetValueCampo(QStringLiteral("PGU_CODIGO"), d + 1);
                for (const char *s : {"PGU_ATIVO", "PGU_INCLUSAO", "PGU_ALTERACAO", "PGU_EXCLUSAO"}) p->SetValueCampo(QLatin1String(s), "S");
                p->SetValueCampo(QStringLiteral("PGU_NOMEACTION"), QStringLiteral("acAcao%1").arg(d));
                p->SetValueCampo(QStringLiteral("PGU_DESCACTION"), QStringLiteral("Ação %1").arg(d));
                p->SetValueCampo(QStringLiteral("PGU_TAGACTION"), 0);
                p->SetFStatus(ta_Inserindo);
            }
        }
        st.ResumeTiming();
        if (!bd.Gravar()) st.SkipWithError("Gravar falhou");
    }
    // 1000 masters × (1 + 10) = 11,000 rows written by each iteration.
    st.counters["linhas"] = Mestres * (1 + Detalhes);
}

void BM_Driver_InsertsPreparados(benchmark::State &st) {
    TConexao &c = banco().conn();
    for (auto _ : st) {
        st.PauseTiming();
        limpa(c);
        // Here preparing the two statements is timed, as is the commit.
        st.ResumeTiming();
        c.StartTransaction();
        QSqlQuery m(c.db()), d(c.db());
        m.prepare(QStringLiteral("INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (?, ?)"));
        d.prepare(QStringLiteral("INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_DESCACTION, "
                                 "PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < Mestres; ++i) {
            m.bindValue(0, i + 1);
            m.bindValue(1, QStringLiteral("Grupo %1").arg(i));
            if (!m.exec()) st.SkipWithError("INSERT falhou");
            for (int k = 0; k < Detalhes; ++k) {
                // The same values that the object side sets, so both sides write identical rows.
                const QVariant s = QStringLiteral("S");
                d.bindValue(0, i + 1);
                d.bindValue(1, k + 1);
                d.bindValue(2, s);
                d.bindValue(3, QStringLiteral("acAcao%1").arg(k));
                d.bindValue(4, QStringLiteral("Ação %1").arg(k));
                d.bindValue(5, s);
                d.bindValue(6, s);
                d.bindValue(7, s);
                d.bindValue(8, 0);
                if (!d.exec()) st.SkipWithError("INSERT falhou");
            }
        }
        c.Commit();
    }
    st.counters["linhas"] = Mestres * (1 + Detalhes);
}

} // namespace

// The two benchmarks take turns, so a slow spell falls on both.
BENCHMARK(BM_Driver_InsertsPreparados)->Apply(Alternadas<3>);
BENCHMARK(BM_TemplateBD_Gravar)->Apply(Alternadas<3>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The teardown drops the shared database.
    return RodaBenchmarks(argc, argv, {{"gravação mestre-detalhe (TTemplateBD / INSERTs do driver)", "BM_TemplateBD_Gravar", "BM_Driver_InsertsPreparados", 2.0}},
                          [] { g_banco.reset(); }, true);
}
