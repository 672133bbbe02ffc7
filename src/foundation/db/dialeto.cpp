/*
 * Builds the SQL text that differs between the supported database engines, and reads each engine's
 * column catalogue into one common shape. TDialeto::create picks a subclass by engine. Each
 * subclass gives its Qt driver name, the DDL words for each field type, its column-widening and
 * column-adding statements, and a catalogue query whose NOME, TIPO, SUBTIPO, TAMANHO, ESCALA and
 * NAONULO columns its colunaBase turns into a TColunaBase. The helpers base, baseMySqlLike,
 * tipoComum, valorDefault and montaSqlCampo hold what the subclasses share. The members defined on
 * TDialeto itself switch on engine() for error checks, date format, row limits and text
 * parameters.
 */
#include "dialeto.h"
#include <QDate>
#include <QVariantMap>

namespace {
// Fills the fields every engine reads the same way from a catalogue row; the type is left to the
// caller. A name " cliente " becomes "CLIENTE", and any non-zero NAONULO marks the column as
// required.
TColunaBase base(const QVariantMap &r) {
    TColunaBase c;
    c.Nome = r.value("NOME").toString().trimmed().toUpper();
    c.Tamanho = r.value("TAMANHO").toInt();
    c.Requerido = r.value("NAONULO").toInt() != 0;
    return c;
}

// MySQL, MariaDB and SQL Server name their types alike.
TColunaBase baseMySqlLike(const QVariantMap &r) {
    TColunaBase c = base(r);
    const QString t = r.value("TIPO").toString().toLower();
    // The type names are compared in lower case, and the tests run in order, so char types are
    // settled before the "text" suffix test. For "nchar", Fixo is true; for "nvarchar", Fixo is
    // false because it ends with "varchar". "mediumtext" falls to Memo and "longblob" falls to
    // Blob.
    if (t == "smallint" || t == "tinyint") c.Tipo = "SmallInt";
    else if (t == "int" || t == "integer" || t == "mediumint") c.Tipo = "Integer";
    else if (t == "bigint") c.Tipo = "LargeInt";
    else if (t == "decimal" || t == "numeric") c.Tipo = "BCD";
    else if (t == "double" || t == "float" || t == "real") c.Tipo = "Float";
    else if (t == "date") c.Tipo = "Date";
    else if (t == "time") c.Tipo = "Time";
    else if (t == "datetime" || t == "timestamp" || t == "datetime2" || t == "smalldatetime") c.Tipo = "DateTime";
    else if (t == "char" || t == "varchar" || t == "nchar" || t == "nvarchar") c.Tipo = "String", c.Fixo = t.endsWith("char") && !t.endsWith("varchar");
    else if (t.endsWith("text")) c.Tipo = "Memo";
    else if (t.endsWith("blob") || t == "varbinary" || t == "image") c.Tipo = "Blob";
    else c.Tipo = "Unknown";
    // Only strings keep a length, so two columns of the same non-string type compare equal
    // whatever length the catalogue reported.
    if (c.Tipo != "String") c.Tamanho = 0;
    return c;
}

// The standard catalogue views; schemaAtual is the engine's current-schema function.
QString sqlInformationSchema(const char *schemaAtual) {
    // schemaAtual is pasted in as an SQL expression, not as a quoted value. The table is compared
    // with UPPER(TABLE_NAME), so the bound :TABELA only matches when it is given in upper case.
    return QStringLiteral("SELECT UPPER(COLUMN_NAME) AS NOME, DATA_TYPE AS TIPO, 0 AS SUBTIPO,\n"
                          "       COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS TAMANHO, COALESCE(NUMERIC_SCALE, 0) AS ESCALA,\n"
                          "       CASE WHEN IS_NULLABLE = 'NO' THEN 1 ELSE 0 END AS NAONULO\n"
                          "  FROM INFORMATION_SCHEMA.COLUMNS\n"
                          " WHERE TABLE_SCHEMA = ") +
           QLatin1String(schemaAtual) +
           QStringLiteral(" AND UPPER(TABLE_NAME) = :TABELA\n"
                          " ORDER BY ORDINAL_POSITION");
}

// Serves Firebird, Interbase and every engine that create does not name, so it keeps the engine it
// was made for.
class DialetoFirebird : public TDialeto {
public:
    explicit DialetoFirebird(TBDSuportados e) : m_e(e) {}
    TBDSuportados engine() const override { return m_e; }
    QString qtDriver() const override { return QStringLiteral("QIBASE"); }
    QString tipoCampo(TTypeCampo t, int n) const override {
        return tipoComum(t, n, " INTEGER ", " Numeric(18,5) ", " DATE ", nullptr, " TIME ", " TIMESTAMP ", nullptr);
    }
    QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool) const override {
        // tipoCampo starts with a space, so "TYPE" needs none: a field of 60 gives "... ALTER
        // COLUMN X TYPE VARCHAR(60) ". The required flag is not used here.
        return "ALTER TABLE " + tabela + " ALTER COLUMN " + c.NomeCampo + " TYPE" + tipoCampo(c.TipoCampo, c.Tamanho);
    }
    QString montaSqlAjustaFixo(const QString &tabela, const QString &campo) const override {
        // Removes the trailing spaces that fixed-width CHAR values carry in every row of the
        // table.
        return "UPDATE " + tabela + " SET " + campo + " = TRIM(TRAILING FROM " + campo + ")";
    }
    QString sqlColunas() const override {
        // The name is trimmed because the system tables pad it. The not-null flag is taken from
        // the column first, then from its domain, and is 0 when neither sets it.
        return QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME) AS NOME, F.RDB$FIELD_TYPE AS TIPO, F.RDB$FIELD_SUB_TYPE AS SUBTIPO,\n"
            "       COALESCE(F.RDB$CHARACTER_LENGTH, 0) AS TAMANHO, F.RDB$FIELD_SCALE AS ESCALA,\n"
            "       COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NAONULO\n"
            "  FROM RDB$RELATION_FIELDS RF\n"
            "  JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
            " WHERE RF.RDB$RELATION_NAME = :TABELA\n"
            " ORDER BY RF.RDB$FIELD_POSITION");
    }
    TColunaBase colunaBase(const QVariantMap &r) const override {
        TColunaBase c = base(r);
        const int tipo = r.value("TIPO").toInt();
        const int escala = r.value("ESCALA").toInt();
        switch (tipo) {
        // The integer-sized codes become BCD when the scale is negative: code 8 with scale -2
        // gives BCD, and with scale 0 gives Integer.
        case 7: c.Tipo = escala < 0 ? "BCD" : "SmallInt"; break;
        case 8: c.Tipo = escala < 0 ? "BCD" : "Integer"; break;
        case 16: c.Tipo = escala < 0 ? "BCD" : "LargeInt"; break;
        case 10: case 27: c.Tipo = "Float"; break;
        case 12: c.Tipo = "Date"; break;
        case 13: c.Tipo = "Time"; break;
        case 35: c.Tipo = "DateTime"; break;
        case 14: case 37: c.Tipo = "String"; c.Fixo = tipo == 14; break;
        // Of the blob code, only subtype 1 counts as Memo; any other subtype is Blob.
        case 261: c.Tipo = r.value("SUBTIPO").toInt() == 1 ? "Memo" : "Blob"; break;
        default: c.Tipo = "Unknown"; break;
        }
        if (c.Tipo != "String") c.Tamanho = 0;
        return c;
    }
private:
    TBDSuportados m_e;
};
class DialetoPostgres : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_PostgreSQL; }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
    QString tipoCampo(TTypeCampo t, int n) const override {
        return tipoComum(t, n, " INTEGER ", " Numeric(20,5) ", " DATE ", " BYTEA ", " TIME ", " TIMESTAMP ", " TEXT ");
    }
    // Adding: never " NOT NULL" in the column text; the clause with the default follows.
    QString montaSqlCampo(const TCampos &c, bool criando) const override {
        // Creating a table uses the shared column text; only adding a column to an existing table
        // takes the path below.
        if (criando) return TDialeto::montaSqlCampo(c, true);
        QString s = " " + c.NomeCampo + tipoCampo(c.TipoCampo, c.Tamanho);
        // An Integer NotNull with no dictionary default gets valorDefault's "0", giving " X
        // INTEGER NOT NULL DEFAULT 0". A required blob or memo has no fallback, so it is added
        // with no NOT NULL at all. No null suffix is ever written.
        if (c.NotNull) {
            const QString v = valorDefault(c.TipoCampo, c.ValorDefault);
            if (!v.isEmpty()) s += " NOT NULL DEFAULT " + v;
        } else {
            const QString v = valorDefaultDicionario(c.TipoCampo, c.ValorDefault);
            if (!v.isEmpty()) s += " DEFAULT " + v;
        }
        return s;
    }
    QStringList montaSqlAlterar(const QString &tabela, const QList<TCampos> &novos) const override {
        return alterarPorColuna(tabela, novos);
    }
    QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool) const override {
        // Any type other than tc_Char is widened as VARCHAR. For example, a size of 80 gives "
        // ALTER TABLE T  ALTER COLUMN X TYPE VARCHAR( 80 );".
        const QString tipo = c.TipoCampo == tc_Char ? "CHAR" : "VARCHAR";
        return " ALTER TABLE " + tabela + " " + " ALTER COLUMN " + c.NomeCampo + " TYPE " + tipo + "( " +
               QString::number(c.Tamanho) + " );";
    }
    // Empty for every key list, which is the same result the base gives for an empty one.
    QString montaSqlChavePrimaria(const QString &, const QStringList &) const override { return QString(); }
    QString sqlColunas() const override {
        return sqlInformationSchema("current_schema()");
    }
    TColunaBase colunaBase(const QVariantMap &r) const override {
        TColunaBase c = base(r);
        const QString t = r.value("TIPO").toString().toLower();
        // information_schema reports full type names: "time without time zone" starts with "time
        // ", so it is Time. "timestamp with time zone" does not start with "time " and reaches the
        // timestamp test.
        if (t == "smallint") c.Tipo = "SmallInt";
        else if (t == "integer") c.Tipo = "Integer";
        else if (t == "bigint") c.Tipo = "LargeInt";
        else if (t == "numeric") c.Tipo = "BCD";
        else if (t == "double precision" || t == "real") c.Tipo = "Float";
        else if (t == "date") c.Tipo = "Date";
        else if (t.startsWith("time ") || t == "time") c.Tipo = "Time";
        else if (t.startsWith("timestamp")) c.Tipo = "DateTime";
        else if (t == "character" || t == "character varying") c.Tipo = "String", c.Fixo = t == "character";
        else if (t == "text") c.Tipo = "Memo";
        else if (t == "bytea") c.Tipo = "Blob";
        else c.Tipo = "Unknown";
        if (c.Tipo != "String") c.Tamanho = 0;
        return c;
    }
};
class DialetoMySql : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_MySql; }
    QString qtDriver() const override { return QStringLiteral("QMYSQL"); }
    QString tipoCampo(TTypeCampo t, int n) const override {
        return tipoComum(t, n, " INTEGER ", " Double(20,5) ", " DATE ", " LONGBLOB ", " TIME ", " DATETIME ",
                         " LONGTEXT ");
    }
    // Current servers refuse the old "TYPE=" table option.
    QString montaSqlCriar(const QString &tabela, const QList<TCampos> &campos) const override {
        // A table with no columns still gives an empty string, with no engine clause.
        const QString s = TDialeto::montaSqlCriar(tabela, campos);
        return s.isEmpty() ? s : s + " ENGINE=InnoDB";
    }
    // MODIFY restates the whole column: keep its nullability.
    QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool requerido) const override {
        // Restates the whole column. For example: "ALTER TABLE T MODIFY X VARCHAR(80)  DEFAULT 'a'
        // NOT NULL". A column with no dictionary default gets no DEFAULT clause.
        QString s = "ALTER TABLE " + tabela + " MODIFY " + c.NomeCampo + tipoCampo(c.TipoCampo, c.Tamanho);
        const QString v = valorDefaultDicionario(c.TipoCampo, c.ValorDefault);
        if (!v.isEmpty()) s += " DEFAULT " + v;
        return s + (requerido ? " NOT NULL" : " NULL");
    }
    QString sqlColunas() const override {
        return sqlInformationSchema("DATABASE()");
    }
    TColunaBase colunaBase(const QVariantMap &r) const override { return baseMySqlLike(r); }
protected:
    // MySQL and SQL Server write " NULL" after every nullable column that montaSqlCampo builds.
    QString sufixoNulo() const override { return QStringLiteral(" NULL"); }
};
class DialetoSqlServer : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_SqlServer; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    // T-SQL savepoints are named transactions. There is no release statement, so the release SQL
    // is empty.
    QString savepointSql(const QString &n) const override { return "SAVE TRANSACTION " + n; }
    QString releaseSavepointSql(const QString &) const override { return QString(); }
    QString rollbackToSavepointSql(const QString &n) const override { return "ROLLBACK TRANSACTION " + n; }
    QString tipoCampo(TTypeCampo t, int n) const override {
        // Date and time fields both become DATETIME here.
        return tipoComum(t, n, " INTEGER ", " Numeric(20,5) ", " DATETIME ", " TEXT ", " DATETIME ", " DATETIME ",
                         " TEXT ");
    }
    // One ADD clause per statement: T-SQL takes no repeated "Add".
    QStringList montaSqlAlterar(const QString &tabela, const QList<TCampos> &novos) const override {
        return alterarPorColuna(tabela, novos);
    }
    QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool requerido) const override {
        // tipoCampo ends in a space, so the flag follows it directly: "... ALTER COLUMN X
        // VARCHAR(80) NOT NULL".
        return "ALTER TABLE " + tabela + " ALTER COLUMN " + c.NomeCampo + tipoCampo(c.TipoCampo, c.Tamanho) +
               (requerido ? "NOT NULL" : "NULL");
    }
    QString sqlColunas() const override {
        return sqlInformationSchema("SCHEMA_NAME()");
    }
    TColunaBase colunaBase(const QVariantMap &r) const override { return baseMySqlLike(r); }
protected:
    QString sufixoNulo() const override { return QStringLiteral(" NULL"); }
};
class DialetoOracle : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_Oracle; }
    QString qtDriver() const override { return QStringLiteral("QOCI"); }
    QString releaseSavepointSql(const QString &) const override { return QString(); }
    QString tipoCampo(TTypeCampo t, int n) const override {
        // Here tc_Time maps to TIMESTAMP, while tc_Data and tc_DateTime both map to DATE.
        return tipoComum(t, n, " Number(11) ", " Number(20,5) ", " DATE ", " LONG ", " TIMESTAMP ", " DATE ",
                         " LONG ");
    }
    // Oracle adds several columns only as "ADD ( a, b )": one statement each.
    QStringList montaSqlAlterar(const QString &tabela, const QList<TCampos> &novos) const override {
        return alterarPorColuna(tabela, novos);
    }
    QString montaSqlAumentaTamanho(const QString &tabela, const TCampos &c, bool) const override {
        return "ALTER TABLE " + tabela + " MODIFY ( " + c.NomeCampo + tipoCampo(c.TipoCampo, c.Tamanho) + ")";
    }
    QString sqlColunas() const override {
        return QStringLiteral(
            "SELECT COLUMN_NAME AS NOME, DATA_TYPE AS TIPO, 0 AS SUBTIPO,\n"
            "       COALESCE(CHAR_LENGTH, 0) AS TAMANHO, COALESCE(DATA_SCALE, 0) AS ESCALA,\n"
            "       CASE WHEN NULLABLE = 'N' THEN 1 ELSE 0 END AS NAONULO\n"
            "  FROM USER_TAB_COLUMNS\n"
            " WHERE TABLE_NAME = :TABELA\n"
            " ORDER BY COLUMN_ID");
    }
    TColunaBase colunaBase(const QVariantMap &r) const override {
        TColunaBase c = base(r);
        const QString t = r.value("TIPO").toString().toUpper();
        // An Oracle NUMBER with scale 0 reads as Integer and with any other scale as BCD. In the
        // String branch, Fixo is true for CHAR and NCHAR only, because the VARCHAR2 types end in
        // "2".
        if (t == "NUMBER") c.Tipo = r.value("ESCALA").toInt() == 0 ? "Integer" : "BCD";
        else if (t == "FLOAT" || t == "BINARY_DOUBLE") c.Tipo = "Float";
        else if (t == "DATE" || t.startsWith("TIMESTAMP")) c.Tipo = "DateTime";
        else if (t == "CHAR" || t == "VARCHAR2" || t == "NCHAR" || t == "NVARCHAR2") c.Tipo = "String", c.Fixo = t.endsWith("CHAR");
        else if (t == "LONG" || t == "CLOB") c.Tipo = "Memo";
        else if (t == "BLOB" || t == "LONG RAW") c.Tipo = "Blob";
        else c.Tipo = "Unknown";
        if (c.Tipo != "String") c.Tamanho = 0;
        return c;
    }
};
}

// Each engine named here gets its own dialect. The default branch also passes the engine on, so
// that engine() reports Firebird or Interbase as asked.
std::unique_ptr<TDialeto> TDialeto::create(TBDSuportados engine) {
    switch (engine) {
    case BD_PostgreSQL: return std::make_unique<DialetoPostgres>();
    case BD_MySql: return std::make_unique<DialetoMySql>();
    case BD_SqlServer: return std::make_unique<DialetoSqlServer>();
    case BD_Oracle: return std::make_unique<DialetoOracle>();
    default: return std::make_unique<DialetoFirebird>(engine);
    }
}

bool TDialeto::isFixedChar(const QSqlField &f) const {
    switch (engine()) {
    case BD_FireBird:
    // The mask clears the low bit, so both 452 and 453 match.
    case BD_Interbase: return (f.typeID() & ~1) == 452; // SQL_TEXT (+1 when nullable)
    case BD_PostgreSQL: return f.typeID() == 1042;     // bpchar
    case BD_MySql: return f.typeID() == 254;           // MYSQL_TYPE_STRING
    case BD_SqlServer: return f.typeID() == 1 || f.typeID() == -8; // SQL_CHAR, SQL_WCHAR
    case BD_Oracle: return f.typeID() == 96;           // CHAR
    }
    // Reached only for an engine value outside the switch.
    return false;
}

int TDialeto::escalaArredondada(const QSqlField &f) const {
    // Only Firebird and Interbase columns that Qt reads as double with a positive precision report
    // it. A precision of 5 gives 5; every other case gives 0, meaning no rounding.
    const bool escalado = (engine() == BD_FireBird || engine() == BD_Interbase) &&
                          f.metaType().id() == QMetaType::Double && f.precision() > 0;
    return escalado ? f.precision() : 0;
}

bool TDialeto::isConnectionLost(const QSqlError &e) const {
    // Qt's own classification is checked first; the text markers below catch drivers that report a
    // dead link as an ordinary statement error.
    if (e.type() == QSqlError::ConnectionError) return true;
    const QString t = e.text().toLower();
    static const char *const markers[] = {
        "connection lost", "connection shutdown", "error writing data to the connection",
        "error reading data from the connection", "server closed the connection", "no connection to the server",
        "terminating connection", "connection is closed", "server has gone away", "lost connection to",
        "communication link failure", "end-of-file on communication channel",
        // libpq when the keepalives or the write time-out gave up on a dead link
        "could not receive data from server", "could not send data to server"};
    for (const char *m : markers)
        if (t.contains(QLatin1String(m))) return true;
    // A native code that is not a number, such as a SQLSTATE, converts to 0 and matches none of
    // these.
    const int code = e.nativeErrorCode().toInt();
    return code == 335544726 || code == 335544721 || code == 335544741 || code == 335544856;
}

bool TDialeto::chaveDuplicada(int codigo) const {
    switch (engine()) {
    case BD_PostgreSQL: return codigo == 23505;   // SQLSTATE unique_violation
    case BD_MySql: return codigo == 1062 || codigo == 1586;
    case BD_SqlServer: return codigo == 2627 || codigo == 2601;
    case BD_Oracle: return codigo == 1;
    // Firebird, Interbase and any other engine not named share this case.
    default:   // the SQL code, or the status code of the primary/unique key violation
        return codigo == -803 || codigo == 335544665 || codigo == 335544349;
    }
}

bool TDialeto::travaDeOutraSessao(const QSqlError &e) const {
    switch (engine()) {
    // PostgreSQL is identified by its SQLSTATE string rather than by the message text.
    case BD_PostgreSQL: return e.nativeErrorCode() == QLatin1String("55P03");   // SQLSTATE lock_not_available
    case BD_FireBird:
    case BD_Interbase:
        // The client library's words, whatever the server's language. A wait
        // past its lock timeout ends as an update conflict, as one the other
        // session's commit ends does: either way another session had the row.
        for (const char *t : {"lock time-out on wait transaction", "lock conflict on no wait transaction",
                              "update conflicts with concurrent update"})
            if (e.text().contains(QLatin1String(t), Qt::CaseInsensitive)) return true;
        return false;
    default: return false;
    }
}

QString TDialeto::dateFormat() const {
    switch (engine()) {
    case BD_Oracle: return QStringLiteral("YYYY/MM/DD");
    case BD_SqlServer:
    case BD_MySql:
    case BD_PostgreSQL: return QStringLiteral("YYYY-MM-DD");
    // Firebird and Interbase take month first. valorDefault relies on this format for its date
    // literal.
    default: return QStringLiteral("MM/DD/YYYY");
    }
}

// ---- DDL of the schema step ----

QString TDialeto::tipoComum(TTypeCampo tipo, int n, const char *integer, const char *flt, const char *data,
                            const char *blob, const char *time, const char *dateTime, const char *memo) {
    // Built for every call, but used only when a dialect passes null for blob or memo. A size of
    // 80 gives " BLOB SUB_TYPE 1 SEGMENT SIZE 80", and the same text serves both tc_Blob and
    // tc_Memo.
    const QString blobFb = " BLOB SUB_TYPE 1 SEGMENT SIZE " + QString::number(n);
    switch (tipo) {
    case tc_Integer: return QLatin1String(integer);
    case tc_Char: return " CHAR(" + QString::number(n) + ") ";
    case tc_Varchar: return " VARCHAR(" + QString::number(n) + ") ";
    case tc_Float: return QLatin1String(flt);
    case tc_Data: return QLatin1String(data);
    // The QString(QLatin1String) wrap gives both branches of the conditional one type.
    case tc_Blob: return blob ? QString(QLatin1String(blob)) : blobFb;
    case tc_Time: return QLatin1String(time);
    case tc_DateTime: return QLatin1String(dateTime);
    case tc_Memo: return memo ? QString(QLatin1String(memo)) : blobFb;
    // This one type is the same in every dialect, whatever they pass.
    case tc_Number: return QStringLiteral(" Numeric( 20, 5 ) ");
    }
    return QString();
}

// Doubles inner quotes before wrapping the value, so O'Brien becomes 'O''Brien'.
static QString quoted(const QString &v) {
    QString q = v;
    q.replace('\'', QStringLiteral("''"));
    return '\'' + q + '\'';
}

// Numbers pass through without quotes, and text and time values are quoted.
QString TDialeto::valorDefault(TTypeCampo tipo, const QString &d) const {
    QString r;
    switch (tipo) {
    case tc_Integer:
    case tc_Float:
    // An empty numeric default becomes "0", and any given value is used as written.
    case tc_Number: r = d.isEmpty() ? QStringLiteral("0") : d; break;
    case tc_Char:
    // The fallback for text is a single quoted space rather than an empty string.
    case tc_Varchar: r = d.isEmpty() ? QStringLiteral("' '") : quoted(d); break;
    case tc_Data:
    case tc_DateTime: {
        if (!d.isEmpty()) { r = quoted(d); break; }
        QString f = dateFormat();
        // Converts the dialect's pattern to Qt's, leaving MM as the month. The fallback date of
        // 1899-12-30 becomes '12/30/1899' on Firebird, '1899-12-30' on PostgreSQL and '1899/12/30'
        // on Oracle.
        f.replace(QLatin1String("YYYY"), QLatin1String("yyyy")).replace(QLatin1String("DD"), QLatin1String("dd"));
        r = quoted(QDate(1899, 12, 30).toString(f));
        break;
    }
    case tc_Time: r = d.isEmpty() ? QStringLiteral("'00:01:00'") : quoted(d); break;
    case tc_Blob:
    case tc_Memo: break;
    }
    // A result of exactly two quotes, as when a numeric default is given literally as '', counts
    // as no default.
    return r == QLatin1String("''") ? QString() : r;
}

QString TDialeto::valorDefaultDicionario(TTypeCampo tipo, const QString &d) const {
    // Only an explicit dictionary default yields one; unlike valorDefault, no type fallback is
    // used.
    return d.isEmpty() ? QString() : valorDefault(tipo, d);
}

QString TDialeto::montaSqlCampo(const TCampos &c, bool criando) const {
    // The type text carries its own spaces, so the name and type join directly: " X VARCHAR(60) ".
    QString s = " " + c.NomeCampo + tipoCampo(c.TipoCampo, c.Tamanho);
    QString v = valorDefaultDicionario(c.TipoCampo, c.ValorDefault);
    bool notNull = c.NotNull;
    // Only when adding a column to an existing table: those rows need a value, so a required
    // column with no dictionary default takes its type's fallback. For example, an Integer gets "
    // X INTEGER  DEFAULT 0 NOT NULL". When creating a table, no fallback is added.
    if (!criando && notNull && v.isEmpty()) {
        v = valorDefault(c.TipoCampo, QString());
        if (v.isEmpty()) notNull = false; // a required blob cannot be filled in existing rows
    }
    if (!v.isEmpty()) s += " DEFAULT " + v;
    return s + (notNull ? QStringLiteral(" NOT NULL") : sufixoNulo());
}

QString TDialeto::montaSqlCriar(const QString &tabela, const QList<TCampos> &campos) const {
    // No columns means no statement; callers get an empty string rather than "CREATE TABLE T ( )".
    if (campos.isEmpty()) return QString();
    QString s = "CREATE TABLE " + tabela + " (";
    // Each column text starts with a space, so only a comma separates them.
    for (int i = 0; i < campos.size(); ++i) s += (i ? "," : "") + montaSqlCampo(campos[i], true);
    return s + " )";
}

QStringList TDialeto::alterarPorColuna(const QString &tabela, const QList<TCampos> &novos) const {
    QStringList r;
    // One statement per new column, for engines that take only one ADD clause per ALTER.
    for (const TCampos &c : novos) r << "ALTER TABLE " + tabela + " Add " + montaSqlCampo(c, false);
    return r;
}

QStringList TDialeto::montaSqlAlterar(const QString &tabela, const QList<TCampos> &novos) const {
    if (novos.isEmpty()) return {};
    QString s = "ALTER TABLE " + tabela;
    // All new columns go in one statement: "ALTER TABLE T Add  A ...,  Add  B ...". An empty list
    // gives no statements.
    for (int i = 0; i < novos.size(); ++i) s += QString(i ? ", " : "") + " Add " + montaSqlCampo(novos[i], false);
    return {s};
}

static QString listaCampos(const QStringList &campos) {
    QString s;
    // Joins the names with a leading space and a comma after all but the last, so A and B give "
    // A, B".
    for (int i = 0; i < campos.size(); ++i) s += " " + campos[i] + (i + 1 < campos.size() ? "," : "");
    return s;
}

QString TDialeto::montaSqlChavePrimaria(const QString &tabela, const QStringList &pk) const {
    if (pk.isEmpty()) return QString();
    // The index name is "in" followed by the table name, so each table has one such index.
    return "CREATE UNIQUE INDEX in" + tabela + " ON " + tabela + " (" + listaCampos(pk) + " )";
}

QString TDialeto::montaSqlConstraint(const QString &tabela, const QStringList &pk) const {
    if (pk.isEmpty()) return QString();
    return "ALTER TABLE " + tabela + " ADD CONSTRAINT inct" + tabela + " PRIMARY KEY ( " + listaCampos(pk) + " )";
}

QString TDialeto::montaSqlIndice(const QString &tabela, const TTabIndices &ind) const {
    // An index with no columns gives an empty string, not a statement.
    if (ind.CamposIndice.isEmpty()) return QString();
    return QString(ind.Unico ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + ind.NomeIndice + " ON " + tabela + " (" +
           listaCampos(ind.CamposIndice) + " )";
}

// The caller binds param as a named parameter. With "N", Firebird gets "ROWS :N", SQL Server gets
// an OFFSET/FETCH clause, and PostgreSQL and MySQL get "LIMIT :N".
QString TDialeto::limiteLinhas(const QString &param) const {
    switch (engine()) {
    case BD_FireBird:
    case BD_Interbase: return "ROWS :" + param;
    case BD_SqlServer: return "OFFSET 0 ROWS FETCH NEXT :" + param + " ROWS ONLY";
    case BD_Oracle: return "FETCH FIRST :" + param + " ROWS ONLY";
    default: return "LIMIT :" + param;
    }
}

QString TDialeto::transacaoSomenteLeitura() const {
    // Only PostgreSQL gets a statement; the other engines get an empty string.
    return engine() == BD_PostgreSQL ? QStringLiteral("SET TRANSACTION READ ONLY") : QString();
}

QString TDialeto::parametroTexto(const QString &param, int tamanho) const {
    if (engine() != BD_FireBird && engine() != BD_Interbase) return ":" + param;
    // On Firebird and Interbase a text parameter is cast to a VARCHAR of at least 1. A size of 0
    // gives VARCHAR(1), and "NOME" with 60 gives "CAST(:NOME AS VARCHAR(60))".
    return "CAST(:" + param + " AS VARCHAR(" + QString::number(qMax(tamanho, 1)) + "))";
}
