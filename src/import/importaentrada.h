#pragma once
#include <QStringList>

class TLinhaImportacao;

// Entry notes: record "N" (layout 1.7.0.4) and "40" (2.x), the same fields in all four layouts.
namespace msgImpNFEntrada {
extern const QString Tabela, CNPJVazio, SerieVazia, NumeroVazio, Ignorada, Pergunta;
}

// The blank key fields of a line (fields 2, 3 and 4), one text each; empty when the key is complete.
QStringList VaziosNFEntrada(const QString &cnpj, const QString &serie, const QString &numero);

// InsereNFEntrada20: inserts the note or, after the update question, updates it.
void InsereNFEntrada20(TLinhaImportacao &l);

