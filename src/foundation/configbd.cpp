/*
 * Reads and writes the database connection settings in an INI file beside the program. The file
 * holds one section per engine and a current section whose BD key names the engine in use. Execute
 * is the entry point. It reads the current engine's section and returns at once unless the mode or
 * restore flag asks for the dialog. Otherwise it fills a TDadosConfigBD, runs the installed dialog
 * callback, copies the confirmed answers back and rewrites the file. Login and password stay plain
 * in memory and pass through the cipher object only when read from or written to the file.
 */
#include "configbd.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/cifras.h"
#include "foundation/db/conexao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "rotinasprograma.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

static const QString kSecaoAtual = QStringLiteral("BANCODEDADOSATUAL");

// A variable that is set but empty yields an empty string, not the default.
static QString envOr(const char *name, const QString &def) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : def;
}

QString TConfigBDPadrao::SenhaDialogo() { return envOr("VARDO_BD_SENHA_PADRAO", QStringLiteral("quillbond")); }
QString TConfigBDPadrao::Usuario() { return envOr("VARDO_BD_USUARIO_PADRAO", QStringLiteral("SYSDBA")); }
QString TConfigBDPadrao::Senha() { return envOr("VARDO_BD_SENHA_PADRAO", QStringLiteral("quillbond")); }
QString TConfigBDPadrao::EnderecoWS() {
    return envOr("VARDO_ENDERECO_WS", QStringLiteral("http://127.0.0.1/wsdeclaracao/servico.asmx?WSDL"));
}

// The callback is a function-local static, so every TConfigBD object shares one. It is empty until
// SetDialogo installs it.
static TConfigBD::Dialogo &dialogo() {
    static TConfigBD::Dialogo d;
    return d;
}
void TConfigBD::SetDialogo(Dialogo d) { dialogo() = std::move(d); }

QString TConfigBD::CaminhoPadrao() { return AppPaths::file(QStringLiteral("VARDO.FDB")); }

TConfigBD::TConfigBD()
    : FArquivoIni(AppPaths::file(QStringLiteral("CONFIGBD.INI"))), FCriptografia(std::make_unique<TCriptografia>()) {}
TConfigBD::~TConfigBD() = default;

QString TConfigBD::cifra(const QString &plain) const { return FCriptografia->Criptografa(plain); }
// A value that can't be deciphered is warned about and read as empty.
QString TConfigBD::decifra(const QString &cipher) const { return FCriptografia->DescCriptografa(cipher); }

// When secao is the current-section name, the engine comes from its BD key, defaulting to
// "Interbase". Any other value is used directly as the section name. The callbacks fire in a fixed
// order: SQL log, error log, then additional fields. The method always returns true.
bool TConfigBD::LeConfigBDIni(const QString &secao) {
    TIniFile ini(FArquivoIni);
    FBancoDados = secao == kSecaoAtual ? ini.ReadString(kSecaoAtual, QStringLiteral("BD"), QStringLiteral("Interbase"))
                                       : secao;
    const QString s = FBancoDados;
    FHost = ini.ReadString(s, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    FCaminho = ini.ReadString(s, QStringLiteral("Caminho"));
    SetFUltRelease(ini.ReadString(s, QStringLiteral("Release"), QStringLiteral("0.0.0.0")));
    FReestruturaBD = FlagLigada(ini.ReadString(s, QStringLiteral("ReestruturaBD"), QStringLiteral("N")));
    FEnderecoWS = ini.ReadString(s, QStringLiteral("EnderecoWS"), TConfigBDPadrao::EnderecoWS());
    FCamposAdicionais = FlagLigada(ini.ReadString(s, QStringLiteral("CamposAdicionais"), QStringLiteral("N")));
    FGeraLogSQl = FlagLigada(ini.ReadString(s, QStringLiteral("GERALOGSQL"), QStringLiteral("N")));
    if (OnGeraLogSQl) OnGeraLogSQl(FGeraLogSQl);
    FGeraLogErro = FlagLigada(ini.ReadString(s, QStringLiteral("GERALOGERRO"), QStringLiteral("N")));
    if (OnGeraLogErro) OnGeraLogErro(FGeraLogErro);
    if (OnCamposAdicionais) OnCamposAdicionais(FCamposAdicionais);
    FPopulaSistema = FlagLigada(ini.ReadString(s, QStringLiteral("PopulaSistema"), QStringLiteral("N")));
    // A missing key stands for the built-in login (kept here in plain form).
    const bool temUser = ini.ValueExists(s, QStringLiteral("User"));
    const bool temSenha = ini.ValueExists(s, QStringLiteral("PassWord"));
    const QString user = ini.ReadString(s, QStringLiteral("User"));
    const QString senha = ini.ReadString(s, QStringLiteral("PassWord"));
    FParametros = ini.ReadString(s, QStringLiteral("PARAMETROS"));
    // There are three cases. With no User line the built-in login is used. A line "User=" with no
    // value gives an empty login and is not deciphered. Any other value is deciphered. Password
    // follows the same rule.
    FUser = !temUser ? TConfigBDPadrao::Usuario() : user.isEmpty() ? QString() : decifra(user);
    FPassWord = !temSenha ? TConfigBDPadrao::Senha() : senha.isEmpty() ? QString() : decifra(senha);
    return true;
}

// Writes are deferred until UpdateFile, so the whole file is written once, with owner-only
// permissions. The current section points at FBancoDados, and that engine's section repeats its
// own name under BD. A failed write shows a warning and returns false.
bool TConfigBD::GravarConfigBDIni() {
    TIniFile ini(FArquivoIni);
    ini.setDeferWrites(true);
    ini.setFileMode(0600);
    const QString s = FBancoDados;
    ini.WriteString(kSecaoAtual, QStringLiteral("BD"), s);
    ini.WriteString(s, QStringLiteral("BD"), s);
    ini.WriteString(s, QStringLiteral("Host"), FHost);
    ini.WriteString(s, QStringLiteral("Caminho"), FCaminho);
    ini.WriteString(s, QStringLiteral("Release"), FUltRelease);
    // "N" is stored whatever FReestruturaBD holds.
    ini.WriteString(s, QStringLiteral("ReestruturaBD"), QStringLiteral("N"));
    ini.WriteString(s, QStringLiteral("User"), FUser.isEmpty() ? QString() : cifra(FUser));
    ini.WriteString(s, QStringLiteral("Password"), FPassWord.isEmpty() ? QString() : cifra(FPassWord));
    ini.WriteString(s, QStringLiteral("PARAMETROS"), FParametros);
    if (!ini.UpdateFile()) {
        prompt().warning(QStringLiteral("Erro ao gravar arquivo configuração da base!\r\n") + FArquivoIni);
        return false;
    }
    return true;
}

void TConfigBD::GravaUltRelease() {
    // The current program version becomes the last release, and the whole section is rewritten
    // with it.
    SetFUltRelease(PegaVersao(0));
    GravarConfigBDIni();
}

bool TConfigBD::ArquivoUtilizavel() const {
    if (!QFile::exists(FArquivoIni)) return false;
    const TIniFile ini(FArquivoIni);
    if (!ini.ValueExists(kSecaoAtual, QStringLiteral("BD"))) return false;
    const QString banco = ini.ReadString(kSecaoAtual, QStringLiteral("BD")).trimmed();
    // The loop assumes the engine ordinals from BD_Interbase to BD_PostgreSQL are contiguous. The
    // stored name is trimmed and compared without regard to case.
    for (int i = BD_Interbase; i <= BD_PostgreSQL; ++i)
        if (banco.compare(GetDescBancoDados(i), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// With an unusable file it returns Trocar false and empty fields. Otherwise it reads the named
// section, which overwrites this object's fields (FBancoDados included) and fires the log
// callbacks, then copies the values out.
TValoresBanco TConfigBD::cbBancoDadosChange(const QString &banco) {
    TValoresBanco v;
    if (!ArquivoUtilizavel()) return v;
    LeConfigBDIni(banco);
    v.Trocar = true;
    v.Host = FHost;
    v.Caminho = FCaminho;
    v.Usuario = FUser;
    v.Senha = FPassWord;
    v.Parametros = FParametros;
    return v;
}

bool TConfigBD::Execute() {
    // A file without a usable current engine (empty, damaged, another
    // program's) counts as a first start; its content is left as it is.
    const bool existe = ArquivoUtilizavel();
    if (existe) LeConfigBDIni(kSecaoAtual);
    // A usable file in normal mode outside restore needs no dialog.
    if (existe && FModoConfigBD != 2 && !FModoRestauracao) return true;

    TDadosConfigBD d;
    d.FPermissaoConfigBD = FModoConfigBD;
    d.ModoRestauracao = FModoRestauracao;
    // In mode 2, the saved error text is shown unless the first argument is CONFIGBD in any letter
    // case. Without a file, mode 2 still opens the error page, but with an empty memo.
    if (existe && FModoConfigBD == 2 && FPrimeiroArgumento.toUpper() != QLatin1String("CONFIGBD")) {
        d.PaginaErro = true;
        d.MemoErro = FMensagemErro;
    } else {
        d.PaginaErro = FModoConfigBD == 2;
    }
    for (int i = BD_Interbase; i <= BD_PostgreSQL; ++i) d.Bancos << GetDescBancoDados(i);
    d.IndiceBanco = 0;
    if (existe) {
        d.Host = FHost;
        d.Caminho = FCaminho;
        d.Usuario = FUser;
        d.Senha = FPassWord;
        d.Parametros = FParametros;
        // A name accepted by ArquivoUtilizavel only when case is ignored is not found here, so the
        // index stays 0.
        const int i = d.Bancos.indexOf(FBancoDados);  // exact, case-sensitive
        if (i >= 0) d.IndiceBanco = i;
    } else {
        // A new installation: the embedded database beside the program.
        d.IndiceBanco = BD_FireBird;
        d.Host.clear();
        d.Caminho = CaminhoPadrao();
        d.Usuario = QStringLiteral("SYSDBA");
        d.Senha = TConfigBDPadrao::SenhaDialogo();
    }

    // With no dialog installed, the call counts as cancelled and no restore is chosen.
    const bool confirmado = dialogo() ? dialogo()(*this, d) : false;
    FRestauracaoEscolhida = confirmado && d.RestauracaoEscolhida;
    if (!confirmado) return false;
    // value() returns an empty string for an out-of-range index.
    FBancoDados = d.Bancos.value(d.IndiceBanco);
    FHost = d.Host;
    FCaminho = d.Caminho;
    FUser = d.Usuario;
    FPassWord = d.Senha;
    FReestruturaBD = d.VerificarBD;
    // One INI line holds one parameter line: the first line of the memo, so
    // that further lines can't become keys of the section.
    FParametros = d.Parametros.section(QRegularExpression(QStringLiteral("\r\n|\r|\n")), 0, 0);
    return GravarConfigBDIni();
}
