#include "importaregras.h"
#include "foundation/support/formats.h"

QString TextoLinha(int linha, const QString &texto) {
    return QStringLiteral("[ LINHA - ") + QString::number(linha) + texto;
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

int InteiroOuZero(const QString &texto) { return Formats::StrToIntDef(texto.trimmed(), 0); }

QString PerguntaAtualizaNota(const QString &prefixo, const QString &numero, const QString &serie) {
    return prefixo + numero + QStringLiteral(", Série: ") + serie + QStringLiteral("?");
}
