/*
 * Works out what the send screens need for one taxpayer and month: which notes, expenses and
 * declarations exist and how many already carry a protocol. Rules then turn that state into a
 * status, a refusal or a prompt about the complementary guide. Before a send, notes and their
 * items are checked against CST and CNAE codes read once into TTabelasValidacao, with each
 * divergence written to a log. The bank-slip link is built from PARAMETROS and the newest official
 * protocol. PesquisaSeExisteRegistro goes through TConsultasPreparadas, so a caller that keeps one
 * over many taxpayers prepares its statements once.
 */
#include "estadoenvio.h"
#include "consultaspreparadas.h"
#include "foundation/db/query.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include <QDate>
#include <QHash>
#include <QUrlQuery>
#include <array>
#include <cstdlib>

namespace {

// First and last day of a month.
QDate inicioMes(int mes, int ano) { return QDate(ano, mes, 1); }
// An invalid month such as 13 returns the invalid date itself; fimMes(2, 2024) is 2024-02-29.
QDate fimMes(int mes, int ano) {
    const QDate d(ano, mes, 1);
    return d.isValid() ? QDate(ano, mes, d.daysInMonth()) : d;
}

// A protocol is there when the column is neither null nor blank ("." counts).
const QString kTemProtocolo =
    QStringLiteral("COUNT(CASE WHEN PTL_PROTOCOLORECEB IS NOT NULL AND TRIM(PTL_PROTOCOLORECEB) <> '' THEN 1 END)");

struct Contagem {
    int total = 0, comProtocolo = 0;
};

} // namespace

// This form prepares the statements for this call only; the overload below lets a caller reuse
// them across taxpayers.
TEstadoMes PesquisaSeExisteRegistro(const QString &cnpjCpf, int mes, int ano, bool complementar, TConexao *db) {
    TConsultasPreparadas consultas(db);
    return PesquisaSeExisteRegistro(cnpjCpf, mes, ano, complementar, consultas);
}

TEstadoMes PesquisaSeExisteRegistro(const QString &cnpjCpf, int mes, int ano, bool complementar,
                                    TConsultasPreparadas &db) {
    TEstadoMes e;
    const QDate ini = inicioMes(mes, ano), fim = fimMes(mes, ano);
    // The complementary choice filters the notes here, and the same choice is bound as 'S' or 'N'
    // to :TIPO for pending protocols.
    const QString tipo = complementar ? QStringLiteral("= 'S'") : QStringLiteral("<> 'S'");
    const QList<QPair<QString, QVariant>> competencia = {{"CNPJ", cnpjCpf}, {"ANO", ano}, {"MES", mes}};
    // Every count of the month in one statement: the grid asks them for each
    // taxpayer, and each statement is a round trip to the server.
    enum Parte { Emitidas, Recebidas, Anuladas, Despesas, Declaracoes, Pendentes, QtPartes };
    // Builds one branch per note table. The PTL_ columns are qualified with alias N because
    // CADASTRO is joined, and notes of EFM-type taxpayers are left out. Each branch names the
    // PARTE, QT and QTPROT columns that the UNION ALL rows are read by.
    auto notas = [&](Parte parte, const QString &tabela, const QString &p) {
        return "SELECT " + QString::number(parte) + " AS PARTE, COUNT(*) AS QT, " +
               QString(kTemProtocolo).replace("PTL_", "N.PTL_") + " AS QTPROT FROM " + tabela +
               " N LEFT JOIN CADASTRO C ON C.CAD_CNPJCPF = N.CAD_CNPJCPF"
               " WHERE N.CAD_CNPJCPF = :CNPJ AND N." + p + "_DTEMISSAO BETWEEN :INI AND :FIM"
               " AND C.CAD_TIPOCADASTRO <> 'EFM' AND N." + p + "_COMPLEMENTAR " + tipo;
    };
    // Later branches add only the part number and counts. The Pendentes branch returns its count
    // as both QT and QTPROT, and only its QT is used.
    auto outra = [&](Parte parte, const QString &resto) {
        return " UNION ALL SELECT " + QString::number(parte) + ", COUNT(*), " + resto;
    };
    TQuery &contagem = db.Consulta(
        notas(Emitidas, QStringLiteral("NFEMITIDA"), QStringLiteral("NFE")) + " UNION ALL " +
        notas(Recebidas, QStringLiteral("NFRECEBIDA"), QStringLiteral("NFR")) +
        outra(Anuladas, kTemProtocolo + " FROM NFANULADA WHERE CAD_CNPJCPF = :CNPJ AND NFA_DTANULACAO BETWEEN :INI AND :FIM") +
        outra(Despesas, kTemProtocolo + " FROM DESPESAS WHERE CAD_CNPJCPF = :CNPJ AND DCT_ANO = :ANO AND DCT_MES = :MES") +
        outra(Declaracoes, kTemProtocolo + " FROM DECLARACAOMOV WHERE CAD_CNPJCPF = :CNPJ AND DCM_ANO = :ANO AND DCM_MES = :MES") +
        outra(Pendentes, "COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'N' AND CAD_CNPJCPF = :CNPJ"
                         " AND PTL_QAMANO = :ANO AND PTL_QAMMES = :MES AND (PTL_COMPLEMENTAR = :TIPO OR PTL_COMPLEMENTAR IS NULL)"));
    // Parameters are bound by name. The text is identical on every call, so a reused
    // TConsultasPreparadas finds the statement already prepared.
    for (const auto &[n, v] : competencia) contagem.ParamByName(n, v);
    contagem.ParamByName(QStringLiteral("INI"), ini);
    contagem.ParamByName(QStringLiteral("FIM"), fim);
    contagem.ParamByName(QStringLiteral("TIPO"), complementar ? QStringLiteral("S") : QStringLiteral("N"));
    // A part whose row is missing, or a PARTE outside the enum, keeps zero counts.
    std::array<Contagem, QtPartes> partes{};
    for (contagem.Open(); !contagem.Eof(); contagem.Next()) {
        const int parte = contagem.AsInteger(QStringLiteral("PARTE"));
        if (parte >= 0 && parte < QtPartes)
            partes[size_t(parte)] = {contagem.AsInteger(QStringLiteral("QT")), contagem.AsInteger(QStringLiteral("QTPROT"))};
    }
    contagem.Close();
    const Contagem &emitidas = partes[Emitidas], &recebidas = partes[Recebidas], &anuladas = partes[Anuladas],
                   &despesas = partes[Despesas], &declaracoes = partes[Declaracoes];
    int total = 0, comProtocolo = 0;
    // Pending protocols stay out of these totals and only override the state below.
    for (const Contagem &c : {emitidas, recebidas, anuladas, despesas, declaracoes}) {
        total += c.total;
        comProtocolo += c.comProtocolo;
    }
    e.FPossuiNFEmitida = emitidas.total > 0;
    e.FPossuiNFRecebida = recebidas.total > 0;
    // The no-movement flags are read only when the month has declaration rows; otherwise they keep
    // TEstadoMes's initial values.
    if (declaracoes.total > 0) {
        TQuery &q = db.Consulta(QStringLiteral("SELECT DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS FROM DECLARACAOMOV"
                                               " WHERE CAD_CNPJCPF = :CNPJ AND DCM_ANO = :ANO AND DCM_MES = :MES"));
        for (const auto &[n, v] : competencia) q.ParamByName(n, v);
        QString prestados, tomados;
        for (q.Open(); !q.Eof(); q.Next()) {   // the last row decides
            prestados = q.AsString(QStringLiteral("DCM_SEMMOVPRESTADOS")).trimmed();
            tomados = q.AsString(QStringLiteral("DCM_SEMMOVTOMADOS")).trimmed();
        }
        q.Close();
        // A side counts as declared without movement only when its flag is 'S' and the other
        // side's is 'S' or 'N'. Prestados 'S' with tomados blank leaves both false.
        const bool p = prestados == QLatin1String("S") && (tomados == QLatin1String("N") || tomados == QLatin1String("S"));
        const bool t = tomados == QLatin1String("S") && (prestados == QLatin1String("N") || prestados == QLatin1String("S"));
        e.FSemMovPrestados = p;
        e.FSemMovTomados = t;
    }
    // The state is 3 when the month has nothing, 0 when no row has a protocol, 2 when every row
    // has one and 1 when some do. For example, 4 rows with 2 protocols give 1.
    if (total == 0) e.Estado = 3;
    else if (comProtocolo == 0) e.Estado = 0;
    else if (comProtocolo == total) e.Estado = 2;
    else e.Estado = 1;
    // An outdated protocol row for this month and kind forces 1, even when every row has a
    // protocol.
    if (partes[Pendentes].total > 0) e.Estado = 1;
    return e;
}

namespace envio {

// States 0 and 1 both read as not transmitted; 3 and any unknown value read as no declaration.
QString StatusIndividual(int estado) {
    switch (estado) {
    case 0:
    case 1: return NaoTransmitido;
    case 2: return Transmitido;
    default: return SemDeclaracao;
    }
}

// The first matching check wins, in this order: no declaration, then notes on both sides while
// both declared without movement, then the received side, then the emitted side. An empty result
// lets the send go on. For example, emitted notes with no received notes and tomados undeclared
// give the received-side message.
TRecusaGate GateIndividual(const TEstadoMes &e, const QString &nome) {
    if (e.Estado == 3) return {SemDeclaracao, true};
    if (e.FPossuiNFEmitida && e.FPossuiNFRecebida && e.FSemMovPrestados && e.FSemMovTomados)
        return {"Contribuinte " + nome + " Fez declaração sem movimento mas \r\n"
                "possui lançamento de Nota Fiscal Emitida/Recebida, Transmissão não Permitida!", false};
    if (!e.FPossuiNFRecebida && !e.FSemMovTomados)
        return {"Contribuinte " + nome + " não declarou Nota Fiscal Recebida\r\n"
                "e não fez um lançamento da declaração de movimentos de serviços tomados.\r\n"
                "Transmissão não Permitida!", false};
    if (!e.FPossuiNFEmitida && !e.FSemMovPrestados)
        return {"Contribuinte " + nome + " não declarou Nota Fiscal Emitida\r\n"
                "e não fez um lançamento da declaração de movimentos de serviços prestados.\r\n"
                "Transmissão não Permitida!", false};
    return {};
}

// Unlike GateIndividual, one contradicted side is enough for the no-movement message here, and a
// taxpayer with nothing at all gets its own message first.
QString StatusColetivo(const TEstadoMes &e) {
    if (!e.FPossuiNFEmitida && !e.FPossuiNFRecebida && !e.FSemMovPrestados && !e.FSemMovTomados)
        return QStringLiteral("Contribuinte não possui notas fiscais cadastradas e não declarou sem movimentação de serviços");
    if ((e.FPossuiNFEmitida && e.FSemMovPrestados) || (e.FPossuiNFRecebida && e.FSemMovTomados))
        return QStringLiteral("Fez declaração sem movimento mas possui lançamento de Nota Fiscal Emitida/Recebida");
    if (!e.FPossuiNFRecebida && !e.FSemMovTomados)
        return QStringLiteral("Contribuinte não possui nota fiscal recebida e não declarou sem movimentação de serviços tomados.");
    if (!e.FPossuiNFEmitida && !e.FSemMovPrestados)
        return QStringLiteral("Contribuinte não possui nota fiscal emitida e não declarou sem movimentação de serviços prestados.");
    return NaoTransmitido;
}

// Asks only when the month was transmitted before and the box is unmarked. Answering "paid" marks
// the box and proceeds; otherwise the second answer decides, and marcado stays false.
bool ConfirmaGuiaComplementar(bool transmitidoAntes, bool &marcado, const QString &mes, const QString &ano) {
    if (!transmitidoAntes || marcado) return true;
    const QString competencia = "(" + mes + "/" + ano + ")";
    if (prompt().yesNo("A guia transmitida anteriormente para essa competência " + competencia + " já foi paga?")) {
        marcado = true;
        return true;
    }
    return prompt().yesNo("Não é aconselhável desmarcar essa opção pois já houve transmissão para essa competência " +
                          competencia + ".\rDeseja mesmo assim proceder com a transmissão?");
}

QString GuiaComplementarDaLinha(int estado, const QString &novo, const QString &nome, const QString &mes,
                                const QString &ano) {
    // Only state 1 with the flag being turned off prompts; any other value is returned as given.
    if (estado != 1 || novo == QLatin1String("S")) return novo;
    const QString competencia = "(" + mes + "/" + ano + ")";
    if (prompt().yesNo("A guia transmitida anteriormente para o contribuinte " + nome + " para esse período " +
                       competencia + " já foi paga?")) {
        prompt().information(QStringLiteral("O campo guia complementar é obrigatório pois já houve pagamento para esse "
                                            "período de referência."));
        // A paid guide forces 'S'. Refusing to unmark also keeps 'S', so only confirming returns
        // novo.
        return QStringLiteral("S");
    }
    if (!prompt().yesNo("Não é aconselhável desmarcar essa opção pois já houve transmissão para essa competência " +
                        competencia + ".\rDeseja desmarcar mesmo assim?"))
        return QStringLiteral("S");
    return novo;
}

// Compares exactly and case-sensitively, unlike the trimmed, upper-cased check in
// VerificaErroNoEnvio.
bool StatusDeSucesso(const QString &status) { return status == Transmitido || status == Enviada; }

// Removes only the first occurrence of the marker and reports whether there was one.
bool RetiraVersaoInvalida(QString &status) {
    const int p = int(status.indexOf(MarcaVersaoInvalida));
    if (p < 0) return false;
    status.remove(p, MarcaVersaoInvalida.size());
    return true;
}

// Counts rows marked for transmission (Transmite "S", trimmed, any case) whose status, trimmed and
// in any case, is neither TRANSMITIDO nor ENVIADA.
int VerificaErroNoEnvio(const QList<TLinhaStatus> &linhas, const QString *statusIndividual) {
    auto falhou = [](const QString &s) {
        const QString t = s.trimmed().toUpper();
        return t != QLatin1String("TRANSMITIDO") && t != QLatin1String("ENVIADA");
    };
    int n = 0;
    for (const TLinhaStatus &l : linhas) {
        if (l.Transmite.trimmed().toUpper() == QLatin1String("S") && falhou(l.Status)) ++n;
        if (statusIndividual && falhou(*statusIndividual)) ++n;
    }
    return n;
}

} // namespace envio

// A CST with situation 1 is valid for emitted notes, 2 for received notes and 3 for both; rows
// with a null CST are skipped.
TTabelasValidacao TTabelasValidacao::Le(TConexao *db) {
    TTabelasValidacao t;
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT CST_CODIGO, SIT_CODIGO FROM SITUACAOTRIB"));
    for (q.Open(); !q.Eof(); q.Next()) {
        if (q.IsNull(QStringLiteral("CST_CODIGO"))) continue;
        // Situation 3 serves both kinds, as the item dialog offers it.
        const int sit = q.AsInteger(QStringLiteral("SIT_CODIGO"));
        if (sit == 1 || sit == 3) t.CSTEmitidas.insert(q.AsInteger(QStringLiteral("CST_CODIGO")));
        if (sit == 2 || sit == 3) t.CSTRecebidas.insert(q.AsInteger(QStringLiteral("CST_CODIGO")));
    }
    q.SetText(QStringLiteral("SELECT CNE_CODIGO FROM CNAE"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString c = q.AsString(QStringLiteral("CNE_CODIGO")).trimmed();
        bool ok = false;
        // Numeric CNAE codes are also kept as numbers, so an item code "0101" matches a table code
        // "101".
        const qlonglong n = c.toLongLong(&ok);
        if (ok) t.CNAENumeros.insert(n);
        t.CNAETextos.insert(c);
    }
    return t;
}

namespace {

// Column names of one side of the notes.
struct LadoNota {
    // tabela names the table in the log, and p and itemP are the column prefixes of notes and
    // items. sitCodigo 1 picks the emitted CST set, and any other value picks the received set.
    QString tabela, p, itemP;
    bool comPrestador;   // received notes' items are keyed also by the issuer
    int sitCodigo;
};

// Formats amounts for the log with thousands separators and two decimals.
QString valor(double v) { return Formats::FormatFloat(QStringLiteral("#,##0.00"), v); }
// Amounts are compared in cents, rounded halves away from zero.
qint64 centavos(double v) { return Formats::ArredondaEscalado(v, 2); }

// The columns of a note's key in one table, found once for all its rows.
QList<int> colunasChave(const TMemTable &t, const LadoNota &lado) {
    QStringList c = {QStringLiteral("CAD_CNPJCPF"), lado.p + QStringLiteral("_SERIE"), lado.p + QStringLiteral("_NUMERONF")};
    if (lado.comPrestador) c << QStringLiteral("PDT_CNPJCPF");
    return t.Indices(c);
}

// Appends a block to log for each note with findings: a header with table, CNPJ/CPF, number and
// series, then the findings, then a line of 66 dashes. Returns true if any note was flagged.
bool valida(const TMemTable &notas, const TMemTable &itens, const TTabelasValidacao &tab, QStringList &log,
            const LadoNota &lado) {
    bool divergente = false;
    QHash<QString, QList<int>> porNota;
    const QList<int> chaveItens = colunasChave(itens, lado), chaveNotas = colunasChave(notas, lado);
    // Items are grouped by note key once, so each note finds its items without scanning the whole
    // item table.
    for (int i = 0; i < itens.QtLinhas(); ++i) porNota[itens.Chave(i, chaveItens)] << i;
    const QSet<int> &csts = lado.sitCodigo == 1 ? tab.CSTEmitidas : tab.CSTRecebidas;
    auto num = [](const TMemTable &t, int l, int c) { return t.Valor(l, c).toDouble(); };
    const QString p = lado.p, ip = lado.itemP;
    const int cServico = notas.IndiceColuna(p + "_VLRSERVICO"), cProduto = notas.IndiceColuna(p + "_VLRPRODUTO"),
              cTotal = notas.IndiceColuna(p + "_VLRTOTAL");
    const int cItemTotal = itens.IndiceColuna(ip + "_VLRTOTAL"), cAliq = itens.IndiceColuna(ip + "_ALIQISS"),
              cIss = itens.IndiceColuna(ip + "_VLRISS"), cCodigo = itens.IndiceColuna(ip + "_CODSERVICO"),
              cCst = itens.IndiceColuna(QStringLiteral("CST_CODIGO")), cAtv = itens.IndiceColuna(QStringLiteral("ATV_CODIGO"));
    for (int n = 0; n < notas.QtLinhas(); ++n) {
        QStringList achados;
        const double servico = num(notas, n, cServico), produto = num(notas, n, cProduto), total = num(notas, n, cTotal);
        // Service plus products must match the total within one cent; 100.00 + 50.00 against
        // 150.02 differs by 2 cents and is logged.
        if (std::llabs(centavos(servico + produto) - centavos(total)) > 1)
            achados << "   - O Valor Total da Nota está incorreto: Valor Total " + valor(total) + "; Valor Serviços " +
                           valor(servico) + "; Valor Produtos " + valor(produto);
        const QList<int> meus = porNota.value(notas.Chave(n, chaveNotas));
        if (meus.isEmpty()) {
            achados << QStringLiteral("   - A nota não possui itens cadastrados.");
        } else {
            double soma = 0;
            for (int i : meus) {
                const double vt = num(itens, i, cItemTotal), aliq = num(itens, i, cAliq), iss = num(itens, i, cIss);
                const QString cod = itens.Texto(i, cCodigo).trimmed();
                soma += vt;
                // The item's ISS may differ from rate times value by up to ten cents. At 5% of
                // 1000.00 the expected ISS is 50.00, so 50.08 passes and 50.11 is logged.
                if (std::llabs(centavos(aliq * vt / 100) - centavos(iss)) > 10)
                    achados << "   - Valor inválido do Item " + cod + " da Nota. Total: " + valor(vt) + "; Aliq. ISS: " +
                                   valor(aliq) + "; Vlr. ISS: " + valor(iss);
                const QVariant &cst = itens.Valor(i, cCst);
                if (cst.isNull() || !csts.contains(cst.toInt()))
                    achados << "   - Código CST inválido ou não cadastrado para o item " + cod + " da nota.";
                const QString atv = itens.Texto(i, cAtv).trimmed();
                bool ok = false;
                const qlonglong atvN = atv.toLongLong(&ok);
                // A numeric activity code is looked up by number, any other by its trimmed text.
                if (!(ok ? tab.CNAENumeros.contains(atvN) : tab.CNAETextos.contains(atv)))
                    achados << "   - Código do Item da Lista inválido ou não cadastrado para o item " + cod + " da nota.";
            }
            // Item totals are summed unrounded, and only their difference from the service value
            // is rounded to cents before the one-cent tolerance.
            if (std::llabs(centavos(soma - servico)) > 1)
                achados << "   - O valor total dos Serviços da Nota é diferente do valor total dos Itens. Total Serviços Nota: " +
                               valor(servico) + ";  Total dos Itens: " + valor(soma) + ".";
        }
        if (achados.isEmpty()) continue;
        log << "+ [" + lado.tabela + "] CPF/CNPJ: " + notas.Texto(n, QStringLiteral("CAD_CNPJCPF")) + ", Nº da Nota: " +
                   notas.Texto(n, p + "_NUMERONF") + ", Série: " + notas.Texto(n, p + "_SERIE");
        log << achados << QString(66, '-');
        divergente = true;
    }
    return divergente;
}

} // namespace

bool ValidaNFEmitida(const TMemTable &notas, const TMemTable &itens, const TTabelasValidacao &tab, QStringList &log) {
    return valida(notas, itens, tab, log, {QStringLiteral("NFEMITIDA"), QStringLiteral("NFE"), QStringLiteral("NEI"), false, 1});
}

bool ValidaNFRecebida(const TMemTable &notas, const TMemTable &itens, const TTabelasValidacao &tab, QStringList &log) {
    return valida(notas, itens, tab, log, {QStringLiteral("NFRECEBIDA"), QStringLiteral("NFR"), QStringLiteral("NRI"), true, 2});
}

// Only an http or https scheme, in any case, with a non-empty host passes.
bool LinkAbrivel(const QUrl &u) {
    const QString s = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (s == QLatin1String("http") || s == QLatin1String("https"));
}

// Uses the newest OFFICIAL protocol by date, then time; with none, the link is still built with an
// empty protocol.
QUrl Montalinksefaz(const QString &cnpjCpf, TConexao *db, QString *erro) {
    QString protocolo;
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM PROTORECEBIQAM WHERE CAD_CNPJCPF = :CNPJ"
                             " AND PTL_TIPOPROTOCOLO = 'OFICIAL' ORDER BY PTL_DATA DESC, PTL_HORA DESC"));
    q.ParamByName(QStringLiteral("CNPJ"), cnpjCpf);
    q.Open();
    if (!q.Eof()) protocolo = q.AsString(QStringLiteral("PTL_PROTOCOLORECEB")).trimmed();
    return Montalinksefaz(cnpjCpf, protocolo, db, erro);
}

QUrl Montalinksefaz(const QString &cnpjCpf, const QString &protocolo, TConexao *db, QString *erro) {
    QString link, base;
    {
        TQuery q(db);
        q.SetText(QStringLiteral("SELECT PRT_LINKBOLETOSEFAZ, PRT_BASE FROM PARAMETROS"));
        q.Open();
        if (!q.Eof()) {
            link = q.AsString(QStringLiteral("PRT_LINKBOLETOSEFAZ")).trimmed();
            base = q.AsString(QStringLiteral("PRT_BASE")).trimmed();
        }
    }
    // StrictMode leaves a malformed link invalid instead of correcting it. A missing PARAMETROS
    // row gives an empty link, which is refused the same way.
    QUrl u(link, QUrl::StrictMode);
    if (!LinkAbrivel(u)) {
        if (erro) *erro = "O endereço do boleto nos parâmetros não é um endereço http ou https válido: " + link;
        return QUrl();
    }
    // Each value percent-encoded, so "&", "+" or "=" in it never make another item.
    QUrlQuery query(u);
    // The query starts from the items already in the configured link, and these three are appended
    // after them.
    auto item = [&](const QString &nome, const QString &v) {
        QString codificado = QString::fromLatin1(QUrl::toPercentEncoding(v));
        if (codificado.isNull()) codificado = QLatin1String("");   // an empty value keeps its "="
        query.addQueryItem(nome, codificado);
    };
    item(QStringLiteral("cnpj_cpf_contribuinte"), cnpjCpf);
    item(QStringLiteral("base"), base);
    item(QStringLiteral("protocolo_recebimento"), protocolo);
    u.setQuery(query);
    return u;
}
