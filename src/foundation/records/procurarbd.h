#pragma once
#include "foundation/schema/dicionario.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/support/sessao.h"
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

// The result of a lookup or a search: rows are read from the database as
// they are needed (a window asks for the next page) and kept, so the
// current row can move back and forth and a confirmed row stays readable.
class TResultadoProcura {
public:
    // Its rows are read a page at a time while other statements run, off
    // the window's thread on a connection of its own (TTrabalhoBanco): a
    // stalled server holds the wait, whose "Cancelar" ends it. Inside a
    // transaction the caller holds, on the caller's connection.
    explicit TResultadoProcura(TConexao *db = nullptr);
    ~TResultadoProcura();
    void SetDatabase(TConexao *db);
    TConexao *Database() const;

    // Rows a search window shows at a time.
    static constexpr int Pagina = 100;
    // adiante: rows read beyond the first in the same trip to the worker,
    // kept aside until Buscar asks (a window's first page costs one trip).
    void Open(const QStringList &linhas, const QVariantMap &params, int adiante = 0);
    void Close();
    bool Active() const { return m_ativo; }
    QString Texto() const { return m_texto; }
    QVariantMap Parametros() const { return m_params; }

    // Reads up to n more rows; returns how many came.
    int Buscar(int n);
    void BuscarTudo() { while (Buscar(1000) > 0) {} }
    bool TudoLido() const { return m_fim && m_adiante.isEmpty(); }
    int LinhasLidas() const { return int(m_linhas.size()); }
    // Rows of the whole result, counted by the database once per open
    // (the rows read so far when the count fails).
    int Total();
    QVariant Valor(int linha, int coluna) const;

    // Current row.
    int RecNo() const { return m_pos; }     // from 0; -1 when empty
    bool GoTo(int linha);                    // reads on as needed
    void First() { GoTo(0); }
    void Next();
    bool Eof() const;
    bool IsEmpty() const;
    int FieldCount() const { return int(m_campos.size()); }
    QString FieldName(int i) const { return m_campos.value(i); }
    int FieldIndex(const QString &nome) const;
    QVariant FieldByName(const QString &nome) const;   // throws when the column doesn't exist
    QString AsString(const QString &nome) const;
    int AsInteger(const QString &nome) const { return FieldByName(nome).toInt(); }
    double AsFloat(const QString &nome) const { return FieldByName(nome).toDouble(); }
    QDateTime AsDateTime(const QString &nome) const;
    bool IsNull(const QString &nome) const { return FieldByName(nome).isNull(); }

    // Rows the grid selected (the confirmed ones); empty means the current row.
    QList<int> Selecionados;

private:
    // Work on the query where it was opened (its connection's thread).
    template <class F> auto naConsulta(F f);
    void solta();
    TConexao *m_db;
    std::unique_ptr<TTrabalhoBanco> m_trabalho;
    // The open query: on the caller's connection, or kept on m_trabalho's
    // side (held weakly here: it goes on its worker).
    std::shared_ptr<TQuery> m_q;
    std::weak_ptr<TQuery> m_qFora;
    bool m_noTrabalho = false;
    QStringList m_campos;
    QList<QList<QVariant>> m_linhas;
    QList<QList<QVariant>> m_adiante;   // read, not yet handed out by Buscar
    int m_pos = -1;
    bool m_ativo = false;
    bool m_fim = true;
    bool m_eof = true;
    QString m_texto;
    QVariantMap m_params;
    int m_total = -1;
};

// One column of the search dialog.
struct TFieldProcura {
    int Posicao = -1;
    QString NomeCampo;
    QString NomeQualificado;   // table or join alias + "." + column
    QString DescCampo;
    int Tamanho = 0;
    TTypeCampo TipoCampo = tc_Varchar;
    quint8 Visibilidade = 0;
    bool Visivel = true;
};

// One column of the search grid's stored layout, in grid order.
struct TColunaLayout {
    QString Campo;
    int Largura = 0;
    QString Titulo;
    bool operator==(const TColunaLayout &) const = default;
};

// One filter row of the search dialog.
struct TFiltroProcura {
    QString Campo;              // position in the column list, as text
    QString Valor;
    QString Operacao = QStringLiteral("=");
    QString Condicao = QStringLiteral("AND");
    QString DBSTATUS = QStringLiteral("ta_Inserindo");
    int DBINDEX = -1;
    int RGP_CODIGOSEQ = 0;
    int RGD_CAMPOCOD = 0;
};

// One saved search of a table.
struct TTipoProcura {
    QString RGP_NOMETABELA;
    int RGP_CODIGOSEQ = 0;
    QString RGP_DESCRICAO;
};

class TProcurarBD;

// The search window, implemented by the widgets library; shown modally.
class IJanelaProcura {
public:
    virtual ~IJanelaProcura() = default;
    // Shows the dialog for the prepared search; true when the user confirmed.
    virtual bool Executa(TProcurarBD &procura) = 0;
};

// The statement of a search: its lines and its bound values.
struct TSqlProcura {
    QStringList Linhas;
    QVariantMap Params;
    bool TemFiltro = false;
    QString Erro;               // a value that does not convert, or a refused operator
    bool ForaDaColuna = false;  // Erro: a number its column cannot hold (said, not "not found")
};

// Finds rows of any table: direct key lookups, and the search dialog.
// Every value, the user's filter values included, is bound as a parameter.
class TProcurarBD {
public:
    // dic: the shared dictionary (not owned); null means DicionarioPadrao(),
    // or a private built-in one when there is none. db: the main connection when null.
    explicit TProcurarBD(const TDicionarioClass *dic = nullptr, TConexao *db = nullptr);
    ~TProcurarBD();
    TProcurarBD(const TProcurarBD &) = delete;
    TProcurarBD &operator=(const TProcurarBD &) = delete;

    TResultadoProcura QyProcura;

    const TDicionarioClass &Dicionario() const { return *m_dic; }
    TConexao *Database() const { return m_db; }
    // The user whose saved filters and columns are read and written (the
    // program's session unless given).
    void SetSessao(TSessao &sessao) { m_sessao = &sessao; }

    // Direct lookups. condicao is system-built SQL over the table's columns
    // (it follows " AND "); its values go in params.
    bool ExecutarProcura(const QString &tabela, const QString &campo, const QVariant &valor, const QString &condicao,
                         const QString &ordem, const QVariantMap &params = {});
    bool ExecutarProcuraJOIN(const QString &tabela, const QString &campo, const QVariant &valor,
                             const QString &condicao, const QString &join, const QString &ordem,
                             const QVariantMap &params = {});
    static TSqlProcura SqlLookup(const TDicionarioClass &dic, const QString &tabela, const QString &campo,
                                 const QVariant &valor, const QString &condicao, const QString &join,
                                 const QString &ordem, bool comJoin);

    // The dialog. condicaoFixa is system-built; its values go in params.
    bool ExecutarProcura(const QString &tabela, const QString &condicaoFixa, bool naoAbre,
                         const QVariantMap &params = {});
    bool ExecutarProcuraJOIN(const QString &tabela, const QString &condicaoFixa, const QString &joinFixo,
                             bool naoAbre, const QVariantMap &params = {});

    // ---- State of the current dialog (read and changed by the window) ----
    QString Tabela;
    QString CondicaoFixa;
    QVariantMap ParamsFixos;
    QString JoinFixo;
    bool NaoAbre = false;
    QList<TFieldProcura> Campos;          // every column fetched
    QList<TFiltroProcura> Filtros;        // the filter rows (deleted ones stay, marked)
    QList<TTipoProcura> TiposProcura;     // saved searches of the table
    QString OrdemCampo;                   // sort column (empty: none)
    bool OrdemDesc = true;                // inverted before each use: first click ascending
    bool TrazDadosVisivel = false;
    bool TrazDados = false;
    int Modo = 0;                         // 99 first search, 98 after a sort click, 0 the user's
    bool ColunasUsadas = false;           // the column chooser was used in this dialog

    void CriarConfigurarFormProcurar(const QString &tabela);
    QString Titulo() const;
    // The search statement of the current state (pure).
    TSqlProcura MontaSql() const;
    // Builds and opens the search; asks before an unfiltered search. False
    // when nothing was opened (a bad value shows its message).
    bool MontaSqlProcura();
    QString GetFieldNome(const QString &campo) const;
    int IndiceCampo(const QString &nomeCampo) const;   // position in Campos, -1
    // A click on a column title: sort by it (direction alternates) and search again.
    void OrdenaPor(const QString &nomeCampo);

    // Saved searches and filter rows (REGPROCURA / REGPROCURADET).
    void BuscaTiposProcura();
    void CarregaTabelaMemoria();
    void GravaTipoProcura();
    TFiltroProcura &AdicionaFiltro();
    void ExcluiFiltro(int i);
    QList<int> FiltrosAtivos() const;     // rows not marked deleted

    // Per-user settings of the window, section = table name.
    struct TConfigJanela { int CampoProcura = 0; bool TrazDados = false; int Left = 0; int Heigh = 380; int Width = 750; };
    TConfigJanela BuscarDoRegistro() const;
    void GravarNoRegistro(const TConfigJanela &atual, const TConfigJanela &inicial);
    // The grid's layout per user (order, widths, titles), section table + "GRIDP".
    QList<TColunaLayout> LayoutGrade() const;
    void GravaLayoutGrade(const QList<TColunaLayout> &layout);
    // Stored form: "field<TAB>width<TAB>title" per column, joined by "#".
    static QString LayoutParaTexto(const QList<TColunaLayout> &layout);
    static QList<TColunaLayout> TextoParaLayout(const QString &texto);
    // Visible columns: the user's choice for the column, true when none is stored.
    void GravaColunasVisiveis();
    QString ArquivoUsuario() const;

    // The window factory the widgets library installs (tests too).
    using FabricaJanela = std::function<std::unique_ptr<IJanelaProcura>()>;
    static void SetFabricaJanela(FabricaJanela f);

private:
    QList<TFiltroProcura> leFiltros();
    void aceitaFiltros(const QList<TFiltroProcura> &lidos);
    bool dialogo(const QString &tabela, const QString &condicao, const QString &join, bool naoAbre,
                 const QVariantMap &params, bool comJoin);
    const TDicionarioClass *m_dic;
    std::unique_ptr<TDicionarioClass> m_dicProprio;
    TConexao *m_db;
    TSessao *m_sessao = &SessaoPrograma();
    std::unique_ptr<IJanelaProcura> m_janela;
};

// The value as the table's column holds it, for a lookup's bound parameter.
// One the column cannot hold (a code of more digits than an integer column
// takes, text that is no number) is refused before any SQL: it throws a
// message that names the field as the dictionary describes it. The direct
// lookups say the number too big; text finds nothing there, as before. dic
// null: the default dictionary; a column no dictionary knows takes the value
// as given.
QVariant ValorDeProcura(const TDicionarioClass *dic, const QString &tabela, const QString &campo, const QVariant &valor);

// The filter operators ("=", "<>", "<=", ">=") and joining words ("AND",
// "OR") a filter row may hold; empty means the default.
bool OperacaoFiltroValida(const QString &operacao);
bool CondicaoFiltroValida(const QString &condicao);

namespace MsgProcura {
inline const QString SemFiltro = QStringLiteral("A busca sem filtros pode levar alguns minutos. Deseja continuar?");
inline const QString SoNumeros = QStringLiteral("É permitido somente números para o campo de pesquisa!");
inline const QString SoValores = QStringLiteral("É permitido somente valores para o campo de pesquisa!");
inline const QString ErroPesquisa = QStringLiteral("Erro na Pesquisa!\r\n");
inline const QString ErroGravarConsulta = QStringLiteral("Erro ao gravar dados da consulta em banco de dados\r\n");
inline const QString InformarCampo = QStringLiteral("Necessário informar o campo para pesquisa");
inline const QString DataInvalida = QStringLiteral("Data inválida!");
inline const QString CampoSelecionado = QStringLiteral("É necessário ter um campo selecionado.");
inline const QString ValorVazio = QStringLiteral("Valor de pesquisa vazio");
inline const QString ValorInvalido = QStringLiteral("Valor '%1' inválido para o campo %2");
inline const QString OperacaoInvalida = QStringLiteral("Operação de filtro inválida: '%1'");
inline const QString CondicaoInvalida = QStringLiteral("Condição de filtro inválida: '%1'");
inline const QString BuscaPadrao = QStringLiteral("Busca padrão do sistema");
}
