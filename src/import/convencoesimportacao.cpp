/*
 * The field-reading conventions the importers share: numbers written with a decimal point, whole
 * numbers, documents, column-sized texts, a cent comparison and the error log. It also holds small
 * look-ups against the database. Each look-up goes through the run's cache under a text key made
 * of a prefix and the value asked, so each distinct question reaches the database once per run.
 * Keys starting "CADASTRO:" are the ones the registration importer drops after writing a party, so
 * later lines see it.
 */
#include "convencoesimportacao.h"
#include "documents/nfemitidasregras.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "importacao.h"
#include <QDateTime>

QString trocaPontoPorVirgula(const QString &texto) {
    QString t = texto;
    // replace changes t in place and returns it: "1234.56" becomes "1234,56", and "1.234,56"
    // becomes "1,234,56".
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

double NumeroImportacao(const QString &campo) {
    const QString t = trocaPontoPorVirgula(campo);
    return Formats::ExigeValorExterno(Formats::StrToFloat(t), t);
}
double NumeroOuZero(const QString &campo) {
    const double v = Formats::StrToFloatDef(trocaPontoPorVirgula(campo), 0);
    // A value that converts but that ValorExternoValido refuses also reads as 0.
    return Formats::ValorExternoValido(v) ? v : 0;
}
int InteiroImportacao(const QString &campo) { return Formats::StrToInt(campo.trimmed()); }
int InteiroOuZero(const QString &campo) { return Formats::StrToIntDef(campo.trimmed(), 0); }

bool InteiroNaoZero(const QString &campo) {
    int v = 0;
    // A blank field is false before any parse; "0" and "abc" give false, and " 7 " gives true.
    return !campo.trimmed().isEmpty() && Formats::TryStrToInt(campo.trimmed(), v) && v != 0;
}

QString DocumentoImportacao(const QString &campo) { return SoNumero(campo.trimmed()); }

QString CorteImportacao(const QString &tabela, const QString &coluna, const QString &valor) {
    return DelimitaTamanhoString(true, tabela, coluna, valor);
}

bool IguaisNoCentavo(double a, double b) {
    // In cents, so the 0.01 bound is not blurred by a double's last digit.
    return std::abs(Formats::ParaCentavos(Round_(2, std::abs(a - b)))) <= 1;
}

void GravaLogErroImportacao(const QString &texto) {
    AnexaLogErros(QStringLiteral("**************** INICIO *********************"));
    AnexaLogErros(Formats::DateTimeToStr(QDateTime::currentDateTime()) + QLatin1Char(' ') + texto);
    AnexaLogErros(QStringLiteral("****************** FIM **********************"));
}

QString DocumentoClientesDiversos(TImportacao &run) {
    return run
        .Cache(QStringLiteral("PARAMETROS:DIVERSOS"),
               [&run]() -> QVariant {
                   TQuery q(&run.Conexao());
                   q.SetText(QStringLiteral("SELECT PRT_CLIENTESDIVERSO FROM PARAMETROS"));
                   q.Open();
                   // A missing row caches "-1", so it too is asked only once per run.
                   return q.Eof() ? QStringLiteral("-1") : q.AsString(QStringLiteral("PRT_CLIENTESDIVERSO"));
               })
        .toString();
}

bool ValidaCNPJCPF(TImportacao &run, const QString &tipoPessoa, const QString &documento) {
    // Compared untrimmed and before any length check, so this value passes with any kind.
    if (documento == DocumentoClientesDiversos(run)) return true;
    // Only the trimmed length counts: "12345678901" passes as kind "F".
    const int n = int(documento.trimmed().size());
    const QString tipo = tipoPessoa.trimmed();
    if (tipo.isEmpty()) return n == 14 || n == 11;
    if (tipo == QLatin1String("F")) return n == 11;
    if (tipo == QLatin1String("J")) return n == 14;
    // Any other kind, "f" included (the comparison is case-sensitive), is refused.
    return false;
}

bool DataHoraImportacao(TImportacao &run, const QString &texto, QDateTime &valor) {
    // A hash kept in the run under "datas". Failed parses are stored too, so an unreadable text is
    // not parsed again.
    auto &lidas = run.Dados<QHash<QString, std::pair<bool, QDateTime>>>(QStringLiteral("datas"));
    auto it = lidas.constFind(texto);
    if (it == lidas.cend()) {
        QDateTime v;
        const bool ok = Formats::TryStrToDateTime(texto, v);
        // insert returns the new entry, so both paths read valor and the result from the same
        // place.
        it = lidas.insert(texto, {ok, v});
    }
    valor = it->second;
    return it->first;
}

bool VerificaMovimento(TImportacao &run, const QString &cnpj, const QString &dataTexto, int tipo) {
    QDateTime lida;
    // An unreadable date raises the conversion's own error.
    const QDate data = DataHoraImportacao(run, dataTexto, lida) ? lida.date() : Formats::StrToDateTime(dataTexto).date();
    return run
        .Cache(QStringLiteral("DECLARACAOMOV:%1:%2:%3:%4").arg(cnpj).arg(data.year()).arg(data.month()).arg(tipo),
               [&]() -> QVariant {
                   // Kind 0 asks about services provided; any other kind asks about services
                   // taken.
                   return tipo == 0 ? VerificaMovimento(cnpj, data, &run.Conexao())
                                    : VerificaMovimentoTomados(cnpj, data, &run.Conexao());
               })
        .toBool();
}

namespace {
// The first column of the first row of "sql + :P", the text bound to P.
QVariant umValor(TConexao &db, const QString &sql, const QString &valor) {
    TQuery q(&db);
    // The SQL ends in "= "; the dialect's placeholder for P, sized by the value's length,
    // completes it.
    q.SetText(sql + db.Dialeto().parametroTexto(QStringLiteral("P"), int(valor.size())));
    q.ParamByName(QStringLiteral("P"), valor);
    q.Open();
    // No row gives a null QVariant, which the callers turn into "".
    return q.Eof() ? QVariant() : q.Field(0);
}
} // namespace

QString DeclaranteLinha(TLinhaImportacao &l) {
    const QString digitos = DocumentoImportacao(l.Campo(2));
    if (!l.Layout1704() || digitos.isEmpty()) return digitos;
    TImportacao &run = l.Run();
    const QString cnpj = run.Cache(QStringLiteral("CADASTRO:IM:") + digitos, [&]() -> QVariant {
                                  const QVariant v = umValor(
                                      run.Conexao(),
                                      QStringLiteral("SELECT CAD_CNPJCPF FROM CADASTRO WHERE CAD_INSCMUNICIPAL = "), digitos);
                                  return v.isNull() ? QString() : v.toString().trimmed();
                              })
                             .toString();
    // A registration not found gives the digits back unchanged, so a caller can compare the result
    // with the digits to learn whether one was found.
    return cnpj.isEmpty() ? digitos : cnpj;
}

bool CadastroExiste(TImportacao &run, const QString &cnpj) {
    return run
        .Cache(QStringLiteral("CADASTRO:EXISTE:") + cnpj,
               [&]() -> QVariant { return ExisteRegistro(QStringLiteral("CADASTRO"), QStringLiteral("CAD_CNPJCPF"), cnpj, &run.Conexao()); })
        .toBool();
}

QString TipoCadastro(TImportacao &run, const QString &cnpj) {
    return run
        .Cache(QStringLiteral("CADASTRO:TIPO:") + cnpj,
               [&]() -> QVariant {
                   const QVariant v = umValor(
                       run.Conexao(), QStringLiteral("SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = "), cnpj);
                   // Trimmed; a party with no row gives "".
                   return v.isNull() ? QString() : v.toString().trimmed();
               })
        .toString();
}
