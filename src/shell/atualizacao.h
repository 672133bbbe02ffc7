#pragma once
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QObject;
class TCancelamento;
class TConexao;

namespace MsgAtualizacao {
inline const QString Sucesso = QStringLiteral("Sistema atualizado com sucesso, favor reiniciar!");
inline const QString Desatualizada = QStringLiteral("Sua versão está desatualizada, deseja atualizá-la? ");
inline const QString ProblemasConectar = QStringLiteral("Problemas ao conectar e/ou parâmetros não preenchidos!\r\n");
inline const QString AtualizarTabelas =
    QStringLiteral("Antes de atualizar é necessário atualizar as tabelas do sistema, Deseja continuar?");
inline const QString CaminhoInvalido =
    QStringLiteral("Não é possível iniciar a atualização automática do sistema, caminho inválido ou nulo.");
inline const QString ProblemasAtualizar = QStringLiteral("Problemas ao atualizar Zenvo. \n\rFavor atualizar manualmente!");
inline const QString Andamento = QStringLiteral("Atualização em andamento, Aguarde!");
inline const QString Inseguro = QStringLiteral(
    "A atualização automática só é feita por conexão segura (https); este endereço não foi usado:\r\n");
inline const QString BaixeManualmente = QStringLiteral("\r\nBaixe a nova versão manualmente por esse endereço.");
inline const QString NaoAtualizou = QStringLiteral("Não foi possível atualizar o sistema.\r\n");
inline const QString Cancelada = QStringLiteral("Atualização cancelada.");
inline const QString TemporarioRemovido =
    QStringLiteral("\r\nO arquivo baixado foi removido; o programa em uso não foi alterado.");
inline const QString NadaBaixado =
    QStringLiteral("\r\nNenhum arquivo foi baixado; o programa em uso não foi alterado.");
inline const QString PastaSemGravacao = QStringLiteral("A pasta do programa não permite gravação:\r\n");
inline const QString OfereceDownload = QStringLiteral(
    "\r\nA atualização automática não é possível. Deseja abrir a página de download para baixar a nova versão "
    "manualmente?");
}

// What the server's version reply says.
struct TRespostaVersao {
    QString LinkManual;          // trimmed, without double quotes; the built-in address when empty
    bool Desatualizada = false;  // CODIGO is "1"
};
TRespostaVersao InterpretaRespostaVersao(const QStringList &linhas);

// The version request's transport: sends the request and later calls fim
// with the reply's lines, or with the error's text. The main program
// installs the city-hall exchange here; without one the start-up check does
// nothing. It must not block: the main window is up meanwhile.
using TFimConsultaVersao = std::function<void(const QStringList &resposta, const QString &erro)>;
using TConsultaVersao = std::function<void(QObject *contexto, const TFimConsultaVersao &fim)>;
void SetConsultaVersao(TConsultaVersao f);

// The start-up version check: asks the server, stores the manual address in
// PARAMETROS and, when the running version is outdated, asks and runs
// atualiza on Yes. A failure is shown; the program goes on.
void VerificaVersao(QObject *contexto, const std::function<void()> &atualiza, TConexao *db = nullptr);
// The reply's part of it (also what a test drives).
void TrataRespostaVersao(const QStringList &resposta, const QString &erro, const std::function<void()> &atualiza,
                         TConexao *db = nullptr);

enum class TResultadoAtualizacao {
    Atualizado,        // the new program is in place under the old name
    Cancelado,         // the user cancelled; nothing changed
    Falhou,            // download, check or swap failed; nothing changed
    EnderecoInseguro,  // not an https address: nothing was fetched
    SemEndereco,       // no download address
    PastaSemGravacao,  // the program's folder does not take the new file
};

// Downloads the new program and puts it in place of the running one:
// https only, with the platform's certificate checks; HTTP status 200 and
// the announced size required; written to an unpredictable file beside the
// program, readable by its owner only; checked against the SHA-256 published
// as <address>.sha256 when the server has one; then one atomic rename. A
// cancel or a failure removes the downloaded file. Waits in the job service's
// pass over the events, so the caller's windows keep painting.
class TBaixaAtualizacao {
public:
    QUrl Endereco;
    QString Executavel;                               // the running program's file
    std::function<void(qint64, qint64)> Progresso;    // received, total (-1: unknown)
    TCancelamento *Cancelamento = nullptr;            // its cancel aborts the transfer
    int TempoInatividadeMs = 120000;
    qint64 TamanhoMaximo = qint64(512) * 1024 * 1024;
    // Further roots the certificate check accepts (tests trust their own
    // local server's certificate this way; the program sets none).
    QList<QSslCertificate> CertificadosConfiaveis;

    TResultadoAtualizacao Executa();
    QString Motivo;   // why it failed, in Portuguese
    bool Baixou = false;   // some of the new program had come in before the end
};

// What the update needs from around it.
struct TAmbienteAtualizacao {
    std::function<void(qint64, qint64)> Progresso;
    TCancelamento *Cancelamento = nullptr;
    // Runs the server-table refresh (which fills the download address); null: not available.
    std::function<void()> AtualizaTabelas;
    // Opens the download page in the browser.
    std::function<void(const QUrl &)> AbrePagina;
    QString Executavel;                               // empty: the running program
    QList<QSslCertificate> CertificadosConfiaveis;
};

// The program update ("Atualiza"): the address from PARAMETROS (offering the
// table refresh when it is empty), the download and the swap, every outcome
// said through the prompt service; success only once the swap is done.
TResultadoAtualizacao AtualizaPrograma(const TAmbienteAtualizacao &amb, TConexao *db = nullptr);
// The server-table refresh the update offers (installed by the main program).
void SetAtualizaTabelasSistema(std::function<void()> f);
std::function<void()> AtualizaTabelasSistema();
