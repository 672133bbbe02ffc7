// The stand-in city-hall server as a program, for walks by hand: on
// 127.0.0.1 at the given port (default 7070), answering each request by its
// kind until it is stopped.
#include "servidorteste.h"
#include "foundation/support/textcodec.h"
#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <cstdio>

namespace {

// Joins the lines with CR LF, adds a final CR LF and encodes the text as Windows-1252.
QByteArray linhas(const QStringList &l) { return toWin1252(l.join("\r\n") + "\r\n"); }

// Chooses the reply from the line that follows "<TIPOREGISTRO>"; a receipt consumes the next
// number.
QByteArray responde(const QByteArray &pedido, int &proximoRecibo) {
    const QStringList l = fromWin1252(pedido).split(QStringLiteral("\r\n"));
    const int i = l.indexOf(QStringLiteral("<TIPOREGISTRO>"));
    // With no tag, or with the tag on the last line, the type is empty and the request falls
    // through to the "not recognized" reply.
    const QString tipo = i >= 0 && i + 1 < l.size() ? l[i + 1].trimmed() : QString();
    std::fprintf(stderr, "pedido %s (%lld bytes)\n", qPrintable(tipo), qlonglong(pedido.size()));
    if (tipo == QLatin1String("ATUALIZACAO_DADOS")) return RespostasPrefeitura::Atualizacao();
    // Post-increment: the first receipt carries 1001, the next 1002.
    if (tipo == QLatin1String("RECIBORETENCAO")) return RespostasPrefeitura::ReciboRetencao(proximoRecibo++);
    if (tipo == QLatin1String("SITUACAOCADASTRAL"))
        return linhas({"<ATIVO>", "\"S\"", "<PERMITEMOVIMENTACAO>", "\"S\"", "<SITUACAO>", "\"ATIVO\"", "<MENSAGEM>", "\"\""});
    if (tipo == QLatin1String("VERSAOATUAL")) return linhas({"<LINKMANUAL>", "", "<CODIGO>", "0"});
    return linhas({QStringLiteral("Pedido não reconhecido por este servidor de testes.")});
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A port argument that is not a number converts to 0, which listens on any free port; the
    // message below prints the port actually bound.
    const quint16 porta = argc > 1 ? quint16(QByteArray(argv[1]).toUShort()) : quint16(7070);
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost, porta)) {
        std::fprintf(stderr, "Não foi possível escutar em 127.0.0.1:%u: %s\n", porta, qPrintable(servidor.errorString()));
        return 1;
    }
    std::fprintf(stderr, "Servidor de testes em 127.0.0.1:%u\n", servidor.serverPort());
    int proximoRecibo = 1001;
    QHash<QTcpSocket *, QByteArray> buffers;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = servidor.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // Drops the socket's buffer once the socket is deleted after it disconnects.
            QObject::connect(s, &QObject::destroyed, [&buffers, s] { buffers.remove(s); });
            QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
                // Bytes build up per socket until the 4-byte big-endian length and that many
                // payload bytes are in: a header of 00 00 00 0A waits for 14 bytes in all.
                QByteArray &b = buffers[s];
                b += s->readAll();
                if (b.size() < 4) return;
                const quint32 n = qFromBigEndian<quint32>(b.constData());
                if (quint32(b.size() - 4) < n) return;
                s->write(ServidorTeste::quadro(responde(b.mid(4, n), proximoRecibo)));
                // Anything past the first frame is discarded, and the connection then closes: each
                // connection carries one request.
                b.clear();
                s->disconnectFromHost();
            });
        }
    });
    return app.exec();
}
