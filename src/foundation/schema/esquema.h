#pragma once
// The built-in schema as data: one declaration table, replayed in order
// through the dictionary's own building operations, so positions,
// re-declarations and relation numbering come out of the builder exactly
// as for the meta-table extension.
#include "dicionario.h"
#include <QList>
#include <QVariantMap>
#include <span>

struct TDeclaracaoEsquema {
    enum Tipo : quint8 { Tabela, Campo, Relacao, Indice };
    Tipo tipo;
    // Tabela: name, caption.            Campo: field name, caption.
    // Relacao: parent table, -.          Indice: index name, -.
    const char *nome;
    const char *descricao;
    // Campo only.
    TTypeCampo tipoCampo;
    int tamanho;
    TTipoIndice tipoIndice;
    const char *tabelaRef;   // referenced table, "" for none
    int visibilidade;
    bool notNull;
    const char *valorDefault;
    const char *campoRef;    // referenced field, "" = the field's own name
    // Relacao: child fields / parent fields, comma-separated. Indice: fields in campos.
    const char *campos;
    const char *camposRef;
    bool unico;              // Indice
};

// The declarations of the 49 built-in tables, in their fixed order.
std::span<const TDeclaracaoEsquema> DeclaracoesEsquema();

// Replays declarations into the dictionary: a Tabela entry declares the
// table the entries after it belong to.
void AplicaDeclaracoes(TDicionarioClass &dic, std::span<const TDeclaracaoEsquema> decl);

// Rows a table gets when the restructuring creates it: a new database can
// then be put to work (the accountant's register needs the states).
struct TDadosIniciais {
    QString Sql;                    // INSERT with named parameters
    QList<QVariantMap> Linhas;      // one parameter set per row
};
// Empty Sql: the table starts empty.
TDadosIniciais DadosIniciaisTabela(const QString &tabela);
