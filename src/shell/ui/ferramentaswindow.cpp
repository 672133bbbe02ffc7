/*
 * Builds four tool windows and registers two of them by class name. TfrmParametro reloads the
 * parameters row each time it is shown and lets only users with the change right edit the address,
 * port and key. It saves a copy of the loaded row, so the fields it does not edit go back as they
 * were read. TfrmExecutaSQL loads a script file into an editor and runs it line by line, but only
 * after a rights check and a password prompt. TfrmLogGerais shows a TLogGerais and can save it as
 * text, and TfrmDiretorioSalvar leaves its choice in FOk and FDiretorio.
 */
#include "ferramentaswindow.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/sessao.h"
#include "registrojanelas.h"
#include "foundation/db/conexao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/diretoriosalvar.h"
#include "shell/direitos.h"
#include "shell/executasql.h"
#include "shell/loggerais.h"
#include "shell/templatecadastro.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTreeView>

namespace {
// Names the box so it can be found by object name; a max of 0 or less keeps Qt's default length
// limit.
QLineEdit *caixa(QWidget *pai, const char *nome, int max) {
    auto *e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    if (max > 0) e->setMaxLength(max);
    return e;
}
// With autoDefault off, pressing Enter in a box of a dialog does not click this button.
QPushButton *botao(QWidget *pai, const char *nome, const QString &texto) {
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setAutoDefault(false);
    return b;
}
// One form row per (label, widget) pair, in the order given; the group has no parent until a
// layout takes it.
QGroupBox *grupo(const QString &titulo, std::initializer_list<std::pair<QString, QWidget *>> linhas) {
    auto *g = new QGroupBox(titulo);
    auto *f = new QFormLayout(g);
    for (const auto &[r, w] : linhas) f->addRow(r, w);
    return g;
}
} // namespace

// ---- parameters ----

TfrmParametro *TfrmParametro::frmParametro = nullptr;

// Stores itself in the static frmParametro. The client, link and base boxes are always read-only;
// only the address, port and key follow the user's right in Consultar.
TfrmParametro::TfrmParametro(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmParametro"));
    setWindowTitle(QStringLiteral("|::.. Parâmetro"));
    frmParametro = this;
    edEndereco = caixa(this, "edEndereco", 80);
    edPorta = caixa(this, "edPorta", 5);
    // The validator only limits what can be typed. An empty or partial port still gets through it,
    // which is why Gravar checks the text again.
    edPorta->setValidator(new QIntValidator(1, 65535, edPorta));
    edClientesDiversos = caixa(this, "edClientesDiversos", 14);
    edClientesDiversos->setReadOnly(true);
    edChave = caixa(this, "edChave", 40);
    edChave->setEchoMode(QLineEdit::Password);
    ckMostraChave = new QCheckBox(QStringLiteral("Mostrar chave"), this);
    ckMostraChave->setObjectName(QStringLiteral("ckMostraChave"));
    // The tick only switches how the key is echoed; the text in the box is the same either way.
    connect(ckMostraChave, &QCheckBox::toggled, this,
            [this](bool on) { edChave->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    edLinkBoleto = caixa(this, "edLinkBoleto", 255);
    edLinkBoleto->setReadOnly(true);
    edBase = caixa(this, "edBase", 2);
    edBase->setReadOnly(true);

    // The key box and its tick share one form row; zero margins keep that row aligned with the
    // others.
    auto *chave = new QWidget(this);
    auto *hc = new QHBoxLayout(chave);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->addWidget(edChave, 1);
    hc->addWidget(ckMostraChave);

    Corpo()->addWidget(grupo(QStringLiteral(" Internet "),
                             {{QStringLiteral("Endereço"), edEndereco}, {QStringLiteral("Porta"), edPorta}}));
    Corpo()->addWidget(grupo(QStringLiteral(" Parâmetros Operacionais "),
                             {{QStringLiteral("Código Clientes Diversos"), edClientesDiversos}}));
    Corpo()->addWidget(grupo(QStringLiteral(" Chave Validação "), {{QStringLiteral("Chave"), chave}}));
    Corpo()->addWidget(grupo(QStringLiteral("SEFAZ"),
                             {{QStringLiteral("Link Boleto"), edLinkBoleto}, {QStringLiteral("Base"), edBase}}));
    bbGravar = botao(this, "bbGravar", QStringLiteral("Gravar"));
    bbCancelar = botao(this, "bbCancelar", QStringLiteral("Cancelar"));
    bbFechar = botao(this, "bbFechar", QStringLiteral("Fechar"));
    auto *hb = new QHBoxLayout;
    hb->addStretch();
    hb->addWidget(bbGravar);
    hb->addWidget(bbCancelar);
    hb->addWidget(bbFechar);
    Corpo()->addLayout(hb);
    // Cancelar re-reads the stored row, which throws away whatever was typed since the last load.
    connect(bbGravar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Gravar(); }); });
    connect(bbCancelar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { Consultar(); }); });
    connect(bbFechar, &QPushButton::clicked, this, &QWidget::close);
}

// The static pointer is cleared only while it still names this window, so a newer instance keeps
// its entry.
TfrmParametro::~TfrmParametro() {
    if (frmParametro == this) frmParametro = nullptr;
}

// Reloading on every show means a reopened window shows the stored values and the user's current
// right.
void TfrmParametro::showEvent(QShowEvent *e) {
    TfrmTemplateGeral::showEvent(e);
    ExecutaAcao([this] { Consultar(); });
}

// Reads the change right first, because it decides both the read-only state and whether Gravar is
// enabled. When no row comes back, an empty TPRT_DADOS blanks every box, and a port of 0 or less
// shows as an empty box.
void TfrmParametro::Consultar() {
    m_podeAlterar =
        DireitosJanela(SessaoPrograma().CodUsuario, QStringLiteral("acParametros"), {true, true, true}).Alterar;
    for (QLineEdit *e : {edEndereco, edPorta, edChave}) e->setReadOnly(!m_podeAlterar);
    bbGravar->setEnabled(m_podeAlterar);
    m_dados = TParametrosBD().Consultar().value_or(TPRT_DADOS{});
    edEndereco->setText(m_dados.PRT_ENDERECONET);
    edPorta->setText(m_dados.PRT_PORTA > 0 ? QString::number(m_dados.PRT_PORTA) : QString());
    edClientesDiversos->setText(m_dados.PRT_CLIENTESDIVERSO);
    edChave->setText(m_dados.PRT_CHAVEVALIDACAO);
    edLinkBoleto->setText(m_dados.PRT_LINKBOLETOSEFAZ);
    edBase->setText(m_dados.PRT_BASE);
}

// The steps run in order: the right, then the address and port check, then the save. The saved row
// starts as a copy of m_dados, so only the three editable fields change.
bool TfrmParametro::Gravar() {
    if (!m_podeAlterar) {
        prompt().warning(MsgCadastro::DireitoAlterar);
        return false;
    }
    const QString erro = ValidaParametros(edEndereco->text(), edPorta->text());
    if (!erro.isEmpty()) {
        prompt().warning(erro);
        return false;
    }
    TPRT_DADOS d = m_dados;
    d.PRT_ENDERECONET = edEndereco->text();
    // PortaValida is dereferenced only after ValidaParametros has accepted the same port text.
    d.PRT_PORTA = *PortaValida(edPorta->text());
    // The key is saved trimmed, and the box is set back to the trimmed key once the save succeeds.
    d.PRT_CHAVEVALIDACAO = edChave->text().trimmed();
    // The read-only boxes go back as stored: the base box shows only 2 of
    // its characters, and writing it back would cut the server's value.
    if (!TParametrosBD().Gravar(d, &m_dados)) {
        // Another user changed what this one did: his values are shown.
        prompt().warning(MsgTemplate::JaAlterado);
        // After a failed save the row is re-read, so the boxes show what is now stored and the
        // user's edits are lost.
        Consultar();
        return false;
    }
    // The saved row becomes the one the next save passes to Gravar.
    m_dados = d;
    edChave->setText(d.PRT_CHAVEVALIDACAO);
    prompt().information(MsgParametros::Gravado);
    return true;
}

// ---- SQL runner ----

TfrmExecutaSQL::TfrmExecutaSQL(QWidget *parent) : TfrmTemplateGeral(parent) {
    // The window deletes itself when closed. By default the file chooser is a dialog for .SQL or
    // .sql files, and a test can replace EscolheArquivo.
    setObjectName(QStringLiteral("frmExecutaSQL"));
    setWindowTitle(QStringLiteral("Execução de SQL Script direto ao banco"));
    setProperty("tag", 84);
    setAttribute(Qt::WA_DeleteOnClose);
    edCaminho = caixa(this, "edCaminho", 0);
    spArquivo = botao(this, "spArquivo", QStringLiteral("..."));
    mmScript = new QPlainTextEdit(this);
    mmScript->setObjectName(QStringLiteral("mmScript"));
    mmScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With this off, Tab inserts a tab into the script instead of moving to the next control.
    mmScript->setTabChangesFocus(false);
    mmScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    spQtReg = new QSpinBox(this);
    spQtReg->setObjectName(QStringLiteral("spQtReg"));
    // The commit interval is at least one line, so the script runner never gets zero.
    spQtReg->setRange(1, 1000000000);
    spQtReg->setValue(1);
    bbExecutar = botao(this, "bbExecutar", QStringLiteral("Executar"));
    bbFechar = botao(this, "bbFechar", QStringLiteral("Fechar"));

    auto *h1 = new QHBoxLayout;
    h1->addWidget(new QLabel(QStringLiteral("Caminho do arquivo"), this));
    h1->addWidget(edCaminho, 1);
    h1->addWidget(spArquivo);
    Corpo()->addLayout(h1);
    Corpo()->addWidget(mmScript, 1);
    auto *h2 = new QHBoxLayout;
    h2->addWidget(new QLabel(QStringLiteral("Commit dos dados a cada"), this));
    h2->addWidget(spQtReg);
    h2->addWidget(new QLabel(QStringLiteral("linhas"), this));
    h2->addStretch();
    h2->addWidget(bbExecutar);
    h2->addWidget(bbFechar);
    Corpo()->addLayout(h2);
    resize(640, 480);

    EscolheArquivo = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Script SQL"), QString(),
                                            QStringLiteral("Script (*.SQL *.sql)"));
    };
    connect(spArquivo, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { spArquivoClick(); }); });
    connect(bbExecutar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { bbExecutarClick(); }); });
    connect(bbFechar, &QPushButton::clicked, this, &QWidget::close);
}

// An empty name, from a cancelled dialog or an unset chooser, leaves the path box and the script
// as they are.
void TfrmExecutaSQL::spArquivoClick() {
    const QString f = EscolheArquivo ? EscolheArquivo() : QString();
    if (!f.isEmpty()) CarregaArquivo(f);
}

// The file is read in text mode and decoded as UTF-8. On failure the message gives the path and
// the system's error text, and neither box changes.
bool TfrmExecutaSQL::CarregaArquivo(const QString &arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompt().error(MsgExecutaSQL::ArquivoIlegivel + arquivo + QStringLiteral("\r\n") + f.errorString());
        return false;
    }
    edCaminho->setText(arquivo);
    mmScript->setPlainText(QString::fromUtf8(f.readAll()));
    return true;
}

// The user's right is checked before the password is asked. A cancelled prompt and a wrong
// password give the same warning, and nothing runs in either case.
void TfrmExecutaSQL::bbExecutarClick() {
    if (!PodeExecutarSQL(SessaoPrograma().CodUsuario)) {
        prompt().warning(MsgExecutaSQL::SemDireito);
        return;
    }
    QString senha;
    if (!prompt().input(MsgExecutaSQL::CaptionSenha, MsgExecutaSQL::PromptSenha, senha, true) ||
        senha != SenhaExecutaSQL()) {
        prompt().warning(MsgExecutaSQL::SenhaInvalida);
        return;
    }
    // The script goes to ExecutaScript as separate lines split on '\n', together with the commit
    // interval from the spin box. The result's Ok flag decides whether its message shows as
    // information or as an error.
    const TResultadoScript r =
        ExecutaScript(*GetDatabase(), mmScript->toPlainText().split(QLatin1Char('\n')), spQtReg->value());
    if (r.Ok) prompt().information(r.Mensagem);
    else prompt().error(r.Mensagem);
}

// ---- log window ----

TfrmLogGerais::TfrmLogGerais(QWidget *parent) : QDialog(parent) {
    // Fechar accepts the dialog. The save chooser adds ".txt" when the name has no suffix and
    // returns an empty string when cancelled.
    setObjectName(QStringLiteral("frmLogGerais"));
    setWindowTitle(QStringLiteral("LOG"));
    mmLog = new QPlainTextEdit(this);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bbFechar = botao(this, "bbFechar", QStringLiteral("Fechar"));
    bbSalvar = botao(this, "bbSalvar", QStringLiteral("Salvar log em arquivo"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(mmLog, 1);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(bbSalvar);
    h->addWidget(bbFechar);
    v->addLayout(h);
    resize(600, 400);
    EscolheArquivo = [this] {
        QFileDialog d(this, windowTitle(), QString(), QStringLiteral("Arquivo texto (*.txt)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("txt"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    connect(bbFechar, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbSalvar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { bbSalvarClick(); }); });
}

// The log's lines are joined with '\n', and the log's Caption becomes the window title.
void TfrmLogGerais::Mostra(const TLogGerais &log) {
    mmLog->setPlainText(log.Linhas.join(QLatin1Char('\n')));
    setWindowTitle(log.Caption);
}

// What is saved is the editor's text, split back into lines. An empty string from GravaLogArquivo
// means the save worked.
void TfrmLogGerais::bbSalvarClick() {
    const QString f = EscolheArquivo ? EscolheArquivo() : QString();
    if (f.isEmpty()) return;
    const QString erro = GravaLogArquivo(f, mmLog->toPlainText().split(QLatin1Char('\n')));
    if (!erro.isEmpty()) prompt().error(erro);
}

// ---- save-folder dialog ----

TfrmDiretorioSalvar *TfrmDiretorioSalvar::frmDiretorioSalvar = nullptr;

// The title bar has no close, minimise or maximise buttons. FOk starts false, so only bbOkClick
// sets it and Cancelar clears it again.
TfrmDiretorioSalvar::TfrmDiretorioSalvar(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDiretorioSalvar"));
    setWindowTitle(QStringLiteral("Diretório a salvar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    frmDiretorioSalvar = this;
    dcbDrive = new QComboBox(this);
    dcbDrive->setObjectName(QStringLiteral("dcbDrive"));
    // Only valid, ready volumes are listed. The combo is filled before its signal is connected, so
    // the first item does not move the tree; the dialog starts at the home folder instead.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady()) dcbDrive->addItem(s.rootPath());
    m_modelo = new QFileSystemModel(this);
    // The model shows folders only and hides "." and "..". The tree then hides every column after
    // the name.
    m_modelo->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_modelo->setRootPath(QDir::rootPath());
    dlbDiretorio = new QTreeView(this);
    dlbDiretorio->setObjectName(QStringLiteral("dlbDiretorio"));
    dlbDiretorio->setModel(m_modelo);
    for (int c = 1; c < m_modelo->columnCount(); ++c) dlbDiretorio->hideColumn(c);
    dlbDiretorio->header()->hide();
    edCaminho = caixa(this, "edCaminho", 0);
    edCaminho->setReadOnly(true);
    bbOk = botao(this, "bbOk", QStringLiteral("OK"));
    bbCancelar = botao(this, "bbCancelar", QStringLiteral("Cancelar"));

    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Drive:"), this));
    v->addWidget(dcbDrive);
    v->addWidget(new QLabel(QStringLiteral("Diretório:"), this));
    v->addWidget(dlbDiretorio, 1);
    v->addWidget(new QLabel(QStringLiteral("Caminho"), this));
    v->addWidget(edCaminho);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(bbOk);
    h->addWidget(bbCancelar);
    v->addLayout(h);
    resize(420, 460);

    // Both a drive change and a tree selection go through MudaDiretorio, which keeps the path box
    // and the tree in step.
    connect(dcbDrive, &QComboBox::currentTextChanged, this, [this](const QString &d) { MudaDiretorio(d); });
    connect(dlbDiretorio->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) { if (i.isValid()) MudaDiretorio(m_modelo->filePath(i)); });
    connect(bbOk, &QPushButton::clicked, this, &TfrmDiretorioSalvar::bbOkClick);
    connect(bbCancelar, &QPushButton::clicked, this, [this] { FOk = false; reject(); });
    // Starts where the user's files are.
    MudaDiretorio(QDir::homePath());
}

TfrmDiretorioSalvar::~TfrmDiretorioSalvar() {
    if (frmDiretorioSalvar == this) frmDiretorioSalvar = nullptr;
}

void TfrmDiretorioSalvar::MudaDiretorio(const QString &pasta) {
    edCaminho->setText(pasta);
    // The index can be invalid, for example for a folder the model cannot resolve; then only the
    // path text changes.
    const QModelIndex i = m_modelo->index(pasta);
    // Setting the current index fires currentChanged, which calls MudaDiretorio again with the
    // same path. On that second call the index already matches, so the recursion stops.
    if (i.isValid() && dlbDiretorio->currentIndex() != i) {
        dlbDiretorio->setCurrentIndex(i);
        dlbDiretorio->scrollTo(i);
    }
}

// The value comes from DiretorioEscolhido of the path box's text, and FOk is set before the dialog
// is accepted.
void TfrmDiretorioSalvar::bbOkClick() {
    FDiretorio = DiretorioEscolhido(edCaminho->text());
    FOk = true;
    accept();
}

// ---- registration ----

void RegistraJanelasFerramentas() {
    // The factories ignore the widget they are given, so these windows are created without a
    // parent.
    RegistroJanelas::Registra(QStringLiteral("TfrmParametro"), [](QWidget *) { return new TfrmParametro; });
    // The main window disables its action for users who may not run scripts.
    RegistroJanelas::Registra(QStringLiteral("TfrmExecutaSQL"), [](QWidget *) { return new TfrmExecutaSQL; });
    // Each log is shown as a modal dialog over the active window. The dialog lives on the stack
    // and is destroyed when exec returns.
    TLogGerais::SetMostrador([](const TLogGerais &log) {
        TfrmLogGerais w(QApplication::activeWindow());
        w.Mostra(log);
        w.exec();
    });
}
