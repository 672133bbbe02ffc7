#pragma once
#include "memtable.h"
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class TConexao;
class TConsultasPreparadas;

// What a taxpayer-month looks like before it is sent: its state and the four
// movement flags of the same lookup.
struct TEstadoMes {
    // 0 documents, none with a protocol; 1 partly transmitted or outdated by
    // later edits; 2 all documents carry a protocol; 3 no documents.
    int Estado = 3;
    bool FPossuiNFEmitida = false;
    bool FPossuiNFRecebida = false;
    bool FSemMovPrestados = false;
    bool FSemMovTomados = false;
};

// The month's state for one taxpayer (complementar: the complementary
// declaration's documents). Reads through db (null: the main connection).
TEstadoMes PesquisaSeExisteRegistro(const QString &cnpjCpf, int mes, int ano, bool complementar,
                                    TConexao *db = nullptr);
// The same through statements kept prepared, for a pass over many taxpayers.
TEstadoMes PesquisaSeExisteRegistro(const QString &cnpjCpf, int mes, int ano, bool complementar,
                                    TConsultasPreparadas &consultas);

namespace envio {

inline const QString Transmitido = QStringLiteral("Transmitido");
inline const QString Enviada = QStringLiteral("Enviada");
inline const QString NaoTransmitido = QStringLiteral("Não Transmitido");
inline const QString SemDeclaracao = QStringLiteral("Sem Declaração ou Sem Movimentação!");
inline const QString SemMovimento = QStringLiteral("Não Transmitido - Sem movimento");
inline const QString Divergencia = QStringLiteral("Não Transmitido - Divergência no Cadastro das Notas");
inline const QString Cancelado = QStringLiteral("Envio dos dados cancelado pelo usuário!");
// The reply came, but records were changed while the month was being sent.
inline QString NotasAlteradasNoEnvio(const QStringList &notas) {
    return QStringLiteral("Não Transmitido - Registro(s) alterado(s) durante o envio: ") + notas.join(QStringLiteral(", ")) +
           QStringLiteral(". A prefeitura recebeu a versão anterior; transmita o mês novamente.");
}
// The city hall took the month (it gave a protocol) and the store here
// failed (why): the month stays to be sent, the next send a rectification.
inline QString ProtocoloNaoGravado(const QString &protocolo, const QString &motivo) {
    return QStringLiteral("Não Transmitido - A prefeitura recebeu a declaração (protocolo ") + protocolo +
           QStringLiteral("), mas o protocolo não foi gravado [") + motivo +
           QStringLiteral("]; transmita o mês novamente.");
}
// The same, given up while the store's commit was under way: it may be stored.
inline QString ProtocoloNaoConfirmado(const QString &protocolo, const QString &motivo) {
    return QStringLiteral("Não Transmitido - A prefeitura recebeu a declaração (protocolo ") + protocolo +
           QStringLiteral("), mas a gravação do protocolo não foi confirmada [") + motivo +
           QStringLiteral("]; confira a situação do mês antes de transmiti-lo novamente.");
}
inline const QString MarcaVersaoInvalida = QStringLiteral("[VERSAO_INVALIDA]");
inline const QString PerguntaAtualizar =
    QStringLiteral("Você está utilizando uma versão inferior a permitida, deseja atualizar?");
inline const QString ErroAoEnviar = QStringLiteral("Ocorreu em erro ao tentar enviar o(s) arquivo(s)!");

// The status field of the individual page for a state.
QString StatusIndividual(int estado);

// The individual send gate: empty when the month may go on; otherwise the
// message (information for state 3, warning for the others).
struct TRecusaGate {
    QString Texto;
    bool Informacao = false;
    bool Recusado() const { return !Texto.isEmpty(); }
};
TRecusaGate GateIndividual(const TEstadoMes &e, const QString &nomeContribuinte);

// The status of a collective row listed for state 0 or 1.
QString StatusColetivo(const TEstadoMes &e);

// The complementary payment slip of a month transmitted before (state 1):
// the individual page asks when its box is not ticked (mes and ano as the
// boxes show them); false stops the send, marcado takes the answer.
bool ConfirmaGuiaComplementar(bool transmitidoAntes, bool &marcado, const QString &mes, const QString &ano);
// A grid row's new "Gerar guia complementar" text after the questions: the
// value the cell keeps.
QString GuiaComplementarDaLinha(int estado, const QString &novo, const QString &nome, const QString &mes,
                                const QString &ano);

// Only these two statuses, compared whole, count as success.
bool StatusDeSucesso(const QString &status);

// Removes the outdated-version marker at its first occurrence; true when
// it was there (the caller offers the program update).
bool RetiraVersaoInvalida(QString &status);

// One row of the status grid as the failed-row count sees it.
struct TLinhaStatus {
    QString Transmite;   // "S" marks the row for sending
    QString Status;
};
// Rows that were to be sent and were not; with the individual page in use
// (statusIndividual not null) each row counts also when that field failed.
int VerificaErroNoEnvio(const QList<TLinhaStatus> &linhas, const QString *statusIndividual = nullptr);

} // namespace envio

// The code tables the note validators check items against, read once.
struct TTabelasValidacao {
    QSet<int> CSTEmitidas;      // CST_CODIGO with SIT_CODIGO 1 or 3
    QSet<int> CSTRecebidas;     // CST_CODIGO with SIT_CODIGO 2 or 3
    QSet<qlonglong> CNAENumeros;
    QSet<QString> CNAETextos;
    static TTabelasValidacao Le(TConexao *db = nullptr);
};

// Checks each note of the month against its items (itens: the month's item
// copy, any order); appends a block per divergent note to log. True when
// some note diverges.
bool ValidaNFEmitida(const TMemTable &notas, const TMemTable &itens, const TTabelasValidacao &tabelas,
                     QStringList &log);
bool ValidaNFRecebida(const TMemTable &notas, const TMemTable &itens, const TTabelasValidacao &tabelas,
                      QStringList &log);

// The treasury's payment-slip page for a taxpayer: PARAMETROS' link with the
// taxpayer, the base and the newest official protocol as encoded query
// items. An invalid QUrl, with the reason in erro, when the link is not an
// http or https address.
QUrl Montalinksefaz(const QString &cnpjCpf, TConexao *db = nullptr, QString *erro = nullptr);
// The same page for a given protocol (a delivery receipt's selected row).
QUrl Montalinksefaz(const QString &cnpjCpf, const QString &protocolo, TConexao *db = nullptr,
                    QString *erro = nullptr);
// Only http and https addresses are ever opened.
bool LinkAbrivel(const QUrl &u);
