#pragma once
#include <QByteArray>
#include <QList>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

// A stand-in for the city hall's server, written from the wire format: on
// 127.0.0.1 at an ephemeral port, in its own thread, answering each
// connection by the next entry of its script.
class ServidorTeste : public QThread {
public:
    enum class Acao {
        Responde,        // a proper frame with the given payload
        Bruto,           // the given bytes as they are, then close
        BrutoEEspera,    // the given bytes, then hold the connection open
        Silencio,        // read the request and never answer
        Fecha,           // read the request and close without a reply
        Goteja,          // the frame in pieces of `pedaco` bytes, `intervaloMs` apart
        Trava,           // the frame's first `pedaco` bytes, a pause of `intervaloMs`, the rest
        NaoLe,           // never read the request; hold everything for `intervaloMs` (0: until the server stops), then close
    };
    struct Passo {
        Acao acao = Acao::Responde;
        QByteArray dados;
        int pedaco = 0;
        int intervaloMs = 0;
        // Reads the request `lePedaco` bytes at a time, `leIntervaloMs` apart (0: at once);
        // past its first `leLento` bytes (0: never), the rest at once.
        int lePedaco = 0;
        int leIntervaloMs = 0;
        int leLento = 0;
    };

    // porta 0: an ephemeral port.
    explicit ServidorTeste(quint16 porta = 0);
    ~ServidorTeste() override;

    // With the script empty, each request is answered by this (when set).
    void responde(std::function<Passo(const QByteArray &requisicao)> r);

    quint16 porta() const { return m_porta; }
    void roteiro(const QList<Passo> &passos);
    void responde(const QByteArray &payload) { roteiro({{Acao::Responde, payload}}); }
    QList<QByteArray> requisicoes() const;     // payloads received, in order
    int conexoes() const { return m_conexoes; }

    static QByteArray quadro(const QByteArray &payload);
    // A tag's value in a request of tag lines ("<TAG>", value, "</TAG>").
    static QByteArray valorTag(const QByteArray &requisicao, const QByteArray &tag);
    // The server's answer to the registration check.
    static QByteArray situacao(const QString &ativo, const QString &permite, const QString &sit, const QString &mensagem);
    // A declaration reply over 1150 bytes, with its protocol section (or without it).
    static QByteArray respostaDeclaracao(const QString &cnpj, int mes, int ano, const QString &protocolo,
                                         bool comProtocolo = true, const QString &mensagem = QString());
    // The city hall as a program sees it: the registration check allowed and
    // every declaration received with a new protocol; the protocol numbers
    // come from contador.
    static Passo prefeitura(const QByteArray &requisicao, std::atomic<int> &contador);
    // A port on which nothing listens.
    static quint16 portaFechada();

protected:
    void run() override;

private:
    mutable std::mutex m_mutex;   // the race checker sees the standard one's order
    QList<Passo> m_passos;
    std::function<Passo(const QByteArray &)> m_responde;
    QList<QByteArray> m_recebidas;
    std::atomic<bool> m_parar{false};
    std::atomic<int> m_conexoes{0};
    std::atomic<quint16> m_porta{0};   // set by the server thread (a semaphore the sanitizer does not see orders it)
    QSemaphore m_pronto;
};

// What the stand-in server says to the refresh of the reference tables
// ("ATUALIZACAO_DADOS"): a few cities, service-list items (under the
// server's own name ATIVIDFISCAL), tax situations, fiscal service codes and
// the parameters the server gives. Windows-1252, CR LF lines.
namespace RespostasPrefeitura {
QByteArray Atualizacao();
// The same layout around the given table elements (each "<NAME>...</NAME>" lines).
QByteArray Atualizacao(const QStringList &elementos, int qtdTabelas);
// A withholding-receipt reply of 500 bytes or more carrying the number.
QByteArray ReciboRetencao(int numero);
} // namespace RespostasPrefeitura
