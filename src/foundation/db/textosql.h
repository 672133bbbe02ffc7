#pragma once
#include "conexao.h"
#include <QString>
#include <QStringList>
#include <QStringView>

// A statement text as the engine reads it: what lies outside its code
// (comments, quoted texts, quoted names) and its placeholders. The program's
// own statements and the check of those from outside read it the same way.

// What starts a stretch outside the code.
enum class TTrechoSql { Comentario, Texto, NomeAspas };

// What starts at i outside the code, as the engine reads it. prefixo: the
// name written right before i, if any ("Q", "E"). Gives the position after
// it; i when none starts there; -1 when it does not end.
int FimDeTrechoSql(const QString &s, int i, TBDSuportados engine, QStringView prefixo, TTrechoSql *tipo);

// The first character of a name, and one of the rest.
inline bool LetraNomeSql(QChar c) { return c.isLetter() || c == u'_'; }
inline bool ParteNomeSql(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The one reading of the placeholders of a statement text, the program's
// own and one from outside alike: ":NAME" (a letter or "_" first) and "?"
// outside quoted texts, quoted names and comments, as the engine reads
// those (a "::" cast is none). Each becomes positional ("?"; "$n" on
// PostgreSQL) and each comment a blank, so that nothing in a comment reaches
// the driver's own reading; nomes gets the names in order ("" for a "?").
QString ParametrosPosicionais(const QString &statement, TBDSuportados engine, QStringList *nomes);
