#include "importaregras.h"
#include "convencoesimportacao.h"
#include "documents/declaracaoregras.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "importacao.h"

void Falha(TLinhaImportacao &l, const TFalhaCampo &f) { FalhaCampo(l, f.campo, f.coluna, f.mensagem); }

QString TextoErroLinha(TLinhaImportacao &l, const QString &tabela, const std::exception &e) {
    const auto *x = dynamic_cast<const Exception *>(&e);
    const QString n = QString::number(l.Numero());
    return l.Prefixo() + QStringLiteral(" ] - [") + tabela + QStringLiteral("] Ocorreu um erro ao tentar importar a linha:") +
           n + QStringLiteral(" - delimitador nº ") + QString::number(l.Run().CampoAtual) + QStringLiteral(" Campo = ") +
           l.Run().NomeCampoAtual + QStringLiteral(" - Erro:") + (x ? x->Message() : QString::fromLocal8Bit(e.what()));
}

int InteiroEstrito(const QString &texto) {
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i).isSpace()) ++i;
    const QString resto = texto.mid(i);
    int v = 0;
    if ((!resto.isEmpty() && resto.back().isSpace()) || !Formats::TryStrToInt(resto, v))
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido.").arg(texto));
    return v;
}

QString TextoCampo(TLinhaImportacao &l, int n, const QString &tabela, const QString &coluna) {
    return CorteImportacao(tabela, coluna, l.Le(n, coluna));
}

double NumeroCampo(TLinhaImportacao &l, int n, const QString &coluna) { return NumeroImportacao(l.Le(n, coluna)); }

QDate DataCampo(TLinhaImportacao &l, int n, const QString &coluna) {
    return Formats::StrToDateTime(l.Le(n, coluna)).date();
}

QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie) {
    return prefixo + numero + QStringLiteral(", Série: ") + serie + QStringLiteral("?");
}

void ContaGravacao(TLinhaImportacao &l, bool atualizou) {
    TContadoresImportacao &c = l.Run().Contadores();
    ++(atualizou ? c.Atualizados : c.Inseridos);
}

void GravaNota(TLinhaImportacao &l, TQuery &g, bool existe, const QString &pergunta, const QString &ignorada,
               const QString &chave) {
    TImportacao &run = l.Run();
    const auto destino = [&](TDestinoNota d) {
        if (!chave.isEmpty()) run.DestinoNota(chave, d);
    };
    if (existe && !run.PerguntaAtualizacao(pergunta)) {
        destino(TDestinoNota::Declinada);
        run.Ignora(l.Prefixo() + ignorada);
        return;
    }
    g.ExecSQL();
    destino(existe ? TDestinoNota::Atualizada : TDestinoNota::Inserida);
    ContaGravacao(l, existe);
}

bool DeclaracaoNoMes(TImportacao &run, const QString &cnpj, const QString &dataTexto) {
    const QDate d = Formats::StrToDateTime(dataTexto).date();
    return DeclaracaoGravada(cnpj, d.year(), d.month(), &run.Conexao()).has_value();
}

void MensagemCampoVazio(const QString &coluna, const QString &tabela, int indice) {
    prompt().warning(QStringLiteral("Campo ") + coluna + QStringLiteral(" da Tabela de ") + tabela +
                     QStringLiteral(" está Vazio") + QStringLiteral("\r\n") + QStringLiteral("Linha ") +
                     QString::number(indice));
}
