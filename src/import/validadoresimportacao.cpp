#include "validadoresimportacao.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/rotinas.h"
#include "importacao.h"

namespace {
// The first column of the first row, or a null value.
QVariant primeiro(TQuery &q) {
    q.Open();
    const QVariant v = q.Eof() ? QVariant() : q.Field(0);
    q.Close();
    return v;
}
} // namespace

bool verificaCST(TImportacao &run, int codigo, int tipo) {
    return run
        .Cache(QStringLiteral("SITUACAOTRIB:DEBITO:%1:%2").arg(codigo).arg(tipo),
               [&]() -> QVariant {
                   TQuery &q = run.Consulta(QStringLiteral("verificaCST%1").arg(tipo));
                   q.SQL = QStringList{QStringLiteral("SELECT Count(*) FROM SITUACAOTRIB"),
                                       QStringLiteral("WHERE CST_GERADEBITO = 'S'"),
                                       QStringLiteral("  AND CST_CODIGO = :CST_CODIGO"),
                                       tipo == 1 ? QStringLiteral("  AND ((SIT_CODIGO = 1) OR (SIT_CODIGO = 3))")
                                                 : QStringLiteral("  AND (SIT_CODIGO = 2)")};
                   q.ParamByName(QStringLiteral("CST_CODIGO"), codigo);
                   return primeiro(q).toInt() > 0;
               })
        .toBool();
}

bool validaCST(TImportacao &run, int codigo, int situacao) {
    return run
        .Cache(QStringLiteral("SITUACAOTRIB:SIT:%1:%2").arg(codigo).arg(situacao),
               [&]() -> QVariant {
                   TQuery &q = run.Consulta(QStringLiteral("validaCST"));
                   q.SetText(QStringLiteral("SELECT COUNT(*) FROM SITUACAOTRIB WHERE CST_CODIGO = :CST_CODIGO AND "
                                            "SIT_CODIGO = :SIT_CODIGO"));
                   q.ParamByName(QStringLiteral("CST_CODIGO"), codigo);
                   q.ParamByName(QStringLiteral("SIT_CODIGO"), situacao);
                   return primeiro(q).toInt() > 0;
               })
        .toBool();
}

bool validaItemLista(TImportacao &run, int codigo) {
    return run
        .Cache(QStringLiteral("CNAE:%1").arg(codigo),
               [&]() -> QVariant {
                   return ExisteRegistro(QStringLiteral("CNAE"), QStringLiteral("CNE_CODIGO"), QString::number(codigo),
                                         &run.Conexao());
               })
        .toBool();
}

bool validaValoresNota(double servicos, double produtos, double total) {
    return IguaisNoCentavo(Round_(2, servicos + produtos), Round_(2, total));
}

bool validaInscMunicipal(const QString &texto) {
    return std::any_of(texto.begin(), texto.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

bool existeCadastro(TLinhaImportacao &l, const QString &documento, const QString &papel, const QString &tabela) {
    if (CadastroExiste(l.Run(), documento)) return true;
    const bool cnpj = documento.size() == 14;
    l.Run().Ignora(QStringLiteral("[ LINHA - %1] - [%2] %3 não cadastrado (%4: %5).")
                       .arg(l.Numero())
                       .arg(tabela, papel, cnpj ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                            FormataCNPJCPF(cnpj ? QStringLiteral("J") : QStringLiteral("F"), documento)));
    return false;
}

bool ExisteNotaIgualSemMesmoTomador(TImportacao &run, const QString &tabela, const TCondicoesNota &condicoes,
                                    QString &cnpjExistente) {
    ExigeIdentificador(tabela);
    QStringList onde;
    for (const auto &c : condicoes) {
        ExigeIdentificador(c.first);
        onde << c.first + QStringLiteral(" = :") + c.first;
    }
    TQuery &q = run.Consulta(QStringLiteral("NotaIgual") + tabela + QString::number(condicoes.size()));
    q.SetText(QStringLiteral("SELECT PDT_CNPJCPF FROM ") + tabela + QStringLiteral(" WHERE ")
              + onde.join(QStringLiteral(" AND ")));
    for (const auto &c : condicoes) q.ParamByName(c.first, c.second);
    const QVariant v = primeiro(q);
    if (v.isNull()) return false;
    cnpjExistente = v.toString().trimmed();
    return true;
}
