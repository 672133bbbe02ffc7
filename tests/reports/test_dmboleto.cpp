#include "bancorel.h"
#include "boletoteste.h"
#include "relatorioteste.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include <QFile>
#include <QTemporaryDir>

using namespace bancorel;
using boletoteste::CODIGO;
using boletoteste::Modelo;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// What a receipt file leaves in RELBOLETO: the older program's layout text.
const QByteArray LAYOUT_ESTRANGEIRO = "object ppReport1: TppReport\r\n  Template.Format = ftASCII\r\nend";

QString arquivo(const QTemporaryDir &d, const QString &nome, const QByteArray &dados) {
    QFile f(d.filePath(nome));
    f.open(QIODevice::WriteOnly);
    f.write(dados);
    return f.fileName();
}

// The module's dialogs as a test answers them, and what they were asked.
struct Dialogos {
    int escolha = 0;
    QString arquivo;
    QList<QList<TModeloBoleto>> listas;
    QStringList designer;   // the template name each time the designer opened
    QStringList filtros;
    TDialogosBoleto operator()() {
        TDialogosBoleto d;
        d.EscolheModelo = [this](const QList<TModeloBoleto> &m) {
            listas.append(m);
            return escolha;
        };
        d.MostraDesigner = [this](TdmBoleto &dm) { designer << dm.NomeModelo; };
        d.EscolheArquivo = [this](const QString &f) {
            filtros << f;
            return arquivo;
        };
        return d;
    }
};

QStringList nomes(const QList<TModeloBoleto> &ms) {
    QStringList r;
    for (const TModeloBoleto &m : ms) r << QString::number(m.Codigo) + ":" + m.Descricao;
    return r;
}

} // namespace

TEST(BoletoPipelines, FieldsTakeTheDatasetsDisplayLabels) {
    int aberturas = 0;
    TDataSetBoleto ds;
    ds.Campos = {{"EMP_RAZAOSOC", "Nome"}, {"cidade", "Município"}};
    ds.Abre = [&] {
        ++aberturas;
        TLinhaRel l;
        l.insert("EMP_RAZAOSOC", "PREFEITURA");
        return QList<TLinhaRel>{l};
    };
    TPipelineBoleto p{"DBX", &ds, {{"emp_razaosoc", "x"}, {"CIDADE", ""}, {"OUTRO", "Outro"}}};
    TPipelineBoleto vazio{"DBY", &ds, {}};
    CarregaDBPipeLinecomDisplayField({&p, &vazio});
    // Matched without regard to case; the dataset's name and label win; a
    // field the dataset lacks is left alone.
    const QList<std::pair<QString, QString>> esperado = {{"EMP_RAZAOSOC", "Nome"}, {"cidade", "Município"}, {"OUTRO", "Outro"}};
    ASSERT_EQ(p.Campos.size(), esperado.size());
    for (int i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(p.Campos[i].NomeCampo, esperado[i].first);
        EXPECT_EQ(p.Campos[i].Alias, esperado[i].second);
    }
    // A view without fields lists the dataset's; the dataset opened once.
    ASSERT_EQ(vazio.Campos.size(), 2);
    EXPECT_EQ(vazio.Campos[1].Alias, "Município");
    EXPECT_EQ(aberturas, 1);
    EXPECT_TRUE(ds.Ativo);
    const TVisaoDados v = p.Visao();
    EXPECT_EQ(v.Nome, "DBX");
    EXPECT_EQ(v.Colunas, QStringList({"EMP_RAZAOSOC", "cidade"}));
    ASSERT_EQ(v.Linhas.size(), 1);
    EXPECT_EQ(v.Linhas[0][0].toString(), "PREFEITURA");
}

class DmBoleto_ : public BancoRel {
protected:
    void SetUp() override {
        BancoRel::SetUp();
        dm = std::make_unique<TdmBoleto>();
    }
    void TearDown() override {
        dm.reset();
        BancoRel::TearDown();
    }
    qlonglong linhas() {
        TQuery q(&c());
        q.SetText("SELECT COUNT(*) FROM RELBOLETO");
        q.Open();
        return q.Field(0).toLongLong();
    }
    std::unique_ptr<TdmBoleto> dm;
    Dialogos d;
};

TEST_P(DmBoleto_, TheSlipViewsShowLabelsForTheDesigner) {
    insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}, {"UF_SIGLA", "PR"}});
    CarregaDBPipeLinecomDisplayField({&dm->DBGeraBoleto, &dm->DBEmpresa});
    auto alias = [](const TPipelineBoleto &p, const QString &campo) {
        for (const TCampoPipeline &c : p.Campos)
            if (c.NomeCampo == campo) return c.Alias;
        return QStringLiteral("<sem campo>");
    };
    EXPECT_EQ(dm->DBGeraBoleto.NomeUsuario, "DBGeraBoleto");
    EXPECT_EQ(dm->DBEmpresa.NomeUsuario, "DBEmpresa");
    EXPECT_EQ(alias(dm->DBGeraBoleto, "MRC_BOLETOCODBARRAS"), "Código de barras");
    EXPECT_EQ(alias(dm->DBGeraBoleto, "CTB_CPFSOCIORESP"), "CPF do sócio");
    EXPECT_EQ(alias(dm->DBEmpresa, "EMP_RAZAOSOC"), "Nome");   // the dictionary's caption
    EXPECT_EQ(dm->DBEmpresa.Campos.size(), 11);
    const TVisaoDados emp = dm->DBEmpresa.Visao();
    ASSERT_EQ(emp.Linhas.size(), 1);
    EXPECT_EQ(emp.Linhas[0][emp.Colunas.indexOf("EMP_RAZAOSOC")].toString(), "PREFEITURA DE TESTE");
}

TEST_P(DmBoleto_, TemplatesRoundTripWithTheNextCode) {
    insere(c(), "RELBOLETO", {{"RLB_CODIGO", 7}, {"RLB_DESCRICAO", "BANCO X"}, {"RLB_TEMPLATE", QString(LAYOUT_ESTRANGEIRO)}});
    const QByteArray a = Modelo("Guia de recolhimento – ISS");
    EXPECT_EQ(dm->GravaModelo("Boleto padrão", a), 8);   // highest plus one
    EXPECT_EQ(dm->GravaModelo("Outro", Modelo("B")), 9);
    // The same name replaces that row; a code renames its row.
    EXPECT_EQ(dm->GravaModelo("Boleto padrão", Modelo("C")), 8);
    EXPECT_EQ(dm->GravaModelo("Renomeado", Modelo("D"), 9), 9);
    EXPECT_EQ(nomes(dm->Modelos()), QStringList({"7:BANCO X", "8:Boleto padrão", "9:Renomeado"}));
    EXPECT_EQ(dm->LeModelo(8).Template, Modelo("C"));
    EXPECT_EQ(dm->LeModelo(7).Template, LAYOUT_ESTRANGEIRO);
    EXPECT_EQ(dm->LeModelo(8).Descricao, "Boleto padrão");
    dm->ExcluiModelo(9);
    EXPECT_EQ(linhas(), 2);
    EXPECT_THROW(dm->LeModelo(9), ERelatorio);
    // Inside a caller's transaction the module commits nothing of its own.
    {
        TTransacao t(c());
        dm->GravaModelo("Desfeito", a);
        t.Rollback();
    }
    EXPECT_EQ(linhas(), 2);
    EXPECT_THROW(dm->GravaModelo("  ", a), Exception);
}

TEST_P(DmBoleto_, DesignWithNoneOneOrManyTemplates) {
    // None: a new, empty template and no designer.
    dm->CodigoModelo = 5;
    dm->CriaDesignBoleto(d());
    EXPECT_TRUE(d.designer.isEmpty());
    EXPECT_TRUE(d.listas.isEmpty());
    EXPECT_EQ(dm->CodigoModelo, 0);
    EXPECT_TRUE(dm->Modelo.isEmpty());
    EXPECT_EQ(p->shown.size(), 1);
    EXPECT_NO_THROW(DefinicaoDeXML(dm->ModeloLegivel()));

    // One: loaded under its name, the designer opens without a choice.
    dm->GravaModelo("Boleto padrão", Modelo("Um"));
    dm->CriaDesignBoleto(d());
    EXPECT_EQ(d.designer, QStringList({"Boleto padrão"}));
    EXPECT_TRUE(d.listas.isEmpty());
    EXPECT_EQ(dm->Modelo, Modelo("Um"));
    EXPECT_EQ(dm->CodigoModelo, 1);

    // Many: the user picks; no pick, no designer.
    dm->GravaModelo("Segundo", Modelo("Dois"));
    d.escolha = 0;
    dm->CriaDesignBoleto(d());
    ASSERT_EQ(d.listas.size(), 1);
    EXPECT_EQ(nomes(d.listas[0]), QStringList({"1:Boleto padrão", "2:Segundo"}));
    EXPECT_EQ(d.designer.size(), 1);
    d.escolha = 2;
    dm->CriaDesignBoleto(d());
    EXPECT_EQ(d.designer.last(), "Segundo");
    EXPECT_EQ(dm->Modelo, Modelo("Dois"));
    EXPECT_EQ(p->shown.size(), 1);   // no message on the way
}

TEST_P(DmBoleto_, AForeignLayoutIsReportedAndKeptUntilSaved) {
    insere(c(), "RELBOLETO", {{"RLB_CODIGO", 1}, {"RLB_DESCRICAO", "BANCO X"}, {"RLB_TEMPLATE", QString(LAYOUT_ESTRANGEIRO)}});
    dm->CriaDesignBoleto(d());
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "warning");
    EXPECT_TRUE(p->last().contains("\"BANCO X\"")) << p->last().toStdString();
    EXPECT_TRUE(p->last().contains("formato do gerador de relatórios anterior")) << p->last().toStdString();
    // The designer still opens, on an empty template of the slip's page.
    EXPECT_EQ(d.designer, QStringList({"BANCO X"}));
    const std::unique_ptr<TRelatorio> vazio = DefinicaoDeXML(dm->ModeloLegivel());
    EXPECT_DOUBLE_EQ(vazio->Pagina.MargemEsquerda, 6.35);
    EXPECT_EQ(dm->LeModelo(1).Template, LAYOUT_ESTRANGEIRO);
    // Saved through the designer's storage: that row, now readable.
    auto armazem = dm->Armazem();
    EXPECT_EQ(armazem->Nome(), "BANCO X");
    EXPECT_EQ(armazem->Salva("BANCO X", Modelo("Novo")), 1);
    EXPECT_EQ(linhas(), 1);
    EXPECT_EQ(DefinicaoDeXML(dm->LeModelo(1).Template)->Nome, "Novo");
}

TEST_P(DmBoleto_, LoadRelatorioStoresAFileAsTheStandardSlip) {
    QTemporaryDir dir;
    // Cancelled: nothing asked, nothing written.
    EXPECT_FALSE(dm->LoadRelatorio(d()));
    EXPECT_EQ(d.filtros, QStringList({"*.rtm"}));
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(linhas(), 0);

    // Not a layout: a clear message, nothing written.
    for (const QByteArray &ruim : {QByteArray("isto não é um modelo"), LAYOUT_ESTRANGEIRO, QByteArray("<relatorio><banda"),
                                   QByteArray()}) {
        p->clear();
        d.arquivo = arquivo(dir, "ruim.rtm", ruim);
        EXPECT_FALSE(dm->LoadRelatorio(d()));
        ASSERT_EQ(p->shown.size(), 1);
        EXPECT_EQ(p->shown[0].kind, "error");
        EXPECT_TRUE(p->last().startsWith("O arquivo \"ruim.rtm\" não é um modelo de boleto")) << p->last().toStdString();
    }
    d.arquivo = dir.filePath("sumiu.rtm");
    EXPECT_FALSE(dm->LoadRelatorio(d()));
    EXPECT_TRUE(p->last().contains("não pode ser aberto")) << p->last().toStdString();
    EXPECT_EQ(linhas(), 0);

    // A layout: stored as "Boleto padrão", a second load replaces it.
    insere(c(), "RELBOLETO", {{"RLB_CODIGO", 3}, {"RLB_DESCRICAO", "BANCO X"}, {"RLB_TEMPLATE", QString(LAYOUT_ESTRANGEIRO)}});
    d.arquivo = arquivo(dir, "boleto.rtm", Modelo("Primeiro"));
    EXPECT_TRUE(dm->LoadRelatorio(d()));
    d.arquivo = arquivo(dir, "boleto2.rtm", Modelo("Segundo"));
    EXPECT_TRUE(dm->LoadRelatorio(d()));
    EXPECT_EQ(nomes(dm->Modelos()), QStringList({"3:BANCO X", "4:Boleto padrão"}));
    EXPECT_EQ(DefinicaoDeXML(dm->LeModelo(4).Template)->Nome, "Segundo");
    EXPECT_EQ(dm->NomeModelo, "Boleto padrão");
    EXPECT_EQ(dm->CodigoModelo, 4);
    EXPECT_EQ(dm->LeModelo(3).Template, LAYOUT_ESTRANGEIRO);
}

// A stored template prints the slip from the slip row and the city hall's
// row, and its bar code decodes back to the row's digits.
TEST_P(DmBoleto_, AStoredTemplatePrintsTheSlip) {
    const TLinhaRel boleto = {{"NOME", "ACME SERVICOS"}, {"MRC_BOLETOCODBARRAS", CODIGO}};
    EXPECT_FALSE(dm->RelatorioBoleto(boleto));   // no template
    insere(c(), "RELBOLETO", {{"RLB_CODIGO", 1}, {"RLB_DESCRICAO", "BANCO X"}, {"RLB_TEMPLATE", QString(LAYOUT_ESTRANGEIRO)}});
    EXPECT_FALSE(dm->RelatorioBoleto(boleto));   // none the layer reads
    insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}});
    dm->GravaModelo("Outro", Modelo("OUTRO MODELO"));
    dm->GravaModelo("Boleto padrão", Modelo("GUIA DO ISS"));
    std::unique_ptr<TRelatorio> r = dm->RelatorioBoleto(boleto);
    ASSERT_TRUE(r);
    const TDocumentoExibicao doc = ExecutaRelatorio(*r, relteste::Opcoes());
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.Textos(), QStringList({"GUIA DO ISS", "ACME SERVICOS", "PREFEITURA DE TESTE"}));
    EXPECT_EQ(relteste::LeCodigoBarras(doc), CODIGO);
}

BANCOREL_INSTANCIA(DmBoleto_);
