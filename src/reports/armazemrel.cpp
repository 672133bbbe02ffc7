#include "armazemrel.h"
#include "execucaorel.h"
#include "projetorel.h"

QByteArray TArmazemGRel::Carrega() { return m_item > 0 ? CarregaModeloRelatorio(m_pasta, m_item) : QByteArray(); }

int TArmazemGRel::Salva(const QString &nome, const QByteArray &modelo) {
    m_item = GravaRelatorioDesenhado(m_pasta, m_item, nome, modelo);
    return m_item;
}
