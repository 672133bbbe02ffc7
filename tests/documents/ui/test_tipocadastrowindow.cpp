#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/tipocadastrowindow.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/settings.h"
#include "shell/detalhe.h"
#include "shell/templatecadastro.h"
#include "shell/ui/registrojanelas.h"
#include "titulosgrade.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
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
QString digitos(const QLineEdit *e) { return e->text().remove(QRegularExpression("[^0-9]")); }

// The search window: confirms the row whose key is the next scripted one,
// or is cancelled when the script is empty.
class ProcuraFalsa : public IJanelaProcura {
public:
    explicit ProcuraFalsa(QStringList &escolhas, QStringList &tabelas) : m_escolhas(escolhas), m_tabelas(tabelas) {}
    bool Executa(TProcurarBD &p) override {
        m_tabelas << p.Tabela;
        if (m_escolhas.isEmpty()) return false;
        const QString v = m_escolhas.takeFirst();
        if (p.Tabela == "CIDADE")
            p.QyProcura.Open({"SELECT * FROM CIDADE WHERE CID_CODIGO = :V"}, {{"V", v.toLongLong()}});
        else
            p.QyProcura.Open({"SELECT * FROM " + p.Tabela + " WHERE CNE_CODIGO = :V"}, {{"V", v}});
        p.QyProcura.First();
        return !p.QyProcura.IsEmpty();
    }

private:
    QStringList &m_escolhas, &m_tabelas;
};
} // namespace

class TipoCadastroJanela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        SessaoPrograma().NomeAcao = "acCadUnico";
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CNAE VALUES ('0108', 'Consultoria', 3)");
        exec(c(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '99999999999')");
        exec(c(), "DELETE FROM UF");
        for (const char *uf : {"SP", "PR"}) exec(c(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES (:P1, 'X')", {uf});
        RegistraJanelasDocumentos();
        TProcurarBD::SetFabricaJanela([this] { return std::make_unique<ProcuraFalsa>(escolhas, procurados); });
    }
    void TearDown() override {
        area.reset();
        TProcurarBD::SetFabricaJanela(nullptr);
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    TfrmTemplateTipoCadastro *abre() {
        area = std::make_unique<QMdiArea>();
        area->resize(900, 700);
        area->show();
        QApplication::setActiveWindow(area.get());
        auto *w = qobject_cast<TfrmTemplateTipoCadastro *>(RegistroJanelas::Cria("TfrmTemplateTipoCadastro", nullptr));
        if (!w) return nullptr;
        QMdiSubWindow *s = area->addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        area->setActiveSubWindow(s);
        QApplication::processEvents();
        return w;
    }
    // Leaves the focused control for the next one, the way Tab does.
    static void sai(QWidget *de, QWidget *para) {
        de->setFocus();
        para->setFocus(Qt::TabFocusReason);
    }
    // Shows a registered party: F2, its person type, its number, Tab.
    static void mostra(TfrmTemplateTipoCadastro *w, const QString &numero) {
        w->acNovoExecute();
        w->cbTipoPes->setCurrentIndex(numero.size() > 11 ? 0 : 1);
        digita(w->meCNPJCPF, numero);
        sai(w->meCNPJCPF, w->edRazaoSoc);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    }
    static void salva(TfrmTemplateTipoCadastro *w) {
        w->meCNPJCPF->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    }
    // A click on the "Principal" box of an activity row.
    static void clicaPrincipal(TfrmTemplateTipoCadastro *w, int linha) {
        w->PageControl1->setCurrentIndex(2);
        QApplication::processEvents();
        const QRect r = w->wwDBGrid1->visualRect(w->wwDBGrid1->model()->index(linha, 3));
        QTest::mouseClick(w->wwDBGrid1->viewport(), Qt::LeftButton, {}, r.center());
    }
    std::unique_ptr<QMdiArea> area;
    QStringList escolhas, procurados;
};

TEST_P(TipoCadastroJanela, RecordsAPartyWithAPartnerAndAnActivityThroughTheRegistry) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Cadastro único");
    ASSERT_EQ(w->PageControl1->count(), 3);
    EXPECT_EQ(w->PageControl1->tabText(1), "Dados do sócio");
    EXPECT_EQ(w->PageControl1->tabText(2), "Atividade fiscal");
    EXPECT_EQ(titulosCortados(*w->wwDBGrid1), QStringList());

    w->meCNPJCPF->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    w->cbTipoCad->setCurrentIndex(0);   // EIM
    w->cbTipoPes->setCurrentIndex(0);   // Jurídica
    digita(w->meCNPJCPF, NOVO);
    // Each save check names its field and sends the user to it.
    const struct {
        QLineEdit *campo;
        const char *mensagem, *valor;
    } checagens[] = {{w->edRazaoSoc, "Obrigatório o preenchimento do campo:\rRazão social", "BETA LTDA"},
                     {w->edEmail, "E-Mail Inválido!", "contato@beta.com.br"},
                     {w->ceCodIBGE, "Obrigatório o preenchimento do campo:\rCód. município", "4106902"}};
    digita(w->edEmail, "contato");
    for (const auto &k : checagens) {
        salva(w);
        EXPECT_EQ(p->last(), k.mensagem);
        EXPECT_EQ(QApplication::focusWidget(), k.campo) << k.mensagem;
        digita(k.campo, k.valor);
    }

    // "Inserir" searches the service list; a code already in the grid is refused.
    escolhas = {"0107", "0107", "0108"};
    for (int i = 0; i < 3; ++i) QTest::mouseClick(w->btInserirAtivid, Qt::LeftButton);
    EXPECT_EQ(procurados, QStringList({"CNAE", "CNAE", "CNAE"}));
    EXPECT_EQ(p->texts().filter("CNAE já Existe!").size(), 1);
    ASSERT_EQ(w->cdsAtividadeFiscal->rowCount(), 2);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(0, "CNE_DESCRICAO").toString(), "Informatica");
    EXPECT_EQ(w->cdsAtividadeFiscal->headerData(2, Qt::Horizontal).toString(), "Descrição");
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(0, "CNE_PRINCIPAL").toString(), "S");   // the first one only
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(1, "CNE_PRINCIPAL").toString(), "N");
    QTest::mouseClick(w->btInserirAtivid, Qt::LeftButton);   // cancelled search: nothing added
    EXPECT_EQ(w->cdsAtividadeFiscal->rowCount(), 2);

    // One click ticks "Principal"; two principals are refused, nothing written.
    clicaPrincipal(w, 1);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(1, "CNE_PRINCIPAL").toString(), "S");
    salva(w);
    EXPECT_EQ(p->last(), "Selecione apenas uma Atividade Principal!");
    EXPECT_EQ(w->PageControl1->currentIndex(), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    w->wwDBGrid1->setCurrentIndex(w->cdsAtividadeFiscal->index(1, 3));   // Space toggles it too
    QTest::keyClick(w->wwDBGrid1, Qt::Key_Space);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(1, "CNE_PRINCIPAL").toString(), "N");
    w->wwDBGrid1->setCurrentIndex(w->cdsAtividadeFiscal->index(1, 1));
    QTest::mouseClick(w->btExcluirDivid, Qt::LeftButton);
    EXPECT_EQ(w->cdsAtividadeFiscal->rowCount(), 1);

    // The partner is typed into its own fields; a bad CPF may be typed again or dropped.
    w->PageControl1->setCurrentWidget(w->tbSocio);
    digita(w->dbResponsavel, "MARIA");
    EXPECT_EQ(w->dbCNPJSoc->inputMask(), ConsultaContribuinte::Mascara(TTipoPessoa::Fisica));   // partner type Física
    p->answers = {PromptAnswer::No};
    digita(w->dbCNPJSoc, "52998224726");
    sai(w->dbCNPJSoc, w->DBEdit6);
    EXPECT_EQ(p->last(), "CPF inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(digitos(w->dbCNPJSoc).isEmpty());
    EXPECT_TRUE(w->cdsSocio->Valor(0, "CAC_CNPJCPFSOCIORESP").toString().isEmpty());
    w->cbTipPesSoc->setCurrentIndex(0);
    p->answers = {PromptAnswer::Yes};
    digita(w->dbCNPJSoc, "11222333000182");
    sai(w->dbCNPJSoc, w->DBEdit6);
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(QApplication::focusWidget(), w->dbCNPJSoc);
    w->cbTipPesSoc->setCurrentIndex(1);
    digita(w->dbCNPJSoc, esquema::TOMADOR);
    sai(w->dbCNPJSoc, w->DBEdit6);
    digita(w->dbCEPSoc, "80010100");
    w->cbbUFSocio->setCurrentIndex(w->cbbUFSocio->findText("PR"));
    emit w->cbbUFSocio->activated(w->cbbUFSocio->currentIndex());
    EXPECT_EQ(w->cdsSocio->rowCount(), 1);
    salva(w);

    EXPECT_EQ(valor(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toString(), "BETA LTDA");
    EXPECT_EQ(valor(c(), "SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toString().trimmed(),
              "EIM");
    EXPECT_EQ(valor(c(), "SELECT CAD_CODIBGE FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toInt(), 4106902);
    EXPECT_EQ(valor(c(), "SELECT CAC_SOCRESPONSAVEL FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}).toString(),
              "MARIA");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1 AND CNE_CODIGO = '0107' "
                         "AND CNE_PRINCIPAL = 'S'", {NOVO}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1 AND CAC_CNPJCPFSOCIORESP = :P2 "
                         "AND CAC_CEPSOCIO = '80010100' AND CAC_UFSOC = 'PR'", {NOVO, esquema::TOMADOR}), 1);

    // Shown again: the activity with its description, the partner in its fields.
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w->cdsAtividadeFiscal->Valor(0, "CNE_DESCRICAO").toString(), "Informatica");
    EXPECT_EQ(w->dbResponsavel->text(), "MARIA");
    EXPECT_EQ(digitos(w->dbCNPJSoc), esquema::TOMADOR);
    EXPECT_EQ(w->cbTipPesSoc->currentText(), "Física");

    // Removing an activity edits the shown party; a number put into the box
    // without leaving it never renames the party.
    w->PageControl1->setCurrentIndex(2);
    w->wwDBGrid1->setCurrentIndex(w->cdsAtividadeFiscal->index(0, 1));
    QTest::mouseClick(w->btExcluirDivid, Qt::LeftButton);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    EXPECT_EQ(w->cdsAtividadeFiscal->rowCount(), 0);
    w->meCNPJCPF->setText("11444777000242");
    digita(w->edRazaoSoc, "BETA SA");
    w->acGravarExecute();
    EXPECT_EQ(valor(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}).toString(), "BETA SA");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 3);

    // With yearly rows the delete is refused (no orphans) and the partner
    // stays, also after the next save; without them the party goes with its rows.
    exec(c(), "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, "
              "DEA_FUNCATIVOSINI, DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, "
              "DEA_VLRCAPITALSOCIAL) VALUES (:P1, 2025, 0, 0, 0, 0, 0, 0, 0, 0)", {NOVO});
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    EXPECT_EQ(p->shown.last().kind, "warning");
    EXPECT_EQ(p->last(), msgCad::TemDeclaracaoAnual);
    w->acAlterarExecute();
    w->acGravarExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 1);
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    w->acExcluirExecute();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {NOVO}), 0);
}

TEST_P(TipoCadastroJanela, NumberBoxFollowsThePersonTypeChecksItsDigitsAndFindsAnExistingParty) {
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
    digita(w->meCNPJCPF, "52998224700");
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(p->last(), "CPF inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")).isEmpty());

    w->cbTipoPes->setCurrentIndex(0);
    p->answers = {PromptAnswer::Yes};
    digita(w->meCNPJCPF, "11444777000199");
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(QApplication::focusWidget(), w->meCNPJCPF);
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), "11444777000199");

    // A number already registered shows that party; its length picks the type.
    p->clear();
    digita(w->meCNPJCPF, esquema::TOMADOR);
    w->edRazaoSoc->setFocus();
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w->edRazaoSoc->text(), "FULANO");
    EXPECT_EQ(w->lbCNPJCPF->text(), "CPF:");
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), esquema::TOMADOR);

    // While the party is changed its number takes nothing; once the edit is
    // dropped a new valid number starts a new record on a clear screen.
    w->acAlterarExecute();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    EXPECT_TRUE(w->meCNPJCPF->isReadOnly());
    w->acCancelarExecute();
    EXPECT_FALSE(w->meCNPJCPF->isReadOnly());
    w->cbTipoPes->setCurrentIndex(0);
    p->clear();
    digita(w->meCNPJCPF, NOVO);
    w->edRazaoSoc->setFocus();
    EXPECT_EQ(p->texts(), QStringList());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_TRUE(w->edRazaoSoc->text().isEmpty());
    EXPECT_EQ(w->lbCNPJCPF->text(), "CNPJ:");
    EXPECT_EQ(w->meCNPJCPF->text().remove(QRegularExpression("[^0-9]")), NOVO);
}

TEST_P(TipoCadastroJanela, AnEditedPartyKeepsWhatWasTypedUntilTheUserDropsIt) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    mostra(w, esquema::CONTRIB);
    digita(w->edNomeFant, "ACME");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    digita(w->edInscMun, "123");

    // Passing through its own number box keeps the edit; F5 from there saves it.
    sai(w->meCNPJCPF, w->edRazaoSoc);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    EXPECT_EQ(w->edNomeFant->text(), "ACME");
    salva(w);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(valor(c(), "SELECT CAD_NOMEFANTASIA FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {esquema::CONTRIB}).toString(),
              "ACME");

    // Another number cannot be typed while editing: the edit stays on this party.
    digita(w->edNomeFant, "ACME 2");
    p->clear();
    QTest::mouseClick(w->meCNPJCPF, Qt::LeftButton);
    w->meCNPJCPF->selectAll();
    QTest::keyClicks(w->meCNPJCPF, NOVO);
    sai(w->meCNPJCPF, w->edRazaoSoc);
    EXPECT_EQ(p->texts(), QStringList());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    EXPECT_EQ(w->edNomeFant->text(), "ACME 2");
    EXPECT_EQ(digitos(w->meCNPJCPF), esquema::CONTRIB);

    // Closing with "Sim" when a save check refuses: the window stays, on the field to mend, with the edit.
    w->edRazaoSoc->setFocus();
    w->edRazaoSoc->selectAll();
    QTest::keyClick(w->edRazaoSoc, Qt::Key_Backspace);
    p->clear();
    p->answers = {PromptAnswer::Yes};
    EXPECT_FALSE(w->close());
    QApplication::processEvents();
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(p->texts().size(), 2) << p->texts().join("|").toStdString();   // the question, the check's message
    EXPECT_EQ(w->edNomeFant->text(), "ACME 2");
    EXPECT_EQ(QApplication::focusWidget(), w->edRazaoSoc);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    EXPECT_EQ(valor(c(), "SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {esquema::CONTRIB}).toString(),
              "ACME SERVICOS");
}

TEST_P(TipoCadastroJanela, ATypeChosenFromTheListIsSavedAndStaysThroughALaterSave) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    mostra(w, esquema::TOMADOR);
    ASSERT_EQ(w->cbTipoCad->currentIndex(), 0);   // EIM

    // A choice with the mouse edits the party like a key does.
    w->cbTipoCad->setCurrentIndex(1);
    emit w->cbTipoCad->activated(1);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    digita(w->edInscMun, "123");
    salva(w);
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    const auto tipo = [&] {
        return valor(c(), "SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = :P1", {esquema::TOMADOR})
            .toString()
            .trimmed();
    };
    EXPECT_EQ(tipo(), "EMC");

    // A second save that adds an activity keeps the type.
    escolhas = {"0107"};
    w->btInserirAtivid->click();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    salva(w);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(tipo(), "EMC");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {esquema::TOMADOR}), 1);
    EXPECT_EQ(w->cbTipoCad->currentIndex(), 1);
}

TEST_P(TipoCadastroJanela, CityCodeMiscellaneousClientsAndForeignParties) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovoExecute();
    w->cbTipoCad->setCurrentIndex(1);   // EMC
    digita(w->meCNPJCPF, "99999999999");
    sai(w->meCNPJCPF, w->edRazaoSoc);
    EXPECT_EQ(p->last(), "Tipo Cadastro inválido para contribuinte Cliente Diversos.");
    EXPECT_EQ(QApplication::focusWidget(), w->meCNPJCPF);
    w->cbTipoCad->setCurrentIndex(0);   // EIM: accepted, its check digits never tested
    p->clear();
    sai(w->meCNPJCPF, w->edRazaoSoc);
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);

    // The city follows the code on leaving the box; an unknown code is refused.
    digita(w->ceCodIBGE, "04106902");
    sai(w->ceCodIBGE, w->edCidade);
    EXPECT_EQ(w->edCidade->text(), "CURITIBA");
    EXPECT_TRUE(w->edCidade->isReadOnly());
    digita(w->ceCodIBGE, "77");
    sai(w->ceCodIBGE, w->edCidade);
    EXPECT_EQ(p->last(), "Municipio não cadastrado!");
    EXPECT_EQ(QApplication::focusWidget(), w->ceCodIBGE);
    EXPECT_TRUE(w->edCidade->text().isEmpty());

    // A foreign party of another municipality: code "0", its city typed by hand.
    w->acCancelarExecute();
    w->acNovoExecute();
    w->cbTipoCad->setCurrentIndex(2);   // EFM
    w->cbTipoPes->setCurrentIndex(2);
    digita(w->meCNPJCPF, "123456789");
    sai(w->meCNPJCPF, w->edRazaoSoc);
    EXPECT_EQ(w->lbCNPJCPF->text(), "DUNS NUMBER:");
    digita(w->edRazaoSoc, "ACME INC");
    p->clear();
    digita(w->ceCodIBGE, "0");
    sai(w->ceCodIBGE, w->edCidade);
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_FALSE(w->edCidade->isReadOnly());
    digita(w->edCidade, "NEW YORK");
    // Foreign with a type of the municipality is refused.
    w->cbTipoCad->setCurrentIndex(0);
    salva(w);
    EXPECT_EQ(p->last(), "Tipo Exterior somente permitido para Empresas de Fora do Municipio.");
    w->cbTipoCad->setCurrentIndex(2);
    salva(w);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = '123456789' AND CAD_CODIBGE = 0 "
                         "AND CAD_CIDADE = 'NEW YORK' AND CAD_TIPOCADASTRO = 'EFM'"), 1)
        << p->texts().join("|").toStdString();

    // The search button picks the city and turns a shown record into an edit.
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    escolhas = {"4106902"};
    QTest::mouseClick(w->btCodIBGE, Qt::LeftButton);
    EXPECT_EQ(procurados, QStringList({"CIDADE"}));
    EXPECT_EQ(w->ceCodIBGE->text(), "4106902");
    EXPECT_EQ(w->edCidade->text(), "CURITIBA");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    w->acCancelarExecute();   // a cancelled search changes nothing
    QTest::mouseClick(w->btCodIBGE, Qt::LeftButton);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w->edCidade->text(), "NEW YORK");

    // Its municipality code may also be left empty.
    w->acNovoExecute();
    w->cbTipoCad->setCurrentIndex(2);
    w->cbTipoPes->setCurrentIndex(2);
    digita(w->meCNPJCPF, "987654321");
    digita(w->edRazaoSoc, "BETA INC");
    salva(w);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = '987654321' AND CAD_CODIBGE = 0"), 1)
        << p->texts().join("|").toStdString();
}

// An empty form names no state; the city chosen by its code gives it. On a
// 1366x768 screen the activity buttons are in sight, and Insert and Delete
// in the grid do what they do.
TEST_P(TipoCadastroJanela, TheStateComesFromTheCityAndTheActivityButtonsAndKeysAreAtHand) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    area->resize(1366, 768 - 120);   // the work area under the main window's bars
    area->activeSubWindow()->showMaximized();
    QApplication::setActiveWindow(area.get());
    QApplication::processEvents();
    EXPECT_EQ(w->cbbUF->currentText(), "");
    w->acNovoExecute();
    EXPECT_EQ(w->cbbUF->currentText(), "");
    w->cbTipoPes->setCurrentIndex(0);
    digita(w->meCNPJCPF, NOVO);
    sai(w->meCNPJCPF, w->edRazaoSoc);
    digita(w->ceCodIBGE, "4106902");
    sai(w->ceCodIBGE, w->edCidade);
    EXPECT_EQ(w->edCidade->text(), "CURITIBA");
    EXPECT_EQ(w->cbbUF->currentText(), "PR");

    w->PageControl1->setCurrentIndex(w->PageControl1->indexOf(w->wwDBGrid1->parentWidget()));
    QApplication::processEvents();
    for (QWidget *b : {static_cast<QWidget *>(w->btInserirAtivid), static_cast<QWidget *>(w->btExcluirDivid)})
        EXPECT_FALSE(b->visibleRegion().isEmpty()) << b->objectName().toStdString();
    w->wwDBGrid1->setFocus();
    escolhas = {"0107"};
    QTest::keyClick(w->wwDBGrid1, Qt::Key_Insert);
    EXPECT_EQ(procurados, QStringList({"CNAE"}));
    ASSERT_EQ(w->cdsAtividadeFiscal->Visiveis(), 1);
    w->wwDBGrid1->setCurrentIndex(w->wwDBGrid1->model()->index(0, 1));
    QTest::keyClick(w->wwDBGrid1, Qt::Key_Delete);
    EXPECT_EQ(w->cdsAtividadeFiscal->Visiveis(), 0);
}

TEST_P(TipoCadastroJanela, PartnerTabFollowsTheRegisterTypeAndTheTypeListTheSetting) {
    QTemporaryDir cfg;
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", cfg.path().toUtf8());
    struct Restaura {
        QByteArray v;
        ~Restaura() { v.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", v); }
    } restaura{antes};
    auto itens = [](QComboBox *c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    };

    // No setting: the default three, also with a company row.
    exec(c(), "INSERT INTO EMPRESA (EMP_CODIGO, EMP_RAZAOSOC, EMP_FANTASIA, EMP_LOGRADOURO, EMP_BAIRRO, EMP_CIDADE,"
              " EMP_CEP, EMP_CGC, UF_SIGLA) VALUES (1, 'PREFEITURA', 'P', 'R', 'B', 'C', '80000000', :P1, 'PR')",
         {esquema::CONTRIB});
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(itens(w->cbTipoCad), QStringList({"EIM Empresa do Município", "EMC Empresa do Município (Cliente)",
                                                "EFM Empresa Fora do Município"}));
    const int aba = w->PageControl1->indexOf(w->tbSocio);
    EXPECT_TRUE(w->PageControl1->isTabVisible(aba));
    for (int i : {2, 1, 2, 0}) {
        w->cbTipoCad->setCurrentIndex(i);
        emit w->cbTipoCad->activated(i);
        EXPECT_EQ(w->PageControl1->isTabVisible(aba), i != 2) << i;
    }
    // Leaving the home page of a party of the municipality goes on to its partner.
    w->cbTipoCad->setCurrentIndex(0);
    sai(w->edHP, w->edFone);
    QApplication::processEvents();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tbSocio);
    EXPECT_EQ(QApplication::focusWidget(), w->dbResponsavel);
    // The choices started a record; once it is dropped (F6), "Novo" (F2)
    // starts on the first page at the type list, a natural person.
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tbPrincipal);
    EXPECT_EQ(QApplication::focusWidget(), w->cbTipoCad);
    EXPECT_EQ(w->cbTipoCad->currentIndex(), 0);
    EXPECT_EQ(w->cbTipoPes->currentText(), "Física");

    // A shown party: visible for EIM and EMC, hidden for EFM.
    exec(c(), "UPDATE CADASTRO SET CAD_TIPOCADASTRO = 'EFM' WHERE CAD_CNPJCPF = :P1", {esquema::TOMADOR});
    for (const auto &[num, visivel] : {std::pair{esquema::CONTRIB, true}, std::pair{esquema::TOMADOR, false}}) {
        w->acNovoExecute();
        w->cbTipoPes->setCurrentIndex(num.size() > 11 ? 0 : 1);
        digita(w->meCNPJCPF, num);
        sai(w->meCNPJCPF, w->edRazaoSoc);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
        EXPECT_EQ(w->PageControl1->isTabVisible(aba), visivel) << num.toStdString();
        EXPECT_EQ(w->cbTipoCad->currentIndex(), visivel ? 1 : 2);   // EMC, EFM
    }
    area.reset();

    // The organisation's CNPJ in the settings (typed with its punctuation) gives the second list.
    TRegistroWin r;
    r.GravaRegistro(ConfigCadastro::Chave, ConfigCadastro::CNPJOrganizacao, "11.222.333/0001-81");
    r.GravaRegistro(ConfigCadastro::Chave, ConfigCadastro::Municipio, "CURITIBA");
    w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(itens(w->cbTipoCad), QStringList({"EMC Declarante", "EIM Cliente/Fornecedor de CURITIBA",
                                                "EFM Cliente/Fornecedor de Outro Município"}));
    w->cbTipoCad->setCurrentIndex(2);
    emit w->cbTipoCad->activated(2);
    EXPECT_FALSE(w->PageControl1->isTabVisible(aba));
}

// A click into the pre-filled city code selects it: the code typed
// replaces the one there instead of being appended to it.
TEST_P(TipoCadastroJanela, AClickIntoTheCityCodeSelectsItSoTypingReplacesIt) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovoExecute();
    w->ceCodIBGE->setText("4106902");
    w->edCidade->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    QTest::mouseClick(w->ceCodIBGE, Qt::LeftButton, {}, QPoint(w->ceCodIBGE->width() - 4, w->ceCodIBGE->height() / 2));
    ASSERT_TRUE(w->ceCodIBGE->hasFocus());
    QTest::keyClicks(w->ceCodIBGE, "3550308");
    EXPECT_EQ(w->ceCodIBGE->text(), "3550308");
}

TEST_P(TipoCadastroJanela, KeyFiltersKeepDigitsWhereTheyBelong) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovoExecute();
    const struct {
        QLineEdit *e;
        const char *digitado, *fica;
    } casos[] = {{w->edNum, "12a-b 3", "12 3"}, {w->DBEdit6, "7x8", "78"}, {w->ceCodIBGE, "41 06-90.2", "4106902"}};
    for (const auto &k : casos) {
        w->PageControl1->setCurrentWidget(k.e == w->DBEdit6 ? w->tbSocio : w->tbPrincipal);
        k.e->clear();
        k.e->setFocus();
        QTest::keyClicks(k.e, k.digitado);
        EXPECT_EQ(k.e->text(), k.fica) << k.e->objectName().toStdString();
    }
    // With Ctrl held the street number takes any key (clipboard and the like).
    w->edNum->setText("12");
    w->edNum->setFocus();
    w->edNum->deselect();
    QTest::keyClick(w->edNum, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->edNum->selectedText(), "12");
    // Delete and Ctrl+A work in the city code.
    w->ceCodIBGE->setText("4106902");
    w->ceCodIBGE->setFocus();
    w->ceCodIBGE->setCursorPosition(0);
    QTest::keyClick(w->ceCodIBGE, Qt::Key_Delete);
    EXPECT_EQ(w->ceCodIBGE->text(), "106902");
    QTest::keyClick(w->ceCodIBGE, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->ceCodIBGE->selectedText(), "106902");
    // Phone boxes refuse letters and take a mobile's nine digits.
    for (QLineEdit *e : {w->edFone, w->edFax}) {
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, "(041) 99x988-77665");   // the thirteenth digit is refused too
        EXPECT_EQ(digitos(e), "041999887766") << e->objectName().toStdString();
        EXPECT_FALSE(e->text().contains('x'));
    }
    // Tab follows the screen: the phones come before the home page, which leads on to the partner.
    QWidget *f = w->cbbUF;
    QStringList ordem;
    for (int i = 0; i < 4; ++i) {
        do f = f->nextInFocusChain();
        while (!(f->focusPolicy() & Qt::TabFocus) || !f->isVisibleTo(w) || f->focusProxy());
        ordem << f->objectName();
    }
    EXPECT_EQ(ordem, QStringList({"edFone", "edFax", "edEmail", "edHP"}));
    EXPECT_FALSE(w->edCidade->focusPolicy() & Qt::TabFocus);   // read-only until a foreign code
    // A state is chosen from the list, not by typing.
    w->cbbUF->setCurrentIndex(0);
    w->cbbUF->setFocus();
    QTest::keyClicks(w->cbbUF, "S");
    EXPECT_EQ(w->cbbUF->currentText(), "PR");
}

// Tab from the city code goes on to the next box, not to its search button
// "...": the postal code typed next lands whole.
TEST_P(TipoCadastroJanela, TabFromTheCityCodeLandsTheNextDigitsInABox) {
    auto *w = abre();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    w->acNovoExecute();
    w->ceCodIBGE->setFocus();
    QTest::keyClicks(w->ceCodIBGE, "4106902");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->edCEP) << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), "80010000");
    EXPECT_EQ(digitos(w->edCEP), "80010000");
    EXPECT_EQ(w->edCidade->text(), "CURITIBA");
    EXPECT_FALSE(w->btCodIBGE->focusPolicy() & Qt::TabFocus);
}

INSTANTIATE_TEST_SUITE_P(Bancos, TipoCadastroJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
