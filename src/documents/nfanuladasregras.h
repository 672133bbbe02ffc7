#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TConexao;

// Messages of the cancelled and lost notes.
namespace msgNFA {
extern const QString ObrigContribuinte, ObrigSerie, ObrigNumero, ObrigDataCancelamento, ExisteEmitida,
    AlterarTransmitida, ExcluirTransmitida, SoClientes, InformeNota, ObrigNotaInicial, ObrigNotaFinal,
    InicialMaior, JaExistem, Sucesso, Caption, CaptionIntervalo, Interrompido, Gravando, Desfazendo;
}

inline const QString CANCELADA = QStringLiteral("CANCELADA");
inline const QString EXTRAVIADA = QStringLiteral("EXTRAVIADA");

// Where a failed check puts the focus.
enum class TFocoNFA { Nenhum, Contribuinte, Serie, Numero, DataCancelamento, NotaInicial, NotaFinal };

struct TFalhaNFA {
    QString mensagem;
    TFocoNFA foco = TFocoNFA::Nenhum;
    bool aviso = true;   // warning; false: information
};

// What the save checks read from the screen.
struct TTelaNFAnulada {
    QString contribuinte, serie, numero;
    QDate cancelamento;
};

// The save checks in their order; the first failing one, or none.
std::optional<TFalhaNFA> VerificaGravacaoNFAnulada(const TTelaNFAnulada &tela, TConexao *db = nullptr);

// An issued note of the taxpayer with this series and number.
bool ExisteNFEmitida(const QString &cnpj, const QString &serie, const QString &numero, TConexao *db = nullptr);

// The stored cancelled note's protocol (as stored), looked up by the series
// and, when given, the number; nullopt when no row is found.
std::optional<QString> ProtocoloNotaAnulada(const QString &cnpj, const QString &serie, const QString &numero,
                                            TConexao *db = nullptr);

// One range of numbers to record as cancelled or lost.
struct TIntervaloNotas {
    QString contribuinte, serie;
    QString notaInicial, notaFinal;   // as typed
    QDate cancelamento;
    bool extraviada = false;
    QString observacao;
    int usuario = 0;
};

struct TResultadoIntervalo {
    QList<qlonglong> inseridas;
    // Numbers passed over: already recorded, or an issued note of that
    // series (cancelled only through the single note, which checks it).
    QList<qlonglong> existentes;
    // "12 - 14": the numbers passed over, ascending.
    QString ListaExistentes() const;
};

// The range's checks in their order; the first failing one, or none.
std::optional<TFalhaNFA> VerificaIntervalo(const TIntervaloNotas &i);

// A range of more numbers than this takes a while: it is confirmed first.
inline constexpr qlonglong IntervaloSemConfirmacao = 5000;
// The question that confirms a range above that size, saying how many
// numbers it holds; empty for a smaller range. The range must have passed
// VerificaIntervalo.
QString ConfirmacaoIntervalo(const TIntervaloNotas &i);

// Records every number of the range that is neither recorded nor issued, in
// one transaction (a savepoint when the caller holds one). Any failure
// (progresso may throw to stop the run) undoes the whole range and is raised.
// progresso(n) is called along the way; an undo calls desfazendo(n) before
// its rollback, with the last number gone through, and desfazendo(notaInicial - 1)
// once nothing of the range is left. The range must have passed VerificaIntervalo.
TResultadoIntervalo CancelaIntervaloNotas(const TIntervaloNotas &i, TConexao *db = nullptr,
                                          const std::function<void(qlonglong)> &progresso = {},
                                          const std::function<void(qlonglong)> &desfazendo = {});
