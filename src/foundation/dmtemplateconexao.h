#pragma once
#include "foundation/db/conexao.h"
#include "configbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/records/procurarbd.h"
#include "foundation/schema/proximachave.h"
#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class TInstanciaUnica;
class TQySistema;

// The connection module: its creation is the program's start-up and its
// destruction the shutdown of the database side. It owns the main connection,
// the configuration, the error log and (through the start-up steps below) the
// dictionary, the search object and the key generator.
class TdmTemplateConexao : public QObject {
    Q_OBJECT
public:
    // args: the command line, the program path first (switches are exact,
    // case-sensitive words anywhere in it).
    explicit TdmTemplateConexao(const QStringList &args, QObject *parent = nullptr);
    ~TdmTemplateConexao() override;

    // The start-up. False when the program must end (other instance,
    // cancelled, not connected, version refused, failed start).
    virtual bool DataModuleCreate();
    virtual void DataModuleDestroy();

    bool ConectarBancoDados(bool retry, TConfigBD &config);
    void InicializaAmbiente();
    void inicializaSplash();
    void FinalizaSplash();

    // Error logging.
    void ApplicationEvents1Exception(const std::exception &e);
    void GravaLogErroSistema(const std::exception *e, const QString &mensagem, const QString &detalhe = QString());
    void SetFGeraLogErro(bool on);
    void SetFGeraLogSQl(bool on);
    bool GeraLogErro() const { return FGeraLogErro; }
    bool GeraLogSQl() const { return FGeraLogSQl; }
    QString ArquivoLogErro() const { return FArquivoLogErro; }

    void sdbConexaoAfterReconnect(TConexao *db);

    // ---- Start-up steps carried out by other modules (dmtemplateconexao_etapas.cpp).
    // Empty by default, so the program starts without them.
    // Dictionary build: create FDicionario (built-in tables) and, when VULTABELAS
    // exists, extend it from the meta-tables.
    virtual void ConstroiDicionario();
    // Version record (mode 0: program newer than the newest row; mode 1: the
    // newest row is newer than the program). Both write the first row when none.
    virtual bool VerificarAlteracaoVersao(int modo);
    virtual void AtualizaVersaoRelease(bool porExecutavel);
    // Schema check: compare the schema with the dictionary and restructure it
    // (the configuration's restructurer); true when it reports success.
    virtual bool VerificaEstrutura();
    // Called after every restructuring at start-up; empty.
    virtual void AtualizaBase();
    // Search and key set-up: create FProcurarBD (on FDicionario when it exists) and FProximaChave.
    virtual void CriaProcurarEChave();
    // Frees what the steps above created (shutdown).
    virtual void LiberaEtapas();
    // Restores the chosen backup right after connecting (PostgreSQL). Failed
    // reopens the connection dialog; Indisponivel (no restore in this build)
    // has said so and the start goes on with the database as it is.
    enum class TRestauracao { Restaurado, Falhou, Indisponivel };
    virtual TRestauracao RestauraBackup();

    // Fields of the module.
    bool FOutraInstancia = false;
    // The program folder (and the per-user one, when offered) could not be written.
    bool FPastaSemGravacao = false;
    bool FRestauraBackup = false;
    bool FConectado = false;
    bool FVersaoAlterada = false;
    bool FRecusado = false;          // the version check refused the program
    bool HistoricoAtivo = false;
    std::unique_ptr<TConfigBD> FConfigBD;
    std::unique_ptr<TQySistema> FQySistema;
    std::unique_ptr<TDicionarioBase> FDicionario;   // the shared dictionary (dictionary build)
    std::unique_ptr<TProximaChave> FProximaChave;   // the shared key generator (search and key set-up)
    std::unique_ptr<TProcurarBD> FProcurarBD;       // the shared search object (search and key set-up)
    TConexao sdbConexao{QStringLiteral("sdbConexao")};
    TConexao sdbConexaux{QStringLiteral("sdbConexaux")};   // error-log rows, outside the main transaction

    QStringList Argumentos() const { return m_args; }
    bool VerificaParametro(const QString &p) const;

    // Where the single-instance lock and socket live (tests use their own).
    void SetInstancia(const QString &pasta, const QString &nome);
    TInstanciaUnica *Instancia() const { return m_instancia.get(); }

    // Windows shown by the start-up; installed by the windows library.
    struct Janelas {
        std::function<void()> MostraSplash;
        std::function<void()> FechaSplash;
        std::function<void()> AjustaDicas;     // hint colour and style
        // The wait window and cursor with that text; an empty text ends them.
        std::function<void(const QString &)> Espera;
    };
    static void SetJanelas(Janelas j);

signals:
    // Another start of the program asked this one to come forward.
    void MostrarSolicitado();

private:
    bool inicio();
    bool criaBasePostgres(const TConfigBD &config);
    void espera(const QString &texto);
    void logNoArquivo(const QString &mensagem);

    QStringList m_args;
    bool FGeraLogSQl = false, FGeraLogErro = false;
    QString FArquivoLogErro;
    bool m_gravandoLog = false;
    bool m_gravaPrimeiraVersao = true;   // the version check may write the first row
    bool m_esperando = false;            // the wait shown since a new database was asked for
    QString m_pastaInstancia, m_nomeInstancia = QStringLiteral("vardomensal");
    std::unique_ptr<TInstanciaUnica> m_instancia;
};

// The module of the running program (null before it exists).
TdmTemplateConexao *ModuloConexao();
// The shared key generator (null before the search and key set-up or without a module).
TProximaChave *ProximaChave();

// What the start-up says when a backup restore was chosen in this build.
extern const char *const kRestauracaoIndisponivel;
