#pragma once
// Column descriptors: what the database layer needs to know of a column to
// write its DDL and bind its values. The data dictionary is built from them.

#include <QString>
#include <QStringList>

// Column types, in ordinal order.
enum TTypeCampo {
    tc_Integer = 0,
    tc_Char,      // fixed-length text of Tamanho characters
    tc_Varchar,   // variable-length text of at most Tamanho characters
    tc_Float,     // decimal number (amounts)
    tc_Data,      // date
    tc_Blob,      // bytes
    tc_Time,      // time of day
    tc_DateTime,  // date and time
    tc_Memo,      // long text
    tc_Number     // number (no built-in field uses it)
};

// Key roles, in ordinal order.
//   tc_Dados                  plain field
//   tc_Primary                primary-key field
//   tc_ForeinKey              foreign key (parent relation on this table)
//   tc_PrimaryForeinKey       both
//   tc_PrimaryChild           key part a detail table repeats from its master
//   tc_PrimaryAutoIncremento  auto-increment primary key (unused by built-ins)
// A referenced table given with a field always records a child relation on
// that table; only the two foreign-key roles also record a parent relation.
enum TTipoIndice {
    tc_Dados = 0,
    tc_Primary,
    tc_ForeinKey,
    tc_PrimaryForeinKey,
    tc_PrimaryChild,
    tc_PrimaryAutoIncremento
};

struct TCampos {
    QString NomeCampo;
    TTypeCampo TipoCampo = tc_Varchar;
    qint32 Tamanho = 0;           // characters for tc_Char/tc_Varchar; 80 for tc_Memo; else 0
    TTipoIndice TipoIndice = tc_Dados;
    QString DescCampo;            // caption; may be empty
    quint8 Visibilidade = 0;      // 0 search field and shown; 1 result only; 2 left out of searches
    bool NotNull = false;
    QString ValorDefault;         // column default as text; empty for none
};

struct TTabIndices {
    QStringList CamposIndice;
    QString NomeIndice;
    bool Unico = false;
};

// What the database layer asks of a data dictionary: a column's declared type.
class TTiposColuna {
public:
    virtual ~TTiposColuna() = default;
    virtual bool TipoDeclarado(const QString &tabela, const QString &coluna, TTypeCampo &tipo) const = 0;
};
