#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>
#include <QUrl>
#include <memory>

namespace shelltest {

// A small web server on 127.0.0.1 for the program update: each path answers
// with a canned status and body, over TLS (with a certificate of its own,
// for 127.0.0.1) or in plain HTTP. One request per connection.
class ServidorAtualizacao : public QObject {
public:
    struct Resposta {
        int status = 200;
        QByteArray corpo;
        qint64 tamanhoAnunciado = -1;   // -1: the body's size
    };
    explicit ServidorAtualizacao(bool tls);
    ~ServidorAtualizacao() override;

    void responde(const QString &caminho, const Resposta &r) { m_respostas.insert(caminho, r); }
    QUrl url(const QString &caminho) const;
    // The certificate the client must trust to reach this server.
    static QSslCertificate Certificado();
    int pedidos() const { return int(m_pedidos.size()); }
    const QStringList &caminhosPedidos() const { return m_pedidos; }

private:
    void atende(QTcpSocket *s);
    std::unique_ptr<QTcpServer> m_servidor;
    bool m_tls;
    QHash<QString, Resposta> m_respostas;
    QStringList m_pedidos;
};

} // namespace shelltest
