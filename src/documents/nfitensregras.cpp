/*
 * Looks up list items in the CNAE table, either by code or through the search dialog. It also
 * reads a taxpayer's principal activity from CADATIVIDADE and checks an item before it joins a
 * note. The lookups give nullopt when nothing is found; the check returns the first missing field
 * and where the focus goes.
 */
#include "nfitensregras.h"
#include "foundation/records/procurarbd.h"
#include "foundation/db/query.h"

namespace msgItem {
const QString SemCodigo = QStringLiteral("Código do serviço não informado!");
const QString SemCST = QStringLiteral("CST - Código Situação Tributária não informado!");
const QString SemAtividade = QStringLiteral("Código Item da Lista não informado!");
const QString ItemListaNaoCadastrado = QStringLiteral("Item da Lista não cadastrado!\r\nDeseja Cadastrar?");
} // namespace msgItem

std::optional<TItemLista> BuscaItemLista(const QString &codigo, TConexao *db) {
    // A blank code, or one longer than 20 characters before trimming, is answered as not found
    // without a query.
    if (codigo.trimmed().isEmpty() || codigo.size() > 20) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA FROM CNAE WHERE CNE_CODIGO = :CNE_CODIGO";
    q.ParamByName("CNE_CODIGO", codigo);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return TItemLista{q.AsString("CNE_CODIGO"), q.AsString("CNE_DESCRICAO"), q.AsFloat("CNE_ALIQUOTA")};
}

std::optional<TItemLista> ProcuraItemLista(TConexao *db) {
    TProcurarBD p(nullptr, db);
    if (!p.ExecutarProcura(QStringLiteral("CNAE"), QString(), false)) return std::nullopt;
    const TResultadoProcura &r = p.QyProcura;
    if (!r.Active() || r.RecNo() < 0) return std::nullopt;
    return TItemLista{r.AsString("CNE_CODIGO").trimmed(), r.AsString("CNE_DESCRICAO"), r.AsFloat("CNE_ALIQUOTA")};
}

std::optional<QString> AtividadePrincipal(const QString &cnpj, TConexao *db) {
    // The same rule applies to the number at 14 characters; only a row marked CNE_PRINCIPAL = 'S'
    // is read.
    if (cnpj.trimmed().isEmpty() || cnpj.size() > 14) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT CNE_CODIGO FROM CADATIVIDADE WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << " AND  CNE_PRINCIPAL = 'S'";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.AsString("CNE_CODIGO");
}

std::optional<TFalhaItem> VerificaItemNF(TItemNF &item) {
    if (item.codigo.trimmed().isEmpty()) return TFalhaItem{msgItem::SemCodigo, TFocoItem::Codigo};
    // A blank description is not refused: it becomes a single space and the checks go on, so the
    // caller's item changes even when a later check fails.
    if (item.descricao.trimmed().isEmpty()) item.descricao = QStringLiteral(" ");
    if (item.cst < 0) return TFalhaItem{msgItem::SemCST, TFocoItem::CST};
    if (item.atividade.trimmed().isEmpty()) return TFalhaItem{msgItem::SemAtividade, TFocoItem::Atividade};
    return std::nullopt;
}
