#include "esquema.h"
#include "documents/ui/nfemitidaswindow.h"
#include "documents/ui/tipocadastrowindow.h"
#include "shell/detalhe.h"
#include "shell/templatecadastro.h"
#include "shell/ui/registrojanelas.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;
using esquema::valor;

namespace {
const QString NOVO = QStringLiteral("11444777000161");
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
        area.reset();
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    std::unique_ptr<QMdiArea> area;
};

TEST_P(TipoCadastroJanela, RecordsAPartyWithAPartnerAndAnActivityThroughTheRegistry) {
    area = std::make_unique<QMdiArea>();
    area->resize(900, 700);
    area->show();
    QApplication::setActiveWindow(area.get());
    auto *w = qobject_cast<TfrmTemplateTipoCadastro *>(RegistroJanelas::Cria("TfrmTemplateTipoCadastro", nullptr));
    ASSERT_NE(w, nullptr);
    QMdiSubWindow *s = area->addSubWindow(w);
    s->setAttribute(Qt::WA_DeleteOnClose);
    s->show();
    area->setActiveSubWindow(s);
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "Cadastro único");
    ASSERT_EQ(w->PageControl1->count(), 3);
    EXPECT_EQ(w->PageControl1->tabText(1), "Dados do sócio");
    EXPECT_EQ(w->PageControl1->tabText(2), "Atividade fiscal");

    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    w->cbTipoCad->setCurrentIndex(0);   // EIM
    w->cbTipoPes->setCurrentIndex(0);   // Jurídica
    digita(w->meCNPJCPF, NOVO);
    digita(w->edRazaoSoc, "BETA LTDA");
    digita(w->ceCodIBGE, "4106902");
    digita(w->edEmail, "contato@beta.com.br");

    // Two principal activities are refused with the message, nothing written.
    w->InserirAtividade("0107");
    w->InserirAtividade("0107");
    EXPECT_EQ(p->last(), "CNAE já Existe!");
    EXPECT_EQ(w->cdsAtividadeFiscal->rowCount(), 1);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(0, "CNE_PRINCIPAL").toString(), "S");
    w->InserirAtividade("0108");
    w->cdsAtividadeFiscal->Altera(1, "CNE_PRINCIPAL", "S");
    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(p->last(), "Selecione apenas uma Atividade Principal!");
    EXPECT_EQ(w->PageControl1->currentIndex(), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    w->cdsAtividadeFiscal->DetalheExcluirTela(1);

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
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    EXPECT_EQ(p->shown.last().kind, "warning");
    w->acAlterarExecute();
    w->acGravarExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
}

INSTANTIATE_TEST_SUITE_P(Bancos, TipoCadastroJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
