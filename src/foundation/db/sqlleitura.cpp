/*
 * Checks that report SQL is a single statement that only reads. tokens() splits the text by engine
 * rules (comments, quoted texts, dollar quotes, parameters), and instrucaoUnica keeps one SELECT
 * or WITH statement free of writing words. ConfereLeitura then walks the tokens with a stack of
 * bracket frames, tracking FROM lists, CTE names, aliases and casts. It refuses catalogue names,
 * unlisted functions and types, schema-qualified names, locking clauses and tables the caller's
 * TCatalogoLeitura does not know. Qualified column names are checked after the walk, once every
 * relation is bound; an empty result means the statement is accepted.
 */
#include "sqlleitura.h"
#include <QSet>
#include <QVector>
#include <optional>

namespace {

// Nome is a bare name and NomeAspas a quoted identifier. Texto is any string literal, and Param is
// a :name, a ? or a $n. DoisPontos2 is the "::" cast, and Outro is any other single character.
enum class Tk { Nome, NomeAspas, Texto, Numero, Param, Abre, Fecha, Virgula, PontoVirgula, Ponto, DoisPontos2, Outro };

struct Token {
    Tk tipo;
    QString texto;   // Nome: upper case; NomeAspas: its content; others: as written
    QString escrito; // as written (for messages)
    // Used to test adjacency (an E or Q prefix touching its quote) and to find the ';' that ends
    // the statement.
    int fim;         // position after the token
};

// A name starts with a letter or underscore and may go on with digits and $.
bool letraNome(QChar c) { return c.isLetter() || c == u'_'; }
bool parteNome(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The tokens of the text; nullopt when a quoted text or a comment does not end.
std::optional<QVector<Token>> tokens(const QString &s, TBDSuportados engine) {
    QVector<Token> r;
    const int n = int(s.size());
    // True when the previous token is the bare name nome ending exactly at i, that is, a prefix
    // written with no space before the quote.
    auto ultimoAdjacente = [&](int i, const char *nome) {
        return !r.isEmpty() && r.last().tipo == Tk::Nome && r.last().fim == i && r.last().texto == QLatin1String(nome);
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c.isSpace()) continue;
        // MySQL takes "--" as a comment only before a blank.
        const bool tracos = c == u'-' && i + 1 < n && s[i + 1] == u'-' &&
                            (engine != BD_MySql || i + 2 >= n || s[i + 2].isSpace());
        if (tracos || (c == u'#' && engine == BD_MySql)) {
            while (i < n && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            // MySQL runs what "/*!" holds.
            if (engine == BD_MySql && i + 2 < n && s[i + 2] == u'!') return std::nullopt;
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
            if (nivel > 0) return std::nullopt;
            // j is just past the closing '/', and the loop's ++i lands there.
            i = j - 1;
            continue;
        }
        if (c == u'\'') {
            // Firebird's and Oracle's Q'<x>...<x>' texts.
            if ((engine == BD_FireBird || engine == BD_Oracle) && ultimoAdjacente(i, "Q") && i + 1 < n) {
                const QChar a = s[i + 1];
                const QChar f = a == u'(' ? u')' : a == u'[' ? u']' : a == u'{' ? u'}' : a == u'<' ? u'>' : a;
                // fim is the closer's index, so the literal runs through fim + 1.
                const int fim = int(s.indexOf(QString(f) + u'\'', i + 2));
                if (fim < 0) return std::nullopt;
                r.removeLast();
                r.append({Tk::Texto, QString(), s.mid(i, fim + 2 - i), fim + 2});
                i = fim + 1;
                continue;
            }
            // E'' texts take backslash escapes; MySQL's texts always do.
            const bool escapes = engine == BD_MySql || (engine == BD_PostgreSQL && ultimoAdjacente(i, "E"));
            if (escapes && engine == BD_PostgreSQL) r.removeLast();
            int j = i + 1;
            for (; j < n; ++j) {
                // A backslash skips the character after it, so an escaped quote does not end the
                // text.
                if (escapes && s[j] == u'\\') {
                    ++j;
                    continue;
                }
                if (s[j] == u'\'') {
                    // A doubled quote is an escaped quote in every engine.
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            // Reaching the end without a closing quote means the text never ended.
            if (j >= n) return std::nullopt;
            r.append({Tk::Texto, QString(), s.mid(i, j + 1 - i), j + 1});
            i = j;
            continue;
        }
        // Quoted identifiers are double quotes, backticks, and on SQL Server square brackets; a
        // doubled closer stands for one. texto holds the content without the quotes.
        if (c == u'"' || c == u'`' || (c == u'[' && engine == BD_SqlServer)) {
            const QChar f = c == u'[' ? u']' : c;
            // MySQL reads "..." as a text, with its backslash escapes.
            const bool escapes = engine == BD_MySql && c == u'"';
            QString conteudo;
            int j = i + 1;
            for (; j < n; ++j) {
                if (escapes && s[j] == u'\\') {
                    conteudo += s[j];
                    if (++j < n) conteudo += s[j];
                    continue;
                }
                if (s[j] == f) {
                    if (j + 1 < n && s[j + 1] == f) {
                        conteudo += f;
                        ++j;
                        continue;
                    }
                    break;
                }
                conteudo += s[j];
            }
            if (j >= n) return std::nullopt;
            r.append({Tk::NomeAspas, conteudo, s.mid(i, j + 1 - i), j + 1});
            i = j;
            continue;
        }
        // $n is a positional parameter, and $tag$…$tag$ (the tag may be empty, as in $$) is a text
        // that ends at the next identical tag. A $ followed by anything else becomes a
        // single-character token.
        if (c == u'$' && engine == BD_PostgreSQL) {
            int j = i + 1;
            if (j < n && s[j].isDigit()) {
                while (j < n && s[j].isDigit()) ++j;
                r.append({Tk::Param, QString(), s.mid(i, j - i), j});
                i = j - 1;
                continue;
            }
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
            if (j < n && s[j] == u'$') {
                const QString marca = s.mid(i, j - i + 1);
                const int fim = int(s.indexOf(marca, j + 1));
                if (fim < 0) return std::nullopt;
                // For "$x$ab$x$", marca is "$x$", fim is the second tag's index and depois is just
                // past it.
                const int depois = fim + int(marca.size());
                r.append({Tk::Texto, QString(), s.mid(i, depois - i), depois});
                i = depois - 1;
                continue;
            }
        }
        if (letraNome(c)) {
            int j = i;
            while (j < n && parteNome(s[j])) ++j;
            const QString nome = s.mid(i, j - i);
            // texto is upper case for keyword and set lookups; escrito stays as typed for messages
            // and catalogue questions.
            r.append({Tk::Nome, nome.toUpper(), nome, j});
            i = j - 1;
            continue;
        }
        // A number starts with a digit, or with a '.' before a digit, and takes every following
        // digit and dot.
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            // Digits only: a letter right after a number starts a name, as
            // the engines read it.
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.')) ++j;
            // An exponent is taken only when digits follow the e and its optional sign; "1e"
            // leaves the e to start a name.
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int e = j + 1;
                if (e < n && (s[e] == u'+' || s[e] == u'-')) ++e;
                if (e < n && s[e].isDigit()) {
                    while (e < n && s[e].isDigit()) ++e;
                    j = e;
                }
            }
            r.append({Tk::Numero, QString(), s.mid(i, j - i), j});
            i = j - 1;
            continue;
        }
        if (c == u':') {
            // "::" is the cast marker and ":name" a named parameter; a lone ':' falls through to
            // Outro.
            if (i + 1 < n && s[i + 1] == u':') {
                r.append({Tk::DoisPontos2, QString(), QStringLiteral("::"), i + 2});
                ++i;
                continue;
            }
            if (i + 1 < n && letraNome(s[i + 1])) {
                int j = i + 1;
                while (j < n && parteNome(s[j])) ++j;
                r.append({Tk::Param, QString(), s.mid(i, j - i), j});
                i = j - 1;
                continue;
            }
        }
        Tk t = Tk::Outro;
        switch (c.unicode()) {
        case u'(': t = Tk::Abre; break;
        case u')': t = Tk::Fecha; break;
        case u',': t = Tk::Virgula; break;
        case u';': t = Tk::PontoVirgula; break;
        case u'.': t = Tk::Ponto; break;
        // '?' counts as a parameter. Every other single character becomes Outro, for example '=',
        // '+', or '[' outside SQL Server.
        case u'?': t = Tk::Param; break;
        default: break;
        }
        r.append({t, QString(), QString(c), i + 1});
    }
    return r;
}

// Declared ahead because instrucaoUnica uses it before its definition.
const QSet<QString> &escritas();

// The statement's tokens up to its end; nullopt when it is not one SELECT
// or WITH statement that writes nothing (or its brackets do not pair).
std::optional<QVector<Token>> instrucaoUnica(const QString &s, TBDSuportados engine, int *corte = nullptr) {
    auto t = tokens(s, engine);
    if (!t || t->isEmpty()) return std::nullopt;
    int fim = int(t->size());
    int nivel = 0;
    for (int i = 0; i < t->size(); ++i) {
        const Tk k = (*t)[i].tipo;
        if (k == Tk::Abre) ++nivel;
        // A ')' with no '(' before it refuses the text.
        if (k == Tk::Fecha && --nivel < 0) return std::nullopt;
        if (k == Tk::PontoVirgula) {
            if (nivel != 0) return std::nullopt;
            for (int j = i; j < t->size(); ++j)
                if ((*t)[j].tipo != Tk::PontoVirgula) return std::nullopt;
            fim = i;
            if (corte) *corte = (*t)[i].fim - 1;
            break;
        }
    }
    if (nivel != 0) return std::nullopt;
    t->resize(fim);
    // The text is refused when nothing is left after the cut (it was only ';') or when it starts
    // with something other than a name.
    if (t->isEmpty() || t->first().tipo != Tk::Nome) return std::nullopt;
    const QString &inicio = t->first().texto;
    if (inicio != QLatin1String("SELECT") && inicio != QLatin1String("WITH")) return std::nullopt;
    // A common table expression may hold a statement that writes.
    for (const Token &k : *t)
        if (k.tipo == Tk::Nome && escritas().contains(k.texto)) return std::nullopt;
    return t;
}

// Builds a name set from Latin-1 literals.
QSet<QString> conjunto(std::initializer_list<const char *> nomes) {
    QSet<QString> r;
    for (const char *n : nomes) r.insert(QString::fromLatin1(n));
    return r;
}

// Aggregates, text, number, date, conversion and conditional functions:
// nothing that reaches files, sessions, settings, locks, sequences, large
// objects or runs a statement of its own.
const QSet<QString> &funcoesComuns() {
    static const QSet<QString> s = conjunto({
        "COUNT", "SUM", "AVG", "MIN", "MAX", "COALESCE", "NULLIF", "CAST", "EXTRACT", "SUBSTRING", "UPPER", "LOWER",
        "TRIM", "LTRIM", "RTRIM", "LPAD", "RPAD", "ROUND", "TRUNC", "ABS", "CHAR_LENGTH", "CHARACTER_LENGTH",
        "OCTET_LENGTH", "POSITION", "REPLACE", "REVERSE", "LEFT", "RIGHT", "MOD", "POWER", "SQRT", "FLOOR", "CEIL",
        "CEILING", "SIGN", "EXP", "LN", "LOG", "OVERLAY", "ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE", "LAG", "LEAD",
        "FIRST_VALUE", "LAST_VALUE", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME",
        "LOCALTIMESTAMP",
    });
    return s;
}

// Each engine adds its own functions. Firebird and any engine not listed, InterBase among them,
// use the Firebird set.
const QSet<QString> &funcoesDoMotor(TBDSuportados engine) {
    static const QSet<QString> pg = conjunto({
        "LENGTH", "BTRIM", "INITCAP", "SPLIT_PART", "STRPOS", "TRANSLATE", "CONCAT", "CONCAT_WS", "STRING_AGG",
        "BOOL_AND", "BOOL_OR", "EVERY", "GREATEST", "LEAST", "DIV", "TO_CHAR", "TO_DATE", "TO_NUMBER",
        "TO_TIMESTAMP", "DATE_PART", "DATE_TRUNC", "AGE", "MAKE_DATE", "MAKE_TIME", "MAKE_TIMESTAMP",
        "MAKE_INTERVAL", "NOW",
    });
    static const QSet<QString> fb = conjunto({
        "IIF", "DECODE", "LIST", "DATEADD", "DATEDIFF", "MAXVALUE", "MINVALUE", "ASCII_CHAR", "ASCII_VAL", "LOG10",
        "BIT_LENGTH",
    });
    static const QSet<QString> my = conjunto({
        "IFNULL", "IF", "LENGTH", "CONCAT", "CONCAT_WS", "GROUP_CONCAT", "LOCATE", "INSTR", "SUBSTR", "GREATEST",
        "LEAST", "DATE_FORMAT", "DATE_ADD", "DATE_SUB", "DATEDIFF", "STR_TO_DATE", "YEAR", "MONTH", "DAY",
        "DAYOFMONTH", "DAYOFWEEK", "LAST_DAY", "NOW", "CURDATE",
    });
    static const QSet<QString> ms = conjunto({
        "ISNULL", "IIF", "LEN", "CHARINDEX", "CONVERT", "DATEPART", "DATEADD", "DATEDIFF", "DATENAME", "YEAR",
        "MONTH", "DAY", "GETDATE", "EOMONTH",
    });
    static const QSet<QString> ora = conjunto({
        "NVL", "NVL2", "DECODE", "TO_CHAR", "TO_DATE", "TO_NUMBER", "INSTR", "SUBSTR", "LENGTH", "ADD_MONTHS",
        "MONTHS_BETWEEN", "LAST_DAY", "LISTAGG", "INITCAP", "GREATEST", "LEAST",
    });
    switch (engine) {
    case BD_PostgreSQL: return pg;
    case BD_MySql: return my;
    case BD_SqlServer: return ms;
    case BD_Oracle: return ora;
    default: return fb;
    }
}

// The plain types a value may be cast to.
const QSet<QString> &tipos() {
    // Also holds the single words of multi-word types and their clauses (DOUBLE PRECISION, WITH
    // TIME ZONE, CHARACTER SET, SUB_TYPE) and charset names, since each word is checked on its
    // own.
    static const QSet<QString> s = conjunto({
        "INTEGER", "INT", "SMALLINT", "BIGINT", "NUMERIC", "DECIMAL", "DEC", "REAL", "DOUBLE", "PRECISION", "FLOAT",
        "CHAR", "CHARACTER", "VARCHAR", "VARYING", "NCHAR", "NVARCHAR", "NATIONAL", "TEXT", "BPCHAR", "DATE", "TIME",
        "TIMESTAMP", "WITH", "WITHOUT", "ZONE", "BOOLEAN", "BOOL", "INT2", "INT4", "INT8", "FLOAT4", "FLOAT8",
        "INTERVAL", "BLOB", "SUB_TYPE", "SEGMENT", "SIZE", "SET", "UTF8", "WIN1252", "ISO8859_1", "NONE", "OCTETS",
        "ASCII", "DATETIME", "SIGNED", "UNSIGNED", "MONEY", "BINARY", "VARBINARY",
    });
    return s;
}

// Words a bracket may follow that call nothing.
const QSet<QString> &palavrasComParenteses() {
    // A word in this set before '(' is passed over as a keyword instead of being refused as a
    // function.
    static const QSet<QString> s = conjunto({
        "SELECT", "AS", "IN", "EXISTS", "ON", "USING", "AND", "OR", "NOT", "ANY", "SOME", "ALL", "WHERE", "HAVING",
        "BY", "UNION", "EXCEPT", "INTERSECT", "MINUS", "VALUES", "WHEN", "THEN", "ELSE", "OVER", "FILTER", "GROUP",
        "ROW", "ARRAY", "MATERIALIZED", "IS", "LIKE", "ILIKE", "BETWEEN", "SIMILAR", "ESCAPE", "DISTINCT", "TO",
        "FIRST", "SKIP", "ROWS", "LIMIT", "OFFSET", "CASE", "XOR", "DIV",
    });
    return s;
}

const QSet<QString> &fimDoFrom() {
    // These words end a FROM list and clear esperaTabela, so later names are not taken as
    // relations.
    static const QSet<QString> s = conjunto({
        "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT", "MINUS", "LIMIT", "OFFSET", "FETCH",
        "WINDOW", "PLAN", "ROWS", "RETURNING",
    });
    return s;
}

// Words of statements that write or run others, wherever they stand.
const QSet<QString> &escritas() {
    // instrucaoUnica checks every bare name against this set, inside common table expressions too.
    static const QSet<QString> s = conjunto({
        "INSERT", "UPDATE", "DELETE", "MERGE", "TRUNCATE", "CREATE", "DROP", "ALTER", "GRANT", "REVOKE", "CALL",
        "EXECUTE", "EXEC", "COPY",
    });
    return s;
}

// Takes an upper-case name. PG_ and INFORMATION_SCHEMA are PostgreSQL catalogues, and RDB$, MON$
// and SEC$ are Firebird and InterBase system relations; a matching name is refused as a table, a
// column or a function.
bool catalogo(const QString &u) {
    return u.startsWith(QLatin1String("PG_")) || u == QLatin1String("INFORMATION_SCHEMA") ||
           u.startsWith(QLatin1String("RDB$")) || u.startsWith(QLatin1String("MON$")) ||
           u.startsWith(QLatin1String("SEC$"));
}

QString naoPermitido(const QString &oque) {
    return QStringLiteral("A consulta usa %1, o que não é permitido em um relatório.").arg(oque);
}

// One frame per open bracket, with the bottom frame for the statement itself. tipo tells a
// function call or CAST from a plain group, and the flags say what the next name means inside it.
struct Quadro {
    enum Tipo { Simples, Funcao, Cast } tipo = Simples;
    bool from = false;          // inside this bracket's FROM list
    bool esperaTabela = false;  // the next name is a relation
    bool castAs = false;        // after CAST's AS: a type
    bool cte = false;           // in a WITH list
    bool esperaCte = false;     // the next name is a common table expression
    bool derivada = false;      // a derived table or a bracketed join of the FROM list
    // The CTE names declared in this frame; cteConhecida searches every frame on the stack.
    QSet<QString> ctes;
};

// What a relation name or alias of the FROM lists stands for.
struct Vinculo {
    QString tabela;          // a program table (as banco.tabela took it); empty: another relation
    QSet<QString> colunas;   // columns known by their list (upper case)
    bool fechado = false;    // colunas are all of them
};

// Words after a relation that are not its alias.
const QSet<QString> &naoAlias() {
    // Joins fimDoFrom with the join and table-modifier words, so in "FROM t JOIN u" JOIN is not
    // taken as t's alias.
    static const QSet<QString> s = fimDoFrom() + conjunto({
        "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER", "ON", "USING", "FOR", "WITH",
        "TABLESAMPLE",
    });
    return s;
}

} // namespace

// Case-insensitive: the name is upper-cased and looked up in the common and engine sets.
bool FuncaoPermitidaLeitura(const QString &nome, TBDSuportados engine) {
    const QString u = nome.toUpper();
    return funcoesComuns().contains(u) || funcoesDoMotor(engine).contains(u);
}

bool EhSelectUnico(const QString &statement, TBDSuportados engine) {
    return instrucaoUnica(statement, engine).has_value();
}

// When the text has no ';' or is not one read statement, returns the whole text trimmed. Otherwise
// returns the text before the first ';', so "SELECT 1 ;;" gives "SELECT 1".
QString TextoDaInstrucao(const QString &statement, TBDSuportados engine) {
    int corte = -1;
    if (!instrucaoUnica(statement, engine, &corte) || corte < 0) return statement.trimmed();
    return statement.left(corte).trimmed();
}

// Wraps the table test in a TCatalogoLeitura with no column or function tests.
QString ConfereLeitura(const QString &statement, TBDSuportados engine,
                       const std::function<bool(const QString &)> &tabelaConhecida) {
    TCatalogoLeitura c;
    c.tabela = tabelaConhecida;
    return ConfereLeitura(statement, engine, c);
}

// Returns an empty string when accepted, otherwise the first refusal message; MsgSomenteSelect
// when instrucaoUnica refuses the text.
QString ConfereLeitura(const QString &statement, TBDSuportados engine, const TCatalogoLeitura &banco) {
    const auto lidos = instrucaoUnica(statement, engine);
    if (!lidos) return MsgSomenteSelect;
    const QVector<Token> &t = *lidos;
    const int n = int(t.size());
    auto eh = [&](int k, Tk tipo) { return k >= 0 && k < n && t[k].tipo == tipo; };
    auto palavra = [&](int k, const char *p) { return eh(k, Tk::Nome) && t[k].texto == QLatin1String(p); };
    // Starts with the statement's own frame. Each '(' pushes a frame and each ')' pops one;
    // instrucaoUnica's balance check keeps the bottom frame from being popped.
    QVector<Quadro> pilha(1);
    // Stays true while the tokens form a "::" type, including the '[' and ']' of an array type.
    bool tipoApos2Pontos = false;
    auto cteConhecida = [&](const QString &u) {
        for (const Quadro &q : pilha)
            if (q.ctes.contains(u)) return true;
        return false;
    };
    // A '(' where a relation is expected opens a derived table or a bracketed join. That frame is
    // itself a FROM list expecting a relation, and its ')' later binds the alias that follows.
    auto abre = [&] {
        Quadro q;
        if (pilha.last().esperaTabela) {
            pilha.last().esperaTabela = false;
            q.from = q.esperaTabela = q.derivada = true;   // a bracketed join or a derived table
        }
        pilha.append(q);
    };
    auto nomeEm = [&](int k) { return eh(k, Tk::Nome) || eh(k, Tk::NomeAspas); };
    // The lookup key: bare names are already upper case and quoted ones are upper-cased too, so
    // "Cli" and CLI share a key.
    auto chave = [&](int k) { return t[k].tipo == Tk::Nome ? t[k].texto : t[k].texto.toUpper(); };
    // The name as the catalogue is asked for it: as typed, or within its quotes.
    auto escrito = [&](int k) { return t[k].tipo == Tk::Nome ? t[k].escrito : t[k].texto; };
    // The names of the column list whose "(" is at k.
    auto listaColunas = [&](int k) {
        QSet<QString> r;
        for (int nivel = 0; k < n; ++k) {
            if (eh(k, Tk::Abre)) ++nivel;
            else if (eh(k, Tk::Fecha) && --nivel == 0) break;
            else if (nivel == 1 && nomeEm(k) && (eh(k - 1, Tk::Abre) || eh(k - 1, Tk::Virgula))) r.insert(chave(k));
        }
        return r;
    };
    // Maps a relation name or alias to every binding it received; a name can be bound more than
    // once, for example in two subqueries.
    QHash<QString, QVector<Vinculo>> vinculos;
    // The column lists declared as WITH name (columns…).
    QHash<QString, QSet<QString>> colunasCte;
    // The alias after the relation that ends at k, if any, bound to v.
    auto alias = [&](int k, Vinculo v) {
        int a = k + 1;
        if (palavra(a, "AS")) ++a;
        if (!nomeEm(a) || (t[a].tipo == Tk::Nome && naoAlias().contains(t[a].texto))) return;
        if (eh(a + 1, Tk::Abre)) {   // its own names for the columns
            v.colunas = listaColunas(a + 1);
            v.fechado = v.tabela.isEmpty();
            v.tabela.clear();
        }
        vinculos[chave(a)].append(v);
    };
    // The names after a "." outside the FROM lists, checked once every
    // relation is known.
    QVector<int> qualificados;

    for (int k = 0; k < n; ++k) {
        const Token &tk = t[k];
        Quadro &q = pilha.last();
        const bool nome = tk.tipo == Tk::Nome || tk.tipo == Tk::NomeAspas;
        if (!nome) {
            tipoApos2Pontos = tk.tipo == Tk::DoisPontos2 || (tipoApos2Pontos && tk.tipo == Tk::Outro &&
                                                             (tk.escrito == u'[' || tk.escrito == u']'));
            switch (tk.tipo) {
            case Tk::Abre: abre(); break;
            case Tk::Fecha:
                // A derived table's ')' binds the alias after it with an empty, open Vinculo, so
                // that alias's columns are never refused.
                if (pilha.last().derivada) alias(k, Vinculo{});
                pilha.removeLast();
                // After a CTE body, a following ',' means another CTE name comes next.
                if (pilha.last().cte && eh(k + 1, Tk::Virgula)) pilha.last().esperaCte = true;
                break;
            case Tk::Virgula:
                // A ',' between CTEs is not a FROM separator.
                if (q.esperaCte) break;
                // Inside a FROM list, each ',' expects a new relation.
                if (q.from) q.esperaTabela = true;
                break;
            default: break;
            }
            continue;
        }
        // The upper-case form used for every set lookup.
        const QString &u = tk.tipo == Tk::Nome ? tk.texto : tk.texto.toUpper();
        const bool seguidoDeParenteses = eh(k + 1, Tk::Abre);
        // A catalogue name is refused anywhere: as a function when '(' follows, otherwise as a
        // relation or column.
        if (catalogo(u))
            return (seguidoDeParenteses
                        ? QStringLiteral("A consulta chama a função %1, do sistema, o que não é permitido em um relatório.")
                        : QStringLiteral("A consulta usa %1, um catálogo do sistema, o que não é permitido em um relatório."))
                .arg(tk.escrito);

        // A typed text of a type that looks into the catalogue ("regclass 'x'").
        if (engine == BD_PostgreSQL && tk.tipo == Tk::Nome && u.startsWith(QLatin1String("REG")) && eh(k + 1, Tk::Texto))
            return QStringLiteral("A consulta converte para o tipo %1, o que não é permitido em um relatório.")
                .arg(tk.escrito);

        // A type after "::" or CAST's AS.
        const bool emTipo = tipoApos2Pontos || (q.tipo == Quadro::Cast && q.castAs);
        if (emTipo) {
            if (!tipos().contains(u)) {
                // A name that is not a type and does not directly follow "::" ends the type and is
                // then checked as an ordinary name. Right after "::", an unknown type is refused.
                if (tipoApos2Pontos && !eh(k - 1, Tk::DoisPontos2)) {
                    tipoApos2Pontos = false;   // the type ended: this name is the statement's again
                } else {
                    return QStringLiteral("A consulta converte para o tipo %1, o que não é permitido em um "
                                          "relatório.").arg(tk.escrito);
                }
            } else {
                // A type with sizes, such as numeric(10,2), pushes a plain frame and skips its
                // '(', so the sizes are not read as names.
                if (seguidoDeParenteses) {
                    pilha.append(Quadro{});
                    ++k;
                }
                continue;
            }
        }

        // A name after '.' that is not a call and not in relation position is a qualified column,
        // kept for the final check; "schema.f(" goes on and is refused below.
        if (eh(k - 1, Tk::Ponto) && !seguidoDeParenteses && !q.esperaTabela) {
            qualificados << k;
            continue;
        }

        if (tk.tipo == Tk::Nome) {
            // SELECT … INTO and LOCK are refused.
            if (u == QLatin1String("INTO") || u == QLatin1String("LOCK")) return naoPermitido(u);
            if (u == QLatin1String("FOR") &&
                (palavra(k + 1, "UPDATE") || palavra(k + 1, "SHARE") || palavra(k + 1, "NO") || palavra(k + 1, "KEY")))
                return naoPermitido(QStringLiteral("FOR ") + t[k + 1].escrito.toUpper());
            if (u == QLatin1String("WITH") && palavra(k + 1, "LOCK")) return naoPermitido(QStringLiteral("WITH LOCK"));
            if (u == QLatin1String("NEXT") && palavra(k + 1, "VALUE"))
                return naoPermitido(QStringLiteral("NEXT VALUE FOR"));
            if (u == QLatin1String("SELECT")) {
                // A SELECT resets the frame's FROM and CTE state, which the next FROM sets again.
                q.from = q.esperaTabela = q.cte = q.esperaCte = false;
                continue;
            }
            // WITH starts a CTE list only at the very start or right after '('; elsewhere, as in
            // WITH TIME ZONE, it is an ordinary word.
            if (u == QLatin1String("WITH") && (k == 0 || eh(k - 1, Tk::Abre))) {
                q.cte = q.esperaCte = true;
                continue;
            }
            if (u == QLatin1String("RECURSIVE") && q.esperaCte) continue;
            if (u == QLatin1String("FROM")) {
                // FROM opens a relation list only in a plain frame and not after DISTINCT, so
                // EXTRACT(x FROM y), SUBSTRING(a FROM 2) and IS DISTINCT FROM do not open one.
                if (q.tipo == Quadro::Simples && !palavra(k - 1, "DISTINCT")) q.from = q.esperaTabela = true;
                continue;
            }
            // JOIN and TABLE both expect a relation name next.
            if (u == QLatin1String("JOIN") || u == QLatin1String("TABLE")) {
                q.from = q.esperaTabela = true;
                continue;
            }
            if ((u == QLatin1String("LATERAL") || u == QLatin1String("ONLY")) && q.esperaTabela) continue;
            // There is no continue here, so the word still goes through the checks below, such as
            // WHERE before '('.
            if (fimDoFrom().contains(u)) q.from = q.esperaTabela = false;
            // AS inside a CAST frame means the names that follow are the target type.
            if (u == QLatin1String("AS") && q.tipo == Quadro::Cast) {
                q.castAs = true;
                continue;
            }
        }

        // In a WITH list the name is a CTE. Its column list, if it has one, is recorded, and its
        // '(' is skipped with a plain frame pushed for it.
        if (q.esperaCte) {
            q.ctes.insert(u);
            q.esperaCte = false;
            if (seguidoDeParenteses) {   // its column list
                colunasCte.insert(u, listaColunas(k + 1));
                pilha.append(Quadro{});
                ++k;
            }
            continue;
        }

        // A name before '(' is a call unless it is a keyword, an alias's column list or a type,
        // and a call to an unlisted function is refused. An allowed call skips its '(' and pushes
        // a Funcao or Cast frame.
        if (seguidoDeParenteses) {
            if (eh(k - 1, Tk::Ponto)) {
                const QString qualificado = (k >= 2 ? t[k - 2].escrito : QString()) + u'.' + tk.escrito;
                return QStringLiteral("A consulta chama %1, um nome qualificado por esquema, o que não é permitido em "
                                      "um relatório.").arg(qualificado);
            }
            if (tk.tipo == Tk::Nome && palavrasComParenteses().contains(u)) continue;
            if (palavra(k - 1, "AS")) continue;   // an alias with its column list
            if (tk.tipo == Tk::Nome && tipos().contains(u)) continue;
            if (!FuncaoPermitidaLeitura(u, engine))
                return QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.")
                    .arg(tk.escrito);
            // An allowed function in relation position fills the FROM slot without binding
            // anything.
            q.esperaTabela = false;
            Quadro f;
            f.tipo = u == QLatin1String("CAST") ? Quadro::Cast : Quadro::Funcao;
            pilha.append(f);
            ++k;
            continue;
        }

        // A name where a relation is expected: a schema-qualified one is refused. A CTE binds its
        // column list, closed only when it declared one. A program table binds for column checks,
        // closed only when banco.coluna can answer. Any other relation is refused.
        if (q.esperaTabela) {
            if (eh(k + 1, Tk::Ponto)) {
                const QString qualificado = tk.escrito + u'.' + (k + 2 < n ? t[k + 2].escrito : QString());
                return QStringLiteral("A consulta lê %1, um nome qualificado por esquema, o que não é permitido em um "
                                      "relatório.").arg(qualificado);
            }
            Vinculo v;
            if (cteConhecida(u)) {
                v.fechado = colunasCte.contains(u);
                v.colunas = colunasCte.value(u);
            } else if (banco.tabela(escrito(k))) {
                v.tabela = escrito(k);
                v.fechado = bool(banco.coluna);
            } else {
                return QStringLiteral("A consulta lê %1, que não é uma tabela do programa.").arg(tk.escrito);
            }
            // Bound under its own name here and, through alias, under its alias.
            vinculos[u].append(v);
            alias(k, v);
            q.esperaTabela = false;
        }
    }

    // Each qualified name x.y is accepted when some binding of x lists y or the catalogue says y
    // is a column of x's table.
    for (const int k : qualificados) {
        const Token &y = t[k];
        const QString coluna = escrito(k);
        const QString uy = chave(k);
        // "(expression).y" stands for no relation.
        const bool relacao = nomeEm(k - 2);
        const QVector<Vinculo> vs = relacao ? vinculos.value(chave(k - 2)) : QVector<Vinculo>();
        // aberto means some binding does not know all its columns, or x has no binding at all, so
        // an unknown y passes.
        bool ehColuna = false, aberto = vs.isEmpty();
        QString tabela;
        for (const Vinculo &v : vs) {
            if (v.colunas.contains(uy)) ehColuna = true;
            if (!v.tabela.isEmpty()) {
                tabela = v.tabela;
                if (banco.coluna && banco.coluna(v.tabela, coluna)) ehColuna = true;
            }
            if (!v.fechado) aberto = true;
        }
        if (ehColuna) continue;
        // On PostgreSQL, x.f can call a function f with x as its argument. An unlisted name is
        // refused unless banco.funcao reports no such function. Bare names are asked in lower
        // case, quoted ones by their content.
        if (engine == BD_PostgreSQL && !FuncaoPermitidaLeitura(uy, engine) &&
            (!banco.funcao || banco.funcao(y.tipo == Tk::Nome ? y.escrito.toLower() : y.texto)))
            return QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.").arg(y.escrito);
        // When every binding is closed, an unknown y is refused, naming the program table when one
        // was bound.
        if (!aberto)
            return QStringLiteral("A consulta usa %1, que não é uma coluna de %2.")
                .arg(t[k - 2].escrito + u'.' + y.escrito, tabela.isEmpty() ? t[k - 2].escrito : tabela);
    }
    return QString();
}
