#include "tipocadastrowindow.h"
#include "documents/tipocadastrobd.h"
#include "foundation/excecao.h"
#include "foundation/prompt.h"
#include "foundation/rotinas.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/detalhe.h"
#include "shell/ui/tagscomponentes.h"
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QLineEdit *edit(QWidget *pai, const char *nome, int max) {
    auto *e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    if (max > 0) e->setMaxLength(max);
    return e;
}
QComboBox *lista(QWidget *pai, const char *nome, const QStringList &legendas, const QStringList &valores) {
    auto *c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    c->addItems(legendas);
    c->setProperty("valores", valores);
    return c;
}
// The stored masks are "body;keep literals;blank"; the box keeps digits only.
QString mascaraQt(const QString &mascara) {
    QString corpo = mascara.section(QLatin1Char(';'), 0, 0);
    corpo.replace(QLatin1Char('#'), QLatin1Char('9'));
    return corpo + QStringLiteral("; ");
}
} // namespace

TfrmTemplateTipoCadastro::TfrmTemplateTipoCadastro(QWidget *parent) : TfrmTemplateCadastroCS(parent) {
    setObjectName(QStringLiteral("TfrmTemplateTipoCadastro"));
    setWindowTitle(QStringLiteral("Cadastro único"));
    PageControl1->setTabText(PageControl1->indexOf(tbPrincipal), QStringLiteral("Dados"));

    // Tab "Dados".
    auto *v = new QVBoxLayout(tbPrincipal);
    auto *f = new QFormLayout;
    v->addLayout(f);
    QStringList legendas, valores;
    for (const TItemTipoCadastro &t : ListaTiposCadastro(QString(), QString())) {
        legendas << t.legenda;
        valores << t.valor;
    }
    cbTipoCad = lista(tbPrincipal, "cbTipoCad", legendas, valores);
    cbTipoPes = lista(tbPrincipal, "cbTipoPes", {QStringLiteral("Jurídica"), QStringLiteral("Física"),
                                                 QStringLiteral("Exterior")}, {"J", "F", "E"});
    Tags::SetTag(cbTipoPes, Tags::NuncaLimpa);
    meCNPJCPF = edit(tbPrincipal, "meCNPJCPF", 14);
    edRazaoSoc = edit(tbPrincipal, "edRazaoSoc", 100);
    edNomeFant = edit(tbPrincipal, "edNomeFant", 100);
    edInscMun = edit(tbPrincipal, "edInscMun", 20);
    f->addRow(QStringLiteral("Tipo cadastro:"), cbTipoCad);
    f->addRow(QStringLiteral("Tipo pessoa"), cbTipoPes);
    lbCNPJCPF = new QLabel(QStringLiteral("CNPJ/CPF:"), tbPrincipal);
    lbCNPJCPF->setObjectName(QStringLiteral("lbCNPJCPF"));
    f->addRow(lbCNPJCPF, meCNPJCPF);
    f->addRow(QStringLiteral("Razão social:"), edRazaoSoc);
    f->addRow(QStringLiteral("Nome fantasia:"), edNomeFant);
    f->addRow(QStringLiteral("Inscrição municipal:"), edInscMun);

    auto *gEnd = new QGroupBox(QStringLiteral(" Endereço "), tbPrincipal);
    auto *fe = new QFormLayout(gEnd);
    edEnd = edit(gEnd, "edEnd", 100);
    edNum = edit(gEnd, "edNum", 8);
    edComp = edit(gEnd, "edComp", 50);
    edBai = edit(gEnd, "edBai", 70);
    ceCodIBGE = edit(gEnd, "ceCodIBGE", 20);
    edCidade = edit(gEnd, "edCidade", 100);
    edCidade->setReadOnly(true);
    edCEP = edit(gEnd, "edCEP", 0);
    edCEP->setInputMask(QStringLiteral("00000-000;_"));
    cbbUF = new QComboBox(gEnd);
    cbbUF->setObjectName(QStringLiteral("cbbUF"));
    fe->addRow(QStringLiteral("Logradouro:"), edEnd);
    fe->addRow(QStringLiteral("Nº:"), edNum);
    fe->addRow(QStringLiteral("Complemento:"), edComp);
    fe->addRow(QStringLiteral("Bairro:"), edBai);
    fe->addRow(QStringLiteral("Cód. município:"), ceCodIBGE);
    fe->addRow(QStringLiteral("Cidade:"), edCidade);
    fe->addRow(QStringLiteral("CEP:"), edCEP);
    fe->addRow(QStringLiteral("UF:"), cbbUF);
    v->addWidget(gEnd);

    auto *gCont = new QGroupBox(QStringLiteral(" Contato "), tbPrincipal);
    auto *fc = new QFormLayout(gCont);
    edEmail = edit(gCont, "edEmail", 100);
    edHP = edit(gCont, "edHP", 100);
    edFone = edit(gCont, "edFone", 20);
    edFax = edit(gCont, "edFax", 20);
    fc->addRow(QStringLiteral("Email:"), edEmail);
    fc->addRow(QStringLiteral("Home page:"), edHP);
    fc->addRow(QStringLiteral("Fone:"), edFone);
    fc->addRow(QStringLiteral("Fax:"), edFax);
    v->addWidget(gCont);

    Tags::SetObrigatorio(cbTipoCad, QStringLiteral("Tipo cadastro"));
    Tags::SetObrigatorio(meCNPJCPF, QStringLiteral("CNPJ/CPF"));
    Tags::SetObrigatorio(edRazaoSoc, QStringLiteral("Razão social"));
    Tags::SetObrigatorio(ceCodIBGE, QStringLiteral("Cód. município"));

    Vincula(meCNPJCPF, "CAD_CNPJCPF");
    Vincula(cbTipoCad, "CAD_TIPOCADASTRO");
    Vincula(edRazaoSoc, "CAD_RAZSOCIAL");
    Vincula(edNomeFant, "CAD_NOMEFANTASIA");
    Vincula(edInscMun, "CAD_INSCMUNICIPAL");
    Vincula(edEnd, "CAD_LOGRADOURO");
    Vincula(edNum, "CAD_NUMERO");
    Vincula(edComp, "CAD_COMPLEMENTO");
    Vincula(edBai, "CAD_BAIRRO");
    Vincula(ceCodIBGE, "CAD_CODIBGE");
    Vincula(edCidade, "CAD_CIDADE");
    Vincula(edCEP, "CAD_CEP");
    Vincula(cbbUF, "CAD_UF");
    Vincula(edFone, "CAD_FONE");
    Vincula(edFax, "CAD_FAX");
    Vincula(edEmail, "CAD_EMAIL");
    Vincula(edHP, "CAD_HOMEPAGE");

    // Tab "Dados do sócio".
    auto *tbSocio = new QWidget;
    tbSocio->setObjectName(QStringLiteral("tbSocio"));
    auto *vs = new QVBoxLayout(tbSocio);
    gridSocio = new QTableView(tbSocio);
    gridSocio->setObjectName(QStringLiteral("gridSocio"));
    btInserirSocio = new QPushButton(QStringLiteral("Inserir"), tbSocio);
    vs->addWidget(gridSocio);
    vs->addWidget(btInserirSocio);
    Tags::SetTag(gridSocio, Tags::Habilita);
    PageControl1->addTab(tbSocio, QStringLiteral("Dados do sócio"));

    // Tab "Atividade fiscal".
    auto *tbAtiv = new QWidget;
    tbAtiv->setObjectName(QStringLiteral("tbAtividade"));
    auto *va = new QVBoxLayout(tbAtiv);
    wwDBGrid1 = new QTableView(tbAtiv);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    auto *botoes = new QHBoxLayout;
    btInserirAtivid = new QPushButton(QStringLiteral("Inserir"), tbAtiv);
    btExcluirDivid = new QPushButton(QStringLiteral("Excluir"), tbAtiv);
    botoes->addWidget(btInserirAtivid);
    botoes->addWidget(btExcluirDivid);
    va->addWidget(wwDBGrid1);
    va->addLayout(botoes);
    Tags::SetTag(wwDBGrid1, Tags::Habilita);
    PageControl1->addTab(tbAtiv, QStringLiteral("Atividade fiscal"));

    cdsSocio = AdicionaDetalhe(gridSocio, QStringLiteral("CADASTROCOMP"),
                               {"CAD_CNPJCPF", "CAC_SOCRESPONSAVEL", "CAC_CNPJCPFSOCIORESP", "CAC_LOGRADOUROSOC",
                                "CAD_NUMEROSOC", "CAC_COMPLEMENTOSOC", "CAC_BAIRROSOC", "CAC_CIDADESOC", "CAC_UFSOC",
                                "CAC_CEPSOCIO"},
                               {"CNPJ/CPF", "Responsável:", "CNPJ/CPF responsável:", "Logradouro:", "Número:",
                                "Complemento:", "Bairro:", "Cidade:", "UF:", "CEP:"});
    gridSocio->hideColumn(0);
    cdsAtividadeFiscal = AdicionaDetalhe(wwDBGrid1, QStringLiteral("CADATIVIDADE"),
                                         {"CAD_CNPJCPF", "CNE_CODIGO", "CNE_PRINCIPAL"},
                                         {"CNPJ/CPF", "Código atividade", "Principal"});
    wwDBGrid1->hideColumn(0);

    connect(btExcluirDivid, &QPushButton::clicked, this, [this] { DetalheExcluirTela(wwDBGrid1); });

    connect(cbTipoPes, &QComboBox::currentIndexChanged, this, [this] { mascaraNumero(); });
    meCNPJCPF->installEventFilter(this);

    Inicializa(std::make_unique<TTipoCadBD>());
    cbTipoPes->setCurrentIndex(1);
    mascaraNumero();
}

void TfrmTemplateTipoCadastro::showEvent(QShowEvent *e) {
    TfrmTemplateCadastroCS::showEvent(e);
    if (cbbUF->count() == 0)
        PreencheComboBoxValue(cbbUF, QStringLiteral("UF"), QStringLiteral("UF_SIGLA"), QStringLiteral("UF_SIGLA"),
                              QStringLiteral("1"), 1, QString(), true, FTemplateBD()->Database());
}

bool TfrmTemplateTipoCadastro::eventFilter(QObject *o, QEvent *e) {
    if (o == meCNPJCPF && e->type() == QEvent::FocusOut) {
        try {
            meCNPJCPFExit();
        } catch (const EAbort &) {
        }
    }
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

void TfrmTemplateTipoCadastro::DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) {
    // The mask must fit the number before the number goes in.
    if (editor == meCNPJCPF) setPessoa(TipoPessoa(valor.toString().trimmed().size()));
    TfrmTemplateCadastroCS::DefineValorEditor(editor, coluna, valor);
}

QString TfrmTemplateTipoCadastro::numero() const { return SoNumero(meCNPJCPF->text()); }

void TfrmTemplateTipoCadastro::setPessoa(TTipoPessoa t) {
    cbTipoPes->setCurrentIndex(t == TTipoPessoa::Juridica ? 0 : t == TTipoPessoa::Exterior ? 2 : 1);
    mascaraNumero();
}

void TfrmTemplateTipoCadastro::mascaraNumero() {
    const QString m = mascaraQt(MascaraNumero(pessoa()));
    if (meCNPJCPF->inputMask() != m) meCNPJCPF->setInputMask(m);
    lbCNPJCPF->setText(RotuloNumero(pessoa()));
}

void TfrmTemplateTipoCadastro::meCNPJCPFExit() {
    const TTipoAcao estado = Controle().FTipoAcao();
    const QString num = numero();
    if (num.isEmpty() || (estado != ta_Inserindo && estado != ta_Alterando)) return;
    const int tipo = cbTipoCad->currentIndex();
    const QString valorTipo = ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString();
    auto *bd = static_cast<TTipoCadBD *>(FTemplateBD());
    bd->FLista.Clear();
    const bool existe = num.size() <= 14 && bd->Consultar(QStringLiteral("CAD_CNPJCPF"), num);
    switch (AvaliaNumeroCadastro(num, valorTipo, pessoa(), existe, EhClienteDiverso(num, bd->Database()))) {
    case TSaidaNumero::Existente:
        Controle().BuscarRegistros(bd->FIndex);
        bd->Cadastro(bd->FIndex)->SetFStatus(ta_Consultando);
        Controle().SetFTipoAcao(ta_Consultando);
        meCNPJCPF->setFocus();
        return;
    case TSaidaNumero::ClienteDiversoEMC:
        prompt().information(msgCad::ClienteDiverso);
        meCNPJCPF->setFocus();
        return;
    case TSaidaNumero::CPFInvalido:
    case TSaidaNumero::CNPJInvalido:
        if (prompt().yesNo(pessoa() == TTipoPessoa::Fisica ? msgCad::CPFInvalido : msgCad::CNPJInvalido))
            meCNPJCPF->setFocus();
        else
            meCNPJCPF->clear();
        return;
    case TSaidaNumero::Novo:
        if (estado != ta_Inserindo) {
            LimpaTela();
            Controle().SetFTipoAcao(ta_Inserindo);
            Controle().SetFIndexDado(-1);
        }
        setPessoa(TipoPessoa(num.size()));
        meCNPJCPF->setText(num);
        cbTipoCad->setCurrentIndex(tipo);
        // Rows typed for this very number stay: leaving the box again must not lose them.
        for (TDetalheDataset *d : {cdsSocio, cdsAtividadeFiscal}) {
            bool outro = estado != ta_Inserindo;
            for (int i = 0; i < d->rowCount() && !outro; ++i)
                outro = d->Valor(i, QStringLiteral("CAD_CNPJCPF")).toString().trimmed() != num;
            if (outro) d->Limpa();
        }
        return;
    }
}

TTipoPessoa TfrmTemplateTipoCadastro::pessoa() const {
    switch (cbTipoPes->currentIndex()) {
    case 0: return TTipoPessoa::Juridica;
    case 2: return TTipoPessoa::Exterior;
    default: return TTipoPessoa::Fisica;
    }
}

void TfrmTemplateTipoCadastro::InserirSocio(const QVariantMap &valores) {
    QVariantMap v = valores;
    v.insert(QStringLiteral("CAD_CNPJCPF"), numero());
    cdsSocio->Adiciona(v);
}

void TfrmTemplateTipoCadastro::InserirAtividade(const QString &codigo) {
    if (numero().isEmpty()) return;
    int visiveis = 0;
    for (int i = 0; i < cdsAtividadeFiscal->rowCount(); ++i) {
        if (cdsAtividadeFiscal->Valor(i, QStringLiteral("CNE_CODIGO")).toString().trimmed() == codigo) {
            prompt().information(QStringLiteral("CNAE já Existe!"));
            return;
        }
        ++visiveis;
    }
    cdsAtividadeFiscal->Adiciona({{QStringLiteral("CAD_CNPJCPF"), numero()},
                                  {QStringLiteral("CNE_CODIGO"), codigo},
                                  {QStringLiteral("CNE_PRINCIPAL"), visiveis == 0 ? "S" : "N"}});
}

void TfrmTemplateTipoCadastro::antesDeGravar() {
    TTelaCadastro t;
    t.tipo = ValorEditor(cbTipoCad, QStringLiteral("CAD_TIPOCADASTRO")).toString();
    t.numero = numero();
    t.razaoSocial = edRazaoSoc->text();
    for (int i = 0; i < cdsAtividadeFiscal->rowCount(); ++i)
        if (cdsAtividadeFiscal->Valor(i, QStringLiteral("CNE_PRINCIPAL")).toString() == "S") ++t.atividadesPrincipais;
    t.email = edEmail->text();
    t.codIBGE = ceCodIBGE->text();
    t.pessoa = pessoa();
    t.inscMunicipal = edInscMun->text();
    if (const auto falha = VerificaGravacaoCadastro(t, FTemplateBD()->Database())) {
        if (falha->tipo == TTipoMensagem::Informacao) prompt().information(falha->mensagem);
        else prompt().warning(falha->mensagem);
        if (falha->foco == TFocoCad::Atividades) PageControl1->setCurrentIndex(2);
        throw EAbort();
    }
}

void TfrmTemplateTipoCadastro::ExcluirRegistroDetalhe() {
    // The partner and activity rows go with the party; a party with yearly
    // rows is refused (they would be orphans) and stays as it was.
    auto *bd = static_cast<TTipoCadBD *>(FTemplateBD());
    const int i = Controle().FIndexDado();
    if (i < 0 || i >= bd->FLista.Count()) return;
    TCAD_DADOS *cad = bd->Cadastro(i);
    if (const auto motivo = VerificaExclusaoCadastro(cad->CAD_CNPJCPF().trimmed(), bd->Database())) {
        cad->SetFStatus(ta_Consultando);
        prompt().warning(*motivo);
        throw EAbort();
    }
    for (TDadosList *l : {&cad->Socios(), &cad->Atividades()})
        for (int j = 0; j < l->Count(); ++j) l->GetObject(j)->SetFStatus(ta_Excluindo);
}
