#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TConexao;

struct TItemLoteRPS {
    double VlrTotal = 0, VlrIss = 0, AliqIss = 0;
    QString AtvCodigo, DescServico;
};

// One issued note of an RPS batch with its registered taker.
struct TNotaLoteRPS {
    QString CadCnpjCpf, Serie, NumeroNF, InsMunicipalPrestador;
    QDate DtEmissao;
    QString PdtCnpjCpf, RazaoSocial, Logradouro, Numero, Complemento, Bairro, CidCodigo, Uf, Cep, InscMunicipal;
    QList<TItemLoteRPS> Itens;
};

// The lines of the batch XML "EnviarLoteRpsEnvio" 1.00. Every value is
// escaped, and characters that ISO-8859-1 (the declared encoding) lacks
// become character references; what no file may hold is dropped and a line
// break in a value becomes a space (TextoGravavel), so the file is
// well-formed and keeps one element per line.
namespace LoteRPS {
extern const char *const Namespace;
extern const char *const IntermediarioRazaoSocial;
extern const char *const IntermediarioCnpj;
// Third digit of the year, then month, day, hour and minute (9 characters).
QString NumeroLote(const QDateTime &agora);
QString Escapa(const QString &valor);
// Two decimals with a point, halves away from zero ("1234.50", "-12.00").
QString Valor(double valor);
// "yyyy-mm-ddT00:00:00"
QString DataXML(const QDate &data);
QStringList Cabecalho(const QString &numeroLote, const TNotaLoteRPS &primeira, int quantidade, const QDate &hoje);
QStringList Rps(const TNotaLoteRPS &nota);
QStringList Rodape();
// The file's bytes: CR LF lines, ISO-8859-1.
QByteArray Bytes(const QStringList &linhas);
} // namespace LoteRPS

// The generation of one batch: collects the notes, writes the file through a
// temporary one, stamps the notes with the batch number in one transaction
// and commits it only once the file is in place.
class TGeracaoLoteRPS {
public:
    explicit TGeracaoLoteRPS(TConexao *db = nullptr) : m_db(db) {}

    QString CnpjCpf;
    QDate De, Ate;
    std::function<QDateTime()> Agora;                       // tests fix the clock
    QString Pasta;                                          // empty: the program's folder
    std::function<void(int posicao, int maximo)> Progresso;

    enum class Resultado { Gerado, SemEmissor, SemPeriodo, SemDados, LoteExistente };
    // The whole generation with its messages.
    Resultado Gera();
    QString Arquivo;      // the file of the last batch
    QString NumeroLote;   // its number

    QList<TNotaLoteRPS> LeNotas();

private:
    TConexao *m_db;
};
