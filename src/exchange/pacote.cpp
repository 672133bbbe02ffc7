#include "pacote.h"
#include "foundation/support/textcodec.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <QStringBuilder>

QString versaoPrograma() { return QStringLiteral(VARDO_VERSION); }

// A line break inside a value would split it into lines the server reads as tags.
void adicionaTag(QStringList &linhas, const QString &nome, const QString &valor) {
    QString v = valor;
    v.remove('\r').remove('\n');
    linhas << '<' + nome + '>' << v << "</" + nome + '>';
}

QByteArray textoRequisicao(const QStringList &linhas) {
    qsizetype n = 0;
    for (const QString &l : linhas) n += l.size() + 2;
    QString t;
    t.reserve(n);
    for (const QString &l : linhas) {
        t += l;
        t += QLatin1String("\r\n");
    }
    return toWin1252(t);
}

static QString tipoCampo(TipoColuna t) {
    switch (t) {
    case TipoColuna::Texto: return QStringLiteral("string");
    case TipoColuna::Inteiro: return QStringLiteral("i4");
    case TipoColuna::Numero: return QStringLiteral("r8");
    case TipoColuna::Data: return QStringLiteral("date");
    case TipoColuna::Memo: return QStringLiteral("bin.hex");
    case TipoColuna::Hora: return QStringLiteral("time");
    case TipoColuna::DataHora: return QStringLiteral("dateTime");
    }
    return QString();
}

// As many digits as needed (15 significant), never in exponent form, which
// would lose a small value or write a form the comma reader does not expect.
static QString textoNumero(double d) {
    QString s = QString::number(d, 'g', 15);
    if (s.contains('e')) {
        const int expoente = int(std::floor(std::log10(std::fabs(d))));
        s = QString::number(d, 'f', qBound(0, 14 - expoente, 340));
        if (s.contains('.')) {
            while (s.endsWith('0')) s.chop(1);
            if (s.endsWith('.')) s.chop(1);
        }
    }
    return s.replace('.', ',');
}

QString textoValorPacote(const ColunaMemoria &c, const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QString();
    QString s;
    switch (c.Tipo) {
    case TipoColuna::Inteiro: s = QString::number(v.toLongLong()); break;
    case TipoColuna::Numero: s = textoNumero(v.toDouble()); break;
    case TipoColuna::Data: s = v.toDate().toString(QStringLiteral("dd/MM/yyyy")); break;
    case TipoColuna::Hora: s = v.toTime().toString(QStringLiteral("hh:mm:ss")); break;
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        s = dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        if (dt.time() != QTime(0, 0)) s += ' ' + dt.time().toString(QStringLiteral("hh:mm:ss"));
        break;
    }
    default: s = v.toString(); break;
    }
    // A quote or angle bracket would end the attribute; a line break the line.
    auto proibido = [](QChar c) { return c == '<' || c == '>' || c == '"' || c == '\r' || c == '\n'; };
    if (std::any_of(s.cbegin(), s.cend(), proibido)) s.removeIf(proibido);
    return s;
}

QStringList GeraPacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                       const QList<const TMemTable *> &datasets, const QStringList &nomes,
                       const TContextoEnvio &ctx) {
    const QDate hoje = ctx.Hoje.isValid() ? ctx.Hoje : QDate::currentDate();
    const bool declaracao = tipo == kTipoDeclaracao;
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
      << QStringLiteral("<DATAPACKET Version=\"2.0\">") << QStringLiteral("<METADATA>") << QStringLiteral(" <FIELDS>");
    adicionaTag(l, QStringLiteral("TIPOREGISTRO"), tipo);
    adicionaTag(l, QStringLiteral("SENHA_TRANSMISSAO"), senha);
    adicionaTag(l, QStringLiteral("INSCRICAO"), cnpjCpf);
    adicionaTag(l, QStringLiteral("TIPO_TRANSMISSAO"), complementar ? QStringLiteral("COMPLEMENTAR") : QStringLiteral("NORMAL"));
    if (declaracao) {
        adicionaTag(l, QStringLiteral("MESNF"), QString::number(ctx.Mes));
        adicionaTag(l, QStringLiteral("ANONF"), QString::number(ctx.Ano));
        adicionaTag(l, QStringLiteral("MESENVIO"), QString::number(hoje.month()));
        adicionaTag(l, QStringLiteral("CRCCONTADOR"), ctx.CRCContador);
        adicionaTag(l, QStringLiteral("CNPJCGCCONTADOR"), ctx.CNPJContador);
        adicionaTag(l, QStringLiteral("EMAILCONTADOR"), ctx.EmailContador);
        adicionaTag(l, QStringLiteral("CAD_INSCMUNICIPAL"), ctx.InscricaoMunicipal);
    }
    adicionaTag(l, QStringLiteral("CAD_CNPJCPF"), cnpjCpf);
    adicionaTag(l, QStringLiteral("ANOENVIO"), QString::number(hoje.year()));
    adicionaTag(l, QStringLiteral("VERSAO"), ctx.Versao.isEmpty() ? versaoPrograma() : ctx.Versao);
    adicionaTag(l, QStringLiteral("GERA_GUIA_COMPLEMENTAR"), ctx.GeraGuiaComplementar);

    const int n = int(qMin(datasets.size(), nomes.size()));
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t) continue;
        l << "  <" + nomes[i] + '>';
        for (const ColunaMemoria &c : t->Colunas) {
            QString f = "  <FIELD attrname=\"" + c.Nome + "\" fieldtype=\"" + tipoCampo(c.Tipo) + '"';
            f += c.Tipo == TipoColuna::Texto ? " WIDTH=\"" + QString::number(c.Tamanho) + "\" />" : QStringLiteral("/>");
            l << f;
        }
        l << "</" + nomes[i] + '>';
    }
    l << QStringLiteral(" </FIELDS>") << QStringLiteral("  <PARAMS CHANGE_LOG=\"1 0 4\"/>")
      << QStringLiteral("</METADATA><ROWDATA>");
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t || !t->Aberta) continue;
        l << "   <" + nomes[i] + '>';
        for (const auto &linha : t->Linhas) {
            if (t->Colunas.isEmpty()) break;   // a row needs at least its first column
            for (int c = 0; c < t->Colunas.size(); ++c) {
                const ColunaMemoria &col = t->Colunas[c];
                const QString v = textoValorPacote(col, linha[c]);
                if (c == 0) l << (QLatin1String("  <ROW ") % col.Nome % QLatin1String("=\"") % v % QLatin1Char('"'));
                else l << (col.Nome % QLatin1String("=\"") % v % QLatin1Char('"'));
            }
            l << QStringLiteral("/>");
        }
        l << "   </" + nomes[i] + '>';
    }
    l << QStringLiteral("</ROWDATA>") << QStringLiteral("</DATAPACKET>");
    return l;
}
