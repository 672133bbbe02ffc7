/*
 * Exercises the single-registry window TfrmTemplateTipoCadastro as a user would, through the
 * window registry and a QMdiArea, once per engine. SetUp sets the default dictionary, inserts base
 * note data and user 0, and registers the document windows. abre then creates the window by class
 * name and shows it as the active subwindow. Tests press F2 and F5 on the focused widget, type
 * with digita, and check saved rows with conta and valor. TearDown destroys the area before
 * clearing the dictionary and the database.
 */
#include "esquema.h"
#include "documents/ui/nfemitidaswindow.h"
#include "documents/ui/tipocadastrowindow.h"
#include "shell/detalhe.h"
#include "shell/templatecadastro.h"
#include "shell/ui/registrojanelas.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;
using esquema::valor;

namespace {
// A CNPJ absent from the base data, used as the new party's number in both tests.
const QString NOVO = QStringLiteral("11444777000161");
// Focusing first and selecting all makes keyClicks replace the box's text instead of appending,
// and moving focus away afterwards is what triggers the exit checks.
void digita(QLineEdit *e, const QString &t) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, t);
}
} // namespace

class TipoCadastroJanela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        CodUsuarioLogado = 0;
        NomeAcaoAtual = "acCadUnico";
        RegistraJanelasDocumentos();
    }
    void TearDown() override {
        // The area goes first, so the subwindow and its window are destroyed while the dictionary
        // and database still exist.
        area.reset();
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    TfrmTemplateTipoCadastro *abre() {
        area = std::make_unique<QMdiArea>();
        area->resize(900, 700);
        area->show();
        QApplication::setActiveWindow(area.get());
        // Yields nullptr when the registry returns nothing or a different class; callers stop with
        // ASSERT_NE.
        auto *w = qobject_cast<TfrmTemplateTipoCadastro *>(RegistroJanelas::Cria("TfrmTemplateTipoCadastro", nullptr));
        if (!w) return nullptr;
        QMdiSubWindow *s = area->addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        area->setActiveSubWindow(s);
        // Lets show and activation events finish before any key is sent.
        QApplication::processEvents();
        return w;
    }
    std::unique_ptr<QMdiArea> area;
};

TEST_P(TipoCadastroJanela, RecordsAPartyWithAPartnerAndAnActivityThroughTheRegistry) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Cadastro único");
    ASSERT_EQ(w->PageControl1->count(), 3);
    EXPECT_EQ(w->PageControl1->tabText(1), "Dados do sócio");
    EXPECT_EQ(w->PageControl1->tabText(2), "Atividade fiscal");

    w->meCNPJCPF->setFocus();
    // F2 on the focused number box starts the entry that F5 later saves.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    w->cbTipoCad->setCurrentIndex(0);   // EIM
    w->cbTipoPes->setCurrentIndex(0);   // Jurídica
    digita(w->meCNPJCPF, NOVO);
    digita(w->edRazaoSoc, "BETA LTDA");
    digita(w->ceCodIBGE, "4106902");
    digita(w->edEmail, "contato@beta.com.br");

    // Two principal activities are refused with the message, nothing written.
    w->InserirAtividade("0107");
    // The first 0107 insert becomes principal ("S"); the repeat is refused, leaving one row.
    w->InserirAtividade("0107");
    EXPECT_EQ(p->last(), "CNAE já Existe!");
    EXPECT_EQ(w->cdsAtividadeFiscal->rowCount(), 1);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(0, "CNE_PRINCIPAL").toString(), "S");
    w->InserirAtividade("0108");
    // A second principal makes F5 refuse the save, switch to the activities tab (index 2) and
    // write nothing.
    w->cdsAtividadeFiscal->Altera(1, "CNE_PRINCIPAL", "S");
    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(p->last(), "Selecione apenas uma Atividade Principal!");
    EXPECT_EQ(w->PageControl1->currentIndex(), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    // Dropping row 1 leaves only 0107, still principal, so the next F5 can save.
    w->cdsAtividadeFiscal->DetalheExcluirTela(1);

    // The partner uses TOMADOR's number; F5 then writes the party, this partner and the one
    // activity.
    w->InserirSocio({{"CAC_SOCRESPONSAVEL", "MARIA"}, {"CAC_CNPJCPFSOCIORESP", esquema::TOMADOR}});
    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);

    EXPECT_EQ(valor(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toString(), "BETA LTDA");
    EXPECT_EQ(valor(c(), "SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toString().trimmed(),
              "EIM");
    EXPECT_EQ(valor(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toInt(), 4106902);
    EXPECT_EQ(valor(c(), "SELECT CAC_SOCRESPONSAVEL FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}).toString(),
              "MARIA");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1 AND CNE_CODIGO = '0107' "
                         "AND CNE_PRINCIPAL = 'S'", {NOVO}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);

    // With yearly rows the delete is refused (no orphans) and the partner
    // stays, also after the next save; without them the party goes with its rows.
    exec(c(), "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, "
              "DEA_FUNCATIVOSINI, DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, "
              "DEA_VLRCAPITALSOCIAL) VALUES (:P1, 2025, 0, 0, 0, 0, 0, 0, 0, 0)", {NOVO});
    // The refused delete leaves the party in place and ends with a warning-kind message.
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    EXPECT_EQ(p->shown.last().kind, "warning");
    w->acAlterarExecute();
    // Saving after the refused delete still keeps exactly one partner row.
    w->acGravarExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    // With no yearly rows, one delete removes the party, its partner and its activities.
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
}

TEST_P(TipoCadastroJanela, NumberBoxFollowsThePersonTypeChecksItsDigitsAndFindsAnExistingParty) {
    exec(c(), "DELETE FROM UF");
    // UF holds only SP and PR, inserted in that order; the combo lists PR first.
    for (const char *uf : {"SP", "PR"}) exec(c(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES (:P1, 'X')", {uf});
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cbbUF->count(), 2);
    EXPECT_EQ(w->cbbUF->itemText(0), "PR");
    EXPECT_EQ(w->cbbUF->itemText(1), "SP");

    // Label and mask follow the type; the box gives back the digits alone.
    const struct {
        int tipo;
        const char *rotulo, *digitado, *numero;
    } casos[] = {{0, "CNPJ:", "11.444.777/0001-61x", "11444777000161"},
                 {1, "CPF:", "529982247250", "52998224725"},
                 {2, "DUNS NUMBER:", "123456789", "123456789"}};
    for (const auto &k : casos) {
        w->cbTipoPes->setCurrentIndex(k.tipo);
        EXPECT_EQ(w->lbCNPJCPF->text(), k.rotulo);
        digita(w->meCNPJCPF, k.digitado);
        EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), k.numero) << k.rotulo;
    }

    // Leaving the box only acts while inserting or editing.
    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    w->cbTipoPes->setCurrentIndex(1);
    p->clear();
    p->answers = {PromptAnswer::No};
    // An invalid CPF answered No empties the box.
    digita(w->meCNPJCPF, "52998224700");
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(p->last(), "CPF inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")).isEmpty());

    w->cbTipoPes->setCurrentIndex(0);
    p->answers = {PromptAnswer::Yes};
    // Answered Yes, focus returns to the box and the wrong digits stay for retyping.
    digita(w->meCNPJCPF, "11444777000199");
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(QApplication::focusWidget(), w->meCNPJCPF);
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), "11444777000199");

    // A number already registered shows that party; its length picks the type.
    p->clear();
    // Typed while CNPJ is selected; finding the stored party switches the window to consulting and
    // the label to CPF.
    digita(w->meCNPJCPF, esquema::TOMADOR);
    w->edRazaoSoc->setFocus();
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w->edRazaoSoc->text(), "FULANO");
    EXPECT_EQ(w->lbCNPJCPF->text(), "CPF:");
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), esquema::TOMADOR);

    // A new valid number while editing starts a new record on a clear screen.
    w->acAlterarExecute();
    w->cbTipoPes->setCurrentIndex(0);
    digita(w->meCNPJCPF, NOVO);
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_TRUE(w->edRazaoSoc->text().isEmpty());
    EXPECT_EQ(w->lbCNPJCPF->text(), "CNPJ:");
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), NOVO);
}

// One instance of the suite per engine from engines().
INSTANTIATE_TEST_SUITE_P(Bancos, TipoCadastroJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
