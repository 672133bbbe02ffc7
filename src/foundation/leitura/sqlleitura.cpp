#include "sqlleitura.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <pg_query.h>
#include <QSet>
#include <QVector>
#include <optional>

namespace {

enum class Tk { Nome, NomeAspas, Texto, Numero, Param, Abre, Fecha, Virgula, PontoVirgula, Ponto, DoisPontos2, Outro };

struct Token {
    Tk tipo;
    QString texto;   // Nome: upper case; NomeAspas: its content; others: as written
    QString escrito; // as written (for messages)
    int fim;         // position after the token
};

bool letraNome(QChar c) { return LetraNomeSql(c); }
bool parteNome(QChar c) { return ParteNomeSql(c); }

// What starts at i outside the code (textosql.h) as a token: a comment
// (Tk::Outro), a quoted text (Tk::Texto) or a quoted name (Tk::NomeAspas).
int fimDeTrecho(const QString &s, int i, TBDSuportados engine, QStringView prefixo, Tk *tipo) {
    TTrechoSql t = TTrechoSql::Comentario;
    const int fim = FimDeTrechoSql(s, i, engine, prefixo, &t);
    if (fim > i) *tipo = t == TTrechoSql::Texto ? Tk::Texto : t == TTrechoSql::NomeAspas ? Tk::NomeAspas : Tk::Outro;
    return fim;
}

// The tokens of the text; nullopt when a quoted text or a comment does not end.
std::optional<QVector<Token>> tokens(const QString &s, TBDSuportados engine) {
    QVector<Token> r;
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        // Firebird takes only ASCII blanks and names: anything else outside
        // a quoted text is not read the way the engine reads it.
        if (engine == BD_FireBird && c.unicode() > 0x7e) return std::nullopt;
        if (c.isSpace()) continue;
        const bool prefixo = !r.isEmpty() && r.last().tipo == Tk::Nome && r.last().fim == i;
        Tk tipo = Tk::Outro;
        const int fim = fimDeTrecho(s, i, engine, prefixo ? QStringView(r.last().texto) : QStringView(), &tipo);
        if (fim < 0) return std::nullopt;
        if (fim > i) {
            if (tipo == Tk::Texto && prefixo && c == u'\'') {
                // Q'' on Firebird and Oracle, E'' on PostgreSQL: one text with its letter.
                const QString &p = r.last().texto;
                const bool q = (engine == BD_FireBird || engine == BD_Oracle) && p == QLatin1String("Q");
                if (q || (engine == BD_PostgreSQL && p == QLatin1String("E"))) r.removeLast();
            }
            if (tipo == Tk::Texto) {
                r.append({Tk::Texto, QString(), s.mid(i, fim - i), fim});
            } else if (tipo == Tk::NomeAspas) {
                const QString f = QString(s[fim - 1]);
                r.append({Tk::NomeAspas, s.mid(i + 1, fim - i - 2).replace(f + f, f), s.mid(i, fim - i), fim});
            }
            i = fim - 1;
            continue;
        }
        if (c == u'$' && engine == BD_PostgreSQL && i + 1 < n && s[i + 1].isDigit()) {
            int j = i + 1;
            while (j < n && s[j].isDigit()) ++j;
            r.append({Tk::Param, QString(), s.mid(i, j - i), j});
            i = j - 1;
            continue;
        }
        if (letraNome(c)) {
            int j = i;
            while (j < n && parteNome(s[j]) && (engine != BD_FireBird || s[j].unicode() < 0x80)) ++j;
            const QString nome = s.mid(i, j - i);
            r.append({Tk::Nome, nome.toUpper(), nome, j});
            i = j - 1;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            // Digits only: a letter right after a number starts a name, as
            // the engines read it.
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.')) ++j;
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
        case u'?': t = Tk::Param; break;
        default: break;
        }
        r.append({t, QString(), QString(c), i + 1});
    }
    return r;
}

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
    if (t->isEmpty() || t->first().tipo != Tk::Nome) return std::nullopt;
    const QString &inicio = t->first().texto;
    if (inicio != QLatin1String("SELECT") && inicio != QLatin1String("WITH")) return std::nullopt;
    // A common table expression may hold a statement that writes.
    for (const Token &k : *t)
        if (k.tipo == Tk::Nome && escritas().contains(k.texto)) return std::nullopt;
    return t;
}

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

const QSet<QString> &funcoesDoMotor(TBDSuportados engine) {
    static const QSet<QString> pg = conjunto({
        "LENGTH", "BTRIM", "INITCAP", "SPLIT_PART", "STRPOS", "TRANSLATE", "CONCAT", "CONCAT_WS",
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
    static const QSet<QString> s = conjunto({
        "SELECT", "AS", "IN", "EXISTS", "ON", "USING", "AND", "OR", "NOT", "ANY", "SOME", "ALL", "WHERE", "HAVING",
        "BY", "UNION", "EXCEPT", "INTERSECT", "MINUS", "VALUES", "WHEN", "THEN", "ELSE", "OVER", "FILTER", "GROUP",
        "ROW", "ARRAY", "MATERIALIZED", "IS", "LIKE", "ILIKE", "BETWEEN", "SIMILAR", "ESCAPE", "DISTINCT", "TO",
        "FIRST", "SKIP", "ROWS", "LIMIT", "OFFSET", "CASE", "XOR", "DIV",
    });
    return s;
}

const QSet<QString> &fimDoFrom() {
    static const QSet<QString> s = conjunto({
        "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT", "MINUS", "LIMIT", "OFFSET", "FETCH",
        "WINDOW", "PLAN", "ROWS", "RETURNING",
    });
    return s;
}

// Words of statements that write or run others, wherever they stand.
const QSet<QString> &escritas() {
    static const QSet<QString> s = conjunto({
        "INSERT", "UPDATE", "DELETE", "MERGE", "TRUNCATE", "CREATE", "DROP", "ALTER", "GRANT", "REVOKE", "CALL",
        "EXECUTE", "EXEC", "COPY",
    });
    return s;
}

bool catalogo(const QString &u) {
    return u.startsWith(QLatin1String("PG_")) || u == QLatin1String("INFORMATION_SCHEMA") ||
           u.startsWith(QLatin1String("RDB$")) || u.startsWith(QLatin1String("MON$")) ||
           u.startsWith(QLatin1String("SEC$"));
}

QString naoPermitido(const QString &oque) {
    return QStringLiteral("A consulta usa %1, o que não é permitido em um relatório.").arg(oque);
}

struct Quadro {
    enum Tipo { Simples, Funcao, Cast } tipo = Simples;
    bool from = false;          // inside this bracket's FROM list
    bool esperaTabela = false;  // the next name is a relation
    bool castAs = false;        // after CAST's AS: a type
    bool cte = false;           // in a WITH list
    bool esperaCte = false;     // the next name is a common table expression
    bool derivada = false;      // a derived table or a bracketed join of the FROM list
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
    static const QSet<QString> s = fimDoFrom() + conjunto({
        "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER", "ON", "USING", "FOR", "WITH",
        "TABLESAMPLE",
    });
    return s;
}

} // namespace

// ---- PostgreSQL: the server's own grammar ----

namespace {

// The text as the server receives it: what the check reads.
QString comandoPg(const QString &s, QStringList *nomes) { return ParametrosPosicionais(s, BD_PostgreSQL, nomes); }

struct ArvorePg {
    QByteArray texto;      // UTF-8, as the parser read it
    QJsonArray instrucoes; // the RawStmt list
    QString erro;          // the parser's message when it did not read the text
};

ArvorePg lePg(const QString &comando) {
    ArvorePg a;
    a.texto = comando.toUtf8();
    PgQueryParseResult r = pg_query_parse(a.texto.constData());
    if (r.error) a.erro = QString::fromUtf8(r.error->message);
    else a.instrucoes = QJsonDocument::fromJson(QByteArray(r.parse_tree)).object().value(QLatin1String("stmts")).toArray();
    pg_query_free_parse_result(r);
    return a;
}

// The one statement, when it is a SELECT (its common table expressions
// included) and nothing else is.
std::optional<QJsonObject> selectUnico(const ArvorePg &a) {
    if (!a.erro.isEmpty() || a.instrucoes.size() != 1) return std::nullopt;
    const QJsonObject sel = a.instrucoes[0].toObject().value(QLatin1String("stmt")).toObject().value(QLatin1String("SelectStmt")).toObject();
    if (sel.isEmpty()) return std::nullopt;
    return sel;
}

// A function of the allow-list, named as the server names it.
bool permitidaPg(const QString &nome) { return nome == nome.toLower() && FuncaoPermitidaLeitura(nome, BD_PostgreSQL); }

// What the grammar writes as pg_catalog.f for its own forms (EXTRACT,
// SUBSTRING ... FROM, TRIM, POSITION ... IN, OVERLAY, AT TIME ZONE).
bool formaDaGramatica(const QString &nome) {
    static const QSet<QString> s = conjunto({"extract", "date_part", "substring", "position", "btrim", "ltrim",
                                             "rtrim", "overlay", "timezone", "similar_to_escape"});
    return s.contains(nome);
}

bool tipoPermitidoPg(const QString &nome) {
    static const QSet<QString> s = conjunto({"int2", "int4", "int8", "int", "integer", "smallint", "bigint",
                                             "numeric", "decimal", "float4", "float8", "real", "bpchar", "char",
                                             "varchar", "text", "date", "time", "timetz", "timestamp",
                                             "timestamptz", "bool", "boolean", "interval", "money"});
    return s.contains(nome);
}

// The nodes a reading statement is made of; any other is refused.
const QSet<QString> &nosPermitidos() {
    static const QSet<QString> s = conjunto({
        "SelectStmt", "ResTarget", "A_Const", "BoolExpr", "SubLink", "CaseExpr", "CaseWhen", "CoalesceExpr",
        "MinMaxExpr", "NullTest", "BooleanTest", "A_Star", "A_Indices", "A_ArrayExpr", "RowExpr", "SortBy",
        "WindowDef", "WithClause", "CommonTableExpr", "Alias", "String", "Integer", "Float", "Boolean", "BitString",
        "List", "ParamRef", "SQLValueFunction", "GroupingSet", "GroupingFunc", "NamedArgExpr", "JoinExpr",
        "RangeSubselect", "RangeFunction", "ColumnDef", "CollateClause", "TypeCast", "TypeName", "FuncCall",
        "ColumnRef", "A_Indirection", "A_Expr", "RangeVar",
    });
    return s;
}

QStringList nomesPg(const QJsonValue &lista) {
    QStringList r;
    for (const QJsonValue &v : lista.toArray()) {
        const QJsonObject o = v.toObject();
        if (o.contains(QLatin1String("String"))) r << o.value(QLatin1String("String")).toObject().value(QLatin1String("sval")).toString();
        else if (o.contains(QLatin1String("A_Star"))) r << QStringLiteral("*");
    }
    return r;
}

// A statement other than SELECT anywhere in the tree (a common table
// expression that writes).
bool outraInstrucao(const QJsonValue &v) {
    if (v.isArray()) {
        for (const QJsonValue &x : v.toArray())
            if (outraInstrucao(x)) return true;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key().endsWith(QLatin1String("Stmt")) && it.key() != QLatin1String("SelectStmt")) return true;
            if (outraInstrucao(it.value())) return true;
        }
    }
    return false;
}

QString confereLexico(const QString &statement, TBDSuportados engine, const TCatalogoLeitura &banco);
QString confereBlobs(const QVector<Token> &t, TBDSuportados engine, const TCatalogoLeitura &banco);

class TConferePg {
public:
    TConferePg(const ArvorePg &a, const TCatalogoLeitura &banco) : m_a(a), m_banco(banco) {}

    QString confere(const QJsonObject &select) {
        if (outraInstrucao(select)) return MsgSomenteSelect;
        try {
            no(QStringLiteral("SelectStmt"), select);
            for (const Adiado &d : m_adiados) resolve(d);
        } catch (const QString &motivo) {
            return motivo;
        }
        return QString();
    }

private:
    struct Adiado {
        QString relacao;   // empty: "(expression).nome"
        QString nome;
        QString escrito;
    };

    const ArvorePg &m_a;
    const TCatalogoLeitura &m_banco;
    QVector<QHash<QString, Vinculo>> m_ctes;   // the common table expressions in scope, by name
    QHash<QString, QVector<Vinculo>> m_vinculos;
    QVector<Adiado> m_adiados;

    // The name as it is written at that byte of the text (with its
    // qualifiers and quotes), for the messages.
    QString escrito(const QJsonObject &o) const {
        const int loc = o.value(QLatin1String("location")).toInt(-1);
        if (loc < 0 || loc >= m_a.texto.size()) return QString();
        const QString resto = QString::fromUtf8(m_a.texto.mid(loc, 200));
        static const QRegularExpression nome(QStringLiteral(
            "^(?:(?:[Uu]&)?\"(?:[^\"]|\"\")*\"|[^\\s.\"(),:;'*]+)(?:\\s*\\.\\s*(?:(?:[Uu]&)?\"(?:[^\"]|\"\")*\"|[^\\s.\"(),:;'*]+))*"));
        const QRegularExpressionMatch m = nome.match(resto);
        return m.hasMatch() ? m.captured(0) : resto.section(u' ', 0, 0);
    }

    [[noreturn]] static void recusa(const QString &motivo) { throw motivo; }

    void anda(const QJsonValue &v) {
        if (v.isArray()) {
            for (const QJsonValue &x : v.toArray()) anda(x);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.size() == 1 && o.begin().key().front().isUpper()) no(o.begin().key(), o.begin().value().toObject());
            else
                for (auto it = o.begin(); it != o.end(); ++it) campo(it.key(), it.value());
        }
    }

    // A field that holds its node without the node's name (a type).
    void campo(const QString &chave, const QJsonValue &v) {
        if (chave == QLatin1String("typeName") && v.isObject()) tipoPg(v.toObject());
        else if (chave == QLatin1String("intoClause")) recusa(naoPermitido(QStringLiteral("INTO")));
        else anda(v);
    }

    void andaExceto(const QJsonObject &o, std::initializer_list<const char *> fora) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool pula = false;
            for (const char *f : fora) pula = pula || it.key() == QLatin1String(f);
            if (!pula) campo(it.key(), it.value());
        }
    }

    Vinculo *cte(const QString &nome) {
        for (qsizetype i = m_ctes.size() - 1; i >= 0; --i) {
            auto it = m_ctes[i].find(nome);
            if (it != m_ctes[i].end()) return &*it;
        }
        return nullptr;
    }

    // The relation under its alias (or its own name).
    void vincula(const QJsonObject &o, const QString &nome, Vinculo v) {
        const QJsonObject alias = o.value(QLatin1String("alias")).toObject();
        QString chave = nome;
        if (!alias.isEmpty()) {
            chave = alias.value(QLatin1String("aliasname")).toString();
            if (alias.contains(QLatin1String("colnames"))) {   // its own names for the columns
                v.colunas.clear();
                for (const QString &c : nomesPg(alias.value(QLatin1String("colnames")))) v.colunas.insert(c.toUpper());
                v.fechado = v.tabela.isEmpty();
                v.tabela.clear();
            }
        }
        if (!chave.isEmpty()) m_vinculos[chave].append(v);
    }

    void no(const QString &tipo, const QJsonObject &o) {
        if (!nosPermitidos().contains(tipo)) {
            if (tipo == QLatin1String("IntoClause")) recusa(naoPermitido(QStringLiteral("INTO")));
            const QString e = escrito(o);
            recusa(naoPermitido(e.isEmpty() ? tipo : e));
        }
        if (tipo == QLatin1String("SelectStmt")) return select(o);
        if (tipo == QLatin1String("RangeVar")) return relacao(o);
        if (tipo == QLatin1String("FuncCall")) return funcao(o);
        if (tipo == QLatin1String("TypeName")) return tipoPg(o);
        if (tipo == QLatin1String("ColumnRef")) return coluna(o);
        if (tipo == QLatin1String("A_Indirection")) {
            for (const QString &c : nomesPg(o.value(QLatin1String("indirection"))))
                if (c != QLatin1String("*")) m_adiados.append({QString(), c, c});
            return anda(o.value(QLatin1String("arg")));
        }
        if (tipo == QLatin1String("A_Expr")) {
            const QStringList op = nomesPg(o.value(QLatin1String("name")));
            if (op.size() > 1) recusa(naoPermitido(QStringLiteral("OPERATOR(%1)").arg(op.join(u'.'))));
        }
        if (tipo == QLatin1String("CollateClause")) {
            QStringList c = nomesPg(o.value(QLatin1String("collname")));
            if (c.size() > 1 && c.first() != QLatin1String("pg_catalog")) recusa(naoPermitido(QStringLiteral("COLLATE ") + c.join(u'.')));
        }
        if (tipo == QLatin1String("RangeSubselect") || tipo == QLatin1String("RangeFunction") ||
            tipo == QLatin1String("JoinExpr")) {
            andaExceto(o, {"alias"});
            if (o.contains(QLatin1String("alias"))) vincula(o, QString(), Vinculo{});
            return;
        }
        anda(o);
    }

    void select(const QJsonObject &o) {
        if (o.contains(QLatin1String("intoClause"))) recusa(naoPermitido(QStringLiteral("INTO")));
        for (const QJsonValue &l : o.value(QLatin1String("lockingClause")).toArray()) {
            const QString forca = l.toObject().value(QLatin1String("LockingClause")).toObject().value(QLatin1String("strength")).toString();
            recusa(naoPermitido(forca == QLatin1String("LCS_FORUPDATE")        ? QStringLiteral("FOR UPDATE")
                                : forca == QLatin1String("LCS_FORNOKEYUPDATE") ? QStringLiteral("FOR NO KEY UPDATE")
                                : forca == QLatin1String("LCS_FORKEYSHARE")    ? QStringLiteral("FOR KEY SHARE")
                                                                               : QStringLiteral("FOR SHARE")));
        }
        const QJsonObject with = o.value(QLatin1String("withClause")).toObject();
        const bool temWith = !with.isEmpty();
        if (temWith) {
            m_ctes.append(QHash<QString, Vinculo>());
            const bool recursivo = with.value(QLatin1String("recursive")).toBool();
            for (const QJsonValue &c : with.value(QLatin1String("ctes")).toArray()) {
                const QJsonObject e = c.toObject().value(QLatin1String("CommonTableExpr")).toObject();
                const QJsonObject consulta = e.value(QLatin1String("ctequery")).toObject();
                // A common table expression may hold a statement that writes.
                if (!consulta.contains(QLatin1String("SelectStmt"))) recusa(MsgSomenteSelect);
                Vinculo v;
                if (e.contains(QLatin1String("aliascolnames"))) {
                    v.fechado = true;
                    for (const QString &n : nomesPg(e.value(QLatin1String("aliascolnames")))) v.colunas.insert(n.toUpper());
                }
                const QString nome = e.value(QLatin1String("ctename")).toString();
                if (recursivo) m_ctes.last().insert(nome, v);
                anda(consulta);
                m_ctes.last().insert(nome, v);
            }
        }
        // In the order of the text: the first refusal names what comes first.
        static const char *const ordem[] = {"distinctClause", "targetList", "fromClause", "whereClause",
                                            "groupClause", "havingClause", "windowClause", "valuesLists",
                                            "larg", "rarg", "sortClause", "limitOffset", "limitCount"};
        for (const char *k : ordem) campo(QLatin1String(k), o.value(QLatin1String(k)));
        andaExceto(o, {"withClause", "distinctClause", "targetList", "fromClause", "whereClause", "groupClause",
                       "havingClause", "windowClause", "valuesLists", "larg", "rarg", "sortClause", "limitOffset",
                       "limitCount"});
        if (temWith) m_ctes.removeLast();
    }

    void relacao(const QJsonObject &o) {
        const QString nome = o.value(QLatin1String("relname")).toString();
        if (o.contains(QLatin1String("schemaname")) || o.contains(QLatin1String("catalogname")))
            recusa(QStringLiteral("A consulta lê %1, um nome qualificado por esquema, o que não é permitido em um "
                                  "relatório.").arg(escrito(o)));
        if (catalogo(nome.toUpper()))
            recusa(QStringLiteral("A consulta usa %1, um catálogo do sistema, o que não é permitido em um relatório.")
                       .arg(escrito(o)));
        Vinculo v;
        if (const Vinculo *c = cte(nome)) {
            v = *c;
        } else if (m_banco.tabela(nome)) {
            v.tabela = nome;
            v.fechado = bool(m_banco.coluna);
        } else {
            recusa(QStringLiteral("A consulta lê %1, que não é uma tabela do programa.").arg(escrito(o)));
        }
        vincula(o, nome, v);
    }

    void funcao(const QJsonObject &o) {
        const QStringList nomes = nomesPg(o.value(QLatin1String("funcname")));
        const bool gramatica = o.value(QLatin1String("funcformat")).toString() == QLatin1String("COERCE_SQL_SYNTAX");
        if (nomes.size() == 2 && nomes[0] == QLatin1String("pg_catalog") && gramatica) {
            if (!formaDaGramatica(nomes[1])) recusa(QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.").arg(nomes[1]));
        } else if (nomes.size() != 1) {
            recusa(QStringLiteral("A consulta chama %1, um nome qualificado por esquema, o que não é permitido em "
                                  "um relatório.").arg(escrito(o)));
        } else {
            // An escaped name is named as the server decodes it.
            const QString e = escrito(o);
            const QString nome = e.contains(u'&') ? nomes[0] : e;
            if (catalogo(nomes[0].toUpper()))
                recusa(QStringLiteral("A consulta chama a função %1, do sistema, o que não é permitido em um "
                                      "relatório.").arg(nome));
            if (!permitidaPg(nomes[0]))
                recusa(QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.").arg(nome));
        }
        andaExceto(o, {"funcname"});
    }

    void tipoPg(const QJsonObject &o) {
        QStringList nomes = nomesPg(o.value(QLatin1String("names")));
        if (nomes.size() == 2 && nomes[0] == QLatin1String("pg_catalog")) nomes.removeFirst();
        if (nomes.size() != 1 || !tipoPermitidoPg(nomes[0]) || o.contains(QLatin1String("pct_type")))
            recusa(QStringLiteral("A consulta converte para o tipo %1, o que não é permitido em um relatório.")
                       .arg(escrito(o)));
        anda(o.value(QLatin1String("typmods")));
    }

    void coluna(const QJsonObject &o) {
        const QStringList campos = nomesPg(o.value(QLatin1String("fields")));
        if (campos.size() > 2) recusa(naoPermitido(escrito(o)));
        if (campos.size() == 2 && campos[1] != QLatin1String("*")) m_adiados.append({campos[0], campos[1], escrito(o)});
    }

    // A name after "." that is no column is the call of the function of
    // that name with the row or value before it.
    void resolve(const Adiado &d) {
        const QVector<Vinculo> vs = d.relacao.isEmpty() ? QVector<Vinculo>() : m_vinculos.value(d.relacao);
        bool ehColuna = false, aberto = vs.isEmpty();
        QString tabela;
        for (const Vinculo &v : vs) {
            if (v.colunas.contains(d.nome.toUpper())) ehColuna = true;
            if (!v.tabela.isEmpty()) {
                tabela = v.tabela;
                if (m_banco.coluna && m_banco.coluna(v.tabela, d.nome)) ehColuna = true;
            }
            if (!v.fechado) aberto = true;
        }
        if (ehColuna) return;
        if (!permitidaPg(d.nome) && (!m_banco.funcao || m_banco.funcao(d.nome)))
            recusa(QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.").arg(d.nome));
        if (!aberto) {
            const QString rel = d.escrito.section(u'.', 0, 0).trimmed();
            recusa(QStringLiteral("A consulta usa %1, que não é uma coluna de %2.").arg(d.escrito, tabela.isEmpty() ? rel : tabela));
        }
    }
};

} // namespace

bool FuncaoPermitidaLeitura(const QString &nome, TBDSuportados engine) {
    const QString u = nome.toUpper();
    return funcoesComuns().contains(u) || funcoesDoMotor(engine).contains(u);
}

QString CaractereDeControle(const QString &statement) {
    for (const QChar c : statement)
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n')
            return QStringLiteral("A consulta contém um caractere de controle (U+%1), o que não é permitido em um "
                                  "relatório.").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    return QString();
}

bool EhSelectUnico(const QString &statement, TBDSuportados engine) {
    if (!CaractereDeControle(statement).isEmpty()) return false;
    if (engine == BD_PostgreSQL) {
        const ArvorePg a = lePg(comandoPg(statement, nullptr));
        // Text the server would not read at all is refused at the check
        // with the server's reason.
        if (a.erro.isEmpty()) {
            const auto sel = selectUnico(a);
            return sel && !outraInstrucao(*sel);
        }
    }
    return instrucaoUnica(statement, engine).has_value();
}

QString ComandoServidorPg(const QString &statement, QStringList *nomes) {
    const QString comando = comandoPg(statement, nomes);
    const ArvorePg a = lePg(comando);
    if (!selectUnico(a)) return comando.trimmed();
    const QJsonObject raw = a.instrucoes[0].toObject();
    const int inicio = raw.value(QLatin1String("stmt_location")).toInt(0);
    const int tamanho = raw.value(QLatin1String("stmt_len")).toInt(0);
    return QString::fromUtf8(tamanho > 0 ? a.texto.mid(inicio, tamanho) : a.texto.mid(inicio)).trimmed();
}

QString TextoDaInstrucao(const QString &statement, TBDSuportados engine) {
    int corte = -1;
    if (!instrucaoUnica(statement, engine, &corte) || corte < 0) return statement.trimmed();
    return statement.left(corte).trimmed();
}

QString ConfereLeitura(const QString &statement, TBDSuportados engine,
                       const std::function<bool(const QString &)> &tabelaConhecida) {
    TCatalogoLeitura c;
    c.tabela = tabelaConhecida;
    return ConfereLeitura(statement, engine, c);
}

QString ConfereLeitura(const QString &statement, TBDSuportados engine, const TCatalogoLeitura &banco) {
    const QString controle = CaractereDeControle(statement);
    if (!controle.isEmpty()) return controle;
    if (engine == BD_PostgreSQL) {
        const ArvorePg a = lePg(comandoPg(statement, nullptr));
        if (a.erro.isEmpty()) {
            const auto sel = selectUnico(a);
            return sel ? TConferePg(a, banco).confere(*sel) : MsgSomenteSelect;
        }
        // Not the server's SQL: named by what it reaches where the words
        // show it, else by the server's own reason.
        const QString lexico = confereLexico(statement, engine, banco);
        return lexico.isEmpty() ? QStringLiteral("Erro na consulta do relatório:\r\n") + a.erro : lexico;
    }
    return confereLexico(statement, engine, banco);
}

namespace {
QString confereLexico(const QString &statement, TBDSuportados engine, const TCatalogoLeitura &banco) {
    const auto lidos = instrucaoUnica(statement, engine);
    if (!lidos) return MsgSomenteSelect;
    const QVector<Token> &t = *lidos;
    const int n = int(t.size());
    auto eh = [&](int k, Tk tipo) { return k >= 0 && k < n && t[k].tipo == tipo; };
    auto palavra = [&](int k, const char *p) { return eh(k, Tk::Nome) && t[k].texto == QLatin1String(p); };
    QVector<Quadro> pilha(1);
    bool tipoApos2Pontos = false;
    auto cteConhecida = [&](const QString &u) {
        for (const Quadro &q : pilha)
            if (q.ctes.contains(u)) return true;
        return false;
    };
    auto abre = [&] {
        Quadro q;
        if (pilha.last().esperaTabela) {
            pilha.last().esperaTabela = false;
            q.from = q.esperaTabela = q.derivada = true;   // a bracketed join or a derived table
        }
        pilha.append(q);
    };
    auto nomeEm = [&](int k) { return eh(k, Tk::Nome) || eh(k, Tk::NomeAspas); };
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
    QHash<QString, QVector<Vinculo>> vinculos;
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
                if (pilha.last().derivada) alias(k, Vinculo{});
                pilha.removeLast();
                if (pilha.last().cte && eh(k + 1, Tk::Virgula)) pilha.last().esperaCte = true;
                break;
            case Tk::Virgula:
                if (q.esperaCte) break;
                if (q.from) q.esperaTabela = true;
                break;
            default: break;
            }
            continue;
        }
        const QString &u = tk.tipo == Tk::Nome ? tk.texto : tk.texto.toUpper();
        const bool seguidoDeParenteses = eh(k + 1, Tk::Abre);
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
                if (tipoApos2Pontos && !eh(k - 1, Tk::DoisPontos2)) {
                    tipoApos2Pontos = false;   // the type ended: this name is the statement's again
                } else {
                    return QStringLiteral("A consulta converte para o tipo %1, o que não é permitido em um "
                                          "relatório.").arg(tk.escrito);
                }
            } else {
                if (seguidoDeParenteses) {
                    pilha.append(Quadro{});
                    ++k;
                }
                continue;
            }
        }

        if (eh(k - 1, Tk::Ponto) && !seguidoDeParenteses && !q.esperaTabela) {
            qualificados << k;
            continue;
        }

        if (tk.tipo == Tk::Nome) {
            if (u == QLatin1String("INTO") || u == QLatin1String("LOCK")) return naoPermitido(u);
            if (u == QLatin1String("FOR") &&
                (palavra(k + 1, "UPDATE") || palavra(k + 1, "SHARE") || palavra(k + 1, "NO") || palavra(k + 1, "KEY")))
                return naoPermitido(QStringLiteral("FOR ") + t[k + 1].escrito.toUpper());
            if (u == QLatin1String("WITH") && palavra(k + 1, "LOCK")) return naoPermitido(QStringLiteral("WITH LOCK"));
            if (u == QLatin1String("NEXT") && palavra(k + 1, "VALUE"))
                return naoPermitido(QStringLiteral("NEXT VALUE FOR"));
            if (u == QLatin1String("SELECT")) {
                q.from = q.esperaTabela = q.cte = q.esperaCte = false;
                continue;
            }
            if (u == QLatin1String("WITH") && (k == 0 || eh(k - 1, Tk::Abre))) {
                q.cte = q.esperaCte = true;
                continue;
            }
            if (u == QLatin1String("RECURSIVE") && q.esperaCte) continue;
            if (u == QLatin1String("FROM")) {
                if (q.tipo == Quadro::Simples && !palavra(k - 1, "DISTINCT")) q.from = q.esperaTabela = true;
                continue;
            }
            if (u == QLatin1String("JOIN") || u == QLatin1String("TABLE")) {
                q.from = q.esperaTabela = true;
                continue;
            }
            if ((u == QLatin1String("LATERAL") || u == QLatin1String("ONLY")) && q.esperaTabela) continue;
            if (fimDoFrom().contains(u)) q.from = q.esperaTabela = false;
            if (u == QLatin1String("AS") && q.tipo == Quadro::Cast) {
                q.castAs = true;
                continue;
            }
        }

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
            q.esperaTabela = false;
            Quadro f;
            f.tipo = u == QLatin1String("CAST") ? Quadro::Cast : Quadro::Funcao;
            pilha.append(f);
            ++k;
            continue;
        }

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
            vinculos[u].append(v);
            alias(k, v);
            q.esperaTabela = false;
        }
    }

    for (const int k : qualificados) {
        const Token &y = t[k];
        const QString coluna = escrito(k);
        const QString uy = chave(k);
        // "(expression).y" stands for no relation.
        const bool relacao = nomeEm(k - 2);
        const QVector<Vinculo> vs = relacao ? vinculos.value(chave(k - 2)) : QVector<Vinculo>();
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
        if (engine == BD_PostgreSQL && !FuncaoPermitidaLeitura(uy, engine) &&
            (!banco.funcao || banco.funcao(y.tipo == Tk::Nome ? y.escrito.toLower() : y.texto)))
            return QStringLiteral("A consulta chama a função %1, o que não é permitido em um relatório.").arg(y.escrito);
        if (!aberto)
            return QStringLiteral("A consulta usa %1, que não é uma coluna de %2.")
                .arg(t[k - 2].escrito + u'.' + y.escrito, tabela.isEmpty() ? t[k - 2].escrito : tabela);
    }
    return engine == BD_FireBird || engine == BD_Interbase ? confereBlobs(t, engine, banco) : QString();
}
} // namespace

// ---- Firebird: blobs a statement would build ----
//
// Firebird keeps the temporary blobs a statement builds (CAST ... AS BLOB,
// LIST, and a function, "||", CASE or UNION over a BLOB column) in pages of
// the database file, which stay allocated after the read. Without the
// column types of every expression, a BLOB column (or a name given to one)
// is taken only where its value is read as it is: a whole item of a list, an
// operand of a comparison or predicate, or the argument of CAST to another
// type or of a function that measures it.

namespace {

const QSet<QString> &medemBlob() {
    static const QSet<QString> s =
        conjunto({"CAST", "CHAR_LENGTH", "CHARACTER_LENGTH", "OCTET_LENGTH", "BIT_LENGTH", "POSITION", "COUNT"});
    return s;
}

QString msgBlob(const QString &oque, const QString &onde) {
    return QStringLiteral("A consulta usa %1, um texto longo (BLOB), %2: isso monta um texto longo temporário dentro "
                          "do arquivo do banco de dados, o que não é permitido em um relatório. Converta-o antes "
                          "com CAST(%1 AS VARCHAR(n)), com n não menor que o texto mais longo guardado (até 8191).")
        .arg(oque, onde);
}

QString confereBlobs(const QVector<Token> &t, TBDSuportados engine, const TCatalogoLeitura &banco) {
    const int n = int(t.size());
    auto eh = [&](int k, Tk tipo) { return k >= 0 && k < n && t[k].tipo == tipo; };
    auto palavra = [&](int k, const char *p) { return eh(k, Tk::Nome) && t[k].texto == QLatin1String(p); };
    auto nomeEm = [&](int k) { return eh(k, Tk::Nome) || eh(k, Tk::NomeAspas); };
    auto barra = [&](int k) { return eh(k, Tk::Outro) && t[k].escrito == QLatin1String("|"); };
    for (int k = 0; k < n; ++k) {
        if (palavra(k, "LIST") && eh(k + 1, Tk::Abre))
            return QStringLiteral("A consulta chama a função LIST, que monta um texto longo (BLOB) temporário "
                                  "dentro do arquivo do banco de dados, o que não é permitido em um relatório.");
        if (palavra(k, "BLOB"))
            return QStringLiteral("A consulta converte para o tipo BLOB, o que monta um texto longo temporário "
                                  "dentro do arquivo do banco de dados e não é permitido em um relatório.");
    }
    if (!banco.blob) return QString();

    // Words after which a name is a value, not the alias of what precedes it.
    static const QSet<QString> antesDeValor =
        palavrasComParenteses() + conjunto({"CONTAINING", "STARTING", "WITH", "FROM", "JOIN", "ORDER", "PARTITION"});
    // The brackets: each one's pair, the one around each token, and the
    // function each one calls ("" for a bracket of the statement itself).
    QVector<int> par(n, -1), dono(n, -1);
    QVector<QString> funcao(n);
    QVector<bool> colunas(n, false);   // a list of names given to columns
    {
        QVector<int> pilha;
        for (int k = 0; k < n; ++k) {
            dono[k] = pilha.isEmpty() ? -1 : pilha.last();
            if (eh(k, Tk::Abre)) {
                pilha.append(k);
                if (eh(k - 1, Tk::Nome) && !antesDeValor.contains(t[k - 1].texto) &&
                    !tipos().contains(t[k - 1].texto)) {
                    if (FuncaoPermitidaLeitura(t[k - 1].texto, engine)) funcao[k] = t[k - 1].texto;
                    else colunas[k] = true;
                } else if (eh(k - 1, Tk::NomeAspas)) {
                    colunas[k] = true;
                }
            } else if (eh(k, Tk::Fecha) && !pilha.isEmpty()) {
                par[pilha.last()] = k;
                par[k] = pilha.takeLast();
                dono[k] = pilha.isEmpty() ? -1 : pilha.last();
            }
        }
    }
    auto alias = [&](int k) {
        if (!nomeEm(k) || eh(k - 1, Tk::Ponto)) return false;
        if (palavra(k - 1, "AS")) return true;
        if (eh(k - 1, Tk::Nome)) return !antesDeValor.contains(t[k - 1].texto);
        return eh(k - 1, Tk::NomeAspas) || eh(k - 1, Tk::Fecha) || eh(k - 1, Tk::Texto) || eh(k - 1, Tk::Numero) ||
               eh(k - 1, Tk::Param);
    };
    QSet<QString> blobs;
    QHash<QString, bool> doCatalogo;
    auto ehBlob = [&](int k) {
        const QString &c = t[k].texto;
        if (blobs.contains(c)) return true;
        auto it = doCatalogo.find(c);
        if (it == doCatalogo.end()) it = doCatalogo.insert(c, banco.blob(c));
        return *it;
    };
    // A value of a BLOB column (or of a name given to one) at k.
    auto referencia = [&](int k) {
        if (!nomeEm(k) || eh(k + 1, Tk::Abre) || eh(k + 1, Tk::Ponto) || alias(k)) return false;
        if (dono[k] >= 0 && colunas[dono[k]]) return false;
        return ehBlob(k);
    };
    // Whether the bracket at k measures or converts what it holds.
    auto medido = [&](int k, int ate) {
        for (int d = dono[k]; d >= 0 && d != ate; d = dono[d])
            if (medemBlob().contains(funcao[d])) return true;
        return false;
    };
    bool uniao = false, todas = false;
    for (int k = 0; k < n; ++k) {
        uniao = uniao || palavra(k, "UNION");
        todas = todas || (eh(k, Tk::Outro) && t[k].escrito == QLatin1String("*") &&
                          (eh(k - 1, Tk::Ponto) || eh(k - 1, Tk::Virgula) || palavra(k - 1, "SELECT") ||
                           palavra(k - 1, "DISTINCT")));
    }
    // Names given to BLOB values, until no new one comes.
    for (bool mudou = true; mudou;) {
        mudou = false;
        bool algum = todas;
        for (int k = 0; k < n; ++k) {
            algum = algum || (referencia(k) && !medido(k, -1));
            if (!alias(k) || (dono[k] >= 0 && colunas[dono[k]]) || blobs.contains(t[k].texto)) continue;
            // The item the alias names: back to its list's "," or start.
            int i = palavra(k - 1, "AS") ? k - 2 : k - 1;
            for (; i >= 0 && !eh(i, Tk::Virgula) && i != dono[k]; --i) {
                if (eh(i, Tk::Fecha) && par[i] >= 0) i = par[i];
                else if (eh(i, Tk::Nome) && antesDeValor.contains(t[i].texto)) break;
            }
            for (int j = i + 1; j < k; ++j) {
                if (referencia(j) && !medido(j, dono[k])) {
                    blobs.insert(t[k].texto);
                    mudou = true;
                    break;
                }
            }
        }
        // The names a list gives to the columns of what may hold a BLOB value.
        if (algum)
            for (int k = 0; k < n; ++k)
                if (nomeEm(k) && dono[k] >= 0 && colunas[dono[k]] && !blobs.contains(t[k].texto)) {
                    blobs.insert(t[k].texto);
                    mudou = true;
                }
    }

    // The value from s to e (a name, or a bracket that holds one) is taken
    // as it is; else the refusal.
    std::function<QString(int, int, const QString &)> operando = [&](int s, int e, const QString &oque) -> QString {
        if (barra(s - 1) || barra(e + 1)) return msgBlob(oque, QStringLiteral("com o operador ||"));
        const int d = dono[s];
        if (d >= 0 && !funcao[d].isEmpty()) {
            if (medemBlob().contains(funcao[d])) return QString();
            return msgBlob(oque, QStringLiteral("na função %1").arg(t[d - 1].escrito));
        }
        if (palavra(s - 1, "THEN") || palavra(s - 1, "ELSE")) return msgBlob(oque, QStringLiteral("em um CASE"));
        if (uniao) return msgBlob(oque, QStringLiteral("em uma união (UNION)"));
        if (d >= 0 && !colunas[d] && par[d] > d) return operando(d, par[d], oque);
        return QString();
    };
    for (int k = 0; k < n; ++k) {
        const bool estrela = uniao && eh(k, Tk::Outro) && t[k].escrito == QLatin1String("*") &&
                             (eh(k - 1, Tk::Ponto) || eh(k - 1, Tk::Virgula) || palavra(k - 1, "SELECT") ||
                              palavra(k - 1, "DISTINCT"));
        if (!estrela && !referencia(k)) continue;
        int s = k;
        while (eh(s - 1, Tk::Ponto) && nomeEm(s - 2)) s -= 2;
        QString oque;
        for (int i = s; i <= k; ++i) oque += t[i].escrito;
        const QString m = operando(s, k, oque);
        if (!m.isEmpty()) return m;
    }
    return QString();
}

} // namespace
