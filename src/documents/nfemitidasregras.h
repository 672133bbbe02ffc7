#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class TSituacoesISS;

class TConexao;

// Messages of the note windows (the issued notes' and, in msgNFR, the
// received notes' own).
namespace msgNF {
extern const QString ObrigContribuinte, ObrigTomador, MesmoEmissor, ObrigSerie, ObrigNumero, ObrigEmissao,
    ObrigLocal, ObrigTotal, SemItens, SemMovimento, NotaCancelada, ItemDuplicado, ItemJaGravado, TomadorIgual,
    SoClientes, EmissorNaoCadastrado, RecebedorNaoCadastrado, CidadeNaoCadastrada, AlterarTransmitida,
    ExcluirTransmitida, AlteracoesItens, ClientesDiversos;
}
namespace msgNFR {
extern const QString ObrigContribuinte, PrestadorObrigatorio, MesmoReceptor, SemMovimento, EmissorIgual,
    SoClientes, PrestadorNaoCadastrado, RecebedorNaoCadastrado, AlterarTransmitida, ExcluirTransmitida,
    EmissorGravado;
}

// Where a failed check puts the focus.
enum class TFocoNF { Nenhum, Contribuinte, Tomador, Serie, Numero, Emissao, LocalPrestacao, TotalNota };

// What the save checks read from the screen.
struct TItemTelaNF {
    QString codServico;   // NEI_CODSERVICO
    int codSeq = 0;       // NEI_CODSEQ
    bool novo = false;    // DBSTATUS ta_Inserindo
};
struct TTelaNFEmitida {
    QString contribuinte;     // taxpayer box text (digits)
    QString tomador;          // taker box text
    QString serie;
    QString numero;           // number box text
    QDate emissao;
    QString localPrestacao;   // place-of-service code box text
    qint64 totalNota = 0;     // hundredths
    QList<TItemTelaNF> itens; // visible item rows
    bool notaNova = true;     // the note is being inserted
};

struct TFalhaNF {
    int verificacao = 0;      // 1..11 as the window lists them; 12, 13 the item-key checks;
                              // 14 a stored received note's issuer changed
    QString mensagem;
    TFocoNF foco = TFocoNF::Nenhum;
    bool mostraDados = true;  // bring page "Dados" to the front
    bool abreItem = false;    // open the item dialog (no items)
};

// The save checks in their order; the first failing one, or none.
// With `situacoes`, the tax situations (TSituacoesISS::Le) come in the same
// statement as the blocking reasons, into it (when nothing blocks).
std::optional<TFalhaNF> VerificaGravacaoNFEmitida(const TTelaNFEmitida &tela, TConexao *db = nullptr,
                                                  TSituacoesISS *situacoes = nullptr);
// The received notes' checks (issuer in tomador), in their own order.
std::optional<TFalhaNF> VerificaGravacaoNFRecebida(const TTelaNFEmitida &tela, TConexao *db = nullptr);

// A declaration without movement of services provided for the month of the date.
bool VerificaMovimento(const QString &cnpj, const QDate &emissao, TConexao *db = nullptr);
// The same for services taken (received notes).
bool VerificaMovimentoTomados(const QString &cnpj, const QDate &emissao, TConexao *db = nullptr);
// A typed series and number that can match a stored note: the number read
// into n (0..999999999) and a series that fits its column.
bool ChaveNotaValida(const QString &serie, const QString &numero, qlonglong &n);
// A cancelled or lost note of the taxpayer with this series and number.
bool ExisteNotaAnulada(const QString &cnpj, const QString &serie, const QString &numero, TConexao *db = nullptr);

// The stored note's protocol (as stored), looked up by whatever of series and
// number is given (an empty one is left out); nullopt when no row is found
// or neither is given.
std::optional<QString> ProtocoloNotaEmitida(const QString &cnpj, const QString &serie, const QString &numero,
                                            TConexao *db = nullptr);
// The same for a received note, whose issuer is part of its key.
std::optional<QString> ProtocoloNotaRecebida(const QString &cnpj, const QString &serie, const QString &numero,
                                             const QString &emissor, TConexao *db = nullptr);
inline bool Transmitida(const std::optional<QString> &protocolo) { return protocolo && !protocolo->trimmed().isEmpty(); }

// Marks every protocol row carrying the protocol as outdated (inside the
// caller's transaction).

// Proposed code of a new item: the largest code read as an integer plus 1.
// A code that is not an integer is passed over.
int ProximoCodigoItem(const QStringList &codigos);
