#pragma once
#include "memtable.h"
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <future>
#include <memory>
#include <vector>

// The taxpayer-month being sent, as the transmission gives it: the header
// values of a declaration packet and the datasets the reply import stamps.
struct TContextoEnvio {
    int Mes = 0;
    int Ano = 0;
    QString CRCContador;
    QString CNPJContador;
    QString EmailContador;
    QString InscricaoMunicipal;
    QString GeraGuiaComplementar;   // "S", "N" or empty
    QDate Hoje;                     // invalid: the current date
    QString Versao;                 // empty: the program's version
    // NFANULADA, NFEMITIDA, NFRECEBIDA, DESPESAS, MOVPLANOCTABC,
    // DECLARACAOMOV, RECIBORETENCAO, DECLARACAOANUAL (entries may be null).
    QList<const TMemTable *> DatasetsBoleto;
};

inline const QString kTipoDeclaracao = QStringLiteral("VARDOMENSAL20");
inline const QString kTipoReciboRetencao = QStringLiteral("RECIBORETENCAO");

// The program's version, four numbers joined by points.
QString versaoPrograma();

// The three lines of one value; CR and LF are taken out of the value.
void adicionaTag(QStringList &linhas, const QString &nome, const QString &valor);
// A request of plain tag lines, each ended by CR LF, in Windows-1252.
QByteArray textoRequisicao(const QStringList &linhas);

// The declaration / withholding-receipt packet as lines (without line ends).
// A null dataset leaves its slot out.
QStringList GeraPacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                       const QList<const TMemTable *> &datasets, const QStringList &nomes,
                       const TContextoEnvio &ctx);

// The rows of a packet's tables, each written on a thread of its own as soon
// as the table is read, while the next tables are: a busy month's rows are
// megabytes of text, whose writing would otherwise wait for the last read.
class TLinhasPacote {
public:
    TLinhasPacote();
    ~TLinhasPacote();   // waits for the rows still being written
    TLinhasPacote(const TLinhasPacote &) = delete;
    TLinhasPacote &operator=(const TLinhasPacote &) = delete;
    // Starts writing t's rows as they are now. t's rows are shared, not
    // copied: the caller may move its table, and a change made to it later
    // leaves it unmatched by Linhas (its rows are written again then).
    void Escreve(const TMemTable &t);
    // t's rows as written for the packet, when they were given to Escreve and
    // t is unchanged since; null otherwise. Waits for their writing.
    const QByteArray *Linhas(const TMemTable &t);

private:
    struct Escrita;
    std::vector<std::unique_ptr<Escrita>> m_escritas;
};

// The same packet as request bytes, equal to textoRequisicao(GeraPacote(...))
// but written directly, without a line of text per value. The rows of the
// tables prontas has written are taken from it.
QByteArray GeraPacoteRequisicao(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                                const QList<const TMemTable *> &datasets, const QStringList &nomes,
                                const TContextoEnvio &ctx, TLinhasPacote *prontas = nullptr);

// One value as the packet writes it: display text in the process formats,
// without "<", ">", double quotes, CR or LF.
QString textoValorPacote(const ColunaMemoria &c, const QVariant &v);
