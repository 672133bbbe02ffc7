#pragma once
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

// What the process writes to its error output (fd 2: Qt's warnings and the
// engines' client libraries, which write there directly) while this lives.
class TSaidaDeErros {
public:
    TSaidaDeErros() {
        m_arquivo.open();
        std::fflush(stderr);
        m_antiga = ::dup(2);
        ::dup2(m_arquivo.handle(), 2);
    }
    ~TSaidaDeErros() { restaura(); }
    TSaidaDeErros(const TSaidaDeErros &) = delete;
    TSaidaDeErros &operator=(const TSaidaDeErros &) = delete;
    // Ends the capture and returns what was written.
    QString Texto() {
        restaura();
        QFile f(m_arquivo.fileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restaura() {
        if (m_antiga < 0) return;
        std::fflush(stderr);
        ::dup2(m_antiga, 2);
        ::close(m_antiga);
        m_antiga = -1;
    }
    QTemporaryFile m_arquivo;
    int m_antiga = -1;
};
