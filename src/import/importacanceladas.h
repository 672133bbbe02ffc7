#pragma once
#include "importaregras.h"

// Cancelled and lost notes: record "A" (layout 1.7.0.4) and "50" (2.x).
namespace msgImpNFA {
extern const QString Tabela, Declarante, Serie, Numero, Tipo, Data, SemMovimento, Ignorada, Pergunta,
    InicioInscricaoNaoCadastrada, Abortada;
}

// Where the kind, date and observation lie: the old layout has one more field before them.
struct TPosicoesNFAnulada {
    int tipo, data, observacao;
};
TPosicoesNFAnulada PosicoesNFAnulada(bool layout1704);

// The checks of a line in their order, on the taxpayer as found and the
// fields as read (untrimmed); the first failing one, or none.
struct TCamposNFAnulada {
    QString contribuinte, serie, numero, tipo, data;
};
TVerificacao VerificaNFAnulada(const TCamposNFAnulada &c, const TPosicoesNFAnulada &p);

// The box of a 1.7.0.4 registration that no taxpayer has.
QString InscricaoNaoCadastrada(const QString &contribuinte);

// InsereNFAnulada20: inserts the note or, after the update question, updates
// it, keeping the protocol and row version of a stored one.
void InsereNFAnulada20(TLinhaImportacao &l);
