/*
 * Holds the program's connection module, a single global instance reached through ModuloConexao
 * and ProximaChave. The constructor wires it to reconnect logging and to the error hooks of the
 * key generator and the restructuring. DataModuleCreate reads the command-line switches and claims
 * the single-instance lock, offering the per-user folder when the program folder can't be written.
 * It then calls inicio, which shows the configuration dialog, connects through ConectarBancoDados,
 * builds the dictionary and runs the version check before the search object and key generator are
 * made. Errors go to the LOGERROSISTEMA table through a cloned connection, or to a file, and the
 * UI is reached only through Janelas callbacks, each checked before use.
 */
#include "dmtemplateconexao.h"
#include "foundation/schema/basepostgres.h"
#include "foundation/support/sessao.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/cifras.h"
#include "foundation/support/inifile.h"
#include "foundation/support/settings.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "instancia.h"
#include "logerro.h"
#include "foundation/support/prompt.h"
#include "foundation/support/segredos.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/schema/versao.h"
#include "foundation/db/rotinasbd.h"
#include "rotinasprograma.h"
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so destroying an older module never clears a newer one.
static TdmTemplateConexao *g_modulo = nullptr;
TdmTemplateConexao *ModuloConexao() { return g_modulo; }
// Null before any module exists, after it is destroyed, and while FProximaChave has not been made.
TProximaChave *ProximaChave() { return g_modulo ? g_modulo->FProximaChave.get() : nullptr; }

static TdmTemplateConexao::Janelas &janelas() {
    // A function-local static, so the callbacks can be set before any module exists and outlive
    // each one; SetJanelas replaces the whole set.
    static TdmTemplateConexao::Janelas j;
    return j;
}
void TdmTemplateConexao::SetJanelas(Janelas j) { janelas() = std::move(j); }

static const char *const kErroConexao = "Erro ao efetuar a conexão com o banco de dados";
static const char *const kReconectou = "Sistema perdeu conexão e reconectou ";
static const char *const kPastaSemGravacao =
    "Não é possível gravar na pasta do programa:\r\n%1\r\n\r\nDeseja usar a pasta do usuário?\r\n%2";
static const char *const kEncerra = "Não é possível gravar na pasta:\r\n%1\r\nO sistema será encerrado.";

TdmTemplateConexao::TdmTemplateConexao(const QStringList &args, QObject *parent) : QObject(parent), m_args(args) {
    g_modulo = this;
    SetMainDatabase(&sdbConexao);
    sdbConexao.ReconnectTimeout = 1000;
    sdbConexao.AfterReconnect = [this](TConexao *c) { sdbConexaoAfterReconnect(c); };
    // The key generator and the restructuring log their database errors here.
    TProximaChave::SetRegistroErro(
        [this](const Exception &e, const QString &mensagem) { GravaLogErroSistema(&e, mensagem); });
    TReestruturaBase::SetRegistroErro(
        [this](const std::exception &e, const QString &mensagem) { GravaLogErroSistema(&e, mensagem); });
}

TdmTemplateConexao::~TdmTemplateConexao() {
    // Runs first, while the connection and FQySistema still exist, so the logout row can still be
    // written.
    DataModuleDestroy();
    if (GetDatabase() == &sdbConexao) SetMainDatabase(nullptr);
    if (g_modulo == this) {
        g_modulo = nullptr;
        // Empty hooks, so the key generator and the restructuring stop calling into a destroyed
        // module.
        TProximaChave::SetRegistroErro({});
        TReestruturaBase::SetRegistroErro({});
    }
}

bool TdmTemplateConexao::VerificaParametro(const QString &p) const { return ::VerificaParametro(m_args, p); }

void TdmTemplateConexao::SetInstancia(const QString &pasta, const QString &nome) {
    m_pastaInstancia = pasta;
    m_nomeInstancia = nome;
}

// Returns false for another running instance, for an unwritable folder and for a failed start;
// FOutraInstancia and FPastaSemGravacao tell the first two apart.
bool TdmTemplateConexao::DataModuleCreate() {
    FVersaoAlterada = false;
    FGeraLogSQl = false;
    FGeraLogErro = false;
    // The trace exists from the start, inactive, beside the program.
    SqlTrace::setActive(false);
    SqlTrace::setFile(AppPaths::file(QStringLiteral("logsql.txt")));

    // The setters are used rather than the fields so the trace and error file paths are set up as
    // the flags switch on.
    if (VerificaParametro(QStringLiteral("LOGSQL"))) SetFGeraLogSQl(true);
    if (VerificaParametro(QStringLiteral("LOGERRO"))) SetFGeraLogErro(true);
    if (VerificaParametro(QStringLiteral("RESTAURABKP"))) FRestauraBackup = true;
    sdbConexao.Close();

    // A second start asks the first to come forward and reads nothing more.
    m_instancia = std::make_unique<TInstanciaUnica>(m_pastaInstancia, m_nomeInstancia);
    bool primeira = m_instancia->Inicia();
    // The per-user folder is offered only when the failure is an unwritable folder; any other
    // refusal means another instance holds the lock.
    if (!primeira && m_instancia->SemGravacao()) {
        // A folder that cannot be written is said, with the per-user folder offered.
        const QString pasta = QDir::toNativeSeparators(m_instancia->Pasta());
        const QString doUsuario = AppPaths::userDataFolder();
        // There is nowhere else to go when the folder that failed already is the per-user one, or
        // when the user declines.
        if (QDir::cleanPath(m_instancia->Pasta()) == doUsuario ||
            !prompt().yesNo(QString::fromUtf8(kPastaSemGravacao).arg(pasta, QDir::toNativeSeparators(doUsuario)))) {
            prompt().error(QString::fromUtf8(kEncerra).arg(pasta));
            FPastaSemGravacao = true;
            return false;
        }
        AppPaths::useUserDataFolder();
        // A fresh lock with no folder given, made after AppPaths has been switched to the per-user
        // folder.
        m_instancia = std::make_unique<TInstanciaUnica>(QString(), m_nomeInstancia);
        primeira = m_instancia->Inicia();
        if (!primeira && m_instancia->SemGravacao()) {
            prompt().error(QString::fromUtf8(kEncerra).arg(QDir::toNativeSeparators(doUsuario)));
            FPastaSemGravacao = true;
            return false;
        }
        // The logs follow the folder.
        SqlTrace::setFile(FGeraLogSQl ? LogErro::ArquivoSQL() : AppPaths::file(QStringLiteral("logsql.txt")));
        if (FGeraLogErro) FArquivoLogErro = LogErro::ArquivoErro();
    }
    FOutraInstancia = !primeira;
    if (FOutraInstancia) return false;
    // Only the first instance listens for a later start asking it to come forward.
    connect(m_instancia.get(), &TInstanciaUnica::MostrarSolicitado, this, &TdmTemplateConexao::MostrarSolicitado);

    InicializaAmbiente();
    return inicio();
}

bool TdmTemplateConexao::inicio() {
    // On every way out of inicio the wait window is closed; espera with empty text does nothing
    // when none is shown.
    const auto semEspera = qScopeGuard([this] { espera(QString()); });
    FConfigBD = std::make_unique<TConfigBD>();
    FConfigBD->OnGeraLogSQl = [this](bool on) { SetFGeraLogSQl(on); };
    FConfigBD->OnGeraLogErro = [this](bool on) { SetFGeraLogErro(on); };
    FConfigBD->FModoRestauracao = FRestauraBackup;
    FConfigBD->FPrimeiroArgumento = m_args.value(1);
    // Ends here when the dialog is cancelled or the connection is given up; CriaProcurarEChave
    // still runs, so the module has those objects even when not connected.
    if (!FConfigBD->Execute() || !ConectarBancoDados(true, *FConfigBD)) {
        FConectado = false;
        CriaProcurarEChave();
        return false;
    }

    FConectado = true;
    FQySistema = std::make_unique<TQySistema>();
    FQySistema->SetDatabase(&sdbConexao);

    // A failure from here on must not leave a "connected" module without its
    // search object and key generator: it ends the start, logged and shown.
    try {
        ConstroiDicionario();

        // Version check: schema check, version row, acceptance.
        TVerificacaoVersao vv;
        vv.SemVersao = VerificaParametro(QStringLiteral("SEMVERSAO"));
        vv.ReestruturaPedida = FConfigBD->FReestruturaBD;
        // The kept table list is not refreshed: a table created now still reads as missing.
        vv.VersaoExiste = TabelaCriadaBanco(&sdbConexao, QStringLiteral("VERSAORELEASE"));
        // gravaPrimeira is kept in a member because VerificarAlteracaoVersao takes only the mode.
        vv.VerificarAlteracaoVersao = [this](int modo, bool gravaPrimeira) {
            m_gravaPrimeiraVersao = gravaPrimeira;
            return VerificarAlteracaoVersao(modo);
        };
        vv.AtualizaVersaoRelease = [this] { AtualizaVersaoRelease(false); };
        vv.Reestrutura = [this] { return VerificaEstrutura(); };
        vv.AtualizaBase = [this] { AtualizaBase(); };
        vv.GravaUltRelease = [this] { FConfigBD->GravaUltRelease(); };
        const bool aceito = vv.Executa();
        FVersaoAlterada = vv.VersaoAlterada;
        if (!aceito) {
            FConectado = false;
            // FRecusado marks a refused version, as against a failed connection.
            FRecusado = true;
            return false;
        }
        // The wait window closes before the splash is shown.
        espera(QString());
        inicializaSplash();
        CriaProcurarEChave();
    } catch (const EAbort &) {
        FConectado = false;
        FinalizaSplash();
        return false;
    } catch (const std::exception &e) {
        ApplicationEvents1Exception(e);
        FConectado = false;
        FinalizaSplash();
        return false;
    }
    return true;
}

namespace {
const char *const kBaseNaoExiste = " não existe.\r\nDeseja criar uma base de dados vazia?";
const char *const kCriandoBase = "Criando a base de dados...";
const char *const kInformeBase =
    " não existe.\r\nInforme o caminho de uma base existente ou confirme a criação de uma base vazia.";
} // namespace

// False when the database is there (or the server can't be asked): the
// connection's own error then stands. Refused, the dialog comes back.
bool TdmTemplateConexao::criaBasePostgres(const TConfigBD &config) {
    const TServidorPostgres servidor{config.FHost, config.FUser, config.FPassWord, config.FParametros};
    try {
        // Any failure while asking the server counts as "present", so the caller rethrows the
        // original Open error rather than a new one.
        if (!BasePostgresAusente(servidor, config.FCaminho)) return false;
    } catch (const std::exception &) {
        return false;
    }
    // Declining throws; ConectarBancoDados shows the message and then reopens the dialog.
    if (!prompt().yesNo(QStringLiteral("A base de dados ") + config.FCaminho + QString::fromUtf8(kBaseNaoExiste)))
        throw Exception(QStringLiteral("A base de dados ") + config.FCaminho + QString::fromUtf8(kInformeBase));
    espera(QString::fromUtf8(kCriandoBase));
    CriaBasePostgres(servidor, config.FCaminho);
    return true;
}

// With retry, it loops, reopening the dialog in mode 2 with the error text after each failure,
// until it connects or the dialog is cancelled. Without retry it tries once and closes the
// connection whatever the outcome, so the call is only a test. It returns true only when connected
// and, on retry, when no chosen restore failed.
bool TdmTemplateConexao::ConectarBancoDados(bool retry, TConfigBD &config) {
    bool laco = true, resultado = false;
    while (laco) {
        // Host "srv" and path "/dados/x" give "srv:/dados/x"; with no host the path is used alone.
        const QString remoto = config.FHost.isEmpty() ? config.FCaminho : config.FHost + ':' + config.FCaminho;
        Segredos::Registra(config.FPassWord);
        CriaConexao(sdbConexao, config.FBancoDados, remoto, config.FUser, config.FPassWord, config.FParametros);
        try {
            if (BancoDeArquivo(config.FBancoDados) && !config.FCaminho.isEmpty()) {
                QString caminho = config.FCaminho;
                const QString nome = caminho.replace('\\', '/').section('/', -1);
                // The name is the last path segment after backslashes become slashes:
                // "C:\dados\VARDO.FDB" gives "VARDO.FDB", which passes.
                if (!nome.startsWith(QLatin1String("VARDO")))
                    throw Exception(QStringLiteral("A base de dados ") + nome + QStringLiteral(" é inválida!") +
                                    QStringLiteral("\r\nCaminho Base: ") + config.FCaminho);
                // The embedded default: offer to create the empty database file.
                // Refused, the dialog comes back for another path; the engine
                // is not asked to open a file that is not there.
                if (config.FHost.isEmpty() && !QFileInfo::exists(config.FCaminho)) {
                    if (!prompt().yesNo(QStringLiteral("A base de dados ") + config.FCaminho +
                                        QString::fromUtf8(kBaseNaoExiste)))
                        throw Exception(QStringLiteral("A base de dados ") + config.FCaminho +
                                        QString::fromUtf8(kInformeBase));
                    espera(QString::fromUtf8(kCriandoBase));
                    // The parent folders are made first, so a path in a new folder can be used.
                    QDir().mkpath(QFileInfo(config.FCaminho).absolutePath());
                    QString erro;
                    if (!CriaBancoFirebird(config.FCaminho, config.FUser, config.FPassWord, &erro)) {
                        const EDatabaseError motor = ErroBancoTraduzido(erro);
                        throw EDatabaseError(QStringLiteral("Não foi possível criar a base de dados ") +
                                                 config.FCaminho + QStringLiteral("\r\n") + motor.Message(),
                                             0, motor.TextoMotor);
                    }
                }
            }
            try {
                sdbConexao.Open();
            } catch (const std::exception &) {
                // A PostgreSQL database that is not there is offered to be
                // created, as the file is on Firebird.
                if (sdbConexao.ServerType != BD_PostgreSQL || !criaBasePostgres(config)) throw;
                sdbConexao.Open();
            }
        } catch (const std::exception &e) {
            sdbConexao.Close();
            // The error box is not hidden behind the wait window.
            espera(QString());
            // The engine's words, if not said in Portuguese yet, are; they go
            // to the error file alone (no row before connecting).
            EDatabaseError erro(LogErro::MensagemExcecao(e), 0, LogErro::TextoMotor(e));
            // Only an error that has no engine text is translated from its message.
            if (erro.TextoMotor.isEmpty()) erro = ErroBancoTraduzido(erro.Message());
            prompt().error(QString::fromUtf8(kErroConexao) + QStringLiteral("\r\n") + erro.Message());
            config.FMensagemErro = erro.Message();
            // Goes to the file, not the table: GravaLogErroSistema writes nothing while FConectado
            // is false.
            if (FGeraLogErro) logNoArquivo(LogErro::MensagemArquivo(erro));
        }
        if (!retry) {
            resultado = sdbConexao.Connected();
            break;
        }
        // A failure reopens the dialog in mode 2; cancelling it ends the loop with false.
        if (!sdbConexao.Connected()) {
            config.FModoConfigBD = 2;
            laco = config.Execute();
            resultado = false;
            continue;
        }
        resultado = true;
        laco = false;
        // A restore chosen in the dialog runs only on PostgreSQL and only once connected. If it
        // fails, the connection is closed and the dialog comes back with that message.
        if (config.FRestauracaoEscolhida && sdbConexao.ServerType == BD_PostgreSQL &&
            RestauraBackup() == TRestauracao::Falhou) {
            config.FModoConfigBD = 2;
            config.FMensagemErro = QStringLiteral("Problemas ao restaurar backup");
            laco = config.Execute();
            resultado = false;
            sdbConexao.Close();
        }
    }
    // Without retry the connection is only a check and is never left open.
    if (!retry) sdbConexao.Close();
    return resultado;
}

void TdmTemplateConexao::InicializaAmbiente() {
    // The process formats are fixed whatever the desktop says (and it warns
    // when the desktop's separators differ).
    Formats::InicializaAmbiente();
    if (janelas().AjustaDicas) janelas().AjustaDicas();
    // The cipher keys are settings (section CIFRAS of the per-user settings
    // file); without it the built-in defaults stay.
    const QString registro = TRegistroWin::ArquivoRegistro();
    // The keys are read only when the settings file exists.
    if (QFileInfo::exists(registro)) ChavesCifra::carrega(TIniFile(registro));
}

// From the answer that creates a database to the end of the start (the
// structure's comparison goes on in the same wait window): the creation and
// the first connection hold the thread for seconds.
void TdmTemplateConexao::espera(const QString &texto) {
    // m_esperando tracks whether a window is up, so hiding when nothing is shown does nothing and
    // the repeated empty calls cost nothing.
    if (texto.isEmpty() && !m_esperando) return;
    m_esperando = !texto.isEmpty();
    if (janelas().Espera) janelas().Espera(texto);
}

void TdmTemplateConexao::inicializaSplash() {
    if (janelas().MostraSplash) janelas().MostraSplash();
}

void TdmTemplateConexao::FinalizaSplash() {
    if (janelas().FechaSplash) janelas().FechaSplash();
}

void TdmTemplateConexao::DataModuleDestroy() {
    // The logout row is written only for a session that logged in (SeqSessao > 0), with a live
    // connection and the query object. A failure goes to the file, and SeqSessao is zeroed either
    // way so the row is not attempted twice.
    if (SessaoPrograma().SeqSessao > 0 && sdbConexao.Connected() && FQySistema) {
        try {
            FQySistema->SetLimpa();
            FQySistema->SetSQL(QStringLiteral(
                "UPDATE USUARIOSLOG SET USU_DTHORALOGOUT = CURRENT_TIMESTAMP WHERE USU_CODSEQ = :SEQ AND "
                "USU_EXECUTAVEL = :USU_EXECUTAVEL AND USU_CODIGO = :USU_CODIGO "));
            FQySistema->SetPar(QStringLiteral("SEQ"), SessaoPrograma().SeqSessao);
            FQySistema->SetPar(QStringLiteral("USU_EXECUTAVEL"), RetornaExecutavelSemExtensao());
            FQySistema->SetPar(QStringLiteral("USU_CODIGO"), SessaoPrograma().CodUsuario);
            FQySistema->Executa(QString(), &sdbConexao, true);
        } catch (const std::exception &e) {
            logNoArquivo(LogErro::MensagemExcecao(e));
        }
        SessaoPrograma().SeqSessao = 0;
    }
    LiberaEtapas();
    FConfigBD.reset();
    LiberaListaTabelas();
    FQySistema.reset();
    // sdbConexaux is the error log's cloned connection.
    sdbConexaux.Close();
    if (FGeraLogSQl) SqlTrace::setActive(false);
}

// ---- error logging ----

void TdmTemplateConexao::ApplicationEvents1Exception(const std::exception &e) {
    if (dynamic_cast<const EAbort *>(&e)) return;
    const QString mensagem = LogErro::MensagemExcecao(e);
    // A cancellation by the user is shown as information and is not logged.
    if (CanceladaPeloUsuario(e)) {
        prompt().information(mensagem);
        return;
    }
    prompt().error(mensagem);
    // Written to the table with the local text and detail, and also to the file when the error log
    // is on.
    GravaLogErroSistema(&e, LogErro::TextoLocal(e), LogErro::DetalheExcecao(e));
    if (FGeraLogErro) logNoArquivo(LogErro::MensagemArquivo(e));
}

void TdmTemplateConexao::GravaLogErroSistema(const std::exception *e, const QString &mensagem, const QString &detalhe) {
    // The exception's message follows a '#': mensagem "Falha" and an exception saying "x" give
    // "Falha#x", with the detail taken from the exception when none is given.
    QString msg = mensagem, det = detalhe;
    if (e && det.isEmpty()) det = LogErro::DetalheExcecao(*e);
    if (e) msg += '#' + LogErro::MensagemExcecao(*e);
    // Nothing is written while not connected, which covers every error before or during the first
    // connection.
    if (!FConectado) return;
    // A row that fails to be written goes to the error file instead; it never
    // loops back here or raises a second error box.
    if (m_gravandoLog) {
        logNoArquivo(msg);
        return;
    }
    m_gravandoLog = true;
    try {
        if (TabelaCriadaBanco(&sdbConexao, QStringLiteral("LOGERROSISTEMA"))) {
            // The auxiliary connection is cloned on first use, while its RemoteDatabase is still
            // empty, so the row is written on a connection of its own rather than on sdbConexao.
            if (sdbConexaux.RemoteDatabase.isEmpty()) ClonaConexao(sdbConexao, sdbConexaux);
            LogErro::InsereLinha(sdbConexaux, msg, det, SessaoPrograma().CodUsuario);
        }
    } catch (const std::exception &x) {
        // The file line carries both the original message and the reason the row failed, joined by
        // " # ".
        logNoArquivo(msg + QStringLiteral(" # ") + LogErro::MensagemExcecao(x));
    }
    m_gravandoLog = false;
}

void TdmTemplateConexao::logNoArquivo(const QString &mensagem) {
    // FArquivoLogErro is set only once the error log has been switched, so before that the default
    // error file is asked for on each call.
    const QString arquivo = FArquivoLogErro.isEmpty() ? LogErro::ArquivoErro() : FArquivoLogErro;
    LogErro::AnexaArquivo(arquivo, LogErro::LinhaArquivo(QDateTime::currentDateTime(), RetornaExecutavelSemExtensao(),
                                                         LogErro::Maquina(), SessaoPrograma().CodUsuario, mensagem));
}

void TdmTemplateConexao::SetFGeraLogErro(bool on) {
    if (on == FGeraLogErro) return;
    FGeraLogErro = on;
    // The path is refreshed whether the log is switched on or off.
    FArquivoLogErro = LogErro::ArquivoErro();
}

void TdmTemplateConexao::SetFGeraLogSQl(bool on) {
    if (on == FGeraLogSQl) return;
    FGeraLogSQl = on;
    // The file is chosen only while the trace is inactive, so a running trace is never moved to
    // another file.
    if (!SqlTrace::active()) SqlTrace::setFile(LogErro::ArquivoSQL());
    SqlTrace::setActive(on);
}

void TdmTemplateConexao::sdbConexaoAfterReconnect(TConexao *) {
    // With no exception, the row carries only the reconnection text.
    GravaLogErroSistema(nullptr, QString::fromUtf8(kReconectou));
}
