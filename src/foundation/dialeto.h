#pragma once
#include "conexao.h"
#include <QSqlField>
#include <QString>

// What differs between engines. Callers never test the engine themselves.
class TDialeto {
public:
    virtual ~TDialeto() = default;
    static std::unique_ptr<TDialeto> create(TBDSuportados engine);

    virtual TBDSuportados engine() const = 0;
    virtual QString qtDriver() const = 0;
    // True for fixed-width character columns, which are right-trimmed when read.
    virtual bool isFixedChar(const QSqlField &f) const;
    // Error codes/texts that mean the server is gone.
    virtual bool isConnectionLost(const QSqlError &e) const;
    virtual QString savepointSql(const QString &name) const { return "SAVEPOINT " + name; }
    virtual QString releaseSavepointSql(const QString &name) const { return "RELEASE SAVEPOINT " + name; }
    virtual QString rollbackToSavepointSql(const QString &name) const { return "ROLLBACK TO SAVEPOINT " + name; }
    // Literal date format for default values ("MM/DD/YYYY" on Firebird).
    virtual QString dateFormat() const;
};
