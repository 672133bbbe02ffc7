/*
 * Sends one request and receives one reply over TCP, each framed as a four-byte big-endian length
 * followed by its bytes. inicia builds the frame and connects, and the socket's signals move the
 * phase from connecting to sending to receiving. termina is the single exit: it stops the timers,
 * aborts the socket and emits concluida or falhou at most once per exchange. A cancel arrives
 * either as a posted call from the Cancelador's reach or through the watchdog polling
 * Cancelamento. executa turns this into a blocking call.
 */
#include "transportetroca.h"
#include "foundation/support/excecao.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QtEndian>

// Both timeouts are single-shot because each is restarted at the step it guards. disconnected also
// goes to erroSocket, so a close while receiving is reported there.
TransporteTroca::TransporteTroca(QObject *parent)
    : QObject(parent), m_socket(this), m_prazoConexao(this), m_inatividade(this), m_vigia(this) {
    m_prazoConexao.setSingleShot(true);
    m_inatividade.setSingleShot(true);
    m_vigia.setInterval(50);
    connect(&m_socket, &QTcpSocket::connected, this, &TransporteTroca::conectado);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &TransporteTroca::escrito);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TransporteTroca::chegou);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TransporteTroca::erroSocket);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TransporteTroca::erroSocket);
    connect(&m_prazoConexao, &QTimer::timeout, this, [this] {
        termina(QStringLiteral("não foi possível conectar a %1:%2 (tempo esgotado)").arg(Host).arg(Port));
    });
    connect(&m_inatividade, &QTimer::timeout, this, &TransporteTroca::inativo);
    connect(&m_vigia, &QTimer::timeout, this, &TransporteTroca::vigia);
}

QString TransporteTroca::textoCancelado() { return QStringLiteral("troca com o servidor cancelada pelo usuário"); }

// Maps the common socket errors to short texts; any other error falls back to Qt's errorString.
static QString textoErroSocket(const QTcpSocket &s) {
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada pelo servidor");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("o servidor fechou a conexão");
    case QAbstractSocket::NetworkError: return QStringLiteral("falha na rede");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    default: return s.errorString();
    }
}

// Throws while an exchange runs, so a second call cannot overwrite the frame or the buffers.
// Example: a 10-byte request becomes a 14-byte frame beginning 00 00 00 0A.
void TransporteTroca::inicia(const QByteArray &requisicao) {
    if (emAndamento()) throw Exception(QStringLiteral("já há uma troca com o servidor em andamento"));
    m_recebido.clear();
    m_tamanho = -1;
    m_quadro = QByteArray(4, '\0');
    qToBigEndian<quint32>(quint32(requisicao.size()), m_quadro.data());
    m_quadro += requisicao;
    m_fase = Fase::Conectando;
    // Posted: the action runs on the canceller's thread, the socket is this one's.
    if (Cancelador)
        m_alcance = Cancelador->Alcanca(
            [this] { QMetaObject::invokeMethod(this, &TransporteTroca::cancela, Qt::QueuedConnection); });
    // A missing address fails through a zero-delay timer, so falhou comes from the event loop like
    // every other outcome and not inside inicia. The watchdog is not started on this path.
    if (Host.isEmpty() || Port == 0) {
        QTimer::singleShot(0, this, [this] {
            termina(QStringLiteral("endereço ou porta do servidor não informados nos parâmetros"));
        });
        return;
    }
    m_vigia.start();
    m_prazoConexao.start(TempoConexaoMs);
    m_socket.connectToHost(Host, Port);
}

void TransporteTroca::cancela() { termina(textoCancelado()); }

// A late connected signal is ignored. From here the inactivity timer replaces the connect deadline
// and is restarted by every write and read, so a slow transfer that is still progressing does not
// time out.
void TransporteTroca::conectado() {
    if (m_fase != Fase::Conectando) return;
    m_prazoConexao.stop();
    m_fase = Fase::Enviando;
    m_inatividade.start(TempoRespostaMs);
    m_socket.write(m_quadro);
}

// Sending ends only when the socket's write buffer is empty. aguardandoResposta is emitted at that
// switch.
void TransporteTroca::escrito() {
    if (m_fase == Fase::Parado) return;
    m_inatividade.start(TempoRespostaMs);
    if (m_fase == Fase::Enviando && m_socket.bytesToWrite() == 0) {
        m_fase = Fase::Recebendo;
        emit aguardandoResposta();
    }
}

// The announced length is checked as soon as the header is whole, before more data is buffered.
// Example: header 00 00 01 00 gives 256, so the reply is complete at 260 bytes held and is bytes 4
// to 259.
void TransporteTroca::chegou() {
    if (m_fase == Fase::Parado) return;
    m_inatividade.start(TempoRespostaMs);
    m_recebido += m_socket.readAll();
    if (m_tamanho < 0 && m_recebido.size() >= 4) {
        m_tamanho = qFromBigEndian<quint32>(m_recebido.constData());
        if (m_tamanho > TamanhoMaximoResposta) {
            termina(QStringLiteral("resposta do servidor com tamanho inválido (%1 bytes)").arg(m_tamanho));
            return;
        }
    }
    // Anything after the frame is not part of the reply.
    if (m_tamanho >= 0 && m_recebido.size() - 4 >= m_tamanho) termina(QString(), m_recebido.mid(4, m_tamanho));
}

// Before the header it counts header bytes; after it, payload bytes against the announced length.
QString TransporteTroca::falta() const {
    if (m_tamanho < 0) return QStringLiteral("cabeçalho: %1 de 4 bytes").arg(m_recebido.size());
    return QStringLiteral("resposta: %1 de %2 bytes").arg(m_recebido.size() - 4).arg(m_tamanho);
}

// Unread bytes are drained first, so a server that sends the whole reply and then closes still
// counts as a success.
void TransporteTroca::erroSocket() {
    if (m_fase == Fase::Parado) return;
    if (m_socket.bytesAvailable() > 0) {
        chegou();   // a reply that came whole just before the close
        if (m_fase == Fase::Parado) return;
    }
    const QString motivo = textoErroSocket(m_socket);
    switch (m_fase) {
    case Fase::Conectando:
        termina(QStringLiteral("não foi possível conectar a %1:%2 (%3)").arg(Host).arg(Port).arg(motivo));
        break;
    case Fase::Enviando:
        termina(QStringLiteral("falha ao enviar ao servidor (%1)").arg(motivo));
        break;
    case Fase::Recebendo:
        if (m_socket.error() == QAbstractSocket::RemoteHostClosedError || m_socket.state() != QAbstractSocket::ConnectedState)
            termina(QStringLiteral("o servidor fechou a conexão com a resposta incompleta (%1)").arg(falta()));
        else
            termina(QStringLiteral("falha ao receber a resposta do servidor (%1: %2)").arg(motivo, falta()));
        break;
    case Fase::Parado: break;
    }
}

// During connecting this does nothing, because the connect deadline applies there. Example: a
// 14-byte frame with 4 bytes still queued reports 10 of 14 sent.
void TransporteTroca::inativo() {
    if (m_fase == Fase::Enviando)
        termina(QStringLiteral("tempo esgotado enviando ao servidor (%1 de %2 bytes enviados)")
                    .arg(m_quadro.size() - m_socket.bytesToWrite())
                    .arg(m_quadro.size()));
    else if (m_fase == Fase::Recebendo)
        termina(QStringLiteral("tempo esgotado aguardando a resposta do servidor (%1)").arg(falta()));
}

// Runs every 50 ms, so a set flag ends the exchange even if no posted cancel arrives.
void TransporteTroca::vigia() {
    if (Cancelamento && Cancelamento->load()) cancela();
}

// A null erro means success. Clearing m_alcance drops the reach, so the canceller no longer posts
// to this object.
void TransporteTroca::termina(const QString &erro, const QByteArray &resposta) {
    if (m_fase == Fase::Parado) return;
    m_fase = Fase::Parado;
    m_alcance = {};
    m_prazoConexao.stop();
    m_inatividade.stop();
    m_vigia.stop();
    m_socket.abort();
    m_quadro.clear();
    m_recebido.clear();
    if (erro.isNull()) emit concluida(resposta);
    else emit falhou(erro);
}

// The lambdas capture locals by reference and use laco as their context, so they are disconnected
// when executa returns.
QByteArray TransporteTroca::executa(const QByteArray &requisicao) {
    QEventLoop laco;
    QByteArray resposta;
    QString erro;
    bool ok = false;
    connect(this, &TransporteTroca::concluida, &laco, [&](const QByteArray &r) {
        resposta = r;
        ok = true;
        laco.quit();
    });
    connect(this, &TransporteTroca::falhou, &laco, [&](const QString &m) {
        erro = m;
        laco.quit();
    });
    inicia(requisicao);
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // The window's thread waits in the one wait's pass, under its input policy.
        while (emAndamento()) ProcessaEventos(true);
    } else if (emAndamento()) {
        // On a worker: its socket needs this thread's own loop, where no input comes.
        laco.exec();
    }
    // A cancel is recognised by its text, so textoCancelado must differ from every other failure
    // message.
    if (!ok && erro == textoCancelado()) throw ETarefaCancelada(erro);
    if (!ok) throw Exception(erro);
    return resposta;
}
