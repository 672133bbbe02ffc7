#include "servidoratualizacao.h"
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

namespace shelltest {

namespace {
// A self-signed certificate for IP 127.0.0.1, valid until 2126; test use only.
const char kChave[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgXjPuAlfPn9FpHzqn
P+theGyvuK8I9OaE248g9AtiVx+hRANCAATcqSf903Ny5+p6VceEykMNMP+KQ7A7
wsgEbb38U9/nqor03P04/GzkSfDrk54SCATfE0t4W1ob4KAJGrgvc9di
-----END PRIVATE KEY-----
)";
const char kCertificado[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUGJLsutMvxiK4UiMDAzx8N4Gf/OcwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjIyNDYwN1oYDzIxMjYxMTE4
MjI0NjA3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATcqSf903Ny5+p6VceEykMNMP+KQ7A7wsgEbb38U9/nqor03P04/Gzk
SfDrk54SCATfE0t4W1ob4KAJGrgvc9dio2QwYjAdBgNVHQ4EFgQUlFnP42jPSJKe
Ahjdh0qSWKTIEEQwHwYDVR0jBBgwFoAUlFnP42jPSJKeAhjdh0qSWKTIEEQwDwYD
VR0RBAgwBocEfwAAATAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUC
IQCTSAgm7oT4xPEWYyvlLQY3ALV56B1oQz9kkHzl6fCEiwIgEAqD+rvBtSiXCfcm
m5HN8E67+q8fJ2H+NfsLGNjmHk0=
-----END CERTIFICATE-----
)";
} // namespace

QSslCertificate ServidorAtualizacao::Certificado() { return QSslCertificate(QByteArray(kCertificado), QSsl::Pem); }

ServidorAtualizacao::ServidorAtualizacao(bool tls) : m_tls(tls) {
    if (tls) {
        auto s = std::make_unique<QSslServer>();
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(Certificado());
        c.setPrivateKey(QSslKey(QByteArray(kChave), QSsl::Ec, QSsl::Pem));
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        s->setSslConfiguration(c);
        m_servidor = std::move(s);
    } else {
        m_servidor = std::make_unique<QTcpServer>();
    }
    m_servidor->listen(QHostAddress::LocalHost, 0);
    // QSslServer hands the socket over once the handshake is done.
    connect(m_servidor.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_servidor->nextPendingConnection()) atende(s);
    });
}

ServidorAtualizacao::~ServidorAtualizacao() = default;

QUrl ServidorAtualizacao::url(const QString &caminho) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_servidor->serverPort())
                    .arg(caminho));
}

void ServidorAtualizacao::atende(QTcpSocket *s) {
    s->setParent(this);
    auto lido = std::make_shared<QByteArray>();
    auto trata = [this, s, lido] {
        *lido += s->readAll();
        const qsizetype fim = lido->indexOf("\r\n\r\n");
        if (fim < 0) return;
        const QList<QByteArray> linha = lido->left(lido->indexOf("\r\n")).split(' ');
        const QString caminho = QString::fromLatin1(linha.value(1));
        lido->clear();
        m_pedidos << caminho;
        const Resposta r = m_respostas.value(caminho, Resposta{404, "nada aqui", -1});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: application/octet-stream\r\n";
        out += "Content-Length: " + QByteArray::number(r.tamanhoAnunciado >= 0 ? r.tamanhoAnunciado : r.corpo.size()) +
               "\r\nConnection: close\r\n\r\n" + r.corpo;
        s->write(out);
        connect(s, &QTcpSocket::bytesWritten, s, [s] {
            if (s->bytesToWrite() == 0) s->disconnectFromHost();
        });
    };
    connect(s, &QTcpSocket::readyRead, s, trata);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    if (s->bytesAvailable() > 0) trata();
}

} // namespace shelltest
