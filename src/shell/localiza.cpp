/*
 * Builds and runs the ad-hoc listing of a register window's master table from dictionary fields
 * and the user's filter rows. It also keeps two per-user preferences: the fields hidden from the
 * filter lists, stored in CAMPOSCONSULTAPADRAO, and the grid's column order and widths, stored in
 * an INI file. CarregaEscolha loads m_excluidos from the database and GravaEscolha rewrites it;
 * CamposFiltro, and so MontaConsulta, read that set. MontaConsulta produces the SQL text and its
 * ordered parameters, and Executa runs them in a transaction that it then rolls back.
 */
#include "localiza.h"
#include "foundation/support/sessao.h"
#include "foundation/db/conexao.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/inifile.h"
#include "foundation/support/settings.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QSet>

// Types other than these get TCaixaValor::Nenhuma, and MontaConsulta skips a comparison row with
// that box.
TCaixaValor CaixaParaTipo(TTypeCampo tipo) {
    switch (tipo) {
    case tc_Char:
    case tc_Varchar: return TCaixaValor::Texto;
    case tc_Float: return TCaixaValor::Numero;
    case tc_Data: return TCaixaValor::Data;
    case tc_Integer: return TCaixaValor::Inteiro;
    default: return TCaixaValor::Nenhuma;
    }
}

TLocaliza::TLocaliza(const QStringList &tabelas, const TDicionarioClass *dic)
    : m_dic(dic ? *dic : *DicionarioPadrao()) {
    // Table names are upper-cased, so dictionary lookups, the chooser's stored main table and the
    // INI section name all use one case.
    for (const QString &t : tabelas) m_tabelas << t.toUpper();
}

// filtro picks the set. When true, it takes only visibility-0 fields of every table, repeated
// names included. When false, it takes every field not of visibility 2 and keeps a field name only
// at its first table, so a name shared by two tables enters the SELECT once. A field without a
// description is labelled by its name.
QList<TCampoLocaliza> TLocaliza::camposVisiveis(bool filtro) const {
    QList<TCampoLocaliza> l;
    QSet<QString> vistos;
    for (const QString &t : m_tabelas) {
        const TTabelas *tab = m_dic.Tabela(t);
        if (!tab) continue;
        for (const TCampos &c : tab->Campos) {
            if (filtro ? c.Visibilidade != 0 : c.Visibilidade == 2) continue;
            const QString nome = c.NomeCampo.toUpper();
            if (!filtro) {
                if (vistos.contains(nome)) continue;
                vistos.insert(nome);
            }
            l << TCampoLocaliza{t, c.NomeCampo, c.DescCampo.isEmpty() ? c.NomeCampo : c.DescCampo, c.TipoCampo};
        }
    }
    return l;
}

QList<TCampoLocaliza> TLocaliza::CamposFiltro() const {
    QList<TCampoLocaliza> l = camposVisiveis(true);
    // m_excluidos stays empty until CarregaEscolha or GravaEscolha runs, so before then every
    // visibility-0 field is offered.
    l.removeIf([this](const TCampoLocaliza &c) { return m_excluidos.contains(c.Valor().toUpper()); });
    return l;
}

// ---- Column chooser ----------------------------------------------------------

void TLocaliza::CriaTabelaEscolha(TConexao *db) {
    TConexao &c = db ? *db : *GetDatabase();
    // Returns at once when the table exists, which lets GravaEscolha call this before every save.
    if (TabelaCriadaBanco(&c, QStringLiteral("CAMPOSCONSULTAPADRAO"))) return;
    const QList<TCampos> campos = {
        {QStringLiteral("ID_CAMPOSCONSULTAPADRAO"), tc_Integer, 0, tc_Primary, {}, 0, true, {}},
        {QStringLiteral("CC_TABELA"), tc_Varchar, 60, tc_Dados, {}, 0, false, {}},
        {QStringLiteral("CC_NOMECAMPO"), tc_Varchar, 60, tc_Dados, {}, 0, false, {}},
        {QStringLiteral("CC_NAOFILTROBUSCA"), tc_Char, 1, tc_Dados, {}, 0, false, {}},
        {QStringLiteral("USU_CODIGO"), tc_Integer, 0, tc_Dados, {}, 0, false, {}},
        {QStringLiteral("CC_TABELAPRINCIPAL"), tc_Varchar, 60, tc_Dados, {}, 0, false, {}},
    };
    // The create statement comes from the dialect and runs in its own transaction.
    EmTransacao(c, [&] {
        TQuery q(&c);
        q.SetText(c.Dialeto().montaSqlCriar(QStringLiteral("CAMPOSCONSULTAPADRAO"), campos));
        q.ExecSQL();
    });
    LiberaListaTabelas();
}

QList<TItemEscolha> TLocaliza::CarregaEscolha(int usuario, TConexao *db) {
    QSet<QString> fora;
    // Without the table no field is left out, so every field comes back ticked.
    if (TabelaCriadaBanco(db, QStringLiteral("CAMPOSCONSULTAPADRAO"))) {
        TQuery q(db);
        q.SetText(QStringLiteral(
            " SELECT CC_TABELA, CC_NOMECAMPO, CC_NAOFILTROBUSCA, USU_CODIGO FROM CAMPOSCONSULTAPADRAO   WHERE "
            "USU_CODIGO = :USU_CODIGO AND CC_TABELAPRINCIPAL = :CC_TABELAPRINCIPAL AND CC_NAOFILTROBUSCA = 'S' "));
        q.ParamByName(QStringLiteral("USU_CODIGO"), usuario);
        q.ParamByName(QStringLiteral("CC_TABELAPRINCIPAL"), m_tabelas.value(0));
        q.Open();
        for (; !q.Eof(); q.Next())
            fora.insert((q.AsString(QStringLiteral("CC_TABELA")).trimmed() + '.' +
                         q.AsString(QStringLiteral("CC_NOMECAMPO")).trimmed())
                            .toUpper());
    }
    QList<TItemEscolha> itens;
    // The set is rebuilt from scratch, so the filter lists follow exactly what is stored.
    m_excluidos.clear();
    for (const TCampoLocaliza &c : camposVisiveis(true)) {
        const bool marcado = !fora.contains(c.Valor().toUpper());
        if (!marcado) m_excluidos.insert(c.Valor().toUpper());
        itens << TItemEscolha{c.Tabela, c.Campo, c.Legenda, marcado};
    }
    return itens;
}

void TLocaliza::GravaEscolha(const QList<TItemEscolha> &itens, int usuario, TConexao *db) {
    // At least one field must stay ticked; otherwise CampoSelecionado is thrown and nothing is
    // written.
    if (std::none_of(itens.cbegin(), itens.cend(), [](const TItemEscolha &i) { return i.Marcado; }))
        throw Exception(MsgLocaliza::CampoSelecionado);
    CriaTabelaEscolha(db);
    TConexao &c = db ? *db : *GetDatabase();
    QSet<QString> fora;
    // The delete and the inserts share one transaction. Only the unticked fields are stored, each
    // flagged 'S'.
    EmTransacao(c, [&] {
        TQuery q(&c);
        q.SetText(QStringLiteral("DELETE FROM CAMPOSCONSULTAPADRAO WHERE CC_TABELAPRINCIPAL = :CC_TABELAPRINCIPAL AND "
                                 "USU_CODIGO = :USU_CODIGO"));
        q.ParamByName(QStringLiteral("CC_TABELAPRINCIPAL"), m_tabelas.value(0));
        q.ParamByName(QStringLiteral("USU_CODIGO"), usuario);
        q.ExecSQL();
        // New ids continue from the highest id across all users. On an empty table, MAX gives
        // null, toInt gives 0 and the first row gets 1; with a maximum of 7 and three unticked
        // fields, the rows get 8, 9 and 10.
        q.SetText(QStringLiteral("SELECT MAX(ID_CAMPOSCONSULTAPADRAO) FROM CAMPOSCONSULTAPADRAO"));
        q.Open();
        int id = q.Field(0).toInt();
        q.Close();
        q.SetText(QStringLiteral("INSERT INTO CAMPOSCONSULTAPADRAO(ID_CAMPOSCONSULTAPADRAO, CC_TABELA, CC_NOMECAMPO, "
                                 "CC_NAOFILTROBUSCA, USU_CODIGO, CC_TABELAPRINCIPAL)  VALUES (:ID_CAMPOSCONSULTAPADRAO, "
                                 ":CC_TABELA, :CC_NOMECAMPO, 'S', :USU_CODIGO, :CC_TABELAPRINCIPAL)"));
        for (const TItemEscolha &i : itens) {
            if (i.Marcado) continue;
            q.ParamByName(QStringLiteral("ID_CAMPOSCONSULTAPADRAO"), ++id);
            q.ParamByName(QStringLiteral("CC_TABELA"), i.Tabela);
            q.ParamByName(QStringLiteral("CC_NOMECAMPO"), i.Campo);
            q.ParamByName(QStringLiteral("USU_CODIGO"), usuario);
            q.ParamByName(QStringLiteral("CC_TABELAPRINCIPAL"), m_tabelas.value(0));
            q.ExecSQL();
            fora.insert((i.Tabela + '.' + i.Campo).toUpper());
        }
    });
    // m_excluidos takes the new set only after the transaction block has returned.
    m_excluidos = fora;
}

// ---- Grid layout -------------------------------------------------------------

QString TLocaliza::SecaoGrade(int usuario) const {
    // For example, main table PEDIDO and user 5 give the section "PEDIDO_GRIDMANU_5".
    return m_tabelas.value(0) + QStringLiteral("_GRIDMANU_") + QString::number(usuario);
}

QString TLocaliza::ArquivoGrade() {
    return TRegistroWin::ArquivoIni(SessaoPrograma().ArquivoConfig());
}

// The section holds "Colunas" (the fields in their order) and one width per field.
QList<TColunaLocaliza> TLocaliza::LeGrade(int usuario) const {
    const TIniFile ini(ArquivoGrade());
    const QString secao = SecaoGrade(usuario);
    QList<TColunaLocaliza> l;
    // For example, Colunas "A, B" with A=120 and no B key gives (A,120) and (B,0). Names are
    // trimmed before their widths are looked up, and negative widths clamp to 0.
    for (const QString &c : ini.ReadString(secao, QStringLiteral("Colunas")).split(',', Qt::SkipEmptyParts))
        l << TColunaLocaliza{c.trimmed(), qMax(0, ini.ReadInteger(secao, c.trimmed(), 0))};
    return l;
}

void TLocaliza::GravaGrade(int usuario, const QList<TColunaLocaliza> &colunas) const {
    // The INI file's folder is created first so that a first save can write. EraseSection then
    // drops the old section, so removed columns leave no stale widths behind.
    QDir().mkpath(QFileInfo(ArquivoGrade()).absolutePath());
    TIniFile ini(ArquivoGrade());
    const QString secao = SecaoGrade(usuario);
    ini.EraseSection(secao);
    QStringList nomes;
    for (const TColunaLocaliza &c : colunas) {
        nomes << c.Campo;
        ini.WriteInteger(secao, c.Campo, c.Largura);
    }
    ini.WriteString(secao, QStringLiteral("Colunas"), nomes.join(','));
}

QList<int> TLocaliza::OrdemGrade(const QStringList &campos, const QList<TColunaLocaliza> &grade) {
    QList<int> ordem;
    for (const TColunaLocaliza &g : grade) {
        // Stored fields come first, in stored order, skipping repeats and names no longer in the
        // result; unstored fields follow in result order. For example, campos [A,B,C] with grade
        // [C,X,A] gives [2,0,1].
        const int i = int(campos.indexOf(g.Campo));
        if (i >= 0 && !ordem.contains(i)) ordem << i;
    }
    for (int i = 0; i < campos.size(); ++i)
        if (!ordem.contains(i)) ordem << i;
    return ordem;
}

TConsultaLocaliza TLocaliza::MontaConsulta(const QList<TFiltroLocaliza> &filtros, const TDialeto &dialeto) const {
    TConsultaLocaliza c;
    QStringList lista;
    // The SELECT list comes from camposVisiveis(false), which ignores the chooser, so hiding a
    // field removes it from the filters but not from the result.
    for (const TCampoLocaliza &f : camposVisiveis(false)) lista << f.Valor();
    c.SQL << "SELECT " << lista.join(",") << " FROM " + m_tabelas.value(0) << "WHERE 1 = 1";

    // The field names come from the dictionary, never from the row itself.
    QHash<QString, QString> campos;
    // Maps each upper-cased "TABLE.FIELD" to the dictionary's spelling. A field hidden in the
    // chooser has no entry, so a row naming it is refused.
    for (const TCampoLocaliza &f : CamposFiltro()) campos.insert(f.Valor().toUpper(), f.Valor());
    static const QStringList operacoes = {"=", "<>", "<=", ">=", "%%", "%"};

    QStringList condicoes;
    for (const TFiltroLocaliza &r : filtros) {
        if (r.Campo.isEmpty()) continue;
        const QString F = campos.value(r.Campo.toUpper());
        if (F.isEmpty()) throw Exception(MsgLocaliza::CampoInvalido + r.Campo);
        if (!operacoes.contains(r.Operacao)) throw Exception(MsgLocaliza::OperacaoInvalida + r.Operacao);
        // Parameter names follow the count of parameters already added, so skipped rows leave no
        // gaps (pr_0, pr_1, ...).
        const QString P = "pr_" + QString::number(c.Params.size());
        // The first condition kept gets no joiner; later ones get OR for "OU" and AND for anything
        // else.
        const QString juncao = condicoes.isEmpty() ? QString() : (r.Condicao == "OU" ? "OR " : "AND ");
        QString cond;
        QVariant valor;
        if (r.Caixa == TCaixaValor::Data) {
            if (r.Operacao == "%%" || r.Operacao == "%") {
                // A date has no text to search in: "contains"/"starts with" compare it as equal.
                cond = F + "=:" + P;
            } else {
                cond = F + r.Operacao + ":" + P;
            }
            // An invalid or missing date skips the row before anything is appended.
            if (!r.Valor.toDate().isValid()) continue;
            valor = r.Valor.toDate();
        } else if (r.Operacao == "%%" || r.Operacao == "%") {
            const bool numero = r.Caixa == TCaixaValor::Numero || r.Caixa == TCaixaValor::Inteiro;
            // Numeric fields are cast to text so that LIKE can match digits. For example, 12 gives
            // "%12%" with "%%" and "12%" with "%"; an empty value gives just the wildcards.
            const QString campo = numero ? "CAST( " + F + " AS VARCHAR(20) )" : F;
            const QString v = r.Valor.isNull() ? QString() : r.Valor.toString().toUpper();
            valor = (r.Operacao == "%%" ? "%" + v + "%" : v + "%");
            // The dialect receives the bound text's length along with the parameter name to build
            // its placeholder.
            cond = "UPPER(" + campo + ") LIKE " + dialeto.parametroTexto(P, int(valor.toString().size()));
        } else {
            // A comparison with no value, or on a field whose type has no box, adds nothing.
            if (r.Caixa == TCaixaValor::Nenhuma || r.Valor.isNull() || r.Valor.toString().isEmpty()) continue;
            valor = r.Valor;
            cond = F + r.Operacao +
                   (r.Caixa == TCaixaValor::Texto ? dialeto.parametroTexto(P, int(valor.toString().size())) : ":" + P);
        }
        condicoes << juncao + cond;
        c.Params << qMakePair(P, valor);
    }
    if (!condicoes.isEmpty()) {
        // For example, a row on A with "=" followed by an "OU" row on B with "=" gives "AND (
        // A=:pr_0" and "OR B=:pr_1 )".
        condicoes.first().prepend("AND ( ");
        condicoes.last().append(" )");
        c.SQL << condicoes;
    }
    return c;
}

QString TLocaliza::legenda(const QString &campo) const {
    for (const QString &t : m_tabelas) {
        TCampos f;
        // The first table whose dictionary knows the column supplies the caption; an unknown name
        // is shown as it is.
        if (m_dic.GetpFCampos(t, campo, f)) return f.DescCampo.isEmpty() ? f.NomeCampo : f.DescCampo;
    }
    return campo;
}

TResultadoLocaliza TLocaliza::Executa(const TConsultaLocaliza &c, TConexao *db) const {
    if (!db) db = GetDatabase();
    TResultadoLocaliza r;
    TTransacao t(*db);
    // The dialect's read-only statement is issued only when this call opened the transaction
    // itself and the dialect has such a statement, so an outer transaction is left as it was.
    if (t.Propria() && !db->Dialeto().transacaoSomenteLeitura().isEmpty()) {
        TQuery ro(db);
        ro.SetText(db->Dialeto().transacaoSomenteLeitura());
        ro.ExecSQL();
    }
    TQuery q(db);
    q.SQL = c.SQL;
    for (const auto &p : c.Params) q.ParamByName(p.first, p.second);
    q.Open();
    for (int i = 0; i < q.FieldCount(); ++i) {
        // Campos holds the upper-cased names, and Legendas runs parallel to it, index by index.
        r.Campos << q.FieldName(i).toUpper();
        r.Legendas << legenda(q.FieldName(i));
    }
    while (!q.Eof()) {
        QVariantList linha;
        for (int i = 0; i < q.FieldCount(); ++i) linha << q.Field(i);
        r.Linhas << linha;
        q.Next();
    }
    q.Close();
    t.Rollback();   // nothing to keep: the listing only reads
    return r;
}

QString TLocaliza::TextoTotal(int n) {
    // Any n below 2, including 0 and negatives, takes the singular form.
    return "Total de " + QString::number(n) + (n < 2 ? " registro." : " registros.");
}

QString TLocaliza::Titulo() const {
    return "Monte seu relatório de " + m_dic.GetDescTabela(m_tabelas.value(0));
}
