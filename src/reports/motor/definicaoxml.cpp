/*
 * Saves a report definition as XML and reads it back. Writing builds a DOM tree from the structs
 * and serialises it by hand with sorted attributes. Reading first bounds size, nesting depth and
 * element count on a stream, then parses the DOM and rebuilds the structs. Each number is checked
 * against a range and each enumeration name against its table, so a damaged file stops with an
 * ERelatorio. A thread-local pointer lets the nested readers check the cancel flag without passing
 * it down, and a waiting variant runs the read on a worker.
 */
#include "definicaoxml.h"
#include "foundation/db/cancelamentobd.h"
#include "foundation/support/tarefa.h"
#include "foundation/support/textcodec.h"
#include <QBuffer>
#include <QDateTime>
#include <QDomDocument>
#include <QMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QImage>
#include <QMetaType>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The cancel of the read running on this thread (DefinicaoDeXML's).
thread_local const std::atomic<bool> *t_cancelado = nullptr;

// A null flag means the read cannot be cancelled. Once the flag is set, the next check throws and
// unwinds the whole read.
void confereCancelado(const std::atomic<bool> *cancelado) {
    if (cancelado && cancelado->load()) throw RelatorioCancelado();
}

// ---- names of the enumerations in the file ----

template <class E, std::size_t N>
QString nome(const std::array<std::pair<E, const char *>, N> &t, E v) {
    // Linear lookup of a value's name; a value missing from the table gives an empty string.
    for (const auto &p : t)
        if (p.first == v) return QString::fromLatin1(p.second);
    return {};
}

// The reverse lookup, exact and case-sensitive. An absent or empty attribute gives padrao, but any
// other unknown name stops the read rather than falling back, so a misspelt value is reported.
template <class E, std::size_t N>
E valor(const std::array<std::pair<E, const char *>, N> &t, const QString &s, E padrao) {
    for (const auto &p : t)
        if (s == QLatin1String(p.second)) return p.first;
    if (s.isEmpty()) return padrao;
    throw ERelatorio(QStringLiteral("A definição do relatório tem um valor desconhecido: \"%1\".").arg(s));
}

// These are the names written to the file and accepted when reading. Renaming one makes files that
// use the old name unreadable, since valor rejects names it does not know.
const std::array<std::pair<TTipoElemento, const char *>, 10> tiposElemento{{
    {TTipoElemento::Rotulo, "rotulo"},
    {TTipoElemento::CampoTexto, "campo"},
    {TTipoElemento::Memo, "memo"},
    {TTipoElemento::Calculo, "calculo"},
    {TTipoElemento::Sistema, "sistema"},
    {TTipoElemento::Linha, "linha"},
    {TTipoElemento::Forma, "forma"},
    {TTipoElemento::Imagem, "imagem"},
    {TTipoElemento::SubRelatorio, "subrelatorio"},
    {TTipoElemento::CodigoBarras, "codigobarras"},
}};
const std::array<std::pair<TTipoCalculo, const char *>, 5> tiposCalculo{{
    {TTipoCalculo::Soma, "soma"},
    {TTipoCalculo::Contagem, "contagem"},
    {TTipoCalculo::Minimo, "minimo"},
    {TTipoCalculo::Maximo, "maximo"},
    {TTipoCalculo::Media, "media"},
}};
const std::array<std::pair<TReinicio, const char *>, 3> reinicios{{
    {TReinicio::Relatorio, "relatorio"},
    {TReinicio::Pagina, "pagina"},
    {TReinicio::Grupo, "grupo"},
}};
const std::array<std::pair<TVariavelSistema, const char *>, 6> variaveis{{
    {TVariavelSistema::Data, "data"},
    {TVariavelSistema::Hora, "hora"},
    {TVariavelSistema::DataHora, "datahora"},
    {TVariavelSistema::PaginaDeTotal, "paginadetotal"},
    {TVariavelSistema::Pagina, "pagina"},
    {TVariavelSistema::TotalPaginas, "totalpaginas"},
}};
const std::array<std::pair<TTipoForma, const char *>, 3> formas{{
    {TTipoForma::Retangulo, "retangulo"},
    {TTipoForma::RetanguloArredondado, "arredondado"},
    {TTipoForma::Elipse, "elipse"},
}};
const std::array<std::pair<TTipoBarras, const char *>, 2> barras{{
    {TTipoBarras::Interleaved2de5, "i2de5"},
    {TTipoBarras::Code128, "code128"},
}};
const std::array<std::pair<TTipoBanda, const char *>, 7> bandas{{
    {TTipoBanda::Titulo, "titulo"},
    {TTipoBanda::CabecalhoPagina, "cabecalhoPagina"},
    {TTipoBanda::CabecalhoGrupo, "cabecalhoGrupo"},
    {TTipoBanda::Detalhe, "detalhe"},
    {TTipoBanda::RodapeGrupo, "rodapeGrupo"},
    {TTipoBanda::RodapePagina, "rodapePagina"},
    {TTipoBanda::Sumario, "sumario"},
}};

// Up to fifteen significant digits: 12.5 is written "12.5" and 1.0/3 as "0.333333333333333".
QString num(double v) { return QString::number(v, 'g', 15); }
// Booleans are written "1" and "0"; leSN takes only "1" as true.
QString sn(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// The sane range of each kind of number a definition holds: millimetres,
// points, alignment flags. A stored definition is outside input: a value out
// of range (or not a finite number) would never finish paginating.
struct TFaixa {
    double minimo, maximo;
};
// Ranges: a sheet side of 10 to 5000 mm, positions down to -5000 mm, sizes from 0, fonts from 1
// point, and alignment as any 16-bit flag set.
constexpr TFaixa kPapel{10, 5000};
constexpr TFaixa kMargem{0, 1000};
constexpr TFaixa kPosicao{-5000, 5000};
constexpr TFaixa kTamanho{0, 5000};
constexpr TFaixa kFonte{1, 500};
constexpr TFaixa kEspessura{0, 100};
constexpr TFaixa kAlinhamento{0, 0xFFFF};

// onde names the part for the message ("da página", "do elemento \"X\"").
double leNum(const QDomElement &e, const QString &atributo, double padrao, TFaixa faixa, const QString &onde) {
    // A missing attribute gives padrao without a range check. A present one must parse and fall in
    // range: largura="-3" under kTamanho stops the read, and the message names the attribute and
    // the part.
    if (!e.hasAttribute(atributo)) return padrao;
    bool ok = false;
    const double v = e.attribute(atributo).toDouble(&ok);
    // NaN compares false against both bounds and would pass the range test alone; isfinite also
    // stops infinities.
    if (!ok || !std::isfinite(v) || v < faixa.minimo || v > faixa.maximo)
        throw ERelatorio(QStringLiteral("A definição do relatório tem um valor inválido em \"%1\" %2: \"%3\" "
                                        "(aceito de %4 a %5).")
                             .arg(atributo, onde, e.attribute(atributo))
                             .arg(faixa.minimo, 0, 'g', 6)
                             .arg(faixa.maximo, 0, 'g', 6));
    return v;
}
// Only "1" is true; any other value that is present, "true" included, reads as false.
bool leSN(const QDomElement &e, const QString &atributo, bool padrao) {
    return e.hasAttribute(atributo) ? e.attribute(atributo) == QLatin1String("1") : padrao;
}

// Typed values (parameters and rows kept in the definition).
void gravaValor(QDomElement &e, const QVariant &v) {
    QString t, s;
    // The tipo tag lets leValor rebuild the variant. Every integer width becomes "i" and reads
    // back as a qlonglong, floats become "d", dates and date-times are written in ISO form, and
    // booleans become "b". Anything else becomes "s" with its string form.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        t = QStringLiteral("i");
        s = QString::number(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        t = QStringLiteral("d");
        s = num(v.toDouble());
        break;
    case QMetaType::QDate:
        t = QStringLiteral("data");
        s = v.toDate().toString(Qt::ISODate);
        break;
    case QMetaType::QDateTime:
        t = QStringLiteral("datahora");
        s = v.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::Bool:
        t = QStringLiteral("b");
        s = sn(v.toBool());
        break;
    default:
        // An invalid or null variant is written as "nulo" with empty text, and it reads back as an
        // invalid QVariant.
        if (!v.isValid() || v.isNull()) t = QStringLiteral("nulo");
        else {
            t = QStringLiteral("s");
            s = v.toString();
        }
    }
    e.setAttribute(QStringLiteral("tipo"), t);
    e.appendChild(e.ownerDocument().createTextNode(s));
}

// An unknown tipo, or none, gives the element's text as a string.
QVariant leValor(const QDomElement &e) {
    const QString t = e.attribute(QStringLiteral("tipo")), s = e.text();
    if (t == QLatin1String("i")) return QVariant(s.toLongLong());
    if (t == QLatin1String("d")) return QVariant(s.toDouble());
    if (t == QLatin1String("data")) return QVariant(QDate::fromString(s, Qt::ISODate));
    if (t == QLatin1String("datahora")) return QVariant(QDateTime::fromString(s, Qt::ISODateWithMs));
    if (t == QLatin1String("b")) return QVariant(s == QLatin1String("1"));
    if (t == QLatin1String("nulo")) return QVariant();
    return QVariant(s);
}

// An empty text writes no child at all. leFilhoTexto reads a missing child as an empty string, so
// empty and absent come back the same.
void filhoTexto(QDomElement &pai, const QString &tag, const QString &texto) {
    if (texto.isEmpty()) return;
    QDomElement e = pai.ownerDocument().createElement(tag);
    e.appendChild(pai.ownerDocument().createTextNode(texto));
    pai.appendChild(e);
}
QString leFilhoTexto(const QDomElement &pai, const QString &tag) { return pai.firstChildElement(tag).text(); }

// Declared ahead because elements and reports nest: a sub-report element writes and reads a whole
// relatorio element inside itself.
QDomElement gravaRelatorio(QDomDocument &d, const TRelatorio &r);
std::unique_ptr<TRelatorio> leRelatorio(const QDomElement &e);

// Writes the attributes every element has, then only those its kind uses. The reader reads every
// attribute for every kind and falls back to defaults for the absent ones.
QDomElement gravaElemento(QDomDocument &d, const TElemento &el) {
    QDomElement e = d.createElement(QStringLiteral("elemento"));
    e.setAttribute(QStringLiteral("tipo"), nome(tiposElemento, el.Tipo));
    e.setAttribute(QStringLiteral("nome"), el.Nome);
    e.setAttribute(QStringLiteral("x"), num(el.Area.x()));
    e.setAttribute(QStringLiteral("y"), num(el.Area.y()));
    e.setAttribute(QStringLiteral("largura"), num(el.Area.width()));
    e.setAttribute(QStringLiteral("altura"), num(el.Area.height()));
    e.setAttribute(QStringLiteral("alinhamento"), int(el.Alinhamento));
    if (!el.Visivel) e.setAttribute(QStringLiteral("visivel"), sn(false));
    QDomElement f = d.createElement(QStringLiteral("fonte"));
    f.setAttribute(QStringLiteral("familia"), el.Fonte.Familia);
    f.setAttribute(QStringLiteral("tamanho"), num(el.Fonte.Tamanho));
    f.setAttribute(QStringLiteral("negrito"), sn(el.Fonte.Negrito));
    f.setAttribute(QStringLiteral("italico"), sn(el.Fonte.Italico));
    f.setAttribute(QStringLiteral("sublinhado"), sn(el.Fonte.Sublinhado));
    // Colours are written as #AARRGGBB, so transparency survives the round trip.
    f.setAttribute(QStringLiteral("cor"), el.Fonte.Cor.name(QColor::HexArgb));
    e.appendChild(f);
    filhoTexto(e, QStringLiteral("texto"), el.Texto);
    if (!el.Campo.isEmpty()) e.setAttribute(QStringLiteral("campo"), el.Campo);
    if (!el.Visao.isEmpty()) e.setAttribute(QStringLiteral("visao"), el.Visao);
    if (!el.Formato.isEmpty()) e.setAttribute(QStringLiteral("formato"), el.Formato);
    switch (el.Tipo) {
    case TTipoElemento::Memo:
        e.setAttribute(QStringLiteral("estica"), sn(el.Estica));
        break;
    case TTipoElemento::Calculo:
        e.setAttribute(QStringLiteral("calculo"), nome(tiposCalculo, el.Calculo));
        e.setAttribute(QStringLiteral("reinicio"), nome(reinicios, el.Reinicio));
        if (!el.GrupoReinicio.isEmpty()) e.setAttribute(QStringLiteral("grupoReinicio"), el.GrupoReinicio);
        break;
    case TTipoElemento::Sistema:
        e.setAttribute(QStringLiteral("variavel"), nome(variaveis, el.Variavel));
        break;
    case TTipoElemento::Linha:
    case TTipoElemento::Forma:
        e.setAttribute(QStringLiteral("espessura"), num(el.Espessura));
        e.setAttribute(QStringLiteral("forma"), nome(formas, el.Forma));
        break;
    case TTipoElemento::Imagem:
        // The picture is embedded as base64 PNG text. A null image writes nothing and reads back
        // as null.
        if (!el.Imagem.isNull()) {
            QByteArray png;
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            el.Imagem.save(&b, "PNG");
            filhoTexto(e, QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
        }
        break;
    case TTipoElemento::CodigoBarras:
        e.setAttribute(QStringLiteral("barras"), nome(barras, el.Barras));
        e.setAttribute(QStringLiteral("barrasComTexto"), sn(el.BarrasComTexto));
        break;
    case TTipoElemento::SubRelatorio:
        // The sub-report nests its own relatorio element, which leElemento finds as its first
        // relatorio child.
        if (el.SubRelatorio) e.appendChild(gravaRelatorio(d, *el.SubRelatorio));
        break;
    default:
        break;
    }
    if (el.CorFundo.isValid()) e.setAttribute(QStringLiteral("corFundo"), el.CorFundo.name(QColor::HexArgb));
    filhoTexto(e, QStringLiteral("eventoVisivel"), el.EventoVisivel);
    filhoTexto(e, QStringLiteral("eventoTexto"), el.EventoTexto);
    return e;
}

TElemento leElemento(const QDomElement &e) {
    confereCancelado(t_cancelado);
    TElemento el;
    // An element without a tipo reads as a label.
    el.Tipo = valor(tiposElemento, e.attribute(QStringLiteral("tipo")), TTipoElemento::Rotulo);
    el.Nome = e.attribute(QStringLiteral("nome"));
    const QString onde = QStringLiteral("do elemento \"%1\"").arg(el.Nome);
    el.Area = QRectF(leNum(e, QStringLiteral("x"), 0, kPosicao, onde), leNum(e, QStringLiteral("y"), 0, kPosicao, onde),
                     leNum(e, QStringLiteral("largura"), 0, kTamanho, onde),
                     leNum(e, QStringLiteral("altura"), 0, kTamanho, onde));
    // A fresh element's default of left and vertically centred is passed as padrao and applies
    // only when the attribute is missing. gravaElemento always writes the attribute, so a memo
    // keeps its top-left alignment.
    el.Alinhamento =
        Qt::Alignment(int(leNum(e, QStringLiteral("alinhamento"), int(el.Alinhamento), kAlinhamento, onde)));
    el.Visivel = leSN(e, QStringLiteral("visivel"), true);
    // Without a fonte child the element keeps the whole default font. With one, a missing flag
    // reads as false and a missing colour as black.
    const QDomElement f = e.firstChildElement(QStringLiteral("fonte"));
    if (!f.isNull()) {
        el.Fonte.Familia = f.attribute(QStringLiteral("familia"), el.Fonte.Familia);
        el.Fonte.Tamanho = leNum(f, QStringLiteral("tamanho"), el.Fonte.Tamanho, kFonte, QStringLiteral("da fonte ") + onde);
        el.Fonte.Negrito = leSN(f, QStringLiteral("negrito"), false);
        el.Fonte.Italico = leSN(f, QStringLiteral("italico"), false);
        el.Fonte.Sublinhado = leSN(f, QStringLiteral("sublinhado"), false);
        el.Fonte.Cor = QColor::fromString(f.attribute(QStringLiteral("cor"), QStringLiteral("#000000")));
    }
    el.Texto = leFilhoTexto(e, QStringLiteral("texto"));
    el.Campo = e.attribute(QStringLiteral("campo"));
    el.Visao = e.attribute(QStringLiteral("visao"));
    el.Formato = e.attribute(QStringLiteral("formato"));
    // Every kind-specific field is read whatever the tipo. One the writer left out falls back to
    // its default, but an unknown enumeration name stops the read even on a kind that ignores it.
    el.Estica = leSN(e, QStringLiteral("estica"), false);
    el.Calculo = valor(tiposCalculo, e.attribute(QStringLiteral("calculo")), TTipoCalculo::Soma);
    el.Reinicio = valor(reinicios, e.attribute(QStringLiteral("reinicio")), TReinicio::Relatorio);
    el.GrupoReinicio = e.attribute(QStringLiteral("grupoReinicio"));
    el.Variavel = valor(variaveis, e.attribute(QStringLiteral("variavel")), TVariavelSistema::Data);
    el.Espessura = leNum(e, QStringLiteral("espessura"), el.Espessura, kEspessura, onde);
    el.Forma = valor(formas, e.attribute(QStringLiteral("forma")), TTipoForma::Retangulo);
    el.Barras = valor(barras, e.attribute(QStringLiteral("barras")), TTipoBarras::Interleaved2de5);
    el.BarrasComTexto = leSN(e, QStringLiteral("barrasComTexto"), false);
    // Only a corFundo that is present sets a fill; otherwise CorFundo stays invalid, meaning no
    // fill.
    if (e.hasAttribute(QStringLiteral("corFundo"))) el.CorFundo = QColor::fromString(e.attribute(QStringLiteral("corFundo")));
    const QString png = leFilhoTexto(e, QStringLiteral("png"));
    // PNG data that does not decode leaves the image null.
    if (!png.isEmpty()) el.Imagem = QImage::fromData(QByteArray::fromBase64(png.toLatin1()), "PNG");
    const QDomElement sub = e.firstChildElement(QStringLiteral("relatorio"));
    // Recurses into nested sub-reports. DefinicaoDeXML has already bounded the depth with
    // ConfereLimitesDefinicao before this runs.
    if (!sub.isNull()) el.SubRelatorio = leRelatorio(sub);
    el.EventoVisivel = leFilhoTexto(e, QStringLiteral("eventoVisivel"));
    el.EventoTexto = leFilhoTexto(e, QStringLiteral("eventoTexto"));
    return el;
}

// Writes height, visibility and event, then the elements in order; leBanda appends them back in
// the same order.
QDomElement gravaBanda(QDomDocument &d, const TBanda &b) {
    QDomElement e = d.createElement(QStringLiteral("banda"));
    e.setAttribute(QStringLiteral("tipo"), nome(bandas, b.Tipo));
    e.setAttribute(QStringLiteral("altura"), num(b.Altura));
    if (!b.Visivel) e.setAttribute(QStringLiteral("visivel"), sn(false));
    filhoTexto(e, QStringLiteral("eventoVisivel"), b.EventoVisivel);
    for (const auto &el : b.Elementos) e.appendChild(gravaElemento(d, el));
    return e;
}

// The band's type comes from the caller, not from the file. Elements are appended to whatever the
// band already holds.
void leBanda(const QDomElement &e, TBanda &b) {
    b.Altura = leNum(e, QStringLiteral("altura"), 0, kTamanho, QStringLiteral("da banda %1").arg(NomeBanda(b.Tipo)));
    b.Visivel = leSN(e, QStringLiteral("visivel"), true);
    b.EventoVisivel = leFilhoTexto(e, QStringLiteral("eventoVisivel"));
    for (QDomElement el = e.firstChildElement(QStringLiteral("elemento")); !el.isNull();
         el = el.nextSiblingElement(QStringLiteral("elemento")))
        b.Elementos.append(leElemento(el));
}

// The version goes on every relatorio element, sub-reports included, but DefinicaoDeXML checks
// only the root's.
QDomElement gravaRelatorio(QDomDocument &d, const TRelatorio &r) {
    QDomElement e = d.createElement(QStringLiteral("relatorio"));
    e.setAttribute(QStringLiteral("versao"), VersaoDefinicaoXML);
    e.setAttribute(QStringLiteral("nome"), r.Nome);
    if (!r.VisaoMestre.isEmpty()) e.setAttribute(QStringLiteral("visaoMestre"), r.VisaoMestre);
    QDomElement p = d.createElement(QStringLiteral("pagina"));
    const TConfigPagina &c = r.Pagina;
    p.setAttribute(QStringLiteral("papel"), c.Papel);
    p.setAttribute(QStringLiteral("largura"), num(c.Largura));
    p.setAttribute(QStringLiteral("altura"), num(c.Altura));
    p.setAttribute(QStringLiteral("orientacao"),
                   c.Orientacao == TConfigPagina::Paisagem ? QStringLiteral("paisagem") : QStringLiteral("retrato"));
    p.setAttribute(QStringLiteral("margemEsquerda"), num(c.MargemEsquerda));
    p.setAttribute(QStringLiteral("margemDireita"), num(c.MargemDireita));
    p.setAttribute(QStringLiteral("margemSuperior"), num(c.MargemSuperior));
    p.setAttribute(QStringLiteral("margemInferior"), num(c.MargemInferior));
    e.appendChild(p);
    filhoTexto(e, QStringLiteral("script"), r.Script);
    for (const auto &v : r.Visoes) {
        QDomElement ve = d.createElement(QStringLiteral("visao"));
        ve.setAttribute(QStringLiteral("nome"), v.Nome);
        if (!v.Mestre.isEmpty()) ve.setAttribute(QStringLiteral("mestre"), v.Mestre);
        filhoTexto(ve, QStringLiteral("sql"), v.SQL);
        for (const auto &pr : v.Parametros) {
            QDomElement pe = d.createElement(QStringLiteral("parametro"));
            pe.setAttribute(QStringLiteral("nome"), pr.first);
            gravaValor(pe, pr.second);
            ve.appendChild(pe);
        }
        for (const auto &l : v.Ligacoes) {
            QDomElement le = d.createElement(QStringLiteral("ligacao"));
            le.setAttribute(QStringLiteral("detalhe"), l.first);
            le.setAttribute(QStringLiteral("mestre"), l.second);
            ve.appendChild(le);
        }
        // Columns and rows are written only for an in-memory view, one with no SQL. Parameters and
        // links are written either way.
        if (v.SQL.isEmpty()) {
            for (const QString &col : v.Colunas) {
                QDomElement ce = d.createElement(QStringLiteral("coluna"));
                ce.setAttribute(QStringLiteral("nome"), col);
                ve.appendChild(ce);
            }
            for (const auto &linha : v.Linhas) {
                QDomElement le = d.createElement(QStringLiteral("linha"));
                for (const QVariant &cel : linha) {
                    QDomElement ce = d.createElement(QStringLiteral("v"));
                    gravaValor(ce, cel);
                    le.appendChild(ce);
                }
                ve.appendChild(le);
            }
        }
        e.appendChild(ve);
    }
    // A main band is written when it has height or elements, or when it is hidden, so a hidden
    // empty band stays hidden. A band left out reads back with its defaults.
    for (const TBanda *b : {&r.Titulo, &r.CabecalhoPagina, &r.Detalhe, &r.RodapePagina, &r.Sumario})
        if (!b->Vazia() || !b->Visivel) e.appendChild(gravaBanda(d, *b));
    // Both group bands are always written inside their group element, the only place leRelatorio
    // reads group bands from.
    for (const auto &g : r.Grupos) {
        QDomElement ge = d.createElement(QStringLiteral("grupo"));
        ge.setAttribute(QStringLiteral("nome"), g.Nome);
        ge.setAttribute(QStringLiteral("campo"), g.CampoQuebra);
        ge.setAttribute(QStringLiteral("mantemJunto"), sn(g.MantemJunto));
        ge.setAttribute(QStringLiteral("novaPagina"), sn(g.NovaPagina));
        ge.setAttribute(QStringLiteral("reimprimeCabecalho"), sn(g.ReimprimeCabecalho));
        ge.appendChild(gravaBanda(d, g.Cabecalho));
        ge.appendChild(gravaBanda(d, g.Rodape));
        e.appendChild(ge);
    }
    return e;
}

// Every definition read from XML cuts texts to their width, unlike a TRelatorio built in code,
// whose default is false.
std::unique_ptr<TRelatorio> leRelatorio(const QDomElement &e) {
    auto r = std::make_unique<TRelatorio>();
    r->CortaTextos = true;
    r->Nome = e.attribute(QStringLiteral("nome"));
    r->VisaoMestre = e.attribute(QStringLiteral("visaoMestre"));
    const QDomElement p = e.firstChildElement(QStringLiteral("pagina"));
    // Without a pagina child the page stays A4 portrait with 10 mm margins.
    if (!p.isNull()) {
        const QString pagina = QStringLiteral("da página");
        TConfigPagina &c = r->Pagina;
        c.Papel = p.attribute(QStringLiteral("papel"), c.Papel);
        c.Largura = leNum(p, QStringLiteral("largura"), c.Largura, kPapel, pagina);
        c.Altura = leNum(p, QStringLiteral("altura"), c.Altura, kPapel, pagina);
        // Any orientacao other than "paisagem", a missing one included, reads as portrait.
        c.Orientacao = p.attribute(QStringLiteral("orientacao")) == QLatin1String("paisagem") ? TConfigPagina::Paisagem
                                                                                            : TConfigPagina::Retrato;
        c.MargemEsquerda = leNum(p, QStringLiteral("margemEsquerda"), c.MargemEsquerda, kMargem, pagina);
        c.MargemDireita = leNum(p, QStringLiteral("margemDireita"), c.MargemDireita, kMargem, pagina);
        c.MargemSuperior = leNum(p, QStringLiteral("margemSuperior"), c.MargemSuperior, kMargem, pagina);
        c.MargemInferior = leNum(p, QStringLiteral("margemInferior"), c.MargemInferior, kMargem, pagina);
        // The margins are checked together after each is in range. An A4 portrait page with left
        // and right margins of 105 mm leaves 210 - 105 - 105 = 0 mm of width and is refused.
        if (c.LarguraUtil() <= 0 || c.AlturaEfetiva() - c.MargemSuperior - c.MargemInferior <= 0)
            throw ERelatorio(QStringLiteral("A definição do relatório tem margens que não deixam espaço na página."));
    }
    r->Script = leFilhoTexto(e, QStringLiteral("script"));
    // Views keep their file order, which NomeVisaoMestre relies on when no master is named.
    for (QDomElement ve = e.firstChildElement(QStringLiteral("visao")); !ve.isNull();
         ve = ve.nextSiblingElement(QStringLiteral("visao"))) {
        TVisaoDados v;
        v.Nome = ve.attribute(QStringLiteral("nome"));
        v.Mestre = ve.attribute(QStringLiteral("mestre"));
        v.SQL = leFilhoTexto(ve, QStringLiteral("sql"));
        for (QDomElement pe = ve.firstChildElement(QStringLiteral("parametro")); !pe.isNull();
             pe = pe.nextSiblingElement(QStringLiteral("parametro")))
            v.Parametros.append({pe.attribute(QStringLiteral("nome")), leValor(pe)});
        for (QDomElement le = ve.firstChildElement(QStringLiteral("ligacao")); !le.isNull();
             le = le.nextSiblingElement(QStringLiteral("ligacao")))
            v.Ligacoes.append({le.attribute(QStringLiteral("detalhe")), le.attribute(QStringLiteral("mestre"))});
        // Columns and rows are read whenever they are present, even for a view that has SQL.
        for (QDomElement ce = ve.firstChildElement(QStringLiteral("coluna")); !ce.isNull();
             ce = ce.nextSiblingElement(QStringLiteral("coluna")))
            v.Colunas << ce.attribute(QStringLiteral("nome"));
        for (QDomElement le = ve.firstChildElement(QStringLiteral("linha")); !le.isNull();
             le = le.nextSiblingElement(QStringLiteral("linha"))) {
            QVector<QVariant> linha;
            for (QDomElement ce = le.firstChildElement(QStringLiteral("v")); !ce.isNull();
                 ce = ce.nextSiblingElement(QStringLiteral("v")))
                linha << leValor(ce);
            v.Linhas.append(linha);
        }
        r->Visoes.append(v);
    }
    // Bands at report level. A missing tipo means the detail band, and a group header or footer
    // here stops the read. A type that appears twice adds its elements to the same band.
    for (QDomElement be = e.firstChildElement(QStringLiteral("banda")); !be.isNull();
         be = be.nextSiblingElement(QStringLiteral("banda"))) {
        const TTipoBanda t = valor(bandas, be.attribute(QStringLiteral("tipo")), TTipoBanda::Detalhe);
        TBanda *b = t == TTipoBanda::Titulo            ? &r->Titulo
                    : t == TTipoBanda::CabecalhoPagina ? &r->CabecalhoPagina
                    : t == TTipoBanda::RodapePagina    ? &r->RodapePagina
                    : t == TTipoBanda::Sumario         ? &r->Sumario
                    : t == TTipoBanda::Detalhe         ? &r->Detalhe
                                                       : nullptr;
        if (!b) throw ERelatorio(QStringLiteral("A definição do relatório tem uma banda de grupo fora de um grupo."));
        leBanda(be, *b);
    }
    // Groups keep their file order, outermost first. Inside a group a missing band tipo means the
    // header, and a main-band type there is skipped.
    for (QDomElement ge = e.firstChildElement(QStringLiteral("grupo")); !ge.isNull();
         ge = ge.nextSiblingElement(QStringLiteral("grupo"))) {
        TGrupo &g = r->AdicionaGrupo(ge.attribute(QStringLiteral("nome")), ge.attribute(QStringLiteral("campo")));
        g.MantemJunto = leSN(ge, QStringLiteral("mantemJunto"), false);
        g.NovaPagina = leSN(ge, QStringLiteral("novaPagina"), false);
        g.ReimprimeCabecalho = leSN(ge, QStringLiteral("reimprimeCabecalho"), false);
        for (QDomElement be = ge.firstChildElement(QStringLiteral("banda")); !be.isNull();
             be = be.nextSiblingElement(QStringLiteral("banda"))) {
            const TTipoBanda t = valor(bandas, be.attribute(QStringLiteral("tipo")), TTipoBanda::CabecalhoGrupo);
            if (t == TTipoBanda::CabecalhoGrupo) leBanda(be, g.Cabecalho);
            else if (t == TTipoBanda::RodapeGrupo) leBanda(be, g.Rodape);
        }
    }
    return r;
}

} // namespace

// Looks only at the first 64 bytes. After dropping three leading marker bytes, a definition in the
// former format starts with one of two signatures. The second is matched ignoring case and leading
// whitespace.
bool FormatoAntigoDefinicao(const QByteArray &dados) {
    QByteArray inicio = dados.left(64);
    if (inicio.startsWith("\xEF\xBB\xBF")) inicio = inicio.mid(3);
    if (inicio.startsWith("TPF0")) return true;
    return inicio.trimmed().toLower().startsWith("object pp");
}

namespace {
// Written by hand with the attributes in name order: the same definition
// always gives the same bytes (the DOM's own writer follows a hash's order).
void escreve(QXmlStreamWriter &w, const QDomElement &e) {
    w.writeStartElement(e.tagName());
    const QDomNamedNodeMap a = e.attributes();
    QMap<QString, QString> atributos;
    for (int i = 0; i < a.count(); ++i) atributos.insert(a.item(i).nodeName(), a.item(i).nodeValue());
    for (auto it = atributos.cbegin(); it != atributos.cend(); ++it) w.writeAttribute(it.key(), TextoGravavel(it.value()));
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement()) escreve(w, n.toElement());
        else if (n.isText()) {
            // A reader turns a bare "\r\n" into "\n": the carriage returns
            // of texts and messages go as character references.
            const QStringList partes = TextoGravavel(n.nodeValue()).split('\r');
            for (int i = 0; i < partes.size(); ++i) {
                // Each carriage return becomes a "&#13;" reference between the parts: "a\r\nb" is
                // written as "a", the reference, then "\nb".
                if (i > 0) w.writeEntityReference(QStringLiteral("#13"));
                w.writeCharacters(partes[i]);
            }
        }
    }
    w.writeEndElement();
}
} // namespace

// The DOM tree only gathers the content; QXmlStreamWriter writes the bytes, indenting one space
// per level.
QByteArray DefinicaoParaXML(const TRelatorio &relatorio) {
    QDomDocument d;
    const QDomElement raiz = gravaRelatorio(d, relatorio);
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    escreve(w, raiz);
    w.writeEndDocument();
    return xml;
}

// Sizes in the message are MB with one decimal and a comma: 3670016 bytes shows as "3,5".
void ConfereTamanhoDefinicao(qint64 tamanho) {
    const auto mb = [](qint64 n) { return QString::number(double(n) / (1024 * 1024), 'f', 1).replace(u'.', u','); };
    if (tamanho > TamanhoMaximoDefinicao)
        throw ERelatorio(QStringLiteral("O modelo de relatório é grande demais: %1 MB (o limite é %2 MB).")
                             .arg(mb(tamanho), mb(TamanhoMaximoDefinicao)));
}

// DefinicaoDeXML calls this before the DOM parse, so a file that is too large, too deep or too
// crowded is refused before any tree is built.
void ConfereLimitesDefinicao(const QByteArray &xml, const std::atomic<bool> *cancelado) {
    ConfereTamanhoDefinicao(xml.size());
    // A stream reader holds one element at a time: no tree, no recursion.
    QXmlStreamReader r(xml);
    int profundidade = 0, elementos = 0;
    for (int passo = 0; !r.atEnd(); ++passo) {
        // The cancel flag is checked every 1024 tokens (at 0, 1024, 2048, ...), not on every
        // token.
        if ((passo & 1023) == 0) confereCancelado(cancelado);
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            // Depth counts open elements. An element in a main band sits at depth 3 (relatorio,
            // banda, elemento), and each sub-report nested in it adds three more.
            if (++profundidade > ProfundidadeMaximaDefinicao)
                throw ERelatorio(QStringLiteral("O modelo de relatório tem níveis encaixados demais: mais de %1 "
                                                "(sub-relatório dentro de sub-relatório, linha %2).")
                                     .arg(ProfundidadeMaximaDefinicao)
                                     .arg(r.lineNumber()));
            // Every start tag counts here, view values and rows included, not only layout
            // elements.
            if (++elementos > ElementosMaximosDefinicao)
                throw ERelatorio(QStringLiteral("O modelo de relatório tem elementos demais: mais de %1 (linha %2).")
                                     .arg(ElementosMaximosDefinicao)
                                     .arg(r.lineNumber()));
            break;
        case QXmlStreamReader::EndElement:
            --profundidade;
            break;
        default:
            break;
        }
    }
    // Broken XML is said by the full read, with its line and column.
}

// The checks run in order: the old format, the limits, well-formed XML, the root tag and the
// version. Only then are the structs built, with the cancel flag installed for the nested readers.
std::unique_ptr<TRelatorio> DefinicaoDeXML(const QByteArray &xml, const std::atomic<bool> *cancelado) {
    if (FormatoAntigoDefinicao(xml))
        throw ERelatorio(QStringLiteral(
            "Este relatório foi gravado no formato do gerador de relatórios anterior e não pode ser convertido.\r\n"
            "Crie-o novamente no editor de relatórios."));
    ConfereLimitesDefinicao(xml, cancelado);
    QDomDocument d;
    QString erro;
    int linha = 0, coluna = 0;
    if (!d.setContent(xml, &erro, &linha, &coluna))
        throw ERelatorio(QStringLiteral("A definição do relatório está danificada (linha %1, coluna %2): %3")
                             .arg(linha).arg(coluna).arg(erro));
    confereCancelado(cancelado);
    const QDomElement raiz = d.documentElement();
    if (raiz.tagName() != QLatin1String("relatorio"))
        throw ERelatorio(QStringLiteral("O arquivo não contém uma definição de relatório."));
    bool ok = false;
    const int versao = raiz.attribute(QStringLiteral("versao")).toInt(&ok);
    // A missing or non-numeric version, or one below 1, is refused.
    if (!ok || versao < 1)
        throw ERelatorio(QStringLiteral("A definição do relatório não informa a sua versão."));
    if (versao > VersaoDefinicaoXML)
        throw ERelatorio(QStringLiteral("A definição do relatório foi gravada por uma versão mais nova do sistema "
                                        "(formato %1) e não pode ser aberta nesta.").arg(versao));
    // The thread's previous flag is saved and restored on both success and exception. A read
    // nested inside another on the same thread therefore hands the outer flag back.
    const auto anterior = std::exchange(t_cancelado, cancelado);
    try {
        auto r = leRelatorio(raiz);
        t_cancelado = anterior;
        return r;
    } catch (...) {
        t_cancelado = anterior;
        throw;
    }
}

// Runs DefinicaoDeXML on a worker while this thread waits. Cancelling the wait, or the report's
// own cancel reached through Segue, sets the shared flag, and the worker stops at its next check.
std::unique_ptr<TRelatorio> DefinicaoDeXMLEmEspera(const QByteArray &xml) {
    // The worker may outlive this call when given up: it holds its own copies.
    auto cancelado = std::make_shared<std::atomic<bool>>(false);
    TTrabalhador trabalhador;
    auto futuro = trabalhador.Executa([xml, cancelado] { return DefinicaoDeXML(xml, cancelado.get()); });
    TCancelamento cancelamento;
    const auto alcance = cancelamento.Alcanca([cancelado] { cancelado->store(true); });
    TEspera espera;
    espera.Cancelamento = &cancelamento;
    // The report's own cancel reaches this one.
    const auto segue = TLeituraCancelavel::Segue(cancelamento);
    // Any end of the wait other than Pronta is reported as a cancel by the user.
    if (trabalhador.Aguarda(futuro, espera) != TFimEspera::Pronta) throw RelatorioCancelado();
    return futuro.get();
}
