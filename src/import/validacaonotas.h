#pragma once
#include <QChar>
#include <QString>

class TLinhaImportacao;

// The validation pass over a note header: its item lines anywhere in the file
// are summed by tax-situation kind and compared with the header's values
// within one cent. A header value whose kind has no amount in the items is
// set to zero in the line; any other mismatch rejects the note: one log line,
// and the header and its item lines marked with "_" and counted as ignored.
// True when the note may be imported.
bool ValidaNFEmitida(TLinhaImportacao &l);
bool ValidaNFRecebida(TLinhaImportacao &l);

// The line with field n (from 1) replaced by the text; the rest kept.
QString TrocaCampo(const QString &linha, int n, QChar delimitador, const QString &texto);
