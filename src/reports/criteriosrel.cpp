/*
 * Turns a report's search criteria into SQL conditions and stores them in the report's XML.
 * GeraCondicoes feeds each criterion to a Montador, which joins conditions with AND or OR, keeps
 * parentheses balanced and binds every value as a numbered parameter. AplicaCondicoes then merges
 * the resulting text into the report's statement. valorTipado converts values by the column's type
 * and throws on bad input; values with $ come from the record parameters. LeCriterios and
 * GravaCriterios map the enums to and from names by their index in two tables.
 */
#include "criteriosrel.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include <QDate>
#include <QDomDocument>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

bool TipoTextoRel(const QString &t) {
    // The type names are compared exactly, case included; a type in none of these three groups is
    // kept as text by valorTipado.
    return t == u"dtString" || t == u"dtChar" || t == u"dtMemo";
}

bool TipoNumericoRel(const QString &t) {
    return t == u"dtInteger" || t == u"dtDouble" || t == u"dtLongint" || t == u"dtSingle" ||
           t == u"dtExtended" || t == u"dtCurrency" || t == u"dtLargeInt";
}

bool TipoDataRel(const QString &t) {
    return t == u"dtDate" || t == u"dtDateTime" || t == u"dtTime";
}

// Splits at commas and blanks outside double quotes, and runs of separators give no empty items.
// Quotes group text and can make an empty item: a, "b c","" gives a, b c and an empty item.
QStringList ItensTextoVirgula(const QString &texto) {
    QStringList itens;
    QString atual;
    bool temItem = false, aspas = false;
    for (const QChar ch : texto) {
        if (aspas) {
            // A closing quote only ends quoting; characters right after it join the same item.
            if (ch == u'"') aspas = false;
            else atual += ch;
        } else if (ch == u'"') {
            aspas = true;
            temItem = true;
        } else if (ch == u',' || ch.isSpace()) {
            if (temItem || !atual.isEmpty()) itens << atual;
            atual.clear();
            temItem = false;
        } else {
            atual += ch;
            temItem = true;
        }
    }
    if (temItem || !atual.isEmpty()) itens << atual;
    return itens;
}

namespace {

QString nomeCampo(const TCriterioRel &c) {
    return c.TabelaAlias.isEmpty() ? c.Campo : c.TabelaAlias + u'.' + c.Campo;
}

[[noreturn]] void valorInvalido(const TCriterioRel &c, const QString &texto) {
    // The message shows the text as it was given, before trimming.
    throw Exception(QStringLiteral("Valor inválido para o campo %1: \"%2\".").arg(c.Campo, texto));
}

// A value typed in the prompt or stored in the report, as the column's type.
QVariant valorTipado(const TCriterioRel &c, const QString &texto) {
    const QString t = texto.trimmed();
    if (TipoNumericoRel(c.TipoDados)) {
        // Whole-number types accept only integer text: "12" gives 12, while "12.5" or "12,5"
        // throws.
        if (c.TipoDados == u"dtInteger" || c.TipoDados == u"dtLongint" || c.TipoDados == u"dtLargeInt") {
            bool ok = false;
            const qlonglong v = t.toLongLong(&ok);
            if (!ok) valorInvalido(c, texto);
            return v;
        }
        double v = 0;
        // The program's number format is tried first, then the C locale, so a text with a decimal
        // point is accepted either way.
        bool ok = Formats::TryStrToFloat(t, v);
        if (!ok) v = QLocale::c().toDouble(t, &ok);
        // Typed or stored with the report: outside input, by the one rule.
        if (!ok || !Formats::ValorExternoValido(v)) valorInvalido(c, texto);
        return v;
    }
    if (c.TipoDados == u"dtDate") {
        // A date is tried in the short date format, then in ISO form (yyyy-MM-dd).
        QDate d = QDate::fromString(t, Formats::ShortDateFormat);
        if (!d.isValid()) d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) valorInvalido(c, texto);
        return d;
    }
    if (c.TipoDados == u"dtDateTime") {
        // A date-time tries date plus long time, then a bare date taken as the start of that day,
        // then ISO.
        QDateTime d = QDateTime::fromString(t, Formats::ShortDateFormat + u' ' + Formats::LongTimeFormat);
        if (!d.isValid()) {
            const QDate dia = QDate::fromString(t, Formats::ShortDateFormat);
            if (dia.isValid()) d = dia.startOfDay();
        }
        if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
        if (!d.isValid()) valorInvalido(c, texto);
        return d;
    }
    // Text types and unknown types keep the text untrimmed.
    return texto;
}

// A record's value as the column's type; the empty value of the type when
// no record value is there (an empty text, 0, or nothing for a date).
QVariant valorDoRegistro(const TCriterioRel &c, const QList<TParametros> &parametros) {
    QVariant v;
    for (const TParametros &p : parametros)
        if (p.Campo == c.Campo) v = p.Valor;   // the last one counts
    // A null, invalid or empty-text value counts as no value.
    const bool vazio = v.isNull() || !v.isValid() || v.toString().isEmpty();
    if (TipoNumericoRel(c.TipoDados)) {
        if (vazio) return 0;
        // A value held as text is converted, and the conversion can throw; a value of any other
        // type passes through as it is.
        if (v.typeId() == QMetaType::QString) return valorTipado(c, v.toString());
        return v;
    }
    if (TipoDataRel(c.TipoDados)) {
        // An empty date is a null QDate or QDateTime, not an invalid QVariant, so the bound value
        // keeps a date type; dtTime gets QDateTime.
        if (vazio) return QVariant(QMetaType(c.TipoDados == u"dtDate" ? QMetaType::QDate : QMetaType::QDateTime));
        if (v.typeId() == QMetaType::QString) return valorTipado(c, v.toString());
        return v;
    }
    return vazio ? QString() : v.toString();
}

// Builds the condition as a list of parts (conditions, "(", ")", " AND " and " OR "), so a joining
// word or a parenthesis can be taken back when a group ends empty. m_aguardaJuncao is true after a
// condition or ")", so the next part gets a joining word first. m_ou, set by an Ou criterion,
// makes that one word OR.
class Montador {
public:
    Montador(bool usaParametros, const QList<TParametros> &parametros, const QString &prefixo)
        : m_usa(usaParametros), m_par(parametros), m_prefixo(prefixo) {}

    void adiciona(const TCriterioRel &c) {
        switch (c.Tipo) {
        case TTipoCriterio::Ou:
            // Ou adds no part; it only marks the next joining word and is cleared by junta.
            m_ou = true;
            return;
        case TTipoCriterio::AbreParentese:
            // A joining word goes before "(" but not after it, so the first condition inside a
            // group has no AND in front.
            junta();
            m_partes << QStringLiteral("(");
            m_aguardaJuncao = false;
            return;
        case TTipoCriterio::FechaParentese:
            fecha();
            return;
        case TTipoCriterio::Campo:
            break;
        }
        // A value holding # is left out unless parameters are in use and the criterion is not an
        // auto-search.
        if (c.Valor.contains(u'#') && !(m_usa && !c.AutoProcura)) return;
        if (c.MostraTodos) return;
        const bool operadorVazio = c.Operador == TOperadorBusca::Vazio || c.Operador == TOperadorBusca::NaoVazio;
        // An auto-search with an empty value adds nothing, unless its operator is Vazio or
        // NaoVazio, which need no value.
        if (c.AutoProcura && c.Valor.isEmpty() && !operadorVazio) return;
        // Without parameters, a value of exactly "$" adds nothing.
        if (!m_usa && c.Valor == u"$") return;
        // condicao runs before junta, so when it throws, no joining word has been added.
        const QString texto = condicao(c);
        junta();
        m_partes << texto;
        m_aguardaJuncao = true;
    }

    TCondicoesRel resultado() {
        // Trailing "(" and joining words are dropped first: the parts A, AND, ( end as A.
        while (!m_partes.isEmpty() && (m_partes.last() == u"(" || m_partes.last() == u" AND " || m_partes.last() == u" OR "))
            m_partes.removeLast();
        // An unbalanced "(" left open by the designer is closed.
        int abertos = 0;
        for (const QString &p : std::as_const(m_partes)) {
            if (p == u"(") ++abertos;
            else if (p == u")") --abertos;
        }
        // Every "(" still open is closed: (, A, AND, (, B gets two ")".
        for (; abertos > 0; --abertos) m_partes << QStringLiteral(")");
        return {m_partes.join(QString()), m_valores};
    }

private:
    void junta() {
        if (m_aguardaJuncao) m_partes << (m_ou ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
        m_ou = false;
    }

    void fecha() {
        // Parentheses whose conditions were all left out vanish with their joining word.
        if (!m_partes.isEmpty() && m_partes.last() == u"(") {
            m_partes.removeLast();
            if (!m_partes.isEmpty() && (m_partes.last() == u" AND " || m_partes.last() == u" OR ")) m_partes.removeLast();
            // After the empty group is removed, a joining word is awaited only when something
            // other than "(" comes before it.
            m_aguardaJuncao = !m_partes.isEmpty() && m_partes.last() != u"(";
            return;
        }
        int abertos = 0;
        for (const QString &p : std::as_const(m_partes)) {
            if (p == u"(") ++abertos;
            else if (p == u")") --abertos;
        }
        // Counts the "(" still unmatched among the parts so far.
        if (abertos <= 0) return;   // a ")" with nothing open is ignored
        m_partes << QStringLiteral(")");
        m_aguardaJuncao = true;
    }

    QString param(const QVariant &v) {
        // Names are the prefix plus a running number from 1: with prefix P, the values become :P1,
        // :P2 in the order they appear.
        const QString nome = m_prefixo + QString::number(m_valores.size() + 1);
        m_valores.append({nome, v});
        return u':' + nome;
    }

    QString lado(const TCriterioRel &c, const QString &expr) const {
        // A text compare that ignores case wraps the column in UPPER, and operando upper-cases the
        // value, so both sides meet in upper case.
        return (!c.DiferenciaMaiusculas && TipoTextoRel(c.TipoDados)) ? QStringLiteral("UPPER(%1)").arg(expr) : expr;
    }

    QString operando(const TCriterioRel &c, const QVariant &v) {
        QVariant valor = v;
        if (!c.DiferenciaMaiusculas && TipoTextoRel(c.TipoDados) && valor.typeId() == QMetaType::QString)
            valor = valor.toString().toUpper();
        return param(valor);
    }

    QString condicao(const TCriterioRel &c) {
        const QString coluna = lado(c, nomeCampo(c));
        const bool texto = TipoTextoRel(c.TipoDados);
        switch (c.Operador) {
        case TOperadorBusca::Vazio:
            // Vazio and NaoVazio use the bare column without UPPER; for text, '' counts as empty
            // too.
            return texto ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(nomeCampo(c))
                         : QStringLiteral("%1 IS NULL").arg(nomeCampo(c));
        case TOperadorBusca::NaoVazio:
            return texto ? QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(nomeCampo(c))
                         : QStringLiteral("%1 IS NOT NULL").arg(nomeCampo(c));
        case TOperadorBusca::Entre:
        case TOperadorBusca::NaoEntre: {
            const QStringList itens = ItensTextoVirgula(c.Valor);
            // Exactly two items are needed: "1, 5" binds :P1 and :P2 for BETWEEN, while one item
            // or three items throw.
            if (itens.size() != 2)
                throw Exception(QStringLiteral("Informe dois valores para o campo %1.").arg(c.Campo));
            const QString a = operando(c, valorTipado(c, itens[0]));
            const QString b = operando(c, valorTipado(c, itens[1]));
            return QStringLiteral("%1 %2BETWEEN %3 AND %4")
                .arg(coluna, c.Operador == TOperadorBusca::NaoEntre ? QStringLiteral("NOT ") : QString(), a, b);
        }
        case TOperadorBusca::NaLista:
        case TOperadorBusca::NaoNaLista: {
            QStringList ops;
            for (const QString &i : ItensTextoVirgula(c.Valor)) ops << operando(c, valorTipado(c, i));
            // An empty list still binds one operand converted from empty text: '' for text, while
            // integer and date types throw there.
            if (ops.isEmpty()) ops << operando(c, valorTipado(c, QString()));
            return QStringLiteral("%1 %2IN (%3)")
                .arg(coluna, c.Operador == TOperadorBusca::NaoNaLista ? QStringLiteral("NOT ") : QString(),
                     ops.join(QStringLiteral(", ")));
        }
        default:
            break;
        }
        QString op;
        switch (c.Operador) {
        case TOperadorBusca::Igual: op = QStringLiteral("="); break;
        case TOperadorBusca::Diferente: op = QStringLiteral("<>"); break;
        case TOperadorBusca::Menor: op = QStringLiteral("<"); break;
        case TOperadorBusca::MenorIgual: op = QStringLiteral("<="); break;
        case TOperadorBusca::Maior: op = QStringLiteral(">"); break;
        case TOperadorBusca::MaiorIgual: op = QStringLiteral(">="); break;
        case TOperadorBusca::Como: op = QStringLiteral("LIKE"); break;
        case TOperadorBusca::NaoComo: op = QStringLiteral("NOT LIKE"); break;
        default: break;
        }
        const bool como = c.Operador == TOperadorBusca::Como || c.Operador == TOperadorBusca::NaoComo;
        QVariant valor;
        // A value with $ takes the record's value for the same field, with no % added even for
        // LIKE.
        if (c.Valor.contains(u'$')) {
            valor = valorDoRegistro(c, m_par);   // as it stands: no wildcard
        } else if (como) {
            // LIKE gets a trailing % unless one is already there, so "ABC" matches text that
            // starts with ABC.
            valor = c.Valor.endsWith(u'%') ? c.Valor : c.Valor + u'%';
        } else if (texto) {
            valor = c.Valor;
        } else if (c.Valor.trimmed().isEmpty()) {
            // A blank value on a non-text column binds the type's empty value: 0 for numbers, a
            // null date for dates.
            valor = valorDoRegistro(c, {});
        } else {
            valor = valorTipado(c, c.Valor);
        }
        // LIKE compares text; a typed operand is given as its text.
        if (como && valor.typeId() != QMetaType::QString) valor = valor.toString();
        // For a non-text column, LIKE compares the column cast to VARCHAR(60), without UPPER.
        const QString esquerda = como && !texto ? QStringLiteral("CAST(%1 AS VARCHAR(60))").arg(nomeCampo(c)) : coluna;
        return QStringLiteral("%1 %2 %3").arg(esquerda, op, operando(c, valor));
    }

    bool m_usa;
    // m_par is a reference, so the parameter list must outlive the Montador, as it does inside
    // GeraCondicoes.
    const QList<TParametros> &m_par;
    QString m_prefixo;
    QStringList m_partes;
    QList<QPair<QString, QVariant>> m_valores;
    bool m_ou = false;
    bool m_aguardaJuncao = false;
};

} // namespace

TCondicoesRel GeraCondicoes(const QList<TCriterioRel> &criterios, bool usaParametros,
                            const QList<TParametros> &parametros, const QString &prefixo) {
    // Every call uses a new Montador, so numbering restarts at 1; two calls with the same prefix
    // produce the same parameter names.
    Montador m(usaParametros, parametros, prefixo);
    for (const TCriterioRel &c : criterios) m.adiciona(c);
    return m.resultado();
}

void AjustaAutoProcura(QList<TCriterioRel> &criterios, bool usaParametros) {
    for (TCriterioRel &c : criterios) {
        // Only field criteria whose value holds $ change: without parameters they become
        // auto-search, and with parameters they stop being one.
        if (c.Tipo != TTipoCriterio::Campo || c.Campo.isEmpty() || !c.Valor.contains(u'$')) continue;
        if (!usaParametros && !c.AutoProcura) c.AutoProcura = true;
        else if (usaParametros && c.AutoProcura) c.AutoProcura = false;
    }
}

QString ExpressaoInicial(const TCriterioRel &c, bool usaParametros) {
    // An auto-search value with $ and no #, used without parameters, starts blank; any other value
    // shows as stored.
    if (c.Valor.contains(u'$') && !c.Valor.contains(u'#') && !usaParametros && c.AutoProcura) return QString();
    return c.Valor;
}

TPainelBusca EscolhePainel(const QString &tipoDados, TOperadorBusca operador, const QString &expressao) {
    const bool procura = expressao.contains(u'#');
    // Checked in order: a date with Entre and no # gives Periodo; a date with any operator except
    // NaLista or NaoNaLista and no # gives DataSimples; any # gives Procura; everything else gives
    // Padrao.
    if (tipoDados == u"dtDate" && operador == TOperadorBusca::Entre && !procura) return TPainelBusca::Periodo;
    if (tipoDados == u"dtDate" && operador != TOperadorBusca::NaLista && operador != TOperadorBusca::NaoNaLista && !procura)
        return TPainelBusca::DataSimples;
    if (procura) return TPainelBusca::Procura;
    return TPainelBusca::Padrao;
}

std::optional<TAlvoProcura> AlvoProcura(const QString &expressao) {
    // The table name starts after two characters when the expression holds $, otherwise after one,
    // and ends at the first dot: "#TAB.COL" gives table TAB and column COL.
    const int inicio = expressao.contains(u'$') ? 2 : 1;
    const int ponto = expressao.indexOf(u'.');
    // No dot, or a dot at or before the start of the name, means there is no target.
    if (ponto < 0 || ponto <= inicio) return std::nullopt;
    return TAlvoProcura{expressao.mid(inicio, ponto - inicio), expressao.mid(ponto + 1)};
}

QString ValidaAlvoProcura(const QString &expressao, const TDicionarioClass &dic) {
    const auto alvo = AlvoProcura(expressao);
    if (!alvo) return QStringLiteral("Nome da tabela de procura não definida na personalização do relatório!");
    // Only the first problem is reported: a missing target, then an unknown table, then an unknown
    // column; an empty text means the target is valid.
    if (dic.GetIndexArrayTab(alvo->Tabela) < 0)
        return QStringLiteral("Tabela de procura \"%1\" não existe no dicionário de dados.").arg(alvo->Tabela);
    if (!dic.GetExistsCampo(alvo->Tabela, alvo->Coluna))
        return QStringLiteral("Campo de procura \"%1\" não existe na tabela %2.").arg(alvo->Coluna, alvo->Tabela);
    return QString();
}

namespace {

// Positions of the top-level keywords (outside parentheses, quotes and comments).
struct Palavra {
    QString nome;
    int pos;
};

QList<Palavra> palavrasTopo(const QString &sql) {
    QList<Palavra> r;
    int nivel = 0;
    const int n = int(sql.size());
    // Letters, digits, _ and $ make up a word, so WHERE inside a name such as X_WHERE is not taken
    // as a keyword.
    auto ehLetra = [&](int i) { return i >= 0 && i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$'); };
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Quoted text is skipped up to the next matching quote; a doubled quote just ends one skip
        // and starts another.
        if (c == u'\'' || c == u'"') {
            for (++i; i < n && sql[i] != c; ++i) {}
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int fim = sql.indexOf(QStringLiteral("*/"), i + 2);
            // A comment that never closes runs to the end of the text.
            i = fim < 0 ? n : fim + 1;
            continue;
        }
        if (c == u'(') ++nivel;
        else if (c == u')') --nivel;
        else if (nivel == 0 && c.isLetter() && !ehLetra(i - 1)) {
            int j = i;
            while (ehLetra(j)) ++j;
            const QString w = sql.mid(i, j - i).toUpper();
            if (w == u"WHERE" || w == u"GROUP" || w == u"HAVING" || w == u"ORDER" || w == u"UNION" || w == u"LIMIT" ||
                w == u"ROWS" || w == u"FETCH" || w == u"OFFSET")
                r.append({w, i});
            // Jumps past the word; the loop's ++i then moves to the character after it.
            i = j - 1;
        }
    }
    return r;
}

} // namespace

QString AplicaCondicoes(const QString &sql, const QString &condicoes) {
    if (condicoes.trimmed().isEmpty()) return sql;
    QString base = sql.trimmed();
    while (base.endsWith(u';')) base.chop(1);
    const QList<Palavra> ps = palavrasTopo(base);
    for (const Palavra &p : ps)
        if (p.nome == u"UNION")
            return QStringLiteral("SELECT * FROM (%1) CRITERIOS WHERE %2").arg(base, condicoes);
    int where = -1, fim = int(base.size());
    // where is the first top-level WHERE; fim is the earliest other clause keyword, or the end of
    // the text.
    for (const Palavra &p : ps) {
        if (p.nome == u"WHERE" && where < 0) where = p.pos;
        else if (p.nome != u"WHERE" && p.pos < fim) fim = p.pos;
    }
    const QString resto = base.mid(fim);
    if (where >= 0) {
        // The +5 skips the word WHERE. "SELECT * FROM T WHERE A = 1 ORDER BY B" with "C = :P1"
        // gives "SELECT * FROM T WHERE (A = 1) AND (C = :P1) ORDER BY B".
        const QString existente = base.mid(where + 5, fim - where - 5).trimmed();
        return base.left(where) + QStringLiteral("WHERE (") + existente + QStringLiteral(") AND (") + condicoes +
               QStringLiteral(")") + (resto.isEmpty() ? QString() : u' ' + resto);
    }
    // Without WHERE, the conditions go before the first clause keyword: "SELECT * FROM T ORDER BY
    // B" gives "SELECT * FROM T WHERE C = :P1 ORDER BY B".
    return base.left(fim).trimmed() + QStringLiteral(" WHERE ") + condicoes + (resto.isEmpty() ? QString() : u' ' + resto);
}

namespace {

// A name's index is its enum value in both directions: LeCriterios reads the name at index i as
// TOperadorBusca(i), and GravaCriterios writes int(c.Operador) as an index, so the order must
// match the enums.
const char *const nomesOperador[] = {"Igual", "Diferente", "Menor", "MenorIgual", "Maior", "MaiorIgual", "Como",
                                     "NaoComo", "Entre", "NaoEntre", "NaLista", "NaoNaLista", "Vazio", "NaoVazio"};
const char *const nomesTipo[] = {"campo", "ou", "abre", "fecha"};

} // namespace

QList<TCriteriosVisao> LeCriterios(const QByteArray &xmlRelatorio) {
    QDomDocument d;
    // XML that does not parse gives no criteria.
    if (!d.setContent(xmlRelatorio)) return {};
    QList<TCriteriosVisao> r;
    for (QDomElement e = d.documentElement().firstChildElement(QStringLiteral("criterio")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("criterio"))) {
        TCriterioRel c;
        // An unknown name leaves the type, and likewise the operator, at the default TCriterioRel
        // holds.
        const QString tipo = e.attribute(QStringLiteral("tipo"), QStringLiteral("campo"));
        for (int i = 0; i < 4; ++i)
            if (tipo == QLatin1String(nomesTipo[i])) c.Tipo = TTipoCriterio(i);
        const QString op = e.attribute(QStringLiteral("operador"), QStringLiteral("Igual"));
        for (int i = 0; i < 14; ++i)
            if (op == QLatin1String(nomesOperador[i])) c.Operador = TOperadorBusca(i);
        c.TabelaAlias = e.attribute(QStringLiteral("alias"));
        c.Campo = e.attribute(QStringLiteral("campo"));
        c.TipoDados = e.attribute(QStringLiteral("tipoDados"), QStringLiteral("dtString"));
        c.Valor = e.attribute(QStringLiteral("valor"));
        c.AutoProcura = e.attribute(QStringLiteral("autoProcura")) == u"S";
        c.MostraTodos = e.attribute(QStringLiteral("mostraTodos")) == u"S";
        c.Mandatorio = e.attribute(QStringLiteral("mandatorio")) == u"S";
        // Case sensitivity defaults to S when the attribute is missing; the other flags count only
        // an explicit S.
        c.DiferenciaMaiusculas = e.attribute(QStringLiteral("maiusculas"), QStringLiteral("S")) == u"S";
        c.TabelaProcura = e.attribute(QStringLiteral("tabelaProcura"));
        const QString visao = e.attribute(QStringLiteral("visao"));
        // Criteria are grouped by visao in the order each group first appears, and keep document
        // order within a group.
        auto it = std::find_if(r.begin(), r.end(), [&](const TCriteriosVisao &v) { return v.Visao == visao; });
        if (it == r.end()) r.append({visao, {c}});
        else it->Criterios.append(c);
    }
    return r;
}

QByteArray GravaCriterios(const QByteArray &xmlRelatorio, const QList<TCriteriosVisao> &criterios) {
    QDomDocument d;
    // XML that does not parse is returned unchanged, criteria untouched.
    if (!d.setContent(xmlRelatorio)) return xmlRelatorio;
    QDomElement raiz = d.documentElement();
    // Every existing criterio child is removed first, so the list given replaces the stored
    // criteria entirely.
    while (!raiz.firstChildElement(QStringLiteral("criterio")).isNull())
        raiz.removeChild(raiz.firstChildElement(QStringLiteral("criterio")));
    auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
    for (const TCriteriosVisao &v : criterios)
        for (const TCriterioRel &c : v.Criterios) {
            QDomElement e = d.createElement(QStringLiteral("criterio"));
            e.setAttribute(QStringLiteral("visao"), v.Visao);
            e.setAttribute(QStringLiteral("tipo"), QLatin1String(nomesTipo[int(c.Tipo)]));
            // Ou and parenthesis entries store only visao and tipo; reading them back gives
            // default field values.
            if (c.Tipo == TTipoCriterio::Campo) {
                e.setAttribute(QStringLiteral("alias"), c.TabelaAlias);
                e.setAttribute(QStringLiteral("campo"), c.Campo);
                e.setAttribute(QStringLiteral("tipoDados"), c.TipoDados);
                e.setAttribute(QStringLiteral("operador"), QLatin1String(nomesOperador[int(c.Operador)]));
                e.setAttribute(QStringLiteral("valor"), c.Valor);
                e.setAttribute(QStringLiteral("autoProcura"), sn(c.AutoProcura));
                e.setAttribute(QStringLiteral("mostraTodos"), sn(c.MostraTodos));
                e.setAttribute(QStringLiteral("mandatorio"), sn(c.Mandatorio));
                e.setAttribute(QStringLiteral("maiusculas"), sn(c.DiferenciaMaiusculas));
                if (!c.TabelaProcura.isEmpty()) e.setAttribute(QStringLiteral("tabelaProcura"), c.TabelaProcura);
            }
            raiz.appendChild(e);
        }
    // The document is written with an indent of one space.
    return d.toByteArray(1);
}
