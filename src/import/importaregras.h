#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The field a refused line names in its error text, and why it was refused.
struct TFalhaCampo {
    int campo = 0;
    QString coluna;
    QString mensagem;
    bool operator==(const TFalhaCampo &o) const = default;
};
using TVerificacao = std::optional<TFalhaCampo>;

// "[ LINHA - n" in front of a text that begins with " ] - [TABELA] ...".
QString TextoLinha(int linha, const QString &texto);

// A whole number written as such: blanks in front are skipped, anything
// after the digits (a trailing blank too) fails with the conversion's message.
int InteiroEstrito(const QString &texto);
// The whole number of the trimmed text, or 0 when it is not one.
int InteiroOuZero(const QString &texto);

// The update question of a note: the prefix, the number, ", Série: ", the series and "?".
QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie);
