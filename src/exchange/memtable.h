#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TQuery;

// Column kinds of a memory table, as the packet knows them.
enum class TipoColuna { Texto, Inteiro, Numero, Data, Hora, DataHora, Memo };

struct ColunaMemoria {
    QString Nome;
    TipoColuna Tipo = TipoColuna::Texto;
    int Tamanho = 0;   // characters, for text columns
};

// A value's kind, 0 when it is empty or null: read without a call into Qt,
// which would be paid per value of a month's rows.
inline int TipoDoValor(const QVariant &v) {
    const QVariant::Private &d = v.data_ptr();
    return d.is_null ? 0 : d.typeId();
}

// A small in-memory table: the datasets of a declaration packet and the
// tables the packet reader fills. Values are held already converted to the
// column's kind, so what is written never depends on the database driver.
class TMemTable {
public:
    TMemTable() = default;
    TMemTable(const QString &nome, const QList<ColunaMemoria> &colunas) : Nome(nome), Colunas(colunas) {}

    QString Nome;
    QList<ColunaMemoria> Colunas;
    QList<QVector<QVariant>> Linhas;
    bool Aberta = true;

    int IndiceColuna(const QString &nome) const;            // ignoring case; -1 when absent
    bool TemColuna(const QString &nome) const { return IndiceColuna(nome) >= 0; }
    int QtLinhas() const { return int(Linhas.size()); }
    QVariant Valor(int linha, const QString &coluna) const; // invalid when the column is absent
    QString Texto(int linha, const QString &coluna) const;
    // By the column's index, found once for many rows; invalid when it is -1.
    const QVariant &Valor(int linha, int coluna) const {
        static const QVariant nulo;
        return coluna < 0 || linha < 0 || linha >= Linhas.size() ? nulo : Linhas[linha][coluna];
    }
    QString Texto(int linha, int coluna) const { return Valor(linha, coluna).toString(); }
    // The indices of the named columns (-1 where absent), for the two below.
    QList<int> Indices(const QStringList &colunas) const;
    // A row's key: its trimmed texts in those columns, joined by a unit separator.
    QString Chave(int linha, const QList<int> &colunas) const;

    // Adds a row of nulls and returns its index.
    int Append();
    // Converts the value to the column's kind (text is cut to the column's
    // size); throws Exception when it does not convert.
    void SetValor(int linha, int coluna, const QVariant &valor);
    void SetTexto(int linha, int coluna, const QString &texto);

    // Appends every row of an open query; columns are found by name, values
    // converted to the column kind. Missing query columns stay null.
    void CarregaDe(TQuery &q);

    // A value in the column's kind, or an invalid variant for null/empty.
    static QVariant Converte(const ColunaMemoria &c, const QVariant &valor);
    // Strict text conversions in the process formats (dd/MM/yyyy, hh:mm:ss, decimal comma).
    static bool TextoParaData(const QString &t, QDateTime *out, bool *soData = nullptr);
    // The same text's date alone (a time in it must still be valid).
    static bool TextoParaData(const QString &t, QDate *out);
    static bool TextoParaNumero(const QString &t, double *out);
    // h:m[:s] with one or two digits each, as dates take d/M/yyyy.
    static bool TextoParaHora(const QString &t, QTime *out);
};
