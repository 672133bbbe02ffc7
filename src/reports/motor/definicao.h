#pragma once
#include "foundation/support/excecao.h"
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class TConexao;
class TContextoRelatorio;
class TRelatorio;

// An error of the report layer (a definition that cannot be read, a field a
// view does not have, a file that cannot be written). The message is
// Portuguese and ready for the user. One that came from the database keeps
// the engine's own text (TextoMotor), which the error log records as it does
// for any database error: so it is one, under its own name.
class ERelatorio : public EDatabaseError {
public:
    explicit ERelatorio(const QString &m, const QString &textoMotor = QString())
        : EDatabaseError(m, QStringLiteral("ERelatorio"), textoMotor) {}
};

// A run stopped by the user: from the progress window, or inside the
// report's query or code (the message names the report, and the event).
ETarefaCancelada RelatorioCancelado();
ETarefaCancelada RelatorioCancelado(const QString &relatorio);
ETarefaCancelada RelatorioCancelado(const QString &relatorio, const QString &evento);

// Paper, in millimetres. Largura/Altura are the sheet as it is fed
// (portrait); the orientation turns it.
struct TConfigPagina {
    enum TOrientacao { Retrato, Paisagem };
    QString Papel = QStringLiteral("A4");
    double Largura = 210, Altura = 297;
    TOrientacao Orientacao = Retrato;
    double MargemEsquerda = 10, MargemDireita = 10, MargemSuperior = 10, MargemInferior = 10;

    static TConfigPagina A4(TOrientacao o = Retrato);
    static TConfigPagina Carta(TOrientacao o = Retrato);   // "Carta", 216 x 279 mm

    // The page as printed (orientation applied).
    double LarguraEfetiva() const { return Orientacao == Paisagem ? Altura : Largura; }
    double AlturaEfetiva() const { return Orientacao == Paisagem ? Largura : Altura; }
    double LarguraUtil() const { return LarguraEfetiva() - MargemEsquerda - MargemDireita; }
};

// Where a view's rows come from: an SQL statement with bound values, or rows
// kept in memory. A detail view names its master and the pairs of fields
// that link them: for each master row it gives the rows whose fields equal
// the master's. In an SQL detail a link whose detail field is also a
// ":NAME" parameter of the statement is bound from the master row instead
// (one statement per master row, as item queries do).
struct TVisaoDados {
    QString Nome;

    QString SQL;
    QList<QPair<QString, QVariant>> Parametros;   // ":NAME" -> value, always bound
    TConexao *Conexao = nullptr;                  // nullptr: the main connection
    // Every view's statement is read as outside input (LeituraProtegida):
    // one SELECT or WITH statement over the program's tables, read-only,
    // within the time, row and byte limits; else the run stops with a message.
    bool SomenteConsulta = true;

    QStringList Colunas;                          // in-memory rows (when SQL is empty)
    QVector<QVector<QVariant>> Linhas;

    QString Mestre;                               // the master view's name; empty for the master
    QList<QPair<QString, QString>> Ligacoes;      // (detail field, master field)

    static TVisaoDados Memoria(const QString &nome, const QStringList &colunas,
                               const QVector<QVector<QVariant>> &linhas);
    static TVisaoDados Consulta(const QString &nome, const QString &sql,
                                const QList<QPair<QString, QVariant>> &parametros = {},
                                TConexao *conexao = nullptr);
};

struct TFonte {
    QString Familia = QStringLiteral("Arial");    // Arial, Courier New and Times New Roman print in Liberation
    double Tamanho = 10;                          // points
    bool Negrito = false, Italico = false, Sublinhado = false;
    QColor Cor = Qt::black;
};

enum class TTipoElemento {
    Rotulo,          // Texto
    CampoTexto,      // Campo of the band's view (or Visao), with Formato
    Memo,            // Texto or Campo, wrapped to the width; Estica grows the band
    Calculo,         // Calculo over Campo, reset by Reinicio
    Sistema,         // Variavel
    Linha,           // from the top-left to the bottom-right of Area (a zero height or width: straight)
    Forma,           // Forma inside Area
    Imagem,          // Imagem, or the picture bytes in Campo
    SubRelatorio,    // SubRelatorio, its rows flowing under the band
    CodigoBarras,    // Campo or Texto as Barras
};

enum class TTipoCalculo { Soma, Contagem, Minimo, Maximo, Media };
// Where a calculated value starts again: never, at each page, or after the
// footer of the group named in GrupoReinicio.
enum class TReinicio { Relatorio, Pagina, Grupo };
enum class TVariavelSistema {
    Data,         // dd/mm/yyyy
    Hora,         // "h:nn"
    DataHora,     // date and time of the run
    PaginaDeTotal,// "Página N de M"
    Pagina,       // N
    TotalPaginas, // M
};
enum class TTipoForma { Retangulo, RetanguloArredondado, Elipse };
enum class TTipoBarras { Interleaved2de5, Code128 };

struct TElemento;
// What a fixed report decides while the report runs: show the element or
// band (false hides it), and the text an element shows.
using TCallbackVisivel = std::function<bool(const TContextoRelatorio &)>;
using TCallbackTexto = std::function<QString(const TContextoRelatorio &)>;

struct TElemento {
    TTipoElemento Tipo = TTipoElemento::Rotulo;
    QString Nome;
    QRectF Area;                                   // mm, relative to the band's top-left corner
    TFonte Fonte;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    QString Texto;
    QString Campo;
    QString Visao;                                 // empty: the band's view
    QString Formato;                               // number or date mask of Formats; a string mask for text
    bool Estica = false;                           // memo: the band grows to the text
    bool Visivel = true;
    // Shows an amount or another number (whatever gives its text): too wide,
    // it prints smaller or "###", never cut into another number.
    bool Numerico = false;

    TTipoCalculo Calculo = TTipoCalculo::Soma;
    TReinicio Reinicio = TReinicio::Relatorio;
    QString GrupoReinicio;

    TVariavelSistema Variavel = TVariavelSistema::Data;

    double Espessura = 0.2;                        // lines and outlines, mm
    QColor CorFundo;                               // invalid: no fill
    TTipoForma Forma = TTipoForma::Retangulo;
    QImage Imagem;
    TTipoBarras Barras = TTipoBarras::Interleaved2de5;
    bool BarrasComTexto = false;

    std::shared_ptr<TRelatorio> SubRelatorio;

    TCallbackVisivel AoVerificarVisivel;           // fixed reports
    TCallbackTexto AoCalcularTexto;
    QString EventoVisivel;                         // user-designed reports: script bodies
    QString EventoTexto;

    static TElemento Rotulo(const QString &nome, const QRectF &area, const QString &texto);
    static TElemento CampoTexto(const QString &nome, const QRectF &area, const QString &campo,
                                const QString &formato = {});
    static TElemento Memo(const QString &nome, const QRectF &area, const QString &campo, bool estica = true);
    static TElemento Calculado(const QString &nome, const QRectF &area, TTipoCalculo calc, const QString &campo,
                               TReinicio reinicio = TReinicio::Relatorio, const QString &grupo = {},
                               const QString &formato = {});
    static TElemento VariavelSistema(const QString &nome, const QRectF &area, TVariavelSistema v);
    static TElemento Linha(const QString &nome, const QRectF &area, double espessura = 0.2);
    static TElemento FormaGeometrica(const QString &nome, const QRectF &area, TTipoForma forma = TTipoForma::Retangulo);
    static TElemento Figura(const QString &nome, const QRectF &area, const QImage &imagem);
    static TElemento Sub(const QString &nome, const QRectF &area, std::shared_ptr<TRelatorio> sub);
    static TElemento CodigoDeBarras(const QString &nome, const QRectF &area, const QString &campo,
                                    TTipoBarras tipo = TTipoBarras::Interleaved2de5);
};

enum class TTipoBanda { Titulo, CabecalhoPagina, CabecalhoGrupo, Detalhe, RodapeGrupo, RodapePagina, Sumario };
// The band's name as messages show it ("Detalhe", "Rodapé de página").
QString NomeBanda(TTipoBanda tipo);

struct TBanda {
    TBanda() = default;
    explicit TBanda(TTipoBanda tipo, double altura = 0) : Tipo(tipo), Altura(altura) {}
    TTipoBanda Tipo = TTipoBanda::Detalhe;
    double Altura = 0;                             // mm; 0 with no elements: the band is absent
    QVector<TElemento> Elementos;
    bool Visivel = true;
    TCallbackVisivel AoVerificarVisivel;
    QString EventoVisivel;

    TElemento &Adiciona(const TElemento &e) { Elementos.append(e); return Elementos.last(); }
    TElemento *Elemento(const QString &nome);
    bool Vazia() const { return Altura <= 0 && Elementos.isEmpty(); }
};

// A break on a field of the master view: the header prints before the first
// row of each value, the footer after its last.
struct TGrupo {
    QString Nome;
    QString CampoQuebra;
    TBanda Cabecalho{TTipoBanda::CabecalhoGrupo};
    TBanda Rodape{TTipoBanda::RodapeGrupo};
    bool MantemJunto = false;         // the header does not stay alone at the foot of a page
    bool NovaPagina = false;          // each value starts a page
    bool ReimprimeCabecalho = false;  // the header repeats at the top of each page the group goes on
};

// A report definition. The master view's rows drive the detail band; a
// sub-report's master is a detail view of its parent. In a sub-report the
// title and the page header print before its first row (the page header
// again at the top of each page it goes on), the summary after its last;
// its page footer is not used. A sub-report without rows prints nothing.
class TRelatorio {
public:
    TRelatorio();
    QString Nome;
    TConfigPagina Pagina;
    QVector<TVisaoDados> Visoes;
    QString VisaoMestre;                  // empty: the first view without a master (else the first view); no view at all: the detail prints once
    TBanda Titulo{TTipoBanda::Titulo};
    TBanda CabecalhoPagina{TTipoBanda::CabecalhoPagina};
    TBanda Detalhe{TTipoBanda::Detalhe};
    TBanda RodapePagina{TTipoBanda::RodapePagina};
    TBanda Sumario{TTipoBanda::Sumario};
    QVector<TGrupo> Grupos;               // outermost first
    QString Script;                       // user-designed reports: the code module, run before the first page
    // Stored definitions: a text or field element's text is cut to its width
    // (CabeNaLargura) when it is drawn, whatever gave it (field, code); a memo
    // wraps. Fixed reports cut theirs in their layout (CortaNaColuna).
    bool CortaTextos = false;

    // Runs before the first page: fixed reports fill labels and hide parts.
    std::function<void(TRelatorio &)> AntesImprimir;

    TVisaoDados *Visao(const QString &nome);
    const TVisaoDados *Visao(const QString &nome) const;
    TVisaoDados &AdicionaVisao(const TVisaoDados &v) { Visoes.append(v); return Visoes.last(); }
    TGrupo &AdicionaGrupo(const QString &nome, const QString &campoQuebra);
    TGrupo *Grupo(const QString &nome);
    // The element of that name in any band (not in sub-reports); nullptr when none.
    TElemento *Elemento(const QString &nome);
    QString NomeVisaoMestre() const;
};
