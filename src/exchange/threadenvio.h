#pragma once
#include "preparaenvio.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CityHallExchange;
class TCancelamento;
class TConexao;

// One taxpayer-month of the transmission's status grid.
struct TLinhaEnvio {
    QString TRANSMITE = QStringLiteral("S");   // "S" marks the row for sending
    QString CAD_CNPJCPF;
    QString RAZAOSOCIAL;
    QString CAD_INSCMUNICIPAL;
    int MES = 0;
    int ANO = 0;
    QString Status;
    QString Link;
    QString GerarGuiaComplementar;
};

// Which rows of the grid are visible.
enum class TFiltroGrade {
    Nenhum,
    SemTransmissao,    // the status is not "Transmitido"
    NaoTransmitido,    // the status begins "Não Transmitido"
    ComTransmitido,    // the status holds "Transmitido"
};
QList<int> LinhasVisiveis(const QList<TLinhaEnvio> &linhas, TFiltroGrade filtro);
QList<envio::TLinhaStatus> StatusDasLinhas(const QList<TLinhaEnvio> &linhas);

namespace envio {
inline const QString LinkBoleto = QStringLiteral("Imprimir Boleto");
inline const QString SemMovimentosPeriodo = QStringLiteral("Não existe movimentos para este período!");
inline const QString SemRegistrosSalvar = QStringLiteral("Não existem registros a serem salvos.");
inline const QString SemRegistrosSalvarExc = QStringLiteral("Não existem registros a serem salvos!");
inline const QString SemInscricao = QStringLiteral("Inscrição do contribuinte não informada!");
inline const QString SemMovimentoMes = QStringLiteral("Não existe movimento para esse mês e ano!");
inline const QString SucessoColetivo = QStringLiteral("Os arquivos selecionados foram transmitidos com sucesso!");
inline const QString SucessoIndividual = QStringLiteral("Arquivo enviado com sucesso!");
inline const QString ErroTransmissao = QStringLiteral("Ocorreu um erro durante a Transmissão!");
inline const QString Aguarde = QStringLiteral("Aguarde enquanto o sistema envia os dados...!");
inline const QString GeradosNoDiretorio = QStringLiteral("Dado(s) Gerado(s) com sucesso no diretório: ");
inline const QString SalvoEm = QStringLiteral("Salvo em ");
// The summary for n rows that were to be sent and were not (n >= 1).
QString ResumoFalhas(int n);
// What the user is told then: the protocol, why it was not stored, where
// the reply is (or why it could not be kept) and what to do; talvezGravado:
// its commit was under way when the wait for it was given up.
QString AvisoProtocoloNaoGravado(const QString &cnpj, int mes, int ano, const QString &protocolo,
                                 const QString &motivo, const QString &arquivo, const QString &erroArquivo,
                                 bool talvezGravado = false);
} // namespace envio

// The collective consultation: lists the month of every declaring taxpayer
// into the grid (rows already there are kept). Returns how many taxpayers
// were counted; 0 means the month has nothing to list.
int ConsultaColetiva(QList<TLinhaEnvio> &grade, int mes, int ano, bool complementar, bool somenteSemTransmissao,
                     TConexao *db = nullptr);

// The send loop: walks the grid's rows (collective) or the one taxpayer-month
// of the individual page, sending each through TEnvioDeclaracao in its own
// transaction, keeps each row's status and gives the summary messages.
// Widget-free: questions and messages go through the prompt service, the
// window installs its dialogs and views through the callbacks.
//
// The walk runs on the calling (user-interface) thread; each taxpayer-month's
// packet, exchanges and reply import run on a worker of the send's own, on a
// connection of its own, while the caller waits in the job service's one
// wait, so the window repaints and no other window waits on the send's
// statements. Of the input meanwhile, only what a permission in force lets
// through arrives (the caller gives its progress window's "Cancelar"). One
// cancel token reaches the running exchange, which ends at once, and keeps
// nothing of that taxpayer. The caller must be the application's thread
// (the send's questions are shown there).
class TThreadEnvio {
public:
    explicit TThreadEnvio(CityHallExchange &troca);
    ~TThreadEnvio();

    // The grid; the collective walk goes over Visiveis (indices, in order).
    QList<TLinhaEnvio> *Linhas = nullptr;
    QList<int> Visiveis;
    bool Coletivo = false;
    bool Retificar = true;           // "Retificar declarações de informações fiscais já enviadas"
    QString FComplementarSN = QStringLiteral("N");

    // Individual page: the taxpayer-month and its status field (read and written).
    QString FCNPJ, FNomeContribuinte, FGeraGuiaComplementar;
    int FMes = 0, FAno = 0;
    QString StatusIndividual;
    bool MostraBoleto = false;       // "Gerar Boleto" becomes visible

    // The password dialog, asked when none is stored: false is "Fechar".
    // Unset: the prompt service's masked input.
    std::function<bool(QString &senha)> PedeSenha;
    // Progress: (position, maximum); maximum 0 hides it.
    std::function<void(int, int)> Progresso;
    // A row's status changed.
    std::function<void(int)> LinhaAlterada;
    // Shows the general log's lines at the end of the send (when there are any).
    std::function<void(const QStringList &)> MostraLog;
    // The program update, run when the user accepts it after "[VERSAO_INVALIDA]".
    std::function<void()> Atualiza;
    // Where the program installs its update (the loop's default for Atualiza).
    static std::function<void()> AtualizaPrograma;

    // Runs the whole send; returns how many taxpayer-months went to the server.
    int Execute();

    // Saves every grid row's month (collective) or the individual page's
    // month into the folder as <CNPJ><month><year>.xml, without the server.
    // Each saved row's status becomes "Salvo em " + folder; a row that a gate
    // refused keeps the refusal. True when the saving ran to its end.
    bool SalvaEmDiretorio(const QString &pasta);

    // The cancel: stops the walk before its next row, ends the running
    // exchange and marks every row not yet done as cancelled.
    void Cancela();
    void Terminate();   // the walk stops before its next row; the running exchange ends
    bool Terminated() const { return m_terminado; }
    bool EmExecucao() const { return m_rodando; }

    QStringList LogGeral;            // the validators' findings of this send

private:
    void defineStatus(int linha, const QString &status);
    void progresso(int pos, int max);
    TConexao *principal() const;

    CityHallExchange &m_troca;
    bool m_terminado = false;
    // The send's cancel token, one per Execute; work given up keeps it.
    std::shared_ptr<TCancelamento> m_cancelamento;
    bool m_rodando = false;
    QList<int> m_feitas;   // rows whose turn is over
    int m_atual = -1;
};
