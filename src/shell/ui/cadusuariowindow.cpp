/*
 * Builds the users register window: a data tab whose boxes are bound to the user's fields, and a
 * privileges tab listing the user's action flags as a detail grid saved with the record. The code
 * and group boxes are checked when focus leaves them: `eventFilter` runs the exit handlers
 * registered with `RegistraSaida`. The stored password hash is kept aside in `MostraRegistro` and
 * combined with the typed password in `EnviaRegistro`. `antesDeGravar` validates the whole form
 * and aborts the save on the first error. The shared integer-key exit and the registration of both
 * register windows also live here.
 */
#include "cadusuariowindow.h"
#include "saidacontrole.h"
#include "cadgrupousuariowindow.h"
#include "registrojanelas.h"
#include "shell/detalhe.h"
#include "shell/usuariobd.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/aplicacao.h"
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

// Empty by default; `urlEmailMouseDown` then opens the mail link through `QDesktopServices`.
std::function<void(const QUrl &)> TfrmCadUsuario::AbreEmail;

namespace {
// A `max` of 0 or less keeps the line edit's default length limit.
QLineEdit *edit(QWidget *pai, const char *nome, int max) {
    auto *e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    if (max > 0) e->setMaxLength(max);
    return e;
}
// Forces the case only on user edits, since `textEdited` is not emitted by `setText`. This also
// keeps the lambda from re-entering itself. The cursor is restored because `setText` moves it to
// the end.
void caixa(QLineEdit *e, bool maiuscula) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e, maiuscula](const QString &t) {
        const QString m = maiuscula ? t.toUpper() : t.toLower();
        if (m == t) return;
        const int p = e->cursorPosition();
        e->setText(m);
        e->setCursorPosition(p);
    });
}
// Adds a search icon inside the box's right edge and names it so it can be found by object name.
QAction *botaoBusca(QLineEdit *e, const char *nome) {
    QAction *b = e->addAction(e->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    b->setObjectName(QLatin1String(nome));
    return b;
}
} // namespace

TfrmCadUsuario::TfrmCadUsuario(QWidget *parent) : TfrmTemplateCadastroCS(parent) {
    setObjectName(QStringLiteral("frmCadUsuario"));
    setWindowTitle(QStringLiteral("|::.. Usuários"));
    PageControl1->setTabText(PageControl1->indexOf(tbPrincipal), QStringLiteral("Dados"));
    auto *f = new QFormLayout(tbPrincipal);
    edCodigo = edit(tbPrincipal, "edCodigo", 9);
    // The code box's search icon runs the same consult action as the toolbar.
    connect(botaoBusca(edCodigo, "edCodigoButton"), &QAction::triggered, acConsultar, &QAction::trigger);
    edNome = edit(tbPrincipal, "edNome", 40);
    edLogin = edit(tbPrincipal, "edLogin", 10);
    // The login is shown in upper case while typed. `EnviaRegistro` also trims and upper-cases it
    // on save.
    caixa(edLogin, true);
    edSenha = edit(tbPrincipal, "edSenha", 10);
    edConfirmaSenha = edit(tbPrincipal, "edConfirmaSenha", 10);
    // Both password boxes are masked and upper-cased, so a password and its confirmation are
    // compared in the same case.
    for (QLineEdit *s : {edSenha, edConfirmaSenha}) {
        s->setEchoMode(QLineEdit::Password);
        caixa(s, true);
    }
    cbCodGrupo = edit(tbPrincipal, "cbCodGrupo", 9);
    connect(botaoBusca(cbCodGrupo, "cbCodGrupoButton"), &QAction::triggered, this,
            [this] { executa([this] { cbCodGrupoButtonClick(); }); });
    edNomeGrupo = edit(tbPrincipal, "edNomeGrupo", 0);
    // The group description is filled from the group code and is neither editable nor reached by
    // Tab.
    SomenteLeitura(edNomeGrupo, true);
    edNomeGrupo->setFocusPolicy(Qt::NoFocus);
    chkAtivo = new QCheckBox(QStringLiteral("Ativo"), tbPrincipal);
    chkAtivo->setObjectName(QStringLiteral("chkAtivo"));
    chkAtivo->setChecked(true);
    urlEmail = new QLabel(QStringLiteral("<a href=\"#\">Email</a>"), tbPrincipal);
    urlEmail->setObjectName(QStringLiteral("urlEmail"));
    // A press on the label is caught in `eventFilter` rather than through link activation.
    urlEmail->installEventFilter(this);
    edEmail = edit(tbPrincipal, "edEmail", 100);
    caixa(edEmail, false);
    f->addRow(QStringLiteral("Código"), edCodigo);
    f->addRow(QStringLiteral("Nome"), edNome);
    f->addRow(QStringLiteral("Login"), edLogin);
    f->addRow(QStringLiteral("Senha"), edSenha);
    f->addRow(QStringLiteral("Confirmar senha"), edConfirmaSenha);
    auto *g = new QHBoxLayout;
    g->addWidget(cbCodGrupo);
    g->addWidget(edNomeGrupo, 1);
    g->addWidget(chkAtivo);
    f->addRow(QStringLiteral("Grupo"), g);
    f->addRow(urlEmail, edEmail);
    OrdemTab({edCodigo, edNome, edLogin, edSenha, edConfirmaSenha, cbCodGrupo, chkAtivo, edEmail});

    // Created without a parent; `addTab` below gives it one.
    tsPrivilegios = new QWidget;
    tsPrivilegios->setObjectName(QStringLiteral("tsPrivilegios"));
    auto *v = new QVBoxLayout(tsPrivilegios);
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Para colocar todos os Eventos como Ativos clique no título Ativo"), tsPrivilegios), 1);
    Atualiza = new QPushButton(QStringLiteral("Atualizar Eventos"), tsPrivilegios);
    Atualiza->setObjectName(QStringLiteral("Atualiza"));
    topo->addWidget(Atualiza);
    v->addLayout(topo);
    wwDBGrid2 = new QTableView(tsPrivilegios);
    wwDBGrid2->setObjectName(QStringLiteral("wwDBGrid2"));
    wwDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(wwDBGrid2);
    PageControl1->addTab(tsPrivilegios, QStringLiteral("Privilégios"));
    // Grid columns follow this field list: 0 description, 1 active flag, 2 user code, 3 action
    // name.
    cdsPrivilegioUsuario = AdicionaDetalhe(wwDBGrid2, QStringLiteral("PRIVILEGUSUARIO"),
                                           {"PGU_ACTIONDESC", "PGU_ACTIONATIVO", "USU_CODIGO", "PGU_ACTIONNOME"},
                                           {QStringLiteral("Desc. ação"), QStringLiteral("Ativo"),
                                            QStringLiteral("Cód. Usuário"), QStringLiteral("Nome action")});
    wwDBGrid2->setColumnHidden(2, true);
    wwDBGrid2->setColumnHidden(3, true);
    wwDBGrid2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The "Ativo" cell toggles with one click.
    connect(wwDBGrid2, &QTableView::clicked, this, [this](const QModelIndex &i) {
        // Only the "Ativo" column reacts. "S" becomes "N", and any other value, empty included,
        // becomes "S".
        if (i.column() != 1) return;
        executa([this, i] {
            cdsPrivilegioUsuario->Altera(i.row(), QStringLiteral("PGU_ACTIONATIVO"),
                                         i.data().toString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
        });
    });
    // A click on a column title goes to `wwDBGrid2TitleButtonClick`, which acts only on column 1.
    connect(wwDBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { executa([this, c] { wwDBGrid2TitleButtonClick(c); }); });
    connect(Atualiza, &QPushButton::clicked, this, [this] { executa([this] { AtualizaClick(); }); });
    connect(edNome, &QLineEdit::textChanged, this, &TfrmCadUsuario::legenda);

    // The password boxes are not bound. `MostraRegistro` and `EnviaRegistro` handle the password
    // by hand.
    Vincula(edCodigo, QStringLiteral("USU_CODIGO"));
    Vincula(edNome, QStringLiteral("USU_NOME"));
    Vincula(edLogin, QStringLiteral("USU_LOGIN"));
    Vincula(edEmail, QStringLiteral("USU_EMAIL"));
    Vincula(chkAtivo, QStringLiteral("USU_ATIVO"));
    Vincula(cbCodGrupo, QStringLiteral("GUS_CODIGO"));
    // Exit handlers run from `eventFilter` when focus leaves the box. A `false` result means the
    // typed value was refused.
    RegistraSaida(edCodigo, [this] { return edCodigoExit(); });
    RegistraSaida(cbCodGrupo, [this] { return cbCodGrupoExit(); });
    // The description belongs to the group shown: a typed code has none until checked.
    connect(cbCodGrupo, &QLineEdit::textEdited, edNomeGrupo, &QLineEdit::clear);
    for (QLineEdit *e : {edCodigo, cbCodGrupo}) e->installEventFilter(this);
    // `MostraRegistro` and `EnviaRegistro` cast `FTemplateBD()` to `TUsuarioBD`, which relies on
    // this object.
    Inicializa(std::make_unique<TUsuarioBD>());
    connect(acNovo, &QAction::triggered, this, &TfrmCadUsuario::posNovo);
}

// For the name "Ana" the title becomes "|::.. Usuário  [ Ana ]". An empty name leaves "|::..
// Usuário".
void TfrmCadUsuario::legenda() {
    const QString n = edNome->text();
    setWindowTitle(n.isEmpty() ? QStringLiteral("|::.. Usuário") : QStringLiteral("|::.. Usuário  [ ") + n + QStringLiteral(" ]"));
}

void TfrmCadUsuario::posNovo() {
    // Runs after every New action, but acts only when it left the window inserting. It fills the
    // code with the next key and empties the privileges grid.
    if (Controle().FTipoAcao() != ta_Inserindo) return;
    edCodigo->setText(QString::number(Controle().FNovaChave()));
    PageControl1->setCurrentWidget(tbPrincipal);
    chkAtivo->setChecked(true);
    cdsPrivilegioUsuario->Limpa();
    edNome->setFocus();
}

// Forgets the stored hash so a cleared or new record does not keep the previous user's password.
void TfrmCadUsuario::LimpaTela() {
    TfrmTemplateCadastroCS::LimpaTela();
    chkAtivo->setChecked(true);
    m_senhaGravada.clear();
}

void TfrmCadUsuario::MostraRegistro(int index) {
    TfrmTemplateCadastroCS::MostraRegistro(index);
    auto *u = static_cast<TUsuarioBD *>(FTemplateBD())->Usuario(index);
    // The stored hash is never shown: the boxes take a new password only.
    m_senhaGravada = u->USU_SENHA();
    edSenha->clear();
    edConfirmaSenha->clear();
    // The "(inalterada)" hint shows only when a non-blank hash is stored, telling the user that an
    // empty box keeps it.
    edSenha->setPlaceholderText(m_senhaGravada.trimmed().isEmpty() ? QString() : QStringLiteral("(inalterada)"));
    // A group code with no description found leaves the description empty.
    edNomeGrupo->setText(DescricaoGrupo(u->GUS_CODIGO(), FTemplateBD()->Database()).value_or(QString()));
}

// Runs after the base copies the bound fields, so these lines override the bound login. A
// non-numeric group code is saved as 0 by `toInt`.
void TfrmCadUsuario::EnviaRegistro() {
    TfrmTemplateCadastroCS::EnviaRegistro();
    auto *u = static_cast<TUsuarioBD *>(FTemplateBD())->Usuario(FTemplateBD()->FIndex);
    u->setUSU_LOGIN(edLogin->text().trimmed().toUpper());
    u->setUSU_SENHA(SenhaParaGravar(edSenha->text(), m_senhaGravada));
    u->setUSU_EMAIL(edEmail->text().trimmed());
    u->setGUS_CODIGO(cbCodGrupo->text().trimmed().toInt());
}

void TfrmCadUsuario::antesDeGravar() {
    // The last member is true only when an existing user with a stored password is edited, so the
    // check can accept empty password boxes.
    TTelaUsuario t{edCodigo->text(), edNome->text(), edLogin->text(), edSenha->text(), edConfirmaSenha->text(),
                   cbCodGrupo->text(), edEmail->text(),
                   Controle().FTipoAcao() == ta_Alterando && !m_senhaGravada.trimmed().isEmpty()};
    const auto erro = VerificaUsuarioAoGravar(t, FTemplateBD()->Database());
    if (!erro) return;
    prompt().warning(erro->second);
    PageControl1->setCurrentWidget(tbPrincipal);
    // The error's first part names the offending field. An unknown name leaves focus where it is,
    // and `EAbort` stops the save in every error case.
    const QHash<QString, QWidget *> foco = {{"Codigo", edCodigo}, {"Nome", edNome}, {"Login", edLogin},
                                            {"Senha", edSenha}, {"ConfirmaSenha", edConfirmaSenha},
                                            {"Grupo", cbCodGrupo}, {"Email", edEmail}};
    if (QWidget *w = foco.value(erro->first)) w->setFocus();
    throw EAbort();
}

TSaidaCodigo SaidaCodigoInteiro(TTemplateCadastro &c, QLineEdit *edCodigo) {
    const QString texto = edCodigo->text().trimmed();
    // Nothing is checked for an empty box or when the window is not editing.
    if (texto.isEmpty() || !c.Editando()) return TSaidaCodigo::Nada;
    const auto n = NormalizaCodigoInteiro(texto);
    if (!n) {
        prompt().warning(MsgCodigoSoNumeros);
        edCodigo->setFocus();
        return TSaidaCodigo::Invalido;
    }
    // The box is rewritten with the normalized key before the lookup uses it.
    edCodigo->setText(*n);
    bool achou = false;
    ExecutaAcao([&] { achou = c.ExitBuscaDadosCampoCodigo(*n); });
    if (achou) {
        edCodigo->setFocus();
        return TSaidaCodigo::Achou;
    }
    // The shown record's own key, or a new one the rights refused.
    if (c.FTipoAcao() != ta_Inserindo) return TSaidaCodigo::Nada;
    // Written again so the new record starts with the normalized key.
    edCodigo->setText(*n);
    return TSaidaCodigo::Novo;
}

bool TfrmCadUsuario::edCodigoExit() {
    // Only an invalid key keeps the user in the box. A new key starts a blank privileges list,
    // active and with focus on the name.
    switch (SaidaCodigoInteiro(Controle(), edCodigo)) {
    case TSaidaCodigo::Invalido: return false;
    case TSaidaCodigo::Novo:
        cdsPrivilegioUsuario->Limpa();
        chkAtivo->setChecked(true);
        edNome->setFocus();
        break;
    default: break;
    }
    return true;
}

bool TfrmCadUsuario::cbCodGrupoExit() {
    const QString texto = cbCodGrupo->text().trimmed();
    // An empty group is accepted here and left to `antesDeGravar`.
    if (texto.isEmpty()) return true;
    const auto desc = DescricaoGrupo(texto, FTemplateBD()->Database());
    if (desc) {
        edNomeGrupo->setText(*desc);
        AtualizaTipoAcao();
        return true;
    }
    // An unknown group is always refused and cleared. If the user answers yes, the main window's
    // group action opens the groups register.
    const bool cadastrar = prompt().yesNo(MsgUsuario::GrupoNaoCadastrado);
    cbCodGrupo->clear();
    edNomeGrupo->clear();
    cbCodGrupo->setFocus();
    if (cadastrar) ExecutaAcaoPrincipal(QStringLiteral("acGrupoUsuario"));
    return false;
}

void TfrmCadUsuario::cbCodGrupoButtonClick() {
    TProcurarBD *p = nullptr;
    // The connection module's search is preferred when it has one; otherwise the register's own is
    // used.
    if (TdmTemplateConexao *m = ModuloConexao(); m && m->FProcurarBD) p = m->FProcurarBD.get();
    else p = FTemplateBD()->FProcurarBD.get();
    // Nothing changes when no search exists or the user does not pick a row.
    if (!p || !p->ExecutarProcura(QStringLiteral("GRUPOUSUARIO"), QString(), false)) return;
    AtualizaTipoAcao();
    cbCodGrupo->setText(p->QyProcura.AsString(QStringLiteral("GUS_CODIGO")));
    edNomeGrupo->setText(p->QyProcura.AsString(QStringLiteral("GUS_DESCRICAO")));
}

void TfrmCadUsuario::AtualizaClick() {
    const QString codigo = edCodigo->text().trimmed();
    if (codigo.isEmpty()) return;
    // A consulted record is switched to altering so that the save below is allowed.
    if (Controle().FTipoAcao() == ta_Consultando) Controle().SetFTipoAcao(ta_Alterando);
    try {
        const int cod = codigo.toInt();
        QStringList naGrade;
        for (const auto *l : cdsPrivilegioUsuario->LinhasVisiveis())
            naGrade << l->Valores.value(QStringLiteral("PGU_ACTIONNOME")).toString().trimmed();
        // Adds each missing flag not already in the grid, comparing names case-insensitively, as
        // inactive ("N").
        for (const TFlagUsuario &f : FlagsFaltantes(cod, FTemplateBD()->Database()))
            if (!naGrade.contains(f.Nome, Qt::CaseInsensitive))
                cdsPrivilegioUsuario->Adiciona({{QStringLiteral("USU_CODIGO"), cod},
                                                {QStringLiteral("PGU_ACTIONNOME"), f.Nome},
                                                {QStringLiteral("PGU_ACTIONDESC"), f.Descricao},
                                                {QStringLiteral("PGU_ACTIONATIVO"), QStringLiteral("N")}});
    } catch (...) {
        // The rows added so far are saved even when adding fails, and then the error is rethrown.
        acGravarExecute();
        throw;
    }
    acGravarExecute();
}

void TfrmCadUsuario::wwDBGrid2TitleButtonClick(int coluna) {
    if (coluna != 1 || cdsPrivilegioUsuario->Visiveis() == 0) return;
    // All rows take the opposite of the first row. A first row of "S" sets every row to "N"; any
    // other value sets every row to "S".
    const QString novo = cdsPrivilegioUsuario->Valor(0, QStringLiteral("PGU_ACTIONATIVO")).toString() == QLatin1String("S")
                             ? QStringLiteral("N") : QStringLiteral("S");
    const QModelIndex atual = wwDBGrid2->currentIndex();
    // Repaints are held off during the loop, and the current cell is restored afterwards.
    wwDBGrid2->setUpdatesEnabled(false);
    for (int i = 0; i < cdsPrivilegioUsuario->Visiveis(); ++i)
        cdsPrivilegioUsuario->Altera(i, QStringLiteral("PGU_ACTIONATIVO"), novo);
    wwDBGrid2->setUpdatesEnabled(true);
    wwDBGrid2->setCurrentIndex(atual);
}

void TfrmCadUsuario::urlEmailMouseDown() {
    QUrl u(QStringLiteral("mailto:") + edEmail->text().trimmed());
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), QStringLiteral("Atendimento CRM! Cadastro de Usuário."));
    u.setQuery(q);
    // A set `AbreEmail` receives the link instead of the desktop.
    if (AbreEmail) AbreEmail(u);
    else QDesktopServices::openUrl(u);
}

bool TfrmCadUsuario::eventFilter(QObject *o, QEvent *e) {
    if (o == urlEmail && e->type() == QEvent::MouseButtonPress) {
        urlEmailMouseDown();
        // The press is consumed so the label does nothing else with it.
        return true;
    }
    // Leaving the code or group box checks what was typed in it.
    if ((o == edCodigo || o == cbCodGrupo) && SaiuPeloUsuario(o, e)) ExecutaSaidaPendente(static_cast<QWidget *>(o));
    // Every other event, focus changes included, still reaches the base filter.
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

void RegistraJanelasUsuarios() {
    // The factories ignore the parent argument and create parentless windows.
    RegistroJanelas::Registra(QStringLiteral("TfrmCadUsuario"), [](QWidget *) { return new TfrmCadUsuario; });
    RegistroJanelas::Registra(QStringLiteral("TfrmCadGrupoUsuario"), [](QWidget *) { return new TfrmCadGrupoUsuario; });
}
