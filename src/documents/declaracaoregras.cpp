/*
 * Holds the rules for a taxpayer's monthly no-movement declaration. These are the month names and
 * bounds, the year typed, whether issued or received notes fall in a month, the ordered save
 * checks and the read of a stored declaration. VerificaGravacaoDeclaracao chains them: it trims
 * the number, turns the year text into a year with AnoDigitado and builds the month's first and
 * last day with LimitesMes. It runs a note query only for a flag the user set. The note queries
 * and the stored-row read never reach the database for a number longer than 14 characters.
 */
#include "declaracaoregras.h"
#include "foundation/db/query.h"

namespace msgDCM {
const QString ObrigContribuinte = QStringLiteral("CNPJ/CPF do Contribuinte não informada!");
const QString ObrigMes = QStringLiteral("Mês da despesa não informada!");
const QString ObrigAno = QStringLiteral("Ano da despesa não informado!");
const QString ObrigTipo = QStringLiteral("É necessário ter um tipo Sem Movimento de Serviço Prestado ou Tomado!");
const QString MovimentoPrestado =
    QStringLiteral("O Contribuinte tem movimento para este mês!\r\nVerifique em Notas Fiscais Emitidas!");
const QString MovimentoTomado =
    QStringLiteral("O Contribuinte tem movimento para este mês!\r\nVerifique em Notas Fiscais Recebidas!");
} // namespace msgDCM

QString NomeMes(int mes) {
    static const char *const nomes[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    // The names are UTF-8 text because "Março" is not ASCII. Month 3 reads nomes[2], which is
    // "Março", while 0 or 13 give an empty string.
    return mes >= 1 && mes <= 12 ? QString::fromUtf8(nomes[mes - 1]) : QString();
}

// The last day comes from QDate::daysInMonth, so (2024, 2) gives 2024-02-01 to 2024-02-29 and
// (2023, 2) ends on the 28th.
std::optional<TPeriodoMes> LimitesMes(int ano, int mes) {
    const QDate inicio(ano, mes, 1);
    // A month outside 1..12 makes inicio invalid, and year 0 (what AnoDigitado returns for bad
    // text) is refused here as well.
    if (ano < 1 || !inicio.isValid()) return std::nullopt;
    return TPeriodoMes{inicio, QDate(ano, mes, inicio.daysInMonth())};
}

namespace {
// A number longer than the column matches no row (and must not reach the engine).
bool numeroCabe(const QString &cnpj) { return cnpj.size() <= 14; }

// This is shared by both note checks: select and onde are concatenated into one statement, and the
// taxpayer and the period's two bounds are bound by name.
bool temNota(const char *select, const char *onde, const QString &cnpj, const TPeriodoMes &p, TConexao *db) {
    if (!numeroCabe(cnpj)) return false;
    TQuery q(db);
    q.SQL << QLatin1String(select) << QLatin1String(onde);
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("DTEMISSAOINICIAL", p.inicio);
    q.ParamByName("DTEMISSAOFINAL", p.fim);
    q.Open();
    // Any row at all counts as movement; only the first result is looked at.
    return !q.Eof();
}
} // namespace

bool VerificaMovimentoPrestado(const QString &cnpj, const TPeriodoMes &p, TConexao *db) {
    return temNota("SELECT NFE_DTEMISSAO FROM NFEMITIDA",
                   " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND (NFE_DTEMISSAO BETWEEN :DTEMISSAOINICIAL AND :DTEMISSAOFINAL) ",
                   cnpj, p, db);
}

bool VerificaMovimentoTomado(const QString &cnpj, const TPeriodoMes &p, TConexao *db) {
    return temNota("SELECT NFR_DTEMISSAO FROM NFRECEBIDA",
                   " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND (NFR_DTEMISSAO BETWEEN :DTEMISSAOINICIAL AND :DTEMISSAOFINAL) ",
                   cnpj, p, db);
}

int AnoDigitado(const QString &ano) {
    bool ok = false;
    const int n = ano.trimmed().toInt(&ok);
    // " 2024 " gives 2024, while "abc", "0" and "12345" all give 0, which LimitesMes then refuses.
    return ok && n >= 1 && n <= 9999 ? n : 0;
}

std::optional<TFalhaDCM> VerificaGravacaoDeclaracao(const TTelaDeclaracao &t, TConexao *db) {
    auto falha = [](int n, const QString &m, TFocoDCM f = TFocoDCM::Nenhum) {
        return std::optional<TFalhaDCM>(TFalhaDCM{n, m, f});
    };
    // The checks run in the order their numbers give, and the first one that fails is returned, so
    // later checks never run.
    const QString cnpj = t.contribuinte.trimmed();
    if (cnpj.isEmpty()) return falha(1, msgDCM::ObrigContribuinte, TFocoDCM::Contribuinte);
    const int ano = AnoDigitado(t.ano);
    // The period is built before the month is checked, but a bad month is still reported first.
    // With mes 13 and year "abc" the result is failure 2, not 3.
    const auto periodo = LimitesMes(ano, t.mes);
    if (t.mes < 1 || t.mes > 12) return falha(2, msgDCM::ObrigMes, TFocoDCM::Mes);
    if (!periodo) return falha(3, msgDCM::ObrigAno, TFocoDCM::Ano);
    if (!t.semMovPrest && !t.semMovTomad) return falha(4, msgDCM::ObrigTipo);
    // The database is queried only for a kind marked as without movement, with the trimmed number.
    if (t.semMovPrest && VerificaMovimentoPrestado(cnpj, *periodo, db)) return falha(5, msgDCM::MovimentoPrestado);
    if (t.semMovTomad && VerificaMovimentoTomado(cnpj, *periodo, db)) return falha(6, msgDCM::MovimentoTomado);
    return std::nullopt;
}

// It returns nullopt both when no row exists and when the trimmed number is too long. The three
// columns come back as stored, untrimmed.
std::optional<TDeclaracaoGravada> DeclaracaoGravada(const QString &cnpj, int ano, int mes, TConexao *db) {
    if (!numeroCabe(cnpj.trimmed())) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS, PTL_PROTOCOLORECEB FROM DECLARACAOMOV"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DCM_ANO = :DCM_ANO AND DCM_MES = :DCM_MES";
    q.ParamByName("CAD_CNPJCPF", cnpj.trimmed());
    q.ParamByName("DCM_ANO", ano);
    q.ParamByName("DCM_MES", mes);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return TDeclaracaoGravada{q.AsString("DCM_SEMMOVPRESTADOS"), q.AsString("DCM_SEMMOVTOMADOS"),
                              q.AsString("PTL_PROTOCOLORECEB")};
}
