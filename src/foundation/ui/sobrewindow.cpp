/*
 * Builds the about window on the general template: a white panel with the version, a rule, two
 * centred headings and a bottom line, laid edge to edge in the template's body. A file-level
 * guarded pointer remembers the last window built, for frmSobre() and for Esc. SetpTipoAbertura
 * switches between a frameless, always-on-top splash (mode 0) and a framed dialog. It belongs
 * before show(), because setWindowFlags hides a window that is already shown.
 */
#include "sobrewindow.h"
#include "foundation/rotinasprograma.h"
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// A QPointer clears itself when the window is deleted (WA_DeleteOnClose), so frmSobre() gives null
// after a close, never a dangling pointer.
static QPointer<TfrmSobre> g_sobre;
TfrmSobre *frmSobre() { return g_sobre.data(); }

TfrmSobre::TfrmSobre(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmSobre"));
    setWindowTitle(QStringLiteral("Sobre"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(502, 436);

    auto *painel = new QFrame(this);
    painel->setObjectName(QStringLiteral("pnlFundo"));
    painel->setStyleSheet(QStringLiteral("#pnlFundo { background: white; }"));
    auto *l = new QVBoxLayout(painel);
    l->setContentsMargins(24, 16, 24, 24);

    lbVersao = new QLabel(QStringLiteral("Versão: ") + PegaVersao(0), painel);
    lbVersao->setObjectName(QStringLiteral("lbVersao"));
    lbVersao->setAlignment(Qt::AlignRight);
    l->addWidget(lbVersao);
    auto *linha = new QFrame(painel);
    linha->setFrameShape(QFrame::HLine);
    l->addWidget(linha);
    l->addStretch(1);

    QFont negrito = font();
    negrito.setBold(true);
    auto *titulo = new QLabel(QStringLiteral("Zenvo - Declaração Mensal de Serviços"), painel);
    titulo->setObjectName(QStringLiteral("lbTitulo"));
    titulo->setFont(negrito);
    titulo->setAlignment(Qt::AlignCenter);
    l->addWidget(titulo);
    QFont grande = negrito;
    // Three times the bold body size: a 9-point font gives 27 points.
    grande.setPointSize(grande.pointSize() * 3);
    auto *marca = new QLabel(QStringLiteral("Zenvo"), painel);
    marca->setObjectName(QStringLiteral("lbMarca"));
    marca->setFont(grande);
    marca->setAlignment(Qt::AlignCenter);
    l->addWidget(marca);
    l->addStretch(2);
    auto *empresa = new QLabel(QStringLiteral("Orlux Sistemas"), painel);
    empresa->setObjectName(QStringLiteral("lbEmpresa"));
    empresa->setAlignment(Qt::AlignCenter);
    l->addWidget(empresa);

    Corpo()->setContentsMargins(0, 0, 0, 0);
    Corpo()->addWidget(painel);
    // Registered only once the layout is complete; a newer about window replaces an older one
    // here.
    g_sobre = this;
}

TfrmSobre::~TfrmSobre() = default;

void TfrmSobre::SetpTipoAbertura(int modo) {
    m_tipo = modo;
    if (modo == 0) {
        // Only 0 gives the splash; any other mode gets the framed dialog below.
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // 416 pixels high, 20 fewer than the framed size.
        setFixedSize(502, 436 - 20);
    } else {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(502, 436);
    }
}

void TfrmSobre::keyPressEvent(QKeyEvent *e) {
    // Esc closes the window held in g_sobre, which is this one unless another was built after it.
    // With g_sobre null, Esc falls through to the template, which closes this window.
    if (e->key() == Qt::Key_Escape && g_sobre) {
        g_sobre->close();
        return;
    }
    TfrmTemplateGeral::keyPressEvent(e);
}
