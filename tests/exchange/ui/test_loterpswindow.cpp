#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/ui/loterpswindow.h"
#include "foundation/db/conexao.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

const QString EMISSOR = QStringLiteral("11222333000181");

class LoteRPSJanelaTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ASSERT_TRUE(TAplicacao::PreparaJanelas());
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), {"PARAMETROS", "CADASTRO", "CIDADE", "NFEMITIDA", "NFEMITIDAITENS"});
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('" + EMISSOR +
             "', 'EMC', 'ACME')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('52998224725', 'EIM', 'JOSE')");
        for (int n : {1, 2, 3})
            exec(QString("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, "
                         "NFE_NRLOTE) VALUES ('%1', 'A', %2, '2024-03-05', '52998224725', 0)")
                     .arg(EMISSOR)
                     .arg(n));
        SetMainDatabase(&db->conn());   // the taxpayer lookup reads the main connection
        p = scriptedPrompt();
        w = std::make_unique<TfmGeracaoLoteRPS>(nullptr, &db->conn());
        w->Pasta = dir.path();
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    void TearDown() override {
        w.reset();
        SetMainDatabase(nullptr);
    }
    void exec(const QString &sql) { execSql(db->conn(), sql); }

    TempHome home;
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    QTemporaryDir dir;
    std::unique_ptr<TfmGeracaoLoteRPS> w;
};

// The point of a date box's text before character pos.
QPoint pontoDoCaractere(QLineEdit *e, int pos) {
    for (int x = 0; x < e->width(); ++x)
        if (e->cursorPositionAt(QPoint(x, e->height() / 2)) == pos) return QPoint(x + 1, e->height() / 2);
    return QPoint(e->width() / 2, e->height() / 2);
}

} // namespace

// The period is typed over today's dates from their first digit, whether the
// box was reached by a click (here on the month) or by Tab.
TEST_P(LoteRPSJanelaTest, PeriodIsTypedAfterAClickOrATab) {
    auto *de = w->dtpDe->findChild<QLineEdit *>();
    QTest::mouseClick(de, Qt::LeftButton, {}, pontoDoCaractere(de, 4));
    ASSERT_TRUE(w->dtpDe->hasFocus());
    QTest::keyClicks(w->dtpDe, "01032024");
    QTest::keyClick(w->dtpDe, Qt::Key_Tab);
    ASSERT_TRUE(w->dtpAte->hasFocus());
    QTest::keyClicks(w->dtpAte, "31032024");
    EXPECT_EQ(w->dtpDe->date(), QDate(2024, 3, 1)) << w->dtpDe->text().toStdString();
    EXPECT_EQ(w->dtpAte->date(), QDate(2024, 3, 31)) << w->dtpAte->text().toStdString();
}

// A taxpayer's name of 40 capitals fits its read-only box whole, from its start.
TEST_P(LoteRPSJanelaTest, TheIssuersNameShowsWhole) {
    const QString nome = QStringLiteral("PRESTADORA DE SERVIÇOS DE CONTABILIDADE MÉDICA LTDA").left(40);
    exec("UPDATE CADASTRO SET CAD_RAZSOCIAL = '" + nome + "' WHERE CAD_CNPJCPF = '" + EMISSOR + "'");
    w->frameContribuinte->SetNumero(EMISSOR);
    w->frameContribuinte->medCnpjCpfExit();   // as when the number box is left
    QLineEdit *caixa = w->frameContribuinte->edRazaoPrestador;
    ASSERT_EQ(caixa->text(), nome);
    QApplication::processEvents();
    EXPECT_EQ(caixa->cursorPosition(), 0);
    const int moldura = caixa->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, caixa) + 2;
    const int texto = caixa->width() - caixa->textMargins().left() - caixa->textMargins().right() - 2 * moldura;
    EXPECT_GE(texto, caixa->fontMetrics().horizontalAdvance(nome)) << caixa->width();
}

// Notes the gauge's position whenever the user is told something.
struct PromptDoMedidor : ScriptedPrompt {
    QProgressBar *medidor = nullptr;
    QList<int> posicoes;
    void information(const QString &t, const QString &c) override {
        posicoes << medidor->value();
        ScriptedPrompt::information(t, c);
    }
    void error(const QString &t, const QString &c) override {
        posicoes << medidor->value();
        ScriptedPrompt::error(t, c);
    }
};

// The gauge runs to the end while the batch is built and is empty again
// once the work ends, before the outcome is told, whether the file could be
// written or not.
TEST_P(LoteRPSJanelaTest, GaugeIsEmptyAgainWhenTheWorkEnds) {
    auto olha = std::make_shared<PromptDoMedidor>();
    olha->medidor = w->Gauge;
    const auto antes = setPrompt(olha);
    int maior = 0;
    QObject::connect(w->Gauge, &QProgressBar::valueChanged, [&maior](int v) { maior = qMax(maior, v); });
    w->frameContribuinte->SetNumero(EMISSOR);
    w->dtpDe->setDate(QDate(2024, 3, 1));
    w->dtpAte->setDate(QDate(2024, 3, 31));
    w->Pasta = dir.filePath("nao/existe");
    w->btGerar->click();
    w->Pasta = dir.path();
    w->btGerar->click();
    setPrompt(antes);
    ASSERT_EQ(olha->shown.size(), 2);
    EXPECT_TRUE(olha->shown[0].text.startsWith("Não foi possível gravar o arquivo ")) << olha->shown[0].text.toStdString();
    EXPECT_TRUE(olha->shown[1].text.startsWith("Arquivo gerado com sucesso.")) << olha->shown[1].text.toStdString();
    EXPECT_EQ(maior, 3);
    EXPECT_EQ(olha->posicoes, QList<int>({0, 0}));
    EXPECT_EQ(w->Gauge->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, LoteRPSJanelaTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
