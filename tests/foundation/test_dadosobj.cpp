#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

namespace {

const TDicionarioClass &dic() {
    static const TDicionarioBase d;
    return d;
}

// Every column of GRUPOUSUARIO published.
class TGrupoCompleto : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"GUS_DESCRICAO", tc_Varchar})
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(GUS_DESCRICAO)
};

// Part of USUARIOSLOG published; the rest goes to the extra columns.
int g_destruidos = 0;
class TLogParcial : public TDadosObj {
public:
    ~TLogParcial() override { ++g_destruidos; }
    DADOS_TABELA({"USU_CODIGO", tc_Integer}, {"USU_DTHORA", tc_DateTime}, {"USU_NOME", tc_Varchar})
    DADOS_INTEGER(USU_CODIGO)
    DADOS_DATA(USU_DTHORA)
    DADOS_TEXTO(USU_NOME)
};

} // namespace

TEST(DadosObj, IntrefSetterRule) {
    struct { int in, out; } casos[] = {{0, 1}, {5, 6}, {100, 101}, {101, 0}, {250, 0}, {-5, -4}};
    for (auto c : casos) {
        TGrupoCompleto o;
        o.setBD_INTREF(c.in);
        EXPECT_EQ(o.BD_INTREF(), c.out) << c.in;
        TGrupoCompleto p;
        p.SetValueCampo("bd_intref", c.in);   // the same setter by name
        EXPECT_EQ(p.GetValueCampo("BD_INTREF").toInt(), c.out) << c.in;
    }
}

TEST(DadosObj, ExtraColumnsFollowTheDictionary) {
    TGrupoCompleto g;
    g.setTabela("GRUPOUSUARIO", &dic());
    EXPECT_EQ(g.GetQtCampos(), -1);   // every column is a property

    TLogParcial l;
    l.setTabela("USUARIOSLOG", &dic());
    QStringList nomes;
    for (const TCamposBD &c : l.CamposExtras()) nomes << c.Nome;
    EXPECT_EQ(nomes, QStringList({"USU_CODSEQ", "USU_IP", "USU_EXECUTAVEL", "USU_VERSAOEXEC", "USU_DTHORALOGOUT"}));
    EXPECT_EQ(l.GetQtCampos(), 4);
    EXPECT_EQ(l.CamposExtras()[4].Tipo, tc_DateTime);
    l.setTabela("USUARIOSLOG", &dic());   // same name: nothing appended
    EXPECT_EQ(l.GetQtCampos(), 4);

    TLogParcial x;
    x.setTabela("NAOEXISTE", &dic());
    EXPECT_EQ(x.getTabela(), "NAOEXISTE");
    EXPECT_EQ(x.GetQtCampos(), -1);
}

TEST(DadosObj, ValuesByNameIgnoreCaseAndConvert) {
    TLogParcial l;
    l.setTabela("USUARIOSLOG", &dic());
    l.SetValueCampo("usu_codigo", "42");
    EXPECT_EQ(l.USU_CODIGO(), 42);
    EXPECT_EQ(l.GetValueCampo("Usu_Codigo").toInt(), 42);
    l.setUSU_NOME("José");
    EXPECT_EQ(l.GetValueCampo("usu_nome").toString(), "José");
    l.SetValueCampo("usu_ip", "10.0.0.1");               // extra column
    EXPECT_EQ(l.GetValueCampo("USU_IP").toString(), "10.0.0.1");
    l.SetValueCampo("NAO_HA", 1);                         // neither: nothing, no error
    EXPECT_FALSE(l.GetValueCampo("NAO_HA").isValid());
    EXPECT_THROW(l.SetValueCampo("USU_CODIGO", "doze"), Exception);
    EXPECT_EQ(l.USU_CODIGO(), 42);

    // An unset date is null, not a day in 1899.
    EXPECT_TRUE(l.GetValueCampo("USU_DTHORA").isNull());
    l.SetValueCampo("USU_DTHORA", "05/03/2024 10:11:12");
    EXPECT_EQ(l.USU_DTHORA(), QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    l.SetValueCampo("USU_DTHORA", QVariant());
    EXPECT_FALSE(l.USU_DTHORA().isValid());
}

TEST(DadosObj, StatusEventsAndOwningLists) {
    g_destruidos = 0;
    {
        TGrupoCompleto mestre;
        QList<TTipoAcao> vistos;
        mestre.OnAlterouStatus = [&](TDadosObj *, TTipoAcao s) { vistos << s; };
        EXPECT_EQ(mestre.Status(), ta_Done);
        mestre.SetFStatus(ta_Inserindo);
        mestre.SetFStatus(ta_Consultando);
        EXPECT_EQ(vistos, QList<TTipoAcao>({ta_Inserindo, ta_Consultando}));

        TDadosList &det = mestre.AdicionaListaDetalhe("usuarioslog");
        EXPECT_EQ(&det, mestre.Detalhe("USUARIOSLOG"));
        det.Add(std::make_unique<TLogParcial>());
        det.Add(std::make_unique<TLogParcial>());
        det.Add(std::make_unique<TLogParcial>());
        det.Delete(1);
        EXPECT_EQ(g_destruidos, 1);
        EXPECT_NO_THROW(det.Objeto<TLogParcial>(0));
        EXPECT_THROW(det.Objeto<TGrupoCompleto>(0), std::bad_cast);
        EXPECT_THROW(det.GetObject(5), Exception);
    }
    EXPECT_EQ(g_destruidos, 3);   // the master freed its detail list and its objects
}

// A save visits only the entries being inserted, changed or deleted: each
// entry keeps its list told of its state while it is in it, whichever way
// it came in or went out.
TEST(DadosObj, AListFindsItsPendingEntriesWhateverWayTheyCameAndWent) {
    TDadosList l;
    auto novo = [](TTipoAcao s) {
        auto o = std::make_unique<TGrupoCompleto>();
        o->SetFStatus(s);
        return o;
    };
    const auto pendentes = [&l] {
        QList<int> r;
        for (int i = l.ProximoPendente(0); i < l.Count(); i = l.ProximoPendente(i + 1)) r << i;
        return r;
    };
    for (int i = 0; i < 6; ++i) l.Add(novo(ta_Consultando));
    EXPECT_EQ(pendentes(), QList<int>());
    l.GetObject(4)->SetFStatus(ta_Alterando);
    l.Add(novo(ta_Inserindo));                 // 6: pending as it came
    l.GetObject(1)->SetFStatus(ta_Excluindo);
    l.GetObject(1)->SetFStatus(ta_Excluindo);  // told twice, counted once
    EXPECT_EQ(pendentes(), QList<int>({1, 4, 6}));
    EXPECT_EQ(l.ProximoPendente(2), 4);

    // Out of the list it tells nothing; back in, it counts again.
    std::unique_ptr<TDadosObj> fora = l.Extrai(4);
    fora->SetFStatus(ta_Consultando);
    fora->SetFStatus(ta_Alterando);
    EXPECT_EQ(pendentes(), QList<int>({1, 5}));
    l.Substitui(0, std::move(fora));
    EXPECT_EQ(pendentes(), QList<int>({0, 1, 5}));
    l.Substitui(1, novo(ta_Done));             // the one replaced goes with its state
    EXPECT_EQ(pendentes(), QList<int>({0, 5}));
    l.GetObject(5)->SetFStatus(ta_Consultando);
    EXPECT_EQ(pendentes(), QList<int>({0}));

    std::vector<std::unique_ptr<TDadosObj>> todos = l.Esvazia();
    EXPECT_EQ(pendentes(), QList<int>());
    todos[2]->SetFStatus(ta_Inserindo);
    for (auto &o : todos) l.Add(std::move(o));
    EXPECT_EQ(pendentes(), QList<int>({0, 2}));
    l.Delete(0);
    EXPECT_EQ(pendentes(), QList<int>({1}));
    l.Clear();
    EXPECT_EQ(l.ProximoPendente(0), 0);
}
