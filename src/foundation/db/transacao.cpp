#include "transacao.h"

TTransacao::TTransacao(TConexao &db) : m_db(db), m_nivel(db.AbreNivel()) {}

TTransacao::~TTransacao() {
    if (!m_aberta) return;
    try {
        m_db.FechaNivel(m_nivel, false);
    } catch (...) {
        // A lost connection already took the work with it.
    }
}

void TTransacao::Commit() {
    m_aberta = false;
    m_db.FechaNivel(m_nivel, true);
}

void TTransacao::Rollback() {
    m_aberta = false;
    m_db.FechaNivel(m_nivel, false);
}
