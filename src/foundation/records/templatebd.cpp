/*
 * Builds SQL statement texts from a data dictionary and uses them to load, save and delete a list
 * of master records and their detail lists. The SqlTemplate functions turn a table's columns into
 * INSERT, UPDATE, DELETE and SELECT texts with named parameters. TTemplateBD caches each text
 * under a key in preparaSql, binds values taken from TDadosObj objects and runs the statements. A
 * save first snapshots the pending objects, runs optional checks and a send inside a transaction,
 * then writes the master list and each master's details; on a refusal or failure it restores the
 * snapshot so the objects match the rolled-back database. Concurrent changes are detected through
 * the BD_INTREF counter where the table has one, otherwise through the values that were read, and
 * a send's protocol stamp is adopted instead of refused.
 */
#include "templatebd.h"
#include "foundation/support/excecao.h"
#include "procurarbd.h"
#include "foundation/support/prompt.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/support/formats.h"
#include <QHash>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

// ---- Statement texts --------------------------------------------------------

namespace SqlTemplate {

// The four index kinds that make a column part of the row's key. Every key condition in a WHERE,
// and every test that separates key columns from data columns, goes through this one function.
bool EhChave(TTipoIndice t) {
    return t == tc_Primary || t == tc_PrimaryForeinKey || t == tc_PrimaryChild || t == tc_PrimaryAutoIncremento;
}

// An unknown table yields a function-local static empty list, so callers can loop over the result
// without a null test. The reference stays valid for the whole run in both cases.
static const QList<TCampos> &campos(const TDicionarioClass &dic, const QString &tabela) {
    static const QList<TCampos> vazio;
    const TTabelas *t = dic.Tabela(tabela);
    return t ? t->Campos : vazio;
}

// The version column is recognised by its name alone, compared case-insensitively, not by its
// index kind.
bool ehVersao(const QString &nome) { return nome.compare(QLatin1String("BD_INTREF"), Qt::CaseInsensitive) == 0; }

bool TemVersao(const TDicionarioClass &dic, const QString &tabela) {
    for (const TCampos &c : campos(dic, tabela))
        if (ehVersao(c.NomeCampo)) return true;
    return false;
}

// SQL fragment that moves the counter on in the database: NULL becomes 0, a value up to 100 is
// incremented, and anything above 100 wraps back to 0. For example, 100 becomes 101 and 101
// becomes 0.
QString AvancaVersao() {
    return QStringLiteral("BD_INTREF = CASE WHEN BD_INTREF IS NULL THEN 0 WHEN BD_INTREF <= 100 THEN BD_INTREF + 1 ELSE 0 END");
}

// The delivery protocol a document row carries (not the key of the protocol rows).
static bool ehProtocolo(const TCampos &c) {
    // A key column with this name is excluded, so only a data column that carries a protocol
    // counts.
    return !EhChave(c.TipoIndice) && c.NomeCampo.compare(QLatin1String("PTL_PROTOCOLORECEB"), Qt::CaseInsensitive) == 0;
}

// Appends one "COL = :COL" item per key column, with " and " before every item but the first, so
// the column name doubles as the parameter name. With semAutoInc set, auto-increment keys are left
// out because their value is not known before the insert. For keys A and B the items are "A = :A"
// and " and B = :B". A table without keys appends nothing, and callers detect that from the list
// size.
static void condicoesChave(const TDicionarioClass &dic, const QString &tabela, QStringList &l, bool semAutoInc) {
    bool primeira = true;
    for (const TCampos &c : campos(dic, tabela)) {
        if (!EhChave(c.TipoIndice) || (semAutoInc && c.TipoIndice == tc_PrimaryAutoIncremento)) continue;
        l << (primeira ? QString() : QStringLiteral(" and ")) + c.NomeCampo + QStringLiteral(" = :") + c.NomeCampo;
        primeira = false;
    }
}

// The counter as it was read is bound as BD_INTREF_ANTERIOR; the " and " prefix is omitted when no
// key condition comes before it.
static QString versaoAnterior(bool primeira) {
    return (primeira ? QString() : QStringLiteral(" and ")) + QStringLiteral("BD_INTREF = :BD_INTREF_ANTERIOR");
}

// Row r's parameters: "R<r>_" ends at its first underscore, so no two
// rows' names meet whatever the columns are called.
QString ParametroLinha(const QString &coluna, int linha) {
    // For example, column VALOR on row 2 gives "R2_VALOR".
    return QLatin1Char('R') + QString::number(linha) + QLatin1Char('_') + coluna;
}

// Auto-increment keys are left out of the column list because the engine fills them. With one row,
// the parameters are the bare column names, so the single-row text binds exactly like any other
// per-row statement. With more rows, each row gets its own names from ParametroLinha. For columns
// A and B over two rows the result reads "VALUES ( :R0_A, :R0_B )" followed by ", ( :R1_A, :R1_B
// )". Each piece is a separate list item, and every item but the last column of a row ends with a
// comma.
static QStringList insere(const TDicionarioClass &dic, const QString &tabela, int linhas) {
    QStringList cols;
    for (const TCampos &c : campos(dic, tabela))
        if (c.TipoIndice != tc_PrimaryAutoIncremento) cols << c.NomeCampo;
    QStringList l{QStringLiteral("INSERT INTO ") + GetNomeTabela(tabela) + QStringLiteral(" (")};
    for (int i = 0; i < cols.size(); ++i) l << cols[i] + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
    l << QStringLiteral(" )");
    for (int r = 0; r < linhas; ++r) {
        l << (r == 0 ? QStringLiteral("VALUES ( ") : QStringLiteral(", ( "));
        for (int i = 0; i < cols.size(); ++i)
            l << ':' + (linhas == 1 ? cols[i] : ParametroLinha(cols[i], r)) + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
        l << QStringLiteral(" )");
    }
    return l;
}

QStringList Inserir(const TDicionarioClass &dic, const QString &tabela) { return insere(dic, tabela, 1); }
QStringList InserirLinhas(const TDicionarioClass &dic, const QString &tabela, int linhas) {
    return insere(dic, tabela, linhas);
}

// SET covers every non-key column, including BD_INTREF when present, each bound under its own
// name. WHERE holds the key conditions and, with comVersao, the version condition.
QStringList Alterar(const TDicionarioClass &dic, const QString &tabela, bool comVersao) {
    QStringList l{QStringLiteral("UPDATE ") + GetNomeTabela(tabela) + QStringLiteral(" SET ")};
    bool primeira = true;
    for (const TCampos &c : campos(dic, tabela)) {
        if (EhChave(c.TipoIndice)) continue;
        l << (primeira ? QString() : QStringLiteral(", ")) + c.NomeCampo + QStringLiteral(" = :") + c.NomeCampo;
        primeira = false;
    }
    l << QStringLiteral("WHERE ");
    const int antes = int(l.size());
    condicoesChave(dic, tabela, l, false);
    // An unchanged size means no key condition was written, so the version condition is emitted
    // without a leading " and ".
    if (comVersao) l << versaoAnterior(l.size() == antes);
    return l;
}

// The float columns hold five decimals on every engine: a value bound by a
// write is stored rounded, so it is found within half the last unit.
static const QString kMeiaUnidade = QStringLiteral("0.000005");

// Memo and blob columns are never turned into WHERE conditions; alteraLido skips guarding them.
bool ComparavelNoWhere(TTypeCampo t) { return t != tc_Memo && t != tc_Blob; }

// Treats a NULL, or an empty string in a char or varchar column, as empty. This lets a text read
// as '' and a NULL both match the "IS NULL OR = ''" condition built by CondicaoLido.
bool LidoVazio(TTypeCampo tipo, const QVariant &v) {
    return v.isNull() || ((tipo == tc_Char || tipo == tc_Varchar) && v.toString().isEmpty());
}

// SET lists only the changed columns. WHERE holds the key plus one condition per guarded column,
// with its read value bound as <column>_ANTERIOR. Guarded columns listed in nulas get an IS NULL
// test instead and take no parameter.
QStringList AlterarGuardado(const TDicionarioClass &dic, const QString &tabela, const QStringList &alteradas,
                            const QStringList &guardadas, const QStringList &nulas) {
    QStringList l{QStringLiteral("UPDATE ") + GetNomeTabela(tabela) + QStringLiteral(" SET ")};
    for (int i = 0; i < alteradas.size(); ++i)
        l << (i ? QStringLiteral(", ") : QString()) + alteradas[i] + QStringLiteral(" = :") + alteradas[i];
    l << QStringLiteral("WHERE ");
    const int antes = int(l.size());
    condicoesChave(dic, tabela, l, false);
    for (const QString &g : guardadas)
        l << (l.size() == antes ? QString() : QStringLiteral(" and ")) +
                 CondicaoLido(dic, tabela, g, nulas.contains(g, Qt::CaseInsensitive), g + QStringLiteral("_ANTERIOR"));
    return l;
}

// Four cases, chosen in this order. A text column read empty gives "(C IS NULL OR C = '')". Any
// other column read empty gives "C IS NULL". Float and number columns compare within half a unit:
// VALOR read as 10.5 gives "ABS(VALOR - :VALOR_ANTERIOR) <= 0.000005". Every other column uses
// plain equality.
QString CondicaoLido(const TDicionarioClass &dic, const QString &tabela, const QString &coluna, bool nulo,
                     const QString &parametro) {
    const TTypeCampo tipo = dic.GetTypeCampo(tabela, coluna);
    if (nulo && (tipo == tc_Char || tipo == tc_Varchar))
        return QStringLiteral("(") + coluna + QStringLiteral(" IS NULL OR ") + coluna + QStringLiteral(" = '')");
    if (nulo) return coluna + QStringLiteral(" IS NULL");
    if (tipo == tc_Float || tipo == tc_Number)
        return QStringLiteral("ABS(") + coluna + QStringLiteral(" - :") + parametro + QStringLiteral(") <= ") + kMeiaUnidade;
    return coluna + QStringLiteral(" = :") + parametro;
}

QStringList Deletar(const TDicionarioClass &dic, const QString &tabela, bool comVersao) {
    QStringList l{QStringLiteral("DELETE FROM ") + GetNomeTabela(tabela), QStringLiteral("WHERE ")};
    condicoesChave(dic, tabela, l, false);
    // "WHERE " sits at index 1, so a size of 2 means no key condition was appended before the
    // version condition.
    if (comVersao) l << versaoAnterior(l.size() == 2);
    return l;
}

// Auto-increment keys are left out of the count. The header already contains " WHERE ", so a size
// of 1 means no condition could be built, and the empty result tells ChaveJaExsite to skip the
// check.
QStringList ChaveJaExiste(const TDicionarioClass &dic, const QString &tabela) {
    QStringList l{QStringLiteral("SELECT Count(*) as QUANTIDADE FROM ") + GetNomeTabela(tabela) + QStringLiteral(" WHERE ")};
    condicoesChave(dic, tabela, l, true);
    return l.size() > 1 ? l : QStringList();
}

// Counts rows that match the key and, with comVersao, the version column by equality; the caller
// binds the expected counter. "WHERE " is added only before the first condition, so a table with
// neither a key nor a version column counts all its rows.
QStringList IntegridadeRegistro(const TDicionarioClass &dic, const QString &tabela, bool comVersao) {
    QStringList l{QStringLiteral("SELECT Count(*) as QUANTIDADE FROM ") + GetNomeTabela(tabela)};
    bool primeira = true;
    for (const TCampos &c : campos(dic, tabela)) {
        QString cond;
        if (EhChave(c.TipoIndice)) cond = c.NomeCampo + QStringLiteral(" = :") + c.NomeCampo;
        else if (comVersao && ehVersao(c.NomeCampo)) cond = c.NomeCampo + QStringLiteral(" = :") + c.NomeCampo;
        else continue;
        if (primeira) l << QStringLiteral("WHERE ");
        l << (primeira ? QString() : QStringLiteral(" and ")) + cond;
        primeira = false;
    }
    return l;
}

// Reads the whole row by its key. The result is empty when the table has no key condition, and
// Recarrega and carimbo then do nothing.
QStringList Recarregar(const TDicionarioClass &dic, const QString &tabela) {
    QStringList l{QStringLiteral("SELECT * FROM ") + GetNomeTabela(tabela), QStringLiteral("WHERE ")};
    condicoesChave(dic, tabela, l, false);
    return l.size() > 2 ? l : QStringList();
}

// Empty when the table has no non-key protocol column or no key, so desatualizaEntregue stops
// early.
QStringList ProtocoloGuardado(const TDicionarioClass &dic, const QString &tabela) {
    const auto &cs = campos(dic, tabela);
    if (std::none_of(cs.cbegin(), cs.cend(), [](const TCampos &c) { return ehProtocolo(c); })) return {};
    QStringList l{QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM ") + GetNomeTabela(tabela), QStringLiteral("WHERE ")};
    condicoesChave(dic, tabela, l, false);
    return l.size() > 2 ? l : QStringList();
}

// Counts child rows whose foreign-key columns equal the master's key. Each pair is matched by
// CampoRef against the master key column name, case-insensitively, and the parameters carry the
// master's column names. When no pair matches, the result is empty and the caller skips that
// child.
QStringList IntegridadeReferencial(const TDicionarioClass &dic, const QString &tabela, const TTabelasFK &filha) {
    QStringList l{QStringLiteral("SELECT Count(*) as QUANTIDADE FROM ") + GetNomeTabela(filha.Tabela),
                  QStringLiteral("WHERE ")};
    bool primeira = true;
    const TTabelas *t = dic.Tabela(tabela);
    if (!t) return {};
    for (const TCamposPK &pk : t->CamposPK)
        for (const TCamposFK2 &par : filha.CamposFK) {
            if (par.CampoRef.compare(pk.NomeCampo, Qt::CaseInsensitive) != 0) continue;
            l << (primeira ? QString() : QStringLiteral(" and ")) + par.Campo + QStringLiteral(" = :") + pk.NomeCampo;
            primeira = false;
        }
    return primeira ? QStringList() : l;
}

// The detail is filtered by each master key column it also has, then by the optional free
// condition, then ordered. For master keys EMPRESA and NUMERO, present in the detail, the filter
// is "EMPRESA = :EMPRESA and NUMERO = :NUMERO".
QStringList BuscarDetalhe(const TDicionarioClass &dic, const QString &mestre, const pTabelaDetalhe &det) {
    QStringList l{QStringLiteral("SELECT * FROM ") + GetNomeTabela(det.Tabela), QStringLiteral("Where ")};
    bool primeira = true;
    const TTabelas *t = dic.Tabela(mestre);
    if (t)
        for (const TCamposPK &pk : t->CamposPK) {
            if (!dic.GetExistsCampo(det.Tabela, pk.NomeCampo)) continue;
            l << (primeira ? QString() : QStringLiteral(" and ")) + pk.NomeCampo + QStringLiteral(" = :") + pk.NomeCampo;
            primeira = false;
        }
    if (!det.Condicao.isEmpty()) l << (primeira ? QString() : QStringLiteral(" and ")) + det.Condicao;
    else if (primeira) l.removeLast();   // nothing to filter on: no dangling "Where "
    if (!det.OrderBy.isEmpty()) l << QStringLiteral("order by ") + det.OrderBy;
    return l;
}

} // namespace SqlTemplate

// ---- TTemplateBD ---------------------------------------------------------------

bool ProtocoloEntregue(const QString &protocolo) {
    // A protocol counts as delivered when it is not blank and is not the ProtocoloAlterado marker.
    const QString p = protocolo.trimmed();
    return !p.isEmpty() && p != ProtocoloAlterado;
}

// Marks the protocol row as no longer up to date and returns the number of rows changed. Zero
// means no protocol row carries that code, and callers then leave the document row as it is.
int DesatualizaProtocolo(const QString &protocolo, TConexao *db) {
    TQuery q(db);
    q.SQL << " UPDATE PROTORECEBIQAM SET PTL_ATUALIZADO = 'N' WHERE PTL_PROTOCOLORECEB = :PTL_PROTOCOLORECEB ";
    q.ParamByName("PTL_PROTOCOLORECEB", protocolo);
    q.ExecSQL();
    return q.RowsAffected();
}

// Standalone form for callers that hold the key as column and value pairs. It returns false and
// writes nothing without a dictionary, without PROTORECEBIQAM in it, with an empty key, or when
// the table has no protocol column. Otherwise it reads the row's protocol, outdates that protocol
// row, and then replaces the row's protocol with ProtocoloAlterado. The result is true only when
// both writes happen.
bool DesatualizaEntregue(TConexao *db, const QString &tabela, const QList<std::pair<QString, QVariant>> &chave,
                         const TDicionarioClass *dic) {
    if (!dic) return false;
    const auto &cs = SqlTemplate::campos(*dic, tabela);
    if (!dic->Tabela(QStringLiteral("PROTORECEBIQAM")) || chave.isEmpty() ||
        std::none_of(cs.cbegin(), cs.cend(), [](const TCampos &c) { return SqlTemplate::ehProtocolo(c); }))
        return false;
    QStringList onde;
    // Each key column name is used as both the column and its parameter name.
    for (const auto &[coluna, valor] : chave) onde << coluna + QStringLiteral(" = :") + coluna;
    const QString nome = GetNomeTabela(tabela), condicao = QStringLiteral(" WHERE ") + onde.join(QStringLiteral(" AND "));
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM ") + nome + condicao;
    for (const auto &[coluna, valor] : chave) q.ParamByName(coluna, valor);
    q.Open();
    // A missing row gives an empty protocol, which ProtocoloEntregue rejects, so the function
    // returns false.
    const QString protocolo = q.Eof() ? QString() : q.Field(0).toString();
    q.Close();
    // A protocol no month's delivery holds (a yearly one) stays as it is.
    if (!ProtocoloEntregue(protocolo) || DesatualizaProtocolo(protocolo, db) == 0) return false;
    TQuery u(db);
    u.SQL << QStringLiteral("UPDATE ") + nome + QStringLiteral(" SET PTL_PROTOCOLORECEB = :PTL_PROTOCOLORECEB") + condicao;
    u.ParamByName(QStringLiteral("PTL_PROTOCOLORECEB"), ProtocoloAlterado);
    for (const auto &[coluna, valor] : chave) u.ParamByName(coluna, valor);
    u.ExecSQL();
    return true;
}

// Shows the messages in the order they were collected, as a warning or as information according to
// each one's flag.
void MostraResultado(const TResultadoGravacao &r) {
    for (const TResultadoGravacao::TMensagem &m : r.mensagens)
        if (m.aviso) prompt().warning(m.texto);
        else prompt().information(m.texto);
}

// A refusal that ends the save at once: the engine refused a key another user
// stored between the check and the insert, and PostgreSQL lets the
// transaction go no further.
struct TTemplateBD::Recusa : Exception {
    // Thrown only after recusaChave has recorded the refusal message. grava catches it apart from
    // other exceptions, so falha adds no failure message and the outcome stays Recusado.
    Recusa() : Exception(QStringLiteral("Recusa"), QStringLiteral("Recusa")) {}
};

// Built by tiraInstantaneo and used by restaura. listas holds each list with its items at snapshot
// time, and estados holds each object's state. removidos keeps the objects that descarta took out
// during the save alive so they can be put back. sequencias holds UltimaSequencia for each
// FDetalhes entry, in the same order.
struct TTemplateBD::Instantaneo {
    // guardada: the list keeps its own order (itens taken when restored).
    struct Lista { TDadosList *lista; QList<TDadosObj *> itens; bool guardada = false; };
    QList<Lista> listas;
    QHash<TDadosObj *, TDadosObj::TEstado> estados;
    std::vector<std::unique_ptr<TDadosObj>> removidos;   // freed when the save stands
    QList<int> sequencias;                                // of FDetalhes
    int index = -1, indexDetalhe = -1;
};

// A null db falls back to GetDatabase() and a null dic to DicionarioPadrao(). When neither gives a
// dictionary, an empty one owned by m_dicVazio is used, so m_dic is never null once the body has
// run. FProcurarBD is created only after m_dic is settled.
TTemplateBD::TTemplateBD(const QString &nomeTabela, TConexao *db, const TDicionarioClass *dic)
    : FNomeTabela(GetConvTabela(nomeTabela)), FQuery(db), m_db(db ? db : GetDatabase()),
      m_dic(dic ? dic : DicionarioPadrao()) {
    if (!m_dic) {
        m_dicVazio = std::make_unique<TDicionarioClass>();
        m_dic = m_dicVazio.get();
    }
    FProcurarBD = std::make_unique<TProcurarBD>(m_dic, m_db);
}

TTemplateBD::~TTemplateBD() = default;

void TTemplateBD::AdicionaTabelaDetalhe(const QString &tabela, const QString &campoSequencia, const QString &orderBy,
                                        const QString &condicao) {
    // UltimaSequencia starts at 0. Details are loaded and saved in the order they are added here.
    FDetalhes.append({GetConvTabela(tabela), campoSequencia, 0, orderBy, condicao});
}

QString TTemplateBD::GetNomeTabelaMestre() const { return GetNomeTabela(FNomeTabela); }

// posicao must be a valid index into FDetalhes. The counter is incremented before it is returned,
// so after a load that found sequence 5 the next call returns 6.
int TTemplateBD::GetAutoIncDetalhe(int posicao) {
    pTabelaDetalhe &d = FDetalhes[posicao];
    return ++d.UltimaSequencia;
}

// -- subclass operations (generic defaults) --

bool TTemplateBD::GravarDadosDetalhes(int indiceMestre) {
    // Saves each detail list of the master without saving the details' own details. Writing "ok =
    // ... && ok" keeps saving the remaining lists after one has failed.
    TDadosObj *m = FLista.GetObject(indiceMestre);
    bool ok = true;
    for (const pTabelaDetalhe &d : FDetalhes)
        if (TDadosList *l = m->Detalhe(d.Tabela)) ok = GravarDados(*l, d.Tabela, false) && ok;
    return ok;
}

void TTemplateBD::LimpaObjetosDetalhe(int indiceMestre, const QString &tabela) {
    // Does nothing when the master has no list for that table.
    if (TDadosList *l = FLista.GetObject(indiceMestre)->Detalhe(tabela)) l->Clear();
}

// The new master gets one empty detail list per registered detail table before it is added; the
// function returns its index in FLista.
int TTemplateBD::PreparaReceberDados() {
    std::unique_ptr<TDadosObj> o = NovoMestre();
    for (const pTabelaDetalhe &d : FDetalhes) o->AdicionaListaDetalhe(d.Tabela);
    return FLista.Add(std::move(o));
}

// Sets FIndexDetalhe to the new item's index in the list that AdicionaListaDetalhe returns;
// AdicionaObjetoDetalhe stores that index as DBINDEX. A master that was only being viewed becomes
// Alterando, so the next save visits it.
TDadosObj *TTemplateBD::PreparaReceberDetalhe(int indiceMestre, const QString &tabela) {
    TDadosObj *m = FLista.GetObject(indiceMestre);
    std::unique_ptr<TDadosObj> novo = NovoDetalhe(GetConvTabela(tabela));
    if (!novo) return nullptr;   // no detail of this kind
    TDadosObj *o = novo.get();
    FIndexDetalhe = m->AdicionaListaDetalhe(tabela).Add(std::move(novo));
    if (m->Status() == ta_Consultando) m->SetFStatus(ta_Alterando);
    return o;
}

// Each list's outcome is ignored, and the function always returns true.
bool TTemplateBD::ExcluirDadosDetalhe(int indiceMestre) {
    TDadosObj *m = FLista.GetObject(indiceMestre);
    for (const pTabelaDetalhe &d : FDetalhes)
        if (TDadosList *l = m->Detalhe(d.Tabela)) ExcluirDados(*l, d.Tabela, false);
    return true;
}

// -- statements --

TQuery &TTemplateBD::preparaSql(const QString &chave, const std::function<QStringList()> &gera) {
    auto l = m_linhas.find(chave);
    if (l == m_linhas.end()) l = m_linhas.emplace(chave, gera()).first;
    TQuery *q = &FQuery;
    if (m_guardando) {
        // While saving, each statement keeps its own prepared query.
        std::unique_ptr<TQuery> &p = m_preparados[chave];
        if (!p) {
            p = std::make_unique<TQuery>(m_db);
            p->SetReutilizaPreparo(true);
        }
        q = p.get();
    }
    q->Close();
    // The text is assigned only when it differs, so a reused query keeps its preparation. This
    // comparison also drops any clause appended to a previous run's text, such as Inserir's
    // RETURNING.
    if (q->SQL != l->second) q->SQL = l->second;
    q->ClearParams();
    return *q;
}

// A value its column can't hold stops the statement with a message naming
// the column and the value (a save then writes nothing).
void TTemplateBD::AdicionaParametro(TQuery &q, const QString &coluna, TDadosObj &obj, TTypeCampo tipo) {
    // ValorDoTipo converts the value to the column's type and throws an exception that names the
    // column and the value.
    q.ParamByName(coluna, ValorDoTipo(obj.GetValueCampo(coluna), tipo, coluna));
}

// Binds every non-auto-increment column after converting it. gravados stays parallel to t->Campos,
// with a null placeholder for the auto-increment key, so entry i later matches column i. When the
// table is unknown, the statement runs with nothing bound.
void TTemplateBD::Inserir(const QString &tabela, TDadosObj &obj) {
    const TTabelas *t = m_dic->Tabela(tabela);
    bool autoInc = false;
    TQuery &q = preparaSql("I|" + tabela, [&] { return SqlTemplate::Inserir(*m_dic, tabela); });
    QList<QVariant> gravados;
    if (t) {
        gravados.reserve(t->Campos.size());
        for (const TCampos &c : t->Campos) {
            if (c.TipoIndice == tc_PrimaryAutoIncremento) { autoInc = true; gravados << QVariant(); continue; }
            gravados << ValorDoTipo(obj.GetValueCampo(c.NomeCampo), c.TipoCampo, c.NomeCampo);
            q.ParamByName(c.NomeCampo, gravados.last());
        }
    }
    // Only on PostgreSQL is a generated key read back into the object. On other engines the insert
    // just runs, and this method does not fetch the generated value.
    if (autoInc && m_db->ServerType == BD_PostgreSQL) {
        // The clause is appended to the cached text, not stored in the cache; the next preparaSql
        // restores the text without it.
        q.SQL << QStringLiteral(" RETURNING * ");
        q.Open();
        for (const TCampos &c : t->Campos)
            if (c.TipoIndice == tc_PrimaryAutoIncremento && !q.Eof())
                obj.SetValueCampo(c.NomeCampo.toUpper(), q.FieldByName(c.NomeCampo));
        q.Close();
    } else {
        q.ExecSQL();
    }
    // The row as written is the one a later change of this object is checked against.
    if (t) {
        // The baseline is rebuilt from the converted values actually sent. The auto-increment
        // column gets no baseline entry.
        obj.IniciaCarregamento(t->Campos.size());
        for (int i = 0; i < t->Campos.size(); ++i)
            if (t->Campos[i].TipoIndice != tc_PrimaryAutoIncremento) obj.AcrescentaCarregado(t->Campos[i].NomeCampo, gravados[i]);
    }
    obj.setBD_INTREF(obj.BD_INTREF());
}

// At most this many rows per statement: each count is a text of its own,
// kept prepared on the connection.
constexpr int LinhasPorInsert = 16;

// pendentes must be indices of inserting objects. All dictionary columns are bound here, while the
// statement leaves out auto-increment columns; GravarDados reaches this method only through
// chaveConferidaPeloBanco, which rules out such tables, so the two lists match. Parameter names
// are cached per chunk size in m_parametrosLinhas in row-major order, and p walks them in step
// with the values.
bool TTemplateBD::insereLinhas(TDadosList &lista, const QString &tabela, const std::vector<int> &pendentes) {
    const TTabelas *t = m_dic->Tabela(tabela);
    if (!t) return false;
    const QList<TCampos> &campos = t->Campos;
    const qsizetype n = campos.size();
    // The values as written, row after row: each row's "as stored" copy.
    QList<QVariant> gravados;
    gravados.reserve(n * qsizetype(pendentes.size()));
    for (size_t inicio = 0; inicio < pendentes.size(); inicio += LinhasPorInsert) {
        // Only the last chunk can be smaller than LinhasPorInsert.
        const int linhas = int(std::min<size_t>(LinhasPorInsert, pendentes.size() - inicio));
        const QString chave = QStringLiteral("I|") + tabela + QLatin1Char('|') + QString::number(linhas);
        TQuery &q = preparaSql(chave, [&] { return SqlTemplate::InserirLinhas(*m_dic, tabela, linhas); });
        auto nomes = m_parametrosLinhas.find(chave);
        if (nomes == m_parametrosLinhas.end()) {
            QStringList l;
            for (int r = 0; r < linhas; ++r)
                for (const TCampos &c : campos) l << SqlTemplate::ParametroLinha(c.NomeCampo, r);
            nomes = m_parametrosLinhas.emplace(chave, std::move(l)).first;
        }
        qsizetype p = 0;
        for (int r = 0; r < linhas; ++r) {
            TDadosObj &o = *lista.GetObject(pendentes[inicio + size_t(r)]);
            for (const TCampos &c : campos) {
                gravados << ValorDoTipo(o.GetValueCampo(c.NomeCampo), c.TipoCampo, c.NomeCampo);
                q.ParamByName(nomes->second[p++], gravados.last());
            }
        }
        // Chunks that already ran stay written until the caller's transaction rolls back. grava
        // treats Recusa as a reason to undo and restore.
        try {
            q.ExecSQL();
        } catch (const EDatabaseError &e) {
            // A key stored by another user since: the same refusal as a row's own insert.
            if (!m_db->Dialeto().chaveDuplicada(e.Code)) throw;
            recusaChave(lista, tabela);
            throw Recusa();
        }
    }
    // The rows as written are the ones a later change of each is checked against.
    for (size_t k = 0; k < pendentes.size(); ++k) {
        TDadosObj &o = *lista.GetObject(pendentes[k]);
        o.IniciaCarregamento(n);
        for (qsizetype i = 0; i < n; ++i) o.AcrescentaCarregado(campos[i].NomeCampo, gravados[qsizetype(k) * n + i]);
        o.setBD_INTREF(o.BD_INTREF());
        o.SetFStatus(ta_Consultando);
    }
    return true;
}

// A versioned update of a loaded object goes to alteraLido, which writes only the changed columns.
// Otherwise every column is written. The version condition is kept only when the counter is above
// 0 and the table has the version column.
int TTemplateBD::Alterar(const QString &tabela, TDadosObj &obj, bool comVersao) {
    if (comVersao && obj.Carregado())
        if (const TTabelas *t = m_dic->Tabela(tabela)) return alteraLido(tabela, *t, obj);
    // A record never read (nothing to compare with) writes every column.
    comVersao = comVersao && obj.BD_INTREF() > 0 && SqlTemplate::TemVersao(*m_dic, tabela);
    TQuery &q = preparaSql(QString(comVersao ? "Av|" : "A|") + tabela,
                           [&] { return SqlTemplate::Alterar(*m_dic, tabela, comVersao); });
    if (const TTabelas *t = m_dic->Tabela(tabela))
        for (const TCampos &c : t->Campos) AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
    // Expects the stored counter to be one below the object's: an object holding 8 matches a row
    // whose BD_INTREF is 7. VerificaIntegridadeRegistro binds the same value.
    if (comVersao) q.ParamByName(QStringLiteral("BD_INTREF_ANTERIOR"), obj.BD_INTREF() - 1);
    q.ExecSQL();
    // Zero rows means the key is gone or the counter moved on, and GravarDados then refuses the
    // save.
    const int n = q.RowsAffected();
    if (n > 0) obj.setBD_INTREF(obj.BD_INTREF());
    return n;
}

// Only what this user changed is written. The row is found by the version
// read where the table has one (then nothing else of it changed since),
// otherwise by the values read of the columns written: another user's change
// of any of them refuses the update, his change of the others stays.
int TTemplateBD::alteraLido(const QString &tabela, const TTabelas &t, TDadosObj &obj) {
    const bool versao = SqlTemplate::TemVersao(*m_dic, tabela);
    QStringList alteradas, guardadas, nulas;
    QList<QVariant> valores;
    for (const TCampos &c : t.Campos) {
        if (SqlTemplate::EhChave(c.TipoIndice)) continue;
        const bool ehVersao = versao && SqlTemplate::ehVersao(c.NomeCampo);
        const bool escreve = ehVersao || obj.Alterado(c.NomeCampo);
        // Without a version a send's stamp shows only in its protocol column:
        // it is guarded even when unchanged, so a row stamped since it was
        // loaded is not changed under what the city hall received.
        const bool carimbo = !versao && c.NomeCampo.compare(QLatin1String("PTL_PROTOCOLORECEB"), Qt::CaseInsensitive) == 0;
        if (!escreve && !carimbo) continue;
        if (escreve) {
            alteradas << c.NomeCampo;
            valores << ValorDoTipo(obj.GetValueCampo(c.NomeCampo), c.TipoCampo, c.NomeCampo);
        }
        const TDadosObj::TCarregado *l = obj.Carregamento(c.NomeCampo);
        // A missing entry, or one with doBanco false (a column guardaLido added without reading
        // it), has no read value to compare against.
        if ((versao && !ehVersao) || !l || !l->doBanco || !SqlTemplate::ComparavelNoWhere(c.TipoCampo)) continue;
        guardadas << c.NomeCampo;
        if (SqlTemplate::LidoVazio(c.TipoCampo, l->armazenado)) nulas << c.NomeCampo;
    }
    // Nothing changed: the check before found the row, there is nothing to write.
    if (alteradas.isEmpty()) return 1;
    // For example, "Ag|NOTA|VALOR,OBS|VALOR,OBS|OBS" for two changed columns, both guarded, with
    // OBS read empty.
    const QString chave = QStringLiteral("Ag|%1|%2|%3|%4").arg(tabela, alteradas.join(u','), guardadas.join(u','), nulas.join(u','));
    TQuery &q = preparaSql(chave, [&] { return SqlTemplate::AlterarGuardado(*m_dic, tabela, alteradas, guardadas, nulas); });
    for (int i = 0; i < alteradas.size(); ++i) q.ParamByName(alteradas[i], valores[i]);
    for (const TCampos &c : t.Campos)
        if (SqlTemplate::EhChave(c.TipoIndice)) AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
    for (const QString &g : guardadas)
        if (!nulas.contains(g)) q.ParamByName(g + QStringLiteral("_ANTERIOR"), obj.Carregamento(g)->armazenado);
    q.ExecSQL();
    const int n = q.RowsAffected();
    if (n > 0) {
        if (versao) obj.setBD_INTREF(obj.BD_INTREF());
        for (int i = 0; i < alteradas.size(); ++i) obj.GuardaCarregado(alteradas[i], valores[i]);
    }
    return n;
}

// Anything written: a column of the row itself (its protocol and version
// aside), or a detail of it.
bool TTemplateBD::mudou(const QString &tabela, const TDadosObj &obj) const {
    if (!obj.Carregado()) return true;
    for (const TCampos &c : SqlTemplate::campos(*m_dic, tabela))
        if (!SqlTemplate::EhChave(c.TipoIndice) && !SqlTemplate::ehVersao(c.NomeCampo) && !SqlTemplate::ehProtocolo(c) &&
            obj.Alterado(c.NomeCampo))
            return true;
    return detalheMudou(obj);
}

// A detail added, removed, or changed in a column (an item edited and
// confirmed as it was is no change).
bool TTemplateBD::detalheMudou(const TDadosObj &obj) const {
    for (const pTabelaDetalhe &d : FDetalhes)
        if (const TDadosList *l = obj.Detalhe(d.Tabela))
            for (int i = l->ProximoPendente(0); i < l->Count(); i = l->ProximoPendente(i + 1)) {
                const TDadosObj *o = l->GetObject(i);
                if (o->Status() != ta_Alterando || !semMudanca(d.Tabela, *o)) return true;
            }
    return false;
}

// Nothing a save would write: no column of the row (its version aside) and
// no detail differs from what was read.
bool TTemplateBD::semMudanca(const QString &tabela, const TDadosObj &obj) const {
    if (!obj.Carregado()) return false;
    for (const TCampos &c : SqlTemplate::campos(*m_dic, tabela))
        if (!SqlTemplate::ehVersao(c.NomeCampo) && obj.Alterado(c.NomeCampo)) return false;
    return !detalheMudou(obj);
}

// Runs only when FDesatualizaEntregue is set and the protocol table is in the dictionary. It stops
// when the table has no protocol text or nothing besides keys, protocol and version changed. It
// sets the object's protocol to the marker, and GravarDados calls Alterar right after, which
// writes that value.
void TTemplateBD::desatualizaEntregue(const QString &tabela, TDadosObj &obj) {
    if (!FDesatualizaEntregue || !m_dic->Tabela(QStringLiteral("PROTORECEBIQAM"))) return;
    TQuery &q = preparaSql("P|" + tabela, [&] { return SqlTemplate::ProtocoloGuardado(*m_dic, tabela); });
    if (q.SQL.isEmpty() || !mudou(tabela, obj)) return;
    for (const TCampos &c : SqlTemplate::campos(*m_dic, tabela))
        if (SqlTemplate::EhChave(c.TipoIndice)) AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
    q.Open();
    const QString protocolo = q.Eof() ? QString() : q.Field(0).toString();
    q.Close();
    if (!ProtocoloEntregue(protocolo) || DesatualizaProtocolo(protocolo, m_db) == 0) return;
    obj.SetValueCampo(QStringLiteral("PTL_PROTOCOLORECEB"), ProtocoloAlterado);
}

// The stored row differs from the one read only in a send's stamp (its
// protocol and version): the stamp, else nothing.
std::optional<TTemplateBD::TCarimbo> TTemplateBD::carimbo(const QString &tabela, const TDadosObj &obj) {
    const TTabelas *t = m_dic->Tabela(tabela);
    if (!t || !obj.Carregado() || !std::any_of(t->Campos.cbegin(), t->Campos.cend(), SqlTemplate::ehProtocolo))
        return std::nullopt;
    TQuery &q = preparaSql("L|" + tabela, [&] { return SqlTemplate::Recarregar(*m_dic, tabela); });
    if (q.SQL.isEmpty()) return std::nullopt;
    for (const TCampos &c : t->Campos)
        if (SqlTemplate::EhChave(c.TipoIndice))
            q.ParamByName(c.NomeCampo, ValorDoTipo(obj.GetValueCampo(c.NomeCampo), c.TipoCampo, c.NomeCampo));
    q.Open();
    // Each value compared as its column holds it: the read that loaded the
    // object may have given another type.
    const auto igual = [](const TCampos &c, const QVariant &a, const QVariant &b) {
        // Two empty values are equal; an empty value and a non-empty one differ.
        if (SqlTemplate::LidoVazio(c.TipoCampo, a) || SqlTemplate::LidoVazio(c.TipoCampo, b))
            return SqlTemplate::LidoVazio(c.TipoCampo, a) && SqlTemplate::LidoVazio(c.TipoCampo, b);
        try {
            // A value that fails to convert counts as different.
            return ValorDoTipo(a, c.TipoCampo, c.NomeCampo) == ValorDoTipo(b, c.TipoCampo, c.NomeCampo);
        } catch (const Exception &) {
            return false;
        }
    };
    bool soCarimbo = !q.Eof();
    TCarimbo k;
    // The loop stops at the first column that differs.
    for (int i = 0; soCarimbo && i < q.FieldCount(); ++i) {
        const QString nome = q.FieldName(i);
        TCampos c;
        if (!m_dic->GetpFCampos(tabela, nome, c) || SqlTemplate::EhChave(c.TipoIndice)) continue;
        if (SqlTemplate::ehVersao(nome)) k.versao = q.Field(i);
        else if (SqlTemplate::ehProtocolo(c)) k.protocolo = q.Field(i);
        else if (const TDadosObj::TCarregado *l = obj.Carregamento(nome); l && l->doBanco)
            soCarimbo = igual(c, q.Field(i), l->armazenado);
    }
    q.Close();
    // Only a delivery's protocol is a send's stamp: "." (an outdated delivery,
    // as an import of items leaves it) or none is another user's change.
    const QString guardado = k.protocolo.toString().trimmed();
    if (!soCarimbo || guardado.isEmpty() || guardado == QLatin1String(".")) return std::nullopt;
    // A protocol this save writes itself, other than the stored one, is a change that crosses.
    const QString nomeProtocolo = QStringLiteral("PTL_PROTOCOLORECEB");
    TCampos cp;
    if (obj.Alterado(nomeProtocolo) && m_dic->GetpFCampos(tabela, nomeProtocolo, cp) &&
        !igual(cp, obj.GetValueCampo(nomeProtocolo), k.protocolo))
        return std::nullopt;
    return k;
}

bool TTemplateBD::SoCarimboDeEnvio(const TDadosObj &obj) { return carimbo(FNomeTabela, obj).has_value(); }

// A send's stamp since the read: the object takes it as read, and true.
bool TTemplateBD::adotaCarimbo(const QString &tabela, TDadosObj &obj) {
    const std::optional<TCarimbo> k = carimbo(tabela, obj);
    if (!k) return false;
    const QString nomeProtocolo = QStringLiteral("PTL_PROTOCOLORECEB");
    if (!obj.Alterado(nomeProtocolo))
        obj.SetValueCampo(nomeProtocolo, k->protocolo.isNull() ? QVariant(QString()) : k->protocolo);
    obj.GuardaCarregado(nomeProtocolo, k->protocolo);
    if (SqlTemplate::TemVersao(*m_dic, tabela)) {
        obj.setBD_INTREF(k->versao.toInt());
        obj.GuardaCarregado(QStringLiteral("BD_INTREF"), k->versao);
    }
    return true;
}

int TTemplateBD::Deletar(const QString &tabela, TDadosObj &obj, bool comVersao) {
    // Same version rule as Alterar: the counter must be above 0 and the table must have a version
    // column.
    comVersao = comVersao && obj.BD_INTREF() > 0 && SqlTemplate::TemVersao(*m_dic, tabela);
    TQuery &q = preparaSql(QString(comVersao ? "Dv|" : "D|") + tabela,
                           [&] { return SqlTemplate::Deletar(*m_dic, tabela, comVersao); });
    if (const TTabelas *t = m_dic->Tabela(tabela))
        for (const TCampos &c : t->Campos)
            if (SqlTemplate::EhChave(c.TipoIndice)) AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
    if (comVersao) q.ParamByName(QStringLiteral("BD_INTREF_ANTERIOR"), obj.BD_INTREF() - 1);
    q.ExecSQL();
    return q.RowsAffected();
}

// -- checks --

bool TTemplateBD::ChaveJaExsite(const QString &tabela, TDadosObj &obj) {
    TQuery &q = preparaSql("C|" + tabela, [&] { return SqlTemplate::ChaveJaExiste(*m_dic, tabela); });
    if (q.SQL.isEmpty()) return false;
    for (const TCampos &c : m_dic->Tabela(tabela)->Campos)
        if (SqlTemplate::EhChave(c.TipoIndice) && c.TipoIndice != tc_PrimaryAutoIncremento)
            AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
    q.Open();
    const bool existe = q.AsInteger(QStringLiteral("QUANTIDADE")) > 0;
    q.Close();
    return existe;
}

// True when a row with the object's key exists and, when the counter is above 0, its stored
// counter is one below the object's. The cache key separates the versioned text from the plain
// one.
bool TTemplateBD::VerificaIntegridadeRegistro(const QString &tabela, TDadosObj &obj) {
    const bool comVersao = obj.BD_INTREF() > 0;
    TQuery &q = preparaSql(QString(comVersao ? "Vv|" : "V|") + tabela,
                           [&] { return SqlTemplate::IntegridadeRegistro(*m_dic, tabela, comVersao); });
    if (const TTabelas *t = m_dic->Tabela(tabela))
        for (const TCampos &c : t->Campos) {
            if (SqlTemplate::EhChave(c.TipoIndice)) AdicionaParametro(q, c.NomeCampo, obj, c.TipoCampo);
            else if (comVersao && SqlTemplate::ehVersao(c.NomeCampo))
                q.ParamByName(c.NomeCampo, obj.BD_INTREF() - 1);
        }
    q.Open();
    const bool ok = q.AsInteger(QStringLiteral("QUANTIDADE")) > 0;
    q.Close();
    return ok;
}

// Walks the table's child relations and checks only FK and PK-FK ones. FTabelaIntegridade is set
// before the filter, so after a true result it names the child that still refers to the row;
// ExcluirDados puts that name in its message. Each relation's text is cached under its index r.
bool TTemplateBD::VerificaIntegridadeReferencial(const QString &tabela, TDadosObj &obj) {
    const TTabelas *t = m_dic->Tabela(tabela);
    if (!t) return false;
    for (int r = 0; r < t->TabelasFilha.size(); ++r) {
        const TTabelasFK &filha = t->TabelasFilha[r];
        FTabelaIntegridade = m_dic->GetNomeTabelaA(filha.Tabela);
        if (filha.TipoIndice != tc_ForeinKey && filha.TipoIndice != tc_PrimaryForeinKey) continue;
        TQuery &q = preparaSql(QStringLiteral("R|%1|%2").arg(tabela).arg(r),
                               [&] { return SqlTemplate::IntegridadeReferencial(*m_dic, tabela, filha); });
        if (q.SQL.isEmpty()) continue;
        // Each key value goes as the child's column holds it (CNAE's text
        // code against an integer column); a value that column can't hold
        // can't be referred to.
        bool possivel = true;
        for (const TCamposPK &pk : t->CamposPK)
            for (const TCamposFK2 &par : filha.CamposFK) {
                if (!possivel || par.CampoRef.compare(pk.NomeCampo, Qt::CaseInsensitive) != 0) continue;
                TCampos filho;
                // Uses the child column's type when the dictionary has it, otherwise the master
                // key's type.
                const TTypeCampo tipo = m_dic->GetpFCampos(filha.Tabela, par.Campo, filho) ? filho.TipoCampo : pk.TipoCampo;
                try {
                    q.ParamByName(pk.NomeCampo, ValorDoTipo(obj.GetValueCampo(pk.NomeCampo), tipo, pk.NomeCampo));
                } catch (const Exception &) {
                    possivel = false;
                }
            }
        if (!possivel) continue;
        q.Open();
        const bool usado = q.AsInteger(QStringLiteral("QUANTIDADE")) > 0;
        q.Close();
        if (usado) return true;
    }
    return false;
}

// -- loading --

// A grid value its column can't hold refuses the save, with the value and
// the field, as a record's own value does.
static void copiaColuna(TDadosObj &obj, const QString &nome, const QVariant &v) {
    if (v.isNull()) return;
    try {
        obj.SetValueCampo(nome, v);
    } catch (const Exception &e) {
        throw Exception(MsgTemplate::FalhaGravacao + e.Message(), e.ClassName());
    }
}

// A loaded row is copied only when every value of it fits the object's
// column; otherwise the load says which value, copies nothing and ends.
static void exigeLinha(const TDadosObj &modelo, int n, const std::function<QString(int)> &nome,
                       const std::function<QVariant(int)> &valor) {
    try {
        for (int i = 0; i < n; ++i) {
            const QVariant v = valor(i);
            if (!v.isNull()) modelo.VerificaValorCampo(nome(i), v);
        }
    } catch (const Exception &e) {
        prompt().warning(MsgTemplate::FalhaLeitura + e.Message());
        Abort();
    }
}

// Checks the current record of r against a fresh master.
void TTemplateBD::exigeLinhaMestre(const TResultadoProcura &r) {
    const std::unique_ptr<TDadosObj> modelo = NovoMestre();
    exigeLinha(*modelo, r.FieldCount(), [&r](int i) { return r.FieldName(i); },
               [&r](int i) { return r.Valor(r.RecNo(), i); });
}

// Copies the non-null values, then records the baseline for every read column, including the NULL
// ones.
void TTemplateBD::copiaLinha(const TResultadoProcura &r, TDadosObj &obj) {
    for (int i = 0; i < r.FieldCount(); ++i) {
        const QVariant v = r.Valor(r.RecNo(), i);
        if (!v.isNull()) obj.SetValueCampo(r.FieldName(i), v);
    }
    guardaLido(obj, obj.getTabela(), r.FieldCount(), [&r](int i) { return r.FieldName(i); },
               [&r](int i) { return r.Valor(r.RecNo(), i); });
}

// Resets the baseline and records each read column with its read value. Dictionary columns missing
// from the read are recorded as NULL with doBanco false, so alteraLido and carimbo do not guard or
// compare them. Names are matched case-insensitively.
void TTemplateBD::guardaLido(TDadosObj &obj, const QString &tabela, int n, const std::function<QString(int)> &nome,
                             const std::function<QVariant(int)> &valor) const {
    const TTabelas *t = m_dic->Tabela(tabela);
    obj.IniciaCarregamento(n + (t ? t->Campos.size() : 0));
    QStringList lidas;
    lidas.reserve(n);
    for (int i = 0; i < n; ++i) {
        lidas << nome(i);
        obj.AcrescentaCarregado(lidas.last(), valor(i));
    }
    if (t)
        for (const TCampos &c : t->Campos)
            if (!lidas.contains(c.NomeCampo, Qt::CaseInsensitive)) obj.AcrescentaCarregado(c.NomeCampo, QVariant(), false);
}

// The object's key column holds the value, both read as the column's type;
// a value that does not convert differs.
static bool mesmaChave(const TDadosObj &o, const TCamposPK &pk, const QVariant &v) {
    try {
        return TDadosObj::ConverteValor(o.GetValueCampo(pk.NomeCampo), pk.TipoCampo, pk.NomeCampo).toString() ==
               TDadosObj::ConverteValor(v, pk.TipoCampo, pk.NomeCampo).toString();
    } catch (const Exception &) {
        return false;
    }
}

// Returns the index of the first object in FLista whose key matches the row, or -1 when none does
// or the table is unknown. Key columns the row does not carry, for which valorDe returns false,
// are skipped in the comparison.
template <class Row> int TTemplateBD::verificaDados(const Row &valorDe) {
    const TTabelas *t = m_dic->Tabela(FNomeTabela);
    if (!t) return -1;
    for (int i = 0; i < FLista.Count(); ++i) {
        const TDadosObj *o = FLista.GetObject(i);
        bool igual = true;
        for (const TCamposPK &pk : t->CamposPK) {
            QVariant v;
            if (!valorDe(pk.NomeCampo, v)) continue;
            if (!mesmaChave(*o, pk, v)) { igual = false; break; }
        }
        if (igual) return i;
    }
    return -1;
}

// When the search finds nothing, the selection is cleared, the result is closed and the function
// returns false. Otherwise the row is checked before the list is touched. An object with the same
// key is reused, or a new one is added, then the row is copied and the details are loaded. If
// loading the details aborts, a master added by this call is removed again.
bool TTemplateBD::Consultar(const QString &campo, const QVariant &valor, const QString &condicao,
                            const QString &join, const QVariantMap &params) {
    TResultadoProcura &r = FProcurarBD->QyProcura;
    const bool achou = FProcurarBD->ExecutarProcuraJOIN(FNomeTabela, campo, valor, condicao, join, QString(), params);
    if (!achou) {
        r.Selecionados.clear();
        r.Close();
        return false;
    }
    try {
        exigeLinhaMestre(r);
    } catch (const EAbort &) {
        r.Selecionados.clear();
        r.Close();
        throw;
    }
    FIndex = verificaDados([&r](const QString &n, QVariant &v) {
        if (r.FieldIndex(n) < 0) return false;
        v = r.FieldByName(n);
        return true;
    });
    const bool novo = FIndex == -1;
    if (novo) FIndex = PreparaReceberDados();
    TDadosObj *o = FLista.GetObject(FIndex);
    o->setTabela(FNomeTabela, m_dic);
    copiaLinha(r, *o);
    try {
        BuscarDadosDetalhe(FIndex);
    } catch (const EAbort &) {
        if (novo) {
            FLista.Delete(FIndex);
            FIndex = -1;
        }
        r.Selecionados.clear();
        r.Close();
        throw;
    }
    const bool res = !r.IsEmpty();
    r.Selecionados.clear();
    r.Close();
    return res;
}

// The rows used are the user's selection, or the current record when nothing is selected. The
// result tells whether the current record is among them. Every chosen row is checked before FLista
// is cleared, then one master is added per row; a row GoTo cannot reach is skipped.
bool TTemplateBD::Consultar_Form(const QString &condicao, const QString &join, bool naoAbre, const QVariantMap &params) {
    TResultadoProcura &r = FProcurarBD->QyProcura;
    if (!FProcurarBD->ExecutarProcuraJOIN(FNomeTabela, condicao, join, naoAbre, params) || !r.Active()) {
        r.Selecionados.clear();
        r.Close();
        return false;
    }
    QList<int> sel = r.Selecionados;
    if (sel.isEmpty() && r.RecNo() >= 0) sel << r.RecNo();
    const bool res = sel.contains(r.RecNo());
    // Every chosen row is checked before the records shown so far go.
    const int atual = r.RecNo();
    try {
        for (int s : sel)
            if (r.GoTo(s)) exigeLinhaMestre(r);
    } catch (const EAbort &) {
        r.Selecionados.clear();
        r.Close();
        throw;
    }
    r.GoTo(atual);
    FLista.Clear();
    for (int s : sel) {
        if (!r.GoTo(s)) continue;
        const int i = PreparaReceberDados();
        TDadosObj *o = FLista.GetObject(i);
        o->setTabela(FNomeTabela, m_dic);
        copiaLinha(r, *o);
        BuscarDadosDetalhe(i);
    }
    r.Selecionados.clear();
    r.Close();
    return res;
}

// For each detail, the cache key includes the condition and the order, so detail definitions on
// the same table do not share a text. Every row is read into memory and checked before the
// existing list is emptied, so a bad row leaves the old items in place. UltimaSequencia becomes
// the highest integer in the sequence column: for sequences 1, 3 and 2 it becomes 3, and
// GetAutoIncDetalhe then gives 4.
void TTemplateBD::BuscarDadosDetalhe(int indiceMestre) {
    TDadosObj *m = FLista.GetObject(indiceMestre);
    const TTipoAcao statusMestre = m->Status();
    const TTabelas *tm = m_dic->Tabela(FNomeTabela);
    for (pTabelaDetalhe &d : FDetalhes) {
        TQuery &q = preparaSql("B|" + d.Tabela + '|' + d.Condicao + '|' + d.OrderBy,
                               [&] { return SqlTemplate::BuscarDetalhe(*m_dic, FNomeTabela, d); });
        if (tm)
            for (const TCamposPK &pk : tm->CamposPK)
                if (m_dic->GetExistsCampo(d.Tabela, pk.NomeCampo)) AdicionaParametro(q, pk.NomeCampo, *m, pk.TipoCampo);
        q.Open();
        // The rows are read and checked before the list they replace is emptied.
        QStringList nomes;
        for (int i = 0; i < q.FieldCount(); ++i) nomes << q.FieldName(i);
        QList<QList<QVariant>> linhas;
        for (; !q.Eof(); q.Next()) {
            QList<QVariant> l;
            for (int i = 0; i < nomes.size(); ++i) l << q.Field(i);
            linhas << l;
        }
        q.Close();
        {
            // The model lives in its own scope, so it is freed before the list is rebuilt.
            const std::unique_ptr<TDadosObj> modelo = NovoDetalhe(d.Tabela);
            for (const QList<QVariant> &l : linhas)
                exigeLinha(*modelo, int(nomes.size()), [&nomes](int i) { return nomes[i]; }, [&l](int i) { return l[i]; });
        }
        LimpaObjetosDetalhe(indiceMestre, d.Tabela);
        d.UltimaSequencia = 0;
        const bool seqInteira = !d.CampoSequencia.isEmpty() && m_dic->GetExistsCampo(d.Tabela, d.CampoSequencia) &&
                                m_dic->GetTypeCampo(d.Tabela, d.CampoSequencia) == tc_Integer;
        for (const QList<QVariant> &l : linhas) {
            TDadosObj *o = PreparaReceberDetalhe(indiceMestre, d.Tabela);
            o->setTabela(d.Tabela, m_dic);
            // Consultando marks a loaded item as not pending, so a save skips it until it is
            // edited.
            o->SetFStatus(ta_Consultando);
            for (int i = 0; i < nomes.size(); ++i) {
                const QVariant &v = l[i];
                if (v.isNull()) continue;
                o->SetValueCampo(nomes[i], v);
                if (seqInteira && nomes[i].compare(d.CampoSequencia, Qt::CaseInsensitive) == 0)
                    d.UltimaSequencia = qMax(d.UltimaSequencia, v.toInt());
            }
            guardaLido(*o, d.Tabela, int(nomes.size()), [&nomes](int i) { return nomes[i]; }, [&l](int i) { return l[i]; });
        }
    }
    // Loading is not an edit: the master keeps the state it had.
    if (m->Status() != statusMestre) m->SetFStatus(statusMestre);
}

// -- saving and deleting --

void TTemplateBD::tiraInstantaneo(int indice) {
    auto s = std::make_unique<Instantaneo>();
    std::function<void(TDadosObj *)> guarda = [&](TDadosObj *o) {
        s->estados.insert(o, o->Estado());
        for (const QString &t : o->TabelasDetalhe()) {
            TDadosList &l = *o->Detalhe(t);
            const QList<TDadosObj *> itens = l.Itens();
            s->listas.append({&l, itens});
            for (TDadosObj *d : itens) guarda(d);
        }
    };
    // Only records being inserted, changed or deleted are written (with their
    // details); the others keep their state through a save, so a window that
    // holds thousands of saved records does not copy them on every save.
    FLista.GuardaOrdem();
    s->listas.append({&FLista, {}, true});
    // The object at indice is added by name only when it is not pending itself; a pending one is
    // picked up by the loop below, so no object is recorded twice.
    if (indice >= 0 && indice < FLista.Count() && FLista.ProximoPendente(indice) != indice)
        guarda(FLista.GetObject(indice));
    for (int i = FLista.ProximoPendente(0); i < FLista.Count(); i = FLista.ProximoPendente(i + 1))
        guarda(FLista.GetObject(i));
    for (const pTabelaDetalhe &d : FDetalhes) s->sequencias << d.UltimaSequencia;
    s->index = FIndex;
    s->indexDetalhe = FIndexDetalhe;
    m_instantaneo = std::move(s);
}

// Every object goes back to the list it was in, in its place, with the values
// it had; what the save or its send made meanwhile is freed.
void TTemplateBD::restaura() {
    Instantaneo &s = *m_instantaneo;
    std::unordered_map<TDadosObj *, std::unique_ptr<TDadosObj>> soltos;
    for (std::unique_ptr<TDadosObj> &o : s.removidos) soltos.emplace(o.get(), std::move(o));
    s.removidos.clear();
    for (Instantaneo::Lista &l : s.listas)
        if (l.guardada) l.itens = l.lista->OrdemGuardada();
    for (const Instantaneo::Lista &l : s.listas)
        for (std::unique_ptr<TDadosObj> &o : l.lista->Esvazia()) soltos.emplace(o.get(), std::move(o));
    for (const Instantaneo::Lista &l : s.listas)
        for (TDadosObj *o : l.itens) {
            const auto solto = soltos.find(o);
            // An object that was in the snapshot but is no longer owned anywhere is skipped.
            if (solto == soltos.end()) continue;
            l.lista->Add(std::move(solto->second));
            soltos.erase(solto);
            if (const auto e = s.estados.constFind(o); e != s.estados.constEnd()) o->Restaura(*e);
        }
    for (int i = 0; i < FDetalhes.size() && i < s.sequencias.size(); ++i) FDetalhes[i].UltimaSequencia = s.sequencias[i];
    FIndex = s.index;
    FIndexDetalhe = s.indexDetalhe;
}

// Clears the save flags and the snapshot, then releases the order kept by GuardaOrdem.
void TTemplateBD::terminaGravacao() {
    m_guardando = false;
    m_desfazTudo = m_mestreNovo = false;
    m_instantaneo.reset();
    FLista.SoltaOrdem();
    // The statements go back to the connection's keep; the queries stay, with
    // their texts converted, for the next save.
    for (auto &[chave, q] : m_preparados) q->Devolve();
    gravacaoTerminada();
}

// During a save, the extracted object is kept in the snapshot so restaura can put it back;
// otherwise it is freed when this function returns.
void TTemplateBD::descarta(TDadosList &lista, int i) {
    std::unique_ptr<TDadosObj> o = lista.Extrai(i);
    if (m_instantaneo) m_instantaneo->removidos.push_back(std::move(o));
}

// Stays empty until SetRegistroErro sets it, and every caller tests it first.
static TTemplateBD::RegistroErroFn g_registroErro;

// An EAbort adds no message but still marks the save as failed. The engine's own text is logged
// only for a database error that carries it, and only when a logger is set.
void TTemplateBD::falha(const Exception &e, const QString &mensagem) {
    if (!dynamic_cast<const EAbort *>(&e)) m_resultado.mensagens.append({true, mensagem + e.Message()});
    m_resultado.estado = TResultadoGravacao::Falhou;
    // The user read the Portuguese line alone: the engine's words go to the error log.
    const auto *banco = dynamic_cast<const EDatabaseError *>(&e);
    if (banco && !banco->TextoMotor.isEmpty() && g_registroErro) g_registroErro(&e, mensagem.trimmed());
}

// Adds an information message and marks the outcome Recusado; a later falha still turns it into
// Falhou.
void TTemplateBD::recusa(const QString &mensagem) {
    m_resultado.mensagens.append({false, mensagem});
    m_resultado.estado = TResultadoGravacao::Recusado;
}

void TTemplateBD::recusaChave(const TDadosList &lista, const QString &tabela) {
    recusa(MsgTemplate::ChaveExiste(tabela));
    // chaveMestreExiste is set only when the taken key belongs to the master list.
    if (&lista == &FLista) m_resultado.chaveMestreExiste = true;
}

// A key the table's primary key constraint already guards needs no count
// before its insert when the insert's duplicate-key error ends in the same
// refusal: the save undoes everything on a refusal, the key has no
// generated part, and a detail row belongs to a master this save inserted
// (a taken detail key is then no one's row).
bool TTemplateBD::chaveConferidaPeloBanco(const TDadosList &lista, const QString &tabela) const {
    // The save must own its transaction (m_desfazTudo), and the list must be the master list or
    // belong to a master this save has just inserted (m_mestreNovo). Any auto-increment column
    // disqualifies the table.
    if (!m_desfazTudo || (&lista != &FLista && !m_mestreNovo)) return false;
    const TTabelas *t = m_dic->Tabela(tabela);
    if (!t) return false;
    for (const TCampos &c : t->Campos)
        if (c.TipoIndice == tc_PrimaryAutoIncremento) return false;
    return true;
}

// Returns false when something was refused. Database errors other than a duplicate key propagate
// to grava.
bool TTemplateBD::GravarDados(TDadosList &lista, const QString &tabela, bool comDetalhes) {
    bool ok = true;
    int i = 0;
    // New rows alone (a new note's items): together, where the engine takes
    // several in one statement, one round trip instead of one each.
    if (!comDetalhes && lista.Count() > 1 && m_db->Dialeto().insercaoMultiLinha() && chaveConferidaPeloBanco(lista, tabela)) {
        std::vector<int> pendentes;
        bool soNovas = true;
        // Collects pending indices until one is not being inserted; that one ends the grouped path
        // and every row is then written one by one.
        for (int k = 0; soNovas && (k = lista.ProximoPendente(k)) < lista.Count(); ++k) {
            soNovas = lista.GetObject(k)->Status() == ta_Inserindo;
            pendentes.push_back(k);
        }
        if (soNovas && pendentes.size() > 1 && insereLinhas(lista, tabela, pendentes)) return true;
    }
    // ProximoPendente jumps to the next pending index. After descarta, the continue keeps i
    // unchanged because the next item has moved into that position.
    while ((i = lista.ProximoPendente(i)) < lista.Count()) {
        TDadosObj *o = lista.GetObject(i);
        switch (o->Status()) {
        case ta_Inserindo:
            // A taken key discards the row and lets the rest of the list proceed. ok becomes
            // false, so a save that owns its transaction rolls back.
            if (!chaveConferidaPeloBanco(lista, tabela) && ChaveJaExsite(tabela, *o)) {
                recusaChave(lista, tabela);
                descarta(lista, i);
                ok = false;
                continue;
            }
            try {
                Inserir(tabela, *o);
            } catch (const EDatabaseError &e) {
                // Stored by another user since the check: the same refusal.
                if (!m_db->Dialeto().chaveDuplicada(e.Code)) throw;
                recusaChave(lista, tabela);
                throw Recusa();
            }
            o->SetFStatus(ta_Consultando);
            if (comDetalhes) {
                // m_mestreNovo stays true only while this new master's details are saved, and the
                // earlier value comes back afterwards for nested levels.
                const bool antes = std::exchange(m_mestreNovo, true);
                GravarDadosDetalhes(i);
                m_mestreNovo = antes;
            }
            break;
        case ta_Alterando: {
            // An item with nothing to write just goes back to Consultando, and its details are
            // still visited.
            if (semMudanca(tabela, *o)) {
                // Nothing to write, so no statement: nothing crosses another
                // user's save or a send, and a delivered month stays so.
                o->SetFStatus(ta_Consultando);
                if (comDetalhes) GravarDadosDetalhes(i);
                break;
            }
            // The update itself repeats the check (old counter in its WHERE),
            // so a save committed between the two is still refused. A send's
            // stamp since the read is no other user's change: taken, and the
            // save goes on (the delivery it stamped is then outdated).
            // Without a version read the stamp shows only in what the update
            // is guarded by: looked for before it.
            bool vigente = VerificaIntegridadeRegistro(tabela, *o);
            if ((!vigente || o->BD_INTREF() <= 0 || !SqlTemplate::TemVersao(*m_dic, tabela)) && adotaCarimbo(tabela, *o))
                vigente = VerificaIntegridadeRegistro(tabela, *o);
            // Only master rows outdate a delivered protocol.
            if (vigente && &lista == &FLista) desatualizaEntregue(tabela, *o);
            if (vigente && Alterar(tabela, *o, true) > 0) {
                o->SetFStatus(ta_Consultando);
                if (comDetalhes) GravarDadosDetalhes(i);
            } else {
                recusa(MsgTemplate::JaAlterado);
                m_resultado.jaAlterado = true;
                ok = false;
            }
            break;
        }
        case ta_Excluindo:
            // Deletes the row without its details here, then keeps i, as the list has shrunk.
            Deletar(tabela, *o);
            descarta(lista, i);
            continue;
        default:
            break;
        }
        ++i;
    }
    return ok;
}

// Handles only pending items marked Excluindo. A row still referred to by a child, or one changed
// since it was read, is refused and returns to Consultando. A current row has its details deleted
// first, then itself. If that delete affects no row, it throws, so the caller rolls back the
// details too.
bool TTemplateBD::ExcluirDados(TDadosList &lista, const QString &tabela, bool comDetalhes) {
    bool ok = true;
    int i = 0;
    while ((i = lista.ProximoPendente(i)) < lista.Count()) {
        TDadosObj *o = lista.GetObject(i);
        if (o->Status() != ta_Excluindo) { ++i; continue; }
        if (VerificaIntegridadeReferencial(tabela, *o)) {
            recusa(MsgTemplate::Integridade + FTabelaIntegridade);
            o->SetFStatus(ta_Consultando);
            ok = false;
        } else if (VerificaIntegridadeRegistro(tabela, *o)) {
            if (comDetalhes) ExcluirDadosDetalhe(i);
            if (Deletar(tabela, *o, true) == 0)   // changed after the check: undo the details too
                throw Exception(MsgTemplate::JaAlterado);
            descarta(lista, i);
            continue;
        } else {
            recusa(MsgTemplate::JaAlterado);
            o->SetFStatus(ta_Consultando);
            ok = false;
        }
        ++i;
    }
    return ok;
}

TResultadoGravacao TTemplateBD::Grava(bool comTransacao) { return grava(comTransacao, -1, nullptr); }

// Always runs in its own transaction. confere is passed on only when it holds a callable.
TResultadoGravacao TTemplateBD::Grava(int indice, const std::function<void()> &envia,
                                      const std::function<bool()> &confere) {
    return grava(true, indice, &envia, confere ? &confere : nullptr);
}

// Snapshot first, then the flags, with the result reset. With confere, the transaction opens
// before the check runs, and a false result rolls back and returns Recusado without sending. The
// send runs next, then the transaction opens if none is open yet, then GravarDados runs. When the
// caller owns the transaction (comTransacao false), refusals are committed and left to the caller.
// Any refusal or failure restores the snapshot; an unknown exception restores, ends the save and
// is rethrown. std::exchange hands out the result and leaves m_resultado empty.
TResultadoGravacao TTemplateBD::grava(bool comTransacao, int indice, const std::function<void()> *envia,
                                      const std::function<bool()> *confere) {
    tiraInstantaneo(indice);
    m_guardando = true;
    m_desfazTudo = comTransacao;
    m_resultado = {};
    bool desfaz = false;
    bool enviando = false;
    try {
        // A savepoint when the caller holds the transaction: a failure undoes
        // this save alone, and the records return to match it. With checks
        // that read, the send waits for them inside it: on engines that give
        // each statement outside a transaction one of its own, reads ahead of
        // the save would each cost a transaction.
        std::optional<TTransacao> t;
        if (confere) {
            t.emplace(*m_db);
            if (!(*confere)()) {
                t->Rollback();
                m_resultado.estado = TResultadoGravacao::Recusado;
                terminaGravacao();
                // This early return ends the save itself, so the common path below is not reached.
                return std::exchange(m_resultado, {});
            }
        }
        if (envia && *envia) {
            enviando = true;
            (*envia)();
            enviando = false;
        }
        if (!t) t.emplace(*m_db);
        const bool ok = GravarDados(FLista, FNomeTabela, true);
        // Without a transaction of its own a refused check is the caller's to settle.
        if (ok || !comTransacao) t->Commit();
        else t->Rollback();
        desfaz = !ok && comTransacao;
    } catch (const Recusa &) {
        desfaz = true;   // the guard rolled everything back
    } catch (const Exception &e) {
        // The guard has already undone the writes; the send's own message goes as it is.
        falha(e, enviando ? QString() : MsgTemplate::FalhaGravacao);
        desfaz = true;
    } catch (...) {
        restaura();
        terminaGravacao();
        throw;
    }
    if (desfaz) restaura();
    terminaGravacao();
    return std::exchange(m_resultado, {});
}

// Snapshot first, then marca, which runs before the transaction. While marca runs, marcado is
// false, so its own message is recorded without the ErroExcluir prefix. A refused deletion rolls
// back and restores the snapshot.
TResultadoGravacao TTemplateBD::Exclui(int indice, const std::function<void()> &marca) {
    tiraInstantaneo(indice);
    m_guardando = true;
    m_resultado = {};
    bool marcado = !marca;
    try {
        if (!marcado) marca();
        marcado = true;
        TTransacao t(*m_db);
        if (ExcluirDados(FLista, FNomeTabela, getQtdDetalhes() >= 0)) {
            t.Commit();
        } else {
            t.Rollback();
            restaura();
        }
    } catch (const Exception &e) {
        falha(e, marcado ? MsgTemplate::ErroExcluir : QString());
        restaura();
    } catch (...) {
        restaura();
        terminaGravacao();
        throw;
    }
    terminaGravacao();
    return std::exchange(m_resultado, {});
}

// The messages wait until the transaction has ended: no row stays locked
// while the user reads them.
bool TTemplateBD::Gravar(bool comTransacao) {
    const TResultadoGravacao r = Grava(comTransacao);
    MostraResultado(r);
    if (r.estado == TResultadoGravacao::Falhou) Abort();
    return r.Ok();
}

bool TTemplateBD::Excluir(int indice, const std::function<void()> &marca) {
    const TResultadoGravacao r = Exclui(indice, marca);
    MostraResultado(r);
    if (r.estado == TResultadoGravacao::Falhou) Abort();
    return r.Ok();
}

// Returns true and changes nothing when the table is unknown or has no key text. A row that no
// longer exists is removed from FLista, FIndex is pulled into range (three items with FIndex 2
// become two with FIndex 1), and the function returns false. Otherwise a new master is checked,
// filled, given its baseline and set Consultando, replaces the old one, and has its details
// reloaded.
bool TTemplateBD::Recarrega(int indice) {
    TDadosObj *atual = FLista.GetObject(indice);
    const TTabelas *t = m_dic->Tabela(FNomeTabela);
    TQuery &q = preparaSql("L|" + FNomeTabela, [&] { return SqlTemplate::Recarregar(*m_dic, FNomeTabela); });
    if (!t || q.SQL.isEmpty()) return true;   // nothing to find it by
    for (const TCampos &c : t->Campos)
        if (SqlTemplate::EhChave(c.TipoIndice)) AdicionaParametro(q, c.NomeCampo, *atual, c.TipoCampo);
    q.Open();
    QStringList nomes;
    QList<QVariant> valores;
    if (!q.Eof())
        for (int i = 0; i < q.FieldCount(); ++i) {
            nomes << q.FieldName(i);
            valores << q.Field(i);
        }
    q.Close();
    if (nomes.isEmpty()) {
        FLista.Delete(indice);
        if (FIndex >= FLista.Count()) FIndex = FLista.Count() - 1;
        return false;
    }
    std::unique_ptr<TDadosObj> novo = NovoMestre();
    exigeLinha(*novo, int(nomes.size()), [&nomes](int i) { return nomes[i]; }, [&valores](int i) { return valores[i]; });
    for (const pTabelaDetalhe &d : FDetalhes) novo->AdicionaListaDetalhe(d.Tabela);
    novo->setTabela(FNomeTabela, m_dic);
    for (int i = 0; i < nomes.size(); ++i)
        if (!valores[i].isNull()) novo->SetValueCampo(nomes[i], valores[i]);
    guardaLido(*novo, FNomeTabela, int(nomes.size()), [&nomes](int i) { return nomes[i]; },
               [&valores](int i) { return valores[i]; });
    novo->SetFStatus(ta_Consultando);
    FLista.Substitui(indice, std::move(novo));
    BuscarDadosDetalhe(indice);
    return true;
}

// -- what a crossed save did not write --

bool TTemplateBD::TDigitado::vazio() const {
    // Empty when no master column and no detail row was recorded.
    return mestre.isEmpty() && std::all_of(detalhes.cbegin(), detalhes.cend(), [](const auto &d) { return d.second.isEmpty(); });
}

// Runs envia while a snapshot is held, then records what the user typed. For the master, that is
// the changed columns other than keys, version and protocol. For each pending detail row, it is
// the key columns, plus every value of an inserted row, the changed values of an altered row, or
// nothing for a deleted row. An altered row with no changed value is left out. Afterwards the
// snapshot is restored, which undoes whatever envia did to the objects, and the result is cleared.
// An index out of range gives an empty result.
TTemplateBD::TDigitado TTemplateBD::Digitado(int indice, const std::function<void()> &envia) {
    TDigitado d;
    if (indice < 0 || indice >= FLista.Count()) return d;
    tiraInstantaneo(indice);
    m_guardando = true;
    m_resultado = {};
    try {
        envia();
        const TDadosObj &m = *FLista.GetObject(indice);
        for (const TCampos &c : SqlTemplate::campos(*m_dic, FNomeTabela))
            if (!SqlTemplate::EhChave(c.TipoIndice) && !SqlTemplate::ehVersao(c.NomeCampo) && !SqlTemplate::ehProtocolo(c) &&
                m.Alterado(c.NomeCampo))
                d.mestre.append({c.NomeCampo, m.GetValueCampo(c.NomeCampo)});
        for (const pTabelaDetalhe &t : FDetalhes) {
            QList<TDigitado::TLinha> linhas;
            if (const TDadosList *l = m.Detalhe(t.Tabela))
                for (int i = l->ProximoPendente(0); i < l->Count(); i = l->ProximoPendente(i + 1)) {
                    const TDadosObj &o = *l->GetObject(i);
                    TDigitado::TLinha linha{o.Status(), {}, {}};
                    for (const TCampos &c : SqlTemplate::campos(*m_dic, t.Tabela)) {
                        if (SqlTemplate::ehVersao(c.NomeCampo)) continue;
                        if (SqlTemplate::EhChave(c.TipoIndice)) linha.chave.append({c.NomeCampo, o.GetValueCampo(c.NomeCampo)});
                        else if (o.Status() == ta_Inserindo || (o.Status() == ta_Alterando && o.Alterado(c.NomeCampo)))
                            linha.valores.append({c.NomeCampo, o.GetValueCampo(c.NomeCampo)});
                    }
                    if (o.Status() != ta_Alterando || !linha.valores.isEmpty()) linhas.append(linha);
                }
            d.detalhes.append({t.Tabela, linhas});
        }
    } catch (const Exception &) {
        // What the screen holds does not go into a record (it was said when typed): nothing taken.
        d = {};
    }
    restaura();
    terminaGravacao();
    m_resultado = {};
    return d;
}

// Applies a recorded TDigitado to the master at indice. A detail row that is not an insert is
// looked up by its key, compared as trimmed text. A recorded deletion that finds no row is
// skipped. A missing row is added as a new insert carrying its key, while a found row takes the
// recorded status, and then the recorded values are applied.
void TTemplateBD::Retoma(int indice, const TDigitado &d) {
    if (indice < 0 || indice >= FLista.Count()) return;
    TDadosObj &m = *FLista.GetObject(indice);
    for (const TDigitado::TColuna &c : d.mestre) m.SetValueCampo(c.nome, c.valor);
    const auto mesmaChave = [](const TDadosObj &o, const QList<TDigitado::TColuna> &chave) {
        return std::all_of(chave.cbegin(), chave.cend(), [&o](const TDigitado::TColuna &c) {
            return o.GetValueCampo(c.nome).toString().trimmed() == c.valor.toString().trimmed();
        });
    };
    for (const auto &[tabela, linhas] : d.detalhes)
        for (const TDigitado::TLinha &linha : linhas) {
            TDadosList *l = m.Detalhe(tabela);
            TDadosObj *o = nullptr;
            for (int i = 0; l && linha.status != ta_Inserindo && !o && i < l->Count(); ++i)
                if (mesmaChave(*l->GetObject(i), linha.chave)) o = l->GetObject(i);
            if (!o && linha.status == ta_Excluindo) continue;   // gone already
            if (!o) {
                o = PreparaReceberDetalhe(indice, tabela);
                if (!o) continue;
                o->setTabela(GetConvTabela(tabela), m_dic);
                for (const TDigitado::TColuna &c : linha.chave) o->SetValueCampo(c.nome, c.valor);
                o->SetFStatus(ta_Inserindo);
            } else {
                o->SetFStatus(linha.status);
            }
            for (const TDigitado::TColuna &c : linha.valores) o->SetValueCampo(c.nome, c.valor);
        }
}

// Builds lines for the user. Each master column gets its own line, and each detail row reads
// "Table action (keys): values". Labels come from DescCampo and DescTabela, or the raw names when
// those are blank. A detail row's keys leave out the master's key columns. Dates show only the
// date part, and doubles use the "#,##0.00" mask.
QStringList TTemplateBD::DescreveDigitado(const TDigitado &d) const {
    const auto rotulo = [this](const QString &tabela, const QString &coluna) {
        TCampos c;
        return m_dic->GetpFCampos(tabela, coluna, c) && !c.DescCampo.trimmed().isEmpty() ? c.DescCampo.trimmed() : coluna;
    };
    const auto texto = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::QDateTime: return Formats::DateToStr(v.toDateTime().date());
        case QMetaType::QDate: return Formats::DateToStr(v.toDate());
        case QMetaType::Double: return Formats::FormatFloat(QStringLiteral("#,##0.00"), v.toDouble());
        default: return v.toString().trimmed();
        }
    };
    // A detail row is named by its own key columns, not its master's.
    const TTabelas *tm = m_dic->Tabela(FNomeTabela);
    const auto doMestre = [tm](const QString &coluna) {
        return tm && std::any_of(tm->CamposPK.cbegin(), tm->CamposPK.cend(), [&](const TCamposPK &k) {
                   return k.NomeCampo.compare(coluna, Qt::CaseInsensitive) == 0;
               });
    };
    const auto colunas = [&](const QString &tabela, const QList<TDigitado::TColuna> &cs) {
        QStringList l;
        for (const TDigitado::TColuna &c : cs)
            if (tabela == FNomeTabela || !doMestre(c.nome)) l << rotulo(tabela, c.nome) + QStringLiteral(": ") + texto(c.valor);
        return l.join(QStringLiteral("; "));
    };
    QStringList l;
    if (!d.mestre.isEmpty()) l << colunas(FNomeTabela, d.mestre).split(QStringLiteral("; "));
    for (const auto &[tabela, linhas] : d.detalhes) {
        const TTabelas *t = m_dic->Tabela(tabela);
        const QString nome = t && !t->DescTabela.trimmed().isEmpty() ? t->DescTabela.trimmed() : tabela;
        for (const TDigitado::TLinha &linha : linhas) {
            // Any status other than insert or delete is described as altered.
            const QString acao = linha.status == ta_Inserindo   ? QStringLiteral("incluído")
                                 : linha.status == ta_Excluindo ? QStringLiteral("excluído")
                                                                : QStringLiteral("alterado");
            const QString chave = colunas(tabela, linha.chave);
            l << nome + QStringLiteral(" ") + acao + (chave.isEmpty() ? QString() : QStringLiteral(" (") + chave + QStringLiteral(")")) +
                     (linha.valores.isEmpty() ? QString() : QStringLiteral(": ") + colunas(tabela, linha.valores));
        }
    }
    return l;
}

// -- detail grid operations --

static const TColunaGrade *colunaGrade(const TLinhaGrade &l, const QString &nome) {
    for (const TColunaGrade &c : l)
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Creates a detail item marked Inserindo and copies the non-calculated, non-null grid values other
// than DBINDEX. It then stores the item's list index in DBINDEX, adding that column when the row
// lacks it, so AlteraObjetoDetalhe and ExcluiObjetoDetalhe can find the item later.
void TTemplateBD::AdicionaObjetoDetalhe(const QString &tabela, int indiceMestre, TLinhaGrade &linha) {
    TDadosObj *o = PreparaReceberDetalhe(indiceMestre, tabela);
    o->SetFStatus(ta_Inserindo);
    o->setTabela(GetConvTabela(tabela), m_dic);
    for (const TColunaGrade &c : linha)
        if (!c.Calculado && !c.Valor.isNull() && c.Nome.compare(QLatin1String("DBINDEX"), Qt::CaseInsensitive) != 0)
            copiaColuna(*o, c.Nome, c.Valor);
    for (TColunaGrade &c : linha)
        if (c.Nome.compare(QLatin1String("DBINDEX"), Qt::CaseInsensitive) == 0) { c.Valor = FIndexDetalhe; return; }
    linha.append({QStringLiteral("DBINDEX"), FIndexDetalhe, false, false});
}

// The key columns of the row differ from the object's (an auto-increment key may).
static QString chaveAlterada(const TDicionarioClass &dic, const QString &tabela, const TDadosObj &o, const TLinhaGrade &l) {
    const TTabelas *t = dic.Tabela(tabela);
    if (!t) return {};
    for (const TCamposPK &pk : t->CamposPK) {
        const TColunaGrade *c = colunaGrade(l, pk.NomeCampo);
        if (!c) continue;
        if (dic.Getcampo(tabela, pk.NomeCampo).TipoIndice == tc_PrimaryAutoIncremento) continue;
        if (!mesmaChave(o, pk, c->Valor)) return pk.NomeCampo;
    }
    return {};
}

void TTemplateBD::SetRegistroErro(RegistroErroFn fn) { g_registroErro = std::move(fn); }

static QString msgChaveDetalhe(const QString &tabela, const QString &coluna) {
    return QStringLiteral("A tabela ") + tabela + QStringLiteral(",campo ") + coluna +
           QStringLiteral(" não possui integridade de sua chave primária!");
}

// The item is found by DBINDEX, and a row without that column does nothing. A changed key leaves
// the item untouched: during a save the warning is added to the result, otherwise it is shown at
// once. Non-null values are copied, a NULL memo clears the column to an empty string, and other
// NULLs leave the value as it was.
void TTemplateBD::AlteraObjetoDetalhe(const QString &tabela, TDadosList &lista, const TLinhaGrade &linha) {
    const TColunaGrade *idx = colunaGrade(linha, QStringLiteral("DBINDEX"));
    if (!idx) return;
    TDadosObj *o = lista.GetObject(idx->Valor.toInt());
    const QString col = chaveAlterada(*m_dic, tabela, *o, linha);
    if (!col.isEmpty()) {
        // The save goes on without the row; the warning comes with its outcome.
        if (m_guardando) m_resultado.mensagens.append({true, msgChaveDetalhe(tabela, col)});
        else prompt().warning(msgChaveDetalhe(tabela, col));
        return;
    }
    for (const TColunaGrade &c : linha) {
        if (c.Nome.compare(QLatin1String("DBINDEX"), Qt::CaseInsensitive) == 0) continue;
        if (!c.Valor.isNull()) copiaColuna(*o, c.Nome, c.Valor);
        else if (c.Memo) o->SetValueCampo(c.Nome, QString());
    }
    o->SetFStatus(ta_Alterando);
}

// A changed key only logs the mismatch, through the error logger when one is set, otherwise
// through SqlTrace. The item keeps its state and is not deleted.
void TTemplateBD::ExcluiObjetoDetalhe(const QString &tabela, TDadosList &lista, const TLinhaGrade &linha) {
    const TColunaGrade *idx = colunaGrade(linha, QStringLiteral("DBINDEX"));
    if (!idx) return;
    TDadosObj *o = lista.GetObject(idx->Valor.toInt());
    const QString col = chaveAlterada(*m_dic, tabela, *o, linha);
    if (!col.isEmpty()) {
        if (g_registroErro) g_registroErro(nullptr, msgChaveDetalhe(tabela, col));
        else SqlTrace::log(m_db ? m_db->Name : QString(), QStringLiteral("Erro"), msgChaveDetalhe(tabela, col));
        return;
    }
    o->setTabela(GetConvTabela(tabela), m_dic);
    o->SetFStatus(ta_Excluindo);
}

// Returns name, type text and value for each dictionary column the object has a property for, with
// the table looked up under GetNomeTabela(tabela).
QList<TParametros> TTemplateBD::ParametrosRel(const TDadosObj &obj, const QString &tabela) const {
    QList<TParametros> r;
    const TTabelas *t = m_dic->Tabela(GetNomeTabela(tabela));
    if (!t) return r;
    for (const TCampos &c : t->Campos)
        if (obj.TemPropriedade(c.NomeCampo)) r.append({c.NomeCampo, TypeCampoToStr(c.TipoCampo), obj.GetValueCampo(c.NomeCampo)});
    return r;
}
