/*
 * Gives each engine its own small subclass of TDialeto, chosen by create, which overrides only the
 * Qt driver name and, for SQL Server and Oracle, the savepoint statements. The base methods then
 * switch on engine() to pick fixed-width column types, lost-link errors and date literals. Any
 * engine create does not list, Firebird and Interbase included, gets the Firebird dialect, which
 * keeps the value it was given so engine() still reports it.
 */
#include "dialeto.h"

namespace {
class DialetoFirebird : public TDialeto {
public:
    // The engine is stored because this one class serves Firebird, Interbase and every other value
    // that create falls through to.
    explicit DialetoFirebird(TBDSuportados e) : m_e(e) {}
    TBDSuportados engine() const override { return m_e; }
    QString qtDriver() const override { return QStringLiteral("QIBASE"); }
private:
    TBDSuportados m_e;
};
class DialetoPostgres : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_PostgreSQL; }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
};
class DialetoMySql : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_MySql; }
    QString qtDriver() const override { return QStringLiteral("QMYSQL"); }
};
class DialetoSqlServer : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_SqlServer; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    // SQL Server names the savepoint in SAVE TRANSACTION and ROLLBACK TRANSACTION instead of the
    // base class's SAVEPOINT forms.
    QString savepointSql(const QString &n) const override { return "SAVE TRANSACTION " + n; }
    // Empty: SQL Server has no statement that releases a savepoint, so there is nothing to issue.
    QString releaseSavepointSql(const QString &) const override { return QString(); }
    QString rollbackToSavepointSql(const QString &n) const override { return "ROLLBACK TRANSACTION " + n; }
};
class DialetoOracle : public TDialeto {
public:
    TBDSuportados engine() const override { return BD_Oracle; }
    QString qtDriver() const override { return QStringLiteral("QOCI"); }
    // The same empty release as SQL Server; Oracle keeps the base SAVEPOINT and ROLLBACK TO
    // SAVEPOINT forms.
    QString releaseSavepointSql(const QString &) const override { return QString(); }
};
}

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
    // Clearing bit 0 lets both 452 and 453 match.
    case BD_Interbase: return (f.typeID() & ~1) == 452; // SQL_TEXT (+1 when nullable)
    case BD_PostgreSQL: return f.typeID() == 1042;     // bpchar
    case BD_MySql: return f.typeID() == 254;           // MYSQL_TYPE_STRING
    case BD_SqlServer: return f.typeID() == 1 || f.typeID() == -8; // SQL_CHAR, SQL_WCHAR
    case BD_Oracle: return f.typeID() == 96;           // CHAR
    }
    // Reached for any engine value the switch does not list.
    return false;
}

// Tries three tests in order and stops at the first hit: the Qt error type, then a lowercase
// substring match of the text, then the native code. For example, "Server closed the connection
// unexpectedly" lowercases to a text containing "server closed the connection".
bool TDialeto::isConnectionLost(const QSqlError &e) const {
    if (e.type() == QSqlError::ConnectionError) return true;
    const QString t = e.text().toLower();
    static const char *const markers[] = {
        "connection lost", "connection shutdown", "error writing data to the connection",
        "error reading data from the connection", "server closed the connection", "no connection to the server",
        "terminating connection", "connection is closed", "server has gone away", "lost connection to",
        "communication link failure", "end-of-file on communication channel"};
    for (const char *m : markers)
        if (t.contains(QLatin1String(m))) return true;
    // toInt gives 0 for an empty or non-numeric code, and 0 matches none of the four codes.
    const int code = e.nativeErrorCode().toInt();
    return code == 335544726 || code == 335544721 || code == 335544741 || code == 335544856;
}

// Oracle uses slashes, SQL Server, MySQL and PostgreSQL use the dashed form, and every other
// engine puts the month first.
QString TDialeto::dateFormat() const {
    switch (engine()) {
    case BD_Oracle: return QStringLiteral("YYYY/MM/DD");
    case BD_SqlServer:
    case BD_MySql:
    case BD_PostgreSQL: return QStringLiteral("YYYY-MM-DD");
    default: return QStringLiteral("MM/DD/YYYY");
    }
}
