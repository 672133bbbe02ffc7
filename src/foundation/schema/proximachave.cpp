/*
 * Hands out integer keys per table and company, using INTREF. The row with ITF_SEQUENCIA 0 is the
 * counter, and rows with a higher sequence form a pool of keys given back through GuardaChave.
 * ProximoCodigo takes pooled keys newest first, otherwise increments the counter, and checks each
 * candidate against the table's key column. It re-bases the counter on the table's maximum when
 * the counter row is missing, and on every 100th pass. Every statement runs on the one member
 * query m_q, which bind() points at the chosen connection, so calls on one instance must not
 * overlap. m_campoEmpresa and m_campoChave live for one call only and are cleared by scope guards.
 */
#include "proximachave.h"
#include "dicionario.h"
#include "foundation/support/excecao.h"
#include "foundation/db/transacao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include <QScopeGuard>

// This hook is process-wide and shared by every instance. While it is empty, the generator's
// database errors are dropped without a trace.
static TProximaChave::RegistroErroFn g_registroErro;

void TProximaChave::SetRegistroErro(RegistroErroFn fn) { g_registroErro = std::move(fn); }

// The query is created without a connection, and bind() attaches it before each use.
TProximaChave::TProximaChave(const TDicionarioClass *dic) : m_dic(dic), m_q(std::make_unique<TQuery>()) {}

TProximaChave::~TProximaChave() {
    m_q->Close();
    m_q->SQL.clear();
}

void TProximaChave::registra(const Exception &e, const QString &mensagem) const {
    if (g_registroErro) g_registroErro(e, mensagem);
}

// Only Exception is caught and turned into false. Any other exception type leaves the method.
bool TProximaChave::emTransacao(const QString &mensagem, const std::function<void()> &f) {
    try {
        // A savepoint when the caller holds the transaction: the key is kept
        // with the caller's work, and nothing of the caller's is committed here.
        EmTransacao(*m_db, [&] {
            try {
                f();
            } catch (...) {
                // The shared query is closed before the error leaves, so the rollback and the next
                // statement never meet a cursor that is still open.
                m_q->Close();
                throw;
            }
        });
        return true;
    } catch (const Exception &e) {
        registra(e, mensagem);
        return false;
    }
}

void TProximaChave::bind(TConexao *db) {
    // A null db selects the main connection given by GetDatabase().
    m_db = db ? db : GetDatabase();
    m_q->SetDatabase(m_db);
}

// The last key column in dictionary order.
QString TProximaChave::campoChave(const QString &tabela) const {
    // A column the caller named in ProximoCodigo takes precedence over the dictionary.
    if (!m_campoChave.isEmpty()) return m_campoChave;
    if (!m_dic) return QString();
    const TTabelas *t = m_dic->Tabela(tabela);
    if (!t) return QString();
    QString r;
    // Every field is walked and the last key field wins. For key fields A then B, B is chosen.
    for (const TCampos &c : t->Campos)
        if (c.TipoIndice == tc_Primary || c.TipoIndice == tc_PrimaryAutoIncremento) r = c.NomeCampo;
    return r;
}

void TProximaChave::avisoSemChave(const QString &tabela) const {
    prompt().information(QStringLiteral("Tabela não definida no dicionário de dados \r\nNome da tabela ") + tabela);
}

// Runs one statement of the generator on its query.
static void setSql(TQuery &q, std::initializer_list<const char *> lines) {
    // Closing, clearing parameters and clearing the text first means no parameter from the
    // previous statement carries over.
    q.Close();
    q.ClearParams();
    q.SQL.clear();
    for (const char *l : lines) q.SQL << QString::fromUtf8(l);
}

int TProximaChave::GetProximaChave(const QString &tabela, TConexao *db, int empresa, const QString &campoEmpresa) {
    m_q->Close();
    m_campoEmpresa = campoEmpresa;
    // The guard clears the company column when the method returns or throws, so it cannot leak
    // into a later call.
    const auto esquece = qScopeGuard([this] { m_campoEmpresa.clear(); });
    bind(db);
    return ProximoCodigo(tabela, m_db, QString(), true, empresa);
}

int TProximaChave::ProximoCodigo(const QString &tabela, TConexao *db, const QString &campo, bool verifica,
                                 int empresa) {
    bind(db);
    m_campoChave = campo;
    const auto esquece = qScopeGuard([this] { m_campoChave.clear(); });
    // With verifica false, a table without a key column still gets a key, and the candidate is
    // never checked against the table.
    if (verifica && campoChave(tabela).isEmpty()) {
        avisoSemChave(tabela);
        return 0;
    }
    if (!m_db->Connected()) m_db->Open();
    const QString nome = GetNomeTabela(tabela);
    TQuery &q = *m_q;
    int passo = 0;
    for (;;) {
        int resultado = 0;
        bool semContador = false;
        // Pool: the last key returned goes out first.
        setSql(q, {"SELECT ITF_VALOR, ITF_SEQUENCIA FROM INTREF", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
                   "AND EMP_ID = :EMP_ID", "AND ITF_SEQUENCIA > :ITF_SEQUENCIA ", "ORDER BY ITF_SEQUENCIA DESC"});
        q.ParamByName("ITF_NOMETABELA", nome);
        q.ParamByName("EMP_ID", empresa);
        // A sequence above 0 excludes the counter row, so this reads only pooled keys.
        q.ParamByName("ITF_SEQUENCIA", 0);
        q.Open();
        if (!q.Eof() && q.AsInteger("ITF_SEQUENCIA") > 0) {
            const int valor = q.AsInteger("ITF_VALOR");
            const int seq = q.AsInteger("ITF_SEQUENCIA");
            q.Close();
            bool nosso = false;
            const bool feito = emTransacao("Error INTREF-1 " + tabela, [&] {
                setSql(q, {"DELETE FROM INTREF", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA", "And EMP_ID = :EMP_ID",
                           "AND ITF_SEQUENCIA = :ITF_SEQUENCIA"});
                q.ParamByName("ITF_NOMETABELA", nome);
                q.ParamByName("EMP_ID", empresa);
                q.ParamByName("ITF_SEQUENCIA", seq);
                q.ExecSQL();
                // Another user took this pooled key first: not ours.
                nosso = q.RowsAffected() == 1;
            });
            // When the delete failed or another user took the key first, resultado stays 0 and the
            // loop tries again.
            if (feito && nosso) resultado = valor;
        } else {
            q.Close();
            // The increment locks the counter row: concurrent callers are serialised.
            const bool feito = emTransacao("Error INTREF-2 " + tabela, [&] {
                setSql(q, {"UPDATE INTREF", "SET ITF_VALOR = ITF_VALOR + 1", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
                           "And EMP_ID = :EMP_ID", "AND ITF_SEQUENCIA = :ITF_SEQUENCIA "});
                q.ParamByName("ITF_NOMETABELA", nome);
                q.ParamByName("EMP_ID", empresa);
                q.ParamByName("ITF_SEQUENCIA", 0);
                q.ExecSQL();
                setSql(q, {"SELECT ITF_VALOR FROM INTREF", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
                           "AND EMP_ID = :EMP_ID", "AND ITF_SEQUENCIA = :ITF_SEQUENCIA "});
                q.ParamByName("ITF_NOMETABELA", nome);
                q.ParamByName("EMP_ID", empresa);
                q.ParamByName("ITF_SEQUENCIA", 0);
                q.Open();
                // When the table has no counter row, the UPDATE touches nothing and this SELECT
                // finds no row. That gives 0, and the code below takes the re-base path.
                resultado = q.Eof() ? 0 : q.AsInteger("ITF_VALOR");
                q.Close();
                semContador = resultado == 0;
            });
            // A failed transaction gives no key for this pass.
            if (!feito) resultado = 0;
        }
        ++passo;
        // Re-base on the table's highest key when the counter is missing or keeps
        // giving taken keys. The counter only moves forward, and the key itself
        // comes from the next increment, so that callers re-basing at the same
        // time still get different keys.
        if (semContador || passo % 100 == 0) {
            // The counter row is created with value 0, and only when the table has no INTREF rows
            // at all for this company.
            if (semContador) VerificaTabelaIntref(tabela, empresa);
            // GetCodigoMaximo returns the highest key plus 1, so subtracting 1 gives the highest
            // key itself. For a highest key of 57 the counter becomes 57, and the next increment
            // yields 58. An empty table gives 0, and the counter is left as it is.
            const int maximo = GetCodigoMaximo(tabela, empresa) - 1;
            if (maximo > 0)
                emTransacao("Error INTREF-3 " + tabela, [&] {
                    setSql(q, {"UPDATE INTREF", "Set ITF_Valor = :ITF_Valor", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
                               "And EMP_ID = :EMP_ID", "AND ITF_SEQUENCIA = :ITF_SEQUENCIA", "AND ITF_VALOR < :ITF_Valor"});
                    q.ParamByName("ITF_Valor", maximo);
                    q.ParamByName("ITF_NOMETABELA", nome);
                    q.ParamByName("EMP_ID", empresa);
                    q.ParamByName("ITF_SEQUENCIA", 0);
                    q.ExecSQL();
                });
            // A re-base pass hands out no key. The loop goes straight back to the pool and the
            // counter.
            continue;
        }
        // A key counts only when it is positive and, if verifica is set, absent from the table.
        const bool aceito = resultado > 0 && (!verifica || VerificaCodigoNaoUsado(tabela, resultado, empresa));
        if (aceito) return resultado;
        if (passo >= MaxPassos) {
            // The database keeps failing: stop instead of looping for ever.
            throw EDatabaseError(QStringLiteral("Não foi possível gerar a próxima chave da tabela ") + tabela);
        }
    }
}

int TProximaChave::GetCodigoMaximo(const QString &tabela, int empresa) {
    const QString chave = campoChave(tabela);
    if (chave.isEmpty()) {
        avisoSemChave(tabela);
        return 0;
    }
    TQuery &q = *m_q;
    q.Close();
    q.ClearParams();
    // The key column and the table name are concatenated into the SQL text. Only the company value
    // goes in as a parameter.
    q.SQL = QStringList{"SELECT MAX( " + chave + " ) AS VALOR FROM " + GetNomeTabela(tabela)};
    if (!m_campoEmpresa.isEmpty()) {
        // The company filter applies only while GetProximaChave has set m_campoEmpresa. A direct
        // ProximoCodigo call searches the whole table.
        q.SQL << "WHERE " + m_campoEmpresa + " = :" + m_campoEmpresa;
        q.ParamByName(m_campoEmpresa, empresa);
    }
    q.Open();
    // An empty table, or one with only NULL keys, gives 1, so the first key handed out is at least
    // 1.
    const int r = (q.Eof() || q.IsNull("VALOR")) ? 1 : q.AsInteger("VALOR") + 1;
    q.Close();
    return r;
}

bool TProximaChave::VerificaCodigoNaoUsado(const QString &tabela, int chave, int empresa) {
    const QString campo = campoChave(tabela);
    if (campo.isEmpty()) {
        avisoSemChave(tabela);
        // When no key column is known, the code warns and then reports the key as free, so the
        // check never blocks.
        return true;
    }
    TQuery &q = *m_q;
    q.Close();
    q.ClearParams();
    q.SQL = QStringList{"SELECT " + campo + " FROM " + GetNomeTabela(tabela), "Where " + campo + " = :CHAVE"};
    q.ParamByName("CHAVE", chave);
    if (!m_campoEmpresa.isEmpty()) {
        q.SQL << "AND " + m_campoEmpresa + " = :" + m_campoEmpresa;
        q.ParamByName(m_campoEmpresa, empresa);
    }
    q.Open();
    // The key is free exactly when the search returns no row.
    const bool livre = q.Eof();
    q.Close();
    return livre;
}

// One INTREF row, in a transaction of its own; an error goes to the error log.
void TProximaChave::insereIntref(const QString &tabela, int empresa, int valor, int sequencia) {
    TQuery &q = *m_q;
    // Inside GuardaChave's transaction this insert becomes a savepoint, so a failed insert is
    // undone without aborting the surrounding step.
    emTransacao("Error INTREF " + tabela, [&] {
        setSql(q, {"INSERT INTO INTREF", "( EMP_ID, ITF_NOMETABELA, ITF_VALOR, ITF_SEQUENCIA )",
                   "VALUES ( :EMP_ID, :ITF_NOMETABELA, :ITF_VALOR, :ITF_SEQUENCIA )"});
        q.ParamByName("EMP_ID", empresa);
        q.ParamByName("ITF_NOMETABELA", GetNomeTabela(tabela));
        q.ParamByName("ITF_VALOR", valor);
        q.ParamByName("ITF_SEQUENCIA", sequencia);
        q.ExecSQL();
    });
}

bool TProximaChave::VerificaTabelaIntref(const QString &tabela, int empresa) {
    const QString nome = GetNomeTabela(tabela);
    TQuery &q = *m_q;
    setSql(q, {"SELECT COUNT(*) AS QTARQUIVOS FROM INTREF", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
               "AND EMP_ID = :EMP_ID"});
    q.ParamByName("ITF_NOMETABELA", nome);
    q.ParamByName("EMP_ID", empresa);
    q.Open();
    // The count includes the pool rows as well as the counter. A table that has only pooled keys
    // therefore does not get a counter row here.
    const int n = q.AsInteger("QTARQUIVOS");
    q.Close();
    // The new counter row has value 0 and sequence 0. The result is true even when this insert
    // fails.
    if (n == 0) insereIntref(tabela, empresa, 0, 0);
    return true;
}

void TProximaChave::GuardaChave(const QString &tabela, int chave, TConexao *db, int empresa) {
    // Zero and negative keys are ignored.
    if (chave <= 0) return;
    bind(db);
    if (!m_db->Connected()) m_db->Open();
    const QString nome = GetNomeTabela(tabela);
    TQuery &q = *m_q;
    // A key handed back never raises: its errors go to the error log.
    // A failure undoes this step alone, never a transaction of the caller's.
    emTransacao("Error INTREF " + tabela, [&] {
        VerificaTabelaIntref(tabela, empresa);
        setSql(q, {"SELECT MAX(ITF_SEQUENCIA) AS ITF_SEQUENCIA FROM INTREF", "WHERE ITF_NOMETABELA = :ITF_NOMETABELA",
                   "AND EMP_ID = :EMP_ID"});
        q.ParamByName("ITF_NOMETABELA", nome);
        q.ParamByName("EMP_ID", empresa);
        q.Open();
        // After VerificaTabelaIntref the counter row normally exists, so the highest sequence is
        // at least 0. With sequences 0, 1 and 2 present, the key goes in at 3.
        const int m = q.AsInteger("ITF_SEQUENCIA");
        q.Close();
        // The highest sequence is what ProximoCodigo's descending read takes first, so the last
        // key given back is the first one reused.
        insereIntref(tabela, empresa, chave, m + 1);
    });
}
