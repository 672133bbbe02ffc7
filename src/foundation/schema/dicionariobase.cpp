/*
 * Builds the program's data dictionary. The constructor replays the built-in schema declarations
 * into the object. AtualizaDicionarioBase then reads tables from VULTABELAS and fields from
 * VULCAMPOS, turns their type and role texts into enums through the SetTipoDado/SetTipoIndice
 * lookups, and passes them to SetNomeTabela and AdicionaCampos. For each key field it calls
 * VerificaRelacionamento, which leaves the parent table and field in m_tabelaRel/m_campoRel, and
 * the caller reads them straight after the call. Any table, field or parent name that
 * NomeIdentificadorValido rejects is dropped before it reaches the dictionary.
 */
#include "dicionariobase.h"
#include "esquema.h"
#include "foundation/db/query.h"

// The declarations are applied to *this in their fixed order, so the built-in tables exist before
// any meta-table extension merges into them.
TDicionarioBase::TDicionarioBase() { AplicaDeclaracoes(*this, DeclaracoesEsquema()); }

bool SetTipoDado(const QString &texto, TTypeCampo &tipo) {
    // The match is exact and case-sensitive. When no entry matches, tipo is left untouched, which
    // lets the one-argument overload keep its preset fallback.
    static const struct { const char *texto; TTypeCampo tipo; } kTipos[] = {
        {"Inteiro", tc_Integer}, {"Texto", tc_Varchar}, {"Decimal", tc_Float}, {"Data", tc_Data},
        {"Hora", tc_Time},       {"Texto Longo", tc_Memo}, {"BLOB", tc_Blob}};
    // This is a linear scan over the seven entries, and the first equal text wins.
    for (const auto &t : kTipos)
        if (texto == QString::fromUtf8(t.texto)) { tipo = t.tipo; return true; }
    return false;
}

bool SetTipoIndice(const QString &texto, TTipoIndice &tipo) {
    // There are five role texts. No text maps to tc_PrimaryAutoIncremento, so the meta-tables
    // cannot declare that role.
    static const struct { const char *texto; TTipoIndice tipo; } kPapeis[] = {
        {"Normal", tc_Dados},
        {"Chave Primária", tc_Primary},
        {"Chave Estrangeira", tc_ForeinKey},
        {"Chave Primária/Estrangeira", tc_PrimaryForeinKey},
        {"Chave Primária/Filha", tc_PrimaryChild}};
    for (const auto &p : kPapeis)
        if (texto == QString::fromUtf8(p.texto)) { tipo = p.tipo; return true; }
    return false;
}

TTypeCampo SetTipoDado(const QString &texto) {
    // The preset value survives when the lookup fails. For example, "Numero" or an empty text
    // gives tc_Varchar.
    TTypeCampo t = tc_Varchar;
    SetTipoDado(texto, t);
    return t;
}

TTipoIndice SetTipoIndice(const QString &texto) {
    // An unknown role text gives tc_Dados, so the field is added as a plain data field with no key
    // or relation.
    TTipoIndice t = tc_Dados;
    SetTipoIndice(texto, t);
    return t;
}

bool NomeIdentificadorValido(const QString &nome) {
    // An empty name, or one longer than 63 characters, is rejected before the loop runs.
    if (nome.isEmpty() || nome.size() > 63) return false;
    for (int i = 0; i < nome.size(); ++i) {
        // Only ASCII ranges are accepted, so any other code unit fails the name. An accented
        // letter such as 'Ç' is one example.
        const ushort c = nome[i].unicode();
        const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool outro = (c >= '0' && c <= '9') || c == '$';
        // Digits and '$' are allowed only after the first character. For example, "1ABC" fails at
        // i = 0, while "A$1" passes.
        if (!(letra || (i > 0 && outro))) return false;
    }
    return true;
}

bool TDicionarioBase::VerificaRelacionamento(const QString &tabela, const QString &campo, TTipoIndice tipoIndice,
                                             TConexao *db) {
    // A parent left over from the previous key field must not leak into this one.
    m_tabelaRel.clear();
    m_campoRel.clear();
    // A primary/foreign field takes two queries. The first finds the relation row whose child is
    // this table and field. The second turns that row's parent codes into names.
    if (tipoIndice == tc_PrimaryForeinKey) {
        TQuery rel(db);
        rel.SQL << QStringLiteral("SELECT REL.* FROM VULRELACIONAMENTOS REL ")
                << QStringLiteral("INNER JOIN VULTABELAS TAB ON (TAB.TAB_CODIGO = REL.REL_TABFILHA)")
                << QStringLiteral("INNER JOIN VULCAMPOS  CMP ON (CMP.CMP_CODIGO = REL.REL_CMPFILHA) AND (TAB.TAB_CODIGO = CMP.TAB_CODIGO)")
                << QStringLiteral("WHERE TAB.TAB_NOME = :TAB_NOME")
                << QStringLiteral("  AND CMP.CMP_NOME = :CMP_NOME");
        rel.ParamByName(QStringLiteral("TAB_NOME"), tabela);
        rel.ParamByName(QStringLiteral("CMP_NOME"), campo);
        rel.Open();
        // With no relation row the method returns false, and both members stay empty from the
        // clear above.
        if (rel.Eof()) return false;
        const QVariant tabPai = rel.FieldByName(QStringLiteral("REL_TABPAI"));
        const QVariant cmpPai = rel.FieldByName(QStringLiteral("REL_CMPPAI"));
        // The first result is closed before the parent query opens, so the two result sets are
        // never open at once.
        rel.Close();
        TQuery pai(db);
        pai.SQL << QStringLiteral("SELECT TAB.TAB_NOME,CMP.CMP_NOME FROM VULRELACIONAMENTOS REL")
                << QStringLiteral("INNER JOIN VULTABELAS TAB ON (TAB.TAB_CODIGO = REL.REL_TABPAI)")
                << QStringLiteral("INNER JOIN VULCAMPOS  CMP ON (CMP.CMP_CODIGO = REL.REL_CMPPAI) AND (TAB.TAB_CODIGO = CMP.TAB_CODIGO)")
                << QStringLiteral("WHERE REL.REL_TABPAI = :REL_TABPAI")
                << QStringLiteral("  AND REL.REL_CMPPAI = :REL_CMPPAI");
        pai.ParamByName(QStringLiteral("REL_TABPAI"), tabPai);
        pai.ParamByName(QStringLiteral("REL_CMPPAI"), cmpPai);
        pai.Open();
        // When the parent codes do not resolve to names, the method still returns true with empty
        // members. AtualizaDicionarioBase then keeps the field but gives it no reference.
        if (!pai.Eof()) {
            m_tabelaRel = pai.AsString(QStringLiteral("TAB_NOME")).trimmed();
            m_campoRel = pai.AsString(QStringLiteral("CMP_NOME")).trimmed();
        }
        return true;
    }
    // A plain foreign key takes its parent from the field's own CMP_TABEST/CMP_CMPEST columns, not
    // from VULRELACIONAMENTOS.
    if (tipoIndice == tc_ForeinKey) {
        TQuery q(db);
        q.SQL << QStringLiteral("SELECT CMP.CMP_CMPEST,CMP.CMP_TABEST FROM VULCAMPOS CMP")
              << QStringLiteral("INNER JOIN VULTABELAS TAB ON TAB.TAB_CODIGO = CMP.TAB_CODIGO")
              << QStringLiteral("WHERE CMP_NOME = :CMP_NOME")
              << QStringLiteral("  AND TAB_NOME = :TAB_NOME");
        q.ParamByName(QStringLiteral("CMP_NOME"), campo);
        q.ParamByName(QStringLiteral("TAB_NOME"), tabela);
        q.Open();
        if (q.Eof()) return false;
        m_tabelaRel = q.AsString(QStringLiteral("CMP_TABEST")).trimmed();
        m_campoRel = q.AsString(QStringLiteral("CMP_CMPEST")).trimmed();
        // This is true only when both parent names are present.
        return !m_tabelaRel.isEmpty() && !m_campoRel.isEmpty();
    }
    // Any other role gives false, with both members cleared.
    return false;
}

namespace {

// Rows are read in full before the next statement runs: PostgreSQL's
// forward-only results are lost when another query runs on the connection.
struct LinhaCampo {
    // The description is cut to 100 characters but not trimmed. notNull holds the raw flag text,
    // and only "S" counts as not-null.
    QString nome, tipo, papel, descricao, notNull;
    int tamanho;
};

} // namespace

void TDicionarioBase::AtualizaDicionarioBase(const QString &codigoDocumento, TConexao *db) {
    struct LinhaTabela { QVariant codigo; QString nome, descricao; };
    // All table rows are collected before the field queries run, for the same reason given on
    // LinhaCampo.
    QList<LinhaTabela> linhas;
    {
        TQuery tabelas(db);
        tabelas.SQL << QStringLiteral("SELECT * FROM VULTABELAS");
        // A given document code selects only that document's tables, with no check on TAB_INTERNA.
        if (!codigoDocumento.isEmpty()) {
            tabelas.SQL << QStringLiteral("WHERE DOC_CODIGO = :DOC_CODIGO");
            tabelas.ParamByName(QStringLiteral("DOC_CODIGO"), codigoDocumento);
        } else {
            tabelas.SQL << QStringLiteral("WHERE DOC_CODIGO <> '0' ") << QStringLiteral("  AND TAB_INTERNA = 'S' ");
        }
        for (tabelas.Open(); !tabelas.Eof(); tabelas.Next())
            linhas.append({tabelas.FieldByName(QStringLiteral("TAB_CODIGO")),
                           tabelas.AsString(QStringLiteral("TAB_NOME")).trimmed(),
                           tabelas.AsString(QStringLiteral("TAB_DESCRICAO")).trimmed()});
    }
    for (const LinhaTabela &tabela : linhas) {
        QList<LinhaCampo> campos;
        {
            TQuery q(db);
            q.SQL << QStringLiteral("SELECT * FROM VULCAMPOS") << QStringLiteral("WHERE TAB_CODIGO = :TAB_CODIGO");
            q.ParamByName(QStringLiteral("TAB_CODIGO"), tabela.codigo);
            for (q.Open(); !q.Eof(); q.Next())
                campos.append({q.AsString(QStringLiteral("CMP_NOME")).trimmed(),
                               q.AsString(QStringLiteral("CMP_TIPO")).trimmed(),
                               q.AsString(QStringLiteral("CMP_TIPOINDICE")).trimmed(),
                               q.AsString(QStringLiteral("CMP_DESCRICAO")).left(100),
                               q.AsString(QStringLiteral("CMP_NOTNULL")).trimmed(),
                               q.AsInteger(QStringLiteral("CMP_TAMANHO"))});
        }
        // A table with no fields, or with an invalid name, is skipped as a whole, and
        // SetNomeTabela is never called for it.
        if (campos.isEmpty() || !NomeIdentificadorValido(tabela.nome)) continue;
        SetNomeTabela(tabela.nome, tabela.descricao, true);
        for (const LinhaCampo &c : campos) {
            if (!NomeIdentificadorValido(c.nome)) continue;
            const TTypeCampo tipo = SetTipoDado(c.tipo);
            const TTipoIndice papel = SetTipoIndice(c.papel);
            const bool notNull = c.notNull == QLatin1String("S");
            QStringList ref;
            QString campoRef;
            if (papel == tc_ForeinKey || papel == tc_PrimaryForeinKey) {
                // When VerificaRelacionamento finds no relation, the key field is left out of the
                // dictionary.
                if (!VerificaRelacionamento(tabela.nome, c.nome, papel, db)) continue;
                const bool paiValido = NomeIdentificadorValido(m_tabelaRel);
                const bool campoValido = NomeIdentificadorValido(m_campoRel);
                // A plain foreign key needs both parent names to be valid. A primary/foreign field
                // is kept even without a valid parent. With a valid table but an invalid field
                // name it gets the table as ref and an empty campoRef.
                if (papel == tc_ForeinKey && !(paiValido && campoValido)) continue;
                if (paiValido) {
                    ref << m_tabelaRel;
                    if (campoValido) campoRef = m_campoRel;
                }
            }
            AdicionaCampos(tabela.nome, c.nome, tipo, c.tamanho, c.descricao, papel, 0, ref, notNull, campoRef);
        }
    }
}
