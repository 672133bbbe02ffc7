/*
 * Builds report definitions in code. Factories for pages, data views and each kind of element fill
 * the plain structs with only the fields that kind uses. The report's lookups find views, groups
 * and elements by name, ignoring case, and return pointers into the containers. Those pointers
 * last only until the containers change. Also gives the band names and the cancel errors that
 * messages show.
 */
#include "definicao.h"

// A default TConfigPagina is already A4, 210 x 297 mm with 10 mm margins, so only the orientation
// is set.
TConfigPagina TConfigPagina::A4(TOrientacao o) {
    TConfigPagina p;
    p.Orientacao = o;
    return p;
}

// A letter-size sheet; the margins keep their default of 10 mm each.
TConfigPagina TConfigPagina::Carta(TOrientacao o) {
    TConfigPagina p;
    p.Papel = QStringLiteral("Carta");
    p.Largura = 216;
    p.Altura = 279;
    p.Orientacao = o;
    return p;
}

// An in-memory view: its SQL stays empty, and that is what marks its rows as kept in memory.
TVisaoDados TVisaoDados::Memoria(const QString &nome, const QStringList &colunas,
                                 const QVector<QVector<QVariant>> &linhas) {
    TVisaoDados v;
    v.Nome = nome;
    v.Colunas = colunas;
    v.Linhas = linhas;
    return v;
}

// A query view: Colunas and Linhas stay empty, and a null connection stands for the main one.
TVisaoDados TVisaoDados::Consulta(const QString &nome, const QString &sql,
                                  const QList<QPair<QString, QVariant>> &parametros, TConexao *conexao) {
    TVisaoDados v;
    v.Nome = nome;
    v.SQL = sql;
    v.Parametros = parametros;
    v.Conexao = conexao;
    return v;
}

namespace {
// The shared start of every factory. It sets only the kind, name and area and leaves every other
// field at its default.
TElemento novo(TTipoElemento tipo, const QString &nome, const QRectF &area) {
    TElemento e;
    e.Tipo = tipo;
    e.Nome = nome;
    e.Area = area;
    return e;
}
} // namespace

TElemento TElemento::Rotulo(const QString &nome, const QRectF &area, const QString &texto) {
    TElemento e = novo(TTipoElemento::Rotulo, nome, area);
    e.Texto = texto;
    return e;
}

TElemento TElemento::CampoTexto(const QString &nome, const QRectF &area, const QString &campo,
                                const QString &formato) {
    TElemento e = novo(TTipoElemento::CampoTexto, nome, area);
    e.Campo = campo;
    e.Formato = formato;
    return e;
}

// A memo aligns top-left rather than the default left and vertically centred, so wrapped lines
// start at the top of the area.
TElemento TElemento::Memo(const QString &nome, const QRectF &area, const QString &campo, bool estica) {
    TElemento e = novo(TTipoElemento::Memo, nome, area);
    e.Campo = campo;
    e.Estica = estica;
    e.Alinhamento = Qt::AlignLeft | Qt::AlignTop;
    return e;
}

// The element's kind is Calculo; grupo names the group whose footer restarts the value when
// reinicio is Grupo.
TElemento TElemento::Calculado(const QString &nome, const QRectF &area, TTipoCalculo calc, const QString &campo,
                               TReinicio reinicio, const QString &grupo, const QString &formato) {
    TElemento e = novo(TTipoElemento::Calculo, nome, area);
    e.Calculo = calc;
    e.Campo = campo;
    e.Reinicio = reinicio;
    e.GrupoReinicio = grupo;
    e.Formato = formato;
    return e;
}

TElemento TElemento::VariavelSistema(const QString &nome, const QRectF &area, TVariavelSistema v) {
    TElemento e = novo(TTipoElemento::Sistema, nome, area);
    e.Variavel = v;
    return e;
}

TElemento TElemento::Linha(const QString &nome, const QRectF &area, double espessura) {
    TElemento e = novo(TTipoElemento::Linha, nome, area);
    e.Espessura = espessura;
    return e;
}

TElemento TElemento::FormaGeometrica(const QString &nome, const QRectF &area, TTipoForma forma) {
    TElemento e = novo(TTipoElemento::Forma, nome, area);
    e.Forma = forma;
    return e;
}

TElemento TElemento::Figura(const QString &nome, const QRectF &area, const QImage &imagem) {
    TElemento e = novo(TTipoElemento::Imagem, nome, area);
    e.Imagem = imagem;
    return e;
}

// The sub-report is held by shared_ptr, so copies of this element share one definition.
TElemento TElemento::Sub(const QString &nome, const QRectF &area, std::shared_ptr<TRelatorio> sub) {
    TElemento e = novo(TTipoElemento::SubRelatorio, nome, area);
    e.SubRelatorio = std::move(sub);
    return e;
}

TElemento TElemento::CodigoDeBarras(const QString &nome, const QRectF &area, const QString &campo,
                                    TTipoBarras tipo) {
    TElemento e = novo(TTipoElemento::CodigoBarras, nome, area);
    e.Campo = campo;
    e.Barras = tipo;
    return e;
}

// A linear search ignoring case: the first element of that name wins. The pointer lasts until
// Elementos changes.
TElemento *TBanda::Elemento(const QString &nome) {
    for (auto &e : Elementos)
        if (e.Nome.compare(nome, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

TRelatorio::TRelatorio() = default;

TVisaoDados *TRelatorio::Visao(const QString &nome) {
    for (auto &v : Visoes)
        if (v.Nome.compare(nome, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

// The const overload reuses the non-const search, which only reads, so the cast changes nothing.
const TVisaoDados *TRelatorio::Visao(const QString &nome) const {
    return const_cast<TRelatorio *>(this)->Visao(nome);
}

// Appends a copy and returns a reference to the stored group for the caller to fill. A later
// append may reallocate Grupos and leave that reference dangling.
TGrupo &TRelatorio::AdicionaGrupo(const QString &nome, const QString &campoQuebra) {
    TGrupo g;
    g.Nome = nome;
    g.CampoQuebra = campoQuebra;
    Grupos.append(g);
    return Grupos.last();
}

TGrupo *TRelatorio::Grupo(const QString &nome) {
    for (auto &g : Grupos)
        if (g.Nome.compare(nome, Qt::CaseInsensitive) == 0) return &g;
    return nullptr;
}

// Bands are searched in a fixed order: title, page header, detail, page footer and summary, then
// each group's header and footer, outermost group first. A name used twice gives the first one
// found.
TElemento *TRelatorio::Elemento(const QString &nome) {
    for (TBanda *b : {&Titulo, &CabecalhoPagina, &Detalhe, &RodapePagina, &Sumario})
        if (TElemento *e = b->Elemento(nome)) return e;
    for (auto &g : Grupos) {
        if (TElemento *e = g.Cabecalho.Elemento(nome)) return e;
        if (TElemento *e = g.Rodape.Elemento(nome)) return e;
    }
    return nullptr;
}

// Precedence: the named VisaoMestre, then the first view without a master, then the first view.
// With no views the result is an empty name.
QString TRelatorio::NomeVisaoMestre() const {
    if (!VisaoMestre.isEmpty()) return VisaoMestre;
    for (const auto &v : Visoes)
        if (v.Mestre.isEmpty()) return v.Nome;
    // A sub-report's views all have a master: its first one drives it.
    return Visoes.isEmpty() ? QString() : Visoes.first().Nome;
}

// An empty string comes back only for a value outside the enumeration.
QString NomeBanda(TTipoBanda t) {
    switch (t) {
    case TTipoBanda::Titulo: return QStringLiteral("Título");
    case TTipoBanda::CabecalhoPagina: return QStringLiteral("Cabeçalho de página");
    case TTipoBanda::CabecalhoGrupo: return QStringLiteral("Cabeçalho de grupo");
    case TTipoBanda::Detalhe: return QStringLiteral("Detalhe");
    case TTipoBanda::RodapeGrupo: return QStringLiteral("Rodapé de grupo");
    case TTipoBanda::RodapePagina: return QStringLiteral("Rodapé de página");
    case TTipoBanda::Sumario: return QStringLiteral("Sumário");
    }
    return QString();
}

// Three wordings: one without a report name, one with it, and one that also names the script event
// where the run stopped.
ETarefaCancelada RelatorioCancelado() {
    return ETarefaCancelada(QStringLiteral("Geração do relatório cancelada pelo usuário."));
}

ETarefaCancelada RelatorioCancelado(const QString &relatorio) {
    return ETarefaCancelada(QStringLiteral("Geração do relatório \"%1\" cancelada pelo usuário.").arg(relatorio));
}

ETarefaCancelada RelatorioCancelado(const QString &relatorio, const QString &evento) {
    return ETarefaCancelada(
        QStringLiteral("Geração do relatório \"%1\" cancelada pelo usuário no evento %2.").arg(relatorio, evento));
}
