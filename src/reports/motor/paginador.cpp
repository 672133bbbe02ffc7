/*
 * Turns a report definition and its data views into a document of positioned display items, page
 * by page. ExecutaRelatorio builds a TSaida, which holds the pages and the cursor, and a root
 * TExecucao. preparaMestre reads the master rows; corre walks them, printing group headers, the
 * detail band and group footers through imprimeBanda. imprimeBanda builds items with montaElemento
 * and hands them to TSaida::coloca, which places them and breaks pages. Sub-reports run as child
 * TExecucao objects over the same TSaida, and a field a child lacks is looked up in its parent.
 * Items that show the page total are recorded as pending and filled in a second pass once the page
 * count is known.
 */
#include "paginador.h"
#include <malloc.h>
#include "barras.h"
#include "dispositivos.h"
#include "eventosscript.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/query.h"
#include "foundation/support/formats.h"
#include <QFontMetricsF>
#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <cmath>
#include <optional>

// ---- text ----

namespace {
// The three flags are each 0 or 1, so they sit side by side without a separator; the same key
// serves the metrics cache and the width cache.
QString chaveFonte(const TFonte &f) {
    return QStringLiteral("%1|%2|%3%4%5").arg(f.Familia).arg(f.Tamanho).arg(int(f.Negrito)).arg(int(f.Italico))
        .arg(int(f.Sublinhado));
}

// Kept for the life of the process and never destroyed: metrics must not
// outlive the GUI application's font database at exit.
QFontMetricsF metricas(const TFonte &f, const QString &chave) {
    static QMutex trava;
    static auto *cache = new QHash<QString, QFontMetricsF>();
    // Every thread shares this cache, so the lookup, the insert and the copy handed back all
    // happen while the lock is held.
    QMutexLocker l(&trava);
    auto it = cache->find(chave);
    if (it == cache->end()) it = cache->insert(chave, QFontMetricsF(FonteQt(f)));
    return *it;
}
} // namespace

double LarguraTexto(const TFonte &fonte, const QString &texto) {
    // A run measures the same names and amounts row after row: their widths
    // are kept per thread (a bounded number) instead of shaped each time.
    thread_local QHash<QString, double> larguras;
    const QString chave = chaveFonte(fonte);
    // The 0x1F separator keeps a font key and a text from running into each other and matching a
    // different pair.
    QString chaveTexto = chave + QChar(0x1F) + texto;
    const auto it = larguras.constFind(chaveTexto);
    if (it != larguras.cend()) return *it;
    // The advance is divided by 100, the same scale AlturaLinha applies to height, so widths
    // compare directly with an element's Area.
    const double largura = metricas(fonte, chave).horizontalAdvance(texto) / 100.0;
    // The cache is dropped whole rather than trimmed: the next widths are measured again and
    // refill it.
    if (larguras.size() >= 20000) larguras.clear();
    larguras.insert(std::move(chaveTexto), largura);
    return largura;
}

// Returns the text unchanged when it is empty or fits; otherwise a start of it with the ellipsis,
// or the ellipsis alone, or an empty string.
QString CabeNaLargura(const TFonte &fonte, const QString &texto, double largura) {
    if (texto.isEmpty() || LarguraTexto(fonte, texto) <= largura) return texto;
    const QString reticencias = QStringLiteral("…");
    // The longest start that fits with the mark.
    qsizetype cabe = 0, nao = texto.size();
    // Binary search, assuming a longer start is never narrower: left(cabe) plus the mark fits and
    // left(nao) does not. With 10 chars, meio 5 fits (cabe 5), meio 7 does not (nao 7), meio 6
    // fits (cabe 6): stop and keep 6 chars.
    while (nao - cabe > 1) {
        const qsizetype meio = (cabe + nao) / 2;
        if (LarguraTexto(fonte, texto.left(meio).trimmed() + reticencias) <= largura) cabe = meio;
        else nao = meio;
    }
    // A kept high surrogate would split a character in two, so the pair goes whole to the cut
    // part.
    if (cabe > 0 && texto[cabe - 1].isHighSurrogate()) --cabe;
    // Nothing of the text fits: the ellipsis alone if it fits the width, else nothing.
    if (cabe == 0) return LarguraTexto(fonte, reticencias) <= largura ? reticencias : QString();
    return texto.left(cabe).trimmed() + reticencias;
}

// Numbers, dates and times are never cut with an ellipsis, because a shortened value would read as
// a different one.
bool ValorNaoCortavel(const QVariant &valor) {
    return ValorNumerico(valor) || valor.typeId() == QMetaType::QDate || valor.typeId() == QMetaType::QDateTime ||
           valor.typeId() == QMetaType::QTime;
}

// Leaves the item alone when its area has no width, its text is empty, or the text already fits.
// Otherwise TextoInteiro keeps the full text. A plain text is cut with the ellipsis. A value is
// first shown smaller, and if even the smallest size is too wide it is replaced by '#' marks.
void CabeNoElemento(TItemExibicao &item, bool valor) {
    const double largura = item.Area.width();
    if (largura <= 0 || item.Texto.isEmpty() || LarguraTexto(item.Fonte, item.Texto) <= largura) return;
    item.TextoInteiro = item.Texto;
    if (!valor) {
        item.Texto = CabeNaLargura(item.Fonte, item.Texto, largura);
        return;
    }
    // The size that would just fit, to the quarter point, no smaller than 60 %.
    TFonte menor = item.Fonte;
    // The smallest size allowed is 60 % of the font, but never under 4.
    const double minimo = std::max(4.0, item.Fonte.Tamanho * 0.6);
    // Width scales with size, so size times width over text width estimates the fitting size. Size
    // 10, area 50, text 80: 10*50/80 = 6.25, *4 = 25, floor /4 = 6.25, +0.25 = 6.5. The loop
    // subtracts before testing, so 6.25 is tried first, then 6.0 (the minimum).
    menor.Tamanho = std::floor(item.Fonte.Tamanho * largura / LarguraTexto(item.Fonte, item.Texto) * 4) / 4 + 0.25;
    // The 1e-9 keeps the exact minimum in the loop despite rounding in the quarter steps.
    while (menor.Tamanho - 0.25 >= minimo - 1e-9) {
        menor.Tamanho -= 0.25;
        if (LarguraTexto(menor, item.Texto) <= largura) {
            item.Fonte = menor;
            item.TextoInteiro.clear();   // shown whole, only smaller
            return;
        }
    }
    // A row of '#' in the original font, one longer at a time while it still fits and no longer
    // than the text. If even a single '#' is too wide, the text becomes empty, and TextoInteiro
    // still holds the full one.
    QString marca = QStringLiteral("#");
    while (LarguraTexto(item.Fonte, marca + u'#') <= largura && marca.size() < item.Texto.size()) marca += u'#';
    item.Texto = LarguraTexto(item.Fonte, marca) <= largura ? marca : QString();
}

double AlturaLinha(const TFonte &fonte) { return metricas(fonte, chaveFonte(fonte)).height() / 100.0; }

// Only these six types count as integers; Bool, Char and any other type do not.
bool ValorInteiro(const QVariant &valor) {
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Only typed numbers count; a string holding digits is not numeric here.
bool ValorNumerico(const QVariant &valor) {
    return ValorInteiro(valor) || valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Float;
}

QString FormataValor(const QVariant &valor, const QString &formato) {
    // An invalid or null value shows as empty text, whatever the mask.
    if (!valor.isValid() || valor.isNull()) return {};
    if (ValorNumerico(valor)) {
        // With a mask every number, integer or not, goes through FormatFloat as a double; without
        // one, integers keep their full 64-bit digits.
        if (!formato.isEmpty()) return Formats::FormatFloat(formato, valor.toDouble());
        return ValorInteiro(valor) ? Formats::IntToStr(valor.toLongLong()) : Formats::FloatToStr(valor.toDouble());
    }
    switch (valor.typeId()) {
    case QMetaType::QDate:
        return formato.isEmpty() ? Formats::DateToStr(valor.toDate())
                                 : Formats::FormatDateTime(formato, valor.toDate().startOfDay());
    case QMetaType::QDateTime:
        return formato.isEmpty() ? Formats::DateTimeToStr(valor.toDateTime())
                                 : Formats::FormatDateTime(formato, valor.toDateTime());
    case QMetaType::QTime:
        return formato.isEmpty() ? Formats::TimeToStr(valor.toTime())
                                 : Formats::FormatDateTime(formato, QDateTime(QDate(1899, 12, 30), valor.toTime()));
    default:
        break;
    }
    const QString texto = valor.toString();
    if (formato.isEmpty()) return texto;
    // A mask without ';' gets the ";0; " sections appended, so FormatMaskText always receives a
    // mask that has them.
    return Formats::FormatMaskText(formato.contains(';') ? formato : formato + QStringLiteral(";0; "), texto);
}

namespace {

// Breaks a text into the lines that fit the width: at blanks, and inside a
// word only when the word alone is wider than the line.
QStringList quebraLinhas(const TFonte &f, const QString &texto, double largura) {
    QStringList linhas;
    // Windows and old Mac line ends become a single '\n' first, so "\r\n" does not break into two
    // paragraphs.
    const QString normal = QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    for (const QString &paragrafo : normal.split('\n')) {
        QString linha;
        // Splitting at single spaces gives empty words for runs of blanks; they rejoin as extra
        // spaces while they fit.
        for (const QString &palavra : paragrafo.split(' ')) {
            const QString tentativa = linha.isEmpty() ? palavra : linha + ' ' + palavra;
            if (LarguraTexto(f, tentativa) <= largura) {
                linha = tentativa;
                continue;
            }
            // The word does not fit after the line: the line so far is closed and the word starts
            // the next one.
            if (!linha.isEmpty()) linhas << linha;
            linha = palavra;
            // A word still wider than the line is cut at the longest start that fits. A single
            // character wider than the line is emitted alone, since n never goes below 1.
            while (linha.size() > 1 && LarguraTexto(f, linha) > largura) {
                int n = int(linha.size()) - 1;
                while (n > 1 && LarguraTexto(f, linha.left(n)) > largura) --n;
                linhas << linha.left(n);
                linha = linha.mid(n);
            }
        }
        // Each paragraph's last line is kept even when empty, so a blank paragraph still takes a
        // line.
        linhas << linha;
    }
    return linhas;
}

// The rows of a view, with its columns found without regard to case (the
// engines give names in either case).
struct TDados {
    QStringList colunas;
    // Upper-cased names to column index; with two names that differ only in case, the later column
    // wins.
    QHash<QString, int> indice;
    QVector<QVector<QVariant>> linhas;

    void defineColunas(const QStringList &c) {
        colunas = c;
        indice.clear();
        for (int i = 0; i < c.size(); ++i) indice.insert(c[i].toUpper(), i);
    }
    // Returns -1 when the view has no such column.
    int coluna(const QString &nome) const { return indice.value(nome.toUpper(), -1); }
};

// A stored definition's statement is outside input: it runs read-only.
TDados leProtegida(const TVisaoDados &v, const QList<QPair<QString, QVariant>> &extras, const QString &relatorio) {
    // A view without its own connection uses the default database; with neither, the run stops
    // before any reading.
    TConexao *db = v.Conexao ? v.Conexao : GetDatabase();
    if (!db) throw ERelatorio(QStringLiteral("Sem conexão com o banco de dados."));
    // The statement is checked as a single SELECT before it is run.
    if (!EhSelectUnico(v.SQL, db->ServerType))
        throw ERelatorio(QStringLiteral("A consulta da visão de dados \"%1\" não é uma única instrução SELECT: "
                                        "um relatório só pode ler dados.").arg(v.Nome));
    // The view's own parameters come first, and the link values passed in follow them.
    QList<QPair<QString, QVariant>> valores = v.Parametros;
    valores.append(extras);
    TLinhasLidas lidas;
    try {
        lidas = LeituraProtegida(*db, v.SQL, valores);
    } catch (const ETarefaCancelada &) {
        throw RelatorioCancelado(relatorio);
    } catch (const EDatabaseError &e) {
        // The engine's text is kept apart from the message that names the view.
        throw ERelatorio(QStringLiteral("Visão de dados \"%1\": %2").arg(v.Nome, e.Message()), e.TextoMotor);
    }
    TDados d;
    d.defineColunas(lidas.Colunas);
    d.linhas = std::move(lidas.Linhas);
    return d;
}

TDados leConsulta(const TVisaoDados &v, const QList<QPair<QString, QVariant>> &extras, const QString &relatorio) {
    // SomenteConsulta views take the read-only path; the rest run through TQuery.
    if (v.SomenteConsulta) return leProtegida(v, extras, relatorio);
    TQuery q(v.Conexao);
    q.SetText(v.SQL);
    const QStringList nomes = q.ParamNames();
    auto temParam = [&](const QString &n) {
        for (const QString &p : nomes)
            if (p.compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // A view parameter is set only when the statement names it (case ignored); the link values in
    // extras are set without that check.
    for (const auto &p : v.Parametros)
        if (temParam(p.first)) q.ParamByName(p.first, p.second);
    for (const auto &p : extras) q.ParamByName(p.first, p.second);
    q.Open();
    TDados d;
    QStringList cols;
    // Column names are read once; then every row is copied field by field until Eof.
    for (int i = 0; i < q.FieldCount(); ++i) cols << q.FieldName(i);
    d.defineColunas(cols);
    while (!q.Eof()) {
        QVector<QVariant> linha(q.FieldCount());
        for (int i = 0; i < q.FieldCount(); ++i) linha[i] = q.Field(i);
        d.linhas.append(std::move(linha));
        q.Next();
    }
    q.Close();
    return d;
}

// Null equals only null. Numbers compare as doubles, so int 1 matches double 1.0. If either side
// is a string, both compare as trimmed text, so "12 " matches 12. Anything else falls to QVariant
// equality.
bool mesmoValor(const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (ValorNumerico(a) && ValorNumerico(b)) return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().trimmed() == b.toString().trimmed();
    return a == b;
}

// A calculated element's running value.
struct TAcumulador {
    // Kept as long double, so that long sums of amounts lose less to rounding before the result is
    // taken.
    long double soma = 0;
    // Counts every non-null value taken, numeric or not, and nulls too when soma_ is told to count
    // them.
    qint64 contagem = 0;
    QVariant minimo, maximo;
    // Stays true only while every numeric value added was of an integer type.
    bool inteiro = true;

    void zera() { *this = TAcumulador{}; }
    void soma_(const QVariant &v, bool contaNulos) {
        if (v.isNull() || !v.isValid()) {
            if (contaNulos) ++contagem;
            return;
        }
        ++contagem;
        if (ValorNumerico(v)) {
            soma += v.toDouble();
            inteiro = inteiro && ValorInteiro(v);
        }
        // QVariant::compare gives no order for values it cannot compare, so those never become the
        // minimum or maximum.
        if (!minimo.isValid() || QVariant::compare(v, minimo) == QPartialOrdering::Less) minimo = v;
        if (!maximo.isValid() || QVariant::compare(v, maximo) == QPartialOrdering::Greater) maximo = v;
    }
    QVariant valor(TTipoCalculo c) const {
        switch (c) {
        case TTipoCalculo::Soma:
            // A sum of integers comes back as a rounded qint64; a single non-integer number makes
            // it a double.
            return inteiro ? QVariant(qint64(std::llround(soma))) : QVariant(double(soma));
        case TTipoCalculo::Contagem: return QVariant(contagem);
        case TTipoCalculo::Minimo: return minimo;
        case TTipoCalculo::Maximo: return maximo;
        // The average divides the numeric sum by the count of every value taken, and is 0.0 when
        // nothing was taken.
        case TTipoCalculo::Media: return contagem ? QVariant(double(soma / contagem)) : QVariant(0.0);
        }
        return {};
    }
};

struct TSaida;

// One report's run (the main report or a sub-report inside it); sub-reports
// share the main run's pages.
class TExecucao : public TContextoRelatorio {
public:
    // m_pai is null for the main run; a sub-report's run points at the run that holds it.
    TExecucao(TRelatorio &rel, TSaida &saida, TExecucao *pai) : m_rel(rel), m_saida(saida), m_pai(pai) {}

    // A field without a view name is read from the master view.
    QVariant Valor(const QString &campo) const override { return Valor(QString(), campo); }
    QVariant Valor(const QString &visao, const QString &campo) const override;
    bool TemCampo(const QString &visao, const QString &campo) const override;
    QVariant Calculado(const QString &elemento) const override;
    int Pagina() const override;
    QDateTime Agora() const override;
    const TRelatorio &Relatorio() const override { return m_rel; }

    // Reads the master rows; false when the master view has none.
    bool preparaMestre();
    // The report's module runs at every generation, also of a report
    // without events or rows: what it does wrong reaches the user.
    void rodaModulo() const {
        if (!m_rel.Script.trimmed().isEmpty()) script();
    }
    // A report without a master view still runs its bands once.
    int linhasMestre() const { return m_semMestre ? 1 : int(m_mestre.linhas.size()); }
    void corre(double x);                         // the bands, the rows, the summary
    void cabecalhosRepetidos(double x);           // at the top of a new page

    // Public so that TSaida can reach the report, the output and the parent while it breaks pages.
    TRelatorio &m_rel;
    TSaida &m_saida;
    TExecucao *m_pai;

private:
    friend struct TSaida;
    const TDados *dadosVisao(const QString &visao, const QVector<QVariant> **linha) const;
    const TDados &detalhe(const TVisaoDados &v) const;
    void acumula(bool porPagina);
    void zeraCalculos(TReinicio r, const QString &grupo);
    void imprimeBanda(const TBanda &b, double x);
    bool visivel(const TBanda &b) const;
    bool visivel(const TElemento &e) const;
    QString textoElemento(const TElemento &e, QVariant &valor) const;
    void montaElemento(const TElemento &e, double largura, QVector<TItemExibicao> &itens, double &altura,
                       QVector<const TElemento *> &subs, QVector<int> &totais);

    TDados m_mestre;
    bool m_semMestre = false;
    // Index of the current master row; -1 until corre reaches the first row.
    int m_linha = -1;
    // Keyed by upper-cased view name, each cached set is reused only while the master row it was
    // read for is still current.
    mutable QHash<QString, std::pair<int, TDados>> m_detalhes;   // view -> (master row, rows)
    mutable QHash<QString, TDados> m_cacheCompleto;             // SQL details read once, filtered per row
    // Keyed by the element's address inside m_rel's bands, so those bands must stay in place for
    // the whole run.
    QHash<const TElemento *, TAcumulador> m_acumuladores;
    // How many groups, counted from the outermost, have printed their header and not yet their
    // footer.
    int m_gruposAbertos = 0;
    // True only while novaPagina prints the page header, so that imprimeBanda places it without
    // breaking the page.
    bool m_emCabecalhoPagina = false;
    mutable std::unique_ptr<TEventosScript> m_script;
    friend class TEventosScript;
    TEventosScript *script() const;
};

// The pages being filled, shared by the main run and its sub-reports.
struct TSaida {
    // The pages built so far, handed to the caller at the end.
    TDocumentoExibicao doc;
    // Held by reference: the options must outlive the run.
    const TOpcoesExecucao &opcoes;
    QDateTime agora;
    TExecucao *raiz = nullptr;
    QVector<std::pair<TExecucao *, double>> ativos;   // sub-reports flowing now, with their x
    // y is the cursor on the current page, limite the lowest y the body may reach, and topoCorpo
    // the y where the body starts below the headers.
    double y = 0, limite = 0, topoCorpo = 0;
    // True from novaPagina until fechaPagina has printed the footer.
    bool aberta = false;
    bool montandoTopo = false;   // the top of a page is being built: it never breaks the page
    // Items that wait for the page count: (page, item).
    QVector<std::pair<int, int>> pendentes;
    qint64 memoria = 0;          // what the pages hold so far (estimate)

    explicit TSaida(const TOpcoesExecucao &o) : opcoes(o) {}

    [[noreturn]] void passouDoLimite(const QString &limite) const {
        throw ERelatorio(QStringLiteral("O relatório \"%1\" passou do limite de %2 de uma geração e foi interrompido. "
                                        "Restrinja os critérios, ou ligue cada sub-relatório aos dados do relatório "
                                        "em que está.").arg(doc.Nome, limite));
    }
    // An item's share of the memory: its own size, its text and what it
    // alone holds (a picture read from a field; an element's own picture is
    // shared by all its items).
    static qint64 tamanho(const TItemExibicao &it) {
        // An estimate based on the capacities of the strings and bar list, not their lengths.
        qint64 t = qint64(sizeof(TItemExibicao)) + it.Texto.capacity() * qint64(sizeof(QChar)) +
                   it.TextoInteiro.capacity() * qint64(sizeof(QChar)) + it.Barras.capacity() * qint64(sizeof(QRectF));
        // isDetached is what tells a picture this item alone holds from one it shares.
        if (!it.Imagem.isNull() && it.Imagem.isDetached()) t += it.Imagem.sizeInBytes();
        return t;
    }
    TPaginaExibicao &pagina() { return doc.Paginas.last(); }
    const TConfigPagina &cfg() const { return raiz->m_rel.Pagina; }

    // Prints the page footer at a fixed distance above the bottom margin. The cursor is put back
    // after it, and the limit is lifted to the full page while the footer prints, then restored.
    void fechaPagina() {
        if (!aberta) return;
        aberta = false;
        TRelatorio &r = raiz->m_rel;
        if (!r.RodapePagina.Vazia()) {
            const double antes = y;
            y = cfg().AlturaEfetiva() - cfg().MargemInferior - r.RodapePagina.Altura;
            const double lim = limite;
            limite = cfg().AlturaEfetiva();
            raiz->imprimeBanda(r.RodapePagina, cfg().MargemEsquerda);
            limite = lim;
            y = antes;
        }
    }

    void novaPagina() {
        fechaPagina();
        // The check comes before the new page: with a limit of 50, asking for the 51st page stops
        // the run.
        if (opcoes.LimitePaginas > 0 && doc.Paginas.size() >= opcoes.LimitePaginas)
            passouDoLimite(QStringLiteral("%1 páginas").arg(Formats::FormatFloat(QStringLiteral("#,##0"), opcoes.LimitePaginas)));
        TPaginaExibicao p;
        p.Numero = int(doc.Paginas.size()) + 1;
        p.Largura = cfg().LarguraEfetiva();
        p.Altura = cfg().AlturaEfetiva();
        doc.Paginas.append(std::move(p));
        aberta = true;
        // The progress callback gets the new page count and cancels the run by returning false.
        if (opcoes.Progresso && !opcoes.Progresso(int(doc.Paginas.size()), 0)) throw RelatorioCancelado();
        TRelatorio &r = raiz->m_rel;
        y = cfg().MargemSuperior;
        // The body stops above the bottom margin and, when there is a footer, above the footer
        // too.
        limite = cfg().AlturaEfetiva() - cfg().MargemInferior - (r.RodapePagina.Vazia() ? 0 : r.RodapePagina.Altura);
        // Page-reset calculations start from zero on each page, in the main run and in every
        // sub-report flowing now.
        raiz->zeraCalculos(TReinicio::Pagina, {});
        for (const auto &a : std::as_const(ativos)) a.first->zeraCalculos(TReinicio::Pagina, {});
        raiz->m_emCabecalhoPagina = true;
        raiz->imprimeBanda(r.CabecalhoPagina, cfg().MargemEsquerda);
        raiz->m_emCabecalhoPagina = false;
        // topoCorpo follows each stage, so a page holding only its headers and title still counts
        // as fresh for the page-break tests.
        topoCorpo = y;
        // The title band prints only on the first page.
        if (doc.Paginas.size() == 1) raiz->imprimeBanda(r.Titulo, cfg().MargemEsquerda);
        topoCorpo = y;
        // While the repeated headers print, coloca never breaks the page, or breaking for them
        // would start yet another page.
        montandoTopo = true;
        raiz->cabecalhosRepetidos(cfg().MargemEsquerda);
        for (const auto &a : std::as_const(ativos)) a.first->cabecalhosRepetidos(a.second);
        montandoTopo = false;
        topoCorpo = y;
    }

    // Puts the band's items at the cursor, breaking the page when they do
    // not fit. A band that grew (a memo) and is taller than what is left is
    // split between its lines; a band that does not fit even on a fresh page
    // is put there anyway.
    void coloca(QVector<TItemExibicao> itens, double altura, bool divisivel, const QVector<int> &totais) {
        // Items are in band coordinates, with the band top at 0; totais indexes the items that
        // wait for the page count.
        QVector<int> pend = totais;
        while (true) {
            if (!aberta) novaPagina();
            const double resta = limite - y;
            // The cursor has not moved past the headers, so this is a fresh page.
            const bool pagNova = y <= topoCorpo + 1e-6;
            // Placed here when it fits, when it cannot be split and a fresh page is all there is,
            // or while the top of a page is being built.
            if (altura <= resta + 1e-6 || (pagNova && !divisivel) || montandoTopo) break;
            if (!divisivel) {
                novaPagina();
                continue;
            }
            // The items that fit stay here; the rest move up to the next page.
            double corte = altura;
            for (const auto &it : std::as_const(itens))
                if (it.Area.bottom() > resta + 1e-6) corte = std::min(corte, it.Area.top());
            // A cut at 0 means not even the first line fits; on a fresh page the band is placed
            // whole anyway.
            if (corte <= 1e-6) {
                if (pagNova) break;   // not even one line fits a fresh page
                novaPagina();
                continue;
            }
            QVector<TItemExibicao> aqui, depois;
            QVector<int> pendAqui, pendDepois;
            // Items above the cut stay; pending indices are renumbered to the items' new places in
            // their half, so an item that is depois's first becomes 0.
            for (int i = 0; i < itens.size(); ++i) {
                const bool fica = itens[i].Area.top() < corte - 1e-6;
                (fica ? aqui : depois).append(itens[i]);
                if (pend.contains(i)) (fica ? pendAqui : pendDepois).append(int(fica ? aqui.size() : depois.size()) - 1);
            }
            poe(aqui, pendAqui);
            // What moves on is shifted up by the cut. In the example the lines at 10..25 go to
            // 0..15 and the height drops from 30 to 20.
            for (auto &it : depois) desloca(it, -corte);
            itens = std::move(depois);
            pend = std::move(pendDepois);
            altura -= corte;
            novaPagina();
        }
        poe(itens, pend);
        // The cursor goes down by the height of what was placed last.
        y += altura;
    }

    static void desloca(TItemExibicao &it, double dy) {
        it.Area.translate(0, dy);
        it.Linha.translate(0, dy);
        for (auto &b : it.Barras) b.translate(0, dy);
    }

    // Moves the items from band coordinates to the cursor's y, then adds them to the current page.
    void poe(QVector<TItemExibicao> &itens, const QVector<int> &pend) {
        TPaginaExibicao &p = pagina();
        const int base = int(p.Itens.size());
        for (auto &it : itens) {
            desloca(it, y);
            memoria += tamanho(it);
            p.Itens.append(std::move(it));
        }
        // The memory check comes after the items are in, so the run stops on the items that first
        // pass the limit.
        if (opcoes.LimiteMemoria > 0 && memoria > opcoes.LimiteMemoria)
            passouDoLimite(QStringLiteral("%1 MB de memória")
                               .arg(Formats::FormatFloat(QStringLiteral("#,##0"), double(opcoes.LimiteMemoria >> 20))));
        // Pending entries take the current page index and the items' places on that page.
        for (int i : pend) pendentes.append({int(doc.Paginas.size()) - 1, base + i});
    }
};

// A view this run lacks, or a field its view lacks, is looked up in the parent run; only the main
// run raises the error.
QVariant TExecucao::Valor(const QString &visao, const QString &campo) const {
    const QVector<QVariant> *linha = nullptr;
    const TDados *d = dadosVisao(visao, &linha);
    if (!d) {
        if (m_pai) return m_pai->Valor(visao, campo);
        throw ERelatorio(QStringLiteral("O relatório \"%1\" não tem a visão de dados \"%2\".").arg(m_rel.Nome, visao));
    }
    const int c = d->coluna(campo);
    if (c < 0) {
        if (m_pai && m_pai->TemCampo(visao, campo)) return m_pai->Valor(visao, campo);
        throw ERelatorio(QStringLiteral("O campo \"%1\" não existe nos dados do relatório \"%2\".").arg(campo, m_rel.Nome));
    }
    // With no current row (before the first one, or a detail view with no rows) the value is an
    // invalid QVariant.
    return linha ? linha->value(c) : QVariant();
}

bool TExecucao::TemCampo(const QString &visao, const QString &campo) const {
    const QVector<QVariant> *linha = nullptr;
    const TDados *d = dadosVisao(visao, &linha);
    if (d && d->coluna(campo) >= 0) return true;
    return m_pai && m_pai->TemCampo(visao, campo);
}

const TDados *TExecucao::dadosVisao(const QString &visao, const QVector<QVariant> **linha) const {
    const QString mestre = m_rel.NomeVisaoMestre();
    // An empty view name or the master's name reads the master rows at m_linha; a report without a
    // master returns null, so the parent is asked.
    if (visao.isEmpty() || visao.compare(mestre, Qt::CaseInsensitive) == 0) {
        if (m_semMestre) return nullptr;
        *linha = (m_linha >= 0 && m_linha < m_mestre.linhas.size()) ? &m_mestre.linhas[m_linha] : nullptr;
        return &m_mestre;
    }
    const TVisaoDados *v = m_rel.Visao(visao);
    if (!v) return nullptr;
    // Any other view gives the rows linked to the current master row, and its current row is the
    // first of them.
    const TDados &d = detalhe(*v);
    *linha = d.linhas.isEmpty() ? nullptr : &d.linhas.first();
    return &d;
}

// A detail view's rows for the current row of its master.
const TDados &TExecucao::detalhe(const TVisaoDados &v) const {
    const QString chave = v.Nome.toUpper();
    auto it = m_detalhes.find(chave);
    if (it != m_detalhes.end() && it->first == m_linha) return it->second;
    QList<QPair<QString, QVariant>> ligados;   // links bound as parameters
    QList<QPair<int, QVariant>> filtros;       // (column name index later) links filtered here
    QStringList nomesFiltro;
    QStringList params;
    if (!v.SQL.isEmpty()) {
        TQuery q(v.Conexao);
        q.SetText(v.SQL);
        params = q.ParamNames();
    }
    QVector<QVariant> valoresFiltro;
    for (const auto &l : v.Ligacoes) {
        // A view with no master name gets a null link value.
        const QVariant valorMestre = v.Mestre.isEmpty() ? QVariant() : Valor(v.Mestre, l.second);
        bool comoParam = false;
        for (const QString &p : params)
            if (p.compare(l.first, Qt::CaseInsensitive) == 0) comoParam = true;
        if (comoParam) ligados.append({l.first, valorMestre});
        else {
            nomesFiltro << l.first;
            valoresFiltro << valorMestre;
        }
    }
    TDados base;
    // Once any link is bound as a parameter, the rows come from a new query and the other links
    // are not filtered.
    if (!v.SQL.isEmpty() && !ligados.isEmpty()) base = leConsulta(v, ligados, m_saida.doc.Nome);
    else {
        auto c = m_cacheCompleto.find(chave);
        if (c == m_cacheCompleto.end()) {
            TDados todos;
            // Views without SQL use the rows stored in the definition.
            if (!v.SQL.isEmpty()) todos = leConsulta(v, {}, m_saida.doc.Nome);
            else {
                todos.defineColunas(v.Colunas);
                todos.linhas = v.Linhas;
            }
            c = m_cacheCompleto.insert(chave, std::move(todos));
        }
        base.defineColunas(c->colunas);
        QVector<int> cols;
        for (const QString &n : nomesFiltro) {
            const int i = c->coluna(n);
            // A link that is neither a parameter nor a column of the view stops the run.
            if (i < 0) throw ERelatorio(QStringLiteral("O campo \"%1\" não existe na visão de dados \"%2\".").arg(n, v.Nome));
            cols << i;
        }
        for (const auto &l : c->linhas) {
            bool ok = true;
            // A row stays only when every linked column matches its master value under
            // mesmoValor's loose rules.
            for (int i = 0; i < cols.size() && ok; ++i) ok = mesmoValor(l.value(cols[i]), valoresFiltro[i]);
            if (ok) base.linhas.append(l);
        }
    }
    m_detalhes.insert(chave, {m_linha, std::move(base)});
    // The reference points into m_detalhes.
    return m_detalhes[chave].second;
}

// The first calculated element whose name matches (case ignored) is taken, in hash order; the
// parent is asked next, and an unknown name gives an empty QVariant.
QVariant TExecucao::Calculado(const QString &elemento) const {
    for (auto it = m_acumuladores.cbegin(); it != m_acumuladores.cend(); ++it)
        if (it.key()->Nome.compare(elemento, Qt::CaseInsensitive) == 0) return it->valor(it.key()->Calculo);
    if (m_pai) return m_pai->Calculado(elemento);
    return {};
}

// The number of pages opened so far, which is the current page's number.
int TExecucao::Pagina() const { return int(m_saida.doc.Paginas.size()); }
QDateTime TExecucao::Agora() const { return m_saida.agora; }

// A missing or unknown master view makes the run a single pass without rows and returns true. A
// sub-report whose master view has a master takes the detail of its parent's current row, so it
// follows the parent row by row.
bool TExecucao::preparaMestre() {
    const QString nome = m_rel.NomeVisaoMestre();
    const TVisaoDados *v = nome.isEmpty() ? nullptr : m_rel.Visao(nome);
    if (!v) {
        m_semMestre = true;
        return true;
    }
    if (!v->Mestre.isEmpty() && m_pai) {
        // A sub-report's rows: the detail of its parent's current row.
        m_mestre = m_pai->detalhe(*v);
    } else if (!v->SQL.isEmpty()) {
        m_mestre = leConsulta(*v, {}, m_saida.doc.Nome);
    } else {
        m_mestre.defineColunas(v->Colunas);
        m_mestre.linhas = v->Linhas;
    }
    // Every calculated element of this report starts from zero.
    auto registra = [this](const TBanda &b) {
        for (const auto &e : b.Elementos)
            if (e.Tipo == TTipoElemento::Calculo) m_acumuladores.insert(&e, {});
    };
    for (const TBanda *b : {&m_rel.Titulo, &m_rel.CabecalhoPagina, &m_rel.Detalhe, &m_rel.RodapePagina, &m_rel.Sumario})
        registra(*b);
    for (const auto &g : m_rel.Grupos) {
        registra(g.Cabecalho);
        registra(g.Rodape);
    }
    // False only when a master view exists and has no rows.
    return !m_mestre.linhas.isEmpty();
}

// Page values take a row once it is placed, so that a row moved to the next
// page counts there; the others take it before its band prints, so that a
// running value in the row includes it.
void TExecucao::acumula(bool porPagina) {
    // Each calculation is fed only in its own pass: page-reset ones after placing, the others
    // before printing.
    for (auto it = m_acumuladores.begin(); it != m_acumuladores.end(); ++it) {
        const TElemento *e = it.key();
        if ((e->Reinicio == TReinicio::Pagina) != porPagina) continue;
        // A calculation without a field counts rows: it takes 1 each time, with nulls counted.
        if (e->Campo.isEmpty()) {
            it->soma_(QVariant(1), true);
            continue;
        }
        it->soma_(Valor(e->Visao, e->Campo), false);
    }
}

// Zeroes every calculation with the given reset; for group resets, only those tied to the named
// group (case ignored).
void TExecucao::zeraCalculos(TReinicio r, const QString &grupo) {
    for (auto it = m_acumuladores.begin(); it != m_acumuladores.end(); ++it)
        if (it.key()->Reinicio == r && (r != TReinicio::Grupo || it.key()->GrupoReinicio.compare(grupo, Qt::CaseInsensitive) == 0))
            it->zera();
}

TEventosScript *TExecucao::script() const {
    // The script engine is built on first use, so a report that never calls its events never
    // builds it.
    if (!m_script) m_script = std::make_unique<TEventosScript>(*this, m_rel.Script);
    return m_script.get();
}

// The checks run in order and stop at the first that hides the band: flag, emptiness, C++
// callback, script event.
bool TExecucao::visivel(const TBanda &b) const {
    if (!b.Visivel || b.Vazia()) return false;
    if (b.AoVerificarVisivel && !b.AoVerificarVisivel(*this)) return false;
    if (!b.EventoVisivel.isEmpty() &&
        !script()->Visivel(b.EventoVisivel, QStringLiteral("visibilidade da banda %1").arg(NomeBanda(b.Tipo))))
        return false;
    return true;
}

bool TExecucao::visivel(const TElemento &e) const {
    if (!e.Visivel) return false;
    if (e.AoVerificarVisivel && !e.AoVerificarVisivel(*this)) return false;
    if (!e.EventoVisivel.isEmpty() &&
        !script()->Visivel(e.EventoVisivel, QStringLiteral("visibilidade do elemento \"%1\"").arg(e.Nome)))
        return false;
    return true;
}

// valor receives the value behind the text: the data value for fields and calculations, the text
// itself for labels and fixed texts.
QString TExecucao::textoElemento(const TElemento &e, QVariant &valor) const {
    QString texto;
    switch (e.Tipo) {
    case TTipoElemento::Rotulo:
        texto = e.Texto;
        valor = texto;
        break;
    case TTipoElemento::CampoTexto:
    case TTipoElemento::Memo:
    case TTipoElemento::CodigoBarras:
        if (!e.Campo.isEmpty()) {
            valor = Valor(e.Visao, e.Campo);
            texto = FormataValor(valor, e.Formato);
        } else {
            texto = e.Texto;
            valor = texto;
        }
        break;
    case TTipoElemento::Calculo:
        valor = m_acumuladores.value(&e).valor(e.Calculo);
        texto = FormataValor(valor, e.Formato);
        break;
    case TTipoElemento::Sistema: {
        const QDateTime agora = m_saida.agora;
        switch (e.Variavel) {
        case TVariavelSistema::Data:
            valor = agora.date();
            // Date and time use fixed layouts; the element's mask is not applied to them.
            texto = Formats::DateToStr(agora.date());
            break;
        case TVariavelSistema::Hora:
            valor = agora.time();
            texto = Formats::FormatDateTime(QStringLiteral("h:nn"), agora);
            break;
        case TVariavelSistema::DataHora:
            valor = agora;
            texto = Formats::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), agora);
            break;
        case TVariavelSistema::Pagina:
            valor = Pagina();
            texto = QString::number(Pagina());
            break;
        case TVariavelSistema::PaginaDeTotal:
        case TVariavelSistema::TotalPaginas:
            // These stay empty here; the second pass in ExecutaRelatorio writes them.
            break;   // filled in once the page count is known
        }
        break;
    }
    default:
        break;
    }
    // A C++ callback replaces the text, or else the script event gets the text built so far and
    // returns the shown one; only a label's value follows the new text.
    if (e.AoCalcularTexto) {
        texto = e.AoCalcularTexto(*this);
        if (e.Tipo == TTipoElemento::Rotulo) valor = texto;
    } else if (!e.EventoTexto.isEmpty()) {
        texto = script()->Texto(e.EventoTexto, texto, QStringLiteral("texto do elemento \"%1\"").arg(e.Nome));
        if (e.Tipo == TTipoElemento::Rotulo) valor = texto;
    }
    return texto;
}

// Items are built in band coordinates, and altura grows to the lowest bottom any of them reaches.
void TExecucao::montaElemento(const TElemento &e, double largura, QVector<TItemExibicao> &itens, double &altura,
                              QVector<const TElemento *> &subs, QVector<int> &totais) {
    TItemExibicao it;
    it.Nome = e.Nome;
    it.Area = e.Area;
    it.Fonte = e.Fonte;
    it.Cor = e.Fonte.Cor;
    it.Alinhamento = e.Alinhamento;
    it.Formato = e.Formato;
    it.Espessura = e.Espessura;
    it.CorFundo = e.CorFundo;
    auto fim = [&](const TItemExibicao &i) { altura = std::max(altura, i.Area.bottom()); itens.append(i); };
    switch (e.Tipo) {
    case TTipoElemento::SubRelatorio:
        // A sub-report only gets noted here; it runs after the band is placed.
        if (e.SubRelatorio) subs.append(&e);
        return;
    case TTipoElemento::Linha:
        it.Tipo = TTipoItem::Linha;
        it.Linha = QLineF(e.Area.topLeft(), e.Area.bottomRight());
        fim(it);
        return;
    case TTipoElemento::Forma:
        it.Tipo = TTipoItem::Retangulo;
        it.Forma = e.Forma;
        fim(it);
        return;
    case TTipoElemento::Imagem: {
        it.Tipo = TTipoItem::Imagem;
        it.Imagem = e.Imagem;
        if (!e.Campo.isEmpty()) {
            const QVariant v = Valor(e.Visao, e.Campo);
            // A picture read from a field replaces the element's own picture, even when the bytes
            // make no image.
            it.Imagem = QImage::fromData(v.toByteArray());
        }
        fim(it);
        return;
    }
    case TTipoElemento::CodigoBarras: {
        QVariant valor;
        const QString texto = textoElemento(e, valor);
        it.Tipo = TTipoItem::Barras;
        it.Texto = texto;
        it.Valor = texto;
        QRectF area = e.Area;
        if (e.BarrasComTexto) {
            // The digits under the bars, as printed slips show them.
            const double lh = AlturaLinha(e.Fonte);
            area.setHeight(std::max(0.0, area.height() - lh));
            TItemExibicao t = it;
            t.Tipo = TTipoItem::Texto;
            t.Area = QRectF(area.left(), area.bottom(), area.width(), lh);
            t.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
            fim(t);
        }
        it.Area = area;
        it.Barras = BarrasCodigo(e.Barras, texto, area);
        fim(it);
        return;
    }
    case TTipoElemento::Memo: {
        QVariant valor;
        const QString texto = textoElemento(e, valor);
        const double lh = AlturaLinha(e.Fonte);
        const QStringList linhas = quebraLinhas(e.Fonte, texto, e.Area.width());
        for (int i = 0; i < linhas.size(); ++i) {
            const double topo = e.Area.top() + i * lh;
            // Without Estica, lines that pass the area's bottom are dropped, but the first line is
            // always kept.
            if (!e.Estica && topo + lh > e.Area.bottom() + 1e-6 && i > 0) break;
            TItemExibicao l = it;
            l.Texto = linhas[i];
            l.Valor = linhas[i];
            l.Area = QRectF(e.Area.left(), topo, e.Area.width(), lh);
            fim(l);
        }
        // A memo holds at least its designed area, even with fewer lines.
        altura = std::max(altura, e.Area.bottom());
        return;
    }
    default: {
        QVariant valor;
        it.Texto = textoElemento(e, valor);
        it.Valor = valor;
        if (e.Tipo == TTipoElemento::Sistema &&
            (e.Variavel == TVariavelSistema::PaginaDeTotal || e.Variavel == TVariavelSistema::TotalPaginas)) {
            // The value carries which page variable this is, so the second pass knows whether to
            // write the total alone or "Página x de y".
            it.Valor = int(e.Variavel);
            totais.append(int(itens.size()));
        } else if (m_rel.CortaTextos) {
            // A fixed report's own text says by its mark whether it is a
            // number; otherwise the value behind the text does.
            CabeNoElemento(it, e.Numerico || e.Tipo == TTipoElemento::Calculo || e.Tipo == TTipoElemento::Sistema ||
                                   (!e.AoCalcularTexto && ValorNaoCortavel(it.Valor)));
        }
        fim(it);
        return;
    }
    }
    Q_UNUSED(largura);
}

// Builds the band's items, places them at the cursor, then runs its sub-reports below them.
void TExecucao::imprimeBanda(const TBanda &b, double x) {
    if (!visivel(b)) return;
    QVector<TItemExibicao> itens;
    QVector<const TElemento *> subs;
    QVector<int> totais;
    double altura = b.Altura;
    const double largura = m_saida.cfg().LarguraUtil();
    bool estica = false;
    for (const auto &e : b.Elementos) {
        if (!visivel(e)) continue;
        montaElemento(e, largura, itens, altura, subs, totais);
        estica = estica || (e.Tipo == TTipoElemento::Memo && e.Estica);
    }
    // With sub-reports, the band's own height ends at the top of the first of them, but never
    // above its own items: height 40, sub at 20, items ending at 15 give 20.
    if (!subs.isEmpty()) {
        // The band's own part ends where its first sub-report starts.
        double topo = altura;
        for (const TElemento *s : subs) topo = std::min(topo, s->Area.top());
        altura = std::max(topo, 0.0);
        for (const auto &it : itens) altura = std::max(altura, it.Area.bottom());
    }
    for (auto &it : itens) {
        it.Area.translate(x, 0);
        it.Linha.translate(x, 0);
        for (auto &r : it.Barras) r.translate(x, 0);
    }
    if (b.Tipo == TTipoBanda::RodapePagina || (b.Tipo == TTipoBanda::CabecalhoPagina && m_emCabecalhoPagina)) {
        // The page's own bands never break it.
        m_saida.poe(itens, totais);
        m_saida.y += altura;
    } else {
        // The band can split across pages only when a stretching memo made it taller than
        // designed.
        m_saida.coloca(std::move(itens), altura, estica && altura > b.Altura + 1e-6, totais);
    }
    for (const TElemento *s : subs) {
        // The child shares the output and looks up through this run; its module runs even when it
        // has no rows.
        TExecucao filho(*s->SubRelatorio, m_saida, this);
        const bool comLinhas = filho.preparaMestre();
        filho.rodaModulo();
        if (!comLinhas) continue;
        const double xs = x + s->Area.left();
        // Listed as active while it runs, so page breaks repeat its headers at its x and reset its
        // page calculations.
        m_saida.ativos.append({&filho, xs});
        try {
            filho.corre(xs);
        } catch (...) {
            m_saida.ativos.removeLast();
            throw;
        }
        m_saida.ativos.removeLast();
    }
}

void TExecucao::cabecalhosRepetidos(double x) {
    // A sub-report's column headings repeat at the top of each page it goes on.
    if (m_pai) imprimeBanda(m_rel.CabecalhoPagina, x);
    // Only groups whose header is open and that ask for it are repeated, outermost first.
    for (int g = 0; g < m_gruposAbertos && g < m_rel.Grupos.size(); ++g)
        if (m_rel.Grupos[g].ReimprimeCabecalho) imprimeBanda(m_rel.Grupos[g].Cabecalho, x);
}

void TExecucao::corre(double x) {
    const int n = linhasMestre();
    const int ng = int(m_rel.Grupos.size());
    // A sub-report has no pages of its own, so its title and column heading print where it starts.
    if (m_pai) {
        imprimeBanda(m_rel.Titulo, x);
        imprimeBanda(m_rel.CabecalhoPagina, x);
    }
    QVector<QVariant> chaves(ng);
    // Closes groups from the innermost out to desde, zeroing each group's calculations after its
    // footer.
    auto rodapes = [&](int desde) {
        for (int g = ng - 1; g >= desde; --g) {
            imprimeBanda(m_rel.Grupos[g].Rodape, x);
            m_gruposAbertos = g;
            zeraCalculos(TReinicio::Grupo, m_rel.Grupos[g].Nome);
        }
    };
    for (int i = 0; i < n; ++i) {
        int quebra = ng;
        if (!m_semMestre) {
            // The outermost group whose key changed breaks, and every group inside it breaks too.
            // Groups [state, city]: (SP, Campinas) then (SP, Santos) gives quebra 1, so only the
            // city footer and header print.
            for (int g = 0; g < ng; ++g) {
                const QVariant v = m_mestre.linhas[i].value(m_mestre.coluna(m_rel.Grupos[g].CampoQuebra));
                if (m_mestre.coluna(m_rel.Grupos[g].CampoQuebra) < 0)
                    throw ERelatorio(QStringLiteral("O campo \"%1\" não existe nos dados do relatório \"%2\".")
                                         .arg(m_rel.Grupos[g].CampoQuebra, m_rel.Nome));
                if (i == 0 || !mesmoValor(v, chaves[g])) {
                    quebra = std::min(quebra, g);
                }
                chaves[g] = v;
            }
        }
        // The first row opens all groups without closing any.
        if (i > 0 && quebra < ng) rodapes(quebra);
        m_linha = i;
        for (int g = quebra; g < ng; ++g) {
            const TGrupo &grupo = m_rel.Grupos[g];
            m_gruposAbertos = g;
            // A new page is started only when the cursor has left the body's top, so an empty page
            // is never left behind.
            if (grupo.NovaPagina && i > 0 && m_saida.y > m_saida.topoCorpo + 1e-6) m_saida.novaPagina();
            else if (grupo.MantemJunto && m_saida.aberta &&
                     m_saida.y + grupo.Cabecalho.Altura + m_rel.Detalhe.Altura > m_saida.limite + 1e-6 &&
                     m_saida.y > m_saida.topoCorpo + 1e-6)
                m_saida.novaPagina();
            imprimeBanda(grupo.Cabecalho, x);
            m_gruposAbertos = g + 1;
        }
        acumula(false);
        imprimeBanda(m_rel.Detalhe, x);
        acumula(true);
        // Polled after every row, so a long page can still be cancelled.
        if (m_saida.opcoes.Progresso && !m_saida.opcoes.Progresso(m_saida.doc.Paginas.size(), 0))
            throw RelatorioCancelado();
    }
    // After the last row every group closes, then the summary prints.
    rodapes(0);
    imprimeBanda(m_rel.Sumario, x);
}

} // namespace

TDocumentoExibicao ExecutaRelatorio(TRelatorio &relatorio, const TOpcoesExecucao &opcoes) {
    // A run frees what it built in many small pieces, which the allocator
    // keeps for later unless told to give the free pages back: after the
    // run, however it ended.
    struct Devolve {
        // malloc_trim(0) gives free heap pages back to the system; running in a destructor makes
        // it happen on return and on exception.
        ~Devolve() { ::malloc_trim(0); }
    } devolve;
    if (relatorio.AntesImprimir) relatorio.AntesImprimir(relatorio);
    TSaida saida(opcoes);
    // A fixed time from the options is used for every date shown in the run; otherwise the run's
    // start.
    saida.agora = opcoes.Agora.isValid() ? opcoes.Agora : QDateTime::currentDateTime();
    saida.doc.Nome = relatorio.Nome;
    saida.doc.Pagina = relatorio.Pagina;
    saida.doc.Gerado = saida.agora;
    TExecucao raiz(relatorio, saida, nullptr);
    saida.raiz = &raiz;
    const bool comLinhas = raiz.preparaMestre();
    raiz.rodaModulo();
    // With no master rows the document has no pages, but the module has still run.
    if (!comLinhas) return std::move(saida.doc);
    saida.novaPagina();
    raiz.corre(relatorio.Pagina.MargemEsquerda);
    // The last page's footer prints here, since no further novaPagina closes it.
    saida.fechaPagina();
    // Second pass: the page count is known now.
    const int total = saida.doc.PageCount();
    for (const auto &[pag, idx] : std::as_const(saida.pendentes)) {
        TItemExibicao &it = saida.doc.Paginas[pag].Itens[idx];
        const bool soTotal = it.Valor.toInt() == int(TVariavelSistema::TotalPaginas);
        // The page shown is the item's page index plus one.
        it.Texto = soTotal ? QString::number(total)
                           : QStringLiteral("Página %1 de %2").arg(pag + 1).arg(total);
        it.Valor = soTotal ? QVariant(total) : QVariant(it.Texto);
        // The written text is fitted as a value, so it shrinks or turns to '#' rather than being
        // cut.
        if (relatorio.CortaTextos) CabeNoElemento(it, true);
    }
    return std::move(saida.doc);
}
