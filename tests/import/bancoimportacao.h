#pragma once
#include "../documents/esquema.h"
#include "import/importacao.h"
#include <QStringList>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << '{';
    for (const QString &s : l) *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}

// The import's database fixture: the documents' schema on every engine, each
// test with empty tables, the dictionary that cuts texts to their columns and
// a program folder of its own (LOG/LOGERROS.TXT).
namespace importteste {

class BancoImportacao : public esquema::BancoTeste {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs an import over the lines (joined into a file of that delimiter's
    // layout) with the registry given, or the program's.
    TResultadoImportacao importa(QStringList &linhas, TLayoutImportacao layout, QChar delim = QLatin1Char('#'),
                                 const TRegistroImportacao *registro = nullptr);
    // The contents of LOG/LOGERROS.TXT (empty when missing).
    QString logErros() const;
    QStringList perguntas() const;   // the texts of the questions asked
    std::unique_ptr<testdb::TempHome> home;
};

// Parties and codes the note fixtures use.
inline const QString CONTRIB = QStringLiteral("11222333000181");    // a client, municipal registration 12345
inline const QString TOMADOR = QStringLiteral("52998224725");       // a client
inline const QString PRESTADOR = QStringLiteral("33000167000101");  // a provider
inline const QString DENTRO = QStringLiteral("45997418000153");     // registered as "EIM"
// The parties above; CST 1 (issued), 2 (withheld, received), 3 (both); CNAE 101 and 702.
void insereCadastros(TConexao &c);

// A note header in the layout's field order. Values are the file's texts.
struct TNotaTeste {
    bool emitida = true;
    QString declarante = CONTRIB, serie = QStringLiteral("A"), numero = QStringLiteral("1"), outra = TOMADOR;
    QString emissao = QStringLiteral("10/03/2026"), cfps = QStringLiteral("1");
    QString total = QStringLiteral("100.00"), servicos = QStringLiteral("100.00"), produtos = QStringLiteral("0");
    QString iss = QStringLiteral("5.00"), base = QStringLiteral("100.00");
    QString issRF = QStringLiteral("0"), baseRF = QStringLiteral("0");
    QString complementar = QStringLiteral("N"), ibge = QStringLiteral("4106902");
};
QString LinhaNota(const TNotaTeste &n, TLayoutImportacao layout, QChar d = QLatin1Char('#'));

// An item line: issued (EI/21) or received (RI/31, the issuer in field 6).
struct TItemTeste {
    bool emitida = true;
    QString declarante = CONTRIB, serie = QStringLiteral("A"), numero = QStringLiteral("1"),
            codigo = QStringLiteral("1");
    QString emissor = PRESTADOR;   // received items only
    QString descricao = QStringLiteral("Consultoria"), aliquota = QStringLiteral("5"), iss = QStringLiteral("5.00"),
            total = QStringLiteral("100.00"), atividade = QStringLiteral("101"), cst = QStringLiteral("1");
};
QString LinhaItem(const TItemTeste &i, TLayoutImportacao layout, QChar d = QLatin1Char('#'));

} // namespace importteste
