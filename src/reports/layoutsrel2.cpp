/*
 * Builds the fixed-layout reports as TRelatorio values from rows held in memory: the delivery
 * receipt, the collective receipt, the declaration statement, the expense, taxpayer and party
 * reports, the register list and the payment slip. Visao turns lists of rows into named views.
 * TFaixa is a cursor that places elements down one band, measured in mm. Most layouts start with
 * base and cabecalho, then continue the header band and lay detail, group, summary or sub-report
 * bands. Values known at build time are baked into labels, while per-row values come from text
 * callbacks run against a TContextoRelatorio when printing. Some layouts fill named elements in an
 * AntesImprimir hook, and every public layout passes through CortaNaColuna as its last step.
 */
#include "layoutsrel2.h"
#include "relcadastros.h"
#include "reports/boleto.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "reports/motor/paginador.h"
#include <QDate>
#include <QSet>
#include <QTime>

namespace LayoutsRel2 {

using FormatoRel::Valor;

// Turns a list of rows into a named in-memory view. The columns are the union of every row's keys
// in first-seen order, so rows {A,B} and {B,C} give columns A, B, C. Each row then contributes one
// value per column, and a key a row lacks takes whatever value() returns for it. mestre is stored
// as the view's master name; detail views here pass a master's name (CONTADOR, MESTRE), master
// views pass none.
TVisaoDados Visao(const QString &nome, const QList<TLinhaRel> &linhas, const QString &mestre) {
    QStringList colunas;
    // The set gives the membership test, the list keeps the first-seen order.
    QSet<QString> vistas;
    for (const TLinhaRel &l : linhas)
        for (auto it = l.begin(); it != l.end(); ++it)
            if (!vistas.contains(it.key())) {
                vistas.insert(it.key());
                colunas << it.key();
            }
    // Row-major table: one inner vector per row, each the length of colunas and in its order.
    QVector<QVector<QVariant>> dados;
    for (const TLinhaRel &l : linhas) {
        QVector<QVariant> r;
        for (const QString &c : colunas) r << l.value(c);
        dados << r;
    }
    TVisaoDados v = TVisaoDados::Memoria(nome, colunas, dados);
    v.Mestre = mestre;
    return v;
}

namespace {

// Every full-width element, rule and box uses this width, and the column tables below end at it
// (e.g. 166 + 30 = 196).
constexpr double Util = 196;   // Letter with 10 mm margins

// The three captions rotulo3 hands to RotuloParte, which chooses the one shown beside a party's
// number.
const TRotulosParte Rotulos3{QStringLiteral("CNPJ"), QStringLiteral("CPF"), QStringLiteral("DUNS NUMBER")};
// The two-case rule: a CNPJ when longer than 11 characters, otherwise a CPF.
QString MascaraParte2(const QString &numero) { return MascaraParte(numero, false); }

// Column c of a row as trimmed text; a null value gives an empty string.
QString txt(const TLinhaRel &l, const char *c) { return l.value(QString::fromLatin1(c)).toString().trimmed(); }
// The parts that have text, joined by " - ".
QString juntos(const QStringList &partes) {
    QStringList r;
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty()) r << p.trimmed();
    return r.join(QStringLiteral(" - "));
}
// A null date prints empty instead of going through the date conversion.
QString data(const QVariant &v) { return v.isNull() ? QString() : Formats::DateToStr(v.toDate()); }
// The time is put on a fixed day only so the date-time formatter can be used; the day never
// reaches the text.
QString hora(const QVariant &v) { return v.isNull() ? QString() : Formats::FormatDateTime("hh:nn:ss", QDateTime(QDate(2000, 1, 1), v.toTime())); }

// Lays elements down a band, a line at a time (mm).
class TFaixa {
public:
    // y is the cursor in mm from the band's top; passing the band's current Altura appends below
    // what is already there, as the header continuations do.
    explicit TFaixa(TBanda &b, double y = 0) : y(y), m_b(b) {}
    TElemento &texto(double x, double w, const QString &t, double pt = 8, bool negrito = false,
                     Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, const QString &nome = QString()) {
        // Unnamed elements get "t" plus the band's element count, unique within the band as long
        // as elements are only added. The height is altura(pt), the same step linha(pt) takes.
        TElemento e = TElemento::Rotulo(nome.isEmpty() ? QStringLiteral("t%1").arg(m_b.Elementos.size()) : nome,
                                        QRectF(x, y, w, altura(pt)), t);
        e.Fonte.Tamanho = pt;
        e.Fonte.Negrito = negrito;
        e.Alinhamento = a;
        return m_b.Adiciona(e);
    }
    // An empty label whose text the engine asks f for when printing, for values that change per
    // row; placement and style come from texto.
    TElemento &calculado(double x, double w, TCallbackTexto f, double pt = 8, bool negrito = false,
                         Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        TElemento &e = texto(x, w, QString(), pt, negrito, a);
        e.AoCalcularTexto = std::move(f);
        return e;
    }
    // "Rótulo: valor" pairs across the line, each given its share of the width.
    void pares(const QList<QPair<QString, QString>> &p, const QList<double> &larguras, double x0 = 0) {
        // Each pair puts its 6.5 pt caption on the current y and its bold 8 pt value about 2.9 mm
        // lower (altura(6.5) − 0.6). y is then restored so the next pair starts on the same line;
        // m_y2 holds that line's y.
        double x = x0;
        for (int i = 0; i < p.size(); ++i) {
            texto(x, larguras[i], p[i].first, 6.5);
            m_y2 = y;
            y += altura(6.5) - 0.6;
            texto(x, larguras[i], p[i].second, 8, true);
            y = m_y2;
            x += larguras[i];
        }
        // After the row: 3.50 + 4.21 − 0.6 ≈ 7.1 mm, the caption and value heights less the same
        // overlap.
        y += altura(6.5) + altura(8) - 0.6;
    }
    // texto never moves the cursor, so callers step with this after each line, using the tallest
    // font on it.
    void linha(double pt = 8) { y += altura(pt); }
    // Draws a rectangle from y0 down to the cursor plus 0.5 mm around what was laid since y0, then
    // leaves a 1.5 mm gap. Callers record y0 before the box's first line.
    void caixa(double y0, double x = 0, double w = Util) {
        TElemento e = TElemento::FormaGeometrica(QStringLiteral("cx%1").arg(m_b.Elementos.size()), QRectF(x, y0, w, y - y0 + 0.5));
        m_b.Adiciona(e);
        y += 1.5;
    }
    void traco() {
        // Full-width rule at the cursor, then 0.5 mm below it.
        m_b.Adiciona(TElemento::Linha(QStringLiteral("ln%1").arg(m_b.Elementos.size()), QRectF(0, y, Util, 0)));
        y += 0.5;
    }
    TElemento &Adiciona(const TElemento &e) { return m_b.Adiciona(e); }
    // Sets the band's height to the cursor. The header continuations start their TFaixa at this
    // Altura, so it must follow the band's last element.
    void fim() { m_b.Altura = y; }
    // Points to mm (0.3528 mm per point), times a factor of 1.35, plus 0.4 mm: 8 pt gives about
    // 4.21 mm, 6.5 pt about 3.50 mm and 10 pt about 5.16 mm.
    static double altura(double pt) { return pt * 0.3528 * 1.35 + 0.4; }
    // Public so callers can jump back, as the payment slip does to write inside a box drawn beside
    // rows already laid.
    double y;

private:
    // Held by reference: the TFaixa must not outlive the band it lays.
    TBanda &m_b;
    // Scratch for pares: the line's y while a value sits below its caption.
    double m_y2 = 0;
};

// The bases' page header: title, date, time and page; the city hall's name when shown.
void cabecalho(TRelatorio &r, const TCabecalhoRel &cab, bool nomeEmp, const QStringList &titulos = {}) {
    // The title spans 0–120 mm, leaving 120–196 for date (22), time (14) and page-of-total (40),
    // all right-aligned.
    TFaixa f(r.CabecalhoPagina);
    TElemento &t = f.texto(0, 120, cab.titulo, 10, true, Qt::AlignLeft | Qt::AlignVCenter, "lbRelatorio");
    t.Fonte.Italico = true;
    // System variables are built directly rather than through texto, so they keep fixed names and
    // sit on the title's y without moving the cursor.
    auto var = [&](const char *nome, double x, double w, TVariavelSistema v) {
        TElemento e = TElemento::VariavelSistema(QLatin1String(nome), QRectF(x, f.y, w, TFaixa::altura(8)), v);
        e.Fonte.Tamanho = 8;
        e.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
        r.CabecalhoPagina.Adiciona(e);
    };
    var("sysData", 120, 22, TVariavelSistema::Data);
    var("sysHora", 142, 14, TVariavelSistema::Hora);
    var("sysPagina", 156, 40, TVariavelSistema::PaginaDeTotal);
    // The step uses the 10 pt title's height, the tallest item on the line.
    f.linha(10);
    // lbNomeEmp is laid only when asked for, with cab.empresa baked in.
    if (nomeEmp) {
        f.texto(0, Util, cab.empresa, 10, true, Qt::AlignLeft | Qt::AlignVCenter, "lbNomeEmp");
        f.linha(10);
    }
    for (const QString &s : titulos) {
        f.texto(0, Util, s, 9, true, Qt::AlignHCenter | Qt::AlignVCenter);
        f.linha(9);
    }
    // The rule and fim close the band. Layouts that add header lines start a new TFaixa at the
    // band's Altura, so they must run after this.
    f.traco();
    f.fim();
}

// Each layout except the payment slip starts here: a named report on Letter paper, with no views
// or bands laid yet.
TRelatorio base(const QString &nome) {
    TRelatorio r;
    r.Nome = nome;
    r.Pagina = TConfigPagina::Carta();
    return r;
}

// Boxed three-line identification with values read now and baked into labels, not callbacks. The
// pairs start at x = 1 and their widths total 196 on each line; cep arrives already formatted.
void identificaDeclarante(TFaixa &f, const TLinhaRel &d, const QString &cep) {
    const double y0 = f.y;
    f.texto(1, Util, "IDENTIFICAÇÃO DO DECLARANTE", 8, true);
    f.linha();
    f.pares({{"CPF/CNPJ", MascaraParte2(txt(d, "CAD_CNPJCPF"))},
             {"Inscrição Municipal", txt(d, "CAD_INSCMUNICIPAL")},
             {"Nome do Declarante", txt(d, "CAD_RAZSOCIAL")}},
            {40, 36, 120}, 1);
    f.pares({{"Endereço", txt(d, "CAD_LOGRADOURO")}, {"Número", txt(d, "CAD_NUMERO")},
             {"Complemento", txt(d, "CAD_COMPLEMENTO")}},
            {110, 26, 60}, 1);
    f.pares({{"Bairro", txt(d, "CAD_BAIRRO")}, {"CEP", cep}, {"Município", txt(d, "CAD_CIDADE")},
             {"UF", txt(d, "CAD_UF")}},
            {70, 26, 80, 20}, 1);
    f.caixa(y0);
}

// Same frame for the accountant; a blank CTD_CNPJCPF stays blank rather than being passed to the
// mask.
void identificaContador(TFaixa &f, const TLinhaRel &c) {
    const double y0 = f.y;
    f.texto(1, Util, "IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES", 8, true);
    f.linha();
    const QString n = txt(c, "CTD_CNPJCPF");
    f.pares({{"CPF/CNPJ", n.isEmpty() ? QString() : MascaraParte2(n)}, {"Inscrição CRC", txt(c, "CTD_CODIGOCRC")},
             {"Nome do Responsável", txt(c, "CTD_NOME")}},
            {40, 36, 120}, 1);
    f.pares({{"Endereço", txt(c, "CTD_LOGRADOURO")}, {"Número", txt(c, "CTD_NUMERO")},
             {"Complemento", txt(c, "CTD_COMPLEMENTO")}},
            {110, 26, 60}, 1);
    f.pares({{"Bairro", txt(c, "CTD_BAIRRO")}, {"CEP", FormatoRel::Cep(txt(c, "CTD_CEP"))},
             {"Município", txt(c, "CTD_CIDADE")}, {"UF", txt(c, "CTD_UF")}},
            {70, 26, 80, 20}, 1);
    f.caixa(y0);
}

// Elements named with a prefix hide together (a block's summary).
void mostra(TBanda &b, const QString &prefixo, bool visivel) {
    for (TElemento &e : b.Elementos)
        if (e.Nome.startsWith(prefixo)) e.Visivel = visivel;
}

// Lays a title, the no-information text and eight caption/value pairs. The no-information text and
// the first pair row share one y, so callers show one or the other through p + "Sem" against p +
// "Rot" / p + "Val".
void anual(TFaixa &f, const QString &titulo, const QList<TLinhaRel> &anual, const char *prefixo) {
    const QString p = QString::fromLatin1(prefixo);
    f.texto(0, Util, titulo, 8, true, Qt::AlignLeft | Qt::AlignVCenter, p + "Titulo");
    f.linha();
    f.texto(2, Util, Recibos::SemInformacoes, 8, false, Qt::AlignLeft | Qt::AlignVCenter, p + "Sem");
    // Only the first yearly row is read; with none, an empty row is read instead.
    const TLinhaRel a = anual.isEmpty() ? TLinhaRel() : anual.first();
    const QList<QPair<QString, QString>> v = {
        {"Nº func. no início do ano", txt(a, "DEA_FUNCATIVOSINI")},
        {"Nº func. no fim do ano", txt(a, "DEA_FUNCATIVOSFIM")},
        {"Valor das despesas ", Valor(a.value("DEA_VLRDESPESA"))},
        {"Valor das receitas  ", Valor(a.value("DEA_VLRRECEITA"))},
        {"Valor do ativo  ", Valor(a.value("DEA_VLRATIVO"))},
        {"Valor do pasivo  ", Valor(a.value("DEA_VLRPASSIVO"))},
        {"Valor do patrimônio líquido", Valor(a.value("DEA_VLRPATRIMONIOLIQ"))},
        {"Valor do capital social", Valor(a.value("DEA_VLRCAPITALSOCIAL"))},
    };
    for (int i = 0; i < v.size(); ++i) {
        // Two columns: even indexes at x = 0, odd at 98. The line advances after each odd one, so
        // eight pairs take four lines.
        const double x = (i % 2) * 98;
        // Caption 60 mm; the value sits at x + 62, 30 mm wide, and Numerico lets CortaNaColuna
        // shrink it instead of spilling into the next column.
        f.texto(x + 2, 60, v[i].first, 8, false, Qt::AlignLeft | Qt::AlignVCenter, p + "Rot" + QString::number(i));
        f.texto(x + 62, 30, v[i].second, 8, true, Qt::AlignRight | Qt::AlignVCenter, p + "Val" + QString::number(i))
            .Numerico = true;
        if (i % 2) f.linha();
    }
}

} // namespace

// ---- individual receipt ----

TRelatorio Recibo(const Recibos::TDadosRecibo &d, const TCabecalhoRel &cab) {
    // Almost everything is baked in at build time; only the month, the yearly title and the two
    // blocks' texts and visibility are set in the hook below.
    TRelatorio r = base(QStringLiteral("Recibo de entrega"));
    cabecalho(r, cab, true, {Recibos::TituloRecibo});
    {
        // Continues the page header below what cabecalho laid, starting at its Altura.
        TFaixa f(r.CabecalhoPagina, r.CabecalhoPagina.Altura);
        f.texto(0, 40, QStringLiteral("Mês de Referência:"), 8, true);
        // Laid empty; the hook fills it by this name.
        f.texto(40, 100, QString(), 8, true, Qt::AlignLeft | Qt::AlignVCenter, "lbMesReferencia");
        f.linha();
        f.fim();
    }
    const TLinhaRel &dec = d.Declarante;
    TFaixa f(r.Detalhe);
    identificaDeclarante(f, dec, FormatoRel::Cep(txt(dec, "CAD_CEP")));
    identificaContador(f, d.Contador);

    // One block per direction: title, a text line named pre + "Texto", four summary lines and the
    // per-CST values. de selects the direction: 10 means issued notes (CST 10–19), any other value
    // received notes (21–25 plus substitution).
    auto bloco = [&](const QString &titulo, const TLinhaRel &res, const char *p, const char *pre, const char *iss,
                     int de, int ate) {
        const QString pr = QString::fromLatin1(pre);
        f.texto(0, Util, titulo, 9, true);
        f.linha(9);
        f.texto(2, Util, QString(), 8, true, Qt::AlignLeft | Qt::AlignVCenter, pr + "Texto");
        const QString P = QString::fromLatin1(p);
        // de == 10 is the only test that picks the issued-notes ISS formula.
        const qint64 declarado = de == 10 ? Recibos::IssDeclaradoEmitidas(res) : Recibos::IssDeclaradoRecebidas(res);
        // Counts and amounts come from the summary row's columns prefixed by p, e.g.
        // NFE_QUANTIDADE.
        const QList<QPair<QString, QString>> linhas = {
            {"Quantidade de NFs declaradas", QString::number(res.value(P + "_QUANTIDADE").toLongLong())},
            {"Valor total dos serviços prestados", Valor(res.value(P + "_VLRSERVICO"))},
            {"Valor total das NFs declaradas", Valor(res.value(P + "_VLRTOTAL"))},
            {"Valor total do ISS declarado", FormatoRel::Centavos(declarado)},
        };
        Q_UNUSED(iss);
        // Caption 80 mm at x = 2; value 40 mm right-aligned, ending at 122.
        for (int i = 0; i < linhas.size(); ++i) {
            f.texto(2, 80, linhas[i].first, 8, false, Qt::AlignLeft | Qt::AlignVCenter, pr + "R" + QString::number(i));
            f.texto(82, 40, linhas[i].second, 8, true, Qt::AlignRight | Qt::AlignVCenter, pr + "V" + QString::number(i))
                .Numerico = true;
            f.linha();
        }
        f.texto(2, Util, "VALOR DOS ISS POR SITUAÇÃO TRIBUTÁRIA", 8, true, Qt::AlignLeft | Qt::AlignVCenter, pr + "Cst");
        f.linha();
        QList<QPair<QString, QString>> csts;
        // One entry per code in [de, ate] inclusive: 10–19 gives ten entries.
        for (int c = de; c <= ate; ++c)
            csts << qMakePair(QStringLiteral("CST %1").arg(c), FormatoRel::Centavos(Recibos::IssCst(res, c)));
        // Only the received block adds the substitution line, giving six entries.
        if (de == 21)
            csts << qMakePair(QStringLiteral("ISS devido por substituição tributária a recolher"),
                              FormatoRel::Centavos(Recibos::IssSubstituicao(res)));
        // Two per line as in anual. A caption over 10 characters, like the substitution text, gets
        // 66 mm and its value moves to x + 66; "CST 12" fits in 20 mm with its value at x + 22.
        for (int i = 0; i < csts.size(); ++i) {
            const double x = (i % 2) * 98;
            const bool longo = csts[i].first.size() > 10;
            f.texto(x + 2, longo ? 66 : 20, csts[i].first, 8, false, Qt::AlignLeft | Qt::AlignVCenter,
                    pr + "CR" + QString::number(i));
            f.texto(x + (longo ? 66 : 22), 30, csts[i].second, 8, true, Qt::AlignRight | Qt::AlignVCenter,
                    pr + "CV" + QString::number(i))
                .Numerico = true;
            // The second test ends the line when the last entry sits alone in the left column,
            // which happens on an odd count.
            if (i % 2 || i == csts.size() - 1) f.linha();
        }
        f.traco();
    };
    // Issued block: summary columns NFE_…, element names emi…; the received block below uses NFR_…
    // and rec….
    bloco("SERVIÇOS PRESTADOS NO MÊS", d.Emitidas, "NFE", "emi", "NEI_VLRISS", 10, 19);
    bloco("SERVIÇOS TOMADOS NO MÊS", d.Recebidas, "NFR", "rec", "NRI_VLRISS", 21, 25);
    // The yearly block gets an empty title here; the hook sets anuTitulo from the criteria year.
    anual(f, QString(), d.Anual, "anu");
    f.traco();
    f.texto(0, 60, "Declaração recebida via internet", 8, true);
    // Receipt date and time from the declarant row; a null in either prints empty.
    f.texto(60, 100, "em " + data(dec.value("PTL_DATA")) + ", às " + hora(dec.value("PTL_HORA")), 8, true);
    f.linha();
    f.texto(0, 40, "Número do Recibo:", 8, true);
    f.texto(40, 100, txt(dec, "PTL_PROTOCOLORECEB"), 8, true, Qt::AlignLeft | Qt::AlignVCenter, "lbProtocolo");
    f.linha();
    f.texto(0, 170, "QUANTIDADE DE NOTAS FISCAIS CANCELADAS/EXTRAVIADAS INFORMADAS NA DECLARAÇÃO:", 8, true);
    // Right-aligned count in the last 26 mm of the line.
    f.texto(170, 26, QString::number(dec.value("NFA_QUANTIDADE").toLongLong()), 8, true, Qt::AlignRight | Qt::AlignVCenter);
    f.linha();
    f.fim();

    // Before printing: the month, the yearly heading, and each block's
    // summary or the text that says why there is none.
    r.AntesImprimir = [d](TRelatorio &rel) {
        // d is captured by copy, so the hook does not depend on the caller's data staying alive.
        const int ano = d.Criterio.Ano;
        // These lookups use the names laid above; renaming one there means renaming it here.
        rel.Elemento("lbMesReferencia")->Texto = Recibos::MesReferencia(d.Criterio.Mes, ano);
        rel.Elemento("anuTitulo")->Texto = Recibos::TituloAnual(ano);
        const QString te = Recibos::TextoEmitidas(d), tr = Recibos::TextoRecebidas(d);
        rel.Elemento("emiTexto")->Texto = te;
        rel.Elemento("recTexto")->Texto = tr;
        // A block with an explanatory text hides its summary, CST heading and values and shows the
        // text; an empty text does the reverse.
        for (const auto &[pre, texto] : {std::pair{QStringLiteral("emi"), te}, {QStringLiteral("rec"), tr}}) {
            for (const char *s : {"R", "V", "Cst", "CR", "CV"}) mostra(rel.Detalhe, pre + s, texto.isEmpty());
            mostra(rel.Detalhe, pre + "Texto", !texto.isEmpty());
        }
        // The yearly pairs show only when there are yearly rows; otherwise anuSem shows in their
        // place.
        for (const char *s : {"anuRot", "anuVal"}) mostra(rel.Detalhe, s, !d.Anual.isEmpty());
        mostra(rel.Detalhe, "anuSem", d.Anual.isEmpty());
    };
    // Runs last so it sees every element, sub-reports included.
    return CortaNaColuna(std::move(r));
}

// ---- collective receipt ----

TRelatorio Coletivo(const Recibos::TDadosColetivo &d, const TCabecalhoRel &cab) {
    TRelatorio r = base(QStringLiteral("Recibo de Entrega Coletivo"));
    cabecalho(r, cab, true, {Recibos::TituloColetivo});
    {
        TFaixa f(r.CabecalhoPagina, r.CabecalhoPagina.Altura);
        f.texto(0, 40, QStringLiteral("Mês de Referência:"), 8, true);
        // The month is already text in d, so no hook is needed.
        f.texto(40, 100, d.MesReferencia, 8, true, Qt::AlignLeft | Qt::AlignVCenter, "MES_REFERENCIA");
        f.linha();
        f.fim();
    }
    // PROTOCOLOS and SEMMOV name CONTADOR as their master view, and CONTADOR drives the report.
    r.AdicionaVisao(Visao("CONTADOR", d.Contadores));
    r.AdicionaVisao(Visao("PROTOCOLOS", d.Protocolos, "CONTADOR"));
    r.AdicionaVisao(Visao("SEMMOV", d.SemMovimento, "CONTADOR"));
    r.VisaoMestre = QStringLiteral("CONTADOR");

    // One accountant row per page group; its identification is laid at run
    // time from the row.
    TFaixa f(r.Detalhe);
    // This band repeats per accountant row, so values come from callbacks instead of the baked
    // labels the individual receipt uses.
    const double y0 = f.y;
    f.texto(1, Util, "IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES", 8, true);
    f.linha();
    // Callback for one column: a missing column or blank value gives empty. Otherwise numero masks
    // it as CPF/CNPJ, else cep formats it as a postal code, tested in that order.
    auto valor = [](const char *c, bool numero = false, bool cep = false) -> TCallbackTexto {
        const QString col = QString::fromLatin1(c);
        return [col, numero, cep](const TContextoRelatorio &x) {
            const QString v = x.TemCampo(QString(), col) ? x.Valor(col).toString().trimmed() : QString();
            if (v.isEmpty()) return v;
            return numero ? MascaraParte2(v) : cep ? FormatoRel::Cep(v) : v;
        };
    };
    // Captions on one line at 6.5 pt, then the per-row values below at 8 pt bold at the same x.
    // Unlike TFaixa::pares, it steps the cursor by whole lines.
    auto pares = [&](const QList<std::tuple<QString, TCallbackTexto, double>> &ps) {
        double x = 1;
        for (const auto &[rot, cb, w] : ps) {
            f.texto(x, w, rot, 6.5);
            x += w;
        }
        f.linha(6.5);
        x = 1;
        for (const auto &[rot, cb, w] : ps) {
            f.calculado(x, w, cb, 8, true);
            x += w;
        }
        f.linha();
    };
    pares({{"CPF/CNPJ", valor("CTD_CNPJCPF", true), 40}, {"Inscrição CRC", valor("CTD_CODIGOCRC"), 36},
           {"Nome do Responsável", valor("CTD_NOME"), 120}});
    pares({{"Endereço", valor("CTD_LOGRADOURO"), 110}, {"Número", valor("CTD_NUMERO"), 26},
           {"Complemento", valor("CTD_COMPLEMENTO"), 60}});
    pares({{"Bairro", valor("CTD_BAIRRO"), 70}, {"CEP", valor("CTD_CEP", false, true), 26},
           {"Município", valor("CTD_CIDADE"), 80}, {"UF", valor("CTD_UF"), 20}});
    f.caixa(y0);

    // Calls MascaraParte without the false that MascaraParte2 passes.
    auto numero = [](const TContextoRelatorio &x) { return MascaraParte(x.Valor("CAD_CNPJCPF").toString()); };
    // Deliveries of the month.
    auto prot = std::make_shared<TRelatorio>();
    prot->Nome = QStringLiteral("Protocolos");
    // The sub-report has its own PROTOCOLOS view, also linked to CONTADOR.
    prot->AdicionaVisao(Visao("PROTOCOLOS", d.Protocolos, "CONTADOR"));
    {
        TFaixa t(prot->Titulo);
        t.texto(0, Util, "DECLARAÇÕES TRANSMITIDAS PELO RESPONSÁVEL ACIMA", 9, true);
        t.linha(9);
        const QList<QPair<QString, QString>> cab2 = {{"CPF/CNPJ", "Declarante"}, {"Inscrição", "Municipal"},
                                                     {"Nome Declarante", ""},     {"ISS Próprio a", "Pagar"},
                                                     {"ISS Retido a", "Pagar"},   {"Data da", "Transmissão"},
                                                     {"Protocolo", ""}};
        // Seven columns, each x the previous x plus its width, the last ending at 166 + 30 = 196.
        const double xs[] = {0, 30, 52, 104, 126, 148, 166}, ws[] = {30, 22, 52, 22, 22, 18, 30};
        // Two heading lines: the first words, then the second words; an empty second part leaves
        // the slot blank.
        for (int i = 0; i < cab2.size(); ++i) t.texto(xs[i], ws[i], cab2[i].first, 7, true);
        t.linha(7);
        for (int i = 0; i < cab2.size(); ++i)
            if (!cab2[i].second.isEmpty()) t.texto(xs[i], ws[i], cab2[i].second, 7, true);
        t.linha(7);
        t.traco();
        t.fim();
        TFaixa dt(prot->Detalhe);
        dt.calculado(0, 30, numero, 7);
        // CampoTexto elements print the column directly; their size is set by the loop below.
        dt.Adiciona(TElemento::CampoTexto("CAD_INSCMUNICIPAL", QRectF(30, 0, 22, TFaixa::altura(7)), "CAD_INSCMUNICIPAL"));
        dt.Adiciona(TElemento::CampoTexto("CAD_RAZSOCIAL", QRectF(52, 0, 52, TFaixa::altura(7)), "CAD_RAZSOCIAL"));
        dt.calculado(104, 20, [](const TContextoRelatorio &x) { return Valor(x.Valor("VALOR_ISS")); }, 7, false,
                     Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        dt.calculado(126, 20, [](const TContextoRelatorio &x) { return Valor(x.Valor("VALOR_ISS_RETIDO")); }, 7, false,
                     Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        dt.calculado(148, 18, [](const TContextoRelatorio &x) { return data(x.Valor("PTL_DATA")); }, 7);
        dt.Adiciona(TElemento::CampoTexto("PTL_PROTOCOLORECEB", QRectF(166, 0, 30, TFaixa::altura(7)), "PTL_PROTOCOLORECEB"));
        dt.linha(7);
        dt.traco();
        // Forces 7 pt on every detail element, including the CampoTexto fields and the rule, which
        // are not sized where they are added.
        for (TElemento &e : prot->Detalhe.Elementos) e.Fonte.Tamanho = 7;
        dt.fim();
    }
    // No-movement declarations of the same deliveries.
    auto sem = std::make_shared<TRelatorio>();
    sem->Nome = QStringLiteral("SemMovimento");
    // With no no-movement rows the sub-report gets no view and no detail band, so only its heading
    // prints.
    if (!d.SemMovimento.isEmpty()) sem->AdicionaVisao(Visao("SEMMOV", d.SemMovimento, "CONTADOR"));
    {
        TFaixa t(sem->Titulo);
        t.linha(4);
        t.texto(0, Util, "DECLARAÇÕES SEM MOVIMENTO FEITAS PELO RESPONSÁVEL ACIMA", 9, true);
        t.linha(9);
        t.texto(0, 30, "CPF/CNPJ", 7, true);
        t.texto(30, 80, "Nome Declarante", 7, true);
        t.texto(110, 86, "Descrição", 7, true);
        t.linha(7);
        t.texto(0, 30, "Declarante", 7, true);
        t.linha(7);
        t.traco();
        t.fim();
        if (!d.SemMovimento.isEmpty()) {   // else the heading alone
            TFaixa dt(sem->Detalhe);
            dt.calculado(0, 30, numero, 7);
            dt.Adiciona(TElemento::CampoTexto("CAD_RAZSOCIAL", QRectF(30, 0, 80, TFaixa::altura(7)), "CAD_RAZSOCIAL"))
                .Fonte.Tamanho = 7;
            // Built by DescricaoSemMovimento from the two no-movement columns of the row.
            dt.calculado(110, 86, [](const TContextoRelatorio &x) {
                return Recibos::DescricaoSemMovimento(x.Valor("DCM_SEMMOVPRESTADOS").toString(),
                                                      x.Valor("DCM_SEMMOVTOMADOS").toString());
            }, 7);
            dt.linha(7);
            dt.fim();
        }
    }
    // A 2 mm gap after the box. Both sub-reports are anchored at this y with zero height, so their
    // size comes from their own bands.
    f.linha(2);
    r.Detalhe.Adiciona(TElemento::Sub("subProtocolos", QRectF(0, f.y, Util, 0), prot));
    r.Detalhe.Adiciona(TElemento::Sub("subSemMovimento", QRectF(0, f.y, Util, 0), sem));
    // The band's height ends at the sub-report anchor.
    f.fim();
    return CortaNaColuna(std::move(r));
}

// ---- declaration statement ----

namespace {

// A note section: the notes with their items, the totals per tax
// situation and the section's three totals; or the text that says why
// there are none.
std::shared_ptr<TRelatorio> secaoNotas(const QList<Extrato::TNota> &notas, const QList<TLinhaRel> &csts, bool emitidas,
                                       const QString &textoVazio) {
    // Column prefixes: NFE/NEI for issued notes and their items, NFR/NRI for received ones.
    const QString p = emitidas ? QStringLiteral("NFE") : QStringLiteral("NFR");
    const QString i = emitidas ? QStringLiteral("NEI") : QStringLiteral("NRI");
    auto sub = std::make_shared<TRelatorio>();
    sub->Nome = emitidas ? QStringLiteral("Emitidas") : QStringLiteral("Recebidas");
    QList<TLinhaRel> linhas;
    // Flattens notes into one row per item, or one row for a note without items. Each row is
    // tagged with CHAVE so the group below breaks once per note.
    for (const Extrato::TNota &n : notas) {
        // Party number, note number and series joined with "|", e.g. "X|45|1"; notes differing in
        // any part fall into different groups.
        const QString chave = n.Nota.value("PDT_CNPJCPF").toString() + "|" + n.Nota.value(p + "_NUMERONF").toString() +
                              "|" + n.Nota.value(p + "_SERIE").toString();
        if (n.Itens.isEmpty()) {
            TLinhaRel l = n.Nota;
            l.insert("CHAVE", chave);
            linhas << l;
        }
        for (TLinhaRel l : n.Itens) {
            l.insert("CHAVE", chave);
            linhas << l;
        }
    }
    TFaixa t(sub->Titulo);
    t.texto(0, Util, emitidas ? "SERVIÇOS PRESTADOS NO MÊS" : "SERVIÇOS TOMADOS NO MÊS", 9, true);
    t.linha(9);
    // A non-empty textoVazio replaces the whole section with the title and that text.
    if (!textoVazio.isEmpty()) {
        t.texto(2, Util, textoVazio, 8, true);
        t.linha();
        t.fim();
        return sub;   // no view: the title prints alone
    }
    // Added only when the section has notes to show; linked to the statement's MESTRE view.
    sub->AdicionaVisao(Visao(emitidas ? "NOTASEMITIDAS" : "NOTASRECEBIDAS", linhas, "MESTRE"));
    // The party's number keeps a clear gap from the right-aligned total before it.
    const double xs[] = {0, 18, 32, 52, 82, 106, 130, 161}, ws[] = {18, 14, 20, 30, 24, 24, 26, 35};
    const QStringList cab = {"Nº Nota", "Nº Série", "Data Emissão", "Cód. IBGE Local Serviço", "Valor Serviços",
                             "Valor Mercadorias", "Valor Total NF",
                             emitidas ? "CPF/CNPJ Tomador" : "CPF/CNPJ Prestador"};
    for (int k = 0; k < cab.size(); ++k) t.texto(xs[k], ws[k], cab[k], 6.5, true);
    t.linha(6.5);
    const QStringList cab2 = {"Descrição do Serviço", "Cód. Item Lista", "CST", "Valor Serviço", "Alíquota", "Valor ISS"};
    // Item columns indented 4 mm under the note line, ending at 176 + 20 = 196.
    const double xi[] = {4, 96, 120, 132, 156, 176}, wi[] = {92, 24, 12, 24, 20, 20};
    for (int k = 0; k < cab2.size(); ++k) t.texto(xi[k], wi[k], cab2[k], 6.5, true);
    t.linha(6.5);
    t.traco();
    t.fim();

    // Groups on CHAVE, so the note line in the group header prints once per note and its items
    // follow in the detail band.
    TGrupo &g = sub->AdicionaGrupo("Nota", "CHAVE");
    g.MantemJunto = true;
    TFaixa gh(g.Cabecalho);
    // Adds a 7 pt computed element; with no callback it prints column c trimmed. It returns a
    // pointer so aDireita can change the element after it is added.
    auto campo = [&](TFaixa &f, double x, double w, const QString &c, TCallbackTexto cb = {}) {
        TElemento &e = f.calculado(x, w, cb ? cb : [c](const TContextoRelatorio &ctx) {
            return ctx.Valor(c).toString().trimmed();
        }, 7);
        return &e;
    };
    // Callback printing column c through FormatoRel::Valor.
    auto valor = [](const QString &c) { return [c](const TContextoRelatorio &x) { return Valor(x.Valor(c)); }; };
    // Numeric columns are right-aligned and marked so CortaNaColuna shrinks or replaces them
    // instead of cutting them.
    auto aDireita = [](TElemento *e) {
        e->Numerico = true;
        e->Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    };
    campo(gh, xs[0], ws[0], p + "_NUMERONF");
    campo(gh, xs[1], ws[1], p + "_SERIE");
    // c is empty because the callback reads its own column.
    campo(gh, xs[2], ws[2], "", [p](const TContextoRelatorio &x) { return data(x.Valor(p + "_DTEMISSAO")); });
    campo(gh, xs[3], ws[3], p + "_CODIBGE");
    aDireita(campo(gh, xs[4], ws[4], "", valor(p + "_VLRSERVICO")));
    aDireita(campo(gh, xs[5], ws[5], "", valor(p + "_VLRPRODUTO")));
    aDireita(campo(gh, xs[6], ws[6], "", valor(p + "_VLRTOTAL")));
    campo(gh, xs[7], ws[7], "",
          [](const TContextoRelatorio &x) { return FormatoRel::NumeroExtrato(x.Valor("PDT_CNPJCPF").toString()); });
    gh.linha(7);
    gh.fim();
    TFaixa dt(sub->Detalhe);
    // Item sequence and description: sequence 2 prints "2 - " followed by the trimmed description.
    campo(dt, xi[0], wi[0], "", [i](const TContextoRelatorio &x) {
        return x.Valor(i + "_CODSEQ").toString() + " - " + x.Valor(i + "_DESCSERVICO").toString().trimmed();
    });
    campo(dt, xi[1], wi[1], "ATV_CODIGO");
    campo(dt, xi[2], wi[2], "CST_CODIGO");
    aDireita(campo(dt, xi[3], wi[3], "", valor(i + "_VLRTOTAL")));
    aDireita(campo(dt, xi[4], wi[4], "", [i](const TContextoRelatorio &x) {
        // Two-section format; the part after ";" applies to negative rates.
        return Formats::FormatFloat("#,0.00 %;-#,0.00 %", x.Valor(i + "_ALIQISS").toDouble());
    }));
    aDireita(campo(dt, xi[5], wi[5], "", valor(i + "_VLRISS")));
    dt.linha(7);
    dt.fim();
    // A note without items prints its line alone.
    sub->Detalhe.AoVerificarVisivel = [i](const TContextoRelatorio &x) { return !x.Valor(i + "_CODSEQ").isNull(); };

    // The summary closes the section: CST totals from csts, then three totals from Totaliza.
    TFaixa sm(sub->Sumario);
    sm.traco();
    sm.texto(0, Util, "VALORES TOTAIS POR SITUAÇÃO TRIBUTÁRIA", 8, true);
    sm.linha();
    sm.texto(0, 120, "Situação Tributária", 7, true);
    sm.texto(120, 38, "Base de Cálculo", 7, true, Qt::AlignRight | Qt::AlignVCenter);
    sm.texto(158, 38, "Valor ISS", 7, true, Qt::AlignRight | Qt::AlignVCenter);
    sm.linha(7);
    // One line per CST row: code and description, base and ISS.
    for (const TLinhaRel &c : csts) {
        sm.texto(0, 120, txt(c, "CST_CODIGO") + " - " + txt(c, "CST_DESCRICAO"), 7);
        sm.texto(120, 38, Valor(c.value("NEI_VLRTOTAL")), 7, false, Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        sm.texto(158, 38, Valor(c.value("NEI_VLRISS")), 7, false, Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        sm.linha(7);
    }
    // The totals are integers formatted by FormatoRel::Centavos; emitidas chooses their captions
    // below.
    const Extrato::TTotais tot = Extrato::Totaliza(notas, emitidas);
    const QList<QPair<QString, qint64>> totais =
        emitidas ? QList<QPair<QString, qint64>>{{"Valor Total dos Serviços Prestados", tot.Servicos},
                                                 {"Valor Total das Notas Fiscais Emitidas", tot.Notas},
                                                 {"Valor do ISS próprio a recolher", tot.Iss}}
                 : QList<QPair<QString, qint64>>{{"Valor Total dos Serviços Tomados", tot.Servicos},
                                                 {"Valor Total das Notas Fiscais Recebidas", tot.Notas},
                                                 {"Valor do ISS retido a recolher:", tot.Iss}};
    // Captions at 90–158 mm, values in the same 158–196 column as the CST ISS values.
    for (const auto &[rot, v] : totais) {
        sm.texto(90, 68, rot, 8, true);
        sm.texto(158, 38, FormatoRel::Centavos(v), 8, true, Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        sm.linha();
    }
    sm.fim();
    return sub;
}

} // namespace

TRelatorio Extrato(const Extrato::TDados &d, const TCabecalhoRel &cab) {
    TRelatorio r = base(QStringLiteral("Relatório de declaração"));
    // The statement prints once per MESTRE row, and the sub-reports below link to this view by
    // name.
    r.AdicionaVisao(Visao("MESTRE", d.Mestres));
    r.VisaoMestre = QStringLiteral("MESTRE");
    // No city-hall line here; the company name goes in the header continuation instead.
    cabecalho(r, cab, false);
    {
        TFaixa f(r.CabecalhoPagina, r.CabecalhoPagina.Altura);
        // d.Empresa is baked in; the element is named lbEmpresa.
        f.texto(0, 100, d.Empresa, 9, true, Qt::AlignLeft | Qt::AlignVCenter, "lbEmpresa");
        f.texto(100, 96, Extrato::Titulo, 9, true, Qt::AlignRight | Qt::AlignVCenter);
        f.linha(9);
        f.texto(0, 100, "SECRETARIA MUNICIPAL DA FAZENDA", 8, true);
        f.texto(100, 60, "Mês de Referência:", 8, true, Qt::AlignRight | Qt::AlignVCenter);
        f.texto(160, 36, Recibos::MesReferencia(d.Criterio.Mes, d.Criterio.Ano), 8, true,
                Qt::AlignRight | Qt::AlignVCenter, "lbMesReferencia");
        f.linha();
        f.traco();
        f.fim();
    }
    // The identification of each master row (one statement per accountant).
    TFaixa f(r.Detalhe);
    // modo 1 formats with NumeroExtrato, 2 masks a postal code as #####-###, any other value
    // prints as read; blank stays blank.
    auto v = [](const char *c, int modo = 0) -> TCallbackTexto {
        const QString col = QString::fromLatin1(c);
        return [col, modo](const TContextoRelatorio &x) {
            const QString s = x.Valor(col).toString().trimmed();
            if (s.isEmpty()) return s;
            return modo == 1 ? FormatoRel::NumeroExtrato(s) : modo == 2 ? FormatoRel::Mascara("#####-###", s) : s;
        };
    };
    // Same three-line identification box as the receipts, but each value is a per-row callback.
    auto bloco = [&](const QString &titulo, const QList<std::tuple<QString, TCallbackTexto, double>> &l1,
                     const QList<std::tuple<QString, TCallbackTexto, double>> &l2,
                     const QList<std::tuple<QString, TCallbackTexto, double>> &l3) {
        const double y0 = f.y;
        f.texto(1, Util, titulo, 8, true);
        f.linha();
        for (const auto &linha : {l1, l2, l3}) {
            double x = 1;
            for (const auto &[rot, cb, w] : linha) {
                f.texto(x, w, rot, 6.5);
                x += w;
            }
            f.linha(6.5);
            x = 1;
            for (const auto &[rot, cb, w] : linha) {
                f.calculado(x, w, cb, 8, true);
                x += w;
            }
            f.linha();
        }
        f.caixa(y0);
    };
    bloco("IDENTIFICAÇÃO DO DECLARANTE",
          {{"CNPJ do Declarante", v("CAD_CNPJCPF", 1), 40}, {"Inscrição Municipal", v("CAD_INSCMUNICIPAL"), 36},
           {"Nome do Declarante", v("CAD_RAZSOCIAL"), 120}},
          {{"Endereço", v("CAD_LOGRADOURO"), 110}, {"Número", v("CAD_NUMERO"), 26},
           {"Complemento", v("CAD_COMPLEMENTO"), 60}},
          {{"Bairro", v("CAD_BAIRRO"), 70}, {"CEP", v("CAD_CEP", 2), 26}, {"Município", v("CAD_CIDADE"), 80},
           {"UF", v("CAD_UF"), 20}});
    bloco("IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES",
          {{"CPF/CNPJ", v("CTD_CNPJCPF", 1), 40}, {"Inscrição CRC", v("CTD_CODIGOCRC"), 36},
           {"Nome do Responsável", v("CTD_NOME"), 120}},
          {{"Endereço", v("CTD_LOGRADOURO"), 110}, {"Número", v("CTD_NUMERO"), 26},
           {"Complemento", v("CTD_COMPLEMENTO"), 60}},
          {{"Bairro", v("CTD_BAIRRO"), 70}, {"CEP", v("CTD_CEP", 2), 26}, {"Município", v("CTD_CIDADE"), 80},
           {"UF", v("CTD_UF"), 20}});
    // All four sub-reports share this anchor y.
    const double ySub = f.y;
    r.Detalhe.Adiciona(TElemento::Sub("subEmitidas", QRectF(0, ySub, Util, 0),
                                      secaoNotas(d.Emitidas, d.CstEmitidas, true, Extrato::TextoEmitidas(d))));
    r.Detalhe.Adiciona(TElemento::Sub("subRecebidas", QRectF(0, ySub, Util, 0),
                                      secaoNotas(d.Recebidas, d.CstRecebidas, false, Extrato::TextoRecebidas(d))));
    // Cancelled or lost notes.
    auto anul = std::make_shared<TRelatorio>();
    anul->Nome = QStringLiteral("Anuladas");
    // A view only when there are rows; otherwise the title band carries the explanation.
    if (!d.Anuladas.isEmpty()) anul->AdicionaVisao(Visao("ANULADAS", d.Anuladas, "MESTRE"));
    {
        TFaixa t(anul->Titulo);
        t.linha(3);
        t.texto(0, Util, "NOTAS FISCAIS CANCELADAS/EXTRAVIADAS", 9, true);
        t.linha(9);
        const QString vazio = Extrato::TextoAnuladas(d);
        // A non-empty text replaces the column heading and the detail band; an empty text lays
        // both.
        if (!vazio.isEmpty()) {
            t.texto(2, Util, vazio, 8, true);
            t.linha();
        } else {
            const QStringList c = {"Nº Nota", "Nº Série", "Data Cancelamento / Extravio", "Tipo Anulação", "Observações"};
            const double xs[] = {0, 20, 36, 80, 110}, ws[] = {20, 16, 44, 30, 86};
            for (int k = 0; k < c.size(); ++k) t.texto(xs[k], ws[k], c[k], 7, true);
            t.linha(7);
            TFaixa dt(anul->Detalhe);
            const char *cols[] = {"NFA_NUMERONF", "NFA_SERIE", "NFA_DTANULACAO", "NFA_TIPOANULACAO", "NFA_OBSERVACAO"};
            // Five columns; only NFA_DTANULACAO is formatted as a date, the rest print trimmed.
            for (int k = 0; k < 5; ++k) {
                const QString col = QString::fromLatin1(cols[k]);
                dt.calculado(xs[k], ws[k], [col](const TContextoRelatorio &x) {
                    return col == QLatin1String("NFA_DTANULACAO") ? data(x.Valor(col)) : x.Valor(col).toString().trimmed();
                }, 7);
            }
            dt.linha(7);
            dt.fim();
        }
        // Closes the title band after either branch, so its height includes the column heading
        // when one was laid.
        t.fim();
    }
    r.Detalhe.Adiciona(TElemento::Sub("subAnuladas", QRectF(0, ySub, Util, 0), anul));
    // The previous year's economic information.
    auto eco = std::make_shared<TRelatorio>();
    eco->Nome = QStringLiteral("Anual");
    {
        TFaixa t(eco->Titulo);
        t.linha(3);
        // The yearly block is laid in this sub-report's title band; the sub-report has no view.
        anual(t, Recibos::TituloAnual(d.Criterio.Ano), d.Anual, "anu");
        // Visibility is fixed at build time from d.Anual, the same rule the individual receipt
        // applies in its hook.
        for (TElemento &e : eco->Titulo.Elementos) {
            if (e.Nome.startsWith("anuSem")) e.Visivel = d.Anual.isEmpty();
            if (e.Nome.startsWith("anuRot") || e.Nome.startsWith("anuVal")) e.Visivel = !d.Anual.isEmpty();
        }
        t.linha();
        t.fim();
    }
    r.Detalhe.Adiciona(TElemento::Sub("subAnual", QRectF(0, ySub, Util, 0), eco));
    f.fim();
    return CortaNaColuna(std::move(r));
}

// ---- register and expense reports ----

namespace {
// A missing column gives empty instead of being read.
TCallbackTexto col(const char *c) {
    const QString n = QString::fromLatin1(c);
    return [n](const TContextoRelatorio &x) { return x.TemCampo(QString(), n) ? x.Valor(n).toString().trimmed() : QString(); };
}
// The row's number masked by MascaraParte.
TCallbackTexto numero3(const char *c) {
    const QString n = QString::fromLatin1(c);
    return [n](const TContextoRelatorio &x) { return MascaraParte(x.Valor(n).toString()); };
}
// RotuloParte picks the caption from the row's number among Rotulos3, and sufixo is appended, e.g.
// ":".
TCallbackTexto rotulo3(const char *c, const QString &sufixo = QString()) {
    const QString n = QString::fromLatin1(c);
    return [n, sufixo](const TContextoRelatorio &x) { return RotuloParte(x.Valor(n).toString(), Rotulos3) + sufixo; };
}
// Pairs of (label, value) laid across a line of the band.
void linhaPares(TFaixa &f, const QList<std::tuple<TCallbackTexto, TCallbackTexto, double>> &ps) {
    // Like Coletivo's pares, but captions are callbacks too, so a CNPJ/CPF caption can follow the
    // row.
    double x = 1;
    for (const auto &[rot, val, w] : ps) {
        f.calculado(x, w, rot, 6.5);
        x += w;
    }
    f.linha(6.5);
    x = 1;
    for (const auto &[rot, val, w] : ps) {
        f.calculado(x, w, val, 8, true);
        x += w;
    }
    f.linha();
}
// A callback that ignores the row, for fixed captions in linhaPares.
TCallbackTexto fixo(const QString &t) { return [t](const TContextoRelatorio &) { return t; }; }
// A phone or fax as the register windows show it: "(11) 3210-5500", "(11) 98765-4321".
TCallbackTexto fone(const char *coluna) {
    // The value goes through SoNumero before FormataFone.
    return [c = QString::fromLatin1(coluna)](const TContextoRelatorio &x) {
        return Formats::FormataFone(SoNumero(x.Valor(c).toString()));
    };
}
} // namespace

TRelatorio Despesas(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab) {
    TRelatorio r = base(QStringLiteral("Relatório de despesas no período"));
    r.AdicionaVisao(Visao("DESPESAS", linhas));
    cabecalho(r, cab, false);
    // Break levels in the order added: party, then year, then month.
    TGrupo &gc = r.AdicionaGrupo("Contribuinte", "CAD_CNPJCPF");
    {
        TFaixa f(gc.Cabecalho);
        const double y0 = f.y;
        // Party caption, number and name on one boxed line.
        f.calculado(1, 30, rotulo3("CAD_CNPJCPF"), 8, true);
        f.calculado(31, 40, numero3("CAD_CNPJCPF"), 8, true);
        f.calculado(71, 124, col("CAD_RAZSOCIAL"), 8, true);
        f.linha();
        f.caixa(y0);
        f.fim();
    }
    // No bands are laid for the year level.
    r.AdicionaGrupo("Ano", "DCT_ANO");
    TGrupo &gm = r.AdicionaGrupo("Mes", "DCT_MES");
    {
        TFaixa f(gm.Cabecalho);
        f.texto(0, 18, "Mês/Ano:", 8, true);
        // Month padded to two digits, then "/" and the year: DCT_MES 3 prints "03/" followed by
        // DCT_ANO.
        f.calculado(18, 20, [](const TContextoRelatorio &x) {
            return QStringLiteral("%1").arg(x.Valor("DCT_MES").toInt(), 2, 10, QLatin1Char('0')) + "/" +
                   x.Valor("DCT_ANO").toString();
        }, 8, true);
        f.texto(60, 45, "Protocolo de Recebimento", 8, true);
        f.calculado(105, 60, col("PTL_PROTOCOLORECEB"), 8, true);
        f.linha();
        f.fim();
    }
    TFaixa f(r.Detalhe);
    // Eight rows of two columns; DespesasEsquerda and DespesasDireita must each have at least
    // eight entries.
    for (int i = 0; i < 8; ++i) {
        for (int lado = 0; lado < 2; ++lado) {
            const RelCadastros::TCampoDespesa &c = (lado ? RelCadastros::DespesasDireita : RelCadastros::DespesasEsquerda)[i];
            // Left side at x = 0, right at 98, the same split as the yearly block.
            const double x = lado * 98;
            const QString coluna = QString::fromLatin1(c.Coluna);
            f.texto(x + 2, 60, QString::fromUtf8(c.Rotulo), 8);
            f.calculado(x + 62, 30, [coluna](const TContextoRelatorio &ctx) { return Valor(ctx.Valor(coluna)); }, 8,
                        false, Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
        }
        f.linha();
    }
    f.texto(2, 60, "Total Despesas", 8, true);
    // Rebuilds a row from the sixteen columns shown and sums it with TotalDespesas, so the total
    // covers the same lines the band prints.
    f.calculado(62, 30, [](const TContextoRelatorio &x) {
        TLinhaRel l;
        for (const auto *lado : {RelCadastros::DespesasEsquerda, RelCadastros::DespesasDireita})
            for (int i = 0; i < 8; ++i) l.insert(QString::fromLatin1(lado[i].Coluna), x.Valor(QString::fromLatin1(lado[i].Coluna)));
        return FormatoRel::Centavos(RelCadastros::TotalDespesas(l));
    }, 8, true, Qt::AlignRight | Qt::AlignVCenter).Numerico = true;
    f.linha();
    f.traco();
    f.fim();
    return CortaNaColuna(std::move(r));
}

TRelatorio Contribuinte(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab) {
    // Six caption/value lines in one box; each line's widths total 196.
    TRelatorio r = base(QStringLiteral("Relatório de contribuinte"));
    r.AdicionaVisao(Visao("CONTRIBUINTE", linhas));
    cabecalho(r, cab, false);
    TFaixa f(r.Detalhe);
    const double y0 = f.y;
    linhaPares(f, {{rotulo3("CAD_CNPJCPF", ":"), numero3("CAD_CNPJCPF"), 40}, {fixo("Razão Social:"), col("CAD_RAZSOCIAL"), 156}});
    // The postal code goes through FormatoRel::Cep.
    linhaPares(f, {{fixo("Inscrição"), col("CAD_INSCMUNICIPAL"), 30}, {fixo("Nome Fantasia"), col("CAD_NOMEFANTASIA"), 70},
                   {fixo("CEP"), [](const TContextoRelatorio &x) { return FormatoRel::Cep(x.Valor("CAD_CEP").toString()); }, 20},
                   {fixo("Logradouro"), col("CAD_LOGRADOURO"), 46}, {fixo("Bairro"), col("CAD_BAIRRO"), 30}});
    linhaPares(f, {{fixo("Cidade:"), col("CAD_CIDADE"), 50},
                   {fixo("Fone:"), fone("CAD_FONE"), 34}, {fixo("Fax:"), fone("CAD_FAX"), 34},
                   {fixo("Email:"), col("CAD_EMAIL"), 62}, {fixo("UF:"), col("CAD_UF"), 16}});
    // The partner's number is masked with MascaraParte2.
    linhaPares(f, {{fixo("Nº Sócio"), [](const TContextoRelatorio &x) { return MascaraParte2(x.Valor("CAC_CNPJCPFSOCIORESP").toString()); }, 40},
                   {fixo("Nome Sócio"), col("CAC_SOCRESPONSAVEL"), 80},
                   {fixo("CEP"), [](const TContextoRelatorio &x) { return FormatoRel::Cep(x.Valor("CAC_CEPSOCIO").toString()); }, 20},
                   {fixo("Bairro"), col("CAC_BAIRROSOC"), 40}, {fixo("UF"), col("CAC_UFSOC"), 16}});
    linhaPares(f, {{fixo("Cidade:"), col("CAC_CIDADESOC"), 70}, {fixo("Logradouro:"), col("CAC_LOGRADOUROSOC"), 126}});
    // CNAE code and description joined with " - ", across the full width.
    linhaPares(f, {{fixo("CNAE:"), [](const TContextoRelatorio &x) {
                        return x.Valor("CNE_CODIGO").toString().trimmed() + " - " + x.Valor("CNE_DESCRICAO").toString().trimmed();
                    }, 196}});
    f.caixa(y0);
    // 3 mm gap after the box before the next row.
    f.linha(3);
    f.fim();
    return CortaNaColuna(std::move(r));
}

TRelatorio TomadorPrestador(const QList<TLinhaRel> &linhas, const TCabecalhoRel &cab) {
    TRelatorio r = base(QStringLiteral("Relatório de tomador / Prestador"));
    r.AdicionaVisao(Visao("CADASTRO", linhas));
    cabecalho(r, cab, false);
    // A break on the municipal registration, with no bands laid for it.
    r.AdicionaGrupo("Inscricao", "CAD_INSCMUNICIPAL");
    TFaixa f(r.Detalhe);
    const double y0 = f.y;
    linhaPares(f, {{fixo("Razão Social:"), col("CAD_RAZSOCIAL"), 110}, {rotulo3("CAD_CNPJCPF", ":"), numero3("CAD_CNPJCPF"), 56},
                   {fixo("UF:"), col("CAD_UF"), 30}});
    // The postal code here goes through Mascara with "00000-000" rather than FormatoRel::Cep.
    linhaPares(f, {{fixo("Inscrição"), col("CAD_INSCMUNICIPAL"), 30}, {fixo("Nome Fantasia"), col("CAD_NOMEFANTASIA"), 80},
                   {fixo("CEP"), [](const TContextoRelatorio &x) { return FormatoRel::Mascara("00000-000", x.Valor("CAD_CEP").toString().trimmed()); }, 20},
                   {fixo("Logradouro"), col("CAD_LOGRADOURO"), 66}});
    linhaPares(f, {{fixo("Bairro:"), col("CAD_BAIRRO"), 50}, {fixo("Cidade"), col("CAD_CIDADE"), 50},
                   {fixo("Fone:"), fone("CAD_FONE"), 30}, {fixo("Fax:"), fone("CAD_FAX"), 30},
                   {fixo("Email:"), col("CAD_EMAIL"), 36}});
    f.caixa(y0);
    f.linha(2);
    f.fim();
    return CortaNaColuna(std::move(r));
}

TRelatorio Relacao(const QList<TLinhaRel> &linhas, const QString &tiposListados, const TCabecalhoRel &cab) {
    TRelatorio r = base(QStringLiteral("Relação de Cadastros"));
    r.AdicionaVisao(Visao("CADASTRO", linhas));
    // The standard title, date, time and page are not on this one.
    TFaixa f(r.CabecalhoPagina);
    const double y0 = f.y;
    // Laid empty; the hook fills it with the name read when printing.
    f.texto(1, Util, QString(), 10, true, Qt::AlignHCenter | Qt::AlignVCenter, "lbEmpresa");
    f.linha(10);
    for (const char *t : {"SECRETARIA MUNICIPAL DA FAZENDA", "DECLARAÇÃO MENSAL E ANUAL DE SERVIÇOS – ZENVO",
                          "RELAÇÃO DE CADASTROS"}) {
        f.texto(1, Util, QString::fromUtf8(t), 9, true, Qt::AlignHCenter | Qt::AlignVCenter);
        f.linha(9);
    }
    f.texto(1, 50, "Tipo de Cadastros Listados:", 8, true);
    // Laid empty; the hook fills it with tiposListados.
    f.texto(51, 140, QString(), 8, false, Qt::AlignLeft | Qt::AlignVCenter, "lbTipos");
    f.linha();
    f.caixa(y0);
    const QStringList cols = {"Tipo", "CNPJ/ CPF", "Insc. Municipal", "Nome", "Município", "UF"};
    // Column table shared with the detail band; it ends at 186 + 10 = 196.
    const double xs[] = {0, 16, 52, 80, 150, 186}, ws[] = {16, 36, 28, 70, 36, 10};
    for (int i = 0; i < cols.size(); ++i) f.texto(xs[i], ws[i], cols[i], 7.5, true);
    f.linha(7.5);
    f.traco();
    f.fim();
    // Every column is read through col, so a view without one of them prints blanks there.
    TFaixa d(r.Detalhe);
    d.calculado(xs[0], ws[0], col("CAD_TIPOCADASTRO"), 7.5);
    d.calculado(xs[1], ws[1], [](const TContextoRelatorio &x) { return MascaraParte2(x.Valor("CAD_CNPJCPF").toString()); }, 7.5);
    d.calculado(xs[2], ws[2], col("CAD_INSCMUNICIPAL"), 7.5);
    d.calculado(xs[3], ws[3], col("CAD_RAZSOCIAL"), 7.5);
    d.calculado(xs[4], ws[4], col("CAD_CIDADE"), 7.5);
    d.calculado(xs[5], ws[5], col("CAD_UF"), 7.5);
    d.linha(7.5);
    d.traco();
    d.fim();
    Q_UNUSED(cab);
    // Before printing: the listed types and the city hall's name as it is now.
    r.AntesImprimir = [tiposListados](TRelatorio &rel) {
        // Sets a named element's text, already cut to the element's width with CabeNaLargura.
        const auto poe = [&rel](const char *nome, const QString &t) {
            TElemento *e = rel.Elemento(QString::fromLatin1(nome));
            e->Texto = CabeNaLargura(e->Fonte, t, e->Area.width());
        };
        poe("lbTipos", tiposListados);
        // Queries the company table when printing; only the first row's name is used, and no rows
        // give an empty line.
        TConsultaRel emp;
        emp.linhas << " SELECT EMP_RAZAOSOC FROM EMPRESA ";
        const auto e = LeLinhas(emp);
        poe("lbEmpresa", e.isEmpty() ? QString() : txt(e.first(), "EMP_RAZAOSOC"));
    };
    return CortaNaColuna(std::move(r));
}

// ---- payment slip ----

TRelatorio Boleto(const TLinhaRel &b) {
    TRelatorio r;
    r.Nome = QStringLiteral("Boleto");
    // A4 with 6.35 mm margins all round, so the usable width L is 210 − 12.7 = 197.3 mm.
    r.Pagina = TConfigPagina::A4();
    r.Pagina.MargemEsquerda = r.Pagina.MargemDireita = r.Pagina.MargemSuperior = r.Pagina.MargemInferior = 6.35;
    const double L = 210 - 2 * 6.35;
    TFaixa f(r.Detalhe);
    auto cep = [](const QString &v) { return FormatoRel::Mascara("00000-000", v.trimmed()); };
    // Phone text with the area code split off by length, without stripping non-digits first.
    auto fone = [](const QString &t) {
        const QString d = t.trimmed();
        // Up to eight characters: a hyphen before the last four when longer than four, so
        // "12345678" gives "1234-5678" and "1234" stays as is.
        if (d.size() <= 8) return d.size() > 4 ? d.left(d.size() - 4) + "-" + d.right(4) : d;
        // Longer: all before the last eight is the area code, so "1112345678" gives "(11)
        // 1234-5678".
        const QString area = d.left(d.size() - 8), n = d.right(8);
        return "(" + area + ") " + n.left(4) + "-" + n.right(4);
    };
    f.texto(0, L, txt(b, "EMP_RAZAOSOC"), 11, true);
    f.linha(11);
    // Company address parts joined with blanks dropped, the postal code masked.
    f.texto(0, L, juntos({txt(b, "EMP_LOGRADOURO"), txt(b, "EMP_BAIRRO"), txt(b, "EMP_CIDADE"), txt(b, "UF_SIGLA"),
                          cep(txt(b, "EMP_CEP"))}), 8);
    f.linha();
    f.texto(0, L, "CNPJ: " + txt(b, "EMP_CGC") + "   FONE: " + fone(txt(b, "EMP_FONE")) + "   FAX " + fone(txt(b, "EMP_FAX")), 8);
    f.linha();
    // Top of the contributor box, shared with the stacked letters below.
    double y0 = f.y;
    f.texto(1, 20, "CONTRIBUINTE:", 7, true);
    f.texto(22, 120, txt(b, "NOME"), 8, true);
    f.texto(142, 40, txt(b, "INSCRICAO"), 8);
    f.linha();
    f.texto(22, 160, juntos({txt(b, "ENDERECO"), txt(b, "BAIRRO"), txt(b, "CIDADE"), txt(b, "ESTADO")}) +
                         "   CEP " + cep(txt(b, "CEP")), 8);
    f.linha();
    f.texto(22, 160, "CNPJ " + FormatoRel::Mascara("00.000.000/0000-00", txt(b, "CNPJ")), 8);
    f.linha();
    f.texto(1, 20, "RESPONSÁVEL:", 7, true);
    f.texto(22, 120, txt(b, "CTB_SOCRESPONSAVEL") + "   CPF " + FormatoRel::Mascara("000.000.000-00", txt(b, "CTB_CPFSOCIORESP")), 8);
    f.linha();
    f.texto(22, 160, juntos({txt(b, "CTB_LOGRADOUROSOC"), txt(b, "CTB_BAIRROSOC"), txt(b, "CTB_CIDADESOC"), txt(b, "CTB_UFSOC")}) + "   CEP " + cep(txt(b, "CTB_CEPSOCIO")), 8);
    f.linha();
    f.texto(1, 40, "Funcionário:", 7);
    f.linha();
    // The box stops 10 mm short of L to leave room for the vertical AUTENTICAÇÃO.
    f.caixa(y0, 0, L - 10);
    const QString aut = QStringLiteral("AUTENTICAÇÃO");
    // One 6 pt letter per 2.6 mm, stacked at L − 7; the twelve letters take 31.2 mm.
    for (int i = 0; i < aut.size(); ++i) {
        TElemento e = TElemento::Rotulo(QStringLiteral("aut%1").arg(i), QRectF(L - 7, y0 + i * 2.6, 5, 2.6), aut.mid(i, 1));
        e.Fonte.Tamanho = 6;
        e.Fonte.Negrito = true;
        r.Detalhe.Adiciona(e);
    }
    // The cursor moves past whichever ends lower, the box or the letters, plus 3 mm.
    f.y = std::max(f.y, y0 + aut.size() * 2.6) + 3;

    const QVariant vp = b.value("MRC_VLRPARCELA");
    // A null amount prints empty; the same text fills both VALOR boxes.
    const QString valor = vp.isNull() ? QString() : Formats::FormatFloat(Formats::MascaraValor, vp.toDouble());
    // Month of the debt printed as the installment number.
    const int parcela = b.value("MRC_MESDIVIDA").toInt();
    // Lays one payment form from the cursor down and leaves f.y below it. It is called twice, so
    // it reads only b, valor, parcela and the cursor.
    auto ficha = [&]() {
        // Right column 50 mm, left column the rest (147.3 mm), split into five cells of 29.46 mm
        // on the third and fourth rows; each row is 7.5 mm.
        const double dir = 50, esq = L - dir, h = 7.5, q = esq / 5;
        // A box with a 5.5 pt caption at its top and an 8 pt bold value 3.3 mm down; names use the
        // band's element count so each is unique.
        auto cx = [&](double x, double w, const QString &rot, const QString &val) {
            r.Detalhe.Adiciona(TElemento::FormaGeometrica(QStringLiteral("fc%1").arg(r.Detalhe.Elementos.size()),
                                                          QRectF(x, f.y, w, h)));
            TElemento a = TElemento::Rotulo(QStringLiteral("fr%1").arg(r.Detalhe.Elementos.size()), QRectF(x + 0.8, f.y + 0.2, w - 1, 3), rot);
            a.Fonte.Tamanho = 5.5;
            r.Detalhe.Adiciona(a);
            TElemento v = TElemento::Rotulo(QStringLiteral("fv%1").arg(r.Detalhe.Elementos.size()), QRectF(x + 0.8, f.y + 3.3, w - 1.6, 4), val);
            v.Fonte.Tamanho = 8;
            v.Fonte.Negrito = true;
            r.Detalhe.Adiciona(v);
        };
        cx(0, esq, "LOCAL DE PAGAMENTO", "QUALQUER BANCO ATÉ O VENCIMENTO");
        cx(esq, dir, "VENCIMENTO", data(b.value("MRC_DTVENCIMENTO")));
        f.y += h;
        cx(0, esq, "CEDENTE", txt(b, "EMP_RAZAOSOC"));
        cx(esq, dir, "AGÊNCIA/CÓDIGO CEDENTE", txt(b, "CTA_BANCOAGENCIA") + "/" + txt(b, "CTA_CODIGOCEDENTE"));
        f.y += h;
        cx(0, q, "DATA DO  DOCUMENTO", data(b.value("MRC_DTEMISSAO")));
        cx(q, q, "NÚMERO DO CADASTRO", txt(b, "MRC_NOSSONUMERO"));
        cx(2 * q, q, "ESPÉCIE DOC.", QString());
        cx(3 * q, q, "ACEITE", "N");
        // The processing date is the current date when the layout is built.
        cx(4 * q, q, "DATA PROCESSAMENTO", Formats::DateToStr(QDate::currentDate()));
        cx(esq, dir, "NOSSO NÚMERO", txt(b, "MRC_NOSSONUMERO"));
        f.y += h;
        // MRC_MESDIVIDA 3 gives "03"; zero or a missing value prints empty.
        cx(0, q, "PARCELA", parcela > 0 ? QStringLiteral("%1").arg(parcela, 2, 10, QLatin1Char('0')) : QString());
        cx(q, q, "CARTEIRA", txt(b, "CTA_CODCARTEIRA"));
        cx(2 * q, q, "ESPÉCIE MOEDA", "REAL");
        cx(3 * q, 2 * q, "VALOR", valor);
        cx(esq, dir, "(=) VALOR DO DOCUMENTO", valor);
        f.y += h;
        // Five right-hand boxes stack below yi; on the left those rows share one box that holds
        // the instructions.
        const double yi = f.y;
        for (const char *d : {"(-) DESCONTOS ABATIMENTOS", "(-) OUTRAS DEDUÇÕES", "(+) MORA/MULTA", "(+) OUTROS ACRÉSCIMOS",
                              "(=) VALOR COBRADO"}) {
            cx(esq, dir, QString::fromUtf8(d), QString());
            f.y += h;
        }
        // The instruction box spans the five rows, 37.5 mm, on the left.
        r.Detalhe.Adiciona(TElemento::FormaGeometrica(QStringLiteral("fi%1").arg(r.Detalhe.Elementos.size()), QRectF(0, yi, esq, 5 * h)));
        // Saves the bottom, writes the instructions from 1 mm inside the box, then returns to the
        // bottom.
        const double ys = f.y;
        f.y = yi + 1;
        f.texto(1, esq - 2, "INSTRUÇÕES", 5.5);
        f.linha(5.5);
        f.texto(1, esq - 2, "APÓS 30 DIAS DO VENCIMENTO, ESTE TÍTULO SERÁ PROTESTADO", 7.5);
        f.linha(7.5);
        f.texto(1, esq - 2, "Após vencimento cobrar juros a razão de 1% ao mês. Multa de 0,33% ao di até o limite de 10%", 7);
        f.y = ys;
        // Top of the payer box, which closes the form.
        const double y1 = f.y;
        f.texto(1, 20, "SACADO", 5.5);
        f.linha(5.5);
        f.texto(1, L - 2, txt(b, "NOME") + "   " + txt(b, "INSCRICAO"), 7.5);
        f.linha(7.5);
        f.texto(1, L - 2, juntos({txt(b, "ENDERECO"), txt(b, "BAIRRO"), txt(b, "CIDADE"), txt(b, "ESTADO")}) +
                              "   CEP " + cep(txt(b, "CEP")) + "   CNPJ " + FormatoRel::Mascara("00.000.000/0000-00", txt(b, "CNPJ")), 7.5);
        f.linha(7.5);
        f.caixa(y1, 0, L);
    };
    // First copy of the form; the second follows the cut line and bank heading.
    ficha();
    f.linha(4);
    f.traco();
    f.linha(3);
    f.texto(0, L, "AUTENTICAÇÃO MECÂNICA/ FICHA DE COMPENSAÇÃO", 7, true, Qt::AlignRight | Qt::AlignVCenter);
    f.linha(7);
    f.texto(0, 50, txt(b, "BCO_NOME"), 10, true);
    // Line of digits formatted by FormataLinhaDigitavel, right-aligned beside the bank name.
    f.texto(50, L - 50, Boleto::FormataLinhaDigitavel(txt(b, "MRC_BOLETOLINHADIG")), 10, true,
            Qt::AlignRight | Qt::AlignVCenter, "lbLinhaDigitavel");
    f.linha(10);
    ficha();
    f.linha(3);
    // The row's digits as they are: no check digit added, no text under the bars.
    const QString digitos = txt(b, "MRC_BOLETOCODBARRAS");
    // The element's width is computed from the digit string by LarguraI2de5Mm; its height is the
    // fixed AlturaCodigoMm.
    TElemento bc = TElemento::CodigoDeBarras("cbBoleto", QRectF(0, f.y, Boleto::LarguraI2de5Mm(digitos), Boleto::AlturaCodigoMm), QString());
    bc.Texto = digitos;
    bc.BarrasComTexto = false;
    r.Detalhe.Adiciona(bc);
    // Moves the cursor past the bars so fim gives the band its full height.
    f.y += Boleto::AlturaCodigoMm;
    f.fim();
    return CortaNaColuna(std::move(r));
}

} // namespace LayoutsRel2
