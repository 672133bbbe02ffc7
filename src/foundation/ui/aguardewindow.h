#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class TCancelamento;
class QProgressBar;
class QPushButton;

// The wait window: a message, an optional progress bar with rate statistics
// and an optional "Cancelar" button. Long operations call incrementa() and
// stop when Cancelado() turns true; meanwhile input reaches only this
// window, the rest is dropped.
class Tfrm_Aguarde : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Aguarde(QWidget *parent = nullptr);

    // mode: 0 no statistics, 1 per second, 2 per minute, 3 both; interval:
    // statistics every this many steps (10 when 0). maximum 0: the bar bounces.
    void setaMaximo(int maximo, const QString &mensagem = QString(), int modo = 0, int intervalo = 0);
    void incrementa(int passo = 1);
    void finaliza();
    void Spb_CAncelarClick();
    // Its "Cancelar" also cancels t, until the connection is broken or the
    // window goes: t must outlive both.
    QMetaObject::Connection CancelaTambem(TCancelamento &t);

    bool Cancelado() const { return m_cancelado; }
    bool Mostrado() const { return m_mostrado; }
    int Contador() const { return m_contador; }

    // The statistics line for count steps of maximum in seconds.
    static QString LinhaEstatistica(int contador, int maximo, qint64 segundos, int modo);

    // The clock (tests move it).
    std::function<QDateTime()> Agora = [] { return QDateTime::currentDateTime(); };

    QLabel *Label1, *Label2;
    QProgressBar *ProgressBar1;
    QPushButton *Spb_CAncelar;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void processaEventos();

private:
    friend void Aguarde(const QString &, bool);
    bool m_mostrado = false, m_bouncing = false, m_subindo = true, m_cancelado = false;
    int m_contador = 0, m_modo = 0, m_intervalo = 0;
    QDateTime m_inicio;
    QPoint m_arrasto;
};

// Input to w: its widgets, its shortcuts and its window (an input policy of
// the job service's wait).
std::function<bool(QObject *)> EntradaDe(const QWidget *w);

// The shared wait window: a message shows it (creating it when needed), an
// empty message frees it. Pending events are processed so it paints; input
// meanwhile reaches only the wait window (its "Cancelar"), the rest is dropped.
void Aguarde(const QString &mensagem, bool comCancelar = false);
void FreeUniqueAguarde();
Tfrm_Aguarde *AguardeCompartilhado();
