/*
 * Holds the rules the code registers share, apart from screens: their messages, reading a tax rate
 * typed with either separator, and finding the first blank required field. Before a delete, it
 * counts the rows in other tables that use a record. It also looks up a description by code. The
 * link checks and the look-up run queries on the given connection and return null when nothing
 * blocks or nothing was found.
 */
#include "cadastroscodigoregras.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/procurarbd.h"
#include <QVariant>

namespace msgCod {
// "\r" is the line break these messages use inside prompt texts.
const QString UFNaoCadastrada = QStringLiteral("Sigla da UF não cadastrado no sistema!\rDeseja Cadastrar?");
const QString CamposAmarelos = QStringLiteral("Favor preencher os campo(s) em Amarelo \"Campo(s) Obrigatório(s)\"");
const QString Obrigatorio = QStringLiteral("Obrigatório o preenchimento do campo:\r");
const QString VinculadoBairro =
    QStringLiteral("Esse registro esta vinculado aos registros de \"Bairro\", não será possível sua exclusão.");
const QString VinculadoCidade =
    QStringLiteral("Esse registro esta vinculado aos registros de \"Cidade\", não será possível sua exclusão.");
} // namespace msgCod

// When a comma is present it is the decimal mark and dots are thousands marks: "1.234,5" becomes
// "1234,5". Without a comma the dot is taken as the decimal mark: "2.5" becomes "2,5". The error
// names the text as typed.
double LeAliquota(const QString &texto) {
    QString n = texto;
    if (n.contains(u',')) n.remove(u'.');
    else n.replace(u'.', u',');
    double v = 0;
    if (!Formats::TryStrToFloat(n, v))
        throw Exception(QStringLiteral("'") + texto + QStringLiteral("' não é um valor válido"));
    return v;
}

// Text made only of spaces counts as empty. The result pairs the field's index with "Obrigatório o
// preenchimento do campo:" plus its name.
std::optional<QPair<int, QString>> PrimeiroCampoVazio(const QList<QPair<QString, QString>> &campos) {
    for (int i = 0; i < campos.size(); ++i)
        if (campos[i].second.trimmed().isEmpty()) return QPair<int, QString>{i, msgCod::Obrigatorio + campos[i].first};
    return std::nullopt;
}

std::optional<QString> VerificaExclusaoCidade(int codigo, TConexao *db) {
    // Not part of our schema: only counted where the table was created by others.
    if (!GetTabelasBanco(db ? db : GetDatabase(), false).contains(QStringLiteral("BAIRRO"), Qt::CaseInsensitive))
        return std::nullopt;
    // Any city row in BAIRRO blocks the delete.
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) AS TOTAL FROM BAIRRO" << "WHERE CID_CODIGO = :CID_CODIGO";
    q.ParamByName("CID_CODIGO", codigo);
    q.Open();
    if (q.FieldByName("TOTAL").toLongLong() > 0) return msgCod::VinculadoBairro;
    return std::nullopt;
}

std::optional<QString> VerificaExclusaoUF(const QString &sigla, TConexao *db) {
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) AS TOTAL FROM CIDADE" << "WHERE UF_SIGLA = :UF_SIGLA";
    q.ParamByName("UF_SIGLA", sigla.trimmed());
    q.Open();
    // A single city using the abbreviation is enough to block the state's delete.
    if (q.FieldByName("TOTAL").toLongLong() >= 1) return msgCod::VinculadoCidade;
    return std::nullopt;
}

std::optional<QString> DescricaoCodigo(const QString &tabela, const QString &campoCodigo, const QString &campoDescricao,
                                       const QVariant &codigo, TConexao *db) {
    // The three names are spliced into the SQL text, so each must pass as an identifier; only the
    // code travels as a parameter.
    ExigeIdentificador(tabela);
    ExigeIdentificador(campoCodigo);
    ExigeIdentificador(campoDescricao);
    TQuery q(db);
    // A code the column cannot hold is refused here, naming the field, not by the engine.
    const QVariant valor = ValorDeProcura(nullptr, tabela, campoCodigo, codigo);
    q.SQL << "SELECT " + campoDescricao + " FROM " + tabela << "WHERE " + campoCodigo + " = :CODIGO";
    q.ParamByName("CODIGO", valor);
    q.Open();
    // No row gives null; with several rows the first one's description is returned.
    if (q.Eof()) return std::nullopt;
    return q.AsString(campoDescricao);
}

std::optional<QString> NomeCidade(const QString &codigo, TConexao *db) {
    bool ok = false;
    // A code that is not a whole number, such as "12a", gives null without any query.
    const qlonglong c = codigo.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return DescricaoCodigo(QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"), QStringLiteral("CID_DESCRICAO"), c, db);
}
