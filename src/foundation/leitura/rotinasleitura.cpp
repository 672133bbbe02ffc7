#include "rotinasleitura.h"
#include "leituraprotegida.h"
#include "foundation/support/excecao.h"

// The main connection.
static TConexao &conn() {
    TConexao *c = GetDatabase();
    if (!c) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

// The column of the first row whose name matches, any case.
static int colunaPedida(const TLinhasLidas &r, const QString &field) {
    const int i = r.Coluna(field);
    if (i < 0) throw EDatabaseError(QStringLiteral("O campo \"%1\" não existe no resultado da consulta.").arg(field));
    return i;
}

static QString textoDe(const QVariant &v) {
    if (v.isNull()) return QString();
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

QString BuscaValorBancoDados(const QString &statement, const QString &field) {
    // One value: the rows after the first are never fetched.
    const TLinhasLidas r = LeituraProtegida(conn(), statement, {}, 1);
    const int i = colunaPedida(r, field);
    return r.Linhas.isEmpty() ? QString() : textoDe(r.Linhas.first().value(i));
}

QString BuscaMemoBancoDados(const QString &statement, const QString &field) {
    const TLinhasLidas r = LeituraProtegida(conn(), statement);
    const int i = colunaPedida(r, field);
    QString s;
    for (const auto &l : r.Linhas) s += textoDe(l.value(i)) + QStringLiteral("\r\n");
    return s;
}
