/*
 * A tool window kept on top that shows a message, a progress bar, a statistics line and an
 * optional Cancelar button, plus one shared instance driven by Aguarde. setaMaximo starts a run
 * and shows the window. incrementa advances the bar and pumps events, letting through only input
 * meant for this window, and it ends the run through finaliza once Cancelar was pressed.
 * CancelaTambem ties the same button to a TCancelamento as well. Aguarde with an empty message
 * deletes the shared window.
 */
#include "aguardewindow.h"
#include "foundation/support/formats.h"
#include "foundation/support/tarefa.h"
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

Tfrm_Aguarde::Tfrm_Aguarde(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("frm_Aguarde"));
    setWindowOpacity(230.0 / 255.0);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *l = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    l->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // A range of 0..0 shows a busy indicator until setaMaximo sets a real range.
    ProgressBar1->setRange(0, 0);
    l->addWidget(ProgressBar1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    l->addWidget(Label2);
    Spb_CAncelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Spb_CAncelar->setObjectName(QStringLiteral("Spb_CAncelar"));
    Spb_CAncelar->setVisible(false);
    l->addWidget(Spb_CAncelar, 0, Qt::AlignCenter);
    connect(Spb_CAncelar, &QPushButton::clicked, this, &Tfrm_Aguarde::Spb_CAncelarClick);
    resize(360, 120);

    // Centred on the main window, 100 pixels right of and below its place.
    const QWidget *ref = QApplication::activeWindow();
    // With no active window it uses the screen's free area, or failing that a fixed 800x600.
    const QRect area = ref ? ref->geometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(area.center() - rect().center() + QPoint(100, 100));
}

QString Tfrm_Aguarde::LinhaEstatistica(int contador, int maximo, qint64 segundos, int modo) {
    // Zero seconds counts as one, so the rate never divides by zero: 30 records in 0 s read as 30
    // per second.
    if (segundos < 1) segundos = 1;
    const double porSegundo = double(contador) / double(segundos);
    const QString seg = Formats::FormatFloat(QStringLiteral("#,##0.#"), porSegundo);
    const QString min = Formats::FormatFloat(QStringLiteral("#,##0.#"), porSegundo * 60);
    QString taxa;
    // modo 1 shows the rate per second, 2 per minute, and any other value shows both.
    if (modo == 1) taxa = QStringLiteral(" Média: ") + seg + QStringLiteral(" p seg");
    else if (modo == 2) taxa = QStringLiteral(" Média: ") + min + QStringLiteral(" p min");
    else taxa = QStringLiteral(" Média: ") + min + QStringLiteral(" p min ou ") + seg + QStringLiteral("p seg");
    return QStringLiteral("Reg. ") + QString::number(contador) + '/' + QString::number(maximo) + taxa +
           QStringLiteral(" - Tempo Total ") + QString::number(segundos) + QStringLiteral(" seg");
}

void Tfrm_Aguarde::setaMaximo(int maximo, const QString &mensagem, int modo, int intervalo) {
    m_subindo = true;
    m_contador = 0;
    // maximo 0 means the total is unknown, so the bar bounces over 0..250.
    m_bouncing = maximo == 0;
    m_cancelado = false;
    if (!mensagem.isEmpty()) Label1->setText(mensagem);
    ProgressBar1->setRange(0, maximo == 0 ? 250 : maximo);
    ProgressBar1->setValue(0);
    // A modo other than 0 starts the clock for the statistics line; 0 turns the line off.
    if (modo != 0) {
        m_modo = modo;
        m_intervalo = intervalo;
        m_inicio = Agora();
    } else {
        m_modo = 0;
        m_intervalo = 0;
        m_inicio = QDateTime();
    }
    // The window is shown only on the first call of a run; finaliza clears the flag.
    if (!m_mostrado) {
        m_mostrado = true;
        show();
    }
}

void Tfrm_Aguarde::incrementa(int passo) {
    m_contador += passo;
    if (m_bouncing) {
        // At 248 rising with passo 5, v is 253, so the bar turns down and is clamped to 250; once
        // v falls below 1 it turns up again.
        int v = ProgressBar1->value() + (m_subindo ? passo : -passo);
        if (v >= ProgressBar1->maximum()) m_subindo = false;
        else if (v < 1) m_subindo = true;
        ProgressBar1->setValue(qBound(0, v, ProgressBar1->maximum()));
    } else {
        ProgressBar1->setValue(qMin(ProgressBar1->value() + passo, ProgressBar1->maximum()));
    }
    if (m_modo != 0) {
        // The line is redrawn every intervalo records, or every 10 when none was given; with
        // intervalo 10 and passo 3 that happens at 30, 60 and so on.
        const int intervalo = m_intervalo == 0 ? 10 : m_intervalo;
        if (m_contador % intervalo == 0)
            Label2->setText(LinhaEstatistica(m_contador, ProgressBar1->maximum(), m_inicio.secsTo(Agora()), m_modo));
    }
    processaEventos();
    // A click on Cancelar is handled during the pump above and is acted on here.
    if (m_cancelado) finaliza();
}

std::function<bool(QObject *)> EntradaDe(const QWidget *w) {
    const QPointer<const QWidget> p(w);
    // A QPointer is captured, so once the window is deleted it lets nothing through.
    return [p](QObject *destino) {
        if (!p) return false;
        // A native window passes only when it is this widget's top-level window; any other object
        // passes when this widget is it or one of its ancestors.
        if (auto *j = qobject_cast<QWindow *>(destino)) return j == p->window()->windowHandle();
        for (QObject *o = destino; o; o = o->parent())
            if (o == p) return true;
        return false;
    };
}

void Tfrm_Aguarde::processaEventos() {
    const TEntradaPermitida permite(EntradaDe(this));
    ProcessaEventos();
}

void Tfrm_Aguarde::finaliza() {
    m_mostrado = false;
    close();
    // Setting the maximum to 0 returns the bar to its busy indicator.
    ProgressBar1->setMaximum(0);
}

void Tfrm_Aguarde::Spb_CAncelarClick() { m_cancelado = true; }

QMetaObject::Connection Tfrm_Aguarde::CancelaTambem(TCancelamento &t) {
    // t is captured by reference, so it must outlive the connection; the returned handle lets the
    // caller disconnect it first.
    return connect(Spb_CAncelar, &QPushButton::clicked, this, [&t] { t.Cancela(); });
}

// Dragging the window moves it.
void Tfrm_Aguarde::mousePressEvent(QMouseEvent *e) {
    m_arrasto = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void Tfrm_Aguarde::mouseMoveEvent(QMouseEvent *e) {
    if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - m_arrasto);
}

// The QPointer clears itself when the window is deleted, so the code below sees null and builds a
// new one.
static QPointer<Tfrm_Aguarde> g_aguarde;

Tfrm_Aguarde *AguardeCompartilhado() { return g_aguarde.data(); }

void Aguarde(const QString &mensagem, bool comCancelar) {
    if (!mensagem.isEmpty()) {
        if (!g_aguarde) g_aguarde = new Tfrm_Aguarde;
        g_aguarde->Label1->setText(mensagem);
        g_aguarde->Spb_CAncelar->setVisible(comCancelar);
        if (!g_aguarde->isVisible()) {
            g_aguarde->show();
            g_aguarde->m_mostrado = true;
        }
        g_aguarde->processaEventos();
    } else {
        FreeUniqueAguarde();
        // Pending events are still pumped under the input policy after the window is gone.
        ProcessaEventos();
    }
}

void FreeUniqueAguarde() { delete g_aguarde.data(); }
