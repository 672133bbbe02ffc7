#pragma once
#include "pacote.h"
#include "transportetroca.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TConexao;
class TConsultasPreparadas;
class TDicionarioClass;

// The exchange with the city hall's declaration server: one request and one
// reply per TCP connection, each a 4-byte big-endian length and the bytes.
// Owned by the connection module; its fields hold the outcome of the last
// exchange, which callers read right after it. The client's set-up (host,
// port, time-outs, cancel flag) is the ParametrosTroca it derives from; a
// cancelled exchange reads and writes nothing of its reply.
class CityHallExchange : public ParametrosTroca {
public:
    // principal: where PARAMETROS and the existence tests are read (null: the
    // main connection); transmissao: where the online reply is written.
    explicit CityHallExchange(TConexao *principal = nullptr, TConexao *transmissao = nullptr);

    TConexao *Principal() const;
    TConexao *Transmissao() const;
    void SetConexoes(TConexao *principal, TConexao *transmissao) { m_principal = principal; m_transmissao = transmissao; }

    // The shared data dictionary (null: the built-in one).
    const TDicionarioClass *Dicionario = nullptr;

    // Outcome of the last exchange.
    bool FErroEnvio = false;
    QString FStatusEnvio;
    QString FProtocoloRecebimento;
    QString FEmissorNFSe;
    QString FMensagemServidor;
    QStringList FRetornoServidor;
    // The last declaration reply carried a protocol: the city hall took the
    // month, whether or not its store here succeeded (FErroEnvio).
    bool FRespostaAceita = false;
    // Where that reply waits on the disk while its store has not committed
    // (empty: stored, or it could not be written).
    QString ArquivoResposta;
    // The withholding receipt number the city hall gave last (0: none yet).
    int ProximoNumRecibo = 0;

    // Called after every packet exchange (the transmission releases its
    // per-taxpayer queries there).
    std::function<void()> AposTroca;
    // Called with true once a request is out and the reply is awaited, and
    // with false when that exchange ends (the window says it is waiting).
    std::function<void(bool)> AguardandoResposta;
    // Runs once the next packet's reply came whole, before it is imported;
    // used by that exchange and then dropped.
    std::function<void()> AposResposta;
    // Runs once the next request is out, while its reply is awaited (the
    // thread would only wait then); used by that exchange and then dropped,
    // with what it holds.
    std::function<void()> EnquantoAguarda;
    // Follows a declaration reply the city hall took (it carries a
    // protocol) from its arrival to its store, on the exchange's thread:
    // whoever sent it keeps it in view even when the store fails or never
    // ends. Recebida: it came whole, before it is stored (arquivo: where it
    // is kept on the disk meanwhile, empty when it could not be); Gravada: stored
    // (erro empty) or not, and why; Gravando: held while it is stored.
    struct TRespostaAceita {
        std::function<void(const QByteArray &resposta, const QString &protocolo, const QString &arquivo)> Recebida;
        std::function<void(const QString &erro)> Gravada;
        std::function<std::shared_ptr<void>()> Gravando;
        // Asked before the store commits: false undoes it (its wait was given up).
        std::function<bool()> Confirma;
    } Aceita;

    // Host and port from PARAMETROS; time-outs from CONFIGBD.INI [TROCA].
    void configuraparaenvio();
    // While on (a send over many taxpayers), configuraparaenvio reads them
    // at its first call only, and the data folder is made once.
    void FixaConfiguracao(bool on) {
        m_configuracaoFixa = on;
        m_configurado = false;
        m_pastaDados = false;
    }
    // Read once, it reads no table afterwards (another thread may exchange).
    bool ConfiguracaoFixa() const { return m_configuracaoFixa; }
    // Where the reply import keeps its statements prepared (null: for the
    // one import only); used when it is on the transmission connection.
    TConsultasPreparadas *ConsultasImportacao = nullptr;

    // One exchange: connects, sends the frame, reads one framed reply.
    // Throws Exception with a Portuguese text on any failure. The network
    // part is driven by signals while the caller waits (on the window's
    // thread in the job service's pass, under its input policy); a second
    // exchange on this object is refused.
    QByteArray Troca(const QByteArray &requisicao);
    // configuraparaenvio + Troca for a request of plain tag lines; the
    // reply's lines are returned.
    QStringList EnviaRequisicao(const QStringList &linhasRequisicao);

    // Saves (enviar false) or sends the packet and classifies the reply.
    void GeraArquivoXml(const QString &cnpjCpf, const QList<const TMemTable *> &datasets, const QStringList &nomes,
                        bool enviar, const QString &arquivo, const QString &senha, const QString &tipo,
                        int complementar, const TContextoEnvio &ctx = TContextoEnvio());
    // GeraArquivoXml's two ends, for a packet built beforehand (with its
    // month's reading, on another thread, say): sent and its reply imported,
    // or saved to arquivo.
    void EnviaPacote(const QByteArray &texto, const QString &tipo, const TContextoEnvio &ctx);
    void GravaPacote(const QByteArray &texto, const QString &arquivo);

    // Quoted-value rule on a reply; FRetornoServidor becomes its lines.
    QString ConsultaValores(const QByteArray &resposta, const QString &nome);
    static QString pegaApenasoValor(const QString &linha);
    // Stores a non-blank PROXIMONUMRECIBO in ProximoNumRecibo.
    void RecebeRetornoReciboRetencao(const QByteArray &resposta);

    // Online import of a declaration reply (debit entry, bank, account,
    // company, protocol stamps, protocol row). Throws on any error, leaving
    // nothing of it written. Returns the notes changed since the send read
    // them ("NF Emitida A/1"): left unstamped, the protocol kept outdated.
    QStringList GeraBoleto(const QByteArray &resposta, const QList<const TMemTable *> &datasets);

    // Request lines of the plain kinds.
    static QStringList RequisicaoSituacaoCadastral(const QString &senha, const QString &cnpjCpf,
                                                   const QString &crcContador, const QString &cnpjContador,
                                                   const QString &emailContador, const QString &inscMunicipal,
                                                   const QString &versao = QString());
    static QStringList RequisicaoAtualizacaoDados(const QString &cnpjContador, const QString &emailContador,
                                                  const QString &versao = QString());
    static QStringList RequisicaoVersaoAtual(const QString &versao = QString());

private:
    QByteArray troca(const QByteArray &requisicao);
    // A declaration reply that carries a protocol: the city hall took the month.
    static bool aceita(const QByteArray &resposta, const QStringList &linhas, const QString &tipo);
    // linhas: the reply's lines, split once for all that reads them.
    void classificaResposta(const QByteArray &resposta, const QStringList &linhas, const QString &tipo,
                            const TContextoEnvio &ctx);
    QStringList geraBoleto(const QStringList &linhas, const QList<const TMemTable *> &datasets);
    TConexao *m_principal;
    TConexao *m_transmissao;
    bool m_emTroca = false;
    bool m_configuracaoFixa = false;
    bool m_configurado = false;
    bool m_pastaDados = false;   // made once for a fixed configuration
    void garantePastaDados();
};
