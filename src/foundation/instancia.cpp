#include "instancia.h"
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

static const QByteArray kPedido = QByteArrayLiteral("MOSTRAR\n");

TInstanciaUnica::TInstanciaUnica(QString pasta, QString nome, QObject *parent)
    : QObject(parent), m_pasta(std::move(pasta)), m_nome(std::move(nome)) {
    if (m_pasta.isEmpty()) {
        m_pasta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (m_pasta.isEmpty()) m_pasta = QDir::tempPath() + "/vardomensal-" + qEnvironmentVariable("USER");
    }
}

TInstanciaUnica::~TInstanciaUnica() {
    if (m_server) m_server->close();
}

bool TInstanciaUnica::Inicia() {
    QDir().mkpath(m_pasta);
    const QString socket = QDir(m_pasta).filePath(m_nome + ".sock");
    m_lock = std::make_unique<QLockFile>(QDir(m_pasta).filePath(m_nome + ".lock"));
    m_lock->setStaleLockTime(0);   // only a dead owner frees it
    if (m_lock->tryLock(0)) {
        m_primeira = true;
        QLocalServer::removeServer(socket);   // left by a crashed run
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_server->nextPendingConnection()) {
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    if (s->readAll().startsWith(kPedido.trimmed())) emit MostrarSolicitado();
                });
            }
        });
        m_server->listen(socket);
        return true;
    }
    m_primeira = false;
    QLocalSocket s;
    s.connectToServer(socket);
    if (s.waitForConnected(2000)) {
        s.write(kPedido);
        s.waitForBytesWritten(2000);
        s.disconnectFromServer();
    }
    return false;
}
