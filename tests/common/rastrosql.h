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
        QFile f(SqlTrace::file());
        const QByteArray t = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        int n = 0;
        for (const char *texto : textos) n += int(t.count(texto));
        return n;
    }

private:
    QTemporaryDir m_pasta;
};
