#pragma once
#include <QSet>
#include <QHash>
#include <QSqlQuery>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include "vigiaresposta.h"
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// Said when the server stopped answering while a commit awaited its
// reply: its bytes may be in the server's buffer, applied when it resumes.
extern const char *const MsgGravacaoIncerta;
// Said when a statement waited past its bound for a row another session holds.
extern const char *const MsgEmUsoPorOutroUsuario;

// The six engines, in the order the system stores them.
enum TBDSuportados { BD_Interbase = 0, BD_MySql, BD_Oracle, BD_SqlServer, BD_FireBird, BD_PostgreSQL };

class TDialeto;
class TQuery;
class EDatabaseError;

// Statements with parameters kept prepared on a PostgreSQL connection
// between uses: there a prepare and its deallocation cost a round trip each,
// twice the statement's own. One statement per text, idle ones only; the
// oldest goes when the keep is full.
class TPreparadas {
public:
    std::optional<QSqlQuery> toma(const QString &sql);
    void devolve(const QString &sql, QSqlQuery &&q);
    int tamanho() const { return int(m_porTexto.size()); }
    std::vector<QSqlQuery> esvazia();

private:
    struct Guardada {
        QSqlQuery q;
        quint64 uso;
    };
    std::unordered_map<QString, Guardada> m_porTexto;
    quint64 m_uso = 0;
};

// One database connection over Qt SQL. Tracks the open transaction, writes
// the SQL trace, detects a lost connection and reconnects, and knows the
// engine's dialect. Every statement of the program goes through here.
class TConexao : public QObject {
    Q_OBJECT
public:
    explicit TConexao(const QString &name = QStringLiteral("sdbConexao"), QObject *parent = nullptr);
    ~TConexao() override;

    // Set-up (what CriaConexao fills).
    QString Name;                 // the component name; clones keep their own
    QString RemoteDatabase;       // "host:path" or "path"
    QStringList Params;           // "USER NAME=..", "PASSWORD=..", extra lines
    bool LoginPrompt = false;
    int ReconnectTimeout = 1000;  // ms waited before reopening a lost connection
    QString SessionName;
    bool ServerTypeSet = false;
    TBDSuportados ServerType = BD_FireBird;
    bool ReadCommitted = true;

    // Called after a lost connection was reopened (the error log records it).
    std::function<void(TConexao *)> AfterReconnect;

    QString UserName() const;
    QString Password() const;
    QString Host() const;          // part of RemoteDatabase before ':' (empty for a local path)
    QString DatabasePath() const;  // part after the host
    bool IsEmbedded() const;       // Firebird/InterBase without a host
    // The extra parameter lines as the driver's connect options; throws
    // EDatabaseError naming a parameter the engine's driver does not take.
    QString OpcoesConexao() const;

    // Throws EDatabaseError. A connection whose link was lost (not closed
    // by its owner) opens again through Reconnect, as every reopening does.
    void Open();
    void Close();
    bool Connected() const;
    // A number no other connection of the process had or will have, renewed
    // at each Open: what is kept for a connection (a worker with its own
    // connection made from this one's set-up) belongs to the one it names,
    // never to another made later at the same address or opened elsewhere.
    quint64 Sessao() const { return m_sessao; }
    // The server processes of this program's open PostgreSQL connections,
    // on every thread (a worker's own included): they are not other users.
    static QSet<qint64> ProcessosProprios();

    // How this program instance names itself on PostgreSQL (application_name),
    // so that another instance's list of sessions tells instances and their
    // users apart: "vardomensal/<pid>", then "/<login>" once the user logged
    // in. Set on every connection it opens; DefineUsuarioPrograma also
    // renames the open ones of this thread outside a transaction. A
    // connection whose parameters name it otherwise keeps that name.
    static QString NomeAplicacao();
    static void DefineUsuarioPrograma(const QString &login);

    bool InTransaction() const { return m_inTransaction; }
    // The names of the process's connections, on any thread, that have a
    // transaction open now (the tests' check that nothing asks the user
    // while a unit of work holds its rows).
    static QStringList ComTransacaoAberta();
    void StartTransaction();
    void Commit();
    void Rollback();
    // A transaction its owner opened on the attachment outside the driver
    // (the Firebird bulk loader's): tracked as the open one, in the trace
    // too, until the owner ends it; no other starts meanwhile.
    void AbreTransacaoPropria();
    void FechaTransacaoPropria(bool commit);
    // Savepoints let a statement fail inside a transaction that must go on.
    void Savepoint(const QString &name);
    void ReleaseSavepoint(const QString &name);
    void RollbackToSavepoint(const QString &name);

    // Nesting levels of the transaction guards (TTransacao and the
    // IniciaTransacao routines): the first level owns the transaction, each
    // further one is a savepoint inside it. AbreNivel returns the new level's
    // position; FechaNivel ends that level and every one opened after it,
    // committing or releasing (commit) or rolling back (not commit). A
    // transaction that ends otherwise (Commit, Rollback, Close) drops them all.
    int AbreNivel();
    void FechaNivel(int nivel, bool commit);
    int Niveis() const { return int(m_niveis.size()); }

    QSqlDatabase db() const;
    const TDialeto &Dialeto() const;

    // Copies the set-up into dst (not the name); reopens dst when it was open.
    void CloneTo(TConexao &dst) const;

    // The socket this connection's calls wait on, watched while they wait
    // (a server over TCP only; invalid otherwise).
    const TAlvoCompartilhado &AlvoResposta() const { return m_alvo; }
    // A call the watch ended: the server stopped answering. Closes the
    // connection (the next statement opens it again) and returns the error
    // to throw: the Portuguese line, the engine's words kept for the log.
    EDatabaseError ServidorParou(const QString &textoMotor);

    // Used by TQuery: is this error a lost connection, and reopen it.
    bool IsConnectionLost(const QSqlError &e) const;
    void Reconnect();
    // The error to throw for a failed call: a lost link is said with its
    // Portuguese line alone (the engine's text kept for the error log);
    // any other error with the engine's text.
    EDatabaseError ErroDoMotor(const QSqlError &e, const QString &texto) const;
    // A failed call's error: the watch's cut (the connection closed, as
    // ServidorParou) or the engine's own.
    EDatabaseError ErroDaChamada(const QSqlError &e, const QString &texto, bool cortada);
    QString QtConnectionName() const { return m_qtName; }

    // The keep of prepared statements (null on engines that tie a prepared
    // statement to its transaction). A new keep replaces it when the
    // connection closes or the schema changes: statements still out then
    // are not taken back.
    std::weak_ptr<TPreparadas> Preparadas() const;
    void EsquecePreparadas();
    // A prepared statement let go. On PostgreSQL inside a transaction, which
    // a failed statement may have aborted, its deallocation would be refused
    // and the statement left in the session: it waits for the transaction,
    // or a savepoint of it, to end.
    void LiberaPreparada(QSqlQuery q);

    // PostgreSQL streams a SELECT's rows, and any other statement on the
    // connection would drop the ones not read yet. The query reading so
    // registers here; whatever reaches the driver next goes through db(),
    // which first has the reader keep the rest of its rows.
    void RegistraLeitor(TQuery *q) { m_leitor = q; }
    void SoltaLeitor(const TQuery *q) {
        if (m_leitor == q) m_leitor = nullptr;
    }

private:
    void abre();
    void applyToQt();
    void aplicaNomeAplicacao();
    void aplicaEsperaTrava(const QString &opcoes);
    QString m_qtName;
    quint64 m_sessao;
    qint64 m_processoServidor = 0;   // PostgreSQL's backend pid while open
    bool m_aberta = false;   // opened and not closed by its owner: a link lost since reopens as a reconnection
    TAlvoCompartilhado m_alvo;
    std::atomic_bool m_inTransaction = false;   // read by other threads through ComTransacaoAberta
    bool m_transacaoPropria = false;   // the open transaction is not the driver's
    QStringList m_niveis;   // "" for the level that owns the transaction, else its savepoint
    // Savepoint statements kept prepared for the open transaction (Firebird
    // ties a prepared statement to the transaction it first ran in).
    QHash<QString, QSqlQuery> m_savepoints;
    // PostgreSQL and Firebird: a committed level's savepoint not yet
    // released, released with the next savepoint of its name in one
    // statement (an import line each). Every savepoint made after it is inside it, so any other
    // release or rollback to an open level, or the transaction's end, takes
    // it along.
    QString m_liberacaoPendente;
    std::vector<QSqlQuery> m_preparadasALiberar;
    void liberaPreparadas() { m_preparadasALiberar.clear(); }
    friend void execSavepoint(TConexao &c, const QString &sql);
    mutable std::shared_ptr<TPreparadas> m_preparadas;
    mutable TQuery *m_leitor = nullptr;
    mutable std::unique_ptr<TDialeto> m_dialeto;
    mutable TBDSuportados m_dialetoFor = BD_FireBird;
};

// The engine's name: the member's name without "BD_".
QString GetDescBancoDados(int engine);

// The host as the configuration keeps it: "host/port" (the Firebird way) or
// "host,port" (the SQL Server way); without a separator there is no port.
struct THostPorta {
    QString Host, Porta;
    QChar Separador;
};
THostPorta SeparaHostPorta(const QString &texto);

// The engines whose database is a file, local or on a server (by the name
// the configuration gives the engine).
bool BancoDeArquivo(const QString &nomeBanco);

// Creates an empty Firebird database file through the Firebird C API
// (embedded engine when host is empty), DEFAULT CHARACTER SET UTF8.
bool CriaBancoFirebird(const QString &path, const QString &user, const QString &password, QString *error);

// The SQL trace ("logsql.txt" beside the program). Secrets never reach it.
class SqlTrace {
public:
    static void setActive(bool on);
    static bool active();
    static void setFile(const QString &path);
    static QString file();
    static void log(const QString &connection, const QString &event, const QString &text);
};

// The main connection of the process (the connection module's sdbConexao).
TConexao *GetDatabase();
void SetMainDatabase(TConexao *db);
