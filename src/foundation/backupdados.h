#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TCancelamento;
class TConexao;
class TDicionarioClass;

// Backup and restore of the whole database. Every engine but PostgreSQL
// uses an archive: a password-protected zip holding one data-packet XML
// per table and the descriptor LOG_BACKUP.XML, restored into a database
// whose tables exist. PostgreSQL uses the server's own pg_dump/pg_restore.
//
// A restore reads and checks the whole archive before it touches the
// database, then replaces the tables in one transaction: any failure rolls
// everything back, so the database is either restored or left as it was.
class TVulXMLBackup {
public:
    // db / dic: the main connection and the shared dictionary when null.
    explicit TVulXMLBackup(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    // Called before each table with (position, total, text); the windows
    // show it and keep themselves responsive. Default: pending events run,
    // under the job service's input policy. An archive restore reads and
    // writes on a worker, its caller's thread kept alive meanwhile: this is
    // still called on the caller's thread.
    std::function<void(int, int, const QString &)> Progresso;
    // Its cancel ends a restore with the database as it was, looked at
    // between tables and blocks of rows (any thread may cancel).
    TCancelamento *Cancelamento = nullptr;
    bool FMostraMensagem = true;   // the final message of an archive backup
    // How long the PostgreSQL restore waits for a lock another session holds.
    int EsperaBloqueioMs = 5000;
    // Firebird restores: rows by the compiled store request, else by SQL.
    bool CargaCompilada = true;
    // The backup folder (key CAMINHO of section BACKUP in CONFIGBD.INI), as
    // LeArquivo confirmed it; where the archive's save dialog opens.
    QString FDiretorioBackup;

    // The backup folder: the stored one while it exists, else asked for
    // (the program folder offered) until an existing folder is given, or
    // one the user agrees to create, and kept in CONFIGBD.INI. A cancelled
    // question takes the program folder.
    static QString LeArquivo();
    // The stored backup folder when it exists; empty otherwise (asks nothing).
    static QString PastaGuardada();

    // "BKP_6_<program>_dd-MM-yy_hh-mm.BKP".
    static QString NomeSugerido(const QDateTime &quando, const QString &executavel);
    // The descriptor's date-time: seconds written twice, cut to 20 characters.
    static QString DataHoraDescritor(const QDateTime &quando);
    // The archive password: a setting whose default is the built-in one.
    static QString SenhaArquivo();

    // Archive backup into that file (mode 0600). True when written.
    bool ExportaTabelasParaXML(const QString &arquivo);
    // Archive restore; asks the confirmation, whether to go on with other
    // sessions on a database server (as ImportaBackup), and whether to go on when the
    // archive lacks some of the database's tables. An archive without any of
    // them, or holding a table the database lacks, is refused before anything
    // is replaced; for the latter the structure check is offered. True when
    // every table was restored.
    bool ImportaXMLparaTabelas(const QString &arquivo);
    // PostgreSQL dump and restore; true when the program exited with 0. The
    // restore first names the other sessions and goes on only on request; it
    // stops its program on a cancel, or with a message when it has waited on
    // another session's lock for EsperaBloqueioMs. The programs end with ours.
    bool ExportaBackup(const QString &arquivo);
    bool ImportaBackup(const QString &arquivo);

    // The other sessions on the database (PostgreSQL, Firebird server), a
    // line each naming who and from where; this program's own connections
    // are left out. Embedded Firebird has the program's instance lock.
    QStringList OutrasSessoes() const;

    // The program used for a dump (0) or restore (1): the program folder's
    // copy when there is one, else the one on PATH; empty when none.
    static QString ProgramaPostgres(int modo);
    // Arguments of the dump and of the restore for this connection.
    QStringList ArgumentosDump(const QString &arquivo) const;
    QStringList ArgumentosRestauracao(const QString &arquivo) const;

private:
    // The restore's steps: read and check the archive, order its tables,
    // ask, then write them in one transaction (backuprestauracao.cpp).
    struct TLeitura;
    struct TDestino;
    TDestino destino(const QString &tabela, const QStringList &existentes) const;
    bool leRestauracao(const QString &arquivo, TLeitura &l);
    void ordenaRestauracao(TLeitura &l) const;
    bool confirmaRestauracao(TLeitura &l);
    bool gravaRestauracao(TLeitura &l);
    void verificaCancelamento() const;
    void verificaEstrutura();
    bool confirmaSessoes();
    bool rodaPostgres(int modo, const QStringList &args, QString *erro);
    void progresso(int i, int n, const QString &texto);
    TConexao *m_db;
    const TDicionarioClass *m_dic;
    QString m_senhaPapel;   // the restore role's, while pg_restore runs as it
    bool m_cancelamentoTardio = false;   // a PostgreSQL restore that committed before its cancel
};

// The file dialogs of the backup: installed by the windows (tests install
// their own). salvar: a save dialog; returns the chosen file or empty.
using TEscolheArquivoBackup =
    std::function<QString(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao)>;
void SetEscolheArquivoBackup(TEscolheArquivoBackup f);
QString EscolheArquivoBackup(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao);

// The operations behind the main window's entries and the start-up: ask
// for the file, then run the engine's form of backup or restore.
// progresso: as TVulXMLBackup::Progresso (the windows show it).
// cancelamento: as TVulXMLBackup::Cancelamento. The archive restore's dialog
// opens in the backup folder (LeArquivo).
using TProgressoBackup = std::function<void(int, int, const QString &)>;
void CriaBackupInterativo(TConexao *db = nullptr, TProgressoBackup progresso = {});
void RestauraBackupInterativo(TConexao *db = nullptr, TProgressoBackup progresso = {},
                              TCancelamento *cancelamento = nullptr);
// True while one of those two runs: the main window then neither closes nor
// offers its exit backup.
bool BackupEmAndamento();
// The start-up's PostgreSQL restore: 1 restored, 0 no file chosen, -1 failed or cancelled.
int RestauraBackupPostgres(TConexao *db = nullptr, TProgressoBackup progresso = {},
                           TCancelamento *cancelamento = nullptr);
