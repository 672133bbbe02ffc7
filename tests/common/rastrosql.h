#pragma once
#include "foundation/db/conexao.h"
#include <QFile>
#include <QTemporaryDir>
#include <initializer_list>

// Traces every statement sent while it lives, into a file of its own.
class RastroSql {
public:
    RastroSql() {
        SqlTrace::setFile(m_pasta.filePath("logsql.txt"));
        SqlTrace::setActive(true);
    }
    ~RastroSql() { SqlTrace::setActive(false); }
    // How often the trace so far names any of `textos`.
    int Conta(std::initializer_list<const char *> textos) const {
        const QByteArray t = Texto();
        int n = 0;
        for (const char *texto : textos) n += int(t.count(texto));
        return n;
    }
    // The trace so far.
    QByteArray Texto() const {
        QFile f(SqlTrace::file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_pasta;
};
