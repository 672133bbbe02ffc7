/*
 * A modal dialog for editing database access settings: engine, host and port, base path or name,
 * user, password, connection parameters and a table-structure check. Carrega fills the fields from
 * a TDadosConfigBD and keeps a callback that returns the values stored for an engine; after exec,
 * Descarrega writes the fields back, and Instala's registered function does that only on
 * acceptance. Choosing an engine in the list reshapes the path row and placeholders and, on a user
 * choice only, reloads the fields from the callback. m_restauracao records whether the dialog was
 * closed to restore a backup, and m_separadorPorta remembers how host and port were joined so
 * Descarrega can join them the same way.
 */
#include "configbdwindow.h"
#include "rotinasjanela.h"
#include "aplicacao.h"
#include "foundation/db/conexao.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QIntValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {
// Gives the port shown as a placeholder for an engine name, compared case-insensitively: "mysql"
// gives "3306", and any other name, the empty one included, gives "3050".
QString portaPadrao(const QString &banco) {
    const QString b = banco.toUpper();
    if (b == QLatin1String("POSTGRESQL")) return QStringLiteral("5432");
    if (b == QLatin1String("MYSQL")) return QStringLiteral("3306");
    if (b == QLatin1String("SQLSERVER")) return QStringLiteral("1433");
    if (b == QLatin1String("ORACLE")) return QStringLiteral("1521");
    return QStringLiteral("3050");
}
} // namespace

TfrmConfigBD::TfrmConfigBD(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmConfigBD"));
    setWindowTitle(QStringLiteral("Configurações de acesso ao banco de dados"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // After a failed connection the error stays above the editable fields,
    // so a wrong path can be corrected at once.
    pgConfig = new QWidget(this);
    pgConfig->setObjectName(QStringLiteral("pgConfig"));
    auto *paginas = new QVBoxLayout(pgConfig);
    paginas->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; it becomes a child of pgConfig when added to the paginas layout
    // below, as tbAltera does.
    tbError = new QWidget;
    tbError->setObjectName(QStringLiteral("tbError"));
    auto *le = new QVBoxLayout(tbError);
    // A wrapped label: the whole sentence shows whatever the dialog's width.
    edMensagem = new QLabel(QStringLiteral("Não foi possível conectar ao banco de dados. "
                                           "Entre em contato com o administrador do sistema."), tbError);
    edMensagem->setWordWrap(true);
    le->addWidget(edMensagem);
    Memo1 = new QPlainTextEdit(tbError);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(90);
    le->setContentsMargins(0, 0, 0, 0);
    le->addWidget(Memo1);

    tbAltera = new QWidget;
    tbAltera->setObjectName(QStringLiteral("tbAltera"));
    auto *g = new QGridLayout(tbAltera);
    // Puts a caption in column 0 of the given row, aligned to the top so it lines up with taller
    // fields such as the parameter memo.
    auto rotulo = [&](const QString &t, int linha) { g->addWidget(new QLabel(t, tbAltera), linha, 0, Qt::AlignTop); };
    rotulo(QStringLiteral("Banco dados"), 0);
    cbBancoDados = new QComboBox(tbAltera);
    cbBancoDados->setObjectName(QStringLiteral("cbBancoDados"));
    g->addWidget(cbBancoDados, 0, 1);
    tbManutencaoBD = new QToolBar(tbAltera);
    tbManutencaoBD->setObjectName(QStringLiteral("tbManutencaoBD"));
    auto *manut = new QToolButton(tbManutencaoBD);
    manut->setText(QStringLiteral("Manutenção BD"));
    manut->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(manut);
    Restaurarbackup1 = menu->addAction(QStringLiteral("Restaurar backup"));
    Restaurarbackup1->setObjectName(QStringLiteral("Restaurarbackup1"));
    manut->setMenu(menu);
    BotaoMenuVoltaPlano(manut);
    tbManutencaoBD->addWidget(manut);
    // Stays hidden unless Carrega is given a restoration mode.
    tbManutencaoBD->setVisible(false);
    g->addWidget(tbManutencaoBD, 0, 2);

    rotulo(QStringLiteral("HOST/IP"), 1);
    edHostIP = new QLineEdit(tbAltera);
    edHostIP->setObjectName(QStringLiteral("edHostIP"));
    edPorta = new QLineEdit(tbAltera);
    edPorta->setObjectName(QStringLiteral("edPorta"));
    // Accepts only 1 to 65535; the width fits six zeros plus a margin, so a five-digit port shows
    // whole.
    edPorta->setValidator(new QIntValidator(1, 65535, edPorta));
    edPorta->setMaxLength(5);
    edPorta->setFixedWidth(edPorta->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    auto *linhaHost = new QHBoxLayout;
    linhaHost->setContentsMargins(0, 0, 0, 0);
    linhaHost->addWidget(edHostIP, 1);
    linhaHost->addWidget(new QLabel(QStringLiteral("Porta"), tbAltera));
    linhaHost->addWidget(edPorta);
    g->addLayout(linhaHost, 1, 1, 1, 2);
    lbCaminho = new QLabel(QStringLiteral("Caminho base"), tbAltera);
    lbCaminho->setObjectName(QStringLiteral("lbCaminho"));
    g->addWidget(lbCaminho, 2, 0, Qt::AlignTop);
    edCaminho = new QLineEdit(tbAltera);
    edCaminho->setObjectName(QStringLiteral("edCaminho"));
    edCaminho->setMinimumWidth(320);
    g->addWidget(edCaminho, 2, 1);
    SpeedButton1 = new QToolButton(tbAltera);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("Escolher o arquivo da base de dados"));
    g->addWidget(SpeedButton1, 2, 2);
    rotulo(QStringLiteral("Usuário"), 3);
    edUsuario = new QLineEdit(tbAltera);
    edUsuario->setObjectName(QStringLiteral("edUsuario"));
    edUsuario->setEchoMode(QLineEdit::Password);
    g->addWidget(edUsuario, 3, 1, 1, 2);
    rotulo(QStringLiteral("Senha"), 4);
    edSenha = new QLineEdit(tbAltera);
    edSenha->setObjectName(QStringLiteral("edSenha"));
    edSenha->setEchoMode(QLineEdit::Password);
    g->addWidget(edSenha, 4, 1, 1, 2);
    ckVerificarBD = new QCheckBox(QStringLiteral("Verificar estrutura de tabelas"), tbAltera);
    ckVerificarBD->setObjectName(QStringLiteral("ckVerificarBD"));
    g->addWidget(ckVerificarBD, 5, 1, 1, 2);
    rotulo(QStringLiteral("Parametro\nConexão"), 6);
    mmParametros = new QPlainTextEdit(tbAltera);
    mmParametros->setObjectName(QStringLiteral("mmParametros"));
    mmParametros->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmParametros->setFixedHeight(60);
    g->addWidget(mmParametros, 6, 1, 1, 2);

    paginas->addWidget(tbError);
    paginas->addWidget(tbAltera);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(pgConfig);

    auto *rodape = new QHBoxLayout;
    rodape->addStretch();
    bbOk = new QPushButton(QStringLiteral("&Ok"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    // Neither button turns into the dialog's default when it takes the focus.
    bbOk->setAutoDefault(false);
    bbCancelar->setAutoDefault(false);
    rodape->addWidget(bbOk);
    rodape->addWidget(bbCancelar);
    Corpo()->addLayout(rodape);
    // The dialog takes the size its contents ask for, so showing or hiding the error page or the
    // maintenance toolbar resizes it, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    acTroca = new QAction(this);
    acTroca->setObjectName(QStringLiteral("acTroca"));
    // Shows or hides the error page while the focus is anywhere inside the dialog.
    acTroca->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    acTroca->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acTroca);
    connect(acTroca, &QAction::triggered, this, &TfrmConfigBD::acTrocaExecute);
    connect(bbOk, &QPushButton::clicked, this, &TfrmConfigBD::bbOkClick);
    connect(bbCancelar, &QPushButton::clicked, this, &TfrmConfigBD::bbCancelarClick);
    connect(Restaurarbackup1, &QAction::triggered, this, &TfrmConfigBD::Restaurarbackup1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmConfigBD::SpeedButton1Click);
    // activated is emitted only when the user picks an entry, not when Carrega sets the index, so
    // loading never replaces the fields with stored values.
    connect(cbBancoDados, &QComboBox::activated, this, [this] {
        // Empty until Carrega has run.
        if (!m_troca) return;
        // An exception from the callback is shown through ExecutaAcao and leaves the fields as
        // they were.
        ExecutaAcao([this] {   // the engine's defaults are read from the configuration file
            const TValoresBanco v = m_troca(cbBancoDados->currentText());
            // Example: leaving a file engine with "/dados/VARDO.FDB" for a server engine with
            // nothing stored clears the path, while a plain name such as "vardo" is kept; a file
            // engine with an empty path gets the default path.
            if (!v.Trocar) {
                // Nothing stored yet: a server engine has no use for the local file's name.
                if (!BancoDeArquivo(cbBancoDados->currentText()) && edCaminho->text().contains(QLatin1Char('/')))
                    edCaminho->clear();
                else if (BancoDeArquivo(cbBancoDados->currentText()) && edCaminho->text().isEmpty())
                    edCaminho->setText(TConfigBD::CaminhoPadrao());
                return;
            }
            // Splits the stored host into the host and port boxes and remembers its separator.
            mostraHost(v.Host);
            edCaminho->setText(v.Caminho);
            edUsuario->setText(v.Usuario);
            edSenha->setText(v.Senha);
            mmParametros->setPlainText(v.Parametros);
        });
    });

    // Unlike activated, this also fires when Carrega fills and sets the list, so the layout
    // follows the engine either way.
    connect(cbBancoDados, &QComboBox::currentIndexChanged, this, [this] { adaptaAoBanco(); });

    // Enter moves to the next control, except in the parameter memo.
    for (QWidget *w : {static_cast<QWidget *>(cbBancoDados), static_cast<QWidget *>(edHostIP), static_cast<QWidget *>(edPorta),
                       static_cast<QWidget *>(edCaminho), static_cast<QWidget *>(edUsuario),
                       static_cast<QWidget *>(edSenha), static_cast<QWidget *>(ckVerificarBD)})
        w->installEventFilter(this);
}

// Enter in any filtered control only moves the focus, so it never reaches the dialog's own key
// handling.
bool TfrmConfigBD::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        // No selection by typing in the engine list.
        if (o == cbBancoDados && !k->text().isEmpty() && k->text().at(0).isPrint()) return true;
    }
    return TfrmTemplateGeral::eventFilter(o, e);
}

// Only mode 2 shows the error page here; Carrega then overrides that with PaginaErro.
void TfrmConfigBD::SetFPermissaoConfigBD(int modo) {
    m_modo = modo;
    tbError->setVisible(modo == 2);
}

void TfrmConfigBD::Carrega(const TDadosConfigBD &d, std::function<TValoresBanco(const QString &)> troca) {
    SetFPermissaoConfigBD(d.FPermissaoConfigBD);
    // Set after the mode so the loaded data decides whether the error page shows.
    tbError->setVisible(d.PaginaErro);
    Memo1->clear();
    // Appended only when there is text, so the memo stays empty otherwise.
    if (!d.MemoErro.isEmpty()) Memo1->appendPlainText(d.MemoErro);
    // Kept before the list is filled, ready for the user's first choice.
    m_troca = std::move(troca);
    cbBancoDados->clear();
    cbBancoDados->addItems(d.Bancos);
    cbBancoDados->setCurrentIndex(d.IndiceBanco);
    // Called directly so the path row fits the engine even when setting the index emits no change.
    adaptaAoBanco();
    mostraHost(d.Host);
    edCaminho->setText(d.Caminho);
    edUsuario->setText(d.Usuario);
    edSenha->setText(d.Senha);
    mmParametros->setPlainText(d.Parametros);
    // The structure check always starts unchecked, whatever was chosen before.
    ckVerificarBD->setChecked(false);
    tbManutencaoBD->setVisible(d.ModoRestauracao);
}

// Example: with a server engine, an empty host box and "5433" typed in the port box, Host becomes
// "localhost", the separator and "5433"; with a file engine and an empty host box, Host is the
// host box's text unchanged.
void TfrmConfigBD::Descarrega(TDadosConfigBD &d) const {
    d.IndiceBanco = cbBancoDados->currentIndex();
    // A port typed into the host box the old way still counts when the port box is empty.
    const THostPorta h = SeparaHostPorta(edHostIP->text().trimmed());
    const QString porta = edPorta->text().trimmed().isEmpty() ? h.Porta : edPorta->text().trimmed();
    const QChar sep = !h.Separador.isNull() ? h.Separador : m_separadorPorta;
    // A server on this computer still needs a host for its port to be kept.
    const QString host =
        h.Host.isEmpty() && !BancoDeArquivo(cbBancoDados->currentText()) ? QStringLiteral("localhost") : h.Host;
    d.Host = porta.isEmpty() || host.isEmpty() ? edHostIP->text() : host + sep + porta;
    d.Caminho = edCaminho->text();
    d.Usuario = edUsuario->text();
    d.Senha = edSenha->text();
    d.VerificarBD = ckVerificarBD->isChecked();
    d.Parametros = mmParametros->toPlainText();
    // True only when the dialog was closed through "Restaurar backup".
    d.RestauracaoEscolhida = m_restauracao;
}

// The separator is replaced only when the text contains one, so a host without a port keeps the
// one remembered before.
void TfrmConfigBD::mostraHost(const QString &host) {
    const THostPorta h = SeparaHostPorta(host);
    edHostIP->setText(h.Host);
    edPorta->setText(h.Porta);
    if (!h.Separador.isNull()) m_separadorPorta = h.Separador;
}

// Switches the path row between a file path, with its browse button, and a server-side base name,
// and sets hints and the default port for the engine.
void TfrmConfigBD::adaptaAoBanco() {
    const QString banco = cbBancoDados->currentText();
    const bool arquivo = BancoDeArquivo(banco);
    lbCaminho->setText(arquivo ? QStringLiteral("Caminho base") : QStringLiteral("Nome da base"));
    SpeedButton1->setVisible(arquivo);
    // Without the file button the name box takes its place.
    if (auto *g = qobject_cast<QGridLayout *>(tbAltera->layout())) {
        // A grid cell's span cannot be changed in place, so the box is removed and added again
        // spanning one column or two.
        g->removeWidget(edCaminho);
        g->addWidget(edCaminho, 2, 1, 1, arquivo ? 1 : 2);
    }
    edHostIP->setPlaceholderText(arquivo ? QStringLiteral("vazio: base local neste computador")
                                         : QStringLiteral("localhost"));
    edPorta->setPlaceholderText(portaPadrao(banco));
    edCaminho->setPlaceholderText(arquivo ? QStringLiteral("arquivo da base (VARDO*.FDB)")
                                          : QStringLiteral("nome da base de dados no servidor"));
}

// Cleared so a plain Ok never asks for a restore.
void TfrmConfigBD::bbOkClick() {
    m_restauracao = false;
    accept();
}

void TfrmConfigBD::bbCancelarClick() {
    m_restauracao = false;
    reject();
}

// Restoring is offered only for PostgreSQL, compared case-insensitively; accepting here lets
// Descarrega pass the restore choice on.
void TfrmConfigBD::Restaurarbackup1Click() {
    if (cbBancoDados->currentText().toUpper() != QLatin1String("POSTGRESQL")) {
        prompt().information(QStringLiteral("Opção não disponível para esse banco de dados"));
        return;
    }
    m_restauracao = true;
    accept();
}

// Opens a file dialog whose preselected filter is the one at the same position as the engine in
// the list; an index outside the six filters selects an empty name.
void TfrmConfigBD::SpeedButton1Click() {
    static const char *const filtros[] = {"*.GDB( Interbase ) (*.GDB)", "*.MYD( MySql ) (*.MYD *.MYI *.FRM)",
                                          "*.* ( Oracle ) (*)",          "*.* ( SqlServer ) (*)",
                                          "*.FDB( Firebird ) (*.FDB)",   "*.* ( PostreSQL ) (*)"};
    QStringList lista;
    for (const char *f : filtros) lista << QString::fromUtf8(f);
    QFileDialog dlg(this);
    dlg.setNameFilters(lista);
    dlg.selectNameFilter(lista.value(cbBancoDados->currentIndex()));
    // Any file name is accepted, existing or not, starting from "Base de Dados"; the path changes
    // only when a file is chosen.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.selectFile(QStringLiteral("Base de Dados"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) edCaminho->setText(dlg.selectedFiles().first());
}

// Shows the error page when it is hidden and hides it when shown.
void TfrmConfigBD::acTrocaExecute() {
    tbError->setVisible(tbError->isHidden());
}

// Registers the dialog with TConfigBD: each call builds it over the active window, loads it and
// runs it, and fills d only when it is accepted, so a cancel leaves d unchanged.
void TfrmConfigBD::Instala() {
    TConfigBD::SetDialogo([](TConfigBD &cfg, TDadosConfigBD &d) {
        TfrmConfigBD dlg(QApplication::activeWindow());
        // The callback holds cfg by reference, which stays valid because the dialog lives only
        // inside this call.
        dlg.Carrega(d, [&cfg](const QString &banco) { return cfg.cbBancoDadosChange(banco); });
        const bool ok = dlg.exec() == QDialog::Accepted;
        if (ok) dlg.Descarrega(d);
        return ok;
    });
}
