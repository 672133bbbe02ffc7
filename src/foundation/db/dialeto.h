#pragma once
#include "conexao.h"
#include "campos.h"
#include <QList>
#include <QSqlField>
#include <QString>
#include <QStringList>

// A live column as the catalogue describes it, in the field-type names the
// schema comparison shows ("String", "Integer", "Float", "BCD", "Date", ...).
struct TColunaBase {
    QString Nome;        // upper case
    QString Tipo;
    int Tamanho = 0;     // characters for text columns, 0 for the others
    bool Requerido = false;
    bool Fixo = false;   // fixed-width text (CHAR)
};

// What differs between engines. Callers never test the engine themselves.
class TDialeto {
public:
    virtual ~TDialeto() = default;
    static std::unique_ptr<TDialeto> create(TBDSuportados engine);

    virtual TBDSuportados engine() const = 0;
    virtual QString qtDriver() const = 0;
    // True for fixed-width character columns, which are right-trimmed when read.
    virtual bool isFixedChar(const QSqlField &f) const;
    // The scale of a decimal column the driver hands as a double it rounded
    // on the way (Firebird's scaled integers); 0 for any other column.
    int escalaArredondada(const QSqlField &f) const;
    // Error codes/texts that mean the server is gone.
    virtual bool isConnectionLost(const QSqlError &e) const;
    // A statement kept prepared whose table changed its columns since.
    bool preparoVencido(const QSqlError &e) const {
        return engine() == BD_PostgreSQL && e.nativeErrorCode() == QLatin1String("0A000");
    }
    // The error number (EDatabaseError::Code) of a row refused because its
    // primary or unique key is already stored.
    bool chaveDuplicada(int codigo) const;
    // A statement ended because another session held the lock it waited for
    // past the connection's bound.
    bool travaDeOutraSessao(const QSqlError &e) const;
    virtual QString savepointSql(const QString &name) const { return "SAVEPOINT " + name; }
    virtual QString releaseSavepointSql(const QString &name) const { return "RELEASE SAVEPOINT " + name; }
    virtual QString rollbackToSavepointSql(const QString &name) const { return "ROLLBACK TO SAVEPOINT " + name; }
    // Literal date format for default values ("MM/DD/YYYY" on Firebird).
    virtual QString dateFormat() const;
    // Whether a forward-only cursor may stay open while other statements run
    // on the same connection (PostgreSQL and MySQL stream rows and lose them).
    virtual bool cursorsInterleave() const { return engine() == BD_FireBird || engine() == BD_Interbase; }
    // Whether a statement run outside a transaction starts and ends one of its
    // own on the client (Firebird): a run of reads is cheaper in one.
    virtual bool leituraAvulsaTemTransacao() const { return engine() == BD_FireBird || engine() == BD_Interbase; }
    // Whether one INSERT may carry several rows (VALUES (...), (...)).
    virtual bool insercaoMultiLinha() const { return engine() == BD_PostgreSQL; }
    // DDL inside a transaction can be rolled back to a savepoint (no implicit commit).
    virtual bool ddlTransacional() const {
        return engine() == BD_FireBird || engine() == BD_Interbase || engine() == BD_PostgreSQL;
    }

    // The clause that keeps the first rows of an ordered SELECT, written after
    // its ORDER BY, with the count as the named parameter (":" + param).
    QString limiteLinhas(const QString &param) const;
    // The statement that makes a transaction just started read-only; empty on
    // engines that set it only before the transaction starts.
    QString transacaoSomenteLeitura() const;
    // A text parameter compared with a column: Firebird types it as the
    // column and refuses a longer value, so it is cast to the value's length.
    QString parametroTexto(const QString &param, int tamanho) const;

    // ---- DDL of the schema step ----
    // Type text of a dictionary type, with a blank before and after (" INTEGER ").
    // Empty for a type outside the enumeration.
    virtual QString tipoCampo(TTypeCampo tipo, int tamanho) const = 0;
    // Column text: a blank, the name, the type text, then DEFAULT and NOT NULL.
    // Creating: DEFAULT only for a dictionary default. Adding to a live table:
    // a required column carries a default (the type's when the dictionary has
    // none) so that existing rows can take it; without one it is added nullable.
    virtual QString montaSqlCampo(const TCampos &c, bool criando) const;
    // The column's default as an SQL literal; empty for none. Empty d gives the
    // type's fallback ("0", "' '", 30/12/1899, "00:01:00"); blobs have none.
    QString valorDefault(TTypeCampo tipo, const QString &d) const;
    // d from the dictionary, or empty when it has none.
    QString valorDefaultDicionario(TTypeCampo tipo, const QString &d) const;
    // "CREATE TABLE T ( ... )"; empty without fields.
    virtual QString montaSqlCriar(const QString &tabela, const QList<TCampos> &campos) const;
    // Statements adding the given columns to a live table (empty list for none).
    virtual QStringList montaSqlAlterar(const QString &tabela, const QList<TCampos> &novos) const;
    // Widens a character column to the dictionary's size; requerido is the
    // live column's flag (engines that restate the whole column keep it).
    virtual QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool requerido) const = 0;
    // After a fixed-width column became variable: drops the padding the engine kept.
    virtual QString montaSqlAjustaFixo(const QString &, const QString &) const { return QString(); }
    // The primary key's unique index ("CREATE UNIQUE INDEX inT ON T ( A, B )");
    // empty on PostgreSQL and without key fields.
    virtual QString montaSqlChavePrimaria(const QString &tabela, const QStringList &pk) const;
    // "ALTER TABLE T ADD CONSTRAINT inctT PRIMARY KEY (  A, B )"; empty without key fields.
    QString montaSqlConstraint(const QString &tabela, const QStringList &pk) const;
    QString montaSqlIndice(const QString &tabela, const TTabIndices &ind) const;
    // The catalogue query of a table's columns (parameter :TABELA, upper case):
    // columns NOME, TIPO, SUBTIPO, TAMANHO, ESCALA, NAONULO.
    virtual QString sqlColunas() const = 0;
    // One catalogue row (the query above) as a live column.
    virtual TColunaBase colunaBase(const QVariantMap &row) const = 0;

protected:
    static QString tipoComum(TTypeCampo tipo, int tamanho, const char *integer, const char *flt,
                             const char *data, const char *blob, const char *time, const char *dateTime,
                             const char *memo);
    // One "ALTER TABLE T Add ..." per column, for engines that take one at a time.
    QStringList alterarPorColuna(const QString &tabela, const QList<TCampos> &novos) const;
    // " NULL" on engines that state it for optional columns.
    virtual QString sufixoNulo() const { return QString(); }
};
