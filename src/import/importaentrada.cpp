#include "importaentrada.h"

namespace msgImpNFEntrada {
const QString Tabela = QStringLiteral("NFENTRADA");
const QString CNPJVazio = QStringLiteral(" ] - [NFENTRADA] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString SerieVazia = QStringLiteral(" ] - [NFENTRADA] O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!");
const QString NumeroVazio = QStringLiteral(" ] - [NFENTRADA] O campo NEO_NUMERO [Delimitador nº 4] não pode estar em branco!");
const QString Ignorada = QStringLiteral(" ] - [NFENTRADA] Atualização da nota ignorada pelo usuário.");
const QString Pergunta = QStringLiteral("Deseja Atualizar a Nota Fiscal de Entrada Número: ");
} // namespace msgImpNFEntrada

QStringList VaziosNFEntrada(const QString &cnpj, const QString &serie, const QString &numero) {
    using namespace msgImpNFEntrada;
    QStringList r;
    if (cnpj.trimmed().isEmpty()) r << CNPJVazio;
    if (serie.trimmed().isEmpty()) r << SerieVazia;
    if (numero.trimmed().isEmpty()) r << NumeroVazio;
    return r;
}

QString PerguntaNFEntrada(const QString &numero, const QString &serie) {
    return PerguntaAtualizaNota(msgImpNFEntrada::Pergunta, numero, serie);
}
