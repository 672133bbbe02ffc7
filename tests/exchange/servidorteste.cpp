/*
 * Runs a blocking TCP server on localhost in its own QThread, which answers one framed request per
 * connection. The constructor starts the thread and waits until the real port is known. For each
 * connection the thread takes the next scripted step, or, when the script is empty, asks the
 * responder after the request is read. It reads a 4-byte big-endian length and then the payload,
 * and records the payload. It then acts as the step's Acao says: a proper reply, raw bytes,
 * silence, a close, or a reply sent in pieces. The script, the responder and the recorded payloads
 * are shared with the test's thread under m_mutex. Static helpers build the replies the city hall
 * would give.
 */
#include "servidorteste.h"
#include "foundation/support/textcodec.h"
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QStringList>
#include <memory>

ServidorTeste::ServidorTeste(quint16 porta) : m_porta(porta) {
    // The semaphore is released only after run() has bound its port, so porta() is final once the
    // constructor returns.
    start();
    m_pronto.acquire();
}

ServidorTeste::~ServidorTeste() {
    // run() checks the flag every 20 ms while it waits for connections; wait() then joins the
    // thread.
    m_parar = true;
    wait();
}

void ServidorTeste::roteiro(const QList<Passo> &passos) {
    std::lock_guard l(m_mutex);
    // Replaces the whole script; steps not yet used are dropped.
    m_passos = passos;
}

void ServidorTeste::responde(std::function<Passo(const QByteArray &)> r) {
    std::lock_guard l(m_mutex);
    m_responde = std::move(r);
}

QByteArray ServidorTeste::valorTag(const QByteArray &requisicao, const QByteArray &tag) {
    // Finds "<TAG>" plus CR LF and returns the text up to the next CR LF: "<MESNF>\r\n3\r\n" gives
    // "3"; no tag, or no CR LF after it, gives an empty array.
    const QByteArray abre = "<" + tag + ">\r\n";
    const qsizetype i = requisicao.indexOf(abre);
    if (i < 0) return {};
    const qsizetype ini = i + abre.size();
    const qsizetype fim = requisicao.indexOf("\r\n", ini);
    return fim < 0 ? QByteArray() : requisicao.mid(ini, fim - ini);
}

static QByteArray linhasWin1252(const QStringList &l) { return toWin1252(l.join("\r\n") + "\r\n"); }

QByteArray ServidorTeste::situacao(const QString &ativo, const QString &permite, const QString &sit, const QString &mensagem) {
    // Every value is written in double quotes on the line after its tag.
    return linhasWin1252({"<ATIVO>", '"' + ativo + '"', "<PERMITEMOVIMENTACAO>", '"' + permite + '"', "<SITUACAO>",
                          '"' + sit + '"', "<MENSAGEM>", '"' + mensagem + '"'});
}

QByteArray ServidorTeste::respostaDeclaracao(const QString &cnpj, int mes, int ano, const QString &protocolo,
                                             bool comProtocolo, const QString &mensagem) {
    QStringList l = {"<PROTOCOLORECEBIMENTO>", '"' + protocolo + '"', "<PTL_EMISSORNFSE>", "\"N\"", "<MENSAGEM>",
                     '"' + mensagem + '"'};
    if (comProtocolo) {
        l << "<PROTORECEBIQAM>";
        // With the protocol section, the reply also carries one ROW per field of the receipt
        // record, with the taxpayer, month and year that were passed in.
        for (const auto &[n, v] : QList<QPair<QString, QString>>{
                 {"PTL_DATA", "03/04/2024"}, {"PTL_HORA", "10:11:12"}, {"PTL_PROTOCOLORECEB", protocolo},
                 {"PTL_IP", "10.0.0.1"}, {"PTL_FORMARECEB", "INTERNET"}, {"CAD_CNPJCPF", cnpj},
                 {"PTL_QAMANO", QString::number(ano)}, {"PTL_QAMMES", QString::number(mes)},
                 {"PTL_TIPOPROTOCOLO", "ORIGINAL"}, {"PTL_COMPLEMENTAR", "N"}, {"PTL_EMISSORNFSE", "N"}})
            l << "<ROW " + n + "=\"" + v + "\"/>";
        l << "</PROTORECEBIQAM>";
    }
    l << QString(1200, ' ');
    return linhasWin1252(l);
}

// The declaration's taxpayer, month and year are echoed from the request's own tags.
ServidorTeste::Passo ServidorTeste::prefeitura(const QByteArray &req, std::atomic<int> &contador) {
    const QByteArray tipo = valorTag(req, "TIPOREGISTRO");
    if (tipo == "SITUACAOCADASTRAL") return {Acao::Responde, situacao("S", "S", "ATIVO", "")};
    if (tipo == "VARDOMENSAL20")
        return {Acao::Responde, respostaDeclaracao(QString::fromLatin1(valorTag(req, "CAD_CNPJCPF")),
                                                   valorTag(req, "MESNF").toInt(), valorTag(req, "ANONF").toInt(),
                                                   QStringLiteral("PRT-%1").arg(++contador))};
    // Any other request type gets a plain line instead of a reply the client would parse.
    return {Acao::Responde, "Requisicao desconhecida\r\n"};
}

QList<QByteArray> ServidorTeste::requisicoes() const {
    // Copies of their own: no buffer is shared with the server's thread.
    std::lock_guard l(m_mutex);
    QList<QByteArray> r;
    for (const QByteArray &b : m_recebidas) r << QByteArray(b.constData(), b.size());
    return r;
}

QByteArray ServidorTeste::quadro(const QByteArray &payload) {
    // The length goes big-endian into the first 4 bytes: a 10-byte payload gets 00 00 00 0A in
    // front.
    QByteArray q(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), q.data());
    return q + payload;
}

quint16 ServidorTeste::portaFechada() {
    QTcpServer s;
    // Binds an ephemeral port and releases it, so nothing listens there afterwards.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// The request's n bytes; slowly when the step asks for it, so that the
// client's sending has to wait on this side. Gives up after 5 s in which
// nothing came.
static bool leExato(QTcpSocket &s, qint64 n, QByteArray &out, const ServidorTeste::Passo &p,
                    const std::atomic<bool> &parar) {
    // Example: n 1000, lePedaco 100, leLento 300 reads 100, 100 and 100 with a pause after each,
    // then the other 700 at once; with leLento 0 every read stays slow.
    while (out.size() < n && !parar) {
        const bool devagar = p.lePedaco > 0 && (p.leLento <= 0 || out.size() < p.leLento);
        const qint64 alvo = qMin(n, out.size() + (devagar ? p.lePedaco : n));
        while (out.size() < alvo) {
            // Each wait gives up after 5 s of silence, which drops the connection.
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(5000)) return false;
            out += s.read(alvo - out.size());
        }
        if (devagar && out.size() < n) QThread::msleep(p.leIntervaloMs);
    }
    // False as well when the stop flag ended the loop early.
    return out.size() == n;
}

void ServidorTeste::run() {
    QTcpServer servidor;
    // With m_porta 0 the system picks the port; the next line stores the one actually bound.
    servidor.listen(QHostAddress::LocalHost, m_porta);
    m_porta = servidor.serverPort();
    m_pronto.release();
    while (!m_parar) {
        // The short wait lets the loop see m_parar within about 20 ms.
        if (!servidor.waitForNewConnection(20)) continue;
        std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
        if (!s) continue;
        ++m_conexoes;
        Passo p;
        std::function<Passo(const QByteArray &)> responder;
        {
            std::lock_guard l(m_mutex);
            // A scripted step wins over the responder; the step, or a copy of the responder, is
            // taken under the lock so the test's thread may change either meanwhile.
            if (!m_passos.isEmpty()) p = m_passos.takeFirst();
            else responder = m_responde;
        }
        auto segura = [&] {
            while (!m_parar && s->state() == QAbstractSocket::ConnectedState) s->waitForReadyRead(20);
        };
        if (p.acao == Acao::NaoLe) {
            // Never touching the socket lets the kernel's buffers fill, so the client's writes stall.
            const QDeadlineTimer prazo(p.intervaloMs > 0 ? QDeadlineTimer(p.intervaloMs) : QDeadlineTimer(QDeadlineTimer::Forever));
            while (!m_parar && !prazo.hasExpired()) QThread::msleep(20);
            // Leaving the loop destroys the socket, which closes the connection without reading
            // it.
            continue;
        }
        if (p.lePedaco > 0) {
            // Small fixed buffers, so the pace of reading is the pace of the line.
            s->setReadBufferSize(p.lePedaco);
            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        }
        QByteArray cab, corpo;
        // A request that fails to arrive in full is never recorded, and no step is acted on.
        if (!leExato(*s, 4, cab, p, m_parar)) continue;
        if (!leExato(*s, qFromBigEndian<quint32>(cab.constData()), corpo, p, m_parar)) continue;
        {
            std::lock_guard l(m_mutex);
            // Recorded before the responder runs, so a responder that blocks still lets
            // requisicoes() count this request.
            m_recebidas << corpo;
        }
        // The responder's step replaces the default one for this connection.
        if (responder) p = responder(corpo);
        // Writes bytes and lets them leave; false once the client has gone.
        auto escreve = [&](const QByteArray &b) {
            if (s->state() != QAbstractSocket::ConnectedState) return false;
            s->write(b);
            s->waitForBytesWritten(5000);
            return s->state() == QAbstractSocket::ConnectedState;
        };
        // Waits up to ms in slices of at most 20 ms, ending early when the client leaves or the
        // server stops.
        auto pausa = [&](int ms) {
            for (QDeadlineTimer d(ms); !d.hasExpired() && !m_parar && s->state() == QAbstractSocket::ConnectedState;)
                s->waitForReadyRead(int(qBound<qint64>(qint64(1), d.remainingTime(), qint64(20))));
        };
        switch (p.acao) {
        case Acao::Responde:
            // After the reply the connection stays open for up to 2 s, until the client
            // disconnects.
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
            // Example: a 10-byte payload frames to 14 bytes; with pedaco 5 they go out as 5, 5 and
            // 4 bytes, intervaloMs apart, and writing stops if the client is gone.
            for (qsizetype i = 0; i < q.size() && !m_parar; i += p.pedaco) {
                if (i > 0) pausa(p.intervaloMs);
                if (!escreve(q.mid(i, p.pedaco))) break;
            }
            segura();
            break;
        }
        case Acao::Trava: {
            const QByteArray q = quadro(p.dados);
            // The rest is sent only if the first part went out while the client was still there.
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

namespace RespostasPrefeitura {

QByteArray Atualizacao(const QStringList &elementos, int qtdTabelas) {
    // The table count is written as given and not counted from the elements; the default reply
    // passes 5 for its five tables.
    QStringList l = {"<DADOS>", "<QTDTABELAS>", QString::number(qtdTabelas), "</QTDTABELAS>"};
    l << elementos << "</DADOS>";
    return toWin1252(l.join("\r\n") + "\r\n");
}

QByteArray Atualizacao() {
    return Atualizacao(
        {"<CIDADE>",
         "<ROW CID_CODIGO=\"2704302\" CID_DESCRICAO=\"Maceió\" UF_SIGLA=\"AL\"/>",
         "<ROW CID_CODIGO=\"2611606\" CID_DESCRICAO=\"Recife\" UF_SIGLA=\"PE\"/>",
         "<ROW CID_CODIGO=\"3550308\" CID_DESCRICAO=\"São Paulo\" UF_SIGLA=\"SP\"/>",
         "</CIDADE>",
         "<ATIVIDFISCAL>",
         "<ROW ATF_CODIGO=\"1.05\" ATF_DESCRICAO=\"Licenciamento de programas de computação\" ATF_ALIQUOTA=\"2,5\"/>",
         "<ROW ATF_CODIGO=\"7.02\" ATF_DESCRICAO=\"Execução de obras d'água e esgoto\" ATF_ALIQUOTA=\"12,5\"/>",
         "<ROW ATF_CODIGO=\"17.01\" ATF_DESCRICAO=\"Assessoria ou consultoria\" ATF_ALIQUOTA=\"5\"/>",
         "</ATIVIDFISCAL>",
         "<SITUACAOTRIB>",
         "<ROW CST_CODIGO=\"1\" CST_DESCRICAO=\"Tributado no município\" CDT_TIPOCADASTRO=\"1\" DVD_CODIGO=\"10\" "
         "CST_GERADEBITO=\"S\" SIT_CODIGO=\"1\"/>",
         "<ROW CST_CODIGO=\"2\" CST_DESCRICAO=\"Tributado fora do município\" CDT_TIPOCADASTRO=\"1\" DVD_CODIGO=\"10\" "
         "CST_GERADEBITO=\"N\" SIT_CODIGO=\"2\"/>",
         "<ROW CST_CODIGO=\"3\" CST_DESCRICAO=\"Imune\" CDT_TIPOCADASTRO=\"1\" DVD_CODIGO=\"0\" CST_GERADEBITO=\"N\" "
         "SIT_CODIGO=\"3\"/>",
         "</SITUACAOTRIB>",
         "<CODFISCALSERVICOS>",
         "<ROW FPS_CODIGO=\"1\" FPS_DESCRICAO=\"Prestado no município\"/>",
         "<ROW FPS_CODIGO=\"2\" FPS_DESCRICAO=\"Prestado fora do município\"/>",
         "</CODFISCALSERVICOS>",
         "<PARAMETRO>",
         "<ROW PAR_LINKBOLETOSEFAZ=\"http://127.0.0.1/boleto\" PAR_BASE=\"BASE2\" PAR_OBRIGAATUALIZACAO=\"N\" "
         "PAR_ENDERECODOWZENVO=\"http://127.0.0.1/atualizacao\"/>",
         "</PARAMETRO>"},
        5);
}

QByteArray ReciboRetencao(int numero) {
    QByteArray b = "<MENSAGEM>\r\n\"Recibo gerado\"\r\n<PROXIMONUMRECIBO>\r\n\"" + QByteArray::number(numero) + "\"\r\n";
    // A padding line of 520 spaces follows the two tags.
    return b + QByteArray(520, ' ') + "\r\n";
}

} // namespace RespostasPrefeitura
