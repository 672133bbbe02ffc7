/*
 * Keeps one TQuery per SQL text: the first request creates and prepares it with its shared column
 * cache, and later requests close it and clear its parameters.
 */
#include "consultaspreparadas.h"

TQuery &TConsultasPreparadas::Consulta(const QString &sql) {
    std::shared_ptr<TQuery> &q = m_consultas[sql];
    if (!q) {
        q = std::make_shared<TQuery>(m_db);
        q->SetReutilizaPreparo(true);
        q->SetText(sql);
        std::shared_ptr<TColunasConsulta> &c = m_colunas[sql];
        if (!c) c = std::make_shared<TColunasConsulta>();
        q->SetColunasConhecidas(c);
    } else {
        q->Close();
    }
    q->ClearParams();
    return *q;
}
