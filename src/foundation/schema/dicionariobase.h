#pragma once
// The program's data dictionary: the built-in schema (49 tables) plus the
// optional extension from the meta-tables VULTABELAS, VULCAMPOS and
// VULRELACIONAMENTOS of the database.
#include "dicionario.h"

class TConexao;

class TDicionarioBase : public TDicionarioClass {
public:
    // Declares the 49 built-in tables with 393 fields (see esquema.cpp).
    // USUARIOS.USU_SENHA is VARCHAR(200): it holds a salted password hash.
    TDicionarioBase();

    // Extends the dictionary from the meta-tables; call only when
    // VULTABELAS exists. An empty document code takes every non-'0'
    // document's internal tables (what the start-up does). Meta tables
    // merge with built-in ones of the same name (without regard to case);
    // a meta field of exactly the same name overwrites the field's
    // attributes; other fields are appended with their keys and relations.
    // A foreign-key field whose parent cannot be resolved is left out, and
    // so is any table or field whose name is not a plain SQL identifier
    // (the names end up in DDL). Database errors propagate (EDatabaseError).
    // db: nullptr for the main connection.
    void AtualizaDicionarioBase(const QString &codigoDocumento = QString(), TConexao *db = nullptr);

    // Resolves the parent table and field of a meta key field into
    // TabelaRel/CampoRel; false when there is none.
    bool VerificaRelacionamento(const QString &tabela, const QString &campo, TTipoIndice tipoIndice,
                                TConexao *db = nullptr);

    QString GetTabelaRel() const { return m_tabelaRel; }
    void SetTabelaRel(const QString &v) { m_tabelaRel = v; }
    QString GetCampoRel() const { return m_campoRel; }
    void SetCampoRel(const QString &v) { m_campoRel = v; }

private:
    QString m_tabelaRel;
    QString m_campoRel;
};

// Meta-table texts, compared exactly. False for a text outside the list.
bool SetTipoDado(const QString &texto, TTypeCampo &tipo);
bool SetTipoIndice(const QString &texto, TTipoIndice &tipo);
// With the fallbacks tc_Varchar / tc_Dados for unknown texts.
TTypeCampo SetTipoDado(const QString &texto);
TTipoIndice SetTipoIndice(const QString &texto);

// True for a plain identifier (letter or '_' then letters, digits, '_', '$').
bool NomeIdentificadorValido(const QString &nome);
