#pragma once
#include "foundation/db/query.h"
#include <QHash>
#include <QString>
#include <memory>

// Statements kept prepared by their text on one connection, for work that
// runs the same few statements once per taxpayer-month (a collective send
// runs them hundreds of times). Short-lived on purpose: a statement kept
// prepared holds its tables against changes of their structure, and the
// columns of its result are taken as they were at its first run.
class TConsultasPreparadas {
public:
    explicit TConsultasPreparadas(TConexao *db) : m_db(db) {}
    TConexao *Database() const { return m_db; }
    // The statement of that text, closed and with no value bound.
    TQuery &Consulta(const QString &sql);
    // Drops the prepared statements where the engine's driver binds each to
    // the transaction it first ran in, and keeps what their SELECTs return.
    // Where the connection keeps statements prepared over transactions they
    // stay, as they are.
    void Renova() {
        if (m_db->Preparadas().expired()) m_consultas.clear();
    }

private:
    TConexao *m_db;
    QHash<QString, std::shared_ptr<TQuery>> m_consultas;
    QHash<QString, std::shared_ptr<TColunasConsulta>> m_colunas;
};
