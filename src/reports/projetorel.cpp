/*
 * Turns a designed report query (its tables, aliases, ticked fields, joins and order) into a
 * SELECT, and keeps that model in step with the stored report. Joins are checked by reachability
 * from the first table: ordemJuncao gives the join order, and semLigacao lists what it leaves out.
 * The same check decides which tables go when a join or a table is removed. The report dictionary
 * and its relations are read from the database to offer tables, fields and joins. The model is
 * read from and written into the report's XML, and the designed report is loaded and saved with a
 * check that the stored row still holds what was loaded.
 */
#include "projetorel.h"
#include "armazemrel.h"
#include "dicionariorel.h"
#include "exploradorrel.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/templatebd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "reports/motor/definicaoxml.h"
#include <QDate>
#include <algorithm>
#include <QDomDocument>
#include <QRegularExpression>

namespace {

// Names come from the report dictionary; anything else is refused before
// it reaches a statement.
QString identificador(const QString &nome) {
    // A letter or underscore, then letters, digits, underscores or $: "CLIENTE" passes, while a
    // name with a space, quote or dot throws before any statement text is built.
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!valido.match(nome).hasMatch())
        throw Exception(QStringLiteral("Nome inválido na consulta do relatório: \"%1\".").arg(nome));
    return nome;
}

// The table part is the query's name, so a field of an aliased table is qualified by its alias,
// the same name the FROM or JOIN gives it.
QString coluna(const TCampoConsulta &c) { return identificador(c.Tabela) + u'.' + identificador(c.Campo); }

} // namespace

namespace {

// True when the join has t at one end and an already joined name at the other; names are compared
// case-sensitively.
bool liga(const TJuncaoConsulta &j, const QString &t, const QStringList &juntas) {
    return (j.Tabela1 == t && juntas.contains(j.Tabela2)) || (j.Tabela2 == t && juntas.contains(j.Tabela1));
}

// The names the joins reach from the first table, in the order they can be
// joined: each the first of the rest with a join to those before it.
QStringList ordemJuncao(const QStringList &tabelas, const QList<TJuncaoConsulta> &juncoes) {
    // With tables, the first one is always in the result, even with no joins at all.
    if (tabelas.isEmpty()) return {};
    QStringList juntas{tabelas.first()};
    // Each pass restarts the scan after adding one table, so the order follows the list: tables
    // [A,B,C] with joins B-C and A-C give [A,C] on the first pass and [A,C,B] on the second; a
    // pass that adds nothing ends the loop.
    for (bool achou = true; achou;) {
        achou = false;
        for (const QString &t : tabelas) {
            if (juntas.contains(t) ||
                std::none_of(juncoes.begin(), juncoes.end(), [&](const TJuncaoConsulta &j) { return liga(j, t, juntas); }))
                continue;
            juntas << t;
            achou = true;
            break;
        }
    }
    return juntas;
}

// The unreached names in the list's order: tables [A,B] with no joins give [B].
QStringList semLigacao(const QStringList &tabelas, const QList<TJuncaoConsulta> &juncoes) {
    const QStringList juntas = ordemJuncao(tabelas, juncoes);
    QStringList r;
    for (const QString &t : tabelas)
        if (!juntas.contains(t)) r << t;
    return r;
}

} // namespace

QStringList TConsultaDesenho::SemLigacao() const { return semLigacao(Tabelas, Juncoes); }

void TConsultaDesenho::ConfereJuncoes() const {
    const QStringList soltas = SemLigacao();
    if (!soltas.isEmpty()) throw Exception(MsgTabelaSemLigacao(soltas));
}

// Only names newly cut off count, not those already unlinked; an index out of range gives an empty
// list. With [A,B,C] and joins A-B, B-C, removing index 0 leaves B and C unreached, so [B,C].
QStringList TConsultaDesenho::SoltasSemJuncao(int indice) const {
    if (indice < 0 || indice >= Juncoes.size()) return {};
    QList<TJuncaoConsulta> sem = Juncoes;
    sem.removeAt(indice);
    const QStringList antes = SemLigacao();
    QStringList r;
    for (const QString &t : semLigacao(Tabelas, sem))
        if (!antes.contains(t)) r << t;
    return r;
}

// The loose names are computed before the removal because SoltasSemJuncao reads the join by its
// index in Juncoes.
QStringList TConsultaDesenho::RemoveJuncao(int indice) {
    if (indice < 0 || indice >= Juncoes.size()) return {};
    const QStringList soltas = SoltasSemJuncao(indice);
    Juncoes.removeAt(indice);
    retira(soltas);
    return soltas;
}

// The result starts with nome itself. If nome was the FROM table, the next name in the list
// becomes the root, so tables reached only through nome are also counted.
QStringList TConsultaDesenho::SoltasSemTabela(const QString &nome) const {
    if (!Tabelas.contains(nome)) return {};
    QStringList resto = Tabelas;
    resto.removeAll(nome);
    QList<TJuncaoConsulta> juncoes = Juncoes;
    juncoes.removeIf([&](const TJuncaoConsulta &j) { return j.Tabela1 == nome || j.Tabela2 == nome; });
    const QStringList antes = SemLigacao();
    QStringList r{nome};
    for (const QString &t : semLigacao(resto, juncoes))
        if (!antes.contains(t)) r << t;
    return r;
}

// An unknown name gives an empty list, and retira then changes nothing.
QStringList TConsultaDesenho::RemoveTabela(const QString &nome) {
    const QStringList soltas = SoltasSemTabela(nome);
    retira(soltas);
    return soltas;
}

// Joins touching a removed table go too, and only field-type criteria are dropped by their table;
// other kinds of criteria stay.
void TConsultaDesenho::retira(const QStringList &nomes) {
    for (const QString &t : nomes) {
        Tabelas.removeAll(t);
        Apelidos.remove(t);
    }
    auto daTabela = [&](const TCampoConsulta &c) { return nomes.contains(c.Tabela); };
    Campos.removeIf(daTabela);
    Ordem.removeIf(daTabela);
    Criterios.removeIf([&](const TCriterioRel &c) { return c.Tipo == TTipoCriterio::Campo && nomes.contains(c.TabelaAlias); });
    Juncoes.removeIf([&](const TJuncaoConsulta &j) { return nomes.contains(j.Tabela1) || nomes.contains(j.Tabela2); });
}

QString TConsultaDesenho::Sql() const {
    // A manual statement wins over the whole model, trimmed and otherwise unchecked. With no
    // tables the result is empty, and ModeloDesenho then adds no view.
    if (!SqlManual.trimmed().isEmpty()) return SqlManual.trimmed();
    if (Tabelas.isEmpty()) return QString();
    // It throws before any text is built, so below ordem holds every table and ordem.first()
    // exists.
    ConfereJuncoes();
    QStringList campos;
    for (const TCampoConsulta &c : Campos)
        campos << (Apelidos.contains(c.Tabela) ? coluna(c) + QStringLiteral(" AS ") + identificador(Coluna(c.Tabela, c.Campo))
                                               : coluna(c));
    // A table read under another name goes as "TABLE NAME".
    auto tabela = [this](const QString &nome) {
        // An aliased name becomes "CLIENTE EMIT": the table, then the query's name.
        return Apelidos.contains(nome) ? identificador(Tabela(nome)) + u' ' + identificador(nome) : identificador(nome);
    };
    const QStringList ordem = ordemJuncao(Tabelas, Juncoes);
    QString sql = QStringLiteral("SELECT ") + (campos.isEmpty() ? QStringLiteral("*") : campos.join(QStringLiteral(", "))) +
                  QStringLiteral("\nFROM ") + tabela(ordem.first());
    QStringList juntas{ordem.first()};
    // Each later table is joined ON every join linking it to those already joined, ANDed, with the
    // new table's column first. ordemJuncao placed it only when one such join exists, so on is
    // never empty. With order [A,C,B] and joins A.x-C.y and B.z-C.w, this gives "INNER JOIN C ON
    // C.y = A.x", then "INNER JOIN B ON B.z = C.w".
    for (int i = 1; i < ordem.size(); ++i) {
        const QString t = identificador(ordem[i]);
        QStringList on;
        for (const TJuncaoConsulta &j : Juncoes) {
            if (j.Tabela1 == t && juntas.contains(j.Tabela2))
                on << coluna({j.Tabela1, j.Campo1}) + QStringLiteral(" = ") + coluna({j.Tabela2, j.Campo2});
            else if (j.Tabela2 == t && juntas.contains(j.Tabela1))
                on << coluna({j.Tabela2, j.Campo2}) + QStringLiteral(" = ") + coluna({j.Tabela1, j.Campo1});
        }
        sql += QStringLiteral("\nINNER JOIN ") + tabela(t) + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        juntas << t;
    }
    // The order uses qualified columns, not the AS names given to aliased fields.
    if (!Ordem.isEmpty()) {
        QStringList o;
        for (const TCampoConsulta &c : Ordem) o << coluna(c);
        sql += QStringLiteral("\nORDER BY ") + o.join(QStringLiteral(", "));
    }
    return sql;
}

// Case is ignored: with CLIENTE present this gives CLIENTE2, and CLIENTE3 if CLIENTE2 is taken
// too.
QString TConsultaDesenho::NovoNome(const QString &tabela) const {
    if (!Tabelas.contains(tabela, Qt::CaseInsensitive)) return tabela;
    for (int n = 2;; ++n)
        if (!Tabelas.contains(tabela + QString::number(n), Qt::CaseInsensitive)) return tabela + QString::number(n);
}

QList<TTabelaDicionarioRel> TabelasDicionarioRel(TConexao *db) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT NOMETABELA, NOMEALIAS FROM GRELTABELA WHERE MOD_CODIGO = :M ORDER BY NOMEALIAS"));
    q.ParamByName("M", ModuloRelatorios);
    QList<TTabelaDicionarioRel> r;
    // The values are trimmed before use; the list comes in alias order, as the query sorts it.
    for (q.Open(); !q.Eof(); q.Next()) r.append({q.AsString("NOMETABELA").trimmed(), q.AsString("NOMEALIAS").trimmed()});
    return r;
}

QList<TCampoDicionarioRel> CamposDicionarioRel(const QString &tabela, TConexao *db) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT NOMECAMPO, ALIASCAMPO, TIPODADOS FROM GRELCAMPO WHERE MOD_CODIGO = :M AND NOMETABELA = :T"));
    q.ParamByName("M", ModuloRelatorios);
    q.ParamByName("T", tabela);
    QList<TCampoDicionarioRel> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append({q.AsString("NOMECAMPO").trimmed(), q.AsString("ALIASCAMPO").trimmed(), q.AsString("TIPODADOS").trimmed()});
    return r;
}

// Columns are deduplicated ignoring case, and empty names are skipped. Fixed views take precedence
// over the query, and ticked fields over the dictionary.
QStringList ColunasDados(const TConsultaDesenho &consulta, const QList<TVisaoFixa> &fixas, const QString &visao,
                         TConexao *db) {
    QStringList r;
    auto junta = [&r](const QString &c) {
        if (!c.isEmpty() && !r.contains(c, Qt::CaseInsensitive)) r << c;
    };
    if (!fixas.isEmpty()) {
        const bool achou = std::any_of(fixas.begin(), fixas.end(),
                                       [&](const TVisaoFixa &v) { return v.Dados.Nome.compare(visao, Qt::CaseInsensitive) == 0; });
        for (const TVisaoFixa &v : fixas)
            if (!achou || v.Dados.Nome.compare(visao, Qt::CaseInsensitive) == 0)
                for (const TCampoVisaoFixa &c : v.Campos) junta(c.Campo);
        return r;
    }
    if (!consulta.Campos.isEmpty()) {
        for (const TCampoConsulta &c : consulta.Campos) junta(consulta.Coluna(c.Tabela, c.Campo));
        return r;
    }
    for (const QString &t : consulta.Tabelas)
        for (const TCampoDicionarioRel &c : CamposDicionarioRel(consulta.Tabela(t), db)) junta(consulta.Coluna(t, c.Nome));
    return r;
}

// The new table's name is upper-cased for the parameters and for comparing with the relation's
// table names.
QList<TJuncaoConsulta> PropoeJuncoes(const TConsultaDesenho &consulta, const QString &nova, const QString &nome,
                                     TConexao *db) {
    const QString novaNome = nome.isEmpty() ? nova : nome;
    QStringList tabelas;   // the tables behind the query's names
    for (const QString &t : consulta.Tabelas) tabelas << consulta.Tabela(t);
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT NOMETABELA1, NOMECAMPO1, NOMETABELA2, NOMECAMPO2 FROM GRELRELACIONAMENTO "
                             "WHERE MOD_CODIGO = :M AND (NOMETABELA1 = :N1 OR NOMETABELA2 = :N2) "
                             "ORDER BY NOMETABELA1, NOMECAMPO1, NOMETABELA2, NOMECAMPO2"));
    q.ParamByName("M", ModuloRelatorios);
    q.ParamByName("N1", nova.toUpper());
    q.ParamByName("N2", nova.toUpper());
    QStringList existentes;
    // Parallel to consulta.Tabelas by index, so a match at i gives that table's name in the query.
    for (const QString &t : tabelas) existentes << t.toUpper();
    QList<TJuncaoConsulta> r;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString t1 = q.AsString("NOMETABELA1").trimmed(), t2 = q.AsString("NOMETABELA2").trimmed();
        const QString outra = t1 == nova.toUpper() ? t2 : t1;
        // Every use of the other table in the query, by the name the query gives it.
        for (int i = 0; i < existentes.size(); ++i) {
            if (existentes[i] != outra) continue;
            // A table used twice yields one join per use: with CLIENTE and EMIT (an alias of
            // CLIENTE) in the query, a relation NOTA.CLI-CLIENTE.COD proposes both NOTA-CLIENTE
            // and NOTA-EMIT, keeping the relation's column sides.
            const QString n1 = t1 == nova.toUpper() ? novaNome : consulta.Tabelas[i];
            const QString n2 = t2 == nova.toUpper() ? novaNome : consulta.Tabelas[i];
            r.append({n1, q.AsString("NOMECAMPO1").trimmed(), n2, q.AsString("NOMECAMPO2").trimmed()});
        }
    }
    return r;
}

// XML that does not parse gives an empty list.
QList<TConsultaDesenho> LeConsultas(const QByteArray &xml) {
    QDomDocument d;
    if (!d.setContent(xml)) return {};
    const QList<TCriteriosVisao> criterios = LeCriterios(xml);
    QList<TConsultaDesenho> r;
    for (QDomElement e = d.documentElement().firstChildElement(QStringLiteral("consulta")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("consulta"))) {
        TConsultaDesenho c;
        c.Visao = e.attribute(QStringLiteral("visao"));
        c.SqlManual = e.firstChildElement(QStringLiteral("sql")).text();
        for (QDomElement t = e.firstChildElement(QStringLiteral("tabela")); !t.isNull(); t = t.nextSiblingElement(QStringLiteral("tabela"))) {
            const QString nome = t.attribute(QStringLiteral("nome")), apelido = t.attribute(QStringLiteral("apelido"));
            // An aliased table is listed by its alias, and Apelidos maps that alias back to the
            // table.
            c.Tabelas << (apelido.isEmpty() ? nome : apelido);
            if (!apelido.isEmpty()) c.Apelidos.insert(apelido, nome);
        }
        for (QDomElement t = e.firstChildElement(QStringLiteral("campo")); !t.isNull(); t = t.nextSiblingElement(QStringLiteral("campo")))
            c.Campos.append({t.attribute(QStringLiteral("tabela")), t.attribute(QStringLiteral("nome"))});
        for (QDomElement t = e.firstChildElement(QStringLiteral("ordem")); !t.isNull(); t = t.nextSiblingElement(QStringLiteral("ordem")))
            c.Ordem.append({t.attribute(QStringLiteral("tabela")), t.attribute(QStringLiteral("nome"))});
        for (QDomElement t = e.firstChildElement(QStringLiteral("juncao")); !t.isNull(); t = t.nextSiblingElement(QStringLiteral("juncao")))
            c.Juncoes.append({t.attribute(QStringLiteral("tabela1")), t.attribute(QStringLiteral("campo1")),
                              t.attribute(QStringLiteral("tabela2")), t.attribute(QStringLiteral("campo2"))});
        // Criteria are read apart and attached by view name; when several sets match, the last
        // wins.
        for (const TCriteriosVisao &v : criterios)
            if (v.Visao == c.Visao) c.Criterios = v.Criterios;
        r.append(c);
    }
    return r;
}

QByteArray GravaConsultas(const QByteArray &xml, const QList<TConsultaDesenho> &consultas) {
    QList<TCriteriosVisao> criterios;
    for (const TConsultaDesenho &c : consultas) criterios.append({c.Visao, c.Criterios});
    QDomDocument d;
    // Criteria are written first; when that result does not parse, the input comes back untouched
    // and no query is written.
    if (!d.setContent(GravaCriterios(xml, criterios))) return xml;
    QDomElement raiz = d.documentElement();
    // Every existing <consulta> is removed, so the list given replaces all of them.
    while (!raiz.firstChildElement(QStringLiteral("consulta")).isNull())
        raiz.removeChild(raiz.firstChildElement(QStringLiteral("consulta")));
    for (const TConsultaDesenho &c : consultas) {
        QDomElement e = d.createElement(QStringLiteral("consulta"));
        e.setAttribute(QStringLiteral("visao"), c.Visao);
        auto filho = [&](const QString &tag, const QList<QPair<QString, QString>> &atributos) {
            QDomElement f = d.createElement(tag);
            for (const auto &[n, v] : atributos) f.setAttribute(n, v);
            e.appendChild(f);
        };
        for (const QString &t : c.Tabelas) {
            if (c.Apelidos.contains(t)) filho(QStringLiteral("tabela"), {{"nome", c.Tabela(t)}, {"apelido", t}});
            else filho(QStringLiteral("tabela"), {{"nome", t}});
        }
        for (const TCampoConsulta &f : c.Campos) filho(QStringLiteral("campo"), {{"tabela", f.Tabela}, {"nome", f.Campo}});
        for (const TCampoConsulta &f : c.Ordem) filho(QStringLiteral("ordem"), {{"tabela", f.Tabela}, {"nome", f.Campo}});
        for (const TJuncaoConsulta &j : c.Juncoes)
            filho(QStringLiteral("juncao"), {{"tabela1", j.Tabela1}, {"campo1", j.Campo1}, {"tabela2", j.Tabela2}, {"campo2", j.Campo2}});
        // An empty manual statement writes no element, and LeConsultas reads the missing element's
        // text as empty.
        if (!c.SqlManual.isEmpty()) {
            QDomElement s = d.createElement(QStringLiteral("sql"));
            s.appendChild(d.createTextNode(c.SqlManual));
            e.appendChild(s);
        }
        raiz.appendChild(e);
    }
    return d.toByteArray(1);
}

// The report's views are cleared and rebuilt from the design each time.
QByteArray ModeloDesenho(TRelatorio &rel, const TConsultaDesenho &consulta, const QList<TVisaoFixa> &fixas,
                         bool confere) {
    rel.Visoes.clear();
    if (!fixas.isEmpty()) {
        // The storage gives the rows when the report runs.
        if (rel.VisaoMestre.isEmpty()) rel.VisaoMestre = fixas.first().Dados.Nome;
        // With fixed views no query model is written, and the first fixed view becomes the master
        // only when none is named.
        return DefinicaoParaXML(rel);
    }
    // Only a comparison of a plain query with unlinked tables skips the view, since Sql() would
    // throw there; a manual statement is always used.
    const bool semVisao = !confere && consulta.SqlManual.trimmed().isEmpty() && !consulta.SemLigacao().isEmpty();
    const QString sql = semVisao ? QString() : consulta.Sql();
    if (!sql.isEmpty()) rel.AdicionaVisao(TVisaoDados::Consulta(consulta.Visao, sql));
    return GravaConsultas(DefinicaoParaXML(rel), {consulta});
}

namespace {

// The template column can arrive as bytes or as text; text is turned into UTF-8 bytes.
QByteArray textoModelo(const QVariant &v) {
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

} // namespace

// Off the window's thread, so a stalled server holds only the wait, whose
// "Cancelar" ends it.
TRelatorioLido LeRelatorioDesenhado(int pasta, int item, TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([pasta, item](TConexao &c) {
        TQuery q(&c);
        q.SetText(QStringLiteral("SELECT GRI_DESCRICAO, GRI_TEMPLATE FROM GRELITEM WHERE GRP_PASTAID = :P AND GRI_ITEMID = :I"));
        q.ParamByName("P", pasta);
        q.ParamByName("I", item);
        q.Open();
        // The item must be in that folder; otherwise the load fails with ERelatorio.
        if (q.Eof()) throw ERelatorio(QStringLiteral("O relatório não foi encontrado nesta pasta."));
        return TRelatorioLido{q.AsString("GRI_DESCRICAO"), textoModelo(q.Field(1))};
    });
}

int GravaRelatorioDesenhado(int pasta, int item, const QString &nome, const QByteArray &modelo, TRelatorioLido &lido,
                            TConexao *db) {
    // Without a connection given, the default one is used, and if there is none it throws.
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    // The name is cut to 60 characters before any comparison, so a long name saved earlier in cut
    // form does not count as changed.
    const QString descricao = nome.left(60);
    // A new report is imported into the folder, and lido takes what was stored, with the cut name.
    if (item <= 0) {
        static const TDicionarioBase base;
        const int id = ImportaRelatorio(modelo, pasta, nome, base, c);
        lido = {descricao, modelo};
        return id;
    }
    TRelatorioLido novo;
    EmTransacao(*c, [&] {
        // The row is held first, so nobody saves between the look and the write.
        // Its template is a memo, which Firebird compares in no WHERE: it is
        // compared here, with what the designer loaded.
        TQuery q(c);
        // The no-op update takes the row and, in the same step, checks that the report exists
        // outside the recycle bin; no row affected means it was deleted or moved there.
        q.SetText(QStringLiteral("UPDATE GRELITEM SET GRI_TAMANHO = GRI_TAMANHO WHERE GRI_ITEMID = :I AND GRP_PASTAID <> :L"));
        q.ParamByName("I", item);
        q.ParamByName("L", PastaLixeira);
        q.ExecSQL();
        if (q.RowsAffected() == 0) throw Exception(MsgRelatorioNaoExisteMais(lido.Nome.isEmpty() ? descricao : lido.Nome));
        q.SetText(QStringLiteral("SELECT GRI_DESCRICAO, GRI_TEMPLATE FROM GRELITEM WHERE GRI_ITEMID = :I"));
        q.ParamByName("I", item);
        q.Open();
        TRelatorioLido atual{q.AsString("GRI_DESCRICAO"), textoModelo(q.Field(1))};
        q.Close();
        // Only what this designer changed is written, and guarded: another
        // user's change of the rest (a rename in the explorer) stays.
        const bool mudaModelo = modelo != lido.Modelo, mudaNome = descricao != lido.Nome;
        // A conflict counts only on a part this designer changed. If another user renamed "A" to
        // "B" while this designer changed only the template (still unchanged in the row), the save
        // goes through and "B" stays.
        if ((mudaModelo && atual.Modelo != lido.Modelo) || (mudaNome && atual.Nome != lido.Nome))
            throw Exception(MsgTemplate::JaAlterado);
        QStringList sets;
        QList<QPair<QString, QVariant>> valores;
        if (mudaModelo) {
            // The template is written as text from its UTF-8 bytes; the size is the byte count,
            // and the date is today's.
            sets << QStringLiteral("GRI_TEMPLATE = :T") << QStringLiteral("GRI_TAMANHO = :S") << QStringLiteral("GRI_MODIFICADO = :H");
            valores << qMakePair(QStringLiteral("T"), QVariant(QString::fromUtf8(modelo)))
                    << qMakePair(QStringLiteral("S"), QVariant(int(modelo.size())))
                    << qMakePair(QStringLiteral("H"), QVariant(QDate::currentDate()));
            atual.Modelo = modelo;
        }
        if (mudaNome) {
            sets << QStringLiteral("GRI_DESCRICAO = :D");
            valores << qMakePair(QStringLiteral("D"), QVariant(descricao));
            atual.Nome = descricao;
        }
        novo = atual;
        // With nothing changed no update runs, but novo still takes the row's current values, such
        // as another user's rename.
        if (sets.isEmpty()) return;
        q.SetText(QStringLiteral("UPDATE GRELITEM SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE GRI_ITEMID = :I"));
        for (const auto &[n, v] : valores) q.ParamByName(n, v);
        q.ParamByName("I", item);
        q.ExecSQL();
    });
    // Reached only when the transaction body did not throw, so a refused save leaves lido as it
    // was.
    lido = novo;
    // Only the save of an existing report reaches this notice; a new report returns above.
    AvisaRelatoriosAlterados();
    return item;
}
