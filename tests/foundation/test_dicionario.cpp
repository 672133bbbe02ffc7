#include "foundation/dicionariobase.h"
#include "foundation/esquema.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString yn(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

QString pares(const QList<TCamposFK2> &l) {
    QStringList s;
    for (const TCamposFK2 &p : l) s << p.Campo + '=' + p.CampoRef;
    return s.join(QLatin1String(", "));
}

// Everything the dictionary holds, one line per item, in dictionary order.
QString dump(const TDicionarioClass &d) {
    QString out;
    QTextStream ts(&out);
    for (int i = 0; i < d.GetQtTabelas(); ++i) {
        const TTabelas t = d.GetpFTabela(i);
        ts << "TABELA " << i << ' ' << t.NomeTabela << " \"" << t.DescTabela << "\" trazdados=" << yn(t.TrazDados)
           << '\n';
        for (const TCampos &c : t.Campos)
            ts << "  CAMPO " << c.NomeCampo << ' ' << TDicionarioClass::GetTypeCampo(c.TipoCampo) << ' ' << c.Tamanho
               << ' ' << GetTipoIndiceNome(c.TipoIndice) << " \"" << c.DescCampo << "\" vis=" << c.Visibilidade
               << " notnull=" << yn(c.NotNull) << " default=\"" << c.ValorDefault << "\"\n";
        QStringList pk;
        for (const TCamposPK &k : t.CamposPK) pk << k.NomeCampo + ':' + TDicionarioClass::GetTypeCampo(k.TipoCampo);
        ts << "  PK " << pk.join(QLatin1String(", ")) << '\n';
        for (const TTabelasFK &r : t.TabelasPai)
            ts << "  PAI " << r.NomeRelacionamento << " -> " << r.Tabela << ' ' << GetTipoIndiceNome(r.TipoIndice)
               << " (" << pares(r.CamposFK) << ") constraint=" << yn(r.CriaConstraint) << " \"" << r.NomeConstraint
               << "\"\n";
        for (const TTabelasFK &r : t.TabelasFilha)
            ts << "  FILHA " << r.Tabela << ' ' << GetTipoIndiceNome(r.TipoIndice) << " (" << pares(r.CamposFK)
               << ") constraint=" << yn(r.CriaConstraint) << " \"" << r.NomeConstraint << "\"\n";
        for (const TTabIndices &x : t.Indices)
            ts << "  INDICE " << x.NomeIndice << " (" << x.CamposIndice.join(QLatin1String(", ")) << ") unico="
               << yn(x.Unico) << '\n';
    }
    return out;
}

// The data folder beside this source file (CMake compiles it by absolute path).
QString goldenPath() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().filePath(QStringLiteral("data/dicionario.golden.txt"));
}

} // namespace

TEST(DicionarioBase, MatchesGoldenDump) {
    const TDicionarioBase d;
    const QString actual = dump(d);
    if (qEnvironmentVariableIsSet("VARDO_UPDATE_GOLDEN")) {
        QFile f(goldenPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
    }
    QFile f(goldenPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    const QStringList want = QString::fromUtf8(f.readAll()).split('\n');
    const QStringList got = actual.split('\n');
    for (int i = 0; i < qMin(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}
