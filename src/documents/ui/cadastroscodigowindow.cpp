#include "cadastroscodigowindow.h"
#include "nfemitidaswindow.h"
#include "documents/cadastroscodigobd.h"
#include "foundation/formats.h"
#include "foundation/proximachave.h"
#include "shell/ui/registrojanelas.h"
#include "tipocadastrowindow.h"
#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
struct TCampoTela { const char *coluna, *nome, *rotulo; int tamanho; };
// The controls of each register: column, component name, label, size.
QList<TCampoTela> camposDe(const QString &classe) {
    if (classe == "TfrmCadCidade") return {{"CID_CODIGO", "cboCodCidade", "Código:", 0}, {"CID_DESCRICAO", "edtDescCidade", "Descrição:", 100}, {"UF_SIGLA", "ceSiglaUF", "UF:", 2}};
    if (classe == "TfrmCadUF") return {{"UF_SIGLA", "edSigla", "Sigla:", 2}, {"UF_NOME", "edNome", "Nome Estado:", 40}};
    if (classe == "TfrmCadCNAE") return {{"CNE_CODIGO", "ceCodigo", "Código", 20}, {"CNE_DESCRICAO", "edDescricao", "Descrição", 250}, {"CNE_ALIQUOTA", "ceAliquota", "Alíquota", 0}};
    if (classe == "TfrmCadCodigoPrestacaoServico") return {{"FPS_CODIGO", "edCodigo", "Código", 0}, {"FPS_DESCRICAO", "edDescricao", "Descrição", 200}};
    if (classe == "TfrmCadSituacaoTributaria") return {{"CST_CODIGO", "edCodigo", "Código", 0}, {"CST_DESCRICAO", "edtDescSitTrib", "Descrição", 200}};
    if (classe == "TfrmPlanoConta") return {{"PBC_CONTA", "edCodigo", "Conta", 20}, {"PBC_CODREDUZIDO", "edCodRed", "Código Reduzido", 20}, {"PBC_DESCRICAOBC", "mmDescBanco", "Descrição Banco", 200}};
    return {{"CTD_NOME", "edNome", "Nome:", 60}, {"CTD_APELIDO", "edApelido", "Apelido:", 40}, {"CTD_CODIGOCRC", "edCRC", "CRC:", 20},
            {"CTD_CNPJCPF", "medCnpjCpf", "CNPJ/CPF:", 14}, {"CTD_TIPOPESSOA", "rbTipoPessoa", "Tipo pessoa:", 1},
            {"CTD_LOGRADOURO", "edtLogradouro", "Logradouro:", 60}, {"CTD_NUMERO", "edNumero", "Número:", 10},
            {"CTD_COMPLEMENTO", "edComplemento", "Complemento:", 30}, {"CTD_BAIRRO", "edtBairro", "Bairro:", 40},
            {"CTD_CIDADE", "edtCidade", "Cidade:", 40}, {"CTD_CEP", "edtCep", "CEP:", 8}, {"CTD_UF", "edtUF", "UF:", 2},
            {"CTD_TELEFONE", "edtTelefone", "Telefone:", 15}, {"CTD_FAX", "edtFax", "Fax:", 15}, {"CTD_EMAIL", "edMail", "Email:", 50}};
}

std::unique_ptr<TTemplateBD> novoBD(const QString &tabela) {
    if (tabela == "CIDADE") return std::make_unique<TCidadeBD>();
    if (tabela == "UF") return std::make_unique<TUFBD>();
    if (tabela == "CNAE") return std::make_unique<TCNAEBD>();
    if (tabela == "CODFISCALSERVICOS") return std::make_unique<TPrestServBD>();
    if (tabela == "SITUACAOTRIB") return std::make_unique<TSitTribBD>();
    if (tabela == "PLANOCTABC") return std::make_unique<TPlanoContaBD>();
    return std::make_unique<TContadorBD>();
}
} // namespace

TfrmCadastroCodigo::TfrmCadastroCodigo(const TDefRegistroCodigo &def, QWidget *parent) : QWidget(parent) {
    setObjectName(def.classe.mid(1));
    setWindowTitle(def.legenda);
    m_bd = novoBD(def.tabela);
    m_controle = std::make_unique<TCadastroCodigoControle>(*m_bd, def);

    auto *form = new QFormLayout;
    for (const TCampoTela &c : camposDe(def.classe)) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(c.nome));
        if (c.tamanho > 0) e->setMaxLength(c.tamanho);
        form->addRow(QString::fromUtf8(c.rotulo), e);
        if (def.chave == QLatin1String(c.coluna)) {
            m_chave = e;
            e->setStyleSheet(QStringLiteral("background-color: rgb(240, 250, 255);"));
            e->installEventFilter(this);
        } else {
            m_campos.insert(QLatin1String(c.coluna), e);
        }
    }
    auto acao = [this](const char *nome, const QString &texto, const QKeySequence &k) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(k);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    acNovo = acao("acNovo", QStringLiteral("Novo"), Qt::Key_F2);
    acExcluir = acao("acExcluir", QStringLiteral("Excluir"), Qt::Key_F4);
    acGravar = acao("acGravar", QStringLiteral("Gravar"), Qt::Key_F5);
    // The accountant's table holds one row: its window inserts it when typed into.
    acNovo->setVisible(def.tabela != "CONTADOR");
    auto *barra = new QToolBar(this);
    barra->addActions({acNovo, acGravar, acExcluir});
    auto *v = new QVBoxLayout(this);
    v->addWidget(barra);
    v->addLayout(form);
    v->addStretch();

    connect(acNovo, &QAction::triggered, this, [this] {
        executa([this] {
            TProximaChave chaves(&m_bd->Dicionario());
            const int k = m_controle->Def.chaveInteira ? chaves.GetProximaChave(m_controle->Def.tabela, m_bd->Database()) : 0;
            m_controle->Novo(k);
        });
    });
    connect(acGravar, &QAction::triggered, this, [this] {
        executa([this] {
            if (m_controle->Def.tabela == "CONTADOR" && m_controle->FTipoAcao == ta_Done) m_controle->FTipoAcao = ta_Inserindo;
            m_controle->Gravar();
        });
    });
    connect(acExcluir, &QAction::triggered, this, [this] { executa([this] { m_controle->Excluir(); }); });
    if (def.tabela == "CONTADOR") m_controle->CarregaUnico();
    ControleParaTela();
}

TfrmCadastroCodigo::~TfrmCadastroCodigo() = default;

void TfrmCadastroCodigo::executa(const std::function<void()> &f) {
    TelaParaControle();
    f();
    ControleParaTela();
}

void TfrmCadastroCodigo::TelaParaControle() {
    TCadastroCodigoControle &c = *m_controle;
    if (m_chave) c.chave = m_chave->text();
    for (auto it = m_campos.begin(); it != m_campos.end(); ++it) {
        if (it.key() == "CNE_ALIQUOTA") {
            double v = 0;
            c.valores[it.key()] = it.value()->text().trimmed().isEmpty()
                                      ? QVariant(QString())
                                      : QVariant(Formats::TryStrToFloat(it.value()->text().replace('.', ','), v) ? v : 0.0);
        } else {
            c.valores[it.key()] = it.value()->text();
        }
    }
}

void TfrmCadastroCodigo::ControleParaTela() {
    const TCadastroCodigoControle &c = *m_controle;
    m_sincronizando = true;
    if (m_chave) m_chave->setText(c.chave);
    for (auto it = m_campos.begin(); it != m_campos.end(); ++it) {
        const QVariant v = c.valores.value(it.key());
        it.value()->setText(it.key() == "CNE_ALIQUOTA" && !v.toString().isEmpty()
                                ? Formats::FormatFloat(QStringLiteral(",0.0;-,0.0"), v.toDouble())
                                : v.toString().trimmed());
    }
    setWindowTitle(c.legenda);
    m_sincronizando = false;
}

bool TfrmCadastroCodigo::eventFilter(QObject *o, QEvent *e) {
    if (o == m_chave && e->type() == QEvent::FocusOut && !m_sincronizando)
        executa([this] { m_controle->SairChave(); });
    return QWidget::eventFilter(o, e);
}

void RegistraJanelasDocumentos() {
    RegistroJanelas::Registra(QStringLiteral("TfrmNFEmitidas"), [](QWidget *) { return new TfrmNFEmitidas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmTemplateTipoCadastro"),
                              [](QWidget *) { return new TfrmTemplateTipoCadastro; });
    for (const TDefRegistroCodigo &d : RegistrosCodigo()) {
        const TDefRegistroCodigo *def = &d;
        RegistroJanelas::Registra(d.classe, [def](QWidget *) { return new TfrmCadastroCodigo(*def); });
    }
}
