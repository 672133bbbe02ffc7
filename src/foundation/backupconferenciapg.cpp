/*
 * Vets a PostgreSQL dump archive before it is restored, and prepares a role without server-file
 * rights for the restore to run under. ConfereArquivoPg first builds the program's schema with
 * EsquemaPg. It then runs the restore tool with --list through LeituraPg, and TConferePg::Lista
 * accepts only entries of the program's own tables and sequences. A second run on just those
 * entries feeds every printed line to TConferePg::Linha, which splits the output into statements
 * and matches each against the fixed forms TLeitor reads. PreparaPapelRestauracao hands the tables
 * to a per-database role under an advisory lock, and DevolvePapelRestauracao gives them back and
 * releases that lock.
 */
#include "backupconferenciapg.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/excecao.h"
#include "foundation/support/segredos.h"
#include "foundation/support/tarefa.h"
#include "backupdados.h"
#include "dmtemplateconexao.h"
#include "logerro.h"
#include "rotinasprograma.h"
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryFile>
#include "foundation/support/prompt.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <libpq-fe.h>
#include <QSqlDriver>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <vector>

namespace BackupInterno {

namespace {

// The entry kinds the program's own dump writes.
const char *const kAceitos[] = {"TABLE DATA", "TABLE",         "SEQUENCE SET", "SEQUENCE OWNED BY", "SEQUENCE",
                                "FK CONSTRAINT", "CONSTRAINT", "DEFAULT",      "INDEX"};

// Three spellings of one archive entry kind: desc as the archive lists it, then the noun with and
// without its article, for the user's messages.
struct TTipo {
    const char *desc;
    const char *comArtigo;
    const char *nome;
};
// comArtigo and nomeTipo search this table front to back; a kind not listed here reaches the
// messages through their fallbacks instead.
const TTipo kTipos[] = {
    {"TABLE DATA", "os dados da tabela", "dados da tabela"},
    {"TABLE", "a tabela", "tabela"},
    {"SEQUENCE SET", "o valor da sequência", "valor da sequência"},
    {"SEQUENCE OWNED BY", "a posse da sequência", "posse da sequência"},
    {"SEQUENCE", "a sequência", "sequência"},
    {"FK CONSTRAINT", "a chave estrangeira", "chave estrangeira"},
    {"CONSTRAINT", "a restrição", "restrição"},
    {"DEFAULT", "o valor padrão", "valor padrão"},
    {"INDEX", "o índice", "índice"},
    {"FUNCTION", "a função", "função"},
    {"PROCEDURE", "o procedimento", "procedimento"},
    {"AGGREGATE", "a função de agregação", "função de agregação"},
    {"TRIGGER", "o gatilho", "gatilho"},
    {"EVENT TRIGGER", "o gatilho de evento", "gatilho de evento"},
    {"RULE", "a regra", "regra"},
    {"VIEW", "a visão", "visão"},
    {"MATERIALIZED VIEW", "a visão materializada", "visão materializada"},
    {"EXTENSION", "a extensão", "extensão"},
    {"POLICY", "a política de acesso", "política de acesso"},
    {"ROW SECURITY", "a segurança de linhas", "segurança de linhas"},
    {"SCHEMA", "o esquema", "esquema"},
    {"TYPE", "o tipo", "tipo"},
    {"DOMAIN", "o domínio", "domínio"},
    {"COMMENT", "o comentário", "comentário"},
    {"BLOB", "o objeto grande", "objeto grande"},
    {"LARGE OBJECT", "o objeto grande", "objeto grande"},
    {"FOREIGN TABLE", "a tabela externa", "tabela externa"},
    {"SERVER", "o servidor externo", "servidor externo"},
    {"CAST", "a conversão de tipo", "conversão de tipo"},
    {"OPERATOR", "o operador", "operador"},
    {"PUBLICATION", "a publicação", "publicação"},
    {"SUBSCRIPTION", "a assinatura", "assinatura"},
};

// Article form for itemAlheio. An unknown kind, such as the "?" that Lista passes for an
// unreadable line, becomes "o item do tipo ?".
QString comArtigo(const QString &desc) {
    for (const TTipo &t : kTipos)
        if (desc == QLatin1String(t.desc)) return QString::fromUtf8(t.comArtigo);
    return QStringLiteral("o item do tipo ") + desc;
}
// Bare noun for instrucao's message; an unknown kind comes back as given.
QString nomeTipo(const QString &desc) {
    for (const TTipo &t : kTipos)
        if (desc == QLatin1String(t.desc)) return QString::fromUtf8(t.nome);
    return desc;
}

// A name from the archive as the user reads it: printable, short.
QString legivel(const QString &s) {
    QString r;
    for (QChar c : s)
        if (c.isPrint()) r += c;
    // Non-printable characters are dropped first, then runs of blanks collapse. A name of 100
    // printable characters is cut to its first 80 plus an ellipsis, so a long entry name cannot
    // swell the message.
    r = r.simplified();
    return r.size() > 80 ? r.left(80) + QStringLiteral("…") : r;
}

// The refusal text for any entry or header outside the program's schema; the name goes through
// legivel before it is shown.
QString itemAlheio(const QString &desc, const QString &nome) {
    return QStringLiteral("O backup contém %1 \"%2\", que não faz parte do banco de dados do programa.")
        .arg(comArtigo(desc), legivel(nome));
}

// ---- the statements' words ----

struct TPalavra {
    // Nome holds a bare word lower-cased, NomeAspas a double-quoted name as written, Texto a
    // single-quoted string without its quotes, Numero digits and dots, and Sinal one accepted
    // punctuation mark.
    enum Tipo { Nome, NomeAspas, Texto, Numero, Sinal } tipo;
    QString t;
};

// The statement's words, or nothing where it holds what no statement of the
// program's dump holds: a comment, a dollar quote, a string with escapes or
// across lines, an operator.
std::optional<std::vector<TPalavra>> palavras(const QString &s) {
    // Scans left to right, skipping blanks. For example, "SET lock_timeout = 0;" yields Nome set,
    // Nome lock_timeout, Sinal =, Numero 0 and Sinal ;. Any character outside the cases below
    // returns nullopt at once, so instrucao refuses the whole statement.
    std::vector<TPalavra> r;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
            // E'', U&'', B'', X'' or a name with '$'.
            if (j < n && (s[j] == u'\'' || s[j] == u'$' || s[j] == u'"')) return std::nullopt;
            // Lower-cased so that TLeitor::chave can compare keywords with lower-case literals,
            // whatever case the dump used.
            r.push_back({TPalavra::Nome, s.mid(i, j - i).toLower()});
            i = j;
        } else if (c == u'"' || c == u'\'') {
            QString v;
            qsizetype j = i + 1;
            for (;; ++j) {
                // Reaching a newline or the text's end before the closing quote rejects the
                // statement, so every accepted string stays on one line.
                if (j >= n || s[j] == u'\n') return std::nullopt;
                if (s[j] == c) {
                    // A doubled quote is one literal quote inside the token: 'it''s' gives Texto
                    // it's, and the scan goes on past both quotes.
                    if (j + 1 < n && s[j + 1] == c) { v += c; ++j; continue; }
                    break;
                }
                v += s[j];
            }
            // An empty quoted name "" is rejected, while an empty string '' is kept, because
            // default_tablespace needs it.
            if (c == u'"' && v.isEmpty()) return std::nullopt;
            r.push_back({c == u'"' ? TPalavra::NomeAspas : TPalavra::Texto, v});
            i = j + 1;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.')) ++j;
            // Kept as written, so 15.2.3 is one Numero; TLeitor only checks that a number stands
            // there.
            r.push_back({TPalavra::Numero, s.mid(i, j - i)});
            i = j;
        } else if (c == u':' && i + 1 < n && s[i + 1] == u':') {
            r.push_back({TPalavra::Sinal, QStringLiteral("::")});
            i += 2;
        } else if (QStringLiteral("(),.;=").contains(c) || (c == u'-' && !(i + 1 < n && s[i + 1] == u'-'))) {
            r.push_back({TPalavra::Sinal, QString(c)});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return r;
}

// Reads one statement's words against the forms the program's dump writes.
class TLeitor {
public:
    // Holds a cursor into one statement's words. Each matcher advances only when it succeeds, but
    // nome, qualificado and colunas may consume part of the input before failing. For that reason
    // instrucao gives every alternative form a fresh reader through tenta.
    TLeitor(const std::vector<TPalavra> &p, const TEsquemaPg &e) : m_p(p), m_e(e) {}

    // True only on a ';' that is the statement's last word, so any words after the semicolon make
    // the form fail.
    bool fim() { return sinal(";") && m_i == m_p.size(); }
    bool chave(const char *k) {
        if (m_i < m_p.size() && m_p[m_i].tipo == TPalavra::Nome && m_p[m_i].t == QLatin1String(k)) { ++m_i; return true; }
        return false;
    }
    // All-or-nothing: on a missed keyword the cursor returns to where the sequence started, so
    // "set null" failing after "set" still leaves "set default" to be tried.
    bool chaves(std::initializer_list<const char *> ks) {
        const size_t antes = m_i;
        for (const char *k : ks)
            if (!chave(k)) { m_i = antes; return false; }
        return true;
    }
    bool sinal(const char *s) {
        if (m_i < m_p.size() && m_p[m_i].tipo == TPalavra::Sinal && m_p[m_i].t == QLatin1String(s)) { ++m_i; return true; }
        return false;
    }
    // Takes either kind of name. A quoted one keeps its case, so it must match the schema's
    // lower-case names exactly.
    bool nome(QString &n) {
        if (m_i < m_p.size() && (m_p[m_i].tipo == TPalavra::Nome || m_p[m_i].tipo == TPalavra::NomeAspas)) {
            n = m_p[m_i++].t;
            return true;
        }
        return false;
    }
    bool numero() {
        // The leading '-' is optional, so both 1 and -1 count as numbers.
        sinal("-");
        if (m_i < m_p.size() && m_p[m_i].tipo == TPalavra::Numero) { ++m_i; return true; }
        return false;
    }
    bool texto(QString &v) {
        if (m_i < m_p.size() && m_p[m_i].tipo == TPalavra::Texto) { v = m_p[m_i++].t; return true; }
        return false;
    }
    // schema.name in the program's schema.
    bool qualificado(QString &n) {
        QString s;
        // Accepts only a two-part name whose first part is the current schema, for example
        // public.notas when esquema is public.
        return nome(s) && s == m_e.esquema && sinal(".") && nome(n);
    }
    // A table counts only if the schema knows its columns; coluna further demands that the column
    // belongs to table t.
    bool tabela(QString &t) { return qualificado(t) && m_e.colunas.contains(t); }
    bool coluna(const QString &t, QString &c) { return nome(c) && m_e.colunas.value(t).contains(c); }
    // A parenthesized, comma-separated column list of table t. With ordem set, as in index
    // definitions, each column may carry ASC or DESC and NULLS FIRST or LAST.
    bool colunas(const QString &t, bool ordem = false) {
        if (!sinal("(")) return false;
        do {
            QString c;
            if (!coluna(t, c)) return false;
            if (ordem) {
                if (!chave("asc")) chave("desc");
                // NULLS without FIRST or LAST after it fails the whole list.
                if (chave("nulls") && !chave("first") && !chave("last")) return false;
            }
        } while (sinal(","));
        return sinal(")");
    }
    // 'schema.sequence' as nextval and setval name it.
    bool sequenciaTexto() {
        QString v;
        if (!texto(v)) return false;
        // For 'public.notas_id_seq' the parts are public and notas_id_seq. Each part must be a
        // plain lower-case identifier, a two-part name must start with the program's schema, and
        // the last part must be a known sequence; three parts fail.
        const QStringList partes = v.split(u'.');
        static const QRegularExpression simples(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        for (const QString &p : partes)
            if (!simples.match(p).hasMatch()) return false;
        if (partes.size() == 2 && partes[0] != m_e.esquema) return false;
        return partes.size() <= 2 && m_e.sequencias.contains(partes.last());
    }
    bool parenteses(const std::function<bool()> &dentro) {
        if (sinal("(")) return dentro() && sinal(")");
        return dentro();
    }
    // The built-in types the program's columns have.
    bool tipo() {
        // Optional size: no '(' means no size, otherwise at most maximo numbers. So numeric(15,2)
        // passes and numeric(1,2,3) fails on its third number.
        const auto tamanho = [&](int maximo) {
            if (!sinal("(")) return true;
            int k = 0;
            do {
                if (!numero() || ++k > maximo) return false;
            } while (sinal(","));
            return sinal(")");
        };
        // The time-zone phrase is optional and either form passes, so fuso always returns true.
        const auto fuso = [&] {
            if (!chaves({"without", "time", "zone"})) chaves({"with", "time", "zone"});
            return true;
        };
        // Single-word types take no size; the multi-word and sized types follow.
        for (const char *t : {"integer", "smallint", "bigint", "text", "bytea", "date", "boolean", "real", "bpchar"})
            if (chave(t)) return true;
        if (chaves({"double", "precision"})) return true;
        if (chave("numeric")) return tamanho(2);
        if (chave("character")) {
            chave("varying");
            return tamanho(1);
        }
        // timestamp(3) with time zone and time without time zone both pass: a precision of at most
        // one number, then an optional zone phrase.
        if (chave("timestamp") || chave("time")) return tamanho(1) && fuso();
        return false;
    }
    // A default the program's schema writes: a constant or the next value of its sequence.
    bool padrao() {
        // Only nextval('schema.seq'::regclass) on a sequence the schema knows passes; any other
        // function call fails.
        if (chave("nextval"))
            return sinal("(") && sequenciaTexto() && sinal("::") && chave("regclass") && sinal(")");
        return constante();
    }
    bool constante() {
        // A constant may be wrapped in parentheses, each level with its own optional cast.
        // ('A'::bpchar) reads '(', then 'A' cast to bpchar, then ')'; ((0))::numeric nests twice
        // before its cast.
        if (sinal("(")) return constante() && sinal(")") && (!sinal("::") || tipo());
        QString v;
        if (chave("null") || chave("true") || chave("false")) return true;
        if (!numero() && !texto(v)) return false;
        return !sinal("::") || tipo();
    }
    // The referential actions an ON DELETE or ON UPDATE clause may name.
    bool acaoFk() {
        return chaves({"no", "action"}) || chave("restrict") || chave("cascade") || chaves({"set", "null"}) ||
               chaves({"set", "default"});
    }

private:
    const std::vector<TPalavra> &m_p;
    const TEsquemaPg &m_e;
    size_t m_i = 0;
};

// SET statements of a dump's preamble. Each is accepted only with the value, or kind of value,
// listed for its setting, and any other setting name is refused.
bool ajuste(TLeitor &l) {
    QString nome, valor;
    if (!l.chave("set") || !l.nome(nome) || !l.sinal("=")) return false;
    const auto palavra = [&](const char *v) { return l.chave(v) && l.fim(); };
    // Timeout settings take any number, such as 0.
    if (nome == QLatin1String("statement_timeout") || nome == QLatin1String("lock_timeout") ||
        nome == QLatin1String("idle_in_transaction_session_timeout") || nome == QLatin1String("transaction_timeout"))
        return l.numero() && l.fim();
    if (nome == QLatin1String("client_encoding")) return l.texto(valor) && l.fim();
    if (nome == QLatin1String("standard_conforming_strings")) return palavra("on");
    if (nome == QLatin1String("check_function_bodies") || nome == QLatin1String("default_with_oids"))
        return palavra("false");
    if (nome == QLatin1String("xmloption")) return palavra("content");
    if (nome == QLatin1String("client_min_messages")) return palavra("warning");
    if (nome == QLatin1String("row_security")) return palavra("off");
    if (nome == QLatin1String("default_table_access_method")) return palavra("heap");
    // chave consumes nothing when its word is absent, so lz4 is still tried after pglz is not
    // found.
    if (nome == QLatin1String("default_toast_compression")) return palavra("pglz") || palavra("lz4");
    // The tablespace may only be reset to the empty string, as in SET default_tablespace = '';.
    if (nome == QLatin1String("default_tablespace")) return l.texto(valor) && valor.isEmpty() && l.fim();
    return false;
}

// CREATE SEQUENCE of a known sequence in the program's schema, with an optional AS type, then its
// options in any order and number up to the final ';'.
bool sequencia(TLeitor &l, const TEsquemaPg &e) {
    QString s;
    if (!l.chaves({"create", "sequence"}) || !l.qualificado(s) || !e.sequencias.contains(s)) return false;
    if (l.chave("as") && !l.tipo()) return false;
    for (;;) {
        if (l.fim()) return true;
        const bool ok = (l.chaves({"start", "with"}) && l.numero()) || (l.chaves({"increment", "by"}) && l.numero()) ||
                        l.chaves({"no", "minvalue"}) || l.chaves({"no", "maxvalue"}) || l.chaves({"no", "cycle"}) ||
                        (l.chave("minvalue") && l.numero()) || (l.chave("maxvalue") && l.numero()) ||
                        (l.chave("cache") && l.numero()) || l.chave("cycle");
        if (!ok) return false;
    }
}

// CREATE TABLE of a known table with known columns only. Each column is typed by tipo, may carry a
// DEFAULT that padrao accepts and may end in NOT NULL. Table-level constraints are accepted only
// as ALTER TABLE statements.
bool criaTabela(TLeitor &l) {
    QString t;
    if (!l.chaves({"create", "table"}) || !l.tabela(t) || !l.sinal("(")) return false;
    do {
        QString c;
        if (!l.coluna(t, c) || !l.tipo()) return false;
        if (l.chave("default") && !l.padrao()) return false;
        l.chaves({"not", "null"});
    } while (l.sinal(","));
    return l.sinal(")") && l.fim();
}

// ALTER TABLE ONLY t ...: a key, a foreign key, a column's default.
bool alteraTabela(TLeitor &l) {
    QString t, n, c;
    // Only the ONLY form is read. A column's default must pass padrao, and a primary or unique key
    // must list columns of t.
    if (!l.chaves({"alter", "table", "only"}) || !l.tabela(t)) return false;
    if (l.chaves({"alter", "column"})) return l.coluna(t, c) && l.chaves({"set", "default"}) && l.padrao() && l.fim();
    if (!l.chaves({"add", "constraint"}) || !l.nome(n)) return false;
    if (l.chaves({"primary", "key"}) || l.chave("unique")) return l.colunas(t) && l.fim();
    QString pai;
    // The referenced table must also be one of the program's, and its columns are checked against
    // that table, not against t.
    if (!l.chaves({"foreign", "key"}) || !l.colunas(t) || !l.chave("references") || !l.tabela(pai) || !l.colunas(pai))
        return false;
    // Trailing clauses may repeat and come in any order until the ';'.
    for (;;) {
        if (l.fim()) return true;
        const bool ok = (l.chaves({"on", "delete"}) && l.acaoFk()) || (l.chaves({"on", "update"}) && l.acaoFk()) ||
                        l.chaves({"match", "full"}) || l.chaves({"match", "simple"}) ||
                        l.chaves({"not", "deferrable"}) || l.chave("deferrable") ||
                        l.chaves({"initially", "deferred"}) || l.chaves({"initially", "immediate"});
        if (!ok) return false;
    }
}

// CREATE [UNIQUE] INDEX with any index name, on a known table, btree only, over plain known
// columns with their ordering words.
bool criaIndice(TLeitor &l) {
    QString n, t;
    if (!l.chave("create")) return false;
    l.chave("unique");
    return l.chave("index") && l.nome(n) && l.chave("on") && l.tabela(t) && l.chaves({"using", "btree"}) &&
           l.colunas(t, true) && l.fim();
}

// What --clean runs first: drops of the entries' own objects.
bool limpeza(TLeitor &l, const TEsquemaPg &e) {
    // Each form names only known tables, sequences or columns. The exceptions are index and
    // constraint names, which are not checked against the schema.
    QString t, n;
    if (l.chaves({"drop", "table", "if", "exists"})) return l.tabela(t) && l.fim();
    if (l.chaves({"drop", "sequence", "if", "exists"})) return l.qualificado(n) && e.sequencias.contains(n) && l.fim();
    if (l.chaves({"drop", "index", "if", "exists"})) return l.qualificado(n) && l.fim();
    if (l.chaves({"alter", "table", "if", "exists", "only"}))
        return l.tabela(t) && l.chaves({"drop", "constraint", "if", "exists"}) && l.nome(n) && l.fim();
    if (l.chaves({"alter", "table", "if", "exists"}))
        return l.tabela(t) && l.chaves({"alter", "column"}) && l.coluna(t, n) && l.chaves({"drop", "default"}) &&
               l.fim();
    return false;
}

} // namespace

// Keeps only the first reason, so a later check cannot overwrite it. It always returns false, so
// callers can return its result as their failure.
bool TConferePg::recusa(const QString &motivo) {
    if (m_motivo.isEmpty()) m_motivo = motivo;
    return false;
}

// Reads the archive's --list output. A line such as "215; 1259 16390 TABLE public notas dono"
// splits into its numbers and the rest. ACL entries are skipped; any other entry must be of a kind
// in kAceitos, in the program's schema, and of a known table or sequence. Accepted lines form
// m_lista, tables go to m_tabelas, and data entries are counted per table in m_dados.
bool TConferePg::Lista(const QByteArray &saida) {
    static const QRegularExpression item(QStringLiteral("^(\\d+); (\\d+) (\\d+) (.+)$"));
    bool temTabela = false;
    // Output that is not valid UTF-8 ends the check before any line is read.
    if (!QUtf8StringView(saida).isValidUtf8())
        return recusa(QStringLiteral("O arquivo não é um backup do banco de dados ou está danificado."));
    for (const QByteArray &bruta : saida.split('\n')) {
        const QString linha = QString::fromUtf8(bruta);
        if (linha.trimmed().isEmpty() || linha.startsWith(u';')) continue;
        const QRegularExpressionMatch m = item.match(linha);
        // A line that is neither blank, a ';' comment nor of the listed shape is refused as an
        // item of kind "?".
        if (!m.hasMatch()) return recusa(itemAlheio(QStringLiteral("?"), linha));
        const QString resto = m.captured(4);
        // Grants of an older archive: the restore takes none (--no-privileges), nor does the list.
        if (resto.startsWith(QLatin1String("ACL ")) || resto.startsWith(QLatin1String("DEFAULT ACL "))) continue;
        QString desc;
        // kAceitos lists TABLE DATA before TABLE, the SEQUENCE variants before SEQUENCE, and FK
        // CONSTRAINT before CONSTRAINT. The trailing blank is part of the test, so the longest
        // matching kind is found first.
        for (const char *a : kAceitos)
            if (resto.startsWith(QLatin1String(a) + u' ')) {
                desc = QLatin1String(a);
                break;
            }
        // schema, name, owner: the name in the middle may hold blanks.
        const QString depois = resto.mid(desc.size()).trimmed();
        // For "TABLE DATA public notas dono", depois is "public notas dono": esquema is public,
        // nome is notas, and the owner is dropped. For a constraint, nome is "notas notas_pkey".
        const QString esquema = depois.section(u' ', 0, 0);
        const QString nome = depois.section(u' ', 1, -2);
        // An unknown kind: the leading all-upper-case words made only of letters are taken as the
        // kind. So "FUNCTION public f(integer) dono" gives FUNCTION, and the name f(integer) once
        // the owner and the schema are removed.
        if (desc.isEmpty()) {
            // The kind is as many upper-case words as come before the schema.
            QStringList ps = resto.split(u' ');
            QStringList tipo;
            while (!ps.isEmpty() && ps.first() == ps.first().toUpper() && ps.first() != QLatin1String("-") &&
                   ps.first().contains(QRegularExpression(QStringLiteral("^[A-Z]+$"))))
                tipo << ps.takeFirst();
            // Without the owner at the end and the schema (or "-") in front.
            if (!ps.isEmpty()) ps.removeLast();
            if (!ps.isEmpty()) ps.removeFirst();
            return recusa(itemAlheio(tipo.join(u' '), ps.join(u' ')));
        }
        // Every accepted entry lies in the current schema and has a name.
        if (esquema != m_e.esquema || nome.isEmpty()) return recusa(itemAlheio(desc, esquema + u'.' + nome));
        // The first word is the object itself: the table for data, constraints and defaults, the
        // sequence for the SEQUENCE kinds, and the index's own name for INDEX.
        const QString objeto = nome.section(u' ', 0, 0);
        const bool ehTabela = m_e.colunas.contains(objeto);
        // SEQUENCE kinds need a known sequence, INDEX passes on its schema alone, and every other
        // kind must belong to a known table.
        if (desc.startsWith(QLatin1String("SEQUENCE"))) {
            if (!m_e.sequencias.contains(objeto)) return recusa(itemAlheio(desc, nome));
        } else if (desc != QLatin1String("INDEX") && !ehTabela) {
            return recusa(itemAlheio(desc, nome));
        }
        if (desc == QLatin1String("TABLE")) {
            // Tables the archive will create, compared later with the tables the database already
            // has.
            m_tabelas << objeto;
            temTabela = true;
        }
        // Each data entry raises its table's count; Linha lowers it for each data header, and Fim
        // requires it to end at zero.
        if (desc == QLatin1String("TABLE DATA")) ++m_dados[objeto];
        // Kept as raw bytes, because this is the list the second run is told to use, so only
        // checked entries are restored.
        m_lista += bruta + '\n';
    }
    // An archive with none of the program's tables is refused, even if every entry passed.
    if (!temTabela)
        return recusa(QStringLiteral("O arquivo escolhido não é um backup do banco de dados do programa: não contém "
                                     "nenhuma de suas tabelas."));
    return true;
}

// Checks one complete statement ending in ';'. A statement that fails to tokenize or matches no
// form is refused. The message names the entry whose header came last, or says the statement
// stands outside any entry.
bool TConferePg::instrucao(const QString &texto) {
    const auto alheia = [&] {
        return recusa(m_nome.isEmpty()
                          ? QStringLiteral("O backup contém uma instrução que não faz parte do banco de dados do "
                                           "programa, fora de seus itens.")
                          : QStringLiteral("O backup contém uma instrução que não faz parte do banco de dados do "
                                           "programa, no item \"%1\" (%2).")
                                .arg(legivel(m_nome), nomeTipo(m_tipo)));
    };
    const auto ps = palavras(texto);
    if (!ps) return alheia();
    // The data header's mark is used only once. Only the statement right after it may be a COPY,
    // and only of the table that header named, with known columns, FROM stdin.
    const bool dados = m_cabecalhoDados;
    m_cabecalhoDados = false;
    const auto tenta = [&](const std::function<bool(TLeitor &)> &forma) {
        TLeitor l(*ps, m_e);
        return forma(l);
    };
    // The rows of a data entry: COPY from the archive, right below its header.
    if (dados && tenta([&](TLeitor &l) {
            QString t;
            return l.chave("copy") && l.tabela(t) && t == m_nome && l.colunas(t) && l.chaves({"from", "stdin"}) &&
                   l.fim();
        })) {
        // From here on, Linha passes lines through unread until the end-of-data line.
        m_copia = true;
        return true;
    }
    // Each alternative gets its own reader, and the first one that reads the whole statement
    // accepts it.
    const bool ok =
        tenta(ajuste) || tenta([](TLeitor &l) { return l.chave("begin") && l.fim(); }) ||
        tenta([](TLeitor &l) { return l.chave("commit") && l.fim(); }) ||
        tenta([](TLeitor &l) {
            // Only the search_path reset is accepted, with an empty path and false as the third
            // argument.
            QString a, b;
            return l.chave("select") && l.nome(a) && a == QLatin1String("pg_catalog") && l.sinal(".") &&
                   l.chave("set_config") && l.sinal("(") && l.texto(a) && a == QLatin1String("search_path") &&
                   l.sinal(",") && l.texto(b) && b.isEmpty() && l.sinal(",") && l.chave("false") && l.sinal(")") &&
                   l.fim();
        }) ||
        tenta([](TLeitor &l) {
            // setval of a known sequence, with a number and then true or false.
            QString a;
            return l.chave("select") && l.nome(a) && a == QLatin1String("pg_catalog") && l.sinal(".") &&
                   l.chave("setval") && l.sinal("(") && l.sequenciaTexto() && l.sinal(",") && l.numero() &&
                   l.sinal(",") && (l.chave("true") || l.chave("false")) && l.sinal(")") && l.fim();
        }) ||
        tenta([&](TLeitor &l) { return limpeza(l, m_e); }) || tenta([&](TLeitor &l) { return sequencia(l, m_e); }) ||
        tenta([&](TLeitor &l) {
            // ALTER SEQUENCE ... OWNED BY must name a known column of a known table.
            QString s, t, c;
            return l.chaves({"alter", "sequence"}) && l.qualificado(s) && m_e.sequencias.contains(s) &&
                   l.chaves({"owned", "by"}) && l.qualificado(t) && m_e.colunas.contains(t) && l.sinal(".") &&
                   l.coluna(t, c) && l.fim();
        }) ||
        tenta(criaTabela) || tenta(alteraTabela) || tenta(criaIndice);
    // alheia records the reason and returns false.
    return ok || alheia();
}

// Takes one output line of the second run. Once any reason is recorded it returns false, so
// LeituraPg stops the process. Lines gather in m_aberta until an unquoted ';' ends a statement.
bool TConferePg::Linha(const QByteArray &bruta) {
    if (!m_motivo.isEmpty()) return false;
    // Inside COPY rows only the end marker is looked for; the rows themselves are not checked.
    if (m_copia) {
        if (bruta == "\\.") m_copia = false;
        return true;
    }
    // Bytes no dump writes outside its rows: a damaged archive.
    if (!QUtf8StringView(bruta).isValidUtf8() ||
        std::any_of(bruta.begin(), bruta.end(), [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\r'; }))
        return recusa(QStringLiteral("O arquivo não é um backup do banco de dados ou está danificado."));
    // Decoded only after the byte checks above, so the conversion never meets invalid UTF-8.
    const QString linha = QString::fromUtf8(bruta);
    // Blank lines, comments and the restrict meta-commands are skipped only between statements;
    // inside an open statement they become part of its text.
    if (m_aberta.isEmpty()) {
        if (linha.trimmed().isEmpty()) return true;
        if (linha.startsWith(QLatin1String("--"))) {
            // pg_restore's header of each entry it prints.
            static const QRegularExpression cabecalho(
                QStringLiteral("^-- (Data for )?Name: (.*); Type: (.*); Schema: (.*); Owner: (.*)$"));
            const QRegularExpressionMatch m = cabecalho.match(linha);
            if (m.hasMatch()) {
                // A header sets the entry that refusals name, and marks whether the next statement
                // may be a COPY.
                m_nome = m.captured(2);
                m_tipo = m.captured(3);
                // Refused here: a Data for header of any kind other than TABLE DATA, a TABLE DATA
                // header without that prefix, and a data header beyond the listed count. For a
                // table listed once, a second header takes the count from 0 to -1; an unlisted
                // table goes to -1 on its first.
                m_cabecalhoDados = !m.captured(1).isEmpty();
                // Rows come only below their own entry's data header, one per entry.
                if (m_cabecalhoDados != (m_tipo == QLatin1String("TABLE DATA")) ||
                    (m_cabecalhoDados && --m_dados[m_nome] < 0))
                    return recusa(itemAlheio(m_tipo, m_nome));
            }
            return true;
        }
        static const QRegularExpression restrito(QStringLiteral("^\\\\(un)?restrict [A-Za-z0-9]+$"));
        if (restrito.match(linha).hasMatch()) return true;
    }
    // A statement over one MiB of text is refused: "$" fails to tokenize, so instrucao reports a
    // foreign statement. LeituraPg relies on this when it passes on a 4 MiB partial line.
    if (m_aberta.size() + linha.size() > 1024 * 1024) return instrucao(QStringLiteral("$"));
    // Up to the ';' outside quotes; nothing may follow it on its line.
    for (qsizetype i = 0; i < linha.size(); ++i) {
        const QChar c = linha[i];
        // Characters inside a quote are skipped until the same quote character comes back. A
        // doubled quote closes and reopens the quote, so the state still ends correctly.
        if (!m_aspas.isNull()) {
            if (c == m_aspas) m_aspas = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            m_aspas = c;
        } else if (c == u';') {
            // The statement is the text already open plus this line, up to and including the ';'.
            const QString texto = m_aberta + linha.left(i + 1);
            m_aberta.clear();
            // Anything but blanks after the ';' makes the text end in " $". That cannot tokenize,
            // so the statement is refused.
            if (!linha.mid(i + 1).trimmed().isEmpty()) return instrucao(texto + QStringLiteral(" $"));
            return instrucao(texto);
        }
    }
    // A quote open at the line's end: a text across lines, which the program's dump never writes.
    if (!m_aspas.isNull()) return instrucao(QStringLiteral("$"));
    // The newline is kept. palavras treats it as a blank between words but refuses it inside a
    // quote.
    m_aberta += linha + u'\n';
    return true;
}

// Called after the second run. Still being inside COPY, or holding an unfinished statement, means
// the output was cut. A nonzero count means a listed data entry never printed its rows.
bool TConferePg::Fim() {
    if (!m_motivo.isEmpty()) return false;
    if (m_copia || !m_aberta.trimmed().isEmpty())
        return recusa(QStringLiteral("O arquivo não é um backup do banco de dados ou está danificado."));
    for (auto it = m_dados.cbegin(); it != m_dados.cend(); ++it)
        if (it.value() != 0) return recusa(itemAlheio(QStringLiteral("TABLE DATA"), it.key()));
    return true;
}

// Builds what TLeitor checks against: the current schema, each dictionary table with its
// lower-cased fields, and the known sequences.
TEsquemaPg EsquemaPg(TConexao &db, const TDicionarioClass *dic) {
    TEsquemaPg e;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT current_schema()"));
    q.Open();
    e.esquema = q.Field(0).toString();
    q.Close();
    // Without a dictionary only the schema is set, so Lista finds no known table and refuses every
    // archive.
    if (!dic) return e;
    for (int i = 0; i < dic->GetQtTabelas(); ++i) {
        const TTabelas t = dic->GetpFTabela(i);
        QSet<QString> &cs = e.colunas[t.NomeTabela.toLower()];
        for (const TCampos &c : t.Campos) cs.insert(c.NomeCampo.toLower());
    }
    // Sequences come both from the dictionary and from every sequence now present in the schema.
    for (int i = 0; i < dic->GetQtSequence(); ++i) e.sequencias.insert(dic->GetpFSequence(i).NomeSequence.toLower());
    q.SetText(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                             "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'S'"));
    q.Open();
    for (; !q.Eof(); q.Next()) e.sequencias.insert(q.Field(0).toString());
    q.Close();
    // Columns a database of an older version, or the user's additional
    // fields, put in the program's tables.
    q.SetText(QStringLiteral("SELECT c.relname, a.attname FROM pg_catalog.pg_class c "
                             "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                             "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY 1"));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QString t = q.Field(0).toString();
        // Catalog columns are added only to tables the dictionary names. Each such table is
        // recorded once in existentes, even with no columns, because the LEFT JOIN still yields
        // its row with a null column name.
        if (!e.colunas.contains(t)) continue;
        if (!e.existentes.contains(t)) e.existentes << t;
        if (!q.Field(1).isNull()) e.colunas[t].insert(q.Field(1).toString());
    }
    return e;
}

// Runs the restore tool with args and hands each stdout line, without its newline, to linha; a
// false return there kills the process. emDados tells whether the consumer is inside COPY rows.
// Error output or the start failure goes to texto. The result is true only when nothing stopped
// the tool and it exited with code 0.
bool LeituraPg(const QStringList &args, TCancelamento *cancelamento,
               const std::function<bool(const QByteArray &)> &linha, const std::function<bool()> &emDados,
               QString *texto) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL would override LC_MESSAGES; with LC_MESSAGES set to C, the tool's messages come
    // untranslated.
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    // Runs in the child before exec. The child is killed when its parent dies; if the parent had
    // already died before prctl ran, getppid no longer matches and the child exits at once.
    const pid_t pai = ::getpid();
    p.setChildProcessModifier([pai] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != pai) ::_exit(127);
    });
    // resto holds the bytes after the last newline. cortada marks that the current line lost its
    // start while inside COPY rows.
    QByteArray resto, erros;
    bool parado = false, cortada = false;
    const auto le = [&] {
        resto += p.readAllStandardOutput();
        for (;;) {
            const qsizetype fim = resto.indexOf('\n');
            if (fim < 0) break;
            // A cut line is replaced by a one-byte placeholder that can never equal the
            // end-of-data marker, so a long row never ends the rows by mistake.
            const QByteArray l = cortada ? QByteArray("\x01") : resto.left(fim);
            resto.remove(0, fim + 1);
            cortada = false;
            if (!parado && !linha(l)) {
                parado = true;
                p.kill();
            }
        }
        // A row is not kept whole: only whether it is the end of the rows.
        if (!parado && emDados() && resto.size() > 2) {
            // Inside rows, a partial line of three or more bytes cannot be the two-byte end
            // marker. Its bytes are dropped, so memory stays small however long the row is.
            resto.clear();
            cortada = true;
        } else if (!parado && resto.size() > 4 * 1024 * 1024 && !linha(QByteArray(4 * 1024 * 1024, ' ') + '$')) {
            parado = true;
            p.kill();
        }
        erros += p.readAllStandardError();
        // Only the first 8192 bytes of error output are kept.
        if (erros.size() > 8192) erros = erros.left(8192);
    };
    QObject::connect(&p, &QProcess::readyReadStandardOutput, le);
    QObject::connect(&p, &QProcess::readyReadStandardError, le);
    bool cancelado = false;
    QTimer vigia;
    // Polls the cancellation every 100 ms while the loop below pumps events, and kills the process
    // only once.
    QObject::connect(&vigia, &QTimer::timeout, &p, [&] {
        if (!cancelado && cancelamento && cancelamento->Cancelado()) {
            cancelado = true;
            p.kill();
        }
    });
    p.start(TVulXMLBackup::ProgramaPostgres(1), args);
    vigia.start(100);
    while (p.state() != QProcess::NotRunning) ProcessaEventos(true);
    // A last read picks up output that arrived together with the exit.
    vigia.stop();
    le();
    // Cancellation wins over every other outcome, even a finished run.
    if (cancelado) throw ETarefaCancelada();
    // A final line with no newline is still checked.
    if (!parado && !resto.isEmpty() && !linha(resto)) parado = true;
    *texto = p.error() == QProcess::FailedToStart ? p.errorString() : QString::fromUtf8(erros).trimmed();
    return !parado && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returns 1 when the archive passed and may be restored. Returns 0, with erro set, when it was
// refused or unreadable, and -1 when the user declined a restore that would leave tables
// untouched. On 1, lista holds the checked entry list and esquema the schema it was checked
// against.
int ConfereArquivoPg(TConexao &db, const TDicionarioClass *dic, TCancelamento *cancelamento, const QString &arquivo,
                     const QStringList &opcoes, TEsquemaPg &esquema, QByteArray &lista, QString *erro, QString *motor) {
    const QString danificado =
        QStringLiteral("O arquivo não é um backup do banco de dados ou está danificado.");
    esquema = EsquemaPg(db, dic);
    TConferePg conf(esquema);
    QByteArray itens;
    bool grande = false;
    // The list is capped: once it passes 16 MiB the consumer returns false and the process is
    // killed.
    const bool listou = LeituraPg({QStringLiteral("--list"), arquivo}, cancelamento,
                                  [&](const QByteArray &l) {
                                      itens += l + '\n';
                                      grande = itens.size() > 16 * 1024 * 1024;
                                      return !grande;
                                  },
                                  [] { return false; }, motor);
    // A failed run or an oversized list is reported as a damaged file.
    if (!listou || grande) {
        *erro = danificado;
        return 0;
    }
    if (!conf.Lista(itens)) {
        *erro = conf.Motivo();
        return 0;
    }
    lista = conf.ListaConferida();
    // The checked list goes through a temporary file, because the tool takes --use-list as a path.
    QTemporaryFile arquivoLista;
    if (!arquivoLista.open() || arquivoLista.write(lista) != lista.size() || !arquivoLista.flush()) {
        *erro = arquivoLista.errorString();
        return 0;
    }
    // Second run: the caller's options plus the checked list, printing the statements to stdout
    // for Linha.
    const bool leu = LeituraPg(opcoes + QStringList{QStringLiteral("--use-list=") + arquivoLista.fileName(),
                                                    QStringLiteral("--file=-"), arquivo},
                               cancelamento, [&](const QByteArray &l) { return conf.Linha(l); },
                               [&] { return conf.EmDados(); }, motor);
    // The checker's reason is read before the run's result. Its refusal kills the process, and
    // would otherwise show only as a damaged file.
    if (!conf.Motivo().isEmpty() || !conf.Fim()) {
        *erro = conf.Motivo();
        return 0;
    }
    if (!leu) {
        *erro = danificado;
        return 0;
    }
    // As an archive of the other engines: one that lacks some of the program's
    // tables leaves them as they are, only on request.
    QStringList faltam;
    // Existing program tables the archive does not create, named through the dictionary when one
    // was given.
    for (const QString &t : esquema.existentes)
        if (!conf.Tabelas().contains(t)) faltam << (dic ? dic->GetNomeTabelaA(t).toUpper() : t);
    if (!faltam.isEmpty()) {
        faltam.sort();
        // Declining here returns -1, and nothing is restored.
        if (!prompt().yesNo(QStringLiteral("O backup não contém as tabelas abaixo, que ficarão como estão no banco de "
                                           "dados:\r\n") +
                                faltam.join(QStringLiteral("\r\n")) +
                                QStringLiteral("\r\nDeseja restaurar o backup mesmo assim?"),
                            QString(), false))
            return -1;
    }
    return 1;
}

namespace {

// Double-quotes an identifier and doubles any inner quotes: a"b becomes "a""b".
QString aspasPg(const QString &nome) { return u'"' + QString(nome).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// One per database, whatever characters its name holds.
QString papelRestauracao(const QString &banco) {
    // A fixed prefix plus the first 20 hex digits of the SHA-1 of the database name. That gives 38
    // characters whatever the name, within the server's identifier length, and the same role on
    // every restore of that database.
    return QStringLiteral("vardo_restauracao_") +
           QString::fromLatin1(QCryptographicHash::hash(banco.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

// First key of the two-key advisory locks; kTravaRestauracao + 1 is the key of the preparation
// lock.
constexpr int kTravaRestauracao = 0x56524452;

// Runs sql without catching anything, so a failure throws to the caller.
void executaPg(TConexao &db, const QString &sql) {
    TQuery q(&db);
    q.SetText(sql);
    q.ExecSQL();
}

// sql in a savepoint: a failure undoes only it; the server's code, 0 when it ran.
int tentaPg(TConexao &db, const QString &sql) {
    // Opened and committed around just this statement, so the caller's transaction continues after
    // a failure.
    try {
        TTransacao t(db);
        executaPg(db, sql);
        t.Commit();
        return 0;
    } catch (const EDatabaseError &e) {
        // An error with no code still reports failure, as -1.
        return e.Code ? e.Code : -1;
    }
}

// Reaches libpq's connection behind the Qt driver. It returns null when the handle is not a
// PostgreSQL one, and the caller then throws.
PGconn *conexaoNativa(TConexao &db) {
    const QVariant h = db.db().driver()->handle();
    if (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0) return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

} // namespace

// Accounts without server-file or server-program rights restore as themselves and get an empty p.
// For the others it takes a session lock per database, then, in one transaction, makes sure the
// role exists with no rights of its own. It gives the role a stored password, lets it connect and
// create in the schema, and hands it the program's tables and sequences. On failure it undoes what
// it can and returns false with erro set.
bool PreparaPapelRestauracao(TConexao &db, const TEsquemaPg &e, TPapelRestauracao &p, int esperaMs, bool *emUso,
                             QString *erro, QString *motor) {
    p = TPapelRestauracao();
    QString papel;
    try {
        TQuery q(&db);
        q.SetText(QStringLiteral(
            "SELECT current_database(), (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) OR "
            "pg_has_role(current_user, 'pg_execute_server_program', 'MEMBER') OR "
            "pg_has_role(current_user, 'pg_write_server_files', 'MEMBER') OR "
            "pg_has_role(current_user, 'pg_read_server_files', 'MEMBER')"));
        q.Open();
        // p stays empty, which DevolvePapelRestauracao treats as nothing to give back.
        if (!q.Field(1).toBool()) return true;
        papel = papelRestauracao(q.Field(0).toString());
        const QString banco = q.Field(0).toString();
        q.Close();
        // Session-level and never waited for: a second restore of the same database gets false at
        // once and stops. The lock stays held until DevolvePapelRestauracao releases it.
        q.SetText(QStringLiteral("SELECT pg_try_advisory_lock(%1, hashtext(:PAPEL))").arg(kTravaRestauracao));
        q.ParamByName(QStringLiteral("PAPEL"), papel);
        q.Open();
        if (!q.Field(0).toBool()) {
            *erro = QStringLiteral("Outra restauração de backup deste banco de dados está em andamento. Aguarde o "
                                   "fim dela e restaure o backup novamente.");
            return false;
        }
        q.Close();
        p.nome = papel;
        p.esquema = e.esquema;
        TTransacao t(db);
        // The tables change hands under the other sessions' locks: waited for as long as the restore would.
        executaPg(db, QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(qMax(1, esperaMs)));
        // The IF NOT EXISTS below speak on every restore but the first.
        executaPg(db, QStringLiteral("SET LOCAL client_min_messages = warning"));
        // Serializes preparations of this database's role across sessions. It waits at most the
        // lock_timeout set above and is released when the transaction ends.
        q.SetText(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(:PAPEL))").arg(kTravaRestauracao + 1));
        q.ParamByName(QStringLiteral("PAPEL"), papel);
        q.Open();
        q.Close();
        TDireitosPapel direitos = DireitosDoPapel(db, papel);
        if (direitos == TDireitosPapel::Ausente) {
            // Creation runs in a savepoint, so a role created meanwhile by another session only
            // yields a code. Any code besides 0 and the two listed here is thrown.
            const int c = tentaPg(db, QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT").arg(aspasPg(papel)));
            if (c != 0 && c != 42710 && c != 23505) throw EDatabaseError(QStringLiteral("CREATE ROLE"), c);
            direitos = DireitosDoPapel(db, papel);
        }
        // A role of that name with rights of its own is no wall.
        if (direitos != TDireitosPapel::Nenhum)
            throw EDatabaseError(QStringLiteral("o papel %1 tem outros direitos").arg(papel));
        // The password store is created if missing, and closed to PUBLIC on every call.
        const QString guarda = EsquemaSenhaLeitura + QStringLiteral(".senha_leitura");
        tentaPg(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + EsquemaSenhaLeitura);
        tentaPg(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (PAPEL VARCHAR(63) NOT NULL PRIMARY KEY, "
                                   "SENHA VARCHAR(200) NOT NULL)").arg(guarda));
        executaPg(db, QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(EsquemaSenhaLeitura));
        executaPg(db, QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(guarda));
        q.SetText(QStringLiteral("SELECT SENHA FROM %1 WHERE PAPEL = :PAPEL").arg(guarda));
        q.ParamByName(QStringLiteral("PAPEL"), papel);
        q.Open();
        // A stored password is reused; a new one is drawn only when none exists.
        p.senha = q.Eof() ? QString() : q.Field(0).toString();
        q.Close();
        if (p.senha.isEmpty()) {
            // 24 random bytes, filled as six 32-bit words, give a 32-character URL-safe base64
            // password with no padding.
            QByteArray bruto(24, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bruto.data()), int(bruto.size() / 4));
            p.senha = QString::fromLatin1(bruto.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            q.SetText(QStringLiteral("INSERT INTO %1 (PAPEL, SENHA) VALUES (:PAPEL, :SENHA)").arg(guarda));
            q.ParamByName(QStringLiteral("PAPEL"), papel);
            q.ParamByName(QStringLiteral("SENHA"), p.senha);
            q.ExecSQL();
        }
        // Registered so that Segredos::Oculta hides it, and its hash below, in logged text such as
        // RegistraTextoPg's.
        Segredos::Registra(p.senha);
        // The same password every time: another program's restore that
        // logs in meanwhile is not shut out. The server gets only its hash.
        PGconn *c = conexaoNativa(db);
        // libpq hashes on the client side; the null algorithm makes it follow the server's
        // password_encryption setting.
        char *hash = c ? PQencryptPasswordConn(c, p.senha.toUtf8().constData(), papel.toUtf8().constData(), nullptr)
                       : nullptr;
        if (!hash) throw EDatabaseError(c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("libpq"));
        const QString h = QString::fromLatin1(hash);
        PQfreemem(hash);
        Segredos::Registra(h);
        // Also reasserts LOGIN and NOINHERIT on a role that already existed.
        executaPg(db, QStringLiteral("ALTER ROLE %1 LOGIN NOINHERIT PASSWORD '%2'").arg(aspasPg(papel), h));
        executaPg(db, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(aspasPg(banco), aspasPg(papel)));
        executaPg(db, QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(aspasPg(e.esquema), aspasPg(papel)));
        // The archive's --clean drops and makes again the program's tables: they must be the role's.
        q.SetText(QStringLiteral("SELECT c.relname, c.relkind FROM pg_catalog.pg_class c "
                                 "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = :ESQUEMA AND c.relkind IN ('r', 'p', 'S') ORDER BY c.relkind DESC"));
        // Ordered by relkind descending, so tables ('r', 'p') come before sequences ('S').
        q.ParamByName(QStringLiteral("ESQUEMA"), e.esquema);
        q.Open();
        QStringList comandos;
        for (; !q.Eof(); q.Next()) {
            const QString nome = q.Field(0).toString();
            const bool seq = q.Field(1).toString() == QLatin1String("S");
            // Only objects the program knows change owner; anything else in the schema keeps its
            // owner.
            if (seq ? !e.sequencias.contains(nome) : !e.colunas.contains(nome)) continue;
            comandos << QStringLiteral("ALTER %1 %2.%3 OWNER TO %4")
                            .arg(seq ? QStringLiteral("SEQUENCE") : QStringLiteral("TABLE"), aspasPg(e.esquema),
                                 aspasPg(nome), aspasPg(papel));
        }
        q.Close();
        for (const QString &sql : comandos)
            if (tentaPg(db, sql) != 0 && !sql.startsWith(QLatin1String("ALTER SEQUENCE"))) executaPg(db, sql);
        t.Commit();
        return true;
    } catch (const Exception &x) {
        *motor = x.Message();
        // motor gets the message and, for a database error, the engine's text after " # ".
        if (const auto *d = dynamic_cast<const EDatabaseError *>(&x); d && !d->TextoMotor.isEmpty())
            *motor += QStringLiteral(" # ") + d->TextoMotor;
        DevolvePapelRestauracao(db, e, p);
        p = TPapelRestauracao();
        // emUso is true when either text mentions a lock timeout, so the caller can tell a busy
        // table apart from other failures.
        const auto *d = dynamic_cast<const EDatabaseError *>(&x);
        *emUso = (x.Message() + (d ? d->TextoMotor : QString())).contains(QLatin1String("lock timeout"));
        *erro = QStringLiteral("O backup não foi restaurado: a conta %1 pode alcançar arquivos e programas do "
                               "servidor, e não foi possível preparar o papel %2, sem esses direitos, com que a "
                               "restauração é feita.")
                    .arg(db.UserName(), papel);
        return false;
    }
}

// Returns the role's tables and sequences to the current account, takes back its CREATE right on
// the schema, and releases the session lock that PreparaPapelRestauracao took. Does nothing for an
// empty p, and swallows every failure.
void DevolvePapelRestauracao(TConexao &db, const TEsquemaPg &e, const TPapelRestauracao &p) {
    if (p.nome.isEmpty()) return;
    try {
        // Tables first: a sequence a column owns goes with its table.
        for (const char *tipo : {"r", "S"}) {
            // Runs once for tables and once for sequences. Partitioned tables match both passes,
            // but after the first pass the role no longer owns them, so the second finds nothing.
            TQuery q(&db);
            q.SetText(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                                     "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                     "JOIN pg_catalog.pg_roles r ON r.oid = c.relowner "
                                     "WHERE n.nspname = :ESQUEMA AND r.rolname = :PAPEL AND c.relkind IN (:TIPO, 'p')"));
            q.ParamByName(QStringLiteral("ESQUEMA"), p.esquema);
            q.ParamByName(QStringLiteral("PAPEL"), p.nome);
            q.ParamByName(QStringLiteral("TIPO"), QString::fromLatin1(tipo));
            q.Open();
            QStringList nomes;
            for (; !q.Eof(); q.Next()) nomes << q.Field(0).toString();
            q.Close();
            const bool seq = *tipo == 'S';
            for (const QString &nome : nomes)
                if (seq ? e.sequencias.contains(nome) : e.colunas.contains(nome))
                    tentaPg(db, QStringLiteral("ALTER %1 %2.%3 OWNER TO CURRENT_USER")
                                    .arg(seq ? QStringLiteral("SEQUENCE") : QStringLiteral("TABLE"),
                                         aspasPg(p.esquema), aspasPg(nome)));
        }
        // CONNECT and USAGE stay granted; only CREATE is taken back.
        tentaPg(db, QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(aspasPg(p.esquema), aspasPg(p.nome)));
        TQuery q(&db);
        // Session-level lock, so it is released on the same connection that took it in
        // PreparaPapelRestauracao.
        q.SetText(QStringLiteral("SELECT pg_advisory_unlock(%1, hashtext(:PAPEL))").arg(kTravaRestauracao));
        q.ParamByName(QStringLiteral("PAPEL"), p.nome);
        q.Open();
    } catch (const Exception &) {
        // The account keeps every right over them; the next restore gives them back.
    }
}

// Writes nothing for blank text. Secrets are hidden before the whitespace collapses and the line
// is cut to 4000 characters.
void RegistraTextoPg(const QString &arquivo, const QString &texto) {
    if (texto.trimmed().isEmpty()) return;
    const QString linha = QStringLiteral("Restauração do backup ") + arquivo + QStringLiteral(": ") +
                          Segredos::Oculta(texto).simplified().left(4000);
    // Goes to the connection module's error log when one exists; otherwise it is appended to the
    // error file with the executable's name and the machine.
    if (TdmTemplateConexao *m = ModuloConexao()) {
        m->GravaLogErroSistema(nullptr, linha);
        return;
    }
    LogErro::AnexaArquivo(LogErro::ArquivoErro(), LogErro::LinhaArquivo(QDateTime::currentDateTime(),
                                                                         RetornaExecutavelSemExtensao(),
                                                                         LogErro::Maquina(), 0, linha));
}

namespace BackupPgTeste {
namespace {
// Process-wide flag, off until SemConferencia sets it; SemConferenciaAtiva reports its value.
bool g_sem = false;
}
void SemConferencia(bool sem) { g_sem = sem; }
bool SemConferenciaAtiva() { return g_sem; }
} // namespace BackupPgTeste

} // namespace BackupInterno
