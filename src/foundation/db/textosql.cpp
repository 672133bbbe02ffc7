/*
 * Rewrites a statement text so that its placeholders become positional, reading quotes and
 * comments the way the chosen engine does. FimDeTrechoSql measures one stretch outside the code
 * that starts at a given position: a comment, a quoted text, a quoted name or a PostgreSQL
 * dollar-quoted text. ParametrosPosicionais walks the text and calls it at each position.
 * Stretches are copied through, each comment becomes one blank, and each ":name" or "?" becomes a
 * marker. The name written just before a quote is passed along, so that an E or Q prefix changes
 * how the quote ends.
 */
#include "textosql.h"

int FimDeTrechoSql(const QString &s, int i, TBDSuportados engine, QStringView prefixo, TTrechoSql *tipo) {
    const int n = int(s.size());
    const QChar c = s[i];
    // MySQL takes "--" as a comment only before a blank.
    const bool tracos = c == u'-' && i + 1 < n && s[i + 1] == u'-' &&
                        (engine != BD_MySql || i + 2 >= n || s[i + 2].isSpace());
    if (tracos || (c == u'#' && engine == BD_MySql)) {
        *tipo = TTrechoSql::Comentario;
        // PostgreSQL and Firebird end it at a carriage return too.
        const bool cr = engine == BD_PostgreSQL || engine == BD_FireBird;
        while (i < n && s[i] != u'\n' && !(cr && s[i] == u'\r')) ++i;
        return i;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        *tipo = TTrechoSql::Comentario;
        // MySQL runs what "/*!" holds.
        if (engine == BD_MySql && i + 2 < n && s[i + 2] == u'!') return -1;
        // PostgreSQL and SQL Server nest comments.
        const bool aninha = engine == BD_PostgreSQL || engine == BD_SqlServer;
        int nivel = 1, j = i + 2;
        for (; j < n && nivel > 0; ++j) {
            if (s[j] == u'*' && j + 1 < n && s[j + 1] == u'/') {
                --nivel;
                ++j;
            } else if (aninha && s[j] == u'/' && j + 1 < n && s[j + 1] == u'*') {
                ++nivel;
                ++j;
            }
        }
        // When nivel reaches zero, the loop's own ++j has already moved j past the closing "/".
        return nivel > 0 ? -1 : j;
    }
    if (c == u'\'') {
        *tipo = TTrechoSql::Texto;
        // Firebird's and Oracle's Q'<x>...<x>' texts.
        if ((engine == BD_FireBird || engine == BD_Oracle) && prefixo.compare(u"Q", Qt::CaseInsensitive) == 0 &&
            i + 1 < n) {
            const QChar a = s[i + 1];
            // A bracket closes with its partner and any other character closes with itself. For
            // example, Q'{ab}' ends at "}'" and Q'!ab!' ends at "!'".
            const QChar f = a == u'(' ? u')' : a == u'[' ? u']' : a == u'{' ? u'}' : a == u'<' ? u'>' : a;
            const int fim = int(s.indexOf(QString(f) + u'\'', i + 2));
            return fim < 0 ? -1 : fim + 2;
        }
        // E'' texts take backslash escapes; MySQL's texts always do.
        const bool escapes = engine == BD_MySql ||
                             (engine == BD_PostgreSQL && prefixo.compare(u"E", Qt::CaseInsensitive) == 0);
        for (int j = i + 1; j < n; ++j) {
            if (escapes && s[j] == u'\\') {
                ++j;
                continue;
            }
            if (s[j] == u'\'') {
                // A doubled quote stands for one quote inside the text, so 'it''s' runs on past
                // the "''".
                if (j + 1 < n && s[j + 1] == u'\'') {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return -1;
    }
    if (c == u'"' || c == u'`' || (c == u'[' && engine == BD_SqlServer)) {
        *tipo = TTrechoSql::NomeAspas;
        const QChar f = c == u'[' ? u']' : c;
        // MySQL reads "..." as a text, with its backslash escapes.
        const bool escapes = engine == BD_MySql && c == u'"';
        for (int j = i + 1; j < n; ++j) {
            if (escapes && s[j] == u'\\') {
                ++j;
                continue;
            }
            if (s[j] == f) {
                if (j + 1 < n && s[j + 1] == f) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return -1;
    }
    if (c == u'$' && engine == BD_PostgreSQL) {
        int j = i + 1;
        // "$1" starts no stretch, so the caller copies it as code.
        if (j < n && s[j].isDigit()) return i;   // a parameter
        while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
        if (j < n && s[j] == u'$') {
            *tipo = TTrechoSql::Texto;
            // marca is the whole opening tag, such as "$$" or "$tag$"; the text ends just after
            // its next occurrence.
            const QString marca = s.mid(i, j - i + 1);
            const int fim = int(s.indexOf(marca, j + 1));
            return fim < 0 ? -1 : fim + int(marca.size());
        }
    }
    return i;
}

QString ParametrosPosicionais(const QString &s, TBDSuportados engine, QStringList *nomes) {
    QString r;
    r.reserve(s.size() + 8);
    int conta = 0;
    const int n = int(s.size());
    int inicioNome = -1;   // where the name written up to here began
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        TTrechoSql tipo = TTrechoSql::Comentario;
        // prefixo is the name that ends exactly at i. For E'a\'b' on PostgreSQL, the call at the
        // quote sees "E" and honours the backslash.
        const QStringView prefixo = inicioNome >= 0 ? QStringView(s).mid(inicioNome, i - inicioNome) : QStringView();
        const int fim = FimDeTrechoSql(s, i, engine, prefixo, &tipo);
        // Any placeholder after an unterminated stretch is neither rewritten nor added to nomes.
        if (fim < 0) {   // not ended: the engine tells
            r += QStringView(s).mid(i);
            break;
        }
        if (fim > i) {
            // A comment is a blank to the engine: what it holds reaches no driver.
            if (tipo == TTrechoSql::Comentario) r += u' ';
            else r += QStringView(s).mid(i, fim - i);
            i = fim;
            inicioNome = -1;
            continue;
        }
        if (c == u':' && i + 1 < n && s[i + 1] == u':') {   // a cast
            r += QStringLiteral("::");
            i += 2;
            inicioNome = -1;
            continue;
        }
        // A colon counts only when it is glued to no word before it, so "a:b" and "x1:y" stay as
        // written.
        const bool nomeApos = c == u':' && i + 1 < n && LetraNomeSql(s[i + 1]) && inicioNome < 0 &&
                              !(i > 0 && s[i - 1].isLetterOrNumber());
        if (nomeApos || c == u'?') {
            int j = i + 1;
            if (nomeApos)
                while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
            if (nomes) *nomes << (nomeApos ? s.mid(i + 1, j - i - 1) : QString());
            // On PostgreSQL, conta numbers the markers from 1. "a = :x and b = ?" becomes "a = $1
            // and b = $2", and nomes gets {"x", ""}.
            if (engine == BD_PostgreSQL) r += u'$' + QString::number(++conta);
            else r += u'?';
            i = j;
            inicioNome = -1;
            continue;
        }
        // Only a letter or "_" starts a name; digits and "$" only continue one.
        if (inicioNome < 0 && LetraNomeSql(c)) inicioNome = i;
        else if (!ParteNomeSql(c)) inicioNome = -1;
        r += c;
        ++i;
    }
    return r;
}
