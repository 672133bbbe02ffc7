#include "consultarel.h"
#include "foundation/db/query.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/support/globais.h"
#include "foundation/support/formats.h"

static QList<TLinhaRel> leLinhas(const TConsultaRel &c, TConexao *db) {
    TQuery q(db);
    c.Aplica(q);
    q.Open();
    QList<TLinhaRel> linhas;
    for (; !q.Eof(); q.Next()) {
        TLinhaRel l;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const QString nome = q.FieldName(i).toUpper();
            if (!l.contains(nome)) l.insert(nome, q.Field(i));   // where names repeat the first counts
        }
        linhas.append(l);
    }
    return linhas;
}

// Off the window's thread, on the worker the connection keeps: a server that
// stops answering holds the wait, whose Cancelar ends it, never the window.
QList<TLinhaRel> LeLinhas(const TConsultaRel &c, TConexao *db) {
    return TTrabalhoBanco::DaSessao(db).Executa([c](TConexao &d) { return leLinhas(c, &d); });
}

namespace FormatoRel {

QString Centavos(qint64 c) { return Formats::FormatFloat(Formats::MascaraValor, Formats::DeCentavos(c)); }

QString Valor(const QVariant &v) { return Centavos(Formats::ParaCentavos(v.toDouble())); }

QString Mascara(const QString &padrao, const QString &texto) {
    QString out;
    int pos = 0;
    for (QChar c : padrao) {
        if (c == '#' || c == '0') {
            if (pos >= texto.size()) break;
            out += texto[pos++];
        } else {
            if (pos >= texto.size()) break;
            out += c;
        }
    }
    return pos < texto.size() ? texto : out;   // longer than the pattern: as stored
}

QString NumeroExtrato(const QString &numero) {
    const QString n = numero.trimmed();
    if (n.size() > 11) return Mascara(QStringLiteral("##.###.###/####-##"), n);
    if (n.size() > 9) return Mascara(QStringLiteral("###.###.###-##"), n);
    return Mascara(QStringLiteral("####.###.##"), n);
}

QString Cep(const QString &cep) {
    const QString c = cep.trimmed();
    return c.isEmpty() ? QString() : Mascara(QStringLiteral("00000-000"), c);
}

} // namespace FormatoRel
