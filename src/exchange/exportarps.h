#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TConexao;
class TQuery;

// One row of the RPS export: an issued note with one of its items (item
// fields empty for a note without items), its issuer and its taker.
struct TLinhaRPS {
    QString CstCodigo, AtvCodigo, Serie, DescServico;
    qint64 NumeroNF = 0;
    QDate DtEmissao;
    QString EmissorInscMunicipal, EmissorCnpjCpf;
    bool ClientesDiversos = false;   // the taker is the parameters' generic one
    QString TomadorInscMunicipal, TomadorRazaoSocial, TomadorCnpjCpf, Logradouro, Numero, Complemento, Cidade,
        Bairro, CodIbge, Uf, Cep, Email, Fone;
    QString NfeCodIbge;
    // Null amounts count as zero.
    double AliqIss = 0, VlrIss = 0, VlrServico = 0, VlrBaseCalcIss = 0, VlrIssSubstituicaoRF = 0;
};

struct TNotaCanceladaRPS {
    QString CnpjCpf, Serie;
    qint64 NumeroNF = 0;
};

// The fixed-width records of the RPS text files (lengths 1369, 1239, 39).
namespace RegistrosRPS {
QString Tipo1(const TLinhaRPS &l);
QString Tipo2(const TLinhaRPS &l);
QString Cancelada(const TNotaCanceladaRPS &n);
// value × 10^casas rounded half away from zero, zero-padded to 15.
QString Valor(double valor, int casas = 2);
} // namespace RegistrosRPS

// The export of a period's issued notes (and, optionally, the cancelled
// ones) to the RPS text files; the window only collects its input.
class TExportaRPS {
public:
    explicit TExportaRPS(TConexao *db = nullptr) : m_db(db) {}

    QString CnpjCpf;          // digits; empty: every issuer
    QDate Inicio, Fim;
    bool ExportarCanceladas = false;
    // The save dialog: (folder, suggested name) -> chosen path, empty when cancelled.
    std::function<QString(const QString &pasta, const QString &sugestao)> EscolheArquivo;
    // The clock of the file names (tests fix it).
    std::function<QDateTime()> Agora;

    // The whole export with its messages; true when the RPS file was written.
    bool Exporta();

    QList<TLinhaRPS> LeNotas();
    QList<TNotaCanceladaRPS> LeCanceladas();
    QString ArquivoRPS, ArquivoCanceladas;   // written by the last export

    // CR LF lines in Windows-1252, through a temporary file and a rename.
    static void GravaLinhas(const QString &arquivo, const QStringList &linhas);

private:
    QDateTime agora() const;
    void abre(TQuery &q, const QString &colunaEmissor, const QString &ordem);
    TConexao *m_db;
};
