/*
 * Validators for import lines that get their answers from the database through the run. Each
 * look-up goes through TImportacao::Cache under a key built from its arguments, so a repeated code
 * costs one query per run. The note queries build a SELECT from column names that
 * ExigeIdentificador has checked, bind the values, reuse the statement the run keeps for that
 * text, and read only the first column of the first row.
 */
#include "validadoresimportacao.h"
#include "convencoesimportacao.h"
#include "importacadastros.h"
#include "documents/nfitensregras.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/rotinas.h"
#include "importacao.h"

namespace {
// The first column of the first row, or a null value.
QVariant primeiro(TQuery &q) {
    // Closing after the read leaves the statement kept by the run ready to be reopened with new
    // parameters at the next call.
    q.Open();
    const QVariant v = q.Eof() ? QVariant() : q.Field(0);
    q.Close();
    return v;
}
} // namespace

// The key holds both the code and the kind, so each pair is computed once per run on the run's
// connection; the lambda only supplies the value for a key the cache lacks.
bool verificaCST(TImportacao &run, int codigo, int tipo) {
    // The issued notes' grouping is the import's for both note kinds: kind 1
    // is situation 1 or 3, kind 2 situation 2.
    return run
        .Cache(QStringLiteral("SITUACAOTRIB:DEBITO:%1:%2").arg(codigo).arg(tipo),
               [&]() -> QVariant { return ::verificaCST(codigo, tipo, TTipoNotaISS::Emitida, &run.Conexao()); })
        .toBool();
}

bool validaCST(TImportacao &run, int codigo, TTipoNotaISS tipo) {
    // Unlike verificaCST, the key depends on the note kind alone: the whole list of accepted codes
    // is read once, and every later code is looked up in that list without a query.
    const QString chave = QStringLiteral("SITUACAOTRIB:LISTA:%1").arg(int(tipo));
    const QVariantList codigos = run.Cache(chave, [&]() -> QVariant {
                                        QVariantList l;
                                        // Only the first member of each pair, the code, is kept;
                                        // as a QVariantList the list fits in the QVariant cache.
                                        for (const auto &c : ListaCST(tipo, &run.Conexao())) l << c.first;
                                        return l;
                                    }).toList();
    return codigos.contains(codigo);
}

bool validaItemLista(TImportacao &run, int codigo) {
    // Only whether the item was found (has_value) is cached, not the item itself; the code is
    // passed as its decimal text, so 105 looks up "105".
    return run
        .Cache(QStringLiteral("CNAE:%1").arg(codigo),
               [&]() -> QVariant { return BuscaItemLista(QString::number(codigo), &run.Conexao()).has_value(); })
        .toBool();
}

bool validaValoresNota(double servicos, double produtos, double total) {
    // Both sides are rounded to cents first: services 10.004 plus products 5 gives 15.00, and a
    // total of 15.001 gives 15.00, so the two match.
    return IguaisNoCentavo(Round_(2, servicos + produtos), Round_(2, total));
}

bool validaInscMunicipal(const QString &texto) {
    // Only ASCII digits count: an empty text or "ISENTO" fails, while "12-A" passes.
    return std::any_of(texto.begin(), texto.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

bool existeCadastro(TLinhaImportacao &l, const QString &documento, const QString &papel, const QString &tabela) {
    // The message names CNPJ when TipoPessoaDocumento gives "J" and CPF otherwise, and formats the
    // document by that kind; Ignora counts the line as skipped, so a caller only has to stop when
    // this returns false.
    if (CadastroExiste(l.Run(), documento)) return true;
    const QString tipo = TipoPessoaDocumento(documento);
    l.Run().Ignora(QStringLiteral("[ LINHA - %1] - [%2] %3 não cadastrado (%4: %5).")
                       .arg(l.Numero())
                       .arg(tabela, papel, tipo == QLatin1String("J") ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                            FormataCNPJCPF(tipo, documento)));
    return false;
}

namespace {
// "SELECT what FROM table WHERE a = :a AND b = :b", on a query kept for the run.
QVariant consultaCondicoes(TImportacao &run, const QString &o_que, const QString &tabela,
                           const TCondicoesNota &condicoes) {
    // Table and column names are spliced into the text, so each is checked as an identifier before
    // use; values only ever go through bound parameters.
    ExigeIdentificador(tabela);
    QStringList onde;
    for (const auto &c : condicoes) {
        ExigeIdentificador(c.first);
        // Each column is bound under a parameter of its own name: ("CAD_CNPJCPF", x) gives
        // "CAD_CNPJCPF = :CAD_CNPJCPF".
        onde << c.first + QStringLiteral(" = :") + c.first;
    }
    const QString sql = QStringLiteral("SELECT ") + o_que + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
                        + onde.join(QStringLiteral(" AND "));
    // The run keeps a query for this SQL text, so repeated checks on the same columns reuse it;
    // only the bound values change from call to call.
    TQuery &q = run.Consulta(sql);
    q.SetText(sql);
    for (const auto &c : condicoes) q.ParamByName(c.first, c.second);
    return primeiro(q);
}
} // namespace

bool ExisteNotaIgualSemMesmoTomador(TImportacao &run, const QString &tabela, const TCondicoesNota &condicoes,
                                    QString &cnpjExistente) {
    // No matching row gives a null value; the function then returns false and leaves cnpjExistente
    // untouched.
    const QVariant v = consultaCondicoes(run, QStringLiteral("PDT_CNPJCPF"), tabela, condicoes);
    if (v.isNull()) return false;
    // Trailing blanks of the stored document are dropped.
    cnpjExistente = v.toString().trimmed();
    return true;
}

bool ExisteComCondicoes(TImportacao &run, const QString &tabela, const TCondicoesNota &condicoes) {
    // COUNT(*) always yields one row, so the value is a number and anything above 0 means found.
    return consultaCondicoes(run, QStringLiteral("COUNT(*)"), tabela, condicoes).toLongLong() > 0;
}

int ProximoCodigo(TImportacao &run, const QString &tabela, const QString &campo, const TCondicoesNota &condicoes) {
    // The column is spliced into MAX(...), so it is checked like the other names.
    ExigeIdentificador(campo);
    const QVariant v = consultaCondicoes(run, QStringLiteral("MAX(") + campo + QLatin1Char(')'), tabela, condicoes);
    const int maior = v.isNull() ? 0 : v.toInt();
    // MAX over no rows is null, which gives 1; a maximum of 0 or below also gives 1, and a maximum
    // of 7 gives 8.
    return maior > 0 ? maior + 1 : 1;
}
