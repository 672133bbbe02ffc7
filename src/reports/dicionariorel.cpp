/*
 * Rebuilds the report dictionary of module ModuloRelatorios from the data dictionary, hands out
 * folder and report ids, and stores an imported template as a GRELITEM row. Each database entry
 * point gets its connection through conexao, which falls back to GetDatabase and raises when
 * neither gives one. AtualizaDicionarioRelatorio runs reconstroi inside EmTransacao and turns any
 * std::exception into an error prompt and false. ImportaRelatorio numbers the report before its
 * transaction opens and signals the change once the insert has gone through.
 */
#include "dicionariorel.h"
#include "exploradorrel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/schema/proximachave.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <QDate>

// Float and Number both map to dtDouble, so the designer cannot tell them apart.
QString ConvTpCampoPadraoRB(TTypeCampo tipo) {
    switch (tipo) {
    case tc_Integer: return QStringLiteral("dtInteger");
    case tc_Char: return QStringLiteral("dtChar");
    case tc_Varchar: return QStringLiteral("dtString");
    case tc_Float:
    case tc_Number: return QStringLiteral("dtDouble");
    case tc_Data: return QStringLiteral("dtDate");
    case tc_Blob: return QStringLiteral("dtBLOB");
    case tc_Time: return QStringLiteral("dtTime");
    case tc_DateTime: return QStringLiteral("dtDateTime");
    case tc_Memo: return QStringLiteral("dtMemo");
    }
    // A value outside the listed cases falls back to dtString, the same name the criteria use by
    // default.
    return QStringLiteral("dtString");
}

namespace {

// The connection passed in wins; a null one means the program's default connection, and having
// neither raises before any query is built.
TConexao &conexao(TConexao *db) {
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

// The deletes run first, so the module is left with only the rows inserted below: one GRELTABELA
// row per table, one GRELCAMPO row per field and one GRELRELACIONAMENTO row per column pair of
// each parent key.
void reconstroi(const TDicionarioClass &dic, TConexao &db) {
    TQuery q(&db);
    for (const char *tabela : {"GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO"}) {
        q.SetText(QStringLiteral("DELETE FROM %1 WHERE MOD_CODIGO = :MOD_CODIGO").arg(QLatin1String(tabela)));
        q.ParamByName("MOD_CODIGO", ModuloRelatorios);
        q.ExecSQL();
    }
    q.SetText(QStringLiteral("DELETE FROM GRELITEM\nWHERE GRP_PASTAID < 0\n  AND MOD_CODIGO = :MOD_CODIGO"));
    q.ParamByName("MOD_CODIGO", ModuloRelatorios);
    q.ExecSQL();

    TQuery qt(&db), qc(&db), qr(&db);
    for (TQuery *x : {&qt, &qc, &qr}) x->SetReutilizaPreparo(true);
    qt.SetText(QStringLiteral("INSERT INTO GRELTABELA (MOD_CODIGO, NOMETABELA, NOMEALIAS) VALUES (:M, :T, :A)"));
    // Every field is offered as selectable, searchable, sortable, auto-search and mandatory ('T');
    // only its type name comes from the dictionary.
    qc.SetText(QStringLiteral("INSERT INTO GRELCAMPO (MOD_CODIGO, NOMETABELA, NOMECAMPO, ALIASCAMPO, SELECIONAVEL, "
                              "PROCURAVEL, ORDENAVEL, TIPODADOS, AUTOPROCURA, MANDATORIO) "
                              "VALUES (:M, :T, :C, :A, 'T', 'T', 'T', :D, 'T', 'T')"));
    // Each relationship is stored as an inner join on "=".
    qr.SetText(QStringLiteral("INSERT INTO GRELRELACIONAMENTO (MOD_CODIGO, NOMETABELA1, NOMETABELA2, NOMECAMPO1, "
                              "NOMECAMPO2, TIPORELACIONAMENTO, OPERADORES) "
                              "VALUES (:M, :T1, :T2, :C1, :C2, 'dajtInner', '=')"));
    for (int i = 0; i < dic.GetQtTabelas(); ++i) {
        const TTabelas t = dic.GetpFTabela(i);
        qt.ParamByName("M", ModuloRelatorios);
        // Names and captions are cut to 60 characters, e.g. a 70-character caption keeps its first
        // 60.
        qt.ParamByName("T", t.NomeTabela.left(60));
        qt.ParamByName("A", t.DescTabela.left(60));
        qt.ExecSQL();
        for (const TCampos &c : t.Campos) {
            qc.ParamByName("M", ModuloRelatorios);
            qc.ParamByName("T", t.NomeTabela.left(60));
            qc.ParamByName("C", c.NomeCampo.left(60));
            qc.ParamByName("A", c.DescCampo.left(60));
            qc.ParamByName("D", ConvTpCampoPadraoRB(c.TipoCampo));
            qc.ExecSQL();
        }
        for (const TTabelasFK &pai : t.TabelasPai) {
            for (const TCamposFK2 &par : pai.CamposFK) {
                qr.ParamByName("M", ModuloRelatorios);
                // Table names of relationships are upper-cased, while GRELTABELA and GRELCAMPO
                // keep NomeTabela as the dictionary spells it.
                qr.ParamByName("T1", t.NomeTabela.toUpper().left(60));
                qr.ParamByName("T2", pai.Tabela.toUpper().left(60));
                qr.ParamByName("C1", par.Campo.left(60));
                qr.ParamByName("C2", par.CampoRef.left(60));
                qr.ExecSQL();
            }
        }
    }
}

} // namespace

bool AtualizaDicionarioRelatorio(const TDicionarioClass &dic, TConexao *db) {
    try {
        // The connection is resolved inside the try, so a missing connection is also shown and
        // reported as false.
        TConexao &c = conexao(db);
        EmTransacao(c, [&] { reconstroi(dic, c); });
        return true;
    } catch (const std::exception &e) {
        prompt().error(QStringLiteral("Erro ao atualizar tabela de geracão de relatórios\r\n") +
                       QString::fromUtf8(e.what()));
        return false;
    }
}

int ProximoIdPasta(const TDicionarioClass &dic, TConexao *db) {
    return TProximaChave(&dic).ProximoCodigo(QStringLiteral("GRELPASTA"), &conexao(db), QStringLiteral("GRP_PASTAID"),
                                             true, 0);
}

int ProximoIdItem(const TDicionarioClass &dic, TConexao *db) {
    return TProximaChave(&dic).ProximoCodigo(QStringLiteral("GRELITEM"), &conexao(db), QStringLiteral("GRI_ITEMID"),
                                             true, 0);
}

// "rel.v1.xml" gives "rel.v1", "semponto" gives "", and ".oculto" gives "".
QString RetiraExtensao(const QString &nomeArquivo) {
    const int ponto = nomeArquivo.lastIndexOf(u'.');
    return ponto < 0 ? QString() : nomeArquivo.left(ponto);
}

int ImportaRelatorio(const QByteArray &modelo, int pasta, const QString &nome, const TDicionarioClass &dic,
                     TConexao *db) {
    TConexao &c = conexao(db);
    // The id is taken before the transaction opens; an id of zero or less is refused and nothing
    // is inserted.
    const int id = ProximoIdItem(dic, &c);
    if (id <= 0) throw Exception(QStringLiteral("Não foi possível numerar o relatório."));
    EmTransacao(c, [&] {
        TQuery q(&c);
        // The new row is item type 1 and active 'S', with today's date in both date columns.
        q.SetText(QStringLiteral("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO, GRI_TIPOITEM, "
                                 "GRI_MODIFICADO, GRI_DELETADO, GRI_TEMPLATE, GRI_ATIVO, GRI_TAMANHO) "
                                 "VALUES (:M, :P, :I, :D, 1, :H, :H2, :T, 'S', :S)"));
        q.ParamByName("M", ModuloRelatorios);
        q.ParamByName("P", pasta);
        q.ParamByName("I", id);
        q.ParamByName("D", nome.left(60));
        q.ParamByName("H", QDate::currentDate());
        q.ParamByName("H2", QDate::currentDate());
        q.ParamByName("T", QString::fromUtf8(modelo));
        // The size is the template's byte count, not its character count: "ç" counts as 2.
        q.ParamByName("S", int(modelo.size()));
        q.ExecSQL();
    });
    // Not reached when the insert raises, so other windows hear of a report only once it is
    // stored.
    AvisaRelatoriosAlterados();
    return id;
}
