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

static bool leExato(QTcpSocket &s, qint64 n, QByteArray &out) {
    const QDeadlineTimer prazo(5000);
    while (out.size() < n) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(qMax<qint64>(1, prazo.remainingTime())))) return false;
        out += s.read(n - out.size());
    }
    return true;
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
        QByteArray cab, corpo;
        if (!leExato(*s, 4, cab)) continue;
        if (!leExato(*s, qFromBigEndian<quint32>(cab.constData()), corpo)) continue;
        Passo p;
        {
            QMutexLocker l(&m_mutex);
            m_recebidas << corpo;
            if (!m_passos.isEmpty()) p = m_passos.takeFirst();
        }
        auto segura = [&] {
            while (!m_parar && s->state() == QAbstractSocket::ConnectedState) s->waitForReadyRead(20);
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
        }
    }
}
