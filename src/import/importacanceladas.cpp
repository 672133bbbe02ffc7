#include "importacanceladas.h"
#include "documents/nfanuladasregras.h"
#include "foundation/support/formats.h"

namespace msgImpNFA {
const QString Tabela = QStringLiteral("NFANULADA");
const QString Declarante = QStringLiteral(" CNPJ/CPF do Declarante inválido!");
const QString Serie = QStringLiteral(" Série da nota fiscal inválida!");
const QString Numero = QStringLiteral(" Nº da nota fiscal inválido!");
const QString Tipo = QStringLiteral(" Tipo de anulação inválido!");
const QString Data = QStringLiteral(" Data do cancelamento ou extravio inválida!");
const QString SemMovimento = QStringLiteral(
    " ] - [NFANULADA] O Contribuinte possui Declaração Sem Movimento para o periodo de Emissão da Nota.");
const QString Ignorada = QStringLiteral(" ] - [NFANULADA] Atualização da nota ignorada pelo usuário.");
const QString Pergunta = QStringLiteral("Deseja Atualizar a Nota Fiscal Anulada Número: ");
const QString InscricaoNaoCadastrada = QStringLiteral("Contribuinte com Inscrição ");
const QString Abortada = QStringLiteral("Operation aborted");
} // namespace msgImpNFA

TPosicoesNFAnulada PosicoesNFAnulada(bool layout17) {
    return layout17 ? TPosicoesNFAnulada{6, 7, 8} : TPosicoesNFAnulada{5, 6, 7};
}

TVerificacao VerificaNFAnulada(const TCamposNFAnulada &c, const TPosicoesNFAnulada &p) {
    using namespace msgImpNFA;
    if (c.contribuinte.trimmed().isEmpty()) return TFalhaCampo{2, QStringLiteral("CAD_CNPJCPF"), Declarante};
    if (c.serie.trimmed().isEmpty()) return TFalhaCampo{3, QStringLiteral("NFA_SERIE"), Serie};
    if (InteiroOuZero(c.numero) == 0) return TFalhaCampo{4, QStringLiteral("NFA_NUMERONF"), Numero};
    const QString tipo = c.tipo.trimmed().toUpper();
    if (tipo != CANCELADA && tipo != EXTRAVIADA) return TFalhaCampo{p.tipo, QStringLiteral("NFA_TIPOANULACAO"), Tipo};
    QDateTime d;
    if (c.data.trimmed().isEmpty() || !Formats::TryStrToDateTime(c.data, d))
        return TFalhaCampo{p.data, QStringLiteral("NFA_DTANULACAO"), Data};
    return std::nullopt;
}

QString PerguntaNFAnulada(const QString &numero, const QString &serie) {
    return PerguntaAtualizaNota(msgImpNFA::Pergunta, numero, serie);
}

QString InscricaoNaoCadastrada(const QString &contribuinte) {
    return msgImpNFA::InscricaoNaoCadastrada + QLatin1Char('"') + contribuinte + QStringLiteral("\", não está cadastrado!");
}
