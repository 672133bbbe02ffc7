#pragma once
// The data side of a report being designed: the tables of the report
// dictionary it reads, the fields it shows, the joins between the tables
// (proposed from the dictionary's relations), its criteria and its order,
// and the SELECT made from them. Kept with the stored report.

#include "criteriosrel.h"
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TConexao;
struct TVisaoFixa;
struct TRelatorio;

struct TCampoConsulta {
    QString Tabela;
    QString Campo;
};

struct TJuncaoConsulta {
    QString Tabela1, Campo1, Tabela2, Campo2;
};

struct TConsultaDesenho {
    QString Visao = QStringLiteral("Dados");
    // The names the query gives its tables, the first the FROM table. A
    // table read twice (the issuer's and the taker's record of one table)
    // is there a second time under another name: Apelidos maps such a name
    // to its table, and its fields come out as NAME_FIELD.
    QStringList Tabelas;
    QHash<QString, QString> Apelidos;
    QList<TCampoConsulta> Campos;        // empty: every field of the tables
    QList<TJuncaoConsulta> Juncoes;
    QList<TCampoConsulta> Ordem;
    QList<TCriterioRel> Criterios;       // TabelaAlias holds the table
    QString SqlManual;                   // non-empty: typed by a user with the full right

    // The statement without the criteria (they are added when the report runs).
    // Each table is joined through its links to the ones before it; a table
    // without any link to the others is refused (ConfereJuncoes), never read
    // as a cross join that repeats every row of one for each row of the other.
    QString Sql() const;
    // The names the joins no longer reach from the first table.
    QStringList SemLigacao() const;
    // Throws (MsgTabelaSemLigacao) when SemLigacao is not empty.
    void ConfereJuncoes() const;
    // The names that removing the join at that index would leave unlinked.
    QStringList SoltasSemJuncao(int indice) const;
    // Removes the join and every table it leaves unlinked, with their fields,
    // criteria, order and joins; the tables removed.
    QStringList RemoveJuncao(int indice);
    // The names removing that table takes: it, and those only it linked.
    QStringList SoltasSemTabela(const QString &nome) const;
    // Removes them as RemoveJuncao does; the tables removed.
    QStringList RemoveTabela(const QString &nome);
    // The table behind a name of the query.
    QString Tabela(const QString &nome) const { return Apelidos.value(nome, nome); }
    // The column a field of that name of the query comes out as.
    QString Coluna(const QString &nome, const QString &campo) const {
        return Apelidos.contains(nome) ? nome + u'_' + campo : campo;
    }
    // A name for another use of the table: the table, else TABLE2, TABLE3…
    QString NovoNome(const QString &tabela) const;

private:
    void retira(const QStringList &nomes);
};

inline QString MsgTabelaSemLigacao(const QStringList &tabelas) {
    return QStringLiteral("A tabela %1 não tem junção com as outras tabelas do relatório: cada linha dela se repetiria "
                          "em cada linha das outras. Remova a tabela ou ligue-a às outras.")
        .arg(tabelas.join(QStringLiteral(", ")));
}
inline QString MsgTabelaSemRelacao(const QString &tabela) {
    return QStringLiteral("A tabela %1 não tem relação no dicionário com as tabelas do relatório: sem uma junção, "
                          "cada linha dela se repetiria em cada linha das outras.")
        .arg(tabela);
}

// What the report dictionary offers the designer.
struct TTabelaDicionarioRel {
    QString Nome;
    QString Alias;
};
struct TCampoDicionarioRel {
    QString Nome;
    QString Alias;
    QString TipoDados;
};
QList<TTabelaDicionarioRel> TabelasDicionarioRel(TConexao *db = nullptr);
QList<TCampoDicionarioRel> CamposDicionarioRel(const QString &tabela, TConexao *db = nullptr);
// The columns an element of the report may show, each once (case ignored).
// With fixed views: the fields of the view named, or of every fixed view when
// none has that name. Else the query's ticked fields or, none ticked, every
// field of its tables.
QStringList ColunasDados(const TConsultaDesenho &consulta, const QList<TVisaoFixa> &fixas,
                         const QString &visao = QString(), TConexao *db = nullptr);
// The joins the dictionary's relations give between a new table and the
// ones already in the query (one per field pair), the new one named nome in
// the query (empty: the table's own name).
QList<TJuncaoConsulta> PropoeJuncoes(const TConsultaDesenho &consulta, const QString &nova, const QString &nome = {},
                                     TConexao *db = nullptr);

// The query model inside the stored report's XML (<consulta> elements).
QList<TConsultaDesenho> LeConsultas(const QByteArray &xml);
QByteArray GravaConsultas(const QByteArray &xml, const QList<TConsultaDesenho> &consultas);
// A design in its stored form (what is saved, and what "changed" compares).
// Without fixed views the query's statement is the report's view and the
// query model goes with it; with them the storage gives the rows, the first
// the master view when none is named. rel's views are set to match.
// A query with a table left without a join is refused (ConfereJuncoes); for
// a comparison only (confere false) it goes without its view instead.
QByteArray ModeloDesenho(TRelatorio &rel, const TConsultaDesenho &consulta, const QList<TVisaoFixa> &fixas,
                         bool confere = true);

// A stored report as a designer loaded it: its save is guarded by it.
struct TRelatorioLido {
    QString Nome;
    QByteArray Modelo;
};
// Throws ERelatorio when the report is not in that folder.
TRelatorioLido LeRelatorioDesenhado(int pasta, int item, TConexao *db = nullptr);

inline QString MsgRelatorioNaoExisteMais(const QString &nome) {
    return QStringLiteral("O relatório \"%1\" não existe mais: foi excluído por outro usuário. "
                          "O desenho não foi salvo e continua aberto.")
        .arg(nome);
}

// Stores a designed report: a new one (item 0) gets its id and is returned.
// An existing one is saved as a record is: only what changed since lido is
// written, and only while the stored report still holds lido; another
// user's save meanwhile refuses it with "Registro já alterado por outro
// usuário", a report deleted meanwhile (or in the recycle bin) with
// MsgRelatorioNaoExisteMais. Either way nothing is stored. lido then holds
// what was saved.
int GravaRelatorioDesenhado(int pasta, int item, const QString &nome, const QByteArray &modelo, TRelatorioLido &lido,
                            TConexao *db = nullptr);
