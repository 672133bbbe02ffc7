#pragma once
// What a PostgreSQL archive may bring in, checked before pg_restore touches
// the database; and the role its statements then run as. Not for other callers.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class TCancelamento;
class TConexao;
class TDicionarioClass;

namespace BackupInterno {

// The program's schema as the check reads it, names in lower case as the
// server keeps the program's unquoted names.
struct TEsquemaPg {
    QString esquema;                         // where the program's tables live
    QHash<QString, QSet<QString>> colunas;   // table -> its columns
    QSet<QString> sequencias;
    QStringList existentes;                  // the program's tables the database has
};
// Read from the dictionary and the database's catalogue.
TEsquemaPg EsquemaPg(TConexao &db, const TDicionarioClass *dic);

// The archive's list (pg_restore -l) and then the text of the statements its
// restore would run (pg_restore -f - with the restore's own options), a line
// at a time. What the program's own backup writes passes: its tables, their
// rows (COPY from the archive), keys, indexes, sequences and constant
// defaults. Anything else stops the check, naming the entry (Motivo).
class TConferePg {
public:
    explicit TConferePg(TEsquemaPg esquema) : m_e(std::move(esquema)) {}
    bool Lista(const QByteArray &saida);
    QByteArray ListaConferida() const { return m_lista; }   // for --use-list
    QStringList Tabelas() const { return m_tabelas; }       // those with their own entry
    bool Linha(const QByteArray &linha);
    bool Fim();
    bool EmDados() const { return m_copia; }
    QString Motivo() const { return m_motivo; }

private:
    bool recusa(const QString &motivo);
    bool instrucao(const QString &texto);
    TEsquemaPg m_e;
    QByteArray m_lista;
    QStringList m_tabelas;
    QHash<QString, int> m_dados;   // TABLE DATA entries of each table not yet met in the text
    QString m_motivo;
    QString m_nome, m_tipo;        // the entry whose statements come now
    bool m_cabecalhoDados = false; // a data entry's header, no statement after it yet
    bool m_copia = false;          // inside a COPY's rows
    QString m_aberta;              // a statement not yet ended
    QChar m_aspas;                 // the quote it has open
};

// The archive checked before the restore: the options are the restore's
// own (without the connection). 1: it may be restored with lista
// (--use-list); 0: refused (*erro for the user, *motor for the log); -1: the
// user chose not to restore an archive lacking some of the program's tables.
int ConfereArquivoPg(TConexao &db, const TDicionarioClass *dic, TCancelamento *cancelamento, const QString &arquivo,
                     const QStringList &opcoes, TEsquemaPg &esquema, QByteArray &lista, QString *erro, QString *motor);

// Runs pg_restore with args (no connection): each line of its output goes to
// linha, which stops it by returning false; while emDados says the lines are
// a COPY's rows they come cut short. Its own text in *texto. Stopped at once
// on the token's cancel (ETarefaCancelada); it ends with ours.
bool LeituraPg(const QStringList &args, TCancelamento *cancelamento,
               const std::function<bool(const QByteArray &)> &linha, const std::function<bool()> &emDados,
               QString *texto);

// Where the account may reach the server's files or programs (a superuser,
// a member of pg_execute_server_program or of the server files' roles), the
// archive's statements run as "vardo_restauracao_<hash of the database>": a
// login role without any right of the server, which owns the program's
// tables and sequences only while a restore runs, and may create in the
// schema only then. Its
// password is made once and kept where the reading role's is. One restore
// of a database at a time, through a lock of the account's session.
struct TPapelRestauracao {
    QString nome;    // empty: the account's own rights are the wall
    QString senha;
    QString esquema;
};
// False, with the user's message and the server's text, when the account
// needs the role and it can't be had; *emUso when another session's lock
// held the tables past esperaMs.
bool PreparaPapelRestauracao(TConexao &db, const TEsquemaPg &e, TPapelRestauracao &p, int esperaMs, bool *emUso,
                             QString *erro, QString *motor);
// The program's tables and sequences back to the account; the role's right
// to create taken away. After the restore, whatever its end.
void DevolvePapelRestauracao(TConexao &db, const TEsquemaPg &e, const TPapelRestauracao &p);

// pg_restore's and the server's own text, for the error log (never the user's message).
void RegistraTextoPg(const QString &arquivo, const QString &texto);

// Tests only: the restore's run step without the check, to show the wall
// behind it.
namespace BackupPgTeste {
void SemConferencia(bool sem);
bool SemConferenciaAtiva();
}

} // namespace BackupInterno
