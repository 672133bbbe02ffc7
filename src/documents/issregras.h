#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class TConexao;

// Amounts of a note travel in integer cents (Formats); the item boxes keep
// two decimals, so rate and total are hundredths too.

// ISS of an item: total x rate / 100, exact, rounded once to cents with halves
// away from zero (0,30 at 5 % gives 0,02).
qint64 CalculaISSItem(qint64 totalCentesimos, qint64 aliquotaCentesimos);
double ISSItem(double total, double aliquota);

// The note kind of an item dialog and of the ISS split.
enum class TTipoNotaISS { Emitida, Recebida };

// The item dialog's letter for a note kind.
inline QChar LetraTipoNota(TTipoNotaISS t) { return t == TTipoNotaISS::Emitida ? QChar('E') : QChar('R'); }

// Tax-situation codes offered to a note kind: (code, "code-description"), by code.
QList<QPair<int, QString>> ListaCST(TTipoNotaISS tipo, TConexao *db = nullptr);

// Does the CST count as ISS: kind 0 generates ISS at all, kind 1 in the own
// ISS group of the note kind, kind 2 in the withheld group.
bool verificaCST(int cst, int tipoVerificacao, TTipoNotaISS tipo, TConexao *db = nullptr);

// The ISS groups by tax situation (SIT_CODIGO): group 1 a note kind's own
// ISS (issued: 1 and 3; received: 1), group 2 the withheld ISS (issued: 2;
// received: 2 and 3). Only CSTs with CST_GERADEBITO "S" count at all.

// "ISS declared" of a note kind, one rule for the note totals the packet
// carries, the statement and both delivery receipts: the ISS of the items
// whose tax situation generates ISS in the kind's declared group, its own
// ISS for issued notes, the withheld ISS for received notes.
inline int GrupoISSDeclarado(TTipoNotaISS tipo) { return tipo == TTipoNotaISS::Emitida ? 1 : 2; }
// The rule on a tax-situation row's flags (CST_GERADEBITO, SIT_CODIGO).
bool ISSDeclarado(const QString &geraDebito, int situacao, TTipoNotaISS tipo);
// The same rule as an SQL condition on the SITUACAOTRIB row aliased alias.
QString CondicaoISSDeclarado(const QString &alias, TTipoNotaISS tipo);

struct TItemISS {
    qint64 total = 0;   // hundredths
    qint64 iss = 0;     // hundredths
    int cst = 0;
};

struct TTotaisServicos {
    qint64 totalServicos = 0;
    qint64 baseCalcISS = 0;
    qint64 valorISS = 0;
    qint64 baseISSSubst = 0;
    qint64 valorISSSubst = 0;
    bool operator==(const TTotaisServicos &) const = default;
};

// The tax situations that generate ISS (CST code -> SIT_CODIGO), read in one
// query: a note's recalculations ask these instead of the table per item.
class TSituacoesISS {
public:
    static TSituacoesISS Le(TConexao *db = nullptr);
    // A row of what Le reads (CST_GERADEBITO = 'S'), read by another statement.
    void Acrescenta(int cst, int situacao) { m_situacao.insert(cst, situacao); }
    // The rule verificaCST answers, on the rows read.
    bool Verifica(int cst, int tipoVerificacao, TTipoNotaISS tipo) const;
private:
    QHash<int, int> m_situacao;
};

// The note's ISS split by the tax situation of each (visible) item.
TTotaisServicos Calcula_Total_Servicos(const QList<TItemISS> &itens, TTipoNotaISS tipo, const TSituacoesISS &situacoes);
TTotaisServicos Calcula_Total_Servicos(const QList<TItemISS> &itens, TTipoNotaISS tipo, TConexao *db = nullptr);
