#pragma once
// Search criteria of user-designed reports and the WHERE clause made from
// them. Two markers in a value tie a report to the rest of the program:
// "$" takes the value from the record of the register window the report is
// run from (the request's parameters, when it carries them), "#TABELA.COLUNA"
// offers a search of that table in the prompt. Every operand is bound.

#include "foundation/support/globais.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

class TDicionarioClass;

enum class TOperadorBusca {
    Igual, Diferente, Menor, MenorIgual, Maior, MaiorIgual, Como, NaoComo,
    Entre, NaoEntre, NaLista, NaoNaLista, Vazio, NaoVazio
};

// A criterion is a condition on a field, or one of the joining items the
// designer offers between them: "OU" and the two parentheses.
enum class TTipoCriterio { Campo, Ou, AbreParentese, FechaParentese };

struct TCriterioRel {
    TTipoCriterio Tipo = TTipoCriterio::Campo;
    QString TabelaAlias;               // alias of the field's table in the query ("" = none)
    QString Campo;                     // column name, compared with the parameter names
    QString TipoDados = QStringLiteral("dtString");   // report data type name (dtString, dtInteger…)
    TOperadorBusca Operador = TOperadorBusca::Igual;
    QString Valor;
    bool AutoProcura = false;
    bool MostraTodos = false;
    bool Mandatorio = false;
    bool DiferenciaMaiusculas = true;  // false: both sides upper-cased
    QString TabelaProcura;             // stored with the criterion; nothing reads it
};

// The conditions ("" when none) and their values, named :P1, :P2… (the prefix given)
struct TCondicoesRel {
    QString Sql;
    QList<QPair<QString, QVariant>> Valores;
};

// The WHERE conditions of the criteria, in list order. usaParametros: a
// record feeds "$"; parametros the record's values.
// Raises Exception with a Portuguese message when a typed value can't be read.
TCondicoesRel GeraCondicoes(const QList<TCriterioRel> &criterios, bool usaParametros,
                            const QList<TParametros> &parametros, const QString &prefixo = QStringLiteral("P"));

// Before the prompt is built: a "$" criterion is prompted when no record
// feeds it and not prompted when one does. The change stays with the report.
void AjustaAutoProcura(QList<TCriterioRel> &criterios, bool usaParametros);

// The entry the prompt starts with for an auto-search criterion.
QString ExpressaoInicial(const TCriterioRel &c, bool usaParametros);

enum class TPainelBusca { Padrao, Periodo, DataSimples, Procura };
TPainelBusca EscolhePainel(const QString &tipoDados, TOperadorBusca operador, const QString &expressao);

// Table and column of a "#TABELA.COLUNA" (or "#$TABELA.COLUNA") entry;
// nothing when the table name is empty or there is no ".".
struct TAlvoProcura {
    QString Tabela;
    QString Coluna;
};
std::optional<TAlvoProcura> AlvoProcura(const QString &expressao);
// Empty when the target may be searched, else the message to show. A table
// or column the dictionary doesn't know is refused before any search opens.
QString ValidaAlvoProcura(const QString &expressao, const TDicionarioClass &dic);

// Items of comma text: commas and blanks separate, double quotes group.
QStringList ItensTextoVirgula(const QString &texto);

bool TipoTextoRel(const QString &tipoDados);
bool TipoNumericoRel(const QString &tipoDados);
bool TipoDataRel(const QString &tipoDados);

// The statement with the conditions added at its top level: ANDed with a
// WHERE it has (kept in parentheses), before its GROUP BY / HAVING / ORDER BY.
// A statement with UNION is filtered as a whole, as a derived table.
QString AplicaCondicoes(const QString &sql, const QString &condicoes);

// Criteria kept with a stored report, per view: <criterio visao="…" …/>
// elements of the report's XML (the layer ignores them).
struct TCriteriosVisao {
    QString Visao;
    QList<TCriterioRel> Criterios;
};
QList<TCriteriosVisao> LeCriterios(const QByteArray &xmlRelatorio);
QByteArray GravaCriterios(const QByteArray &xmlRelatorio, const QList<TCriteriosVisao> &criterios);
