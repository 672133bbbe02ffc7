/*
 * Runs the database lookups behind the search dialog and holds their results. TResultadoProcura
 * opens a query through a TTrabalhoBanco worker. It copies a first row plus some rows ahead, and
 * keeps the query open, either on the worker or on the caller's side, so that later Buscar and
 * GoTo calls fetch more rows only when asked. TProcurarBD builds SELECT statements from the
 * dictionary: SqlLookup for a direct lookup of one column's value, and MontaSql for the dialog's
 * filter rows, parent joins and fixed condition. The dialog path loads the columns, the saved
 * searches and the user's filter rows, runs a window made by the registered factory, then writes
 * changed filter rows back to REGPROCURADET.
 */
#include "procurarbd.h"
#include "dadosobj.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/settings.h"
#include "foundation/db/transacao.h"
#include <QRegularExpression>
#include <cmath>
#include <limits>

// ---- TResultadoProcura --------------------------------------------------------

TResultadoProcura::TResultadoProcura(TConexao *db) : m_db(db) {}

// Hands a query held by the worker back to the worker to be let go, then drops the local one.
TResultadoProcura::~TResultadoProcura() { solta(); }

void TResultadoProcura::SetDatabase(TConexao *db) {
    // Close runs first so the query opened on the old connection is released. A worker serves one
    // connection, so a new connection drops it and the next Open makes another.
    Close();
    if (db != m_db) m_trabalho.reset();
    m_db = db;
}

// A null m_db means the global connection, looked up again on every call.
TConexao *TResultadoProcura::Database() const { return m_db ? m_db : GetDatabase(); }

// f(open query or null, connection) where the query was opened (its
// connection's thread).
template <class F> auto TResultadoProcura::naConsulta(F f) {
    // When the query is on the caller's side, f runs here with m_q, which is null once all rows
    // have been read.
    if (!m_noTrabalho) return f(m_q.get(), *Database());
    try {
        // Only a weak pointer crosses to the worker's thread. If the worker has already let the
        // query go, lock yields null and f sees no query.
        return m_trabalho->NoTrabalhador([w = m_qFora, f = std::move(f)](TConexao &c) { return f(w.lock().get(), c); });
    } catch (const ETarefaCancelada &) {
        // Given up, the query stays with its worker, which lets it go.
        solta();
        // Marking the end stops Buscar and Total from asking the worker again for a query it no
        // longer holds.
        m_fim = true;
        throw;
    }
}

void TResultadoProcura::solta() {
    // std::exchange empties m_qFora before Descarta receives it, so a second solta has nothing to
    // hand over.
    if (m_noTrabalho) m_trabalho->Descarta(std::exchange(m_qFora, {}));
    m_q.reset();
    m_noTrabalho = false;
}

namespace {
// Rows copied out of a query so they can cross from the worker's thread: the column names, each
// row as a list of values, and fim once the query ran dry.
struct TPaginaProcura {
    QStringList campos;
    QList<QList<QVariant>> linhas;
    bool fim = false;
};

// Up to n more rows of q, on its connection's thread.
void lePagina(TQuery &q, int n, TPaginaProcura &p) {
    const int colunas = q.FieldCount();
    for (int lidas = 0; lidas < n; ++lidas) {
        // Eof is tested before each row. A query that ends exactly at n rows leaves fim false, and
        // the next call finds Eof at once with no rows. Reaching the end closes the query right
        // away.
        if (q.Eof()) {
            p.fim = true;
            q.Close();
            break;
        }
        QList<QVariant> linha;
        linha.reserve(colunas);
        for (int i = 0; i < colunas; ++i) linha << q.Field(i);
        p.linhas << linha;
        q.Next();
    }
}
} // namespace

// Reads 1 + adiante rows in one trip. The first becomes the current row and the rest wait in
// m_adiante for Buscar. For example, adiante 50 asks for up to 51 rows; if the result has 20, fim
// is true, m_linhas holds 1 row and m_adiante holds 19.
void TResultadoProcura::Open(const QStringList &linhas, const QVariantMap &params, int adiante) {
    Close();
    TConexao *db = Database();
    if (!db) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    m_texto = linhas.join('\n');
    m_params = params;
    // The worker is reused only when it was made for this same connection.
    if (!m_trabalho || !m_trabalho->De(*db)) m_trabalho = std::make_unique<TTrabalhoBanco>(*db);
    struct TAberta {
        TPaginaProcura p;
        std::shared_ptr<TQuery> aqui;   // opened on the caller's connection
        std::weak_ptr<TQuery> fora;     // kept on the worker
    };
    // The lambda takes linhas and params by value because it runs on the worker's thread after
    // this frame's values could change.
    TAberta a = m_trabalho->Executa([linhas, params, adiante](TConexao &c) {
        TAberta r;
        auto q = std::make_shared<TQuery>(&c);
        q->SetLeituraPaginada(true);
        q->SQL = linhas;
        for (auto it = params.cbegin(); it != params.cend(); ++it) q->ParamByName(it.key(), it.value());
        q->Open();
        // Copies of their own: the query's record goes on the worker.
        for (int i = 0; i < q->FieldCount(); ++i) r.p.campos << QString(q->FieldName(i).constData(), q->FieldName(i).size());
        lePagina(*q, 1 + std::max(0, adiante), r.p);
        // A query already read to its end is not kept: r.aqui and r.fora both stay empty and the
        // result is complete.
        if (r.p.fim) return r;
        r.fora = q;
        // When Guarda declines, r.fora is emptied and what its lock yields moves to r.aqui.
        // m_noTrabalho then ends up false, and later reads use m_q on this side.
        if (!TConexaoPropria::Guarda(std::move(q))) r.aqui = std::exchange(r.fora, {}).lock();
        return r;
    });
    m_q = std::move(a.aqui);
    m_qFora = std::move(a.fora);
    // Whether reads go through the worker is decided by whether the worker still holds the query.
    m_noTrabalho = !m_qFora.expired();
    m_campos = a.p.campos;
    m_linhas = a.p.linhas.mid(0, 1);
    m_adiante = a.p.linhas.mid(1);
    m_ativo = true;
    m_fim = a.p.fim;
    // An empty result leaves the position at -1 with Eof set, so FieldByName gives null.
    m_pos = m_linhas.isEmpty() ? -1 : 0;
    m_eof = m_linhas.isEmpty();
}

int TResultadoProcura::Total() {
    if (!m_ativo) return 0;
    // Once the end was seen, the total is the rows handed out plus the rows waiting ahead, with no
    // SQL.
    if (m_fim) return LinhasLidas() + int(m_adiante.size());
    // A count once obtained is reused until Close resets m_total to -1.
    if (m_total >= 0) return m_total;
    // The statement is split back into the lines Open received. Only a last line that starts with
    // ORDER BY is dropped, so an ORDER BY sharing a line with other text stays inside the
    // subquery.
    QStringList linhas = m_texto.split('\n');
    // The order costs a sort and changes nothing in a count.
    if (!linhas.isEmpty() && linhas.last().trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
        linhas.removeLast();
    try {
        // The count runs where the query lives, on that connection, with a TQuery of its own. It
        // wraps the statement as a derived table named CONTAGEM and binds the same parameters.
        m_total = naConsulta([linhas, params = m_params](TQuery *, TConexao &c) {
            TQuery q(&c);
            q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM (")} + linhas + QStringList{QStringLiteral(") CONTAGEM")};
            for (auto it = params.cbegin(); it != params.cend(); ++it) q.ParamByName(it.key(), it.value());
            q.Open();
            return q.Field(0).toInt();
        });
    } catch (const ETarefaCancelada &) {
        // A cancelled count goes back to the caller instead of being turned into a fallback total.
        throw;
    } catch (const Exception &) {
        // Any other failure settles on the rows read so far. That figure is kept as the total, so
        // later calls do not try the count again.
        m_total = LinhasLidas();
    }
    return m_total;
}

// Resets everything but the worker, which Open can reuse. It marks the object inactive, at the end
// and at Eof, so Buscar and GoTo fetch nothing.
void TResultadoProcura::Close() {
    m_total = -1;
    solta();
    m_linhas.clear();
    m_adiante.clear();
    m_campos.clear();
    m_pos = -1;
    m_ativo = false;
    m_fim = true;
    m_eof = true;
}

// Hands out rows waiting ahead first, then reads only the shortfall from the query. For example, n
// 10 with 4 rows ahead moves those 4, then asks the query for 6. The return is the number of rows
// added to m_linhas.
int TResultadoProcura::Buscar(int n) {
    if (TudoLido() || n <= 0) return 0;
    const qsizetype prontas = std::min<qsizetype>(n, m_adiante.size());
    if (prontas > 0) {
        m_linhas << m_adiante.mid(0, prontas);
        m_adiante.remove(0, prontas);
    }
    // Returns without a trip to the query when the rows ahead covered n, the end was already seen,
    // or no query is held anywhere.
    if (prontas == n || m_fim || (!m_q && !m_noTrabalho)) return int(prontas);
    n -= int(prontas);
    TPaginaProcura p;
    p = naConsulta([n](TQuery *q, TConexao &) {
        TPaginaProcura r;
        // A null query, one the worker has already let go, counts as the end.
        if (q) lePagina(*q, n, r);
        else r.fim = true;
        return r;
    });
    m_linhas << p.linhas;
    // At the end the query is released at once, rather than kept until Close.
    if (p.fim) {
        m_fim = true;
        solta();
    }
    return int(prontas + p.linhas.size());
}

QVariant TResultadoProcura::Valor(int linha, int coluna) const {
    // A row out of range gives a null QVariant. A column out of range does the same through
    // value().
    if (linha < 0 || linha >= m_linhas.size()) return QVariant();
    return m_linhas[linha].value(coluna);
}

bool TResultadoProcura::GoTo(int linha) {
    // Keeps fetching until the wanted row is loaded or everything is read, each time asking only
    // for the missing rows. For example, 3 rows loaded and linha 9 asks for 7.
    if (linha < 0) return false;
    while (linha >= m_linhas.size() && !TudoLido()) Buscar(linha - int(m_linhas.size()) + 1);
    if (linha >= m_linhas.size()) return false;
    m_pos = linha;
    // A successful move clears Eof, so a GoTo back onto a loaded row revives a cursor that had run
    // past the end.
    m_eof = false;
    return true;
}

void TResultadoProcura::Next() {
    if (m_eof) return;
    // Moving past the last row sets Eof and leaves m_pos on the last row.
    if (!GoTo(m_pos + 1)) m_eof = true;
}

bool TResultadoProcura::Eof() const { return m_eof; }
bool TResultadoProcura::IsEmpty() const { return m_linhas.isEmpty(); }

// Column names compare without regard to case, and the first match wins.
int TResultadoProcura::FieldIndex(const QString &nome) const {
    for (int i = 0; i < m_campos.size(); ++i)
        if (m_campos[i].compare(nome, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TResultadoProcura::FieldByName(const QString &nome) const {
    const int i = FieldIndex(nome);
    // An unknown name throws even at Eof. A known name at Eof gives null.
    if (i < 0) throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(nome));
    return m_eof ? QVariant() : Valor(m_pos, i);
}

QString TResultadoProcura::AsString(const QString &nome) const {
    const QVariant v = FieldByName(nome);
    if (v.isNull()) return QString();
    // A byte array is read as UTF-8 text rather than converted as raw bytes.
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDateTime TResultadoProcura::AsDateTime(const QString &nome) const {
    const QVariant v = FieldByName(nome);
    // A date without a time becomes midnight of that day.
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

// ---- TProcurarBD ----------------------------------------------------------------

static TProcurarBD::FabricaJanela &fabrica() {
    // One factory is shared by every TProcurarBD, set through SetFabricaJanela. It stays empty
    // until then, and the dialog runs no window.
    static TProcurarBD::FabricaJanela f;
    return f;
}
void TProcurarBD::SetFabricaJanela(FabricaJanela f) { fabrica() = std::move(f); }

// Falls back to the default dictionary and the global connection. With no default dictionary
// either, it builds and owns a base dictionary, so m_dic is never null after construction.
TProcurarBD::TProcurarBD(const TDicionarioClass *dic, TConexao *db)
    : QyProcura(db), m_dic(dic ? dic : DicionarioPadrao()), m_db(db ? db : GetDatabase()) {
    if (!m_dic) {
        m_dicProprio = std::make_unique<TDicionarioBase>();
        m_dic = m_dicProprio.get();
    }
}

TProcurarBD::~TProcurarBD() { QyProcura.Close(); }

// -- direct lookups --

static const QString ClasseForaDaColuna = QStringLiteral("ERangeError");

// An integer column takes 32 bits on every engine.
static bool cabeEmInteiro(const QVariant &v) {
    constexpr qlonglong menor = std::numeric_limits<int>::min(), maior = std::numeric_limits<int>::max();
    bool ok = true;
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString t = v.toString().trimmed();
        // Empty text counts as fitting and is left to the conversion that follows.
        if (t.isEmpty()) return true;
        const qlonglong n = t.toLongLong(&ok);
        // Digits beyond even 64 bits do not fit; other text is the conversion's to refuse.
        if (!ok) return !QRegularExpression(QStringLiteral("^[+-]?[0-9]+$")).match(t).hasMatch();
        // For example, "3000000000" parses in 64 bits but is above 2147483647, so it does not fit.
        return n >= menor && n <= maior;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN and infinities never fit, whatever their sign.
        return std::isfinite(d) && d >= double(menor) && d <= double(maior);
    }
    case QMetaType::ULongLong:
    // Unsigned values are compared as unsigned, so a huge one cannot wrap into range.
    case QMetaType::ULong: return v.toULongLong() <= quint64(maior);
    default: {
        // Null values and types that do not convert to a 64-bit integer pass as fitting, and so
        // does a failed conversion below. The later typed conversion decides about those.
        if (v.isNull() || !v.canConvert<qlonglong>()) return true;
        const qlonglong n = v.toLongLong(&ok);
        return !ok || (n >= menor && n <= maior);
    }
    }
}

// Converts a lookup value to its column's type. Only the part of the column name after its last
// dot is looked up. A column the dictionary does not know returns the value unchanged. A value out
// of 32-bit range for an integer column throws with the ERangeError class; any other failed
// conversion throws EConvertError. Both carry the column's description, or its name when there is
// none.
QVariant ValorDeProcura(const TDicionarioClass *dic, const QString &tabela, const QString &campo, const QVariant &valor) {
    if (!dic) dic = DicionarioPadrao();
    TCampos f;
    if (!dic || !dic->GetpFCampos(GetConvTabela(tabela), campo.section('.', -1).trimmed(), f)) return valor;
    const QString nome = f.DescCampo.trimmed().isEmpty() ? f.NomeCampo : f.DescCampo.trimmed();
    const QString texto = MsgProcura::ValorInvalido.arg(valor.toString().trimmed(), nome);
    if (f.TipoCampo == tc_Integer && !cabeEmInteiro(valor)) throw Exception(texto, ClasseForaDaColuna);
    try {
        return ValorDoTipo(valor, f.TipoCampo, f.NomeCampo);
    } catch (const Exception &) {
        throw Exception(texto, QStringLiteral("EConvertError"));
    }
}

TSqlProcura TProcurarBD::SqlLookup(const TDicionarioClass &dic, const QString &tabela, const QString &campo,
                                   const QVariant &valor, const QString &condicao, const QString &join,
                                   const QString &ordem, bool comJoin) {
    TSqlProcura s;
    const TTabelas *t = dic.Tabela(tabela);
    // The column list is qualified by the table's alias only when a join is actually in use.
    const QString prefixo = comJoin && !join.isEmpty() ? dic.GetNomeTabelaA(tabela) + '.' : QString();
    bool primeira = true;
    s.Linhas << QStringLiteral("SELECT ");
    if (t)
        for (const TCampos &c : t->Campos) {
            // Columns with Visibilidade 2 are never selected. A table with none left, or unknown
            // to the dictionary, selects *.
            if (c.Visibilidade == 2) continue;
            s.Linhas << (primeira ? QString() : QStringLiteral(",")) + prefixo + c.NomeCampo;
            primeira = false;
        }
    if (primeira) s.Linhas << QStringLiteral("*");
    s.Linhas << QStringLiteral(" FROM ") + GetNomeTabela(tabela);
    if (comJoin && !join.isEmpty()) s.Linhas << join;
    if (!campo.isEmpty()) {
        s.Linhas << QStringLiteral(" WHERE ") + campo + QStringLiteral(" = :PRC_VALOR");
        // The value goes as the column holds it (a qualified name is looked
        // up without its qualifier); one the column can't hold is refused.
        TCampos f;
        // Conversion problems do not throw here. They go into s.Erro, and into ForaDaColuna for
        // range errors, with a null text value bound, so each caller chooses how to react.
        if (t && dic.GetpFCampos(tabela, campo.section('.', -1).trimmed(), f)) {
            try {
                const QVariant v = ValorDeProcura(&dic, tabela, campo, valor);
                s.Params.insert(QStringLiteral("PRC_VALOR"), v);
                // Nothing equals NULL (and Firebird binds a NULL against a NOT NULL column as 0).
                const bool texto = f.TipoCampo == tc_Char || f.TipoCampo == tc_Varchar || f.TipoCampo == tc_Memo;
                if (v.isNull() && !texto) s.Erro = MsgProcura::ValorVazio;
            } catch (const Exception &e) {
                s.Params.insert(QStringLiteral("PRC_VALOR"), QVariant(QMetaType(QMetaType::QString)));
                s.Erro = e.Message();
                s.ForaDaColuna = e.ClassName() == ClasseForaDaColuna;
            }
        } else {
            // A column the dictionary does not know is searched by the text of the value.
            s.Params.insert(QStringLiteral("PRC_VALOR"), QVariant(valor.toString()));
        }
        // The extra condition is added only together with a WHERE on campo. Without campo it is
        // dropped.
        if (!condicao.isEmpty()) s.Linhas << QStringLiteral(" AND ") + condicao;
    }
    if (!ordem.isEmpty()) s.Linhas << QStringLiteral(" ORDER BY ") + ordem;
    return s;
}

// A value of no row (empty, text against a number) finds nothing; a number
// too big for its column is said, before any SQL.
static bool valorProcuravel(const TSqlProcura &s) {
    if (s.ForaDaColuna) throw Exception(s.Erro, ClasseForaDaColuna);
    // Any other error, such as ValorVazio for a null against a non-text column, means no query is
    // run and the lookup reports nothing found.
    return s.Erro.isEmpty();
}

bool TProcurarBD::ExecutarProcura(const QString &tabela, const QString &campo, const QVariant &valor,
                                  const QString &condicao, const QString &ordem, const QVariantMap &params) {
    QyProcura.Close();
    QyProcura.SetDatabase(m_db);
    TSqlProcura s = SqlLookup(*m_dic, tabela, campo, valor, condicao, QString(), ordem, false);
    if (!valorProcuravel(s)) return false;
    // The caller's parameters go in after PRC_VALOR and replace any of the same name.
    s.Params.insert(params);
    QyProcura.Open(s.Linhas, s.Params);
    // IsEmpty looks at the first page that Open copied, so true means at least one row matched.
    // The rows stay in QyProcura for the caller to read.
    return !QyProcura.IsEmpty();
}

bool TProcurarBD::ExecutarProcuraJOIN(const QString &tabela, const QString &campo, const QVariant &valor,
                                      const QString &condicao, const QString &join, const QString &ordem,
                                      const QVariantMap &params) {
    QyProcura.Close();
    QyProcura.SetDatabase(m_db);
    // Same as the plain lookup, except the column list takes the table alias and the join text
    // follows FROM.
    TSqlProcura s = SqlLookup(*m_dic, tabela, campo, valor, condicao, join, ordem, true);
    if (!valorProcuravel(s)) return false;
    s.Params.insert(params);
    QyProcura.Open(s.Linhas, s.Params);
    return !QyProcura.IsEmpty();
}

// -- the dialog --

bool TProcurarBD::ExecutarProcura(const QString &tabela, const QString &condicaoFixa, bool naoAbre,
                                  const QVariantMap &params) {
    return dialogo(tabela, condicaoFixa, QString(), naoAbre, params, false);
}

bool TProcurarBD::ExecutarProcuraJOIN(const QString &tabela, const QString &condicaoFixa, const QString &joinFixo,
                                      bool naoAbre, const QVariantMap &params) {
    return dialogo(tabela, condicaoFixa, joinFixo, naoAbre, params, true);
}

bool TProcurarBD::dialogo(const QString &tabela, const QString &condicao, const QString &join, bool naoAbre,
                          const QVariantMap &params, bool comJoin) {
    QyProcura.Close();
    QyProcura.SetDatabase(m_db);
    // Selections from a previous run are cleared before the window opens.
    QyProcura.Selecionados.clear();
    CondicaoFixa = condicao;
    ParamsFixos = params;
    JoinFixo = join;
    CriarConfigurarFormProcurar(tabela);
    // NaoAbre makes the first MontaSqlProcura return without opening a result. It is spent there
    // and cleared again after the window closes.
    NaoAbre = naoAbre;
    bool ok = false;
    if (fabrica()) {
        // Without a registered factory no window runs and false is returned. The window is made
        // once and reused by later dialogs of this object.
        if (!m_janela) m_janela = fabrica()();
        ok = m_janela->Executa(*this);
    }
    // Filter changes are written after every plain dialog, but after a join dialog only when it
    // was confirmed with no fixed condition.
    if (!comJoin || (ok && CondicaoFixa.isEmpty())) GravaTipoProcura();
    NaoAbre = false;
    // The sort column chosen in the window does not carry over to the next dialog.
    OrdemCampo.clear();
    return ok;
}

QString TProcurarBD::Titulo() const { return QStringLiteral("Procurar ") + m_dic->GetDescTabela(Tabela); }

QString TProcurarBD::ArquivoUsuario() const {
    return TRegistroWin::ArquivoIni(m_sessao->ArquivoConfig());
}

// One section per table and user. For example, table CLIENTE and user 7 give
// CLIENTEColunasVisiveis_7.
static QString secaoColunas(const QString &tabela, int codUsuario) {
    return tabela + QStringLiteral("ColunasVisiveis_") + QString::number(codUsuario);
}

// Rebuilds the column list of a table. First come its own selectable columns, qualified by its
// alias, then each parent table's columns, qualified by the relation name. Each column is shown
// unless the user's section stores false under its description. The saved searches, filter rows
// and TrazDados setting are then loaded.
void TProcurarBD::CriarConfigurarFormProcurar(const QString &tabela) {
    Tabela = GetConvTabela(tabela);
    TrazDadosVisivel = m_dic->GetTrazDados(Tabela);
    Campos.clear();
    Filtros.clear();
    OrdemCampo.clear();
    ColunasUsadas = false;
    Modo = 0;
    const TIniFile ini(ArquivoUsuario());
    const QString secao = secaoColunas(Tabela, m_sessao->CodUsuario);
    auto adiciona = [&](const TCampos &c, const QString &qualificador) {
        TFieldProcura f;
        // Posicao is the index in Campos. Filter rows refer to a column by this number stored as
        // text, so the order of Campos must stay the same between dialogs.
        f.Posicao = int(Campos.size());
        f.NomeCampo = c.NomeCampo;
        f.NomeQualificado = qualificador + '.' + c.NomeCampo;
        f.DescCampo = c.DescCampo;
        f.Tamanho = c.Tamanho;
        f.TipoCampo = c.TipoCampo;
        f.Visibilidade = c.Visibilidade;
        f.Visivel = ini.ReadString(secao, c.DescCampo, QStringLiteral("true")).compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        Campos << f;
    };
    const TTabelas *t = m_dic->Tabela(Tabela);
    // A table the dictionary does not know leaves the dialog with no columns, and the saved
    // searches are not loaded.
    if (!t) return;
    for (const TCampos &c : t->Campos)
        if (c.Visibilidade != 2) adiciona(c, m_dic->GetNomeTabelaA(Tabela));
    for (const TTabelasFK &pai : t->TabelasPai) {
        const TTabelas *tp = m_dic->Tabela(pai.Tabela);
        if (!tp) continue;
        // Parent columns are matched by bare name, so one named like a column already listed is
        // left out and the first one keeps its position.
        for (const TCampos &c : tp->Campos)
            if (c.Visibilidade != 2 && IndiceCampo(c.NomeCampo) < 0) adiciona(c, pai.NomeRelacionamento);
    }
    BuscaTiposProcura();
    TrazDados = BuscarDoRegistro().TrazDados;
}

int TProcurarBD::IndiceCampo(const QString &nomeCampo) const {
    for (int i = 0; i < Campos.size(); ++i)
        if (Campos[i].NomeCampo.compare(nomeCampo, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TProcurarBD::GetFieldNome(const QString &campo) const {
    const int i = IndiceCampo(campo);
    return i < 0 ? QString() : Campos[i].NomeQualificado;
}

// Rows marked ta_Excluindo stay in Filtros, because GravaTipoProcura needs them to delete stored
// rows, but they add nothing to the query.
QList<int> TProcurarBD::FiltrosAtivos() const {
    QList<int> r;
    for (int i = 0; i < Filtros.size(); ++i)
        if (Filtros[i].DBSTATUS != QLatin1String("ta_Excluindo")) r << i;
    return r;
}

TFiltroProcura &TProcurarBD::AdicionaFiltro() {
    Filtros.append(TFiltroProcura());
    return Filtros.last();
}

void TProcurarBD::ExcluiFiltro(int i) {
    // Removal only marks the row, so the indexes of the other rows do not shift.
    if (i >= 0 && i < Filtros.size()) Filtros[i].DBSTATUS = QStringLiteral("ta_Excluindo");
}

bool OperacaoFiltroValida(const QString &operacao) {
    static const QStringList ops{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
    // An empty operator is accepted, and MontaSql later treats it as =.
    return operacao.isEmpty() || ops.contains(operacao);
}

bool CondicaoFiltroValida(const QString &condicao) {
    // An empty joining word is accepted, and MontaSql later joins with AND.
    return condicao.isEmpty() || condicao == QLatin1String("AND") || condicao == QLatin1String("OR");
}

// Upper case of ASCII letters only.
static QString upperAscii(const QString &s) {
    // Used only for the length test of a text filter. The pattern itself takes the full upper case
    // of the user's text.
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() < 128) c = c.toUpper();
    return r;
}

// The user's text as a LIKE pattern that matches it literally.
static QString escapaLike(const QString &s) {
    QString r;
    for (QChar c : s) {
        // The backslash is escaped too, since it is the ESCAPE character named in the LIKE clause.
        if (c == '\\' || c == '%' || c == '_') r += '\\';
        r += c;
    }
    return r;
}

// Builds the dialog's statement: every listed column, a LEFT JOIN per parent table with one
// equality per foreign-key pair, conditions from the active filter rows, the fixed condition, then
// the order. An invalid operator, joining word or value stops the build with s.Erro set and the
// statement left partial.
TSqlProcura TProcurarBD::MontaSql() const {
    TSqlProcura s;
    const QString tabela = GetNomeTabela(Tabela);
    s.Linhas << QStringLiteral("SELECT ");
    for (int i = 0; i < Campos.size(); ++i)
        s.Linhas << (i ? QStringLiteral(", ") : QString()) + Campos[i].NomeQualificado;
    s.Linhas << QStringLiteral(" FROM ") + tabela;

    if (const TTabelas *t = m_dic->Tabela(Tabela))
        for (const TTabelasFK &pai : t->TabelasPai) {
            // Several key columns get an outer pair of parentheses. For example, two give (( P.a =
            // T.x ) AND ( P.b = T.y )).
            const bool varios = pai.CamposFK.size() >= 2;
            s.Linhas << QStringLiteral("LEFT JOIN ") + GetNomeTabela(pai.Tabela) + ' ' + pai.NomeRelacionamento +
                            QStringLiteral(" ON ");
            s.Linhas << (varios ? QStringLiteral("(( ") : QStringLiteral("( "));
            for (int k = 0; k < pai.CamposFK.size(); ++k) {
                if (k) s.Linhas << QStringLiteral(" ) AND ( ");
                s.Linhas << pai.NomeRelacionamento + '.' + pai.CamposFK[k].CampoRef + QStringLiteral(" = ") +
                                m_dic->GetNomeTabelaA(Tabela) + '.' + pai.CamposFK[k].Campo;
            }
            s.Linhas << (varios ? QStringLiteral(" ))") : QStringLiteral(" )"));
        }
    if (!JoinFixo.isEmpty()) s.Linhas << JoinFixo;

    const QList<int> ativos = FiltrosAtivos();
    QString ordem;
    // An explicit sort column wins. Otherwise the order follows the filtered columns, in the order
    // of the filter rows.
    if (!OrdemCampo.isEmpty()) {
        const QString q = GetFieldNome(OrdemCampo);
        if (!q.isEmpty()) ordem = QStringLiteral("ORDER BY ") + q + (OrdemDesc ? QStringLiteral(" DESC ") : QStringLiteral(" ASC "));
    } else {
        QStringList nomes;
        for (int i : ativos) {
            bool ok;
            const int pos = Filtros[i].Campo.toInt(&ok);
            // Filter rows whose Campo is not a valid position add nothing to the order.
            if (ok && pos >= 0 && pos < Campos.size()) nomes << Campos[pos].NomeQualificado;
        }
        if (!nomes.isEmpty()) ordem = QStringLiteral("ORDER BY ") + nomes.join(QStringLiteral(", "));
    }

    QString juncaoAnterior;
    for (int i : ativos) {
        const TFiltroProcura &f = Filtros[i];
        bool ok;
        const int pos = f.Campo.toInt(&ok);
        // Rows with a bad position or an empty value add no condition and do not change the
        // joining word carried forward.
        if (!ok || pos < 0 || pos >= Campos.size() || f.Valor.isEmpty()) continue;
        const TFieldProcura &c = Campos[pos];
        // Operator and joining word are written into the statement: only the known ones pass.
        if (!OperacaoFiltroValida(f.Operacao)) { s.Erro = MsgProcura::OperacaoInvalida.arg(f.Operacao); return s; }
        if (!CondicaoFiltroValida(f.Condicao)) { s.Erro = MsgProcura::CondicaoInvalida.arg(f.Condicao); return s; }
        const QString op = f.Operacao.isEmpty() ? QStringLiteral("=") : f.Operacao;
        QString p = c.NomeQualificado;
        // Parameter names come from the qualified name with its dots made underscores. A second
        // filter on the same column appends its row index plus one: A.NOME becomes A_NOME, then
        // A_NOME3 for row 2.
        p.replace('.', '_');
        const bool repetido = s.Params.contains(p);
        if (repetido) p += QString::number(i + 1);
        QVariant valor;
        QString linha;
        switch (c.TipoCampo) {
        case tc_Char: case tc_Varchar: {
            const QString v = upperAscii(f.Valor).trimmed();
            const QString acento = f.Valor.toUpper().trimmed();
            // The length of the text picks the pattern. Exactly the column's size gives an exact
            // LIKE, one shorter gives a prefix match, and shorter still gives a contains match.
            // Longer than the column binds null, which matches nothing. For example, a
            // 10-character column and "ana" give %ANA%.
            if (v.size() == c.Tamanho) valor = escapaLike(v);
            else if (v.size() == c.Tamanho - 1) valor = escapaLike(acento) + '%';
            else if (v.size() < c.Tamanho - 1) valor = '%' + escapaLike(acento) + '%';
            else valor = QVariant(QMetaType(QMetaType::QString));
            const QString like = op == QLatin1String("<>") ? QStringLiteral(") NOT LIKE ") : QStringLiteral(") LIKE ");
            linha = repetido ? QStringLiteral(" UPPER(") + c.NomeQualificado + like + ':' + p + QStringLiteral(" ESCAPE '\\'")
                             : QStringLiteral("( UPPER(") + c.NomeQualificado + like + ':' + p + QStringLiteral(" ESCAPE '\\')");
            break;
        }
        case tc_Integer: {
            bool okn;
            const qlonglong n = SoNumero(f.Valor).toLongLong(&okn);
            // No digits at all gives SoNumeros. Digits that do not parse, or do not fit in 32
            // bits, give ValorInvalido with the digits SoNumero kept.
            if (!okn && SoNumero(f.Valor).isEmpty()) { s.Erro = MsgProcura::SoNumeros; return s; }
            // More digits than the column takes: refused here, not by the engine.
            if (!okn || !cabeEmInteiro(n)) {
                s.Erro = MsgProcura::ValorInvalido.arg(SoNumero(f.Valor), c.DescCampo.isEmpty() ? c.NomeCampo : c.DescCampo);
                return s;
            }
            valor = n;
            break;
        }
        case tc_Float: {
            double d;
            if (!Formats::TryStrToFloat(f.Valor.trimmed(), d)) { s.Erro = MsgProcura::SoValores; return s; }
            valor = d;
            break;
        }
        case tc_Data: {
            QDate d;
            if (!Formats::TryStrToDate(f.Valor.trimmed(), d)) {
                s.Erro = MsgProcura::ErroPesquisa + QStringLiteral("'%1' não é uma data válida").arg(f.Valor);
                return s;
            }
            valor = d;
            break;
        }
        default:
            continue;   // no condition for the other types
        }
        // Number, float and date filters get a plain comparison with the chosen operator.
        if (linha.isEmpty()) linha = QStringLiteral(" (") + c.NomeQualificado + ' ' + op + ':' + p + ')';
        // The first condition opens WHERE. Each later one is joined by the previous row's
        // Condicao, or AND when that was empty. For example, rows with Condicao OR and then empty
        // give WHERE a OR b AND c.
        const QString juncao = s.TemFiltro ? ' ' + (juncaoAnterior.isEmpty() ? QStringLiteral("AND") : juncaoAnterior)
                                           : QStringLiteral("WHERE ");
        s.Linhas << juncao + linha;
        s.Params.insert(p, valor);
        s.TemFiltro = true;
        juncaoAnterior = f.Condicao;
    }

    // A fixed condition is always added. Without one, Modo 99 on a table that does not bring data
    // adds an always-false test, so the grid opens empty.
    if (!CondicaoFixa.isEmpty())
        s.Linhas << (s.TemFiltro ? QStringLiteral(" AND ") : QStringLiteral("WHERE ")) + CondicaoFixa;
    else if (Modo == 99 && (!TrazDados || !TrazDadosVisivel))
        s.Linhas << (s.TemFiltro ? QStringLiteral("AND 1 = 2") : QStringLiteral("WHERE 1 = 2"));
    if (!ordem.isEmpty()) s.Linhas << ordem;
    // Fixed parameters go in last and replace filter parameters of the same name.
    s.Params.insert(ParamsFixos);
    return s;
}

// Runs MontaSql and opens the result with one Pagina of rows ahead. Errors are shown to the user
// as warnings and give false. A pending NaoAbre is spent here without opening anything.
bool TProcurarBD::MontaSqlProcura() {
    QyProcura.Close();
    const TSqlProcura s = MontaSql();
    if (!s.Erro.isEmpty()) {
        prompt().warning(s.Erro);
        return false;
    }
    if (NaoAbre) {
        NaoAbre = false;
        return false;
    }
    // Only in Modo 0, for a table that does not bring data, does a search with no filter ask the
    // user first.
    if (Modo == 0 && !TrazDadosVisivel && !s.TemFiltro && !prompt().yesNo(MsgProcura::SemFiltro)) return false;
    try {
        QyProcura.Open(s.Linhas, s.Params, TResultadoProcura::Pagina);
    } catch (const ETarefaCancelada &e) {
        prompt().information(e.Message());
        return false;
    } catch (const Exception &e) {
        prompt().warning(MsgProcura::ErroPesquisa + e.Message());
        return false;
    }
    return true;
}

void TProcurarBD::OrdenaPor(const QString &nomeCampo) {
    OrdemCampo = nomeCampo;
    // Each call flips the direction, so choosing the same column again toggles between ascending
    // and descending.
    OrdemDesc = !OrdemDesc;
    if (QyProcura.Active() && !QyProcura.IsEmpty()) {
        // Re-runs in Modo 98 only when a result with rows is open, so the Modo 0 question about
        // unfiltered searches is not asked.
        Modo = 98;
        MontaSqlProcura();
        Modo = 0;
    }
}

// -- saved searches and filter rows --

void TProcurarBD::BuscaTiposProcura() {
    TiposProcura.clear();
    Filtros.clear();
    QList<TFiltroProcura> lidos;
    if (!m_db) return;   // no database: no saved searches
    try {
        // One transaction for both reads: on Firebird each one of its own
        // costs the engine two synchronous page writes.
        TTransacao t(*m_db);
        TQuery q(m_db);
        q.SQL = QStringList{QStringLiteral("SELECT * FROM REGPROCURA"), QStringLiteral("WHERE RGP_NOMETABELA = :RGP_NOMETABELA"),
                            QStringLiteral("ORDER BY RGP_NOMETABELA, RGP_CODIGOSEQ")};
        q.ParamByName(QStringLiteral("RGP_NOMETABELA"), m_dic->GetNomeTabelaA(Tabela));
        q.Open();
        for (; !q.Eof(); q.Next())
            TiposProcura.append({q.AsString(QStringLiteral("RGP_NOMETABELA")), q.AsInteger(QStringLiteral("RGP_CODIGOSEQ")),
                                 q.AsString(QStringLiteral("RGP_DESCRICAO"))});
        q.Close();
        lidos = leFiltros();
        // Commit comes only after both reads. A database error in either read leaves TiposProcura
        // and Filtros empty.
        t.Commit();
    } catch (const EDatabaseError &) {
        // Without the tables (a database not yet restructured) the dialog works without saved filters.
        TiposProcura.clear();
        return;
    }
    // Said once the reads' transaction has ended.
    aceitaFiltros(lidos);
}

void TProcurarBD::CarregaTabelaMemoria() {
    // Reads the filter rows again without a transaction of its own, replacing any unsaved edits in
    // Filtros.
    const QList<TFiltroProcura> lidos = leFiltros();
    aceitaFiltros(lidos);
}

QList<TFiltroProcura> TProcurarBD::leFiltros() {
    TQuery q(m_db);
    q.SQL = QStringList{QStringLiteral("SELECT * FROM REGPROCURADET"), QStringLiteral("WHERE RGP_NOMETABELA = :RGP_NOMETABELA"),
                        QStringLiteral("AND USU_CODIGO = :USU_CODIGO"), QStringLiteral("ORDER BY RGP_NOMETABELA , RGP_CODIGOSEQ")};
    q.ParamByName(QStringLiteral("RGP_NOMETABELA"), m_dic->GetNomeTabelaA(Tabela));
    q.ParamByName(QStringLiteral("USU_CODIGO"), m_sessao->CodUsuario);
    q.Open();
    QList<TFiltroProcura> r;
    for (; !q.Eof(); q.Next()) {
        TFiltroProcura f;
        f.Campo = q.AsString(QStringLiteral("RGP_CAMPO"));
        f.Operacao = q.AsString(QStringLiteral("RGP_OPERACAO")).trimmed();
        f.Condicao = q.AsString(QStringLiteral("RGP_CONDICAO")).trimmed().toUpper();
        f.Valor = q.AsString(QStringLiteral("RGP_VALOR"));
        // DBINDEX and RGP_CODIGOSEQ both take the stored sequence. GravaTipoProcura treats a
        // deleted row with a negative DBINDEX as never stored.
        f.DBINDEX = f.RGP_CODIGOSEQ = q.AsInteger(QStringLiteral("RGP_CODIGOSEQ"));
        f.RGD_CAMPOCOD = q.AsInteger(QStringLiteral("RGD_CAMPOCOD"));
        // Rows as read start as ta_Consultando, which GravaTipoProcura skips.
        f.DBSTATUS = QStringLiteral("ta_Consultando");
        r << f;
    }
    return r;
}

// A stored row with an unknown operator or joining word is left out (and
// left in the table as it is).
void TProcurarBD::aceitaFiltros(const QList<TFiltroProcura> &lidos) {
    Filtros.clear();
    for (const TFiltroProcura &f : lidos) {
        if (!OperacaoFiltroValida(f.Operacao)) { prompt().warning(MsgProcura::OperacaoInvalida.arg(f.Operacao)); continue; }
        if (!CondicaoFiltroValida(f.Condicao)) { prompt().warning(MsgProcura::CondicaoInvalida.arg(f.Condicao)); continue; }
        Filtros << f;
    }
}

// Creates a default saved search when none was loaded and REGPROCURA exists. It then writes each
// filter row according to its DBSTATUS, each in its own transaction. A failure is shown, and the
// next row is still tried. Filtros is emptied at the end, whatever was saved.
void TProcurarBD::GravaTipoProcura() {
    const QString nome = m_dic->GetNomeTabelaA(Tabela);
    auto emTransacao = [this](const std::function<void()> &f) {
        try {
            EmTransacao(*m_db, f);
        } catch (const Exception &e) {
            prompt().warning(MsgProcura::ErroGravarConsulta + e.Message());
        }
    };
    if (TiposProcura.isEmpty() && TabelaCriadaBanco(m_db, QStringLiteral("REGPROCURA")))
        emTransacao([&] {
            // InsereComProximoCodigo supplies the code. The new search is then added to
            // TiposProcura, so a later call on this object does not insert it again.
            const int seq = InsereComProximoCodigo(
                QStringLiteral("REGPROCURA"), QStringLiteral("RGP_CODIGOSEQ"),
                [&](int codigo) {
                    TQuery q(m_db);
                    q.SQL = QStringList{QStringLiteral("INSERT INTO REGPROCURA (RGP_NOMETABELA, RGP_CODIGOSEQ, RGP_DESCRICAO, RGP_LOCAL)"),
                                        QStringLiteral("VALUES (:RGP_NOMETABELA, :RGP_CODIGOSEQ, :RGP_DESCRICAO, :RGP_LOCAL)")};
                    q.ParamByName(QStringLiteral("RGP_NOMETABELA"), nome);
                    q.ParamByName(QStringLiteral("RGP_CODIGOSEQ"), codigo);
                    q.ParamByName(QStringLiteral("RGP_DESCRICAO"), MsgProcura::BuscaPadrao);
                    q.ParamByName(QStringLiteral("RGP_LOCAL"), QStringLiteral("TODOS"));
                    q.ExecSQL();
                },
                {}, m_db);
            TiposProcura.append({nome, seq, MsgProcura::BuscaPadrao});
        });
    for (TFiltroProcura &f : Filtros) {
        const QString st = f.DBSTATUS;
        if (st == QLatin1String("ta_Consultando")) continue;
        if (st == QLatin1String("ta_Inserindo")) {
            emTransacao([&] {
                TQuery q(m_db);
                q.SQL = QStringList{
                    QStringLiteral("INSERT INTO REGPROCURADET (RGP_NOMETABELA, RGP_CODIGOSEQ, RGD_CAMPOCOD, RGP_CAMPO, RGP_OPERACAO, RGP_CONDICAO, USU_CODIGO, RGP_VALOR)"),
                    QStringLiteral("VALUES (:RGP_NOMETABELA, :RGP_CODIGOSEQ, :RGD_CAMPOCOD, :RGP_CAMPO, :RGP_OPERACAO, :RGP_CONDICAO, :USU_CODIGO, :RGP_VALOR)")};
                // The condition is built here with the name bound, not spliced into the text.
                TQuery m(m_db);
                m.SQL = QStringList{QStringLiteral("SELECT Max( RGP_CODIGOSEQ ) AS MAIOR FROM REGPROCURADET"),
                                    QStringLiteral(" WHERE RGP_NOMETABELA = :RGP_NOMETABELA")};
                m.ParamByName(QStringLiteral("RGP_NOMETABELA"), nome);
                m.Open();
                // The next sequence is taken per table: the maximum plus one, or 1 when the
                // maximum reads as 0 or less. For example, stored 1, 2 and 5 give 6.
                const int maior = m.AsInteger(QStringLiteral("MAIOR"));
                m.Close();
                q.ParamByName(QStringLiteral("RGP_NOMETABELA"), nome);
                q.ParamByName(QStringLiteral("RGP_CODIGOSEQ"), maior <= 0 ? 1 : maior + 1);
                q.ParamByName(QStringLiteral("RGD_CAMPOCOD"), f.RGD_CAMPOCOD);
                q.ParamByName(QStringLiteral("RGP_CAMPO"), f.Campo);
                q.ParamByName(QStringLiteral("RGP_OPERACAO"), f.Operacao);
                q.ParamByName(QStringLiteral("RGP_CONDICAO"), f.Condicao);
                q.ParamByName(QStringLiteral("USU_CODIGO"), m_sessao->CodUsuario);
                q.ParamByName(QStringLiteral("RGP_VALOR"), f.Valor);
                q.ExecSQL();
            });
            continue;
        }
        const bool altera = st == QLatin1String("ta_Alterando");
        if (!altera && st != QLatin1String("ta_Excluindo")) continue;
        if (!altera && f.DBINDEX < 0) continue;   // added and removed in the same dialog
        emTransacao([&] {
            TQuery q(m_db);
            q.SQL = altera ? QStringList{QStringLiteral("UPDATE REGPROCURADET SET RGP_CAMPO = :RGP_CAMPO, RGP_OPERACAO = :RGP_OPERACAO,"),
                                         QStringLiteral(" RGP_CONDICAO = :RGP_CONDICAO, RGP_VALOR = :RGP_VALOR")}
                           : QStringList{QStringLiteral("DELETE FROM REGPROCURADET")};
            // Update and delete find the row by table, sequence, field code and user, so other
            // users' rows for the same search stay untouched.
            q.SQL << QStringLiteral("WHERE RGP_NOMETABELA = :RGP_NOMETABELA AND RGP_CODIGOSEQ = :RGP_CODIGOSEQ")
                  << QStringLiteral("AND RGD_CAMPOCOD = :RGD_CAMPOCOD AND USU_CODIGO = :USU_CODIGO");
            if (altera) {
                q.ParamByName(QStringLiteral("RGP_CAMPO"), f.Campo);
                q.ParamByName(QStringLiteral("RGP_OPERACAO"), f.Operacao);
                q.ParamByName(QStringLiteral("RGP_CONDICAO"), f.Condicao);
                q.ParamByName(QStringLiteral("RGP_VALOR"), f.Valor);
            }
            q.ParamByName(QStringLiteral("RGP_NOMETABELA"), nome);
            q.ParamByName(QStringLiteral("RGP_CODIGOSEQ"), f.RGP_CODIGOSEQ);
            q.ParamByName(QStringLiteral("RGD_CAMPOCOD"), f.RGD_CAMPOCOD);
            q.ParamByName(QStringLiteral("USU_CODIGO"), m_sessao->CodUsuario);
            q.ExecSQL();
        });
    }
    Filtros.clear();
}

// -- per-user window settings --

TProcurarBD::TConfigJanela TProcurarBD::BuscarDoRegistro() const {
    const TIniFile ini(ArquivoUsuario());
    // Missing or non-numeric entries take the defaults. For example, no HEIGH gives 380.
    auto inteiro = [&](const char *k, int def) { return Formats::StrToIntDef(ini.ReadString(Tabela, QLatin1String(k)), def); };
    TConfigJanela c;
    c.CampoProcura = inteiro("CAMPOPROCURA", 0);
    c.TrazDados = inteiro("TRAZDADOS", 0) != 0;
    c.Left = inteiro("LEFT", 0);
    c.Heigh = inteiro("HEIGH", 380);
    c.Width = inteiro("WIDTH", 750);
    return c;
}

// Writes only the values that differ from i, held back by deferred writes until UpdateFile writes
// them in one go.
void TProcurarBD::GravarNoRegistro(const TConfigJanela &a, const TConfigJanela &i) {
    TIniFile ini(ArquivoUsuario());
    ini.setDeferWrites(true);
    if (a.CampoProcura != i.CampoProcura) ini.WriteInteger(Tabela, QStringLiteral("CAMPOPROCURA"), a.CampoProcura);
    if (a.TrazDados != i.TrazDados) ini.WriteBool(Tabela, QStringLiteral("TRAZDADOS"), a.TrazDados);
    if (a.Left != i.Left) ini.WriteInteger(Tabela, QStringLiteral("LEFT"), a.Left);
    if (a.Heigh != i.Heigh) ini.WriteInteger(Tabela, QStringLiteral("HEIGH"), a.Heigh);
    if (a.Width != i.Width) ini.WriteInteger(Tabela, QStringLiteral("WIDTH"), a.Width);
    ini.UpdateFile();
    // Column visibility is written only when the window marked the columns as used.
    if (ColunasUsadas) GravaColunasVisiveis();
}

QString TProcurarBD::LayoutParaTexto(const QList<TColunaLayout> &layout) {
    // The separators can't appear inside a title.
    auto limpa = [](QString t) { return t.replace('#', ' ').replace('\t', ' ').replace('\r', ' ').replace('\n', ' '); };
    QStringList l;
    for (const TColunaLayout &c : layout)
        l << limpa(c.Campo) + '\t' + QString::number(c.Largura) + '\t' + limpa(c.Titulo);
    // For example, a column NOME 120 wide titled Nome becomes NOME, tab, 120, tab, Nome, and the
    // columns are joined with #.
    return l.join('#');
}

QList<TColunaLayout> TProcurarBD::TextoParaLayout(const QString &texto) {
    QList<TColunaLayout> r;
    for (const QString &item : texto.split('#', Qt::SkipEmptyParts)) {
        const QStringList p = item.split('\t');
        TColunaLayout c;
        c.Campo = p[0].trimmed();
        // Missing or negative widths become 0 and a missing title is empty. Entries with an empty
        // field name are dropped.
        c.Largura = p.size() > 1 ? qMax(0, p[1].trimmed().toInt()) : 0;
        c.Titulo = p.size() > 2 ? p[2] : QString();
        if (!c.Campo.isEmpty()) r << c;
    }
    return r;
}

QList<TColunaLayout> TProcurarBD::LayoutGrade() const {
    // The section is the table name followed by GRIDP, under the key Layout.
    return TextoParaLayout(TIniFile(ArquivoUsuario()).ReadString(Tabela + QStringLiteral("GRIDP"), QStringLiteral("Layout")));
}

void TProcurarBD::GravaLayoutGrade(const QList<TColunaLayout> &layout) {
    TIniFile ini(ArquivoUsuario());
    ini.WriteString(Tabela + QStringLiteral("GRIDP"), QStringLiteral("Layout"), LayoutParaTexto(layout));
}

void TProcurarBD::GravaColunasVisiveis() {
    TIniFile ini(ArquivoUsuario());
    ini.setDeferWrites(true);
    ini.EraseSection(QStringLiteral("ColunasVisiveis_") + QString::number(m_sessao->CodUsuario));
    const QString secao = secaoColunas(Tabela, m_sessao->CodUsuario);
    // Only columns with Visibilidade 0 are written, each under its description as true or false.
    for (const TFieldProcura &f : Campos)
        if (f.Visibilidade == 0)
            ini.WriteString(secao, f.DescCampo, f.Visivel ? QStringLiteral("true") : QStringLiteral("false"));
    ini.UpdateFile();
}
