/*
 * Builds the fixed layouts of the note reports (annulled notes, issued and received notes, and
 * their summaries) as TRelatorio values for the report engine. Small helpers take a TElemento by
 * value and return a changed copy, so they chain, as in negrito(direita(e)). Larger helpers
 * assemble the shared parts: the page header, rows of column headings, the taxpayer group and the
 * items sub-report. Each public layout starts from novo, fills bands and groups, and ends in
 * CortaNaColuna, which turns on text cutting in the report and in every sub-report its bands hold.
 * VisaoMestre turns an open query or a TConsultaRel into the in-memory master view the layouts
 * take.
 */
#include "layoutsnotas.h"
#include "foundation/db/query.h"
#include "foundation/support/formats.h"
#include "reports/motor/paginador.h"
#include <QRegularExpression>

namespace {
using R = QRectF;

TElemento negrito(TElemento e) {
    e.Fonte.Negrito = true;
    return e;
}
TElemento direita(TElemento e) {
    e.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    return e;
}
// An amount: one mask, and never cut.
TElemento quantia(TElemento e) {
    e.Numerico = true;
    e.Formato = Formats::MascaraValor;
    return direita(e);
}
TElemento comTexto(TElemento e, TCallbackTexto f) {
    e.AoCalcularTexto = std::move(f);
    return e;
}
TElemento oculto(TElemento e) {
    e.Visivel = false;
    return e;
}

// The current row's value of campo as trimmed text; every text callback here reads fields through
// it.
QString texto(const TContextoRelatorio &ctx, const QString &campo) { return ctx.Valor(campo).toString().trimmed(); }

// The label beside a party number, by the number of the current row.
TCallbackTexto rotuloParte(const QString &campo, TRotulosParte rotulos) {
    // campo and rotulos are captured by value, so the callback outlives the caller's arguments and
    // computes the label afresh for each row.
    return [campo, rotulos](const TContextoRelatorio &ctx) { return RotuloParte(texto(ctx, campo), rotulos); };
}
TCallbackTexto numeroParte(const QString &campo, bool tresCasos) {
    return [campo, tresCasos](const TContextoRelatorio &ctx) { return MascaraParte(texto(ctx, campo), tresCasos); };
}

// The page header every fixed report carries: the title (bold italic), the
// hidden release and city-hall lines, and on the right the date, the time
// and the page count. Gives the height used.
double cabecalho(TRelatorio &r, const TCabecalhoRel &cab, bool dataHora = false) {
    TBanda &b = r.CabecalhoPagina;
    const double w = r.Pagina.LarguraUtil();
    // The date, time and page column is as wide as its longest text
    // ("dd/mm/yyyy hh:nn:ss"); the title has the rest.
    const double lateral = 32;
    TElemento titulo = TElemento::Rotulo(QStringLiteral("lbRelatorio"), R(0, 0, w - lateral - 1, 7), cab.titulo);
    titulo.Fonte.Tamanho = 12;
    titulo.Fonte.Negrito = titulo.Fonte.Italico = true;
    b.Adiciona(titulo);
    b.Adiciona(oculto(direita(TElemento::Rotulo(QStringLiteral("lbSistema"), R(0, 7, w - lateral - 1, 4), cab.sistema))));
    b.Adiciona(oculto(TElemento::Rotulo(QStringLiteral("lbNomeEmp"), R(0, 11, w - lateral - 1, 4), cab.empresa)));
    const double x = w - lateral;
    // With dataHora, date and time share the first side line and the separate time line is hidden.
    // Otherwise the date and the time take two lines.
    if (dataHora) {
        b.Adiciona(direita(TElemento::VariavelSistema(QStringLiteral("sysData"), R(x, 0, lateral, 4),
                                                      TVariavelSistema::DataHora)));
        b.Adiciona(oculto(direita(
            TElemento::VariavelSistema(QStringLiteral("sysHora"), R(x, 4, lateral, 4), TVariavelSistema::Hora))));
    } else {
        b.Adiciona(direita(
            TElemento::VariavelSistema(QStringLiteral("sysData"), R(x, 0, lateral, 4), TVariavelSistema::Data)));
        b.Adiciona(direita(
            TElemento::VariavelSistema(QStringLiteral("sysHora"), R(x, 4, lateral, 4), TVariavelSistema::Hora)));
    }
    b.Adiciona(direita(TElemento::VariavelSistema(QStringLiteral("sysPagina"), R(x, 8, lateral, 4),
                                                  TVariavelSistema::PaginaDeTotal)));
    // The rule at y 13 spans the full width. The returned 14 is where callers place their own
    // heading rows.
    b.Adiciona(TElemento::Linha(QStringLiteral("linhaCabecalho"), R(0, 13, w, 0)));
    b.Altura = 14;
    return 14;
}

// A row of column headings at y: (text, x, width, right-aligned).
struct Coluna {
    const char *texto;
    double x, largura;
    bool direita = false;
};
// Element names are the prefix plus a count from 1: prefix "titulo" gives titulo1, titulo2 and so
// on. Every heading is bold and 4.5 high.
void titulos(TBanda &b, double y, std::initializer_list<Coluna> colunas, const QString &prefixo) {
    int i = 0;
    for (const Coluna &c : colunas) {
        TElemento e = negrito(TElemento::Rotulo(prefixo + QString::number(++i), R(c.x, y, c.largura, 4.5),
                                                QString::fromUtf8(c.texto)));
        b.Adiciona(c.direita ? direita(e) : e);
    }
}

// The master view is copied and renamed to kVisaoMestre, so sub-reports that name kVisaoMestre as
// their master find it whatever the view was called before.
TRelatorio novo(const QString &nome, const TConfigPagina &pagina, const TVisaoDados &mestre) {
    TRelatorio r;
    r.Nome = nome;
    r.Pagina = pagina;
    TVisaoDados v = mestre;
    v.Nome = kVisaoMestre;
    r.AdicionaVisao(v);
    r.VisaoMestre = kVisaoMestre;
    return r;
}

// The items of each note, a sub-report per note row: "Serviço" (code and
// description), "CST", the debit flag, "Alíq.ISS", "Vlr.ISS", "Valor do item".
// p is the column prefix (NEI or NRI).
std::shared_ptr<TRelatorio> itens(const TConsultaRel &consulta, const QList<QPair<QString, QString>> &ligacoes,
                                  const QString &p, double largura) {
    // The sub-report has its own query view, linked to the master row through the pairs in
    // ligacoes. Its columns are fractions of largura: with 100, Serviço runs 0–42, CST 43–49, the
    // debit text 50–64, the rate 64–74, ISS 75–87 and the item value 88–100.
    auto s = std::make_shared<TRelatorio>();
    s->Nome = QStringLiteral("Itens");
    TVisaoDados v = TVisaoDados::Consulta(QStringLiteral("Itens"), consulta.Texto());
    v.Mestre = kVisaoMestre;
    v.Ligacoes = ligacoes;
    s->AdicionaVisao(v);
    s->VisaoMestre = v.Nome;
    const double w = largura;
    TBanda &h = s->CabecalhoPagina;
    titulos(h, 0,
            {{"Serviço", 0, w * 0.42}, {"CST", w * 0.43, w * 0.06}, {"Alíq.ISS", w * 0.64, w * 0.1, true},
             {"Vlr.ISS", w * 0.75, w * 0.12, true}, {"Valor do item", w * 0.88, w * 0.12, true}},
            QStringLiteral("tituloItem"));
    // titulos makes its headings at its own size; the sub-report's headings are then reduced to
    // size 8.
    for (TElemento &e : h.Elementos) e.Fonte.Tamanho = 8;
    h.Altura = 4.5;
    TBanda &d = s->Detalhe;
    d.Altura = 4.5;
    // The prefix picks the item columns: p = "NEI" reads NEI_CODSERVICO and NEI_DESCSERVICO.
    const QString codigo = p + QStringLiteral("_CODSERVICO"), descricao = p + QStringLiteral("_DESCSERVICO");
    QVector<TElemento> es{
        comTexto(TElemento::CampoTexto(QStringLiteral("itemServico"), R(0, 0, w * 0.42, 4.5), codigo),
                 [codigo, descricao](const TContextoRelatorio &ctx) {
                     return texto(ctx, codigo) + QStringLiteral(" - ") + texto(ctx, descricao);
                 }),
        TElemento::CampoTexto(QStringLiteral("itemCST"), R(w * 0.43, 0, w * 0.06, 4.5), QStringLiteral("CST_CODIGO")),
        comTexto(TElemento::CampoTexto(QStringLiteral("itemDebito"), R(w * 0.5, 0, w * 0.14, 4.5),
                                       QStringLiteral("CST_GERADEBITO")),
                 [](const TContextoRelatorio &ctx) {
                     // Only an exact "S" after trimming gives "Gera Débito"; any other value,
                     // empty included, gives "Não Gera Débito".
                     return texto(ctx, QStringLiteral("CST_GERADEBITO")) == QLatin1String("S")
                                ? QStringLiteral("Gera Débito")
                                : QStringLiteral("Não Gera Débito");
                 }),
        direita(TElemento::CampoTexto(QStringLiteral("itemAliquota"), R(w * 0.64, 0, w * 0.1, 4.5),
                                      p + QStringLiteral("_ALIQISS"), QStringLiteral("0.00 %"))),
        quantia(TElemento::CampoTexto(QStringLiteral("itemISS"), R(w * 0.75, 0, w * 0.12, 4.5),
                                      p + QStringLiteral("_VLRISS"))),
        quantia(TElemento::CampoTexto(QStringLiteral("itemValor"), R(w * 0.88, 0, w * 0.12, 4.5),
                                      p + QStringLiteral("_VLRTOTAL"))),
    };
    // Each element is copied to set size 8 before it is added to the detail band.
    for (TElemento e : es) {
        e.Fonte.Tamanho = 8;
        d.Adiciona(e);
    }
    return s;
}

// The group of a taxpayer: the number with its label and the name on top.
TGrupo &grupoContribuinte(TRelatorio &r, const TRotulosParte &rotulos, bool tresCasos, const QString &campoNome,
                          bool comRotuloNome) {
    // The group breaks whenever CAD_CNPJCPF changes. MantemJunto is set on it.
    TGrupo &g = r.AdicionaGrupo(QStringLiteral("Contribuinte"), QStringLiteral("CAD_CNPJCPF"));
    g.MantemJunto = true;
    TBanda &h = g.Cabecalho;
    const QString cad = QStringLiteral("CAD_CNPJCPF");
    // rotulos.cnpj is only the starting text; the callback picks the label from the current row's
    // number through RotuloParte.
    h.Adiciona(negrito(comTexto(TElemento::Rotulo(QStringLiteral("lbCnpjCpf"), R(0, 1, 42, 5), rotulos.cnpj),
                                rotuloParte(cad, rotulos))));
    h.Adiciona(comTexto(TElemento::CampoTexto(QStringLiteral("dbCnpjCpf"), R(43, 1, 42, 5), cad),
                        numeroParte(cad, tresCasos)));
    // The name starts at 88, or at 115 after the optional "Razão Social:" label, and runs to the
    // usable width.
    double x = 88;
    if (comRotuloNome) {
        h.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbRazaoSocial"), R(x, 1, 26, 5),
                                             QStringLiteral("Razão Social:"))));
        x += 27;
    }
    h.Adiciona(TElemento::CampoTexto(QStringLiteral("dbRazaoSocial"), R(x, 1, r.Pagina.LarguraUtil() - x, 5),
                                     campoNome));
    h.Altura = 7;
    return g;
}

// A count of campo that restarts whenever the named group breaks.
TElemento contagem(const QString &nome, const R &area, const QString &campo, const QString &grupo) {
    return TElemento::Calculado(nome, area, TTipoCalculo::Contagem, campo, TReinicio::Grupo, grupo);
}
// An empty grupo totals over the whole report; otherwise the sum restarts at each break of that
// group. The result is always right-aligned.
TElemento soma(const QString &nome, const R &area, const QString &campo, const QString &formato,
               const QString &grupo = {}) {
    return direita(TElemento::Calculado(nome, area, TTipoCalculo::Soma, campo,
                                        grupo.isEmpty() ? TReinicio::Relatorio : TReinicio::Grupo, grupo, formato));
}
} // namespace

namespace {
// Only elements holding a sub-report change. Each one goes through CortaNaColuna, so sub-reports
// nested at any depth get CortaTextos too.
void cortaSubs(TBanda &b) {
    for (TElemento &e : b.Elementos)
        if (e.SubRelatorio) *e.SubRelatorio = CortaNaColuna(std::move(*e.SubRelatorio));
}
} // namespace

// The engine fits each text as it draws it, whatever gave it (field or
// callback): the same rule as stored reports, so an amount marked Numerico
// prints whole, smaller or "###", and the data files keep it whole.
TRelatorio CortaNaColuna(TRelatorio r) {
    r.CortaTextos = true;
    // The five report bands, then the header and footer of each group; these are every band that
    // can hold a sub-report.
    for (TBanda *b : {&r.Titulo, &r.CabecalhoPagina, &r.Detalhe, &r.RodapePagina, &r.Sumario}) cortaSubs(*b);
    for (TGrupo &g : r.Grupos) {
        cortaSubs(g.Cabecalho);
        cortaSubs(g.Rodape);
    }
    return r;
}

// Column names come from the query's fields in order. Rows are read from the query's current
// position to its end, so the query is left at Eof. An inactive query gives the columns with no
// rows.
TVisaoDados VisaoMestre(TQuery &aberta) {
    QStringList colunas;
    for (int i = 0; i < aberta.FieldCount(); ++i) colunas << aberta.FieldName(i);
    QVector<QVector<QVariant>> linhas;
    for (; aberta.Active() && !aberta.Eof(); aberta.Next()) {
        QVector<QVariant> l;
        l.reserve(colunas.size());
        for (int i = 0; i < colunas.size(); ++i) l << aberta.Field(i);
        linhas << l;
    }
    return TVisaoDados::Memoria(kVisaoMestre, colunas, linhas);
}

TVisaoDados VisaoMestre(const TConsultaRel &consulta) {
    TQuery q;
    // The query text and parameters of consulta are put on a fresh TQuery, which is opened and
    // read whole into memory.
    consulta.Aplica(q);
    q.Open();
    return VisaoMestre(q);
}

TRelatorio LayoutNFAnuladas(const TVisaoDados &mestre, const TCabecalhoRel &cab) {
    TRelatorio r = novo(cab.titulo, TConfigPagina::Carta(), mestre);
    const double w = r.Pagina.LarguraUtil();
    // Two heading rows follow the page header: group headings at y and column headings at y + 5.
    // With y = 14 these sit at 14 and 19, and the band is 24 high.
    const double y = cabecalho(r, cab);
    TBanda &ph = r.CabecalhoPagina;
    titulos(ph, y, {{"CNPJ", 0, 42}, {"Razão Social", 88, w - 88}}, QStringLiteral("tituloGrupo"));
    titulos(ph, y + 5,
            {{"Série", 8, 14}, {"Nº Nota", 23, 20, true}, {"Dt.Anulação", 48, 24}, {"Status", 74, 24},
             {"Motivo", 100, w - 100}},
            QStringLiteral("titulo"));
    ph.Altura = y + 10;

    // The group labels cover CNPJ, CPF and DUNS. The name comes from CAD_RAZSOCIAL with no "Razão
    // Social:" label, since the page heading already carries it.
    TGrupo &g = grupoContribuinte(r, {QStringLiteral("CNPJ do Contribuinte"), QStringLiteral("CPF do Contribuinte"),
                                      QStringLiteral("DUNS NUMBER")},
                                  true, QStringLiteral("CAD_RAZSOCIAL"), false);
    TBanda &d = r.Detalhe;
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbSerie"), R(8, 0, 14, 4.5), QStringLiteral("NFA_SERIE")));
    d.Adiciona(direita(
        TElemento::CampoTexto(QStringLiteral("dbNumero"), R(23, 0, 20, 4.5), QStringLiteral("NFA_NUMERONF"))));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbDtAnulacao"), R(48, 0, 24, 4.5),
                                     QStringLiteral("NFA_DTANULACAO"), QStringLiteral("dd/mm/yyyy")));
    // The annulment type under "Status" (CANCELADA or EXTRAVIADA).
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbStatus"), R(74, 0, 24, 4.5), QStringLiteral("NFA_TIPOANULACAO")));
    d.Adiciona(TElemento::Memo(QStringLiteral("dbMotivo"), R(100, 0, w - 100, 4.5), QStringLiteral("NFA_OBSERVACAO")));
    d.Altura = 4.5;

    TBanda &f = g.Rodape;
    f.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbTotalNotas"), R(8, 1, 65, 5),
                                         QStringLiteral("Total de Notas por Contribuinte:"))));
    // Counts the note numbers of each taxpayer, restarting at each group break.
    f.Adiciona(negrito(contagem(QStringLiteral("calcTotalNotas"), R(74, 1, 20, 5), QStringLiteral("NFA_NUMERONF"),
                                g.Nome)));
    f.Altura = 8;
    return CortaNaColuna(std::move(r));
}

namespace {
// Issued and received notes share their shape; what differs is named here.
struct TFormaNotas {
    QString n;          // NFE or NFR
    QString i;          // NEI or NRI
    QString parte;      // the taker's or provider's name column
    // The headings in order; each past the third, except the last, heads an amount column.
    QList<const char *> titulos;
    bool retido;        // the issued notes' withheld ISS column
    // Received notes: the ISS row is the note's items' ISS, the sum its
    // footer adds up; their "Vlr.Serviço" heading has no value under it.
    bool recebidas;
};

TRelatorio layoutNotas(const TFormaNotas &fm, TRelatorio r, const TRotulosParte &rotulos, bool tresCasos,
                       const TConsultaRel &consultaItens, const QList<QPair<QString, QString>> &ligacoes) {
    const double w = r.Pagina.LarguraUtil();
    // Columns: series, number, date, total, service, ISS, [withheld], party.
    QVector<double> x{0, 20, 37, 59, 87, 115};
    const double larg = 27;
    if (fm.retido) x << 145;
    const double xParte = x.last() + 32;
    TGrupo &g = grupoContribuinte(r, rotulos, tresCasos, QStringLiteral("NOME_CONTRIB"), true);
    TBanda &h = g.Cabecalho;
    for (int k = 0; k < fm.titulos.size(); ++k) {
        // Headings 0–2 are as wide as the gap to the next column minus 1 (19, 16, 21). The middle
        // ones are amounts, 27 wide and right-aligned. The last goes at xParte and runs to the
        // edge. For issued notes, k = 7, "Tomador", lands at 177; for received notes, k = 6,
        // "Prestador", lands at 147.
        const bool valor = k >= 3 && k < fm.titulos.size() - 1;
        const double xk = k < x.size() ? x[k] : xParte;
        const double lk = k == fm.titulos.size() - 1 ? w - xParte : (k < 3 ? x[k + 1] - x[k] - 1 : larg);
        TElemento e = negrito(TElemento::Rotulo(QStringLiteral("titulo%1").arg(k + 1), R(xk, 7, lk, 4.5),
                                                QString::fromUtf8(fm.titulos[k])));
        h.Adiciona(valor ? direita(e) : e);
    }
    // The headings sit at y 7 under the taxpayer line, with a rule at 11.8 closing the 12.5-high
    // group header.
    h.Adiciona(TElemento::Linha(QStringLiteral("linhaGrupo"), R(0, 11.8, w, 0)));
    h.Altura = 12.5;

    TBanda &d = r.Detalhe;
    const QString &n = fm.n;
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbSerie"), R(x[0], 0, 19, 4.5), n + QStringLiteral("_SERIE")));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbNumero"), R(x[1], 0, 16, 4.5), n + QStringLiteral("_NUMERONF")));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbEmissao"), R(x[2], 0, 21, 4.5), n + QStringLiteral("_DTEMISSAO"),
                                     QStringLiteral("dd/mm/yyyy")));
    d.Adiciona(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrNota"), R(x[3], 0, larg, 4.5),
                                             n + QStringLiteral("_VLRTOTAL"))));
    if (!fm.recebidas)
        d.Adiciona(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrServico"), R(x[4], 0, larg, 4.5),
                                                 n + QStringLiteral("_VLRSERVICO"))));
    if (fm.recebidas) {
        // A note without items shows 0,00, as its footer counts it.
        const QString issItens = fm.i + QStringLiteral("_VLRISS");
        // The callback replaces the field's own text: the master row's item ISS is formatted with
        // MascaraValor, and a null value counts as 0.
        d.Adiciona(comTexto(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrISS"), R(x[5], 0, larg, 4.5), issItens)),
                            [issItens](const TContextoRelatorio &ctx) {
                                return Formats::FormatFloat(Formats::MascaraValor, ctx.Valor(issItens).toDouble());
                            }));
    } else {
        d.Adiciona(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrISS"), R(x[5], 0, larg, 4.5),
                                                 n + QStringLiteral("_VLRISS"))));
    }
    if (fm.retido)
        d.Adiciona(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrISSRetido"), R(x[6], 0, larg, 4.5),
                                                 n + QStringLiteral("_VLRISSSUBSTITUICAORF"))));
    // A long name wraps inside the right margin; the items follow below it.
    d.Adiciona(TElemento::Memo(QStringLiteral("dbParte"), R(xParte, 0, w - xParte, 4.5), fm.parte));
    // The items start under the number column and run to the right edge. itens receives that same
    // width, so its fractional columns fit inside it.
    d.Adiciona(TElemento::Sub(QStringLiteral("srItens"), R(x[1], 5, w - x[1], 4.5),
                              itens(consultaItens, ligacoes, fm.i, w - x[1])));
    // The detail band is 5 high and the items sit at y 5, just below the note's own line.
    d.Altura = 5;

    // Totals: the items' ISS under "Vlr.ISS a Pagar", their value under "Vlr.Nota".
    const QString iss = fm.i + QStringLiteral("_VLRISS"), total = fm.i + QStringLiteral("_VLRTOTAL");
    TBanda &f = g.Rodape;
    f.Adiciona(TElemento::Linha(QStringLiteral("linhaRodape"), R(0, 0.5, w, 0)));
    f.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbTotalNotas"), R(0, 1, 60, 5),
                                         QStringLiteral("Total de Notas por Contribuinte:"))));
    f.Adiciona(negrito(contagem(QStringLiteral("calcTotalNotas"), R(61, 1, 20, 5), n + QStringLiteral("_NUMERONF"),
                                g.Nome)));
    f.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbTotalContribuinte"), R(0, 6, 55, 5),
                                         QStringLiteral("Total por Contribuinte:"))));
    // Each taxpayer's sums sit under Vlr.Nota (x[3]) and the ISS column (x[5]) and restart at each
    // group break.
    f.Adiciona(negrito(soma(QStringLiteral("calcTotalContribuinte"), R(x[3], 6, larg, 5), total,
                            Formats::MascaraValor, g.Nome)));
    f.Adiciona(negrito(soma(QStringLiteral("calcISSContribuinte"), R(x[5], 6, larg, 5), iss,
                            Formats::MascaraValor, g.Nome)));
    f.Altura = 13;

    TBanda &s = r.Sumario;
    s.Adiciona(TElemento::Linha(QStringLiteral("linhaSumario"), R(0, 0.5, w, 0)));
    s.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbTotalGeral"), R(0, 1, 55, 5), QStringLiteral("Total Geral:"))));
    // The same two sums with no group total over every row of the report.
    s.Adiciona(negrito(soma(QStringLiteral("calcTotalGeral"), R(x[3], 1, larg, 5), total, Formats::MascaraValor)));
    s.Adiciona(negrito(soma(QStringLiteral("calcISSGeral"), R(x[5], 1, larg, 5), iss, Formats::MascaraValor)));
    s.Altura = 7;
    return r;
}
} // namespace

TRelatorio LayoutNFEmitidas(const TVisaoDados &mestre, const TCriteriosNotas &c, const TCabecalhoRel &cab) {
    TCabecalhoRel h = cab;
    h.titulo = TextosRelNotas::TituloEmitidas(c.inicio, c.fim);
    // The report keeps the name passed in cab.titulo; only the printed heading shows the period.
    // Issued notes use A4 landscape; received notes use Letter.
    TRelatorio r = novo(cab.titulo, TConfigPagina::A4(TConfigPagina::Paisagem), mestre);
    cabecalho(r, h);
    const TFormaNotas fm{QStringLiteral("NFE"), QStringLiteral("NEI"), QStringLiteral("NOME_TOMADOR"),
                         {"Série Tipo", "Nota ", "Emissão", "Vlr.Nota", "Vlr.Serviço", "Vlr.ISS a Pagar",
                          "Vlr.ISS Retido", "Tomador"},
                         true, false};
    const QString cad = QStringLiteral("CAD_CNPJCPF"), num = QStringLiteral("NFE_NUMERONF"),
                  ser = QStringLiteral("NFE_SERIE");
    // The item query comes from SqlNFEmitidasItens with empty criteria. Its rows are linked to
    // each note by taxpayer, number and series, with the same column name on both sides. The DUNS
    // label is left empty and tresCasos is off.
    return CortaNaColuna(layoutNotas(fm, std::move(r),
                       {QStringLiteral("CNPJ do Contribuinte:"), QStringLiteral("CPF do Contribuinte:"), {}}, false,
                       SqlNFEmitidasItens({}, 0, {}), {{cad, cad}, {num, num}, {ser, ser}}));
}

TRelatorio LayoutNFRecebidas(const TVisaoDados &mestre, const TCriteriosNotas &c, const TCabecalhoRel &cab) {
    TCabecalhoRel h = cab;
    h.titulo = TextosRelNotas::TituloRecebidas(c.inicio, c.fim);
    TRelatorio r = novo(cab.titulo, TConfigPagina::Carta(), mestre);
    cabecalho(r, h, true);
    const TFormaNotas fm{QStringLiteral("NFR"), QStringLiteral("NRI"), QStringLiteral("NOME_PRESTADOR"),
                         {"Série Tipo", "Nº Nota", "Emissão", "Vlr.Nota", "Vlr.Serviço", "Vlr.ISS a Pagar",
                          "Prestador"},
                         false, true};
    const QString cad = QStringLiteral("CAD_CNPJCPF"), pdt = QStringLiteral("PDT_CNPJCPF"),
                  num = QStringLiteral("NFR_NUMERONF"), ser = QStringLiteral("NFR_SERIE");
    // Received items are linked by the provider's number too, as well as by taxpayer, series and
    // number.
    return CortaNaColuna(layoutNotas(fm, std::move(r),
                       {QStringLiteral("CNPJ do Contribuinte:"), QStringLiteral("CPF do Contribuinte:"),
                        QStringLiteral("DUNS NUMBER:")},
                       true, SqlNFRecebidasItens({}, {}, {}, 0), {{cad, cad}, {pdt, pdt}, {ser, ser}, {num, num}}));
}

TRelatorio LayoutResumoNotas(bool recebidas, const TVisaoDados &mestre, const TCabecalhoRel &cab) {
    TCabecalhoRel h = cab;
    // One line per note with no group header; the group exists only for the footer totals.
    h.titulo = recebidas ? TextosRelNotas::TituloResumoRecebidas : TextosRelNotas::TituloResumoEmitidas;
    TRelatorio r = novo(cab.titulo, TConfigPagina::Carta(), mestre);
    const double w = r.Pagina.LarguraUtil();
    const double y = cabecalho(r, h);
    const QString n = recebidas ? QStringLiteral("NFR") : QStringLiteral("NFE");
    // Received notes: the items' ISS the query adds up (what was withheld).
    const QString iss = recebidas ? QStringLiteral("NRI_VLRISS") : QStringLiteral("NFE_VLRISS");
    const QString cad = QStringLiteral("CAD_CNPJCPF");
    const TRotulosParte rotulos = recebidas ? TRotulosParte{QStringLiteral("CNPJ Contribuinte"),
                                                            QStringLiteral("CPF Contribuinte"),
                                                            QStringLiteral("DUNS NUMBER")}
                                            : TRotulosParte{QStringLiteral("CNPJ Contrib."),
                                                            QStringLiteral("CPF Contrib."),
                                                            QStringLiteral("DUNS NUMBER")};
    TBanda &ph = r.CabecalhoPagina;
    // The first heading follows the number of the row the page starts with
    // (the first page opens before any row is current: the first row's).
    const int coluna = mestre.Colunas.indexOf(QRegularExpression(cad, QRegularExpression::CaseInsensitiveOption));
    // The first row's number, or empty when the column is missing or the view has no rows.
    const QString primeiro =
        coluna >= 0 && !mestre.Linhas.isEmpty() ? mestre.Linhas.first().value(coluna).toString().trimmed() : QString();
    ph.Adiciona(negrito(comTexto(TElemento::Rotulo(QStringLiteral("titulo1"), R(0, y, 36, 4.5), rotulos.cnpj),
                                 [rotulos, cad, primeiro](const TContextoRelatorio &ctx) {
                                     const QString numero = texto(ctx, cad);
                                     // Before any row is current the number is empty, so the first
                                     // row's number picks the label.
                                     return RotuloParte(numero.isEmpty() ? primeiro : numero, rotulos);
                                 })));
    titulos(ph, y,
            {{"Razão Social", 37, 75}, {"Série", 113, 12}, {"Dt. Emissão", 126, 22}, {"Valor ISS", 149, 25, true},
             {"Nº Nota", 176, w - 176, true}},
            QStringLiteral("tituloColuna"));
    ph.Altura = y + 6;

    // The group breaks on the taxpayer's number but draws no header; only its footer prints.
    TGrupo &g = r.AdicionaGrupo(QStringLiteral("Contribuinte"), cad);
    TBanda &d = r.Detalhe;
    // Each line repeats the taxpayer's number, masked through MascaraParte.
    d.Adiciona(comTexto(TElemento::CampoTexto(QStringLiteral("dbCnpjCpf"), R(0, 0, 36, 4.5), cad),
                        numeroParte(cad, true)));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbRazaoSocial"), R(37, 0, 75, 4.5),
                                     recebidas ? QStringLiteral("CAD_RAZSOCIAL") : QStringLiteral("RAZAO_CONTRIBUINTE")));
    d.Adiciona(quantia(TElemento::CampoTexto(QStringLiteral("dbVlrISS"), R(149, 0, 25, 4.5), iss)));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbSerie"), R(113, 0, 12, 4.5), n + QStringLiteral("_SERIE")));
    d.Adiciona(direita(TElemento::CampoTexto(QStringLiteral("dbNumero"), R(176, 0, w - 176, 4.5),
                                             n + QStringLiteral("_NUMERONF"))));
    d.Adiciona(TElemento::CampoTexto(QStringLiteral("dbEmissao"), R(126, 0, 22, 4.5), n + QStringLiteral("_DTEMISSAO"),
                                     QStringLiteral("dd/mm/yyyy")));
    d.Altura = 4.5;

    TBanda &f = g.Rodape;
    f.Adiciona(TElemento::Linha(QStringLiteral("linhaRodape"), R(0, 0.5, w, 0)));
    f.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbValorTotal"), R(100, 1, 48, 5),
                                         QStringLiteral("Valor Total ISS:"))));
    // The ISS total and the record count both restart at each taxpayer.
    f.Adiciona(negrito(soma(QStringLiteral("calcValorTotal"), R(149, 1, 25, 5), iss,
                            Formats::MascaraValor, g.Nome)));
    f.Adiciona(negrito(TElemento::Rotulo(QStringLiteral("lbQuantidade"), R(100, 6, 48, 5),
                                         QStringLiteral("Quantidade de Registros:"))));
    f.Adiciona(negrito(direita(contagem(QStringLiteral("calcQuantidade"), R(149, 6, 25, 5),
                                        n + QStringLiteral("_NUMERONF"), g.Nome))));
    f.Altura = 13;
    return CortaNaColuna(std::move(r));
}
