#include "localiza.h"
#include "foundation/db/conexao.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/excecao.h"
#include <QSet>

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
    for (const QString &t : tabelas) m_tabelas << t.toUpper();
}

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

QList<TCampoLocaliza> TLocaliza::CamposFiltro() const { return camposVisiveis(true); }

TConsultaLocaliza TLocaliza::MontaConsulta(const QList<TFiltroLocaliza> &filtros, const TDialeto &dialeto) const {
    TConsultaLocaliza c;
    QStringList lista;
    for (const TCampoLocaliza &f : camposVisiveis(false)) lista << f.Valor();
    c.SQL << "SELECT " << lista.join(",") << " FROM " + m_tabelas.value(0) << "WHERE 1 = 1";

    // The field names come from the dictionary, never from the row itself.
    QHash<QString, QString> campos;
    for (const TCampoLocaliza &f : CamposFiltro()) campos.insert(f.Valor().toUpper(), f.Valor());
    static const QStringList operacoes = {"=", "<>", "<=", ">=", "%%", "%"};

    QStringList condicoes;
    for (const TFiltroLocaliza &r : filtros) {
        if (r.Campo.isEmpty()) continue;
        const QString F = campos.value(r.Campo.toUpper());
        if (F.isEmpty()) throw Exception(MsgLocaliza::CampoInvalido + r.Campo);
        if (!operacoes.contains(r.Operacao)) throw Exception(MsgLocaliza::OperacaoInvalida + r.Operacao);
        const QString P = "pr_" + QString::number(c.Params.size());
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
            if (!r.Valor.toDate().isValid()) continue;
            valor = r.Valor.toDate();
        } else if (r.Operacao == "%%" || r.Operacao == "%") {
            const bool numero = r.Caixa == TCaixaValor::Numero || r.Caixa == TCaixaValor::Inteiro;
            const QString campo = numero ? "CAST( " + F + " AS VARCHAR(20) )" : F;
            const QString v = r.Valor.isNull() ? QString() : r.Valor.toString().toUpper();
            valor = (r.Operacao == "%%" ? "%" + v + "%" : v + "%");
            cond = "UPPER(" + campo + ") LIKE " + dialeto.parametroTexto(P, int(valor.toString().size()));
        } else {
            if (r.Caixa == TCaixaValor::Nenhuma || r.Valor.isNull() || r.Valor.toString().isEmpty()) continue;
            valor = r.Valor;
            cond = F + r.Operacao +
                   (r.Caixa == TCaixaValor::Texto ? dialeto.parametroTexto(P, int(valor.toString().size())) : ":" + P);
        }
        condicoes << juncao + cond;
        c.Params << qMakePair(P, valor);
    }
    if (!condicoes.isEmpty()) {
        condicoes.first().prepend("AND ( ");
        condicoes.last().append(" )");
        c.SQL << condicoes;
    }
    return c;
}

QString TLocaliza::legenda(const QString &campo) const {
    for (const QString &t : m_tabelas) {
        TCampos f;
        if (m_dic.GetpFCampos(t, campo, f)) return f.DescCampo.isEmpty() ? f.NomeCampo : f.DescCampo;
    }
    return campo;
}

TResultadoLocaliza TLocaliza::Executa(const TConsultaLocaliza &c, TConexao *db) const {
    if (!db) db = GetDatabase();
    TResultadoLocaliza r;
    TTransacao t(*db);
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
    return "Total de " + QString::number(n) + (n < 2 ? " registro." : " registros.");
}

QString TLocaliza::Titulo() const {
    return "Monte seu relatório de " + m_dic.GetDescTabela(m_tabelas.value(0));
}
