/*
 * Wires the user-group register to its GRUPOUSUARIO master and PRIVILEGGRUPO detail rows, and
 * works out which rights rows a group still lacks. The data-access object builds a typed record
 * for the rights table and a plain one for any other detail name. LinhasDireitosFaltantes walks
 * the main window's and the reports' actions and returns a fresh row for each one the group does
 * not have yet.
 */
#include "grupousuariobd.h"
#include "acoesprincipal.h"

TGrupoUsuarioBD::TGrupoUsuarioBD(TConexao *db, const TDicionarioClass *dic)
    : TTemplateBD(QStringLiteral("GRUPOUSUARIO"), db, dic) {
    SetTipoGeraAutoInc(2, QStringLiteral("GUS_CODIGO"));
    AdicionaTabelaDetalhe(QStringLiteral("PRIVILEGGRUPO"), QStringLiteral("PGU_CODIGO"));
}

std::unique_ptr<TDadosObj> TGrupoUsuarioBD::NovoDetalhe(const QString &tabela) {
    if (tabela.compare(QLatin1String("PRIVILEGGRUPO"), Qt::CaseInsensitive) == 0) return std::make_unique<TPRIVILEGGRUPO_Dados>();
    return std::make_unique<TDadosObj>();
}

QList<QVariantMap> LinhasDireitosFaltantes(const QList<QVariantMap> &existentes, int grupo) {
    QList<QVariantMap> r;
    // Checks both the rows passed in and the rows added so far in this call, so an action that is
    // listed twice still gets only one row.
    auto tem = [&](const QString &nome) {
        for (const QList<QVariantMap> *l : std::initializer_list<const QList<QVariantMap> *>{&existentes, &r})
            for (const QVariantMap &m : *l)
                if (m.value(QStringLiteral("GUS_CODIGO")).toInt() == grupo &&
                    m.value(QStringLiteral("PGU_NOMEACTION")).toString().trimmed().compare(nome, Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    };
    for (const TAcaoPrincipal &a : AcoesPrincipal() + AcoesRelatorio()) {
        // Actions tagged -1 or 10 never get a row. Tag 1 marks a report, whose description gets
        // the "Rel. " prefix and whose PGU_TAGACTION is 1 instead of 0.
        if (a.Tag == -1 || a.Tag == 10 || tem(a.Nome)) continue;
        const bool relatorio = a.Tag == 1;
        r.append({{QStringLiteral("GUS_CODIGO"), grupo},
                  {QStringLiteral("PGU_CODIGO"), -1},
                  {QStringLiteral("PGU_ATIVO"), QStringLiteral("N")},
                  {QStringLiteral("PGU_NOMEACTION"), a.Nome},
                  {QStringLiteral("PGU_DESCACTION"), (relatorio ? QStringLiteral("Rel. ") + a.Caption : a.Caption).left(60)},
                  {QStringLiteral("PGU_TAGACTION"), relatorio ? 1 : 0}});
    }
    return r;
}
