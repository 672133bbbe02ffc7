/*
 * Builds the bound SQL for one taxpayer-month delivery receipt and for a month's collective
 * receipt, reads the rows, and turns them into the texts and cent amounts the receipt prints.
 * LeRecibo runs the Consulta* builders one after another through LeLinhas. It keeps only the first
 * row of each single-row part and every row of the annual data. TextoEmitidas, TextoRecebidas and
 * the Iss* readers then work on that TDadosRecibo. The issued and received summaries both come
 * from resumo, which derives table, prefix, item join and tax-situation range from one flag.
 * LeColetivo reads the month's protocols first and stops when there are none; ConsultaColetivo and
 * ConsultaSemMovimentoColetivo share the ProtocolosDoMes lines, so both must bind MES and ANO.
 */
#include "recibos.h"
#include "documents/issregras.h"
#include "foundation/support/formats.h"

namespace Recibos {

namespace {

// First day of the month; ligaMes calls it only after checking month and year.
QDate inicioMes(int ano, int mes) { return QDate(ano, mes, 1); }
// The month's dates as a half-open range, so a time of day on the last day counts.
void ligaMes(TConsultaRel &c, int ano, int mes) {
    // A month outside 1..12 or a year of 0 or below sets both bounds to 1 January of year 1, so
    // DTINICIO equals DTFIM and the callers' ">= start AND < end" test matches no note. Month 3 of
    // 2024 gives DTINICIO 2024-03-01.
    const QDate ini = (mes >= 1 && mes <= 12 && ano > 0) ? inicioMes(ano, mes) : QDate(1, 1, 1);
    c.parametros.append({QStringLiteral("DTINICIO"), ini});
    // The end is the next month's first day, and addMonths rolls December over: month 12 of 2024
    // ends at 2025-01-01, which the callers' strict "<" excludes.
    c.parametros.append({QStringLiteral("DTFIM"), (mes >= 1 && mes <= 12 && ano > 0) ? ini.addMonths(1) : ini});
}

// Sum of the item ISS of the note row N (the derived table's inner query)
// whose tax situation ST meets the condition, as the column nome of that row.
QString somaItens(const QString &itens, const QString &iss, const QString &junta, const QString &condicao,
                  const QString &nome) {
    // The placeholders take ISS column, items table, join, condition and alias, in that order; arg
    // with several strings fills them in one pass. The sub-query refers to N, so it only works
    // inside resumo's derived table. It yields NULL when no item matches.
    return QStringLiteral("  (SELECT SUM(IT.%1) FROM %2 IT JOIN SITUACAOTRIB ST ON ST.CST_CODIGO = IT.CST_CODIGO"
                          " WHERE %3 AND %4) AS %5")
        .arg(iss, itens, junta, condicao, nome);
}

// Builds the one-row summary of the taxpayer's issued notes (emitidas true) or received notes that
// belong to the criterion's protocol and month. The derived table X holds one row per note with
// its own totals plus per-situation item ISS, and the outer SELECT counts and sums those rows.
// With no GROUP BY it returns one row even when there are no notes, with the count 0 and the sums
// NULL.
TConsultaRel resumo(const TCriterioRecibo &c, bool emitidas) {
    // The prefix names both the note columns and the result aliases, such as NFE_QUANTIDADE, which
    // TextoEmitidas reads.
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString tabela = emitidas ? QStringLiteral("NFEMITIDA") : QStringLiteral("NFRECEBIDA");
    const QString itens = emitidas ? QStringLiteral("NFEMITIDAITENS") : QStringLiteral("NFRECEBIDAITENS");
    const QString issItem = emitidas ? QStringLiteral("NEI_VLRISS") : QStringLiteral("NRI_VLRISS");
    QString junta = QStringLiteral("IT.CAD_CNPJCPF = N.CAD_CNPJCPF AND IT.%1_SERIE = N.%1_SERIE"
                                   " AND IT.%1_NUMERONF = N.%1_NUMERONF")
                        .arg(p);
    // Received items are also keyed by the provider, so notes of one series and number from two
    // providers keep their items apart.
    if (!emitidas) junta += QStringLiteral(" AND IT.PDT_CNPJCPF = N.PDT_CNPJCPF");
    // Situation codes summed: 10..19 for issued notes (ten columns), 21..25 for received ones
    // (five). IssCst and IssSubstituicao can only read codes in the range of the summary they are
    // given.
    const int de = emitidas ? 10 : 21, ate = emitidas ? 19 : 25;

    TConsultaRel r;
    QStringList externas, internas;
    // Each code adds a matching pair: an inner column VALOR_CSTn and its outer sum under the same
    // alias, the name IssCst rebuilds. For received notes the loop yields VALOR_CST21 to
    // VALOR_CST25.
    for (int cst = de; cst <= ate; ++cst) {
        externas << QStringLiteral("SUM(X.VALOR_CST%1) AS VALOR_CST%1").arg(cst);
        internas << somaItens(itens, issItem, junta, QStringLiteral("ST.CST_CODIGO = %1").arg(cst),
                              QStringLiteral("VALOR_CST%1").arg(cst));
    }
    // The ISS declared, by the tax-situation table's flags, whatever the codes.
    externas << QStringLiteral("SUM(X.ISS_DECLARADO) AS ISS_DECLARADO");
    // The condition is written against alias ST because somaItens joins the tax-situation table
    // under that name.
    internas << somaItens(itens, issItem, junta,
                          CondicaoISSDeclarado(QStringLiteral("ST"), emitidas ? TTipoNotaISS::Emitida
                                                                              : TTipoNotaISS::Recebida),
                          QStringLiteral("ISS_DECLARADO"));
    // The lines go in this order: the outer aggregate list, then FROM the derived table X, whose
    // SELECT ends with the comma-separated sub-queries. The note-level ISS sum is returned under
    // the item column's name (NEI_VLRISS or NRI_VLRISS).
    r.linhas << QStringLiteral("SELECT COUNT(*) AS %1_QUANTIDADE, SUM(X.%1_VLRTOTAL) AS %1_VLRTOTAL,").arg(p)
          << QStringLiteral("  SUM(X.%1_VLRISS) AS %2, SUM(X.%1_VLRSERVICO) AS %1_VLRSERVICO,").arg(p, issItem)
          << "  " + externas.join(QStringLiteral(", "))
          << QStringLiteral("FROM (SELECT N.%1_VLRTOTAL, N.%1_VLRISS, N.%1_VLRSERVICO,").arg(p)
          << internas.join(QStringLiteral(",\n"))
          << QStringLiteral("  FROM PROTORECEBIQAM PRTQAM")
          << QStringLiteral("  JOIN %1 N ON N.PTL_PROTOCOLORECEB = PRTQAM.PTL_PROTOCOLORECEB").arg(tabela)
          << QStringLiteral("  WHERE N.CAD_CNPJCPF = :CAD_CNPJCPF")
          << QStringLiteral("  AND N.%1_DTEMISSAO >= :DTINICIO AND N.%1_DTEMISSAO < :DTFIM").arg(p)
          << QStringLiteral("  AND PRTQAM.PTL_PROTOCOLORECEB = :PROTOCOLO) X");
    // Parameters are bound by name, so the order of these appends does not matter to Aplica.
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), c.CnpjCpf});
    // ligaMes adds DTINICIO and DTFIM for the emission-date range of the inner WHERE.
    ligaMes(r, c.Ano, c.Mes);
    r.parametros.append({QStringLiteral("PROTOCOLO"), c.Protocolo});
    return r;
}

// Reads a column as trimmed text, so a flag stored with padding, such as "S ", still compares
// equal to "S".
QString sim(const TLinhaRel &l, const char *col) {
    return l.value(QString::fromLatin1(col)).toString().trimmed();
}

} // namespace

// Lists only OFICIAL protocols of the trimmed number. Within one date and hour the rows follow
// month, then year.
TConsultaRel ConsultaProtocolos(const QString &cnpjCpf) {
    TConsultaRel r;
    r.linhas << "SELECT PTL_PROTOCOLORECEB, PTL_DATA, PTL_HORA, PTL_FORMARECEB, PTL_QAMANO, PTL_QAMMES,"
          << "  PTL_COMPLEMENTAR, PTL_ATUALIZADO, PTL_EMISSORNFSE"
          << "FROM PROTORECEBIQAM"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << "AND PTL_TIPOPROTOCOLO = 'OFICIAL'"
          << "ORDER BY PTL_DATA, PTL_HORA, PTL_QAMMES, PTL_QAMANO";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), cnpjCpf.trimmed()});
    return r;
}

// Reads the protocol by its number alone. Both joins are LEFT, so a protocol without a register
// row still returns, with CAD_RAZSOCIAL replaced by the fixed text. NFA_QUANTIDADE counts the
// annulled notes of this taxpayer and protocol.
TConsultaRel ConsultaDeclarante(const TCriterioRecibo &c) {
    TConsultaRel r;
    r.linhas << "SELECT DISTINCT PTL.PTL_DATA, PTL.PTL_HORA, PTL.PTL_PROTOCOLORECEB, PTL.PTL_IP, PTL.PTL_FORMARECEB,"
          << "  PTL.CAD_CNPJCPF, PTL.PTL_QAMANO, PTL.PTL_QAMMES, PTL.PTL_TIPOPROTOCOLO, PTL.PTL_COMPLEMENTAR,"
          << "  PTL.PTL_ATUALIZADO, PTL.PTL_EMISSORNFSE,"
          << "  CAC.CAC_SOCRESPONSAVEL, CAC.CAC_CNPJCPFSOCIORESP, CAC.CAC_LOGRADOUROSOC, CAC.CAD_NUMEROSOC,"
          << "  CAC.CAC_COMPLEMENTOSOC, CAC.CAC_BAIRROSOC, CAC.CAC_CIDADESOC, CAC.CAC_UFSOC, CAC.CAC_CEPSOCIO,"
          << "  (CASE WHEN CAD.CAD_RAZSOCIAL IS NULL THEN CAST('CONTRIBUINTE NAO CADASTRADO' AS VARCHAR(50))"
             " ELSE CAD.CAD_RAZSOCIAL END ) AS CAD_RAZSOCIAL,"
          << "  (SELECT COUNT(*) FROM NFANULADA NFA WHERE NFA.CAD_CNPJCPF = PTL.CAD_CNPJCPF"
             " AND NFA.PTL_PROTOCOLORECEB = PTL.PTL_PROTOCOLORECEB) AS NFA_QUANTIDADE,"
          << "  CAD.CAD_TIPOCADASTRO, CAD.CAD_INSCMUNICIPAL, CAD.CAD_NOMEFANTASIA, CAD.CAD_LOGRADOURO,"
          << "  CAD.CAD_NUMERO, CAD.CAD_COMPLEMENTO, CAD.CAD_BAIRRO, CAD.CAD_CIDADE, CAD.CAD_CEP, CAD.CAD_UF"
          << "FROM PROTORECEBIQAM PTL"
          << "LEFT JOIN CADASTRO CAD ON CAD.CAD_CNPJCPF = PTL.CAD_CNPJCPF"
          << "LEFT JOIN CADASTROCOMP CAC ON CAC.CAD_CNPJCPF = PTL.CAD_CNPJCPF"
          << "WHERE PTL.PTL_PROTOCOLORECEB = :PROTOCOLO";
    r.parametros.append({QStringLiteral("PROTOCOLO"), c.Protocolo});
    return r;
}

// Both summaries come from resumo; only the flag differs.
TConsultaRel ConsultaEmitidas(const TCriterioRecibo &c) { return resumo(c, true); }
TConsultaRel ConsultaRecebidas(const TCriterioRecibo &c) { return resumo(c, false); }

// The whole accountant table with no filter; LeRecibo keeps its first row.
TConsultaRel ConsultaContador() {
    TConsultaRel r;
    r.linhas << " SELECT * FROM CONTADOR";
    return r;
}

// Matched by taxpayer, year and month, not by protocol, so any no-movement row of that month
// applies to the receipt.
TConsultaRel ConsultaSemMovimento(const TCriterioRecibo &c) {
    TConsultaRel r;
    r.linhas << "SELECT * FROM DECLARACAOMOV"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << "AND DCM_ANO = :DCM_ANO AND DCM_MES = :DCM_MES";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), c.CnpjCpf});
    r.parametros.append({QStringLiteral("DCM_ANO"), c.Ano});
    r.parametros.append({QStringLiteral("DCM_MES"), c.Mes});
    return r;
}

// DEA_ANO is bound to the year before the criterion's, the year TituloAnual names: a criterion
// year of 2024 reads DEA_ANO 2023.
TConsultaRel ConsultaAnual(const TCriterioRecibo &c) {
    TConsultaRel r;
    r.linhas << "SELECT DEA_ANO, DEA_FUNCATIVOSFIM, DEA_FUNCATIVOSINI, DEA_VLRATIVO, DEA_VLRCAPITALSOCIAL,"
          << "  DEA_VLRDESPESA, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, DEA_VLRRECEITA, PTL_PROTOCOLORECEB"
          << "FROM DECLARACAOANUAL"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DEA_ANO = :DEA_ANO";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), c.CnpjCpf});
    r.parametros.append({QStringLiteral("DEA_ANO"), c.Ano - 1});
    return r;
}

// Runs the six queries one after another on db. For each single-row part the lambda keeps the
// first row, or an empty TLinhaRel when the query returns nothing. The annual part keeps every
// row. The criterion is stored in the result along with the rows.
TDadosRecibo LeRecibo(const TCriterioRecibo &c, TConexao *db) {
    TDadosRecibo d;
    d.Criterio = c;
    auto primeira = [&](const TConsultaRel &q) {
        const auto l = LeLinhas(q, db);
        return l.isEmpty() ? TLinhaRel() : l.first();
    };
    d.Declarante = primeira(ConsultaDeclarante(c));
    d.Emitidas = primeira(ConsultaEmitidas(c));
    d.Recebidas = primeira(ConsultaRecebidas(c));
    d.Contador = primeira(ConsultaContador());
    d.SemMovimento = primeira(ConsultaSemMovimento(c));
    d.Anual = LeLinhas(ConsultaAnual(c), db);
    return d;
}

// Joins the month name from Formats::LongMonthName with the year, as in "Março de 2024".
QString MesReferencia(int mes, int ano) { return Formats::LongMonthName(mes) + " de " + QString::number(ano); }

// Shows the year before the one given, the same year ConsultaAnual binds.
QString TituloAnual(int ano) {
    return QStringLiteral("INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - %1 )").arg(ano - 1);
}

namespace {
// Returns empty when the summary's count column is 1 or more, because the block then prints its
// notes. Otherwise the no-movement flag picks the declared text ("S") or the no-information text,
// and a declarant marked as NFSe issuer gets EmissorNfse appended. Example: NFE_QUANTIDADE 0,
// DCM_SEMMOVPRESTADOS "S" and PTL_EMISSORNFSE "S" give SemPrestados followed by " - [ Declarante
// Emissor de NFSE ]".
QString textoBloco(const TLinhaRel &resumo, const char *qtd, const TDadosRecibo &d, const char *flag,
                   const QString &declarou, const QString &semInfo) {
    if (resumo.value(QString::fromLatin1(qtd)).toLongLong() >= 1) return QString();
    // An empty SemMovimento row reads as an empty flag, which leads to semInfo.
    QString t = sim(d.SemMovimento, flag) == QLatin1String("S") ? declarou : semInfo;
    if (sim(d.Declarante, "PTL_EMISSORNFSE") == QLatin1String("S")) t += EmissorNfse;
    return t;
}
} // namespace

// Issued block: count column NFE_QUANTIDADE, no-movement flag DCM_SEMMOVPRESTADOS.
QString TextoEmitidas(const TDadosRecibo &d) {
    return textoBloco(d.Emitidas, "NFE_QUANTIDADE", d, "DCM_SEMMOVPRESTADOS", SemPrestados, SemEmitidos);
}

// Received block: count column NFR_QUANTIDADE, no-movement flag DCM_SEMMOVTOMADOS.
QString TextoRecebidas(const TDadosRecibo &d) {
    return textoBloco(d.Recebidas, "NFR_QUANTIDADE", d, "DCM_SEMMOVTOMADOS", SemTomados, SemRecebidos);
}

// Rebuilds the alias resumo gave the code (21 gives VALOR_CST21) and converts the amount to cents
// with Formats::ParaCentavos.
qint64 IssCst(const TLinhaRel &resumo, int cst) {
    return Formats::ParaCentavos(resumo.value(QStringLiteral("VALOR_CST%1").arg(cst)).toDouble());
}

namespace {
// The summary's ISS_DECLARADO, summed by the query under the one rule.
qint64 declarado(const TLinhaRel &r) { return Formats::ParaCentavos(r.value(QStringLiteral("ISS_DECLARADO")).toDouble()); }
} // namespace

// Both readers take the same ISS_DECLARADO column; whether it holds issued or received ISS depends
// on which summary row is passed in.
qint64 IssDeclaradoEmitidas(const TLinhaRel &e) { return declarado(e); }
qint64 IssDeclaradoRecebidas(const TLinhaRel &r) { return declarado(r); }
// Adds codes 21 and 22 in cents; these columns exist only in the received summary.
qint64 IssSubstituicao(const TLinhaRel &r) { return IssCst(r, 21) + IssCst(r, 22); }

// ---- collective ----

namespace {
// The month's official, current protocols of registered taxpayers.
const QStringList ProtocolosDoMes = {
    "FROM PROTORECEBIQAM",
    "JOIN CADASTRO ON CADASTRO.CAD_CNPJCPF = PROTORECEBIQAM.CAD_CNPJCPF",
    "WHERE PROTORECEBIQAM.PTL_QAMMES = :MES AND",
    "PROTORECEBIQAM.PTL_QAMANO = :ANO AND",
    "PROTORECEBIQAM.PTL_TIPOPROTOCOLO = 'OFICIAL' AND ",
    "( ( PROTORECEBIQAM.PTL_ATUALIZADO IS NULL ) OR ( PROTORECEBIQAM.PTL_ATUALIZADO <> 'N' ) ) ",
};
} // namespace

// Returns one row per protocol of ProtocolosDoMes with two correlated sums: the declared ISS of
// issued items and of received items. Each sum covers only notes of that taxpayer, that protocol
// and that month. The declared-ISS condition sits in each join's ON clause, so items that fail it
// drop out before the SUM, and no matching item gives NULL.
TConsultaRel ConsultaColetivo(int mes, int ano) {
    TConsultaRel r;
    r.linhas << "SELECT PROTORECEBIQAM.PTL_PROTOCOLORECEB, PROTORECEBIQAM.PTL_DATA, CADASTRO.CAD_CNPJCPF,"
          << "  CADASTRO.CAD_INSCMUNICIPAL, CADASTRO.CAD_RAZSOCIAL,"
          << "  (SELECT SUM(NFEMITIDAITENS.NEI_VLRISS) FROM NFEMITIDA"
          << "   JOIN NFEMITIDAITENS ON NFEMITIDAITENS.CAD_CNPJCPF = NFEMITIDA.CAD_CNPJCPF"
          << "    AND NFEMITIDAITENS.NFE_SERIE = NFEMITIDA.NFE_SERIE"
          << "    AND NFEMITIDAITENS.NFE_NUMERONF = NFEMITIDA.NFE_NUMERONF"
          << "   JOIN SITUACAOTRIB STE ON STE.CST_CODIGO = NFEMITIDAITENS.CST_CODIGO"
          << "    AND " + CondicaoISSDeclarado(QStringLiteral("STE"), TTipoNotaISS::Emitida)
          << "   WHERE NFEMITIDA.CAD_CNPJCPF = CADASTRO.CAD_CNPJCPF"
          << "    AND NFEMITIDA.PTL_PROTOCOLORECEB = PROTORECEBIQAM.PTL_PROTOCOLORECEB"
          << "    AND NFEMITIDA.NFE_DTEMISSAO >= :DTINICIO AND NFEMITIDA.NFE_DTEMISSAO < :DTFIM) AS VALOR_ISS,"
          << "  (SELECT SUM(NFRECEBIDAITENS.NRI_VLRISS) FROM NFRECEBIDA"
          << "   JOIN NFRECEBIDAITENS ON NFRECEBIDAITENS.CAD_CNPJCPF = NFRECEBIDA.CAD_CNPJCPF"
          << "    AND NFRECEBIDAITENS.NFR_SERIE = NFRECEBIDA.NFR_SERIE"
          << "    AND NFRECEBIDAITENS.NFR_NUMERONF = NFRECEBIDA.NFR_NUMERONF"
          << "    AND NFRECEBIDAITENS.PDT_CNPJCPF = NFRECEBIDA.PDT_CNPJCPF"
          << "   JOIN SITUACAOTRIB STR ON STR.CST_CODIGO = NFRECEBIDAITENS.CST_CODIGO"
          << "    AND " + CondicaoISSDeclarado(QStringLiteral("STR"), TTipoNotaISS::Recebida)
          << "   WHERE NFRECEBIDA.CAD_CNPJCPF = CADASTRO.CAD_CNPJCPF"
          << "    AND NFRECEBIDA.PTL_PROTOCOLORECEB = PROTORECEBIQAM.PTL_PROTOCOLORECEB"
          << "    AND NFRECEBIDA.NFR_DTEMISSAO >= :DTINICIO AND NFRECEBIDA.NFR_DTEMISSAO < :DTFIM) AS VALOR_ISS_RETIDO";
    // The shared lines supply FROM, the CADASTRO join and WHERE. The sub-queries above refer to
    // CADASTRO and PROTORECEBIQAM through them, so these lines must come right after the SELECT
    // and before ORDER BY.
    r.linhas << ProtocolosDoMes;
    r.linhas << "ORDER BY CADASTRO.CAD_RAZSOCIAL, PROTORECEBIQAM.PTL_PROTOCOLORECEB";
    // MES and ANO feed the shared WHERE; DTINICIO and DTFIM, added below, feed the note
    // sub-queries.
    r.parametros.append({QStringLiteral("MES"), mes});
    r.parametros.append({QStringLiteral("ANO"), ano});
    // The notes of the receipt's month only, as the individual receipt counts them.
    ligaMes(r, ano, mes);
    return r;
}

// Lists all accountants, ordered by their number; LeColetivo keeps every row.
TConsultaRel ConsultaContadorColetivo() {
    TConsultaRel r;
    r.linhas << "SELECT CTD_NOME, CTD_CODIGOCRC, CTD_LOGRADOURO, CTD_BAIRRO, CTD_CIDADE, CTD_CEP, CTD_UF,"
          << "  CTD_NUMERO, CTD_COMPLEMENTO, CTD_CNPJCPF"
          << "FROM CONTADOR"
          << "ORDER BY CTD_CNPJCPF";
    return r;
}

// The shared lines become the body of an IN sub-query: they follow its SELECT of the protocol
// number, and the added ")" closes it. Only MES and ANO are bound, because these lines use no date
// range.
TConsultaRel ConsultaSemMovimentoColetivo(int mes, int ano) {
    TConsultaRel r;
    r.linhas << "SELECT DCM.*, CAD.CAD_RAZSOCIAL FROM DECLARACAOMOV DCM"
          << " LEFT JOIN CADASTRO CAD ON DCM.CAD_CNPJCPF = CAD.CAD_CNPJCPF"
          << "WHERE DCM.PTL_PROTOCOLORECEB IN (SELECT PROTORECEBIQAM.PTL_PROTOCOLORECEB";
    r.linhas << ProtocolosDoMes;
    r.linhas << ")" << "ORDER BY DCM.CAD_CNPJCPF";
    r.parametros.append({QStringLiteral("MES"), mes});
    r.parametros.append({QStringLiteral("ANO"), ano});
    return r;
}

// Each flag counts only when it trims to "S". Both set give the combined text and neither gives an
// empty string; "S " with "N" gives the not-provided text.
QString DescricaoSemMovimento(const QString &semPrestados, const QString &semTomados) {
    const bool p = semPrestados.trimmed() == QLatin1String("S"), t = semTomados.trimmed() == QLatin1String("S");
    if (p && t) return QStringLiteral("CONTRIBUINTE DECLAROU NÃO TER PRESTADO/TOMADO SERVIÇOS NO MÊS");
    if (p) return QStringLiteral("CONTRIBUINTE DECLAROU NÃO TER PRESTADO SERVIÇOS NO MÊS");
    if (t) return QStringLiteral("CONTRIBUINTE DECLAROU NÃO TER TOMADO SERVIÇOS NO MÊS");
    return QString();
}

// Resets d first, so nothing from an earlier call survives, and stores month and year even on a
// false return. Protocols are read first. Accountants and no-movement rows are read only when
// there is at least one protocol, and MesReferencia is filled only then.
bool LeColetivo(int mes, int ano, TDadosColetivo &d, TConexao *db) {
    d = TDadosColetivo();
    d.Mes = mes;
    d.Ano = ano;
    // Checked before any query runs; the year itself is not checked.
    if (mes < 1 || mes > 12) return false;
    d.Protocolos = LeLinhas(ConsultaColetivo(mes, ano), db);
    if (d.Protocolos.isEmpty()) return false;
    d.MesReferencia = MesReferencia(mes, ano);
    d.Contadores = LeLinhas(ConsultaContadorColetivo(), db);
    // Without an accountant the receipt still lists the month's deliveries,
    // under an empty identification.
    if (d.Contadores.isEmpty()) d.Contadores.append(TLinhaRel());
    d.SemMovimento = LeLinhas(ConsultaSemMovimentoColetivo(mes, ano), db);
    return true;
}

} // namespace Recibos
