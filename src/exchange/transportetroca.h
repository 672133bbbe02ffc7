#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include "foundation/support/tarefa.h"
#include <atomic>

// Where the exchange goes and how long it may wait.
struct ParametrosTroca {
    QString Host;
    quint16 Port = 0;
    int TempoConexaoMs = 30000;
    // A time of inactivity: the exchange ends when no byte moved, either
    // way, for that long.
    int TempoRespostaMs = 120000;
    qint64 TamanhoMaximoResposta = qint64(64) * 1024 * 1024;
    // The caller's cancel flag (may be set from any thread): a running
    // exchange ends within a tenth of a second.
    const std::atomic<bool> *Cancelamento = nullptr;
    // The caller's cancel token (may be cancelled from any thread): its
    // cancel aborts the running exchange's socket at once.
    TCancelamento *Cancelador = nullptr;
};

// One request and one framed reply over a fresh TCP connection (a 4-byte
// big-endian length, then the bytes), driven by the socket's signals in the
// thread that owns the object: nothing blocks, so it runs as well on the GUI
// thread as on a worker thread (executa brings its own event loop).
//
// The reply time-out is one of inactivity: it runs again each time a byte is
// sent or received, so a slow but steady line completes and a stalled one
// ends. The cancel flag (or cancela()) ends the exchange within 50 ms, the
// cancel token at once.
class TransporteTroca : public QObject, public ParametrosTroca {
    Q_OBJECT
public:
    explicit TransporteTroca(QObject *parent = nullptr);

    // Starts the exchange; exactly one of concluida / falhou follows. Throws
    // when one is still running on this object.
    void inicia(const QByteArray &requisicao);
    void cancela();
    bool emAndamento() const { return m_fase != Fase::Parado; }

    // inicia, then waits for the end: on the window's thread in the job
    // service's pass (it paints; of the input, only what a permission in
    // force lets through), on any other thread in a local event loop. Throws
    // Exception with the Portuguese reason on failure.
    QByteArray executa(const QByteArray &requisicao);

    static QString textoCancelado();

signals:
    void concluida(const QByteArray &resposta);
    void falhou(const QString &motivo);
    // The whole request went out: from here on only the server's reply is awaited.
    void aguardandoResposta();

private:
    enum class Fase { Parado, Conectando, Enviando, Recebendo };
    void conectado();
    void escrito();
    void chegou();
    void erroSocket();
    void inativo();
    void vigia();
    void termina(const QString &erro, const QByteArray &resposta = QByteArray());
    QString falta() const;

    QTcpSocket m_socket;
    QTimer m_prazoConexao, m_inatividade, m_vigia;
    Fase m_fase = Fase::Parado;
    QByteArray m_quadro, m_recebido;
    qint64 m_tamanho = -1;   // the reply's length once its 4 bytes are in
    TCancelamento::Alcance m_alcance;   // the token's reach while an exchange runs
};
