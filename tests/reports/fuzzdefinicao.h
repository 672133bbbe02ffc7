#pragma once
// The stored-definition loader on any bytes: it gives a report or refuses it
// with a message, and a report it gives runs to its pages without a crash or
// an endless pagination. Shared by the libFuzzer target (bench/) and the
// brief run among the tests.
#include "reports/motor/definicaoxml.h"
#include "reports/motor/paginador.h"
#include "foundation/support/excecao.h"
#include <QByteArray>
#include <QDate>
#include <QRegularExpression>
#include <random>

namespace fuzzdef {

// A small definition over rows in memory with every kind of geometry.
inline QByteArray Semente() {
    TRelatorio r;
    r.Nome = QStringLiteral("Semente");
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"CONTRIB", "VALOR", "DATA"},
                                         {{"111", 10.5, QDate(2026, 1, 2)}, {"222", 7.0, QVariant()}}));
    r.CabecalhoPagina.Altura = 10;
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("titulo", {0, 0, 100, 6}, "Título"));
    r.CabecalhoPagina.Adiciona(TElemento::Linha("ln", {0, 9, 190, 0}, 0.5));
    TGrupo &g = r.AdicionaGrupo("g", "CONTRIB");
    g.Cabecalho.Altura = 5;
    g.Cabecalho.Adiciona(TElemento::CampoTexto("contrib", {0, 0, 30, 5}, "CONTRIB"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {0, 0, 30, 5}, "VALOR", "#,##0.00"));
    r.Detalhe.Adiciona(TElemento::Memo("obs", {40, 0, 50, 5}, "CONTRIB"));
    r.Detalhe.Adiciona(TElemento::FormaGeometrica("caixa", {100, 0, 20, 5}));
    r.Sumario.Altura = 6;
    r.Sumario.Adiciona(TElemento::Calculado("soma", {0, 0, 30, 5}, TTipoCalculo::Soma, "VALOR"));
    return DefinicaoParaXML(r);
}

// Loads and, when accepted, runs the definition; false when something
// other than the layer's own refusal came out.
inline bool Exercita(const QByteArray &bytes) {
    std::unique_ptr<TRelatorio> r;
    try {
        r = DefinicaoDeXML(bytes);
    } catch (const Exception &) {
        return true;
    } catch (...) {
        return false;
    }
    try {
        ExecutaRelatorio(*r);
    } catch (const Exception &) {
    } catch (...) {
        return false;
    }
    return true;
}

// One mutation of the text: an attribute value replaced by a troublesome
// number or text, a byte changed, a slice repeated or the end cut off.
inline QByteArray Muta(const QByteArray &xml, std::mt19937 &g) {
    static const char *const valores[] = {"nan", "-nan", "inf", "-inf", "1e308", "-1e308", "0", "-1", "1e-300",
                                          "99999999", "", "abc", "0x10", "5000", "-5000", "1e5"};
    QByteArray r = xml;
    switch (g() % 4) {
    case 0: {
        static const QRegularExpression atributo(QStringLiteral("=\"[^\"]*\""));
        const QString texto = QString::fromUtf8(r);
        QList<QRegularExpressionMatch> achados;
        for (auto it = atributo.globalMatch(texto); it.hasNext();) achados << it.next();
        if (achados.isEmpty()) break;
        const auto &m = achados[int(g() % achados.size())];
        QString novo = texto;
        novo.replace(m.capturedStart() + 2, m.capturedLength() - 3,
                     QString::fromLatin1(valores[g() % (sizeof valores / sizeof *valores)]));
        r = novo.toUtf8();
        break;
    }
    case 1:
        if (!r.isEmpty()) r[int(g() % r.size())] = char(g() % 256);
        break;
    case 2: {
        if (r.isEmpty()) break;
        const int i = int(g() % r.size());
        r.insert(i, r.mid(i, int(g() % 200)));
        break;
    }
    default:
        r.truncate(int(g() % (r.size() + 1)));
        break;
    }
    return r;
}

} // namespace fuzzdef
