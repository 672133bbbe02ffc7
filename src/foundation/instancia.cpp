#include "instancia.h"
#include "foundation/support/apppaths.h"
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

static const QByteArray kPedido = QByteArrayLiteral("MOSTRAR\n");
static const QByteArray kMostrou = QByteArrayLiteral("OK\n");
static const QByteArray kSemJanela = QByteArrayLiteral("SEMJANELA\n");
// How long a later start waits for the first one's answer.
static constexpr int kEsperaResposta = 3000;
static const char *const kRecusa =
    "O sistema já está em execução a partir desta pasta:\r\n%1\r\n"
    "A cópia já aberta não mostrou a sua janela. Aguarde que ela termine o que está fazendo, "
    "ou encerre-a, e inicie o sistema novamente.";

TInstanciaUnica::TInstanciaUnica(QString pasta, QString nome, QObject *parent)
    : QObject(parent), m_pasta(std::move(pasta)), m_nome(std::move(nome)) {
    // One running copy per program folder: copies installed in other folders
    // (another database, another user) start on their own.
    if (m_pasta.isEmpty()) m_pasta = AppPaths::base();
}

TInstanciaUnica::~TInstanciaUnica() {
    if (m_server) m_server->close();
}

// The socket lives in the user's runtime folder (a short path, as local
// sockets need), named after the program folder it guards.
QString TInstanciaUnica::NomeSocket() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    const QString canonica = QFileInfo(m_pasta).absoluteFilePath();
    const QByteArray h = QCryptographicHash::hash(canonica.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(dir).filePath(m_nome + '-' + QString::fromLatin1(h) + ".sock");
}

bool TInstanciaUnica::Inicia() {
    QDir().mkpath(m_pasta);
    const QString socket = NomeSocket();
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
                    if (!s->readAll().startsWith(kPedido.trimmed())) return;
                    const bool temJanela = !TemJanela || TemJanela();
                    emit MostrarSolicitado();
                    s->write(temJanela ? kMostrou : kSemJanela);
                    s->flush();
                });
            }
        });
        m_server->listen(socket);
        return true;
    }
    m_primeira = false;
    // A lock that cannot even be written is no sign of another copy.
    m_semGravacao = m_lock->error() != QLockFile::LockFailedError;
    if (m_semGravacao) return false;
    QLocalSocket s;
    s.connectToServer(socket);
    if (s.waitForConnected(2000)) {
        s.write(kPedido);
        s.waitForBytesWritten(2000);
        QByteArray resposta;
        QElapsedTimer relogio;
        relogio.start();
        while (!resposta.contains('\n') && relogio.elapsed() < kEsperaResposta &&
               s.waitForReadyRead(int(kEsperaResposta - relogio.elapsed())))
            resposta += s.readAll();
        m_respondeu = resposta.startsWith(kMostrou);
        s.disconnectFromServer();
    }
    return false;
}

QString TInstanciaUnica::MotivoRecusa() const {
    if (m_primeira || m_semGravacao || m_respondeu) return QString();
    return QString::fromUtf8(kRecusa).arg(QDir::toNativeSeparators(m_pasta));
}
