#pragma once
#include "conexao.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QDateTime>
#include <QHash>
#include <memory>
#include <optional>

// The columns of a SELECT, kept to hand to later statements of the same
// text on the same connection: QIBASE's record() asks the catalogue for
// every NUMERIC column each time.
struct TColunasConsulta {
    QString sql;
    QSqlRecord record;
    QList<qint8> ajustes;
};

// A statement on one connection. The text is kept as lines (joined by line
// breaks); ":NAME" placeholders are bound by name, always as parameters.
// Reading is forward-only: Open() positions on the first row, Next() moves.
class TQuery {
public:
    explicit TQuery(TConexao *db = nullptr); // nullptr: the main connection
    ~TQuery();
    TQuery(const TQuery &) = delete;
    TQuery &operator=(const TQuery &) = delete;

    QStringList SQL;

    TConexao *Database() const { return m_db; }
    void SetDatabase(TConexao *db);

    void SetText(const QString &sql);           // replaces the lines
    QString Text() const { return SQL.join('\n'); }
    void ParamByName(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const;
    QStringList ParamNames() const;             // in order of first appearance in the text
    // Every parameter back to NULL; the names stay known, so a statement run
    // again with the same names finds them without looking them up again.
    void ClearParams() {
        for (auto &p : m_params) p.second = QVariant();
    }

    void Open();        // SELECT: runs and moves to the first row
    void ExecSQL();     // anything else
    void Close();
    bool Active() const { return m_active; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_active && m_empty; }   // the result had no row at all
    void Next();
    int RowsAffected() const { return m_rowsAffected; }
    // Keeps the statement prepared while its text stays the same, so a
    // statement run once per row is prepared once (a save of many rows).
    void SetReutilizaPreparo(bool on);
    // Hands the prepared statement back to the connection's keep (between
    // units of work), still knowing its text and parameters.
    void Devolve();
    // The caller reads every row before anything else runs on the
    // connection (a table loaded whole): PostgreSQL then streams the rows
    // instead of holding the whole result twice. Another statement run
    // meanwhile would end the reading there, so loops that query per row
    // leave it off.
    void SetLeituraCorrida(bool on) { m_corrida = on; }
    // The caller keeps the rows open while other statements run (a grid
    // read a page at a time): PostgreSQL then hands the whole result at
    // once instead of streaming it and copying every unread row the first
    // time another statement comes.
    void SetLeituraPaginada(bool on) { m_paginada = on; }
    // Takes the columns from (and, on first use, gives them to) a shared
    // record of this statement's text; for work that runs the same SELECT
    // many times over while the tables keep their structure.
    void SetColunasConhecidas(std::shared_ptr<TColunasConsulta> c) { m_colunasConhecidas = std::move(c); }

    int FieldCount() const { return m_record.count(); }
    QString FieldName(int i) const { return m_record.fieldName(i); }
    QVariant Field(int i) const;
    QVariant FieldByName(const QString &name) const;  // throws when the column doesn't exist
    QString AsString(const QString &name) const;
    int AsInteger(const QString &name) const;
    qlonglong AsLargeInt(const QString &name) const;
    double AsFloat(const QString &name) const;
    QDateTime AsDateTime(const QString &name) const;
    bool IsNull(const QString &name) const { return FieldByName(name).isNull(); }

    // Makes ":NAME" placeholders positional as the engine's own reading of
    // comments and quotes finds them (ParametrosPosicionais) and gives the
    // names in order.
    static QString Positional(const QString &sql, QStringList *names, TBDSuportados engine);

    // For the connection, before another statement reaches the driver: the
    // rows not read yet of a streamed result are kept here, so the reading
    // goes on from them.
    void RetemLinhas();

private:
    int fieldIndex(const QString &name) const;
    QVariant retida(int i) const;
    QVariant doDriver(int i) const;
    void ajusta(int i, QVariant &v) const;
    void run(bool select);
    void fetch();
    void solta();
    void fimDaLeitura();

    TConexao *m_db;
    std::optional<QSqlQuery> m_q;
    QList<QPair<QString, QVariant>> m_params;
    // Where each name is in m_params, as spelled and case folded, once the
    // statement has more than PoucosParams of them: a statement of a few
    // hundred would otherwise compare every name with the others, and
    // folding each name on every run is dear too. Up to PoucosParams the
    // names are compared one by one, which costs less than hashing them.
    mutable QHash<QString, qsizetype> m_indiceParams;
    QHash<QString, qsizetype> m_indiceDobrado;
    qsizetype indiceParam(const QString &name) const;
    QSqlRecord m_record;   // the columns, taken once per Open: the values are read from the row
    // What each column's value needs on its way out: kFixo (right-trimmed),
    // a decimal's scale (read again as its digits), or nothing (0).
    QList<qint8> m_ajustes;
    static constexpr qint8 kFixo = -1;
    // A PostgreSQL SELECT streams its rows (registered as the connection's
    // reader) until another statement needs the connection; the rest are
    // then kept in m_retidas, row after row, and an error that ended the
    // stream is raised when the reading gets there.
    bool m_lendo = false;
    bool m_retida = false;
    QList<QVariant> m_retidas;
    qsizetype m_linhasRetidas = 0, m_posRetida = 0;
    QString m_erroRetido;
    bool m_active = false;
    bool m_eof = true;
    bool m_empty = false;
    int m_rowsAffected = 0;
    bool m_reuse = false;
    bool m_corrida = false;
    bool m_paginada = false;
    QString m_prepared;
    // The keep m_q goes back to when it is dropped, and its text.
    std::weak_ptr<TPreparadas> m_guarda;
    QString m_guardavel;
    std::shared_ptr<TColunasConsulta> m_colunasConhecidas;
    // The text last converted to positional form: its lines, the text, the
    // names in order, where each has its value in m_params (for as many
    // parameters as m_params had then) and its kind of statement.
    QStringList m_lastLines;
    QString m_lastText, m_lastSql;
    QStringList m_lastNames;
    QList<qsizetype> m_posParams;
    qsizetype m_posParamsDe = -1;
    bool m_lastDml = false, m_lastDdl = false;
};
