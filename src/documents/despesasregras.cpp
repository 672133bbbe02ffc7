/*
 * Holds the yearly window's message texts and its two database rules. ProtocoloAnual reads the
 * stored protocol of a taxpayer-year from DECLARACAOANUAL. VerificaGravacaoAnual runs the save
 * checks in a fixed order and calls ProtocoloAnual only for a new row's duplicate test. A failure
 * comes back as a TFalhaDEA carrying its check number, its message and the box to focus.
 */
#include "despesasregras.h"
#include "declaracaoregras.h"
#include "foundation/db/query.h"

namespace msgDEA {
const QString ObrigContribuinte = QStringLiteral("CNPJ/CPF do declarante não informado!");
const QString ObrigAno = QStringLiteral("Ano não informado!");
const QString JaCadastrado = QStringLiteral("Contribuinte já possui informações cadastradas para esse Ano");
const QString SoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas \r  localizadas dentro do Município e são Clientes.");
const QString EmissorNaoCadastrado = QStringLiteral("Emissor não Cadastrado!\r\nDeseja Cadastrar?");
const QString AlterarTransmitido = QStringLiteral(
    "Informações Anuais com transmissões efetuadas!\r\nDeseja realmente alterar o registro?\r\n"
    "Caso deseje alterar as informações você deverá retransmitir o registro alterado.");
const QString ExcluirTransmitido = QStringLiteral(
    "Informações Anuais com transmissões efetuadas!\r\nDeseja realmente excluir o registro?\r\n"
    "Caso deseje excluir as informações você deverá retransmitir o registro alterado.");
const QString DescartaDigitados = QStringLiteral(
    "Já existem informações gravadas para este contribuinte neste ano.\r\n"
    "Os valores digitados serão substituídos pelos gravados. Deseja continuar?");
} // namespace msgDEA

// Only a value of four or more characters is raised, so a year still being typed is never forced:
// 175 stays, 1750 becomes 1899, 2023 stays.
int PisoAno(int ano) { return QString::number(ano).size() >= 4 && ano < 1899 ? 1899 : ano; }

std::optional<QString> ProtocoloAnual(const QString &contribuinte, int ano, TConexao *db) {
    const QString cnpj = contribuinte.trimmed();
    // An empty key, or one longer than the 14 characters of a CNPJ, is answered as "no row"
    // without querying.
    if (cnpj.isEmpty() || cnpj.size() > 14) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT PTL_PROTOCOLORECEB FROM DECLARACAOANUAL"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DEA_ANO = :DEA_ANO";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("DEA_ANO", ano);
    q.Open();
    // A missing row gives nullopt, while a stored blank protocol trims to an empty string, so
    // callers can tell an untransmitted row from no row at all.
    if (q.Eof()) return std::nullopt;
    return q.AsString("PTL_PROTOCOLORECEB").trimmed();
}

std::optional<TFalhaDEA> VerificaGravacaoAnual(const QString &contribuinte, const QString &ano, bool inserindo,
                                               TConexao *db) {
    if (contribuinte.trimmed().isEmpty()) return TFalhaDEA{1, msgDEA::ObrigContribuinte, TFocoDEA::Contribuinte};
    const int a = AnoDigitado(ano);
    // A year that AnoDigitado reads as zero counts as not typed.
    if (!a) return TFalhaDEA{2, msgDEA::ObrigAno, TFocoDEA::Ano};
    // Any existing row, transmitted or not, makes an insert a duplicate; this check leaves the
    // focus at its default, Nenhum.
    if (inserindo && ProtocoloAnual(contribuinte, a, db)) return TFalhaDEA{3, msgDEA::JaCadastrado};
    return std::nullopt;
}
