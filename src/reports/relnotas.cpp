/*
 * Implements TConsultaRel's parameter lookup and its transfer onto a TQuery, and builds the notes
 * reports' SQL from TCriteriosNotas: annulled, issued and received notes, their items and their
 * summaries. Each builder starts with its SELECT and WHERE, then calls the helpers periodo,
 * contribuinte and parteETipo, which append filter lines with their named values. Only then does
 * it add GROUP BY and ORDER BY, because a filter placed after them would not be valid SQL. The
 * rest serves the report header and entry fields: single values read through LeLinhas, number
 * masks and labels chosen by length, a register lookup and search, the default period and the
 * titles.
 */
#include "relnotas.h"
#include "consultarel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/formats.h"

// Searches linearly in insertion order; the first pair with the name wins, and an unknown name
// gives an invalid QVariant.
QVariant TConsultaRel::Parametro(const QString &nome) const {
    for (const auto &p : parametros)
        if (p.first == nome) return p.second;
    return QVariant();
}

// Closes the query and clears its parameters before replacing the SQL, so nothing from an earlier
// use stays bound; each pair is then bound by name in list order.
void TConsultaRel::Aplica(TQuery &q) const {
    q.Close();
    q.ClearParams();
    q.SQL = linhas;
    for (const auto &p : parametros) q.ParamByName(p.first, p.second);
}

namespace {
// The various-clients number of the system parameters. A plain aggregate
// sub-query keeps the report portable where "first row" syntax differs.
const QString kClientesDiversos = QStringLiteral("(SELECT MIN(PRT_CLIENTESDIVERSO) FROM PARAMETROS)");

// The caller names the start placeholder because the queries differ (DTINICIO or DTINICIAL); the
// end is always DTFINAL. The queries use BETWEEN, so both dates count.
void periodo(TConsultaRel &r, const QString &inicio, const TCriteriosNotas &c) {
    r.parametros << qMakePair(inicio, QVariant(c.inicio)) << qMakePair(QStringLiteral("DTFINAL"), QVariant(c.fim));
}

// A taxpayer that is blank after trimming adds nothing, so the report covers all taxpayers.
// Otherwise the caller's line and the CAD_CNPJCPF value go in together.
void contribuinte(TConsultaRel &r, const QString &linha, const TCriteriosNotas &c) {
    const QString n = c.contribuinte.trimmed();
    if (n.isEmpty()) return;
    r.linhas << linha;
    r.parametros << qMakePair(QStringLiteral("CAD_CNPJCPF"), QVariant(n));
}

// When the other party is given, it filters on prefix.PDT_CNPJCPF. The type adds the complementary
// flag test: 'S' for complementary notes and 'N' for normal ones. Any other TTipoNotas value adds
// no test and keeps both.
void parteETipo(TConsultaRel &r, const QString &prefixo, const QString &colunaComplementar, const TCriteriosNotas &c) {
    const QString n = c.parte.trimmed();
    if (!n.isEmpty()) {
        r.linhas << QStringLiteral("AND %1.PDT_CNPJCPF = :PDT_CNPJCPF").arg(prefixo);
        r.parametros << qMakePair(QStringLiteral("PDT_CNPJCPF"), QVariant(n));
    }
    if (c.tipo == TTipoNotas::Complementares)
        r.linhas << QStringLiteral("AND %1.%2 = 'S' ").arg(prefixo, colunaComplementar);
    else if (c.tipo == TTipoNotas::Normais)
        r.linhas << QStringLiteral("AND %1.%2 = 'N' ").arg(prefixo, colunaComplementar);
}
} // namespace

// Annulled notes within the period, with the taxpayer's name when registered; only the taxpayer
// filter applies.
TConsultaRel SqlNFAnuladas(const TCriteriosNotas &c) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT NFANULADA.CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO,")
             << QStringLiteral("NFA_DTANULACAO, NFA_OBSERVACAO, CADASTRO.CAD_RAZSOCIAL")
             << QStringLiteral("FROM NFANULADA")
             << QStringLiteral("LEFT JOIN CADASTRO ON (CADASTRO.CAD_CNPJCPF = NFANULADA.CAD_CNPJCPF)")
             << QStringLiteral("WHERE NFA_DTANULACAO BETWEEN :DTINICIO AND :DTFINAL");
    periodo(r, QStringLiteral("DTINICIO"), c);
    contribuinte(r, QStringLiteral("AND NFANULADA.CAD_CNPJCPF = :CAD_CNPJCPF"), c);
    r.linhas << QStringLiteral("ORDER BY NFANULADA.CAD_CNPJCPF, NFANULADA.NFA_DTANULACAO");
    return r;
}

// Returns one row per issued note, with its items' ISS and total summed through a LEFT JOIN, so a
// note without items still appears with NULL sums. A taker equal to the parameters'
// various-clients number is named 'CLIENTES DIVERSOS'. Every selected column outside the sums must
// also be in the GROUP BY, so a new column needs both.
TConsultaRel SqlNFEmitidas(const TCriteriosNotas &c) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT NFE.CAD_CNPJCPF, NFE.NFE_NUMERONF, NFE.NFE_SERIE, NFE.PDT_CNPJCPF,")
             << QStringLiteral("NFE.NFE_DTEMISSAO, NFE.NFE_VLRTOTAL, NFE.NFE_VLRSERVICO, NFE.NFE_VLRISS,")
             << QStringLiteral("CONTRIB.CAD_RAZSOCIAL AS NOME_CONTRIB,")
             << QStringLiteral("SUM(NEI.NEI_VLRISS) AS NEI_VLRISS,")
             << QStringLiteral("SUM(NEI.NEI_VLRTOTAL) AS NEI_VLRTOTAL,")
             << QStringLiteral("CASE WHEN NFE.PDT_CNPJCPF = %1").arg(kClientesDiversos)
             << QStringLiteral("THEN 'CLIENTES DIVERSOS' ELSE TOMADOR.CAD_RAZSOCIAL END AS NOME_TOMADOR,")
             << QStringLiteral("NFE.NFE_VLRISSSUBSTITUICAORF")
             << QStringLiteral("FROM NFEMITIDA NFE")
             << QStringLiteral("LEFT JOIN CADASTRO CONTRIB ON (CONTRIB.CAD_CNPJCPF = NFE.CAD_CNPJCPF)")
             << QStringLiteral("LEFT JOIN CADASTRO TOMADOR ON (TOMADOR.CAD_CNPJCPF = NFE.PDT_CNPJCPF)")
             << QStringLiteral("LEFT JOIN NFEMITIDAITENS NEI ON (NEI.NFE_SERIE = NFE.NFE_SERIE AND")
             << QStringLiteral("NEI.NFE_NUMERONF = NFE.NFE_NUMERONF AND NEI.CAD_CNPJCPF = NFE.CAD_CNPJCPF)")
             << QStringLiteral("WHERE NFE.NFE_DTEMISSAO BETWEEN :DTINICIO AND :DTFINAL");
    periodo(r, QStringLiteral("DTINICIO"), c);
    contribuinte(r, QStringLiteral("AND NFE.CAD_CNPJCPF = :CAD_CNPJCPF"), c);
    // The part and type lines must land before the GROUP BY added next.
    parteETipo(r, QStringLiteral("NFE"), QStringLiteral("NFE_COMPLEMENTAR"), c);
    r.linhas << QStringLiteral("GROUP BY NFE.CAD_CNPJCPF, NFE.NFE_NUMERONF, NFE.NFE_SERIE, NFE.PDT_CNPJCPF,")
             << QStringLiteral("NFE.NFE_DTEMISSAO, NFE.NFE_VLRTOTAL, NFE.NFE_VLRSERVICO, NFE.NFE_VLRISS,")
             << QStringLiteral("NFE.NFE_VLRISSSUBSTITUICAORF, CONTRIB.CAD_RAZSOCIAL, TOMADOR.CAD_RAZSOCIAL")
             << QStringLiteral("ORDER BY NFE.CAD_CNPJCPF, NFE.NFE_DTEMISSAO, NFE.NFE_NUMERONF");
    return r;
}

// Items of one issued note, found by taxpayer, number and series. The LEFT JOIN keeps items whose
// situation code is not in SITUACAOTRIB, with CST_GERADEBITO NULL.
TConsultaRel SqlNFEmitidasItens(const QString &contribuinte, int numero, const QString &serie) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT NFEMITIDAITENS.*, SITUACAOTRIB.CST_GERADEBITO FROM NFEMITIDAITENS")
             << QStringLiteral("LEFT JOIN SITUACAOTRIB ON (SITUACAOTRIB.CST_CODIGO = NFEMITIDAITENS.CST_CODIGO)")
             << QStringLiteral("WHERE NFEMITIDAITENS.CAD_CNPJCPF = :CAD_CNPJCPF")
             << QStringLiteral("AND NFEMITIDAITENS.NFE_NUMERONF = :NFE_NUMERONF")
             << QStringLiteral("AND NFEMITIDAITENS.NFE_SERIE = :NFE_SERIE")
             << QStringLiteral("ORDER BY NFEMITIDAITENS.NEI_CODSEQ, NFEMITIDAITENS.NEI_CODSERVICO");
    r.parametros << qMakePair(QStringLiteral("CAD_CNPJCPF"), QVariant(contribuinte))
                 << qMakePair(QStringLiteral("NFE_NUMERONF"), QVariant(numero))
                 << qMakePair(QStringLiteral("NFE_SERIE"), QVariant(serie));
    return r;
}

// Works like SqlNFEmitidas for received notes. Items also match on the provider, and the
// provider's name comes through the join aliased TOMADOR and is returned as NOME_PRESTADOR.
TConsultaRel SqlNFRecebidas(const TCriteriosNotas &c) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT NFR.CAD_CNPJCPF, NFR.NFR_NUMERONF, NFR.NFR_SERIE, NFR.PDT_CNPJCPF,")
             << QStringLiteral("NFR.NFR_DTEMISSAO, NFR.NFR_VLRTOTAL, NFR.NFR_VLRSERVICO, NFR.NFR_VLRISS,")
             << QStringLiteral("CASE WHEN NFR.PDT_CNPJCPF = %1").arg(kClientesDiversos)
             << QStringLiteral("THEN 'CLIENTES DIVERSOS' ELSE TOMADOR.CAD_RAZSOCIAL END AS NOME_PRESTADOR,")
             << QStringLiteral("CONTRIB.CAD_RAZSOCIAL AS NOME_CONTRIB,")
             << QStringLiteral("SUM(NRI.NRI_VLRISS) AS NRI_VLRISS,")
             << QStringLiteral("SUM(NRI.NRI_VLRTOTAL) AS NRI_VLRTOTAL")
             << QStringLiteral("FROM NFRECEBIDA NFR")
             << QStringLiteral("LEFT JOIN CADASTRO CONTRIB ON (CONTRIB.CAD_CNPJCPF = NFR.CAD_CNPJCPF)")
             << QStringLiteral("LEFT JOIN CADASTRO TOMADOR ON (TOMADOR.CAD_CNPJCPF = NFR.PDT_CNPJCPF)")
             << QStringLiteral("LEFT JOIN NFRECEBIDAITENS NRI ON (NRI.NFR_SERIE = NFR.NFR_SERIE AND")
             << QStringLiteral("NRI.NFR_NUMERONF = NFR.NFR_NUMERONF AND NRI.CAD_CNPJCPF = NFR.CAD_CNPJCPF AND")
             << QStringLiteral("NRI.PDT_CNPJCPF = NFR.PDT_CNPJCPF)")
             << QStringLiteral("WHERE NFR.NFR_DTEMISSAO BETWEEN :DTINICIO AND :DTFINAL");
    periodo(r, QStringLiteral("DTINICIO"), c);
    contribuinte(r, QStringLiteral("AND NFR.CAD_CNPJCPF = :CAD_CNPJCPF"), c);
    parteETipo(r, QStringLiteral("NFR"), QStringLiteral("NFR_COMPLEMENTAR"), c);
    r.linhas << QStringLiteral("GROUP BY NFR.CAD_CNPJCPF, NFR.NFR_NUMERONF, NFR.NFR_SERIE, NFR.PDT_CNPJCPF,")
             << QStringLiteral("NFR.NFR_DTEMISSAO, NFR.NFR_VLRTOTAL, NFR.NFR_VLRSERVICO, NFR.NFR_VLRISS,")
             << QStringLiteral("TOMADOR.CAD_RAZSOCIAL, CONTRIB.CAD_RAZSOCIAL")
             << QStringLiteral("ORDER BY NFR.CAD_CNPJCPF, NFR.NFR_DTEMISSAO");
    return r;
}

// Items of one received note, keyed also by provider. The INNER JOIN leaves out items whose
// situation code has no SITUACAOTRIB row.
TConsultaRel SqlNFRecebidasItens(const QString &contribuinte, const QString &prestador, const QString &serie,
                                 int numero) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT ITE.*, SIT.CST_GERADEBITO, SIT.SIT_CODIGO")
             << QStringLiteral("FROM NFRECEBIDAITENS ITE")
             << QStringLiteral("INNER JOIN SITUACAOTRIB SIT ON (SIT.CST_CODIGO = ITE.CST_CODIGO)")
             << QStringLiteral("WHERE ITE.CAD_CNPJCPF = :CAD_CNPJCPF AND ITE.PDT_CNPJCPF = :PDT_CNPJCPF")
             << QStringLiteral("AND ITE.NFR_SERIE = :NFR_SERIE AND ITE.NFR_NUMERONF = :NFR_NUMERONF")
             << QStringLiteral("ORDER BY ITE.NRI_CODSEQ, ITE.NRI_CODSERVICO");
    r.parametros << qMakePair(QStringLiteral("CAD_CNPJCPF"), QVariant(contribuinte))
                 << qMakePair(QStringLiteral("PDT_CNPJCPF"), QVariant(prestador))
                 << qMakePair(QStringLiteral("NFR_SERIE"), QVariant(serie))
                 << qMakePair(QStringLiteral("NFR_NUMERONF"), QVariant(numero));
    return r;
}

// Note-level summary of issued notes with taxpayer, taker and service-code descriptions. DISTINCT
// drops duplicate rows, and only the period and taxpayer filters apply.
TConsultaRel SqlResumoEmitidas(const TCriteriosNotas &c) {
    TConsultaRel r;
    r.linhas << QStringLiteral("SELECT DISTINCT NFE.CAD_CNPJCPF, NFE.USU_CODIGO, NFE.NFE_SERIE, NFE.NFE_NUMERONF,")
             << QStringLiteral("NFE.PDT_CNPJCPF, NFE.NFE_DTEMISSAO, NFE.NFE_VLRTOTAL, NFE.NFE_VLRSERVICO,")
             << QStringLiteral("NFE.NFE_VLRISS, NFE.FPS_CODIGO, NFE.PTL_PROTOCOLORECEB,")
             << QStringLiteral("CTB.CAD_RAZSOCIAL RAZAO_CONTRIBUINTE, CTB.CAD_NOMEFANTASIA,")
             << QStringLiteral("TOM.CAD_RAZSOCIAL RAZAO_TOMADOR, FPS.FPS_DESCRICAO")
             << QStringLiteral("FROM NFEMITIDA NFE")
             << QStringLiteral("LEFT JOIN CADASTRO TOM ON (TOM.CAD_CNPJCPF = NFE.PDT_CNPJCPF)")
             << QStringLiteral("LEFT JOIN CODFISCALSERVICOS FPS ON (FPS.FPS_CODIGO = NFE.FPS_CODIGO)")
             << QStringLiteral("LEFT JOIN CADASTRO CTB ON (CTB.CAD_CNPJCPF = NFE.CAD_CNPJCPF)")
             << QStringLiteral(" WHERE NFE.NFE_DTEMISSAO BETWEEN :DTINICIAL AND :DTFINAL");
    periodo(r, QStringLiteral("DTINICIAL"), c);
    contribuinte(r, QStringLiteral(" AND NFE.CAD_CNPJCPF = :CAD_CNPJCPF"), c);
    r.linhas << QStringLiteral("ORDER BY NFE.CAD_CNPJCPF, NFE.PDT_CNPJCPF, NFE.NFE_DTEMISSAO");
    return r;
}

TConsultaRel SqlResumoRecebidas(const TCriteriosNotas &c) {
    TConsultaRel r;
    // The provider's name gets its own alias: two columns of one name would
    // leave the layout to whichever the driver gives first.
    r.linhas << QStringLiteral("SELECT DISTINCT NFR.CAD_CNPJCPF, NFR.USU_CODIGO, NFR.NFR_SERIE, NFR.NFR_NUMERONF,")
             << QStringLiteral("NFR.PDT_CNPJCPF, NFR.NFR_DTEMISSAO, NFR.NFR_VLRTOTAL, NFR.NFR_VLRSERVICO,")
             << QStringLiteral("NFR.NFR_VLRISS, NFR.FPS_CODIGO, NFR.PTL_PROTOCOLORECEB, NFR.BD_INTREF,")
             << QStringLiteral("CTB.CAD_RAZSOCIAL, CTB.CAD_NOMEFANTASIA,")
             << QStringLiteral("TOM.CAD_RAZSOCIAL RAZAO_PRESTADOR, FPS.FPS_DESCRICAO,")
             // The ISS of a received note is its items' (withheld) ISS, as
             // the received-notes report shows it; 0 without items.
             << QStringLiteral("COALESCE((SELECT SUM(NRI.NRI_VLRISS) FROM NFRECEBIDAITENS NRI")
             << QStringLiteral("WHERE NRI.CAD_CNPJCPF = NFR.CAD_CNPJCPF AND NRI.PDT_CNPJCPF = NFR.PDT_CNPJCPF AND")
             << QStringLiteral("NRI.NFR_SERIE = NFR.NFR_SERIE AND NRI.NFR_NUMERONF = NFR.NFR_NUMERONF), 0) AS NRI_VLRISS")
             << QStringLiteral("FROM NFRECEBIDA NFR")
             << QStringLiteral("LEFT JOIN CADASTRO TOM ON (TOM.CAD_CNPJCPF = NFR.PDT_CNPJCPF)")
             << QStringLiteral("LEFT JOIN CODFISCALSERVICOS FPS ON (FPS.FPS_CODIGO = NFR.FPS_CODIGO)")
             << QStringLiteral("LEFT JOIN CADASTRO CTB ON (CTB.CAD_CNPJCPF = NFR.CAD_CNPJCPF)")
             << QStringLiteral(" WHERE NFR.NFR_DTEMISSAO BETWEEN :DTINICIAL AND :DTFINAL");
    // Only the period and taxpayer filters apply here; the part and type criteria are not used.
    periodo(r, QStringLiteral("DTINICIAL"), c);
    contribuinte(r, QStringLiteral(" AND NFR.CAD_CNPJCPF = :CAD_CNPJCPF"), c);
    r.linhas << QStringLiteral("ORDER BY NFR.CAD_CNPJCPF, NFR.PDT_CNPJCPF, NFR.NFR_DTEMISSAO");
    return r;
}

// The header's lines, read as the report's rows are (a stopped server is
// a wait with a Cancelar, not a frozen window).
static QString primeiroValor(const QString &sql, const QString &coluna) {
    // Runs a single line with no parameters, so the SQL given must hold no placeholders. Only the
    // first row's column is returned, and it is empty when there are no rows.
    const QList<TLinhaRel> l = LeLinhas(TConsultaRel{{sql}, {}});
    return l.isEmpty() ? QString() : l.first().value(coluna).toString();
}

// MAX yields one row; with an empty table the value is NULL and the text comes out empty.
QString TrazUltimaVersao() {
    return primeiroValor(QStringLiteral("SELECT MAX(VSR_VERSAORELEASE) AS ULTIMO FROM VERSAORELEASE"),
                         QStringLiteral("ULTIMO"));
}

// Takes the first EMPRESA row the server returns.
QString TrazEmpresa() {
    return primeiroValor(QStringLiteral("SELECT EMP_RAZAOSOC FROM EMPRESA"), QStringLiteral("EMP_RAZAOSOC"));
}

namespace {
// Lays the characters into the '#' places of the mask; literals after the
// last character are left out, extra characters follow the mask.
QString aplicaMascara(const QString &mascara, const QString &texto) {
    QString r;
    int i = 0;
    for (QChar m : mascara) {
        // The text-length check comes before every mask character, literal or place, so trailing
        // literals are left out: mask "###.###.###-##" with "12345" gives "123.45".
        if (i >= texto.size()) break;
        r += m == '#' ? texto[i++] : m;
    }
    // Characters beyond the mask's places are appended unformatted; "12345678901" in the
    // eleven-place mask gives "123.456.789-01".
    return r + texto.mid(i);
}
} // namespace

// Picks the mask by trimmed length: over 11 characters the 14-place mask, exactly 11 or tresCasos
// false the 11-place mask, otherwise the 9-place one. Example: 12345678000195 becomes
// 12.345.678/0001-95.
QString MascaraParte(const QString &numero, bool tresCasos) {
    const QString n = numero.trimmed();
    if (n.size() > 11) return aplicaMascara(QStringLiteral("##.###.###/####-##"), n);
    if (n.size() == 11 || !tresCasos) return aplicaMascara(QStringLiteral("###.###.###-##"), n);
    return aplicaMascara(QStringLiteral("##-###-####"), n);
}

// Chooses the label by the same length rule as MascaraParte, with an empty duns label taking the
// place of tresCasos false; the two must change together so mask and label match.
QString RotuloParte(const QString &numero, const TRotulosParte &rotulos) {
    const int n = numero.trimmed().size();
    if (n > 11) return rotulos.cnpj;
    if (n == 11 || rotulos.duns.isEmpty()) return rotulos.cpf;
    return rotulos.duns;
}

// Looks up the trimmed number. No row gives nullopt, and a row gives its name even when that name
// is empty, so callers can tell an unregistered number from an unnamed one.
std::optional<QString> NomeCadastro(const QString &numero) {
    auto q = CriaQuery();
    q->SQL << QStringLiteral("SELECT * FROM CADASTRO") << QStringLiteral("WHERE CAD_CNPJCPF = :CNPJ");
    q->ParamByName(QStringLiteral("CNPJ"), numero.trimmed());
    q->Open();
    if (q->Eof()) return std::nullopt;
    return q->AsString(QStringLiteral("CAD_RAZSOCIAL"));
}

// Opens the register search. A search not carried out, an inactive result or a RecNo below 0
// returns false and leaves numero and nome untouched. On success the number is trimmed and the
// name is taken as stored.
bool ProcuraCadastro(QString &numero, QString &nome) {
    TProcurarBD p(nullptr, GetDatabase());
    if (!p.ExecutarProcura(QStringLiteral("CADASTRO"), QString(), false)) return false;
    TResultadoProcura &r = p.QyProcura;
    if (!r.Active() || r.RecNo() < 0) return false;
    numero = r.AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    nome = r.AsString(QStringLiteral("CAD_RAZSOCIAL"));
    return true;
}

// Runs from the first day of today's month to today; on the 1st both ends are the same day.
QPair<QDate, QDate> PeriodoPadrao(const QDate &hoje) { return {QDate(hoje.year(), hoje.month(), 1), hoje}; }

namespace TextosRelNotas {
// Both titles put the start and end dates through Formats::DateToStr after the fixed prefix.
QString TituloEmitidas(const QDate &inicio, const QDate &fim) {
    return QStringLiteral("|::.. Relatório de Notas Fiscais Emitidas - Período de ") + Formats::DateToStr(inicio)
           + QStringLiteral(" até ") + Formats::DateToStr(fim);
}
QString TituloRecebidas(const QDate &inicio, const QDate &fim) {
    return QStringLiteral("|::.. Relatório de Notas Fiscais Recebidas - Período de ") + Formats::DateToStr(inicio)
           + QStringLiteral(" até ") + Formats::DateToStr(fim);
}
} // namespace TextosRelNotas
