#pragma once
#include "foundation/db/campos.h"
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class TConexao;
class TDialeto;
class TDicionarioClass;

// The value box a filter row shows for its field's type.
enum class TCaixaValor { Nenhuma, Texto, Numero, Data, Inteiro };
TCaixaValor CaixaParaTipo(TTypeCampo tipo);

// One entry of a filter row's field list.
struct TCampoLocaliza {
    QString Tabela, Campo, Legenda;
    TTypeCampo Tipo = tc_Varchar;
    QString Valor() const { return Tabela + "." + Campo; }
};

// One filter row as the user left it.
struct TFiltroLocaliza {
    QString Campo;                // "TABLE.FIELD" of the field list; empty for none
    QString Operacao = "=";       // "=", "<>", "<=", ">=", "%%" (contains), "%" (starts with)
    QString Condicao = "E";       // "E" or "OU": how it joins the conditions before it
    TCaixaValor Caixa = TCaixaValor::Texto;
    QVariant Valor;               // text, number or date, as the box holds it
};

struct TConsultaLocaliza {
    QStringList SQL;
    QList<QPair<QString, QVariant>> Params;   // in order: pr_0, pr_1, ...
};

// One field of the column chooser.
struct TItemEscolha {
    QString Tabela, Campo, Legenda;
    bool Marcado = true;
};

// One column of the result grid as the user left it.
struct TColunaLocaliza {
    QString Campo;
    int Largura = 0;
};

struct TResultadoLocaliza {
    QStringList Campos, Legendas;
    QList<QVariantList> Linhas;
};

// The listing a register window offers of its master table: the statement
// built from the dictionary and the filter rows, and its run.
class TLocaliza {
public:
    // tabelas: the main table first; dic: DicionarioPadrao() when null.
    explicit TLocaliza(const QStringList &tabelas, const TDicionarioClass *dic = nullptr);

    const QStringList &Tabelas() const { return m_tabelas; }
    // The fields a filter row offers: visibility 0, in dictionary order,
    // less those the user left out in the column chooser.
    QList<TCampoLocaliza> CamposFiltro() const;

    // The column chooser: every field of visibility 0, ticked unless the
    // user left it out for this main table (CAMPOSCONSULTAPADRAO); the
    // filter lists follow it from then on.
    QList<TItemEscolha> CarregaEscolha(int usuario, TConexao *db = nullptr);
    // Keeps the unticked fields as the user's (one transaction) and makes
    // the filter lists follow. Refused when nothing is ticked.
    void GravaEscolha(const QList<TItemEscolha> &itens, int usuario, TConexao *db = nullptr);
    // The table that keeps them, created when the database lacks it.
    static void CriaTabelaEscolha(TConexao *db = nullptr);

    // The grid layout, kept per user and main table in the user's INI file
    // (section <table>_GRIDMANU_<user>).
    QString SecaoGrade(int usuario) const;
    static QString ArquivoGrade();
    QList<TColunaLocaliza> LeGrade(int usuario) const;
    void GravaGrade(int usuario, const QList<TColunaLocaliza> &colunas) const;
    // The result fields in the stored order: stored ones first, new ones after.
    static QList<int> OrdemGrade(const QStringList &campos, const QList<TColunaLocaliza> &grade);
    // The statement: the result fields of every table (visibility other than
    // 2), then the filter rows' conditions. A row whose comparison has no value
    // adds nothing; a field or operation the lists do not offer is refused
    // (Exception). Rows join by their own "E"/"OU", AND before OR, all the
    // conditions in one pair of parentheses after "WHERE 1 = 1".
    TConsultaLocaliza MontaConsulta(const QList<TFiltroLocaliza> &filtros, const TDialeto &dialeto) const;
    // Runs that one SELECT in a transaction that writes nothing.
    TResultadoLocaliza Executa(const TConsultaLocaliza &c, TConexao *db = nullptr) const;

    // "Total de 1 registro." / "Total de 5 registros."
    static QString TextoTotal(int n);
    // "Monte seu relatório de " + the main table's description.
    QString Titulo() const;

private:
    QString legenda(const QString &campo) const;
    QList<TCampoLocaliza> camposVisiveis(bool filtro) const;

    QStringList m_tabelas;
    const TDicionarioClass &m_dic;
    QSet<QString> m_excluidos;   // "TABLE.FIELD" left out of the filter lists
};

namespace MsgLocaliza {
inline const QString CampoInvalido = QStringLiteral("Campo de filtro inválido: ");
inline const QString OperacaoInvalida = QStringLiteral("Operação de filtro inválida: ");
inline const QString CampoSelecionado = QStringLiteral("É necessário ter um campo selecionado.");
}
