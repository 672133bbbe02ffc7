/*
 * Runs the login dialog in one of three modes held by TLoginBD: start-up login, change of user,
 * and change of password, which also shows the new-password boxes. Every text change goes to
 * habilitaOk, which asks TLoginBD::PodeConfirmar whether OK may be pressed. Enter, Escape and
 * tabbing out of the confirmation box are caught by the event filter and routed to the same
 * handlers as the buttons. bbOkClick lets TLoginBD confirm the entry and turns its result into
 * accepting, refocusing, cancelling or staying. Cancelling the start-up login marks the program to
 * end.
 */
#include "loginwindow.h"
#include "shell/acoesprincipal.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/rotinasprograma.h"
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const kNaoConfere = "Redigite a nova senha, senha não confere!";

// Upper-case edit: the text is turned to capitals as it is typed.
QLineEdit *edit(QWidget *parent, const char *nome, int max, bool senha, bool maiusculas) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nome));
    e->setMaxLength(max);
    if (senha) e->setEchoMode(QLineEdit::Password);
    // Reacts only to typing (textEdited, not setText, so its own setText does not retrigger it)
    // and puts the cursor back; e.g. typing b after A gives AB with the cursor still at 2.
    if (maiusculas)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            const QString u = t.toUpper();
            // Already in capitals: the cursor is left alone.
            if (u == t) return;
            const int c = e->cursorPosition();
            e->setText(u);
            e->setCursorPosition(c);
        });
    return e;
}
} // namespace

TfrmLogin::TfrmLogin(int modo, QWidget *parent, TConexao *db) : QDialog(parent), m_login(modo, db) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Orlux :. Login"));
    setProperty("tag", 106);
    // No close button in the title bar; the dialog is left through Cancel or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setStyleSheet(QStringLiteral("TfrmLogin { background: white; }"));
    setModal(true);

    auto *raiz = new QVBoxLayout(this);
    auto *lbModulo = new QLabel(GetNomeModulo(), this);
    lbModulo->setObjectName(QStringLiteral("lbModulo"));
    QFont f = lbModulo->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    lbModulo->setFont(f);
    auto *lbVersao = new QLabel(QStringLiteral("Versão: ") + PegaVersao(0), this);
    lbVersao->setObjectName(QStringLiteral("lbVersao"));
    raiz->addWidget(lbModulo, 0, Qt::AlignHCenter);
    raiz->addWidget(lbVersao, 0, Qt::AlignHCenter);
    raiz->addSpacing(12);

    pnLogin = new QWidget(this);
    pnLogin->setObjectName(QStringLiteral("pnLogin"));
    auto *fl = new QFormLayout(pnLogin);
    edUsuario = edit(pnLogin, "edUsuario", 20, false, false);
    // Passwords take at most 10 characters and are kept in capitals.
    edSenha = edit(pnLogin, "edSenha", 10, true, true);
    fl->addRow(QStringLiteral("Usuário"), edUsuario);
    fl->addRow(QStringLiteral("Senha"), edSenha);
    raiz->addWidget(pnLogin);

    pnAlterarSenha = new QWidget(this);
    pnAlterarSenha->setObjectName(QStringLiteral("pnAlterarSenha"));
    auto *fa = new QFormLayout(pnAlterarSenha);
    edNovaSenha = edit(pnAlterarSenha, "edNovaSenha", 10, true, true);
    edConfSenha = edit(pnAlterarSenha, "edConfSenha", 10, true, true);
    fa->addRow(QStringLiteral("Nova senha"), edNovaSenha);
    fa->addRow(QStringLiteral("Confirma"), edConfSenha);
    raiz->addWidget(pnAlterarSenha);
    // The new-password panel exists in every mode but is shown only in mode 2.
    pnAlterarSenha->setVisible(modo == 2);
    if (modo == 2) setProperty("helpContext", 5);

    auto *botoes = new QHBoxLayout;
    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // OK starts disabled until habilitaOk finds the fields ready.
    bbOk->setEnabled(false);
    bbOk->setAutoDefault(false);
    bbCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    bbCancelar->setAutoDefault(false);
    botoes->addStretch();
    botoes->addWidget(bbOk);
    botoes->addWidget(bbCancelar);
    raiz->addLayout(botoes);
    // Never shorter than its controls need (a larger desktop font would cut the buttons off).
    setFixedHeight(qMax(modo == 2 ? 353 : 300, raiz->totalMinimumSize().height()));
    setFixedWidth(qMax(360, raiz->totalMinimumSize().width()));

    for (QLineEdit *e : {edUsuario, edSenha, edNovaSenha, edConfSenha}) {
        connect(e, &QLineEdit::textChanged, this, &TfrmLogin::habilitaOk);
        // The filter sees Enter, Escape and focus loss in each box before the box does.
        e->installEventFilter(this);
    }
    connect(bbOk, &QPushButton::clicked, this, &TfrmLogin::bbOkClick);
    connect(bbCancelar, &QPushButton::clicked, this, &TfrmLogin::bbCancelarClick);
}

QString TfrmLogin::UsuarioDigitado() const { return edUsuario->text(); }

void TfrmLogin::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Centring, filling and focus happen only on the first show.
    if (m_preenchido) return;
    m_preenchido = true;
    // On the screen's centre: at the start the main window is still hidden,
    // and centring on it would put the login wherever its first size lands.
    if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
    const TLoginBD::TPreenchimento p = m_login.LeArquivoLogin();
    edUsuario->setText(p.Usuario);
    // Upper-cased here because setText does not fire the capitals handler made in edit().
    if (!p.Senha.isEmpty()) edSenha->setText(p.Senha.toUpper());
    // The first box to type in (the user's when both are filled, Enter then
    // confirms); the window in front with the keys, even when it comes up
    // before the main window or after the database's creation.
    (!edUsuario->text().isEmpty() && edSenha->text().isEmpty() ? edSenha : edUsuario)->setFocus();
    raise();
    activateWindow();
}

void TfrmLogin::habilitaOk() {
    bbOk->setEnabled(TLoginBD::PodeConfirmar(m_login.Modo(), edUsuario->text(), edSenha->text(),
                                             edNovaSenha->text(), edConfSenha->text()));
}

bool TfrmLogin::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Outside mode 2, Enter confirms from the password box or whenever OK is enabled, and
            // does nothing in the password box while OK is disabled; in mode 2 Enter in the
            // confirmation box checks it, and in any other box it moves to the next one.
            if (m_login.Modo() != 2 && (o == edSenha || bbOk->isEnabled())) {
                if (bbOk->isEnabled()) bbOkClick();
            } else if (o == edConfSenha) {
                saiConfSenha();
            } else {
                focusNextChild();
            }
            // Enter is consumed in every case, so it never reaches a button.
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            bbCancelarClick();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut && o == edConfSenha) {
        auto *fe = static_cast<QFocusEvent *>(e);
        // Only Tab or Shift+Tab out of the confirmation box runs the check; a mouse click
        // elsewhere, such as on Cancel, does not warn first.
        if (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason) saiConfSenha();
    }
    return QDialog::eventFilter(o, e);
}

bool TfrmLogin::novaSenhaConfere() {
    if (edConfSenha->text() == edNovaSenha->text()) return true;
    prompt().warning(QString::fromUtf8(kNaoConfere));
    edNovaSenha->setFocus();
    return false;
}

void TfrmLogin::saiConfSenha() {
    // While a check is under way another call returns at once, so the warning or the confirmation
    // it opens cannot start a second one.
    if (m_verificando) return;
    m_verificando = true;
    if (novaSenhaConfere() && bbOk->isEnabled()) bbOkClick();
    m_verificando = false;
}

void TfrmLogin::bbOkClick() {
    // Enter and Tab also lead here, so the enabled state is checked again.
    if (!bbOk->isEnabled()) return;
    if (m_login.Modo() == 2 && !novaSenhaConfere()) return;
    TLoginBD::TResultado r = TLoginBD::TResultado::Invalido;
    // A failure inside Confirma leaves the dialog open as it was.
    if (!ExecutaAcao([&] { r = m_login.Confirma(edUsuario->text(), edSenha->text(), edNovaSenha->text()); }))
        return;
    switch (r) {
    case TLoginBD::TResultado::Aceito:
    case TLoginBD::TResultado::SenhaNaoAlterada:   // the login stands; the warning said the old password stays
        accept();
        break;
    case TLoginBD::TResultado::Invalido:
        edUsuario->setFocus();
        break;
    case TLoginBD::TResultado::Encerrar:
        bbCancelarClick();
        break;
    case TLoginBD::TResultado::Inativo:
        // Inativo leaves the dialog as it is.
        break;
    }
}

void TfrmLogin::bbCancelarClick() {
    // Only a cancelled start-up login ends the program; in modes 1 and 2 the dialog just closes.
    if (m_login.Modo() == 0) m_encerra = true;
    reject();
}
