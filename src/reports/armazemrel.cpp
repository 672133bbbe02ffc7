/*
 * TArmazemGRel loads and saves the designed reports of one folder; each save checks the designer
 * right and passes the last read, m_lido, to GravaRelatorioDesenhado.
 */
#include "armazemrel.h"
#include "execucaorel.h"
#include "exploradorrel.h"
#include "projetorel.h"

QByteArray TArmazemGRel::Carrega() {
    if (m_item > 0) m_lido = LeRelatorioDesenhado(m_pasta, m_item);
    return m_lido.Modelo;
}

void TArmazemGRel::ConfereDireito() { ConfereAcessoGerador(); }

int TArmazemGRel::Salva(const QString &nome, const QByteArray &modelo) {
    ConfereDireito();
    m_item = GravaRelatorioDesenhado(m_pasta, m_item, nome, modelo, m_lido);
    return m_item;
}
