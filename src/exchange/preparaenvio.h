#pragma once
#include "estadoenvio.h"
#include "memtable.h"
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

class CityHallExchange;
class QObject;
class TConexao;
class TDicionarioClass;
struct TContextoEnvio;
class TLinhasPacote;
class TTrabalhador;

// Outcome of one preparation.
enum class TResultadoPreparo {
    Feito,            // the packet was sent (outcome in the exchange's status) or saved
    SemParametros,    // no server address or port: said, nothing prepared
    SemContador,      // the accountant's CRC or CNPJ/CPF is missing: said, abandoned
    SemMovimento,     // every dataset of the month is empty
    Divergencia,      // a note diverges from its items (findings in the general log)
};

// What one taxpayer-month's send gives the send loop.
struct TResultadoEnvio {
    QString Status;              // what the row or the status field shows (marker removed)
    bool VersaoInvalida = false; // the server refused the program's version: offer the update
    bool Erro = false;           // an error rolled the taxpayer back; Mensagem says it
    QString Mensagem;
    bool Sucesso() const { return envio::StatusDeSucesso(Status); }
};

// The declaration of one taxpayer-month: the server's registration check,
// the gathering of the month's documents into the packet, and its sending
// or saving. Widget-free: questions and messages go through the prompt
// service, so a send loop drives it per taxpayer-month in tests as in the
// window. The members are the taxpayer-month being worked on.
class TEnvioDeclaracao {
public:
    // troca: the exchange (its principal connection is read, its
    // transmission connection written by the reply import).
    explicit TEnvioDeclaracao(CityHallExchange &troca);
    ~TEnvioDeclaracao();

    QString FCNPJ;
    int FMes = 0;
    int FAno = 0;
    QString FInscricaoMunicipal;
    QString FNomeContribuinte;
    QString FSenhaTransmissao;
    QString FGeraGuiaComplementar;   // "S", "N" or empty
    QString FComplementarSN = QStringLiteral("N");
    QString FCRCContador, FCNPJContador, FEmailContador;
    bool FMostraErros = true;
    // Findings of the note validators, one line each (shown at the end of a send).
    QStringList LogGeral;
    // The send loop's cancel flag (may be set from any thread).
    const std::atomic<bool> *Cancelamento = nullptr;
    const TDicionarioClass *Dicionario = nullptr;   // null: the built-in one
    // Set by a send over many taxpayer-months: what does not change from one
    // to the next (the parameters, the accountant, the validation tables) is
    // read at the first one only.
    bool Lote = false;

    bool Complementar() const { return FComplementarSN == QLatin1String("S"); }

    // Asks the server whether the taxpayer may be transmitted. False with
    // the reason in saida; never throws.
    bool verificaSituacaoCadastral(QString &saida);

    // Gathers the month and transmits it (arquivo empty) or saves it to
    // arquivo. Database errors propagate.
    TResultadoPreparo PreparaArquivo(bool enviar, const QString &arquivo = QString());

    // One taxpayer-month of a send: registration check, preparation and
    // transmission with no transaction open; the reply is stored on the
    // transmission connection in a transaction of its own, committed only
    // when it was imported whole. A cancel before that commits nothing.
    TResultadoEnvio EnviaContribuinte();

    // Saves the month's packet into the folder as <CNPJ><month><year>.xml;
    // returns the file's path ("" when a gate refused it).
    QString SalvaEmDiretorio(const QString &pasta);
    static QString NomeArquivo(const QString &cnpjCpf, int mes, int ano);

    // The stored transmission key (first PARAMETROS row; empty without one).
    static QString VerificaSenhaTransmissao(TConexao *db = nullptr);
    // Asks the update question; runs atualiza on Yes.
    static void OfereceAtualizacao(const std::function<void()> &atualiza);

    // A worker of the job service, or null: where given (and the exchange's
    // configuration is fixed), the registration check of a send travels on
    // it while the month is read.
    TTrabalhador *Rede = nullptr;

    // A taxpayer-month of a send.
    struct Linha {
        QString CNPJ, InscricaoMunicipal, GeraGuiaComplementar, NomeContribuinte;
        int Mes = 0, Ano = 0;
        bool operator==(const Linha &) const = default;
    };
    // The taxpayer-month worked on becomes l.
    void DefineMes(const Linha &l);
    // The send's next taxpayer-month, when another follows. With Rede and a
    // Leitor, its month is read by the Leitor while this one is sent, and its
    // registration check leaves once this one's reply came: the server still
    // sees one exchange at a time, in the same order.
    std::optional<Linha> ProximoMes;
    // Another declaration of the send, on a connection and worker of its own
    // (Leitura): it reads the months ahead.
    TEnvioDeclaracao *Leitor = nullptr;
    TTrabalhador *Leitura = nullptr;

private:
    struct Dados;
    struct Cache;
    struct Mes;
    class SituacaoEmCurso;
    struct Adiantado;
    Linha linhaAtual() const;
    std::unique_ptr<Adiantado> leAdiantado(const Linha &proximo, const QString &complementar, const QString &senha);
    void adianta(const Linha &proximo);
    void iniciaSituacaoAdiantada(const Linha &proximo);
    Cache &cache();
    const std::pair<QString, int> *parametros();   // address and port; null without a parameters row
    bool parametrosOk();
    bool parametrosSemAviso();
    QStringList requisicaoSituacao(const QString &cnpj, const QString &inscricao);
    bool avaliaSituacao(const QStringList &resposta, QString &saida);
    TResultadoPreparo leMes(Mes &m);
    TResultadoPreparo escreveMes(Mes &m, bool enviar, const QString &arquivo);
    void defineContador(const Dados &d);
    TContextoEnvio contexto(const Dados &d) const;
    // The month's declaration packet; the rows prontas has written are taken from it.
    QByteArray pacote(const Dados &d, TLinhasPacote *prontas = nullptr) const;
    std::array<QString, 3> leContador();   // CRC, CNPJ/CPF and e-mail of the accountant
    TConexao *principal() const;
    CityHallExchange &m_troca;
    std::unique_ptr<Cache> m_cache;
    // The next taxpayer-month: its reading, and its check once on its way.
    std::future<std::unique_ptr<Adiantado>> m_adiantado;
    std::unique_ptr<SituacaoEmCurso> m_situacaoAdiantada;
    // The month sent last: freed while the next packet's reply is awaited,
    // not between two months.
    std::shared_ptr<Mes> m_mesAnterior;
    Linha m_linhaSituacao;
};
