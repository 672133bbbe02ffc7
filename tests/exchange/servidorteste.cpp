#include "servidorteste.h"
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>

ServidorTeste::ServidorTeste() {
    start();
    m_pronto.acquire();
}

ServidorTeste::~ServidorTeste() {
    m_parar = true;
    wait();
}

void ServidorTeste::roteiro(const QList<Passo> &passos) {
    QMutexLocker l(&m_mutex);
    m_passos = passos;
}

QList<QByteArray> ServidorTeste::requisicoes() const {
    QMutexLocker l(&m_mutex);
    return m_recebidas;
}

QByteArray ServidorTeste::quadro(const QByteArray &payload) {
    QByteArray q(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), q.data());
    return q + payload;
}

quint16 ServidorTeste::portaFechada() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// The request's n bytes; slowly when the step asks for it, so that the
// client's sending has to wait on this side.
static bool leExato(QTcpSocket &s, qint64 n, QByteArray &out, const ServidorTeste::Passo &p,
                    const std::atomic<bool> &parar) {
    while (out.size() < n && !parar) {
        const qint64 alvo = qMin(n, out.size() + (p.lePedaco > 0 ? p.lePedaco : n));
        const QDeadlineTimer prazo(5000);
        while (out.size() < alvo) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(qMax<qint64>(1, prazo.remainingTime())))) return false;
            out += s.read(alvo - out.size());
        }
        if (p.lePedaco > 0 && out.size() < n) QThread::msleep(p.leIntervaloMs);
    }
    return out.size() == n;
}

void ServidorTeste::run() {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    m_porta = servidor.serverPort();
    m_pronto.release();
    while (!m_parar) {
        if (!servidor.waitForNewConnection(20)) continue;
        std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
        if (!s) continue;
        ++m_conexoes;
        Passo p;
        {
            QMutexLocker l(&m_mutex);
            if (!m_passos.isEmpty()) p = m_passos.takeFirst();
        }
        auto segura = [&] {
            while (!m_parar && s->state() == QAbstractSocket::ConnectedState) s->waitForReadyRead(20);
        };
        if (p.acao == Acao::NaoLe) {
            // Never touching the socket lets the kernel's buffers fill, so the client's writes stall.
            while (!m_parar) QThread::msleep(20);
            continue;
        }
        if (p.lePedaco > 0) {
            // Small fixed buffers, so the pace of reading is the pace of the line.
            s->setReadBufferSize(p.lePedaco);
            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        }
        QByteArray cab, corpo;
        if (!leExato(*s, 4, cab, p, m_parar)) continue;
        if (!leExato(*s, qFromBigEndian<quint32>(cab.constData()), corpo, p, m_parar)) continue;
        {
            QMutexLocker l(&m_mutex);
            m_recebidas << corpo;
        }
        // Writes bytes and lets them leave; false once the client has gone.
        auto escreve = [&](const QByteArray &b) {
            if (s->state() != QAbstractSocket::ConnectedState) return false;
            s->write(b);
            s->waitForBytesWritten(5000);
            return s->state() == QAbstractSocket::ConnectedState;
        };
        auto pausa = [&](int ms) {
            for (QDeadlineTimer d(ms); !d.hasExpired() && !m_parar && s->state() == QAbstractSocket::ConnectedState;)
                s->waitForReadyRead(int(qBound<qint64>(qint64(1), d.remainingTime(), qint64(20))));
        };
        switch (p.acao) {
        case Acao::Responde:
            s->write(quadro(p.dados));
            s->waitForBytesWritten(5000);
            s->waitForDisconnected(2000);
            break;
        case Acao::Bruto:
            s->write(p.dados);
            s->waitForBytesWritten(5000);
            s->disconnectFromHost();
            if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(2000);
            break;
        case Acao::BrutoEEspera:
            s->write(p.dados);
            s->waitForBytesWritten(5000);
            segura();
            break;
        case Acao::Silencio:
            segura();
            break;
        case Acao::Fecha:
            s->close();
            break;
        case Acao::Goteja: {
            const QByteArray q = quadro(p.dados);
            for (qsizetype i = 0; i < q.size() && !m_parar; i += p.pedaco) {
                if (i > 0) pausa(p.intervaloMs);
                if (!escreve(q.mid(i, p.pedaco))) break;
            }
            segura();
            break;
        }
        case Acao::Trava: {
            const QByteArray q = quadro(p.dados);
            if (escreve(q.left(p.pedaco))) {
                pausa(p.intervaloMs);
                escreve(q.mid(p.pedaco));
            }
            segura();
            break;
        }
        case Acao::NaoLe: break;
        }
    }
}
