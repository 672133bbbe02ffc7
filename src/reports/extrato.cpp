/*
 * Builds the parameterised queries for one taxpayer's monthly statement, reads them, groups the
 * note rows per note, totals them and picks the texts shown for empty sections. Confere checks the
 * criterion. Le then runs ConsultaMestre first and reads nothing more when it is empty. The note
 * queries sort their rows so that AgrupaNotas can split them into notes by watching the key change
 * from one row to the next. Totaliza works on those groups, and the Texto functions use the notes
 * and the SemMovimento row that Le read.
 */
#include "extrato.h"
#include "recibos.h"
#include "documents/issregras.h"
#include "foundation/support/formats.h"

namespace Extrato {

namespace {

// Binds the taxpayer and a half-open month range [DTINICIO, DTFIM). Month 12 of year Y gives the
// first of December of Y up to the first of January of Y+1. An invalid month or year binds the
// same day to both ends, so the range matches no row and the query returns nothing instead of
// failing.
void liga(TConsultaRel &r, const TCriterio &c) {
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), c.CnpjCpf});
    const bool valido = c.Mes >= 1 && c.Mes <= 12 && c.Ano > 0 && c.Ano < 10000;
    const QDate ini = valido ? QDate(c.Ano, c.Mes, 1) : QDate(1, 1, 1);
    r.parametros.append({QStringLiteral("DTINICIO"), ini});
    r.parametros.append({QStringLiteral("DTFIM"), valido ? ini.addMonths(1) : ini});
}

// Builds one query for issued notes (NFE/NEI columns) or received notes (NFR/NRI). The LEFT JOIN
// keeps a note that has no item, with null item columns. For received notes the join also matches
// PDT_CNPJCPF, so items of two senders that share a number and series stay apart. The ORDER BY
// keeps each note's rows adjacent, which AgrupaNotas relies on.
TConsultaRel notas(const TCriterio &c, bool emitidas) {
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString i = emitidas ? QStringLiteral("NEI") : QStringLiteral("NRI");
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT DISTINCT N.%1_NUMERONF, N.%1_SERIE, N.%1_DTEMISSAO, N.%1_CODIBGE,"
                            " N.%1_VLRSERVICO, N.%1_VLRPRODUTO, N.%1_VLRTOTAL, N.PDT_CNPJCPF,").arg(p)
          << QStringLiteral("  IT.%1_CODSEQ, IT.%1_DESCSERVICO, IT.ATV_CODIGO, IT.CST_CODIGO, IT.%1_VLRTOTAL,"
                            " IT.%1_ALIQISS, IT.%1_VLRISS, ST.CST_GERADEBITO, ST.SIT_CODIGO").arg(i)
          << QStringLiteral("FROM %1 N").arg(emitidas ? "NFEMITIDA" : "NFRECEBIDA")
          << QStringLiteral("LEFT JOIN %1 IT ON IT.CAD_CNPJCPF = N.CAD_CNPJCPF AND IT.%2_SERIE = N.%2_SERIE"
                            " AND IT.%2_NUMERONF = N.%2_NUMERONF%3")
                 .arg(emitidas ? "NFEMITIDAITENS" : "NFRECEBIDAITENS", p,
                      emitidas ? "" : " AND IT.PDT_CNPJCPF = N.PDT_CNPJCPF")
          << "LEFT JOIN SITUACAOTRIB ST ON ST.CST_CODIGO = IT.CST_CODIGO"
          << "WHERE N.CAD_CNPJCPF = :CAD_CNPJCPF"
          << QStringLiteral("AND N.%1_DTEMISSAO >= :DTINICIO AND N.%1_DTEMISSAO < :DTFIM").arg(p)
          << QStringLiteral("ORDER BY N.PDT_CNPJCPF, N.%1_NUMERONF, N.%1_SERIE, IT.%2_CODSEQ").arg(p, i);
    liga(r, c);
    return r;
}

// Returns one row per situation code, filtered by SIT_CODIGO (1 and 3 for issued, 2 and 3 for
// received). The LEFT JOIN to the month's items keeps codes with no item, whose sums come back
// NULL. The sum columns are named NEI_ even for received notes.
TConsultaRel somaCst(const TCriterio &c, bool emitidas) {
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString i = emitidas ? QStringLiteral("NEI") : QStringLiteral("NRI");
    TConsultaRel r;
    r.linhas << "SELECT ST.CST_CODIGO, ST.CST_DESCRICAO,"
          << "  SUM(I.VLRTOTAL) AS NEI_VLRTOTAL, SUM(I.VLRISS) AS NEI_VLRISS"
          << "FROM SITUACAOTRIB ST"
          << QStringLiteral("LEFT JOIN (SELECT IT.CST_CODIGO, IT.%1_VLRTOTAL AS VLRTOTAL, IT.%1_VLRISS AS VLRISS").arg(i)
          << QStringLiteral("  FROM %1 IT JOIN %2 N ON N.CAD_CNPJCPF = IT.CAD_CNPJCPF AND N.%3_SERIE = IT.%3_SERIE"
                            " AND N.%3_NUMERONF = IT.%3_NUMERONF%4")
                 .arg(emitidas ? "NFEMITIDAITENS" : "NFRECEBIDAITENS", emitidas ? "NFEMITIDA" : "NFRECEBIDA", p,
                      emitidas ? "" : " AND N.PDT_CNPJCPF = IT.PDT_CNPJCPF")
          << "  WHERE N.CAD_CNPJCPF = :CAD_CNPJCPF"
          << QStringLiteral("  AND N.%1_DTEMISSAO >= :DTINICIO AND N.%1_DTEMISSAO < :DTFIM) I").arg(p)
          << "  ON I.CST_CODIGO = ST.CST_CODIGO"
          << (emitidas ? "WHERE ST.SIT_CODIGO IN (1, 3)" : "WHERE ST.SIT_CODIGO IN (2, 3)")
          << "GROUP BY ST.CST_CODIGO, ST.CST_DESCRICAO"
          << "ORDER BY ST.CST_CODIGO";
    liga(r, c);
    return r;
}

// Gives the column as a trimmed string, so padding from the database never spoils a comparison
// such as == "S".
QString texto(const TLinhaRel &l, const char *col) { return l.value(QString::fromLatin1(col)).toString().trimmed(); }

} // namespace

// Checks run in the form's order, and only the first failure is returned, together with the box to
// focus. A default TRecusa (Campo Nenhum) means accepted. A year of 10000 or more passes here, but
// liga then binds an empty range.
TRecusa Confere(const TCriterio &c) {
    if (c.CnpjCpf.trimmed().isEmpty()) return {MsgContribuinte, TCampo::Contribuinte};
    if (c.Mes < 1 || c.Mes > 12) return {MsgMes, TCampo::Mes};
    if (c.Ano <= 0) return {MsgAno, TCampo::Ano};
    return {};
}

// Only the taxpayer is bound, with no period, so the master rows do not depend on the month. ON 1
// = 1 pairs the taxpayer with every accountant row, ordered by accountant code.
TConsultaRel ConsultaMestre(const TCriterio &c) {
    TConsultaRel r;
    r.linhas << "SELECT CAD.CAD_TIPOCADASTRO, CAD.CAD_CNPJCPF, CAD.CAD_INSCMUNICIPAL, CAD.CAD_RAZSOCIAL,"
          << "  CAD.CAD_NOMEFANTASIA, CAD.CAD_LOGRADOURO, CAD.CAD_BAIRRO, CAD.CAD_NUMERO, CAD.CAD_CIDADE,"
          << "  CAD.CAD_COMPLEMENTO, CAD.CAD_UF, CAD.CAD_CEP,"
          << "  CONT.CTD_CODIGO, CONT.CTD_NOME, CONT.CTD_APELIDO, CONT.CTD_CODIGOCRC, CONT.CTD_LOGRADOURO,"
          << "  CONT.CTD_BAIRRO, CONT.CTD_CIDADE, CONT.CTD_CEP, CONT.CTD_UF, CONT.CTD_TELEFONE, CONT.CTD_TIPOPESSOA,"
          << "  CONT.CTD_NUMERO, CONT.CTD_CNPJCPF, CONT.CTD_COMPLEMENTO"
          << "FROM CADASTRO CAD"
          << "LEFT JOIN CONTADOR CONT ON 1 = 1"
          << " WHERE CAD.CAD_CNPJCPF = :CAD_CNPJCPF"
          << "ORDER BY CONT.CTD_CODIGO";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), c.CnpjCpf});
    return r;
}

TConsultaRel ConsultaEmitidas(const TCriterio &c) { return notas(c, true); }
TConsultaRel ConsultaRecebidas(const TCriterio &c) { return notas(c, false); }
TConsultaRel ConsultaCstEmitidas(const TCriterio &c) { return somaCst(c, true); }
TConsultaRel ConsultaCstRecebidas(const TCriterio &c) { return somaCst(c, false); }

TConsultaRel ConsultaAnuladas(const TCriterio &c) {
    TConsultaRel r;
    r.linhas << "SELECT DISTINCT NFA_NUMERONF, NFA_SERIE, NFA_DTANULACAO, NFA_TIPOANULACAO, NFA_OBSERVACAO"
          << "FROM NFANULADA"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << "AND NFA_DTANULACAO >= :DTINICIO AND NFA_DTANULACAO < :DTFIM"
          << "ORDER BY NFA_NUMERONF, NFA_SERIE";
    liga(r, c);
    return r;
}

// Delegates to the receipts' annual query with the same taxpayer, year and month, and an empty
// fourth field.
TConsultaRel ConsultaAnual(const TCriterio &c) {
    return Recibos::ConsultaAnual({c.CnpjCpf, c.Ano, c.Mes, QString()});
}

// Starts a new note whenever a row's key (other party, number, series) differs from the key of the
// last note's first row. Rows with a non-null item sequence become items. For example, rows A/seq
// 1, A/seq 2, B/null give note A with two items and note B with none. A key that comes back after
// a different one starts a second note.
QList<TNota> AgrupaNotas(const QList<TLinhaRel> &linhas, bool emitidas) {
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString seq = emitidas ? QStringLiteral("NEI_CODSEQ") : QStringLiteral("NRI_CODSEQ");
    auto chave = [&](const TLinhaRel &l) {
        return QStringList{l.value("PDT_CNPJCPF").toString(), l.value(p + "_NUMERONF").toString(),
                           l.value(p + "_SERIE").toString()};
    };
    QList<TNota> r;
    for (const TLinhaRel &l : linhas) {
        if (r.isEmpty() || chave(r.last().Nota) != chave(l)) r.append({l, {}});
        if (!l.value(seq).isNull()) r.last().Itens.append(l);
    }
    return r;
}

// Converts each value with ParaCentavos before adding it, so the qint64 sums are built from
// integer amounts. A note's total counts once, from its first row, and every item's total counts.
// An item's ISS is added only when ISSDeclarado accepts its CST flag and situation for this kind
// of note.
TTotais Totaliza(const QList<TNota> &notas, bool emitidas) {
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString i = emitidas ? QStringLiteral("NEI") : QStringLiteral("NRI");
    TTotais t;
    for (const TNota &n : notas) {
        t.Notas += Formats::ParaCentavos(n.Nota.value(p + "_VLRTOTAL").toDouble());
        for (const TLinhaRel &it : n.Itens) {
            t.Servicos += Formats::ParaCentavos(it.value(i + "_VLRTOTAL").toDouble());
            if (ISSDeclarado(texto(it, "CST_GERADEBITO"), it.value(QStringLiteral("SIT_CODIGO")).toInt(),
                             emitidas ? TTipoNotaISS::Emitida : TTipoNotaISS::Recebida))
                t.Iss += Formats::ParaCentavos(it.value(i + "_VLRISS").toDouble());
        }
    }
    return t;
}

// Resets d first, so a false return leaves only Criterio set. Empresa stays empty when EMPRESA has
// no row, and SemMovimento stays an empty row when that query returns nothing.
bool Le(const TCriterio &c, TDados &d, TConexao *db) {
    d = TDados();
    d.Criterio = c;
    d.Mestres = LeLinhas(ConsultaMestre(c), db);
    if (d.Mestres.isEmpty()) return false;
    d.Emitidas = AgrupaNotas(LeLinhas(ConsultaEmitidas(c), db), true);
    d.Recebidas = AgrupaNotas(LeLinhas(ConsultaRecebidas(c), db), false);
    d.Anuladas = LeLinhas(ConsultaAnuladas(c), db);
    d.CstEmitidas = LeLinhas(ConsultaCstEmitidas(c), db);
    d.CstRecebidas = LeLinhas(ConsultaCstRecebidas(c), db);
    d.Anual = LeLinhas(ConsultaAnual(c), db);
    TConsultaRel emp;
    emp.linhas << "SELECT EMP_RAZAOSOC FROM EMPRESA";
    const auto e = LeLinhas(emp, db);
    if (!e.isEmpty()) d.Empresa = texto(e.first(), "EMP_RAZAOSOC");
    const auto sm = LeLinhas(Recibos::ConsultaSemMovimento({c.CnpjCpf, c.Ano, c.Mes, QString()}), db);
    if (!sm.isEmpty()) d.SemMovimento = sm.first();
    return true;
}

// Gives an empty text when there are notes. Otherwise it gives the "no services provided" text
// when the DCM_SEMMOVPRESTADOS flag is "S", and the "no notes issued" text for any other value.
QString TextoEmitidas(const TDados &d) {
    if (!d.Emitidas.isEmpty()) return QString();
    return texto(d.SemMovimento, "DCM_SEMMOVPRESTADOS") == QLatin1String("S") ? Recibos::SemPrestados
                                                                                : Recibos::SemEmitidos;
}

QString TextoRecebidas(const TDados &d) {
    if (!d.Recebidas.isEmpty()) return QString();
    return texto(d.SemMovimento, "DCM_SEMMOVTOMADOS") == QLatin1String("S") ? Recibos::SemTomados
                                                                              : Recibos::SemRecebidos;
}

// Gives SemCancelados only when the month has no cancelled notes.
QString TextoAnuladas(const TDados &d) { return d.Anuladas.isEmpty() ? SemCancelados : QString(); }

} // namespace Extrato
