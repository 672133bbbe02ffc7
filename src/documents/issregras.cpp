/*
 * Computes item ISS in integer cents and splits a note's totals by tax situation.
 * TSituacoesISS::Le reads the ISS-generating CSTs in one query. Verifica, verificaCST,
 * ISSDeclarado, CondicaoISSDeclarado and Calcula_Total_Servicos all go through doGrupo, so the SQL
 * form and the in-memory form of the group rule stay the same.
 */
#include "issregras.h"
#include <QStringList>
#include "foundation/support/formats.h"
#include "foundation/db/query.h"

qint64 CalculaISSItem(qint64 totalCentesimos, qint64 aliquotaCentesimos) {
    // total/100 * (rate/100) / 100 reais = total*rate / 10^6 reais = total*rate / 10^4 cents
    const __int128 p = __int128(totalCentesimos) * aliquotaCentesimos;
    const bool negativo = p < 0;
    const __int128 a = negativo ? -p : p;
    __int128 q = a / 10000;
    // Rounding works on the magnitude, so halves go away from zero for negatives too: 30 cents at
    // 500 hundredths gives 15000, which is 1 with remainder 5000, so the result is 2 cents.
    if ((a % 10000) >= 5000) ++q;
    return qint64(negativo ? -q : q);
}

double ISSItem(double total, double aliquota) {
    using namespace Formats;
    // Both doubles become hundredths, the product is taken exactly, and only the result goes back
    // to reais.
    return DeCentavos(CalculaISSItem(ParaCentavosEstendido(total), ParaCentavosEstendido(aliquota)));
}

QList<QPair<int, QString>> ListaCST(TTipoNotaISS tipo, TConexao *db) {
    TQuery q(db);
    q.SQL << "SELECT CST_CODIGO, CST_DESCRICAO FROM SITUACAOTRIB ";
    // Issued notes are offered situations 1 and 3, and received notes 2 and 3.
    q.SQL << (tipo == TTipoNotaISS::Emitida ? "WHERE SIT_CODIGO IN ( 1,3 ) " : "WHERE SIT_CODIGO IN ( 2,3 ) ");
    q.SQL << "ORDER BY CST_CODIGO";
    q.Open();
    QList<QPair<int, QString>> r;
    for (; !q.Eof(); q.Next())
        r.append({q.AsInteger("CST_CODIGO"), q.AsString("CST_CODIGO") + "-" + q.AsString("CST_DESCRICAO")});
    return r;
}

bool verificaCST(int cst, int tipoVerificacao, TTipoNotaISS tipo, TConexao *db) {
    // Each call reads the whole table again; for many items, read once with TSituacoesISS::Le and
    // ask Verifica.
    return TSituacoesISS::Le(db).Verifica(cst, tipoVerificacao, tipo);
}

TSituacoesISS TSituacoesISS::Le(TConexao *db) {
    TQuery q(db);
    // Read at each save: a parameter makes it a statement the connection
    // keeps prepared, not a text the server parses and plans every time.
    q.SQL << "SELECT CST_CODIGO, SIT_CODIGO FROM SITUACAOTRIB";
    q.SQL << "WHERE CST_GERADEBITO = :GERADEBITO";
    q.ParamByName("GERADEBITO", QStringLiteral("S"));
    q.Open();
    TSituacoesISS s;
    for (; !q.Eof(); q.Next()) s.m_situacao.insert(q.AsInteger("CST_CODIGO"), q.AsInteger("SIT_CODIGO"));
    return s;
}

namespace {
bool doGrupo(int grupo, TTipoNotaISS tipo, int sit) {
    const bool emitida = tipo == TTipoNotaISS::Emitida;
    // Situation 3 serves both kinds: the issuer's own ISS, the taker's withheld one.
    if (grupo == 1) return sit == 1 || (emitida && sit == 3);
    if (grupo == 2) return sit == 2 || (!emitida && sit == 3);
    return false;
}

QStringList situacoesGrupo(int grupo, TTipoNotaISS tipo) {
    QStringList r;
    for (int s : {1, 2, 3})
        if (doGrupo(grupo, tipo, s)) r << QString::number(s);
    return r;
}
} // namespace

bool ISSDeclarado(const QString &geraDebito, int situacao, TTipoNotaISS tipo) {
    return geraDebito.trimmed() == QLatin1String("S") && doGrupo(GrupoISSDeclarado(tipo), tipo, situacao);
}

QString CondicaoISSDeclarado(const QString &alias, TTipoNotaISS tipo) {
    // %1 stands for the alias in both places. The list comes from doGrupo, so issued notes give
    // "1, 3" and received notes "2, 3", the same as ISSDeclarado.
    return QStringLiteral("%1.CST_GERADEBITO = 'S' AND %1.SIT_CODIGO IN (%2)")
        .arg(alias, situacoesGrupo(GrupoISSDeclarado(tipo), tipo).join(QStringLiteral(", ")));
}

bool TSituacoesISS::Verifica(int cst, int tipoVerificacao, TTipoNotaISS tipo) const {
    const auto i = m_situacao.constFind(cst);
    // A CST missing from the map has no ISS-generating row, so it fails every kind of check.
    if (i == m_situacao.cend()) return false;
    return tipoVerificacao == 0 || doGrupo(tipoVerificacao, tipo, i.value());
}

TTotaisServicos Calcula_Total_Servicos(const QList<TItemISS> &itens, TTipoNotaISS tipo, const TSituacoesISS &situacoes) {
    TTotaisServicos t;
    for (const TItemISS &i : itens) {
        t.totalServicos += i.total;
        // Every item adds to totalServicos, but only ISS-generating CSTs reach a base. Group 1 is
        // tested first, so an item lands in at most one base.
        if (!situacoes.Verifica(i.cst, 0, tipo)) continue;
        if (situacoes.Verifica(i.cst, 1, tipo)) {
            t.baseCalcISS += i.total;
            t.valorISS += i.iss;
        } else if (situacoes.Verifica(i.cst, 2, tipo)) {
            t.baseISSSubst += i.total;
            t.valorISSSubst += i.iss;
        }
    }
    return t;
}

TTotaisServicos Calcula_Total_Servicos(const QList<TItemISS> &itens, TTipoNotaISS tipo, TConexao *db) {
    // An empty list gives zero totals without reading the table.
    if (itens.isEmpty()) return {};
    return Calcula_Total_Servicos(itens, tipo, TSituacoesISS::Le(db));
}
