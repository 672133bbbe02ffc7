#include "testdb.h"
#include "relatorioteste.h"
#include "esperarel.h"
#include "semnavegador.h"
#include "reports/criteriosrel.h"
#include "reports/dmgerarel.h"
#include "reports/motor/definicao.h"
#include "reports/motor/definicaoxml.h"
#include "reports/ui/execucaorelatorio.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/rotinasprograma.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testdb;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString pdfTexto(const QString &arquivo) {
    QProcess p;
    p.start("pdftotext", {"-layout", arquivo, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A report over two related tables: taxpayers and their notes, grouped by
// taxpayer with a sum, and one criterion on the taxpayer ("$": the record's
// value, or the prompt).
QByteArray modelo() {
    TRelatorio r;
    r.Nome = "Notas por contribuinte";
    r.AdicionaVisao(TVisaoDados::Consulta("Notas", "SELECT C.CDT_NUMERO, C.CDT_NOME, N.NFE_NUMERO, N.NFE_VALOR "
                                                   "FROM CONTRIB C JOIN NOTAS N ON N.CDT_NUMERO = C.CDT_NUMERO "
                                                   "ORDER BY C.CDT_NUMERO, N.NFE_NUMERO"));
    r.Titulo = TBanda(TTipoBanda::Titulo, 10);
    r.Titulo.Adiciona(TElemento::Rotulo("titulo", {0, 0, 120, 8}, "Notas por contribuinte"));
    TGrupo &g = r.AdicionaGrupo("gContrib", "CDT_NUMERO");
    g.Cabecalho.Altura = 6;
    g.Cabecalho.Adiciona(TElemento::CampoTexto("nome", {0, 0, 80, 5}, "CDT_NOME"));
    g.Rodape.Altura = 6;
    g.Rodape.Adiciona(TElemento::Calculado("soma", {40, 0, 40, 5}, TTipoCalculo::Soma, "NFE_VALOR", TReinicio::Grupo,
                                           "gContrib", "#,##0.00"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 30, 5}, "NFE_NUMERO"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {40, 0, 40, 5}, "NFE_VALOR", "#,##0.00"));
    TCriterioRel c;
    c.TabelaAlias = "C";
    c.Campo = "CDT_NUMERO";
    c.TipoDados = "dtInteger";
    c.Valor = "$";
    return GravaCriterios(DefinicaoParaXML(r), {{"Notas", {c}}});
}

// A mail program that writes its arguments, one a line, to args.txt in that
// folder (whole once it is there: the program is not waited for).
bool programaEmailTeste(const QTemporaryDir &t) {
    const QString script = t.filePath("email.sh");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nmv '%1' '%2'\n")
                .arg(t.filePath("args.tmp"), t.filePath("args.txt"))
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetProgramaEmail(script);
    return true;
}

// A wait window still there, shown or about to show itself (it does after
// a few seconds of its own).
bool esperaNaTela() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog *>(w)) return true;
    return false;
}

// Answers a question after a moment on screen, as a person does, noting
// whether a wait window was still there.
class PromptComPausa : public ScriptedPrompt {
public:
    QList<bool> cobertas;
    bool yesNo(const QString &t, const QString &c, bool d) override {
        QTest::qWait(300);
        cobertas << esperaNaTela();
        return ScriptedPrompt::yesNo(t, c, d);
    }
};

// Once a modal window of that kind is up and has been on screen a moment,
// runs f on it (f closes it).
template <class T> void quandoAberta(const std::function<void(T *)> &f) {
    auto *t = new QTimer;
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [t, f] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w) return;
        t->stop();
        t->deleteLater();
        QTest::qWait(300);
        f(w);
    });
    t->start();
}

class ExecucaoRelatorioTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA"});
        execSql(db->conn(), "CREATE TABLE CONTRIB (CDT_NUMERO INTEGER, CDT_NOME VARCHAR(40))");
        execSql(db->conn(), "CREATE TABLE NOTAS (CDT_NUMERO INTEGER, NFE_NUMERO INTEGER, NFE_VALOR NUMERIC(15,2))");
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (15, 'Padaria Central')");
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (16, 'Oficina Boa')");
        for (auto [c, n, v] : std::initializer_list<std::tuple<int, int, const char *>>{{15, 1, "100.50"}, {15, 2, "20.25"}, {16, 3, "7.00"}})
            execSql(db->conn(), QStringLiteral("INSERT INTO NOTAS VALUES (%1, %2, %3)").arg(c).arg(n).arg(v));
        TQuery q(&db->conn());
        q.SetText("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO, GRI_TEMPLATE) VALUES (6, 0, 1, :D, :T)");
        q.ParamByName("D", QStringLiteral("Notas por contribuinte"));
        q.ParamByName("T", QString::fromUtf8(modelo()));
        q.ExecSQL();
        p = scriptedPrompt();
        AbreArquivoOuPasta = [this](const QString &c) { aberto = c; };
    }
    void TearDown() override {
        PerguntaCriteriosTeste = nullptr;
        SetProgramaEmail(QString());
        SetMainDatabase(nullptr);
    }
    TdmGeraRel::TPedidoRelatorio pedido(int tipo, const QString &janela = QString()) {
        return {0, 1, QStringLiteral("Notas por contribuinte"), janela, tipo, false, false};
    }
    std::unique_ptr<Fresh> db;
    TempHome home;
    std::shared_ptr<ScriptedPrompt> p;
    QString aberto;
};

} // namespace

TEST_P(ExecucaoRelatorioTest, FromTheMainMenuThePromptAsksAndThePdfHoldsTheGroupSums) {
    QList<QString> perguntados;
    PerguntaCriteriosTeste = [&](QList<TCriterioRel *> &cs) {
        for (TCriterioRel *c : cs) {
            perguntados << c->Campo + '=' + c->Valor;
            c->Valor = "15";
        }
        return true;
    };
    p->answers << PromptAnswer::Yes;
    ExecutaRelatorioArmazenado(pedido(1));
    EXPECT_EQ(perguntados, QList<QString>({"CDT_NUMERO="}));   // asked, starting empty
    const QString pdf = QDir(home.path()).filePath("EXPORTADO/Notas por contribuinte.PDF");
    ASSERT_TRUE(QFile::exists(pdf));
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].text, "Relatório gerado com sucesso no diretório \r\n" + pdf + "\r\nDeseja visualizar agora?");
    EXPECT_EQ(aberto, pdf);
    const QString texto = pdfTexto(pdf);
    EXPECT_TRUE(texto.contains("Padaria Central"));
    EXPECT_TRUE(texto.contains("120,75"));
    EXPECT_FALSE(texto.contains("Oficina Boa"));

    // Cancelled prompt: nothing runs, nothing is said.
    p->clear();
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &) { return false; };
    ExecutaRelatorioArmazenado(pedido(5));
    EXPECT_TRUE(p->shown.isEmpty());
}

// "Sim" to viewing the file with no program to show it: the user is told
// so, with the file's path, as a link with no browser is.
TEST_P(ExecucaoRelatorioTest, WithNoViewerYesToViewSaysSo) {
    SemNavegador semVisualizador;
    AbreArquivoOuPasta = AbreNoVisualizador;
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &) { return true; };
    p->answers << PromptAnswer::Yes;
    ExecutaRelatorioArmazenado(pedido(1));
    const QString pdf = QDir(home.path()).filePath("EXPORTADO/Notas por contribuinte.PDF");
    ASSERT_TRUE(SemNavegador::espera([&] { return p->shown.size() >= 2; }));
    EXPECT_EQ(p->shown[1].kind, "warning");
    EXPECT_EQ(p->shown[1].text, "Não foi possível abrir o arquivo.\r\nAbra-o em um programa que mostre arquivos "
                                "deste tipo:\r\n" + QDir::toNativeSeparators(pdf));
}

TEST_P(ExecucaoRelatorioTest, FromARegisterWindowTheRecordFeedsTheCriterionAndTheMailCarriesThePages) {
    bool perguntou = false;
    PerguntaCriteriosTeste = [&](QList<TCriterioRel *> &) { return perguntou = true; };
    QTemporaryDir t;
    ASSERT_TRUE(programaEmailTeste(t));
    // Page pictures of an older, longer run must not go with this mail.
    QDir().mkpath(home.path() + "/EMAIL");
    for (const char *velho : {"IMG0001.JPG", "IMG0002.JPG", "IMG0003.JPG"}) {
        QFile v(home.path() + "/EMAIL/" + velho);
        v.open(QIODevice::WriteOnly);
    }
    p->inputs << "contador@exemplo.com.br";
    auto email = pedido(2, "TfrmCadContribuinte");
    email.Email = true;
    email.UsaParametros = true;
    email.Parametros = {{"CDT_NUMERO", "tc_Integer", 16}};
    ExecutaRelatorioArmazenado(email);
    EXPECT_FALSE(perguntou);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(t.filePath("args.txt")); }, 30000));
    QFile a(t.filePath("args.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(a.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args.count("--attach"), 1);   // one page: Oficina Boa's notes only
    EXPECT_TRUE(args.contains(home.path() + "/EMAIL/IMG0001.JPG"));
    EXPECT_EQ(args.last(), "contador@exemplo.com.br");

    // An address without the at sign sends nothing and says nothing.
    p->clear();
    QFile::remove(t.filePath("args.txt"));
    p->inputs << "contador.exemplo.com.br";
    ExecutaRelatorioArmazenado(email);
    EXPECT_FALSE(QFile::exists(t.filePath("args.txt")));
    EXPECT_TRUE(args.contains(QDir(home.path()).filePath("EMAIL/IMG0001.JPG"))) << args.join(" ").toStdString();
}

TEST_P(ExecucaoRelatorioTest, ATwelvePageMailAttachesItsTwelvePagesInOrder) {
    TRelatorio r;
    QVector<QVector<QVariant>> linhas;
    for (int i = 1; i <= 12; ++i) linhas.append(QVector<QVariant>{i});
    r.AdicionaVisao(TVisaoDados::Memoria("Paginas", {"N"}, linhas));
    r.Detalhe = TBanda(TTipoBanda::Detalhe, 250);   // one row per page
    r.Detalhe.Adiciona(TElemento::CampoTexto("n", {0, 0, 20, 5}, "N"));
    TQuery q(&db->conn());
    q.SetText("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO, GRI_TEMPLATE) VALUES (6, 0, 2, 'Doze', :T)");
    q.ParamByName("T", QString::fromUtf8(DefinicaoParaXML(r)));
    q.ExecSQL();
    QTemporaryDir t;
    ASSERT_TRUE(programaEmailTeste(t));
    p->inputs << "contador@exemplo.com.br";
    ExecutaRelatorioArmazenado({0, 2, "Doze", QString(), 2, false, true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(t.filePath("args.txt")); }, 30000));
    QFile a(t.filePath("args.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QStringList anexos;
    const QStringList args = QString::fromUtf8(a.readAll()).split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--attach") anexos << QFileInfo(args[i + 1]).fileName();
    EXPECT_EQ(anexos, QStringList({"IMG0001.JPG", "IMG0002.JPG", "IMG0003.JPG", "IMG0004.JPG", "IMG0005.JPG", "IMG0006.JPG",
                                   "IMG0007.JPG", "IMG0008.JPG", "IMG0009.JPG", "IMG0010.JPG", "IMG0011.JPG", "IMG0012.JPG"}));
}

TEST_P(ExecucaoRelatorioTest, TheWaitWindowGoesWhenTheWorkEnds) {
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &cs) {
        cs[0]->Valor = "15";
        return true;
    };
    // The preview shows the page's texts with no wait window over it.
    // It opens at the top of the page, where the texts are, not on the
    // empty middle the zoom to the width left it at.
    bool coberta = true, noTopo = false;
    int escuros = 0, paginas = 0;
    quandoAberta<QPrintPreviewDialog>([&](QPrintPreviewDialog *d) {
        d->resize(900, 700);   // as the window manager maximizes it
        QTest::qWait(300);
        coberta = esperaNaTela();
        auto *w = d->findChild<QPrintPreviewWidget *>();
        auto *vista = w ? w->findChild<QGraphicsView *>() : nullptr;
        paginas = w ? w->pageCount() : 0;
        noTopo = vista && vista->verticalScrollBar()->value() == vista->verticalScrollBar()->minimum();
        // The title on the first lines of the page; the page's shadow runs
        // down its right edge and is no text.
        const QImage img = w ? w->grab().toImage() : QImage();
        for (int y = 0; y < img.height() / 3; ++y)
            for (int x = 0; x < img.width() * 6 / 10; ++x) escuros += qGray(img.pixel(x, y)) < 100;
        d->close();
    });
    ExecutaRelatorioArmazenado(pedido(-1));
    EXPECT_FALSE(coberta);
    EXPECT_EQ(paginas, 1);
    EXPECT_TRUE(noTopo);
    EXPECT_GT(escuros, 50);   // text, not a blank page

    // The print dialog asks alone too.
    coberta = true;
    quandoAberta<QPrintDialog>([&](QPrintDialog *d) {
        coberta = esperaNaTela();
        d->reject();
    });
    auto imprime = pedido(-1);
    imprime.Imprimir = true;
    ExecutaRelatorioArmazenado(imprime);
    EXPECT_FALSE(coberta);

    // So does the question after each export; the graphic one names the
    // picture it wrote.
    auto pausa = std::make_shared<PromptComPausa>();
    setPrompt(pausa);
    for (int tipo : {1, 2, 4}) {
        pausa->answers << PromptAnswer::No;
        ExecutaRelatorioArmazenado(pedido(tipo));
    }
    EXPECT_EQ(pausa->cobertas, QList<bool>({false, false, false}));
    ASSERT_EQ(pausa->shown.size(), 3);
    const QString jpg = QDir(home.path()).filePath("EXPORTADO/IMG0001.JPG");
    EXPECT_TRUE(QFile::exists(jpg));
    EXPECT_EQ(pausa->shown[1].text, "Relatório gerado com sucesso no diretório \r\n" + jpg + "\r\nDeseja abrir o diretório?");
    EXPECT_FALSE(esperaNaTela());
}

// "Cancelar" on the wait window, or Esc on it, stops a report whose query
// is still running in the engine, or whose event code never ends: the user
// is told which report (and event), as information; no file is written, and
// the next report runs on the same connection.
TEST_P(ExecucaoRelatorioTest, CancelOnTheWaitWindowStopsAQueryOrEventCodeStillRunning) {
    auto grava = [&](int item, const TRelatorio &r) {
        TQuery q(&db->conn());
        q.SetText("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO, GRI_TEMPLATE) "
                  "VALUES (6, 0, :I, :D, :T)");
        q.ParamByName("I", item);
        q.ParamByName("D", r.Nome);
        q.ParamByName("T", QString::fromUtf8(DefinicaoParaXML(r)));
        q.ExecSQL();
    };
    TRelatorio lenta;
    lenta.Nome = "Lenta";
    lenta.AdicionaVisao(TVisaoDados::Consulta("Lenta", relteste::ConsultaLenta(GetParam())));
    lenta.Detalhe.Altura = 5;
    lenta.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 20, 5}, "X"));
    grava(3, lenta);
    TRelatorio laco;
    laco.Nome = "Laço";
    laco.AdicionaVisao(TVisaoDados::Consulta("Notas", "SELECT NFE_NUMERO FROM NOTAS"));
    laco.Detalhe.Altura = 5;
    laco.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 20, 5}, "NFE_NUMERO")).EventoTexto = "while (true) {}";
    grava(4, laco);
    const std::pair<const char *, std::function<void(QProgressDialog *)>> modos[] = {
        {"Cancelar", relteste::ApertaCancelar},
        {"Esc", [](QProgressDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    const std::pair<TdmGeraRel::TPedidoRelatorio, QString> casos[] = {
        {{0, 3, "Lenta", QString(), 1, false, false}, "Geração do relatório \"Lenta\" cancelada pelo usuário."},
        {{0, 4, "Laço", QString(), 1, false, false},
         "Geração do relatório \"Laço\" cancelada pelo usuário no evento texto do elemento \"x\"."},
    };
    for (const auto &[pedidoLento, esperada] : casos)
        for (const auto &[nome, aperta] : modos) {
            SCOPED_TRACE(pedidoLento.Nome.toStdString() + " " + nome);
            const QString pdf = QDir(home.path()).filePath("EXPORTADO/" + pedidoLento.Nome + ".PDF");
            bool apareceu = false;
            // The event's case presses once its one row is surely read: on a
            // loaded machine the read alone may outlast the window's delay.
            const bool noEvento = pedidoLento.Nome == "Laço";
            QTimer *t = relteste::AoAbrirEspera(
                [aperta, noEvento](QProgressDialog *d) {
                    if (!noEvento) return aperta(d);
                    QPointer<QProgressDialog> p(d);
                    QTimer::singleShot(2000, [p, aperta] {
                        if (p) aperta(p);
                    });
                },
                apareceu);
            QElapsedTimer relogio;
            relogio.start();
            QString mensagem;
            try {
                ExecutaRelatorioArmazenado(pedidoLento);
            } catch (const ETarefaCancelada &e) {
                mensagem = e.Message();
            }
            EXPECT_TRUE(apareceu);
            EXPECT_EQ(mensagem, esperada);
            EXPECT_LT(relogio.elapsed(), 20000);   // unstopped, the query or the code runs 30 s
            EXPECT_FALSE(QFile::exists(pdf));
            EXPECT_FALSE(esperaNaTela());
            if (!apareceu) delete t;
        }
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &cs) {
        cs[0]->Valor = "15";
        return true;
    };
    p->answers << PromptAnswer::No;
    ExecutaRelatorioArmazenado(pedido(1));
    EXPECT_TRUE(QFile::exists(QDir(home.path()).filePath("EXPORTADO/Notas por contribuinte.PDF")));
}

TEST_P(ExecucaoRelatorioTest, NoRowsGiveNoFile) {
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &cs) {
        cs[0]->Valor = "99";
        return true;
    };
    ExecutaRelatorioArmazenado(pedido(1));
    EXPECT_EQ(p->last(), QStringLiteral("Nenhum arquivo gerado!"));
    EXPECT_FALSE(QFile::exists(home.path() + "/EXPORTADO/Notas por contribuinte.PDF"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExecucaoRelatorioTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
