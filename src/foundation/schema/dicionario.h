#pragma once
// The data dictionary: the system's description of its own database.
//
// Every table it owns, with a caption, its fields (name, type, size, key
// role, caption, search visibility, not-null flag, default), its primary
// key, its relations to parent tables and from child tables, and its
// secondary indexes. Generated SQL, record objects, the schema step, the
// backup, searches, reports and the exchange all read it; nothing else
// hard-codes a column list.
//
// TDicionarioClass holds the records and the building and lookup
// operations. TDicionarioBase (dicionariobase.h) adds the built-in schema
// and the extension from the VUL* meta-tables.
//
// Conventions of the API:
// - Tables are found by name without regard to case everywhere.
// - Building (AdicionaCampos) matches field names exactly, so a meta field
//   "cad_cnpjcpf" is a field of its own; every lookup by field name
//   (GetpFCampos, Getcampo, GetExistsCampo, GetTypeCampo, GetIndexCampo,
//   DelimitaTamanho) ignores case, because catalogue names come back in
//   the engine's case (lower case on PostgreSQL).
// - Relations are matched by exact table name while building.
// - Every lookup returns a copy. An unknown table or an out-of-range
//   position gives an empty/default result (0 counts, empty strings,
//   tc_Varchar/tc_Dados), never a crash.
// - Positions are from 0. Nothing is ever removed, so a position once
//   returned stays valid for the life of the dictionary.
// - Built and read on the user-interface thread only (a one-entry lookup
//   cache is updated by const lookups).

#include "foundation/db/campos.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TCamposPK {
    QString NomeCampo;
    TTypeCampo TipoCampo = tc_Varchar;
};

// One field pair of a relation: Campo is the child table's field,
// CampoRef the parent table's.
struct TCamposFK2 {
    QString Campo;
    QString CampoRef;
};

// One relation. In TabelasPai, Tabela is the parent; in TabelasFilha, the child.
struct TTabelasFK {
    QString Tabela;
    QString NomeRelacionamento;   // parent relations: parent name + position in TabelasPai (join alias)
    TTipoIndice TipoIndice = tc_Dados;
    QList<TCamposFK2> CamposFK;
    bool CriaConstraint = false;  // create a database FK constraint (only with a NomeConstraint)
    QString NomeConstraint;
};

struct TSequence {
    QString NomeSequence;
    QString Tabela;
    QString Campo;
    qint64 ValorInicial = 1;
    qint64 Incremento = 1;
    qint64 ValorMinimo = 1;
    qint64 ValorMaximo = 0;       // 0: no maximum
    qint64 Cache = 1;
    bool ValorPadrao = false;     // the column's default takes the sequence's next value
};

struct TTabelas {
    QString NomeTabela;           // letter case of its last declaration
    QString DescTabela;           // caption; empty until a declaration gives one
    QList<TCampos> Campos;
    QList<TTabelasFK> TabelasPai;
    QList<TTabelasFK> TabelasFilha;
    QList<TCamposPK> CamposPK;
    QList<TTabIndices> Indices;
    bool TrazDados = true;        // search dialog shows "Trazer Dados Automaticamente"
};

class TDicionarioClass : public TTiposColuna {
public:
    bool TipoDeclarado(const QString &tabela, const QString &coluna, TTypeCampo &tipo) const override;
    TDicionarioClass() = default;
    virtual ~TDicionarioClass() = default;
    TDicionarioClass(const TDicionarioClass &) = default;
    TDicionarioClass &operator=(const TDicionarioClass &) = default;

    // ---- Building ------------------------------------------------------
    // Declares a table, or re-declares it: the name takes the given letter
    // case, a non-empty caption replaces the old one, and TrazDados once
    // false stays false.
    void SetNomeTabela(const QString &tabela, const QString &descricao, bool trazDados = true);
    // Adds a field, or overwrites the attributes of the field of exactly
    // that name (then no key entry or relation is added). A new key field
    // gets a CamposPK entry; with a referenced table (only the first entry
    // of tabelasRef counts) the relation pairs are recorded as described
    // on TTipoIndice. campoRef empty: the field's own name.
    void AdicionaCampos(const QString &tabela, const QString &campo, TTypeCampo tipo, int tamanho,
                        const QString &descricao, TTipoIndice tipoIndice, int visibilidade,
                        const QStringList &tabelasRef, bool notNull, const QString &campoRef = QString(),
                        const QString &valorDefault = QString());
    // Appends one relation (never merged) from child to parent made of the
    // paired fields, in both directions.
    void AdicionaForeignFK(const QString &filha, const QString &pai, const QStringList &camposFilha,
                           const QStringList &camposPai, bool criaConstraint = false,
                           const QString &nomeConstraint = QString());
    // Appends a secondary index. Empty name: "ind" + last field + table
    // position + index position + last field's position in the index.
    void AdicionaIndices(const QString &tabela, const QStringList &campos, const QString &nome = QString(),
                         bool unico = false);
    // The two steps the operations above use.
    void AdicionaCampoPrimario(const QString &tabela, const QString &campo, TTypeCampo tipo);
    // posicao -1: the first parent relation whose Tabela is pai exactly.
    void AdicionaCampoForeignKey(const QString &filha, const QString &pai, const QString &campo,
                                 const QString &campoRef, bool criaConstraint, int posicao = -1);

    // ---- Lookups by table ------------------------------------------------
    int GetQtTabelas() const { return int(m_tabelas.size()); }
    TTabelas GetpFTabela(int i) const;
    // Position of the table (name without regard to case), or -1.
    int GetIndexArrayTab(const QString &tabela) const;
    QString getTabela(const QString &tabela) const { return tabela; }
    QString GetNomeTabelaA(const QString &tabela) const;   // the name as declared
    QString GetDescTabela(const QString &tabela) const;
    bool GetTrazDados(const QString &tabela) const;

    int GetQtCampos(const QString &tabela) const;
    QString GetNomeCampo(const QString &tabela, int i) const;
    int GetTamanhoCampo(const QString &tabela, int i) const;
    QString GetValorCampoDefault(const QString &tabela, int i) const;
    TTypeCampo GetTypeCampo(const QString &tabela, int i) const;
    // Type of the named field; tc_Varchar when there is none.
    TTypeCampo GetTypeCampo(const QString &tabela, const QString &campo) const;
    // Enumeration name of a type, e.g. "tc_Integer".
    static QString GetTypeCampo(TTypeCampo tipo);
    TCampos GetpFCampos(const QString &tabela, int i) const;
    // Copies the named field into out and returns true; leaves out as it
    // was and returns false when there is none.
    bool GetpFCampos(const QString &tabela, const QString &campo, TCampos &out) const;
    // The named field, or a record with an empty name.
    TCampos Getcampo(const QString &tabela, const QString &campo) const;
    bool GetExistsCampo(const QString &tabela, const QString &campo) const;
    // Position of the named field, or -1.
    int GetIndexCampo(const QString &tabela, const QString &campo) const;

    int GetQtCamposPrimario(const QString &tabela) const;
    QString GetNomeCamposPrimario(const QString &tabela, int i) const;
    TCamposPK GetPFCampoPK(const QString &tabela, int i) const;

    // Parent relations (this table holds the foreign key).
    int GetQtTabelaForeinKey(const QString &tabela) const;
    TTabelasFK GetpFTabelaForeinKey(const QString &tabela, int i) const;
    int GetQtCamposForeignKey(const QString &tabela, int i) const;
    TCamposFK2 GetpFCamposFK2(const QString &tabela, int i, int j) const;
    // Position of the first parent relation to pai, or -1.
    int GetpFIndexTabelaForeinKey(const QString &tabela, const QString &pai) const;

    // Child relations (other tables reference this one).
    int GetQtTabelaFK(const QString &tabela) const;
    TTabelasFK GetpFTabelaFK(const QString &tabela, int i) const;
    int GetQtCamposFK(const QString &tabela, int i) const;
    TCamposFK2 GetpFCamposFK3(const QString &tabela, int i, int j) const;

    // Position of the LAST index (count - 1), -1 without indexes: callers loop 0..GetQtIndices inclusive.
    int GetQtIndices(const QString &tabela) const;
    TTabIndices GetpFTabIndices(const QString &tabela, int i) const;

    int GetQtSequence() const { return int(m_sequences.size()); }
    TSequence GetpFSequence(int i) const;
    void AdicionaSequence(const TSequence &s) { m_sequences << s; }

    // ---- Other -----------------------------------------------------------
    // The value cut to the size of a tc_Char/tc_Varchar field (first Tamanho
    // characters, then blanks and control characters trimmed at both ends);
    // unchanged for any other field or an unknown one. With log true an
    // over-long value is reported through the size-log hook.
    QString DelimitaTamanho(bool log, const QString &tabela, const QString &campo, const QString &valor) const;

    // Hook that writes the overflow line of DelimitaTamanho (set by the
    // general routines at start-up; nothing is written while unset).
    using LogTamanhoFn = std::function<void(const QString &tabela, const QString &campo)>;
    static void SetRegistraLogTamanho(LogTamanhoFn fn);

    // Display name of a type for the schema comparison ("Integer", "Varchar", ...).
    static QString NomeTipoCampo(TTypeCampo tipo);

    // Direct read-only access (no copy) for consumers that walk everything.
    const QList<TTabelas> &Tabelas() const { return m_tabelas; }
    const TTabelas *Tabela(const QString &tabela) const;

protected:
    TTabelas *tabelaRef(const QString &tabela);
    const TTabelas *tabelaRef(const QString &tabela) const;
    const TCampos *campoRef(const QString &tabela, const QString &campo) const;
    template <typename T> int qt(const QString &tabela, QList<T> TTabelas::*lista) const;
    template <typename T> T item(const QString &tabela, QList<T> TTabelas::*lista, int i) const;

    QList<TTabelas> m_tabelas;
    QList<TSequence> m_sequences;

private:
    mutable QString m_cacheNome;
    mutable int m_cachePos = -1;
};

// The name upper-cased (ASCII letters only): how table names are normalised.
QString GetNomeTabela(const QString &nome);
// "tc_Varchar" -> tc_Varchar; false when the text names no value.
bool GetTypeCampos(const QString &nome, TTypeCampo &tipo);
TTypeCampo GetTypeCampos(const QString &nome);   // tc_Varchar when unknown
bool GetTipoIndice(const QString &nome, TTipoIndice &tipo);
TTipoIndice GetTipoIndice(const QString &nome);  // tc_Dados when unknown
QString GetTipoIndiceNome(TTipoIndice tipo);     // "tc_Primary", ...
