/*
 * Checks each note header against its item lines before import. An index built once per run and
 * stored in the run's data groups item lines by the key of the note they belong to: document,
 * series, number and, for received notes, the issuer. `valida` sums the matching items' totals and
 * ISS by tax-situation kind and compares the header's fields with those sums. A header field whose
 * kind has no amount in the items is rewritten to zero. The first real mismatch is logged, and the
 * header and its items are prefixed with "_" in the run's lines so that they stop matching as
 * those record types.
 */
#include "validacaonotas.h"
#include "convencoesimportacao.h"
#include "importanotas.h"
#include "validadoresimportacao.h"
#include <QHash>

// Missing fields are padded as empty. For example, "A#B" with n=4 and "X" gives "A#B##X".
QString TrocaCampo(const QString &linha, int n, QChar delimitador, const QString &texto) {
    QStringList campos = linha.split(delimitador);
    while (campos.size() < n) campos << QString();
    campos[n - 1] = texto;
    return campos.join(delimitador);
}

namespace {

// The item lines of the file by their note's key, built once per run (the
// pass then costs the lines, not headers x lines). A line marked since no
// longer counts: its type is checked again when it is used.
struct TIndiceItens {
    // `feito` is false the first time the run hands out this slot, so the index is built only on
    // first use.
    bool feito = false;
    QHash<QString, QList<int>> emitidas, recebidas;
};

// Both the letter code and the numeric code are accepted; a line prefixed with "_" matches
// neither.
bool ehItemEmitida(const QString &tipo) { return tipo == QLatin1String("EI") || tipo == QLatin1String("21"); }
bool ehItemRecebida(const QString &tipo) { return tipo == QLatin1String("RI") || tipo == QLatin1String("31"); }

QString chaveEmitida(const QString &cnpj, const QString &serie, const QString &numero) {
    return cnpj + QLatin1Char('|') + serie + QLatin1Char('|') + numero;
}
QString chaveRecebida(const QString &cnpj, const QString &serie, const QString &numero, const QString &emissor) {
    return chaveEmitida(cnpj, serie, numero) + QLatin1Char('|') + emissor;
}
// The index is built from the lines as they stand at the first header validated. Marks made later
// do not rebuild it, which is why line types are checked again when the lines are used.
TIndiceItens &indice(TLinhaImportacao &l) {
    auto &ind = l.Run().Dados<TIndiceItens>(QStringLiteral("validacao.itens"));
    if (ind.feito) return ind;
    ind.feito = true;
    const QStringList &linhas = l.Run().Linhas();
    const QChar d = l.Delimitador();
    for (int i = 0; i < linhas.size(); ++i) {
        const QString tipo = TipoRegistro(linhas[i], d);
        const bool emitida = ehItemEmitida(tipo);
        if (!emitida && !ehItemRecebida(tipo)) continue;
        // The key must be built the same way the header builds its own. The document is normalised
        // and the series is upper-cased and cut to the item table's column. Received items take
        // the number and issuer from fields 4 and 6.
        const QString cnpj = DocumentoImportacao(CampoLinha(linhas[i], 2, d));
        const QString serie = CampoLinha(linhas[i], 3, d).trimmed().toUpper();
        if (emitida)
            ind.emitidas[chaveEmitida(cnpj, CorteImportacao(QStringLiteral("NFEMITIDAITENS"), QStringLiteral("NFE_SERIE"), serie),
                                      CampoLinha(linhas[i], 4, d).trimmed())]
                << i;
        else
            ind.recebidas[chaveRecebida(cnpj, CorteImportacao(QStringLiteral("NFRECEBIDAITENS"), QStringLiteral("NFR_SERIE"), serie),
                                        DocumentoImportacao(CampoLinha(linhas[i], 4, d)),
                                        DocumentoImportacao(CampoLinha(linhas[i], 6, d)))]
                << i;
    }
    return ind;
}

// `T` sums all item totals. `T1`/`I1` hold the totals and ISS of items whose CST is kind 1, and
// `T2`/`I2` those of kind 2. Items of neither kind count only in `T`.
struct TSomas {
    double T = 0, T1 = 0, I1 = 0, T2 = 0, I2 = 0;
};

bool valida(TLinhaImportacao &l, bool emitida) {
    TImportacao &run = l.Run();
    const QChar d = l.Delimitador();
    const QString tabela = emitida ? QStringLiteral("NFEMITIDA") : QStringLiteral("NFRECEBIDA");
    const QString tabelaItens = emitida ? QStringLiteral("NFEMITIDAITENS") : QStringLiteral("NFRECEBIDAITENS");
    const QString h = l.Prefixo();

    // The header's key, gathered against the index.
    const QString cnpj = DocumentoImportacao(l.Campo(2));
    const QString serie = l.Campo(3).trimmed().toUpper();
    TIndiceItens &ind = indice(l);
    const QList<int> candidatos =
        emitida ? ind.emitidas.value(chaveEmitida(cnpj, serie, l.Campo(4).trimmed()))
                : ind.recebidas.value(chaveRecebida(
                      cnpj, CorteImportacao(QStringLiteral("NFRECEBIDA"), QStringLiteral("NFR_SERIE"), serie),
                      DocumentoImportacao(l.Campo(4)), DocumentoImportacao(l.Campo(5))));
    // Received item lines place the ISS, total and CST one field later than emitted ones.
    const int cIss = emitida ? 8 : 9, cTotal = emitida ? 9 : 10, cCst = emitida ? 11 : 12;
    TSomas s;
    QList<int> itens;
    for (int i : candidatos) {
        const QString linha = run.Linhas()[i];
        const QString tipo = TipoRegistro(linha, d);
        if (emitida ? !ehItemEmitida(tipo) : !ehItemRecebida(tipo)) continue;   // marked since
        itens << i;
        const double total = NumeroOuZero(CampoLinha(linha, cTotal, d));
        const double iss = NumeroOuZero(CampoLinha(linha, cIss, d));
        const int cst = InteiroOuZero(CampoLinha(linha, cCst, d));
        s.T += total;
        // A CST that matches kind 1 is never also counted under kind 2.
        if (verificaCST(run, cst, 1)) {
            s.T1 += total;
            s.I1 += iss;
        } else if (verificaCST(run, cst, 2)) {
            s.T2 += total;
            s.I2 += iss;
        }
    }

    const TCamposNota c = CamposNota(l.Layout(), emitida);
    const QString diverge = QStringLiteral(" ] - [") + tabela
                            + QStringLiteral("] Valor dos itens não corresponde com o valor da nota. [");
    const QString obrigatorio =
        QStringLiteral(" ] - Obrigatório informar alíquota e valor do ISS quando o ISS foi retido.");
    QString falha;
    auto valor = [&](int campo) { return NumeroOuZero(l.Campo(campo)); };
    auto logValor = [&](const QString &nome, int campo, const QString &fim) {
        return h + diverge + nome + QStringLiteral(" - Delimitador nº ") + QString::number(campo) + fim;
    };
    // A header value against its sum: equal, or repaired when the kind has no amount.
    auto checa = [&](int campo, double soma, double somaReparo, const QString &nome, const QString &fim,
                     const QString &reparo) {
        // Only the first failure is kept; once a failure is set, the later checks do nothing.
        if (!falha.isEmpty()) return;
        if (IguaisNoCentavo(valor(campo), soma)) return;
        // A repair needs the kind's item sum to be zero. For example, a header base of 50.00 with
        // no kind-1 items is rewritten to the repair text in the run's lines instead of failing.
        if (somaReparo == 0) {
            run.Linhas()[l.Indice()] = TrocaCampo(l.Texto(), campo, d, reparo);
            return;
        }
        falha = logValor(nome, campo, fim);
    };

    // With no items, `falha` is already set, so every `checa` below returns without repairing
    // anything.
    if (itens.isEmpty())
        falha = h + QStringLiteral(" ] - [") + tabela
                + (emitida ? QStringLiteral("] A NF não possui itens.") : QStringLiteral("] A NF não possui nenhum item."));
    const QString fim = QStringLiteral(" ]");
    const QString zero = QStringLiteral("0.00");
    // The order of the checks decides which mismatch gets reported: emitted notes check the RF
    // fields first, received notes check the base and ISS first.
    if (emitida) {
        checa(c.baseRF, s.T2, s.T2, QStringLiteral("Valor Base ISS Substituição RF"), fim, zero);
        checa(c.issRF, s.I2, s.I2, QStringLiteral("Valor ISS Substituição RF"), fim, zero);
        checa(c.base, s.T1, s.T1, QStringLiteral("Valor Base Cálc ISS"), obrigatorio, zero);
        checa(c.iss, s.I1, s.I1, QStringLiteral("Valor ISS"), obrigatorio, QStringLiteral("0"));
    } else {
        checa(c.base, s.T1, s.T1, QStringLiteral("Valor Base Cálc ISS"), fim, zero);
        checa(c.iss, s.I1, s.I1, QStringLiteral("Valor ISS"), fim, zero);
        // When the header's RF base text equals its services text, the RF base is compared with
        // the total of all items. A repair still needs the kind-2 sum to be zero. For example,
        // services "300.00" and RF base "300.00" with items of 200 (kind 1) and 100 (kind 2)
        // compares 300 with 300.
        const bool comoServicos = l.Campo(c.baseRF) == l.Campo(c.servicos);
        checa(c.baseRF, comoServicos ? s.T : s.T2, s.T2, QStringLiteral("Valor Base ISS Substituição RF"), obrigatorio,
              zero);
        checa(c.issRF, s.I2, s.I2, QStringLiteral("Valor ISS Substituição RF"), obrigatorio, zero);
    }
    if (falha.isEmpty() && !IguaisNoCentavo(valor(c.servicos), s.T))
        falha = logValor(QStringLiteral("Valor Serviços"), c.servicos, fim);
    // The total must equal products plus the items. For example, products 50 and items totalling
    // 300 need a total of 350.
    if (falha.isEmpty() && !IguaisNoCentavo(valor(c.produtos) + s.T, valor(c.total)))
        falha = logValor(QStringLiteral("Total Nota"), c.total, fim);
    if (falha.isEmpty() && !(valor(c.total) > 0))
        falha = h + QStringLiteral(" ] - [") + tabela
                + QStringLiteral("] Valor do serviço não pode ser zero. Informação obrigatória. [Valor Serviços - "
                                 "Delimitador nº ")
                + QString::number(c.servicos) + fim;
    if (falha.isEmpty()) return true;

    // A rejected note logs a single line for the header, then one line per item.
    run.Ignora(falha);
    // The "_" prefix makes the record type unrecognised, so the header and its items no longer
    // count as note lines, and later headers skip these items.
    run.Linhas()[l.Indice()].prepend(QLatin1Char('_'));
    for (int i : itens) {
        run.Linhas()[i].prepend(QLatin1Char('_'));
        // The item's line number is 1-based (`i + 1`), and the header is referred to by
        // `l.Numero()`.
        run.Ignora(QStringLiteral("[ LINHA - ") + QString::number(i + 1) + QStringLiteral(" ] - [") + tabelaItens
                   + QStringLiteral("] Item correspondente a Nota da linha ") + QString::number(l.Numero()));
    }
    return false;
}

} // namespace

bool ValidaNFEmitida(TLinhaImportacao &l) { return valida(l, true); }
bool ValidaNFRecebida(TLinhaImportacao &l) { return valida(l, false); }
