#include "esquema.h"
#include "foundation/support/sessao.h"
#include "janelaprocurafalsa.h"
#include "notajanela.h"
#include "shell/ui/editoresnulos.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/nfemitidaswindow.h"
#include "documents/ui/nfitens.h"
#include "foundation/support/globais.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "shell/consultacontribuinte.h"
#include "shell/detalhe.h"
#include "shell/ui/registrojanelas.h"
#include <QLabel>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QShowEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;
using notajanela::digita;
using notajanela::respondeItem;

namespace {
QString digitos(const QLineEdit *e) { return SoNumero(e->text()); }
QString celula(QTableView *v, int linha, int coluna) { return v->model()->index(linha, coluna).data().toString(); }
} // namespace

class NFEmitidasJanela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CADATIVIDADE VALUES (:P1, '0107', 'S')", {TOMADOR});
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        SessaoPrograma().NomeAcao = "acNFEmitidas";
    }
    void TearDown() override {
        TProcurarBD::SetFabricaJanela(nullptr);
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    // A note saved with one item of 100,00 (the item dialog answers alone).
    void notaSalva(TfrmNFEmitidas &w, const QString &numero, int itens = 1) {
        w.NF().DialogoItem = [](TItemNF &i, const QString &) {
            i = TItemNF{i.codigo, "Consultoria", 1, "0107", 5, 100, 5};
            return true;
        };
        digitaNota(w, numero);
        for (int i = 0; i < itens; ++i) w.acInserirItem->trigger();
        w.acGravar->trigger();
        ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    }
    // Note 1 saved, then a key pressed in its series box (F9, F10).
    void teclaNaNotaSalva(TfrmNFEmitidas &w, Qt::Key tecla) {
        notaSalva(w, "1");
        w.edt_serie->setFocus();
        QTest::keyClick(w.edt_serie, tecla);
    }
    // The window in an MDI area of the screen's size, active.
    static TfrmNFEmitidas *naArea(QMdiArea &area) {
        auto *w = new TfrmNFEmitidas;
        area.addSubWindow(w)->show();
        area.resize(1366, 768);
        area.show();
        QApplication::setActiveWindow(&area);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
        return w;
    }
    // A new note with taxpayer, taker, series A and the number, typed box by box.
    void digitaNota(TfrmNFEmitidas &w, const QString &numero) {
        w.acNovo->trigger();
        digita(w.medCnpjCpf, CONTRIB);
        w.rbTpFisica1->click();
        digita(w.medCnpjCpf1, TOMADOR);
        digita(w.edt_serie, "A");
        digita(w.edNota, numero);
    }
};

TEST_P(NFEmitidasJanela, RecordsANoteWithTwoItemsThroughTheItemDialog) {
    TfrmNFEmitidas w;
    w.show();
    digitaNota(w, "101");
    EXPECT_EQ(w.edRazaoPrestador->text(), "ACME SERVICOS");
    EXPECT_EQ(w.edRazaoTomador->text(), "FULANO");
    EXPECT_EQ(w.edCidade->text(), "CURITIBA");
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Inserindo);

    respondeItem(1, "246,90", "Consultoria");
    w.acInserirItem->trigger();
    respondeItem(1, "0,30", "Suporte");
    w.acInserirItem->trigger();
    ASSERT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 2);
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 6), "12,35");
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 5), "5,00");   // as the item dialog shows it
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 1, 0), "2");
    EXPECT_EQ(w.cedISS->text(), "12,37");
    EXPECT_EQ(w.cedTotNota->text(), "247,20");
    // Goods typed key by key go into the note total when the box is left.
    w.cedTotProduto->setFocus();
    QTest::keyClicks(w.cedTotProduto, "0");
    QTest::keyClick(w.cedTotProduto, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(w.cedTotProduto, "80");
    QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.cedTotProduto, &sai);
    EXPECT_EQ(w.cedTotNota->text(), "248,00");

    w.acGravar->trigger();
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 101 AND NFE_VLRISS = 12.37"
                         " AND NFE_VLRPRODUTO = 0.8 AND NFE_VLRTOTAL = 248"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 101 AND ATV_CODIGO = '0107'"), 2);
    // The rows follow the saved items: leaving the number box asks nothing.
    p->clear();
    digita(w.edNota, "101");
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join("|").toStdString();
    EXPECT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 2);
}

// The rate that comes with the activity, typed after the total, recomputes the ISS
// (the note was saved with rate 2,50 and ISS 0,00).
TEST_P(NFEmitidasJanela, TheActivitysRateTypedLastStillGivesTheItemsISS) {
    exec(c(), "INSERT INTO CNAE VALUES ('0200', 'Outro', 2.5)");
    TfrmNFEmitidas w;
    w.show();
    digitaNota(w, "102");
    notajanela::respondeItemAtividadeDepois(1, "246,90", "0200");
    w.acInserirItem->trigger();
    ASSERT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 1);
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 5), "2,50");
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 6), "6,17");
    EXPECT_EQ(w.cedISS->text(), "6,17");
    EXPECT_EQ(w.cedTotNota->text(), "246,90");
    w.acGravar->trigger();
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NEI_VLRISS FROM NFEMITIDAITENS").toDouble()), 617);
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NFE_VLRISS FROM NFEMITIDA").toDouble()), 617);
}

TEST_P(NFEmitidasJanela, SearchButtonsFillTheirBoxesAndLookThemUp) {
    exec(c(), "INSERT INTO CIDADE VALUES (3550308, 'SAO PAULO', 'SP')");
    TJanelaProcuraFalsa::Instala();
    TfrmNFEmitidas w;
    w.show();

    TJanelaProcuraFalsa::Escolhe("CAD_CNPJCPF", CONTRIB);
    w.ceContEmis->click();
    ASSERT_EQ(TJanelaProcuraFalsa::pedidos.size(), 1);
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos[0].tabela, "CADASTRO");
    EXPECT_TRUE(TJanelaProcuraFalsa::pedidos[0].condicao.contains("CAD_TIPOCADASTRO = 'EMC'"));
    EXPECT_EQ(digitos(w.medCnpjCpf), CONTRIB);
    EXPECT_EQ(w.edRazaoPrestador->text(), "ACME SERVICOS");
    EXPECT_TRUE(w.rbTpJuridica->isChecked());
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Inserindo);   // an empty window starts a note

    // The taker's search leaves the taxpayer out; the chosen party brings its city.
    TJanelaProcuraFalsa::Escolhe("CAD_CNPJCPF", TOMADOR);
    w.ceTomRec1->click();
    ASSERT_EQ(TJanelaProcuraFalsa::pedidos.size(), 2);
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos[1].params.value("CAD_CNPJCPF").toString(), CONTRIB);
    EXPECT_EQ(digitos(w.medCnpjCpf1), TOMADOR);
    EXPECT_EQ(w.edRazaoTomador->text(), "FULANO");
    EXPECT_TRUE(w.rbTpFisica1->isChecked());
    EXPECT_EQ(w.ceCodIBGE->text(), "4106902");
    EXPECT_EQ(w.edCidade->text(), "CURITIBA");

    TJanelaProcuraFalsa::Escolhe("CID_CODIGO", "3550308");
    w.ceCodIBGEBotao->click();
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos.last().tabela, "CIDADE");
    EXPECT_EQ(w.ceCodIBGE->text(), "3550308");
    EXPECT_EQ(w.edCidade->text(), "SAO PAULO");

    // Nothing chosen: the boxes stay.
    TJanelaProcuraFalsa::Escolhe("CAD_CNPJCPF", "00000000000");
    w.ceTomRec1->click();
    EXPECT_EQ(digitos(w.medCnpjCpf1), TOMADOR);
}

TEST_P(NFEmitidasJanela, EntryNoteLinksGoAndComeWithTheNoteOnTheHiddenPage) {
    exec(c(), "INSERT INTO NFENTRADA (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NEO_DTEMISSAO, FPS_CODIGO, NEO_VLRESTIMADO)"
              " VALUES (:P1, 'E', 7, :P2, 0, 0)", {CONTRIB, QDate(2026, 3, 1)});
    auto item = [](TItemNF &i, const QString &) {
        i = TItemNF{i.codigo, "Consultoria", 1, "0107", 5, 100, 5};
        return true;
    };
    {
        TfrmNFEmitidas w;
        w.show();
        const int aba = w.PageControl1->indexOf(w.tsEntrada);
        ASSERT_GE(aba, 0);
        EXPECT_FALSE(w.PageControl1->isTabVisible(aba));
        w.NF().DialogoItem = item;
        digitaNota(w, "102");
        w.acInserirItem->trigger();
        w.cdsNFEntradaNumero->Adiciona({{"NEO_SERIE", "E"}, {"NEO_NUMERO", 7}});
        w.acGravar->trigger();
        ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    }
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAENTRADA WHERE NFE_NUMERONF = 102 AND NFE_SERIE = 'A'"
                         " AND NEO_NUMERO = 7"), 1);

    // Another window shows the link with the note and keeps it through a change.
    TfrmNFEmitidas w;
    w.show();
    w.NF().DialogoItem = item;
    digita(w.medCnpjCpf, CONTRIB);
    digita(w.edt_serie, "A");
    digita(w.edNota, "102");
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando);
    ASSERT_EQ(w.cdsNFEntradaNumero->rowCount(), 1);
    EXPECT_EQ(w.cdsNFEntradaNumero->Valor(0, "NEO_NUMERO").toInt(), 7);
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 102"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAENTRADA"), 1);
    EXPECT_EQ(w.cdsNFEntradaNumero->rowCount(), 1);
}

TEST_P(NFEmitidasJanela, HiddenServiceCodeAndNoteTypeCarryTheShownNotesValues) {
    exec(c(), "INSERT INTO CODFISCALSERVICOS (FPS_CODIGO, FPS_DESCRICAO) VALUES (5, 'Obra')");
    exec(c(), "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
              " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
              " NFE_VLRPRODUTO, NFE_VLRTOTAL, PTL_PROTOCOLORECEB, USU_CODIGO, NFE_COMPLEMENTAR, NFE_CODIBGE,"
              " NFE_QAMMES, NFE_QAMANO, NFE_NRLOTE, BD_INTREF)"
              " VALUES (:P1, 'A', 40, :P2, 5, :P3, 100, 5, 0, 0, 100, 0, 100, '', 0, 'S', 4106902, 3, 2026, 0, 1)",
         {CONTRIB, QDate(2026, 3, 1), TOMADOR});
    exec(c(), "INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ,"
              " NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO)"
              " VALUES (:P1, 'A', 40, '1', 1, 'Consultoria', 5, 5, 100, '0107', 1)", {CONTRIB});
    TfrmNFEmitidas w;
    w.show();
    EXPECT_FALSE(w.ceCadPrestServ->isVisible());
    EXPECT_FALSE(w.rdgTpnota->isVisible());
    EXPECT_TRUE(w.rdgTpnotaNormal->isChecked());   // none shown yet
    w.NF().DialogoItem = [](TItemNF &i, const QString &) {
        i = TItemNF{i.codigo, "Outra", 1, "0107", 5, 50, 2.5};
        return true;
    };
    digita(w.medCnpjCpf, CONTRIB);
    digita(w.edt_serie, "A");
    digita(w.edNota, "40");
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w.ceCadPrestServ->text(), "5");
    EXPECT_EQ(w.edPrestServ->text(), "Obra");
    EXPECT_TRUE(w.rdgTpnotaComplementar->isChecked());

    // A change of the shown note keeps them.
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE FPS_CODIGO = 5 AND NFE_COMPLEMENTAR = 'S'"
                         " AND NFE_VLRTOTAL = 150"), 1);

    // F9: a new note of the same taxpayer has no service code and the last note's type.
    w.acNovoRecebedor->trigger();
    EXPECT_EQ(w.ceCadPrestServ->text(), "");
    digita(w.medCnpjCpf1, TOMADOR);
    digita(w.edNota, "41");
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Inserindo);
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 41 AND FPS_CODIGO = 0"
                         " AND NFE_COMPLEMENTAR = 'S'"), 1) << p->texts().join("|").toStdString();

    // The record search (Consultar) shows the chosen note the same way.
    TJanelaProcuraFalsa::Instala();
    TJanelaProcuraFalsa::Escolhe("NFE_NUMERONF", "40");
    TfrmNFEmitidas w2;
    w2.show();
    w2.acConsultar->trigger();
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos.value(0).tabela, "NFEMITIDA");
    ASSERT_EQ(w2.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(w2.edNota->text(), "40");
    EXPECT_EQ(w2.edRazaoTomador->text(), "FULANO");
    EXPECT_EQ(w2.ceCadPrestServ->text(), "5");
    EXPECT_EQ(w2.gridNFEmitidaItens->model()->rowCount(), 2);
}

TEST_P(NFEmitidasJanela, NumberMasksFollowThePersonTypeAndTheCalendarStartsAnEdit) {
    using ConsultaContribuinte::Mascara;
    TfrmNFEmitidas w;
    w.show();
    EXPECT_EQ(w.medCnpjCpf->inputMask(), Mascara(TTipoPessoa::Juridica));
    // A click only switches the mask; the digits stay as far as it holds them.
    w.rdTpExterior->click();
    EXPECT_EQ(w.medCnpjCpf1->inputMask(), Mascara(TTipoPessoa::Exterior));
    w.rbTpFisica1->click();
    digita(w.medCnpjCpf1, TOMADOR);
    EXPECT_EQ(w.medCnpjCpf1->text(), "529.982.247-25");
    EXPECT_EQ(digitos(w.medCnpjCpf1), TOMADOR);

    // A shown note sets each type from its number first, so no digit is cut.
    exec(c(), "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
              " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
              " NFE_VLRPRODUTO, NFE_VLRTOTAL, PTL_PROTOCOLORECEB, USU_CODIGO, NFE_COMPLEMENTAR, NFE_CODIBGE,"
              " NFE_QAMMES, NFE_QAMANO, NFE_NRLOTE, BD_INTREF)"
              " VALUES (:P1, 'A', 40, :P2, 0, :P3, 0, 0, 0, 0, 0, 0, 0, '', 0, 'N', 4106902, 3, 2026, 0, 1)",
         {CONTRIB, QDate(2026, 3, 1), "11444777000161"});
    digita(w.medCnpjCpf, CONTRIB);
    digita(w.edt_serie, "A");
    digita(w.edNota, "40");
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_TRUE(w.rbTpJuridica1->isChecked());   // the box was on the CPF mask
    EXPECT_EQ(w.medCnpjCpf1->text(), "11.444.777/0001-61");

    QShowEvent abre;
    QApplication::sendEvent(w.dtEmissao->calendarWidget(), &abre);
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Alterando);
}

TEST_P(NFEmitidasJanela, AGoodsTotalThatDoesNotReadIsNeverSavedAsZero) {
    TfrmNFEmitidas w;
    w.show();
    digitaNota(w, "102");
    digita(w.cedTotProduto, "1.2");
    EXPECT_EQ(w.cedTotProduto->text(), "1.2");
    p->clear();
    w.acGravar->trigger();
    EXPECT_EQ(p->last(), TMoedaNula::MensagemValorInvalido("1.2")) << p->texts().join("|").toStdString();
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(w.cedTotProduto->text(), "1.2");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 102"), 0);
}

TEST_P(NFEmitidasJanela, TypingLeftInABoxIsCheckedBeforeItemsSaveAndF9) {
    TfrmNFEmitidas w;
    w.show();
    notaSalva(w, "15");

    // F9 on note 15, the taker, then number 16 typed and not left; an item; F5.
    w.acNovoRecebedor->trigger();
    digita(w.medCnpjCpf1, TOMADOR);
    w.edNota->setFocus();
    QTest::keyClicks(w.edNota, "16");
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 16 AND NFE_VLRTOTAL = 100"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 15 AND NFE_VLRTOTAL = 100"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 15"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 16"), 1);

    // The goods total typed last reaches the note total before the save.
    w.cedTotProduto->setFocus();
    QTest::keyClicks(w.cedTotProduto, "0");
    QTest::keyClick(w.cedTotProduto, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(w.cedTotProduto, "80");
    w.acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 16 AND NFE_VLRPRODUTO = 0.8"
                         " AND NFE_VLRTOTAL = 100.8"), 1) << p->texts().join("|").toStdString();

    // An unknown place typed last is refused by F5: nothing stored, the box keeps the focus.
    w.ceCodIBGE->setFocus();
    w.ceCodIBGE->selectAll();
    QTest::keyClicks(w.ceCodIBGE, "999");
    p->clear();
    w.acGravar->trigger();
    EXPECT_EQ(p->texts(), QStringList({msgNF::CidadeNaoCadastrada}));
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Alterando);
    EXPECT_EQ(w.focusWidget(), w.ceCodIBGE);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_CODIBGE = 4106902"), 2);

    // A taker with wrong check digits typed last gets its question before the save.
    w.acCancelar->trigger();
    w.rbTpJuridica1->click();
    w.medCnpjCpf1->setFocus();
    w.medCnpjCpf1->selectAll();
    QTest::keyClicks(w.medCnpjCpf1, "11222333000182");
    p->clear();
    p->answers = {PromptAnswer::Yes};
    w.acGravar->trigger();
    EXPECT_EQ(p->texts(), QStringList({msgCad::CNPJInvalido}));
    EXPECT_EQ(w.focusWidget(), w.medCnpjCpf1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE PDT_CNPJCPF = :P1", {TOMADOR}), 2);
}

// A date typed after one click goes in whole; after F9 the number resets the
// date to today, and the digits typed on reaching the date box replace it.
TEST_P(NFEmitidasJanela, TheIssueDateTakesWhatIsTypedAfterAClickOrOnReachingIt) {
    TfrmNFEmitidas w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.NF().DialogoItem = [](TItemNF &i, const QString &) {
        i = TItemNF{i.codigo, "Consultoria", 1, "0107", 5, 100, 5};
        return true;
    };
    const QDate mes = QDate::currentDate().addMonths(-1);
    const QDate dia10(mes.year(), mes.month(), 10), dia12(mes.year(), mes.month(), 12);
    digitaNota(w, "101");
    auto *data = w.dtEmissao->findChild<QLineEdit *>();
    QTest::mouseClick(data, Qt::LeftButton, {}, QPoint(data->width() / 3, data->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), w.dtEmissao);
    QTest::keyClicks(w.dtEmissao, dia10.toString("ddMMyyyy"));
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(w.dtEmissao->date(), dia10);

    w.acNovoRecebedor->trigger();
    digita(w.medCnpjCpf1, TOMADOR);
    w.edNota->setFocus();
    QTest::keyClicks(w.edNota, "102");
    QTest::keyClick(w.edNota, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.dtEmissao);
    EXPECT_EQ(w.dtEmissao->date(), QDate::currentDate());
    QTest::keyClicks(w.dtEmissao, dia12.toString("ddMMyyyy"));
    w.acInserirItem->trigger();
    w.acGravar->trigger();
    ASSERT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 101 AND NFE_DTEMISSAO = :P1",
                    {QDateTime(dia10, QTime())}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 102 AND NFE_DTEMISSAO = :P1",
                    {QDateTime(dia12, QTime())}), 1);
}

// F9 and F10 on a stored note start a new one at once: the number typed and
// not left, then a click on "Inserir Item" and the save, make note 2 and
// leave note 1 as stored, whatever key or click comes next.
TEST_P(NFEmitidasJanela, F9AndF10StartANewNoteThatNoClickTurnsIntoTheStoredOne) {
    for (const Qt::Key tecla : {Qt::Key_F10, Qt::Key_F9}) {
        SCOPED_TRACE(tecla == Qt::Key_F9 ? "F9" : "F10");
        exec(c(), "DELETE FROM NFEMITIDAITENS");
        exec(c(), "DELETE FROM NFEMITIDA");
        QMdiArea area;
        auto *w = naArea(area);
        teclaNaNotaSalva(*w, tecla);
        EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
        EXPECT_EQ(w->sbPainel[2]->text(), "Inserindo");
        if (tecla == Qt::Key_F9) digita(w->medCnpjCpf1, TOMADOR);
        QTest::mouseClick(w->edNota, Qt::LeftButton);
        QTest::keyClicks(w->edNota, "2");
        w->NF().DialogoItem = [](TItemNF &i, const QString &) {
            i = TItemNF{i.codigo, "Obra", 1, "0107", 5, 2000, 100};
            return true;
        };
        QTest::mouseClick(w->tbItens->widgetForAction(w->acInserirItem), Qt::LeftButton);
        QTest::mouseClick(w->ToolBar2->widgetForAction(w->acGravar), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 1 AND NFE_VLRSERVICO = 100"
                             " AND NFE_VLRTOTAL = 100"), 1);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 1"), 1);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 2 AND NFE_VLRSERVICO = 2000"
                             " AND NFE_VLRTOTAL = 2000"), 1);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 2 AND NEI_CODSEQ = 1"), 1);
    }
}

// "Local da prestação de serviço" comes filled from the taker: a code typed
// after a click replaces it, and one its column cannot hold is refused by
// the field's name on leaving the box, never with the engine's text.
TEST_P(NFEmitidasJanela, APrefilledPlaceCodeIsReplacedByTypingAndAnOversizedOneIsRefusedByName) {
    exec(c(), "INSERT INTO CIDADE VALUES (3550308, 'SAO PAULO', 'SP')");
    TfrmNFEmitidas w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    digitaNota(w, "40");
    ASSERT_EQ(w.ceCodIBGE->text(), "4106902");
    const QPoint fim(w.ceCodIBGE->width() - 4, w.ceCodIBGE->height() / 2);
    for (const char *codigo : {"3550308", "42054074205407"}) {
        SCOPED_TRACE(codigo);
        w.edNota->setFocus();
        p->clear();
        QTest::mouseClick(w.ceCodIBGE, Qt::LeftButton, {}, fim);
        ASSERT_EQ(QApplication::focusWidget(), w.ceCodIBGE);
        QTest::keyClicks(w.ceCodIBGE, codigo);
        EXPECT_EQ(w.ceCodIBGE->text(), codigo);
        QTest::keyClick(w.ceCodIBGE, Qt::Key_Tab);
    }
    EXPECT_EQ(p->texts(), QStringList{"Valor '42054074205407' inválido para o campo Código da cidade"});
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 40"), 0);
}

TEST_P(NFEmitidasJanela, ItemActionsWorkOnTheFirstRowOfALoadedNote) {
    TfrmNFEmitidas w;
    w.show();
    notaSalva(w, "20", 2);

    QStringList vistos;
    w.NF().DialogoItem = [&](TItemNF &i, const QString &modo) {
        vistos << modo + " " + i.codigo;
        return false;
    };
    w.acAlterarItem->trigger();
    EXPECT_EQ(vistos, QStringList({"ta_Alterando 1"}));
    w.acExcluirItem->trigger();
    ASSERT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 1);
    EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 0), "2");
}

// A user who may not change the note is not offered "Excluir Item", and an
// item removal asked anyway leaves the note as stored.
TEST_P(NFEmitidasJanela, ExcluirItemIsNotOfferedToAUserWhoMayNotChangeTheNote) {
    TfrmNFEmitidas w;
    w.show();
    notaSalva(w, "40", 2);
    EXPECT_TRUE(w.acExcluirItem->isEnabled());
    esquema::usuarioQueNaoAltera(c(), "acNFEmitidas");
    w.Controle().BuscaAcoesporUsuario();
    EXPECT_FALSE(w.acExcluirItem->isEnabled());
    w.NF().ExcluirItem(0);
    EXPECT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 2);
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w.sbPainel[0]->text(), MsgCadastro::SemPermissaoAlterar);
    SessaoPrograma().CodUsuario = 0;
}

// On an empty window the item actions start a note: offered only to a user
// who may insert one, and refused in the record cycle to one who may not.
TEST_P(NFEmitidasJanela, ItemActionsOnAnEmptyWindowFollowTheRightToInsert) {
    esquema::usuarioQueNaoAltera(c(), "acNFEmitidas");
    for (const bool insere : {false, true}) {
        SCOPED_TRACE(insere ? "insere" : "não insere");
        exec(c(), "UPDATE PRIVILEGGRUPO SET PGU_INCLUSAO = :P1", {insere ? "S" : "N"});
        TfrmNFEmitidas w;
        w.show();
        EXPECT_EQ(w.acInserirItem->isEnabled(), insere);
        EXPECT_EQ(w.acAlterarItem->isEnabled(), insere);
        int dialogos = 0;
        w.NF().DialogoItem = [&](TItemNF &, const QString &) {
            ++dialogos;
            return false;
        };
        w.medCnpjCpf->setFocus();
        QTest::keyClicks(w.medCnpjCpf, CONTRIB);
        w.NF().InserirItem();
        EXPECT_EQ(dialogos, insere ? 1 : 0);
        EXPECT_EQ(w.Controle().FTipoAcao(), insere ? ta_Inserindo : ta_Done);
    }
    SessaoPrograma().CodUsuario = 0;
}

TEST_P(NFEmitidasJanela, NoToTheTransmittedNoteQuestionLeavesTheNoteAsItWas) {
    TfrmNFEmitidas w;
    w.show();
    notaSalva(w, "30");
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT9'");
    esquema::insereProtocolo(c(), "PROT9", "S");

    const QString local = w.ceCodIBGE->text();
    w.ceCodIBGE->setFocus();
    w.ceCodIBGE->setCursorPosition(1);
    p->clear();
    p->answers = {PromptAnswer::No};
    QTest::keyClick(w.ceCodIBGE, Qt::Key_5);
    EXPECT_EQ(p->texts(), QStringList({msgNF::AlterarTransmitida}));
    EXPECT_EQ(w.ceCodIBGE->text(), local);
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando);

    // F9 and F10 start a new note: the transmitted one is not changed, so not asked about.
    for (QAction *a : {w.acNovoRecebedor, w.acNovaSerie}) {
        p->clear();
        a->trigger();
        EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join("|").toStdString();
        EXPECT_EQ(w.Controle().FTipoAcao(), ta_Inserindo) << a->objectName().toStdString();
        EXPECT_EQ(w.edNota->text(), "");
        EXPECT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 0);
        w.acCancelar->trigger();
    }
    EXPECT_EQ(esquema::valor(c(), "SELECT NFE_SERIE FROM NFEMITIDA").toString().trimmed(), "A");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
}

// Another user saved the note meanwhile: the save is refused, and the window
// leaves the edit showing the note as stored, not the values that were refused.
TEST_P(NFEmitidasJanela, CancelAfterAnotherUsersSaveShowsTheStoredNote) {
    TfrmNFEmitidas w;
    w.show();
    notaSalva(w, "30");
    exec(c(), "UPDATE NFEMITIDA SET NFE_DTEMISSAO = :P1, BD_INTREF = BD_INTREF + 1", {QDateTime(QDate(2020, 3, 4), QTime())});
    w.acAlterar->trigger();
    w.dtEmissao->setDate(QDate(2021, 5, 6));
    p->clear();
    p->answers = {PromptAnswer::No};
    w.acGravar->trigger();
    ASSERT_EQ(p->texts().size(), 2);
    EXPECT_EQ(p->texts()[0], "Registro já alterado por outro usuário");
    EXPECT_TRUE(p->texts()[1].contains("06/05/2021")) << p->texts()[1].toStdString();
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w.dtEmissao->date(), QDate(2020, 3, 4));
    EXPECT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 1);
}

// The month's send stamps the note the window shows, on its own connection
// and guarded by the version it read, as the send's worker does. Before F3
// (the window opened before the send): F3, "Sim", an item's description
// changed, Ctrl+F4, "Sim" saves what was typed. During the change: the save
// asks the transmitted-note question again; "Não" keeps the change on
// screen, unsaved, and "Sim" saves it. Either way the month is outdated.
TEST_P(NFEmitidasJanela, ASendsStampSinceTheNoteWasReadCostsNoTyping) {
    for (const bool durante : {false, true}) {
        SCOPED_TRACE(durante ? "durante a alteração" : "antes de F3");
        QMdiArea area;
        auto *w = naArea(area);
        notaSalva(*w, "50");
        const std::unique_ptr<TConexao> envio = esquema::OutraConexao(GetParam());
        const QVariant lida = esquema::valor(*envio, "SELECT BD_INTREF FROM NFEMITIDA");
        const auto carimba = [&] {
            exec(*envio, "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT2', BD_INTREF = BD_INTREF + 1 "
                         "WHERE NFE_NUMERONF = 50 AND BD_INTREF = :P1", {lida});
            esquema::insereProtocolo(*envio, "PROT2", "S");
        };
        if (!durante) carimba();
        p->clear();
        p->answers = {PromptAnswer::Yes};
        QTest::keyClick(w->edt_serie, Qt::Key_F3);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando) << p->texts().join("|").toStdString();
        w->NF().DialogoItem = [](TItemNF &i, const QString &) {
            i = TItemNF{i.codigo, "Consultoria mensal", 1, "0107", 5, 100, 5};
            return true;
        };
        w->acAlterarItem->trigger();
        if (durante) carimba();
        const QString item = "SELECT NEI_DESCSERVICO FROM NFEMITIDAITENS";
        if (durante) {
            p->answers = {PromptAnswer::Yes, PromptAnswer::No};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_EQ(p->texts(), QStringList({MsgCadastro::Pendentes, msgNF::AlterarTransmitida}));
            ASSERT_EQ(area.subWindowList().size(), 1);
            EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
            EXPECT_EQ(celula(w->gridNFEmitidaItens, 0, 1), "Consultoria mensal");
            EXPECT_EQ(esquema::valor(c(), item).toString(), "Consultoria");
            EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString().trimmed(), "PROT2");
            p->clear();
            p->answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        } else {
            EXPECT_EQ(p->texts(), QStringList({msgNF::AlterarTransmitida}));
            p->clear();
            p->answers = {PromptAnswer::Yes};
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(p->texts(), durante ? QStringList({MsgCadastro::Pendentes, msgNF::AlterarTransmitida})
                                      : QStringList({MsgCadastro::Pendentes}));
        EXPECT_EQ(area.subWindowList().size(), 0);
        EXPECT_EQ(esquema::valor(c(), item).toString(), "Consultoria mensal");
        EXPECT_EQ(esquema::valor(c(), "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString().trimmed(), ".");
        EXPECT_EQ(esquema::valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString(), "N");
        exec(c(), "DELETE FROM NFEMITIDAITENS");
        exec(c(), "DELETE FROM NFEMITIDA");
        exec(c(), "DELETE FROM PROTORECEBIQAM");
        if (HasFatalFailure()) return;
    }
}

// Another user changes the note on his own connection while an item of it is
// being changed: the save is refused and the window shows the note as stored,
// listing beside it what was typed. "Não" leaves the note as stored; "Sim"
// starts the change again with the typed item over the stored note, and its
// save keeps the other user's columns.
TEST_P(NFEmitidasJanela, ASaveRefusedAsCrossedKeepsWhatWasTypedBesideTheStoredNote) {
    exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
              "VALUES (1, 'B', 'B', 'x', 'S', 0, '')");
    for (const bool retoma : {false, true}) {
        SCOPED_TRACE(retoma ? "retoma" : "não retoma");
        TfrmNFEmitidas w;
        w.show();
        notaSalva(w, "60");
        // Another clerk takes the note up: the program stamps his code.
        const int usuario = SessaoPrograma().CodUsuario;
        SessaoPrograma().CodUsuario = usuario + 1;
        w.acAlterar->trigger();
        ASSERT_EQ(w.Controle().FTipoAcao(), ta_Alterando);
        w.NF().DialogoItem = [](TItemNF &i, const QString &) {
            i = TItemNF{i.codigo, "Consultoria mensal", 1, "0107", 5, 100, 5};
            return true;
        };
        w.acAlterarItem->trigger();
        const std::unique_ptr<TConexao> outro = esquema::OutraConexao(GetParam());
        exec(*outro, "UPDATE NFEMITIDA SET NFE_DTEMISSAO = :P1, BD_INTREF = BD_INTREF + 1",
             {QDateTime(QDate(2020, 3, 4), QTime())});
        p->clear();
        p->answers = {retoma ? PromptAnswer::Yes : PromptAnswer::No};
        w.acGravar->trigger();
        ASSERT_EQ(p->texts().size(), 2) << p->texts().join("|").toStdString();
        EXPECT_EQ(p->texts()[0], "Registro já alterado por outro usuário");
        EXPECT_TRUE(p->texts()[1].startsWith(MsgCadastro::Digitado)) << p->texts()[1].toStdString();
        EXPECT_TRUE(p->texts()[1].contains("Consultoria mensal")) << p->texts()[1].toStdString();
        EXPECT_TRUE(p->texts()[1].endsWith(MsgCadastro::RetomaDigitado));
        // Only the item typed: not the totals it changes, nor the user's code.
        QStringList lista = p->texts()[1].mid(MsgCadastro::Digitado.size()).chopped(MsgCadastro::RetomaDigitado.size())
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lista.size(), 1) << lista.join(" | ").toStdString();
        EXPECT_TRUE(lista[0].contains("Consultoria mensal")) << lista[0].toStdString();
        EXPECT_EQ(w.dtEmissao->date(), QDate(2020, 3, 4));
        EXPECT_EQ(w.Controle().FTipoAcao(), retoma ? ta_Alterando : ta_Consultando);
        ASSERT_EQ(w.gridNFEmitidaItens->model()->rowCount(), 1);
        EXPECT_EQ(celula(w.gridNFEmitidaItens, 0, 1), retoma ? "Consultoria mensal" : "Consultoria");
        if (retoma) {
            p->clear();
            w.acGravar->trigger();
            EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        }
        EXPECT_EQ(esquema::valor(c(), "SELECT NEI_DESCSERVICO FROM NFEMITIDAITENS").toString(),
                  retoma ? "Consultoria mensal" : "Consultoria");
        EXPECT_EQ(esquema::valor(c(), "SELECT NFE_DTEMISSAO FROM NFEMITIDA").toDateTime().date(), QDate(2020, 3, 4));
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS"), 1);
        SessaoPrograma().CodUsuario = usuario;
        exec(c(), "DELETE FROM NFEMITIDAITENS");
        exec(c(), "DELETE FROM NFEMITIDA");
        if (HasFatalFailure()) return;
    }
}

TEST_P(NFEmitidasJanela, UnregisteredPartyOpensTheTaxpayerRegisterAndTabFollowsTheScreen) {
    QWidget principal;
    auto *cadUnico = new QAction(&principal);
    cadUnico->setObjectName("acCadUnico");
    int abertos = 0;
    QObject::connect(cadUnico, &QAction::triggered, [&] { ++abertos; });
    TfrmNFEmitidas w;
    w.show();
    for (const auto &[resposta, vezes] : {std::pair{PromptAnswer::No, 0}, std::pair{PromptAnswer::Yes, 1}}) {
        p->clear();
        p->answers = {resposta};
        digita(w.medCnpjCpf, "11444777000161");
        EXPECT_EQ(p->texts(), QStringList({msgNF::EmissorNaoCadastrado}));
        EXPECT_EQ(abertos, vezes);
    }

    // Tab: the taker's number, then series and number (the search buttons
    // take a click); read-only boxes are passed over.
    auto proximo = [](QWidget *de) {
        for (QWidget *n = de->nextInFocusChain(); n != de; n = n->nextInFocusChain())
            if ((n->focusPolicy() & Qt::TabFocus) && n->isVisibleTo(de->window()) && n->isEnabled() && !n->focusProxy())
                return n;
        return de;
    };
    EXPECT_EQ(proximo(w.medCnpjCpf1), w.edt_serie);
    EXPECT_FALSE(w.ceTomRec1->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(proximo(w.edt_serie), w.edNota);
    EXPECT_EQ(proximo(w.gridNFEmitidaItens), w.cedTotProduto);
    for (QWidget *ro : {static_cast<QWidget *>(w.edRazaoPrestador), static_cast<QWidget *>(w.edCidade),
                        static_cast<QWidget *>(w.cedTotNota)})
        EXPECT_FALSE(ro->focusPolicy() & Qt::TabFocus) << ro->objectName().toStdString();
}

// Tab from the issuer's number goes on to the taker's box, not to the
// issuer's search button "..." or the taker's type radios: every digit typed
// after each Tab lands in its box.
TEST_P(NFEmitidasJanela, TabFromTheIssuersNumberGoesToTheTakersBox) {
    TfrmNFEmitidas w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.acNovo->trigger();
    w.medCnpjCpf->setFocus();
    QTest::keyClicks(w.medCnpjCpf, CONTRIB);
    QTest::keyClick(w.medCnpjCpf, Qt::Key_Tab);
    ASSERT_EQ(p->texts(), QStringList());
    QWidget *foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr);
    EXPECT_EQ(foco, w.medCnpjCpf1) << foco->objectName().toStdString();
    QTest::keyClicks(foco, TOMADOR);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.edt_serie) << QApplication::focusWidget()->objectName().toStdString() << p->texts().join("|").toStdString() << w.medCnpjCpf1->text().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), "A");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "123");
    EXPECT_EQ(w.medCnpjCpf1->text().remove(QRegularExpression("[^0-9]")), TOMADOR);
    EXPECT_EQ(w.edt_serie->text(), "A");
    EXPECT_EQ(w.edNota->text(), "123");
    for (QWidget *r : {static_cast<QWidget *>(w.rbTpJuridica), static_cast<QWidget *>(w.rbTpJuridica1),
                       static_cast<QWidget *>(w.rdTpExterior)})
        EXPECT_FALSE(r->focusPolicy() & Qt::TabFocus) << r->objectName().toStdString();
    // Given back its focus any other way, a radio hands it on to a box.
    w.rbTpJuridica->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.medCnpjCpf) << QApplication::focusWidget()->objectName().toStdString();
}

// A click on a toolbar button gives the focus to the MDI frame, which hands
// it straight back: that is no exit from the box, so "Cancelar" drops a note
// whose typed taxpayer is unregistered without asking about it again.
TEST_P(NFEmitidasJanela, AToolbarClickIsNoExitFromTheBoxAndCancelDropsTheNote) {
    QMdiArea area;
    auto *w = naArea(area);
    w->acNovo->trigger();
    w->medCnpjCpf->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w->medCnpjCpf->hasFocus());
    w->medCnpjCpf->setText("11444777000161");
    p->clear();
    p->answers = {PromptAnswer::No};
    QTest::mouseClick(w->ToolBar2->widgetForAction(w->acCancelar), Qt::LeftButton);
    EXPECT_EQ(p->texts(), QStringList());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Done);

    // Tab still leaves the box, and its check still asks.
    w->acNovo->trigger();
    w->medCnpjCpf->setFocus(Qt::MouseFocusReason);
    w->medCnpjCpf->setText("11444777000161");
    p->clear();
    p->answers = {PromptAnswer::No};
    QTest::keyClick(w->medCnpjCpf, Qt::Key_Tab);
    EXPECT_EQ(p->texts(), QStringList({msgNF::EmissorNaoCadastrado}));
}

// Clicking from box to box of the note being inserted, or leaving its
// number by Tab, asks nothing and keeps the items typed: the number was
// looked up by the check the click on "Inserir Item" ran. Only a number of
// another stored note asks about them.
TEST_P(NFEmitidasJanela, MovingBetweenTheBoxesOfANewNoteKeepsItsItems) {
    QMdiArea area;
    auto *w = naArea(area);
    teclaNaNotaSalva(*w, Qt::Key_F10);
    QTest::mouseClick(w->edNota, Qt::LeftButton);
    QTest::keyClicks(w->edNota, "3");
    QTest::mouseClick(w->tbItens->widgetForAction(w->acInserirItem), Qt::LeftButton);
    ASSERT_EQ(w->gridNFEmitidaItens->model()->rowCount(), 1);
    const QDate emissao = w->dtEmissao->date();
    p->clear();
    p->answers = {PromptAnswer::No, PromptAnswer::No};
    QTest::mouseClick(w->edNota, Qt::LeftButton);
    QTest::keyClick(w->edNota, Qt::Key_Tab);
    for (QWidget *caixa : {static_cast<QWidget *>(w->edNota), static_cast<QWidget *>(w->edt_serie),
                           static_cast<QWidget *>(w->medCnpjCpf), static_cast<QWidget *>(w->edNota)}) {
        QTest::mouseClick(caixa, Qt::LeftButton);
        QTest::mouseClick(w->dtEmissao->findChild<QLineEdit *>(), Qt::LeftButton);
    }
    EXPECT_EQ(p->texts(), QStringList());
    EXPECT_EQ(w->dtEmissao->date(), emissao);
    EXPECT_EQ(QApplication::focusWidget(), w->dtEmissao);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(w->gridNFEmitidaItens->model()->rowCount(), 1);
    EXPECT_EQ(w->cedTotNota->text(), "100,00");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 3"), 0);

    // The number of the stored note asks; No shows that note.
    QTest::mouseClick(w->edNota, Qt::LeftButton);
    w->edNota->selectAll();
    QTest::keyClicks(w->edNota, "1");
    QTest::mouseClick(w->dtEmissao->findChild<QLineEdit *>(), Qt::LeftButton);
    EXPECT_EQ(p->texts(), QStringList({msgNF::AlteracoesItens}));
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 1);
}

// A transmitted note being changed keeps its number: the number box takes
// nothing, and a click on "Inserir Item" adds the item to the note shown,
// whose save outdates the month (the issue's gesture: 1009 typed over 1004).
TEST_P(NFEmitidasJanela, ANumberTypedOverATransmittedNoteBeingChangedIsNotTaken) {
    QMdiArea area;
    auto *w = naArea(area);
    notaSalva(*w, "1004");
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = 'PROT9'");
    esquema::insereProtocolo(c(), "PROT9", "S");
    digitaNota(*w, "1004");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    p->clear();
    p->answers = {PromptAnswer::Yes};
    QTest::keyClick(w->edt_serie, Qt::Key_F3);
    EXPECT_EQ(p->texts(), QStringList({msgNF::AlterarTransmitida}));
    for (QWidget *caixa : {static_cast<QWidget *>(w->edNota), static_cast<QWidget *>(w->edt_serie),
                           static_cast<QWidget *>(w->medCnpjCpf)}) {
        QTest::mouseClick(caixa, Qt::LeftButton);
        QTest::keyClicks(caixa, "19");
    }
    EXPECT_EQ(w->edNota->text(), "1004");
    EXPECT_EQ(w->edt_serie->text(), "A");
    EXPECT_EQ(digitos(w->medCnpjCpf), CONTRIB);
    w->NF().DialogoItem = [](TItemNF &i, const QString &) {
        i = TItemNF{i.codigo, "Obra", 1, "0107", 5, 50, 2.5};
        return true;
    };
    QTest::mouseClick(w->tbItens->widgetForAction(w->acInserirItem), Qt::LeftButton);
    QTest::mouseClick(w->ToolBar2->widgetForAction(w->acGravar), Qt::LeftButton);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->edNota->text(), "1004");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 1004 AND NFE_VLRTOTAL = 150"
                         " AND PTL_PROTOCOLORECEB = '.'"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 1004"), 2);
    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString(), "N");
    // Out of the change the boxes take a number again: it looks another note up.
    QTest::mouseClick(w->edNota, Qt::LeftButton);
    w->edNota->selectAll();
    QTest::keyClicks(w->edNota, "1009");
    EXPECT_EQ(w->edNota->text(), "1009");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
}

// Digits typed right after F2 or F9 fill the number box the focus went to.
TEST_P(NFEmitidasJanela, TypingRightAfterF2OrF9FillsTheMaskedBoxFromItsStart) {
    QMdiArea area;
    auto *w = naArea(area);
    teclaNaNotaSalva(*w, Qt::Key_F9);
    ASSERT_EQ(QApplication::focusWidget(), w->medCnpjCpf1);
    QTest::keyClicks(QApplication::focusWidget(), TOMADOR);
    EXPECT_EQ(digitos(w->medCnpjCpf1), TOMADOR);

    w->acCancelar->trigger();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
    QTest::keyClicks(QApplication::focusWidget(), CONTRIB);
    EXPECT_EQ(digitos(w->medCnpjCpf), CONTRIB);
}

TEST_P(NFEmitidasJanela, RegisteredForTheMainWindow) {
    RegistraJanelasDocumentos();
    std::unique_ptr<QWidget> a(RegistroJanelas::Cria("TfrmNFEmitidas", nullptr));
    std::unique_ptr<QWidget> b(RegistroJanelas::Cria("TfrmNFEmitidas", nullptr));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());   // the action opens a new window each time
    EXPECT_EQ(a->windowTitle(), "Notas fiscais emitidas");
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFEmitidasJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
