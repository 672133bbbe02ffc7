/*
 * Program-wide helper routines: command-line checks, version text from the build's VARDO_VERSION,
 * path and file utilities, a blocking process runner, network identity, starting a mail client,
 * server time and currency correction queries, and the log of texts cut to a column's size. State
 * is shared through a few module globals: the mail program set by SetProgramaEmail, the dictionary
 * registered by RegistraDicionarioRotinas, an optional IP source from SetFonteIP, and
 * LogTamanhoRegistrado. The size log hook is installed into the dictionary class once, by
 * whichever of RegistraDicionarioRotinas or DelimitaTamanhoString runs first.
 */
#include "rotinasprograma.h"
#include "foundation/support/apppaths.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/textcodec.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>

#ifndef VARDO_VERSION
// Used when the build defines no VARDO_VERSION; it has four parts, so PegaVersao still returns it
// instead of "Não disponível".
#define VARDO_VERSION "0.0.0.0"
#endif

// Set by RegistraLogTamanho and never cleared here, so callers can tell that at least one text was
// logged as too long.
bool LogTamanhoRegistrado = false;

namespace {
const char kNaoDisponivel[] = "Não disponível";
const char kErroEmail[] = "Erro ao tentar iniciar o aplicativo de e-mail!";
const char kErroEmailAberto[] =
    "Erro ao tentar iniciar o aplicativo de e-mail!\rSe o seu aplicativo de e-mail estiver aberto, feche-o e tente novamente.";
const char kSemMoedaCorrecao[] =
    "Necessário informar a Moeda no menu Apoio - Parâmetros.\r\nPara poder fazer o cálculo do valor da Correção!";

// Empty means SendEMail runs xdg-email.
QString g_programaEmail;
// Null until RegistraDicionarioRotinas runs; DelimitaTamanhoString then returns the text
// unchanged.
const TDicionarioClass *g_dicionario = nullptr;

// Both entry points call this, so the hook is in place whether or not a dictionary was registered
// first; the static flag keeps it to one install.
void instalaLogTamanho() {
    static bool feito = false;
    if (feito) return;
    feito = true;
    TDicionarioClass::SetRegistraLogTamanho(&RegistraLogTamanho);
}
}

// ---- program ----

bool VerificaParametro(const QStringList &argumentos, const QString &parametro) {
    // Matches a whole argument exactly and case-sensitively: "/x" matches neither "/X" nor "/xyz".
    return argumentos.contains(parametro, Qt::CaseSensitive);
}

bool VerificaParametro(const QString &parametro) {
    return VerificaParametro(QCoreApplication::arguments(), parametro);
}

QString PegaVersao(int tipo, const QString &arquivo) {
    // For a named file, a version is given only when it is the running executable; canonical paths
    // are compared, and a file that does not exist has an empty canonical path, so it gets "Não
    // disponível".
    if (!arquivo.isEmpty()) {
        const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
        if (exe.isEmpty() || QFileInfo(arquivo).canonicalFilePath() != QFileInfo(exe).canonicalFilePath())
            return QString::fromUtf8(kNaoDisponivel);
    }
    const QStringList n = QStringLiteral(VARDO_VERSION).split('.');
    if (n.size() != 4) return QString::fromUtf8(kNaoDisponivel);
    return n.mid(0, tipo == 0 ? 4 : tipo == 3 ? 3 : 2).join('.');
}

QString ExecutavelSemExtensao(const QString &caminho) {
    QString nome = caminho;
    // The later of either separator, so Windows and Unix paths both work; with none, barra is -1
    // and mid(0) keeps the whole name.
    const int barra = int(std::max(nome.lastIndexOf('/'), nome.lastIndexOf('\\')));
    nome = nome.mid(barra + 1);
    // The first ".EXE" in any case ends the name: "Prog.exe" gives "Prog".
    const int exe = int(nome.toUpper().indexOf(QLatin1String(".EXE")));
    return exe >= 0 ? nome.left(exe) : nome;
}

QString RetornaExecutavelSemExtensao() {
    if (!QCoreApplication::instance()) return AppPaths::executableName();
    return ExecutavelSemExtensao(QCoreApplication::applicationFilePath());
}

QString DiretorioSemBarra(const QString &caminho) {
    // Empty and one-character paths such as "/" are returned as they are.
    if (caminho.size() <= 1) return caminho;
    const QChar ult = caminho.back();
    if (ult != '/' && ult != '\\') return caminho;
    // "C:\" keeps its separator, while "C:\dados\" becomes "C:\dados".
    if (caminho.size() == 3 && caminho[1] == ':') return caminho;   // a drive root
    return caminho.left(caminho.size() - 1);
}

QString GetPathApplicacaoSemBarra() { return DiretorioSemBarra(AppPaths::base()); }

void ZapFiles(const QString &caminhoComMascara) {
    // The file name part is a wildcard mask matched inside its directory; hidden and system files
    // go too, and a removal that fails is passed over.
    const QFileInfo fi(caminhoComMascara);
    QDir dir = fi.dir();
    for (const QString &nome : dir.entryList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(nome));
}

int ContarArquivos(const QString &pasta, const QString &mascara) {
    // Directories count as well as files; "." and ".." do not.
    return int(QDir(pasta).entryList({mascara}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

int ExecutaEAguarda(const QString &programa, const QStringList &argumentos) {
    QProcess p;
    // The child writes to this process's own output channels. The waits have no time limit; -1
    // means it did not start or did not exit normally.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programa, argumentos);
    if (!p.waitForStarted(-1)) return -1;
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

// ---- machine ----

bool NetConnected() {
    // True when any interface other than loopback is both up and running.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

// A function-local static exists at its first use, whatever the order of static initialisation.
static std::function<QString()> &fonteIP() {
    static std::function<QString()> f;
    return f;
}
void SetFonteIP(std::function<QString()> fonte) { fonteIP() = std::move(fonte); }

QString GetIP() {
    // A source set by SetFonteIP replaces the lookup entirely.
    if (fonteIP()) return fonteIP()();
    if (!NetConnected()) return QString();
    // First the first IPv4 address the host name resolves to, else the first non-loopback IPv4 on
    // any interface; empty when neither exists.
    for (const QHostAddress &a : QHostInfo::fromName(QHostInfo::localHostName()).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    return QString();
}

// Cut to 255 characters.
QString GetHostNome() { return QHostInfo::localHostName().left(255); }

// ---- mail ----

void SetProgramaEmail(const QString &programa) { g_programaEmail = programa; }

int SendEMail(const QString &endereco, const QString &assunto, const QStringList &valores) {
    // Reads "name=value" entries with a case-insensitive name; the first match wins, and the value
    // may itself contain '='.
    auto valor = [&](const QString &nome) {
        for (const QString &l : valores) {
            const int eq = int(l.indexOf('='));
            if (eq >= 0 && l.left(eq).compare(nome, Qt::CaseInsensitive) == 0) return l.mid(eq + 1);
        }
        return QString();
    };
    // An address that starts with '-' would be read by the mail client as an option.
    const QString para = endereco.trimmed();
    if (para.isEmpty() || para.startsWith('-')) {
        prompt().error(QString::fromUtf8(kErroEmail));
        return -1;
    }
    QStringList args{QStringLiteral("--utf8")};
    if (!assunto.isEmpty()) args << QStringLiteral("--subject") << assunto;
    const QString corpo = valor(QStringLiteral("Body"));
    if (!corpo.isEmpty()) args << QStringLiteral("--body") << corpo;
    // Attachments are read as attachment0, attachment1 and so on, stopping at the first missing or
    // empty one, so a gap ends the list.
    for (int i = 0;; ++i) {
        const QString anexo = valor(QStringLiteral("attachment%1").arg(i));
        if (anexo.isEmpty()) break;
        args << QStringLiteral("--attach") << QFileInfo(anexo).absoluteFilePath();
    }
    // The address goes last, after every option.
    args << para;
    const QString programa = g_programaEmail.isEmpty() ? QStringLiteral("xdg-email") : g_programaEmail;
    // Not waited for: xdg-email may run the client itself until its window is
    // closed. No parent, so closing the program leaves an open mail window
    // alone; the list keeps it reachable until it ends.
    static auto *abertos = new QList<QProcess *>;
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    // When the mail program ends, it leaves the list and is freed later; a crash or non-zero exit
    // is reported, and code 4 gets the message suggesting to close an open client.
    QObject::connect(p, &QProcess::finished, p, [p](int codigo, QProcess::ExitStatus status) {
        abertos->removeOne(p);
        p->deleteLater();
        // xdg-email: 2 a file that does not exist, 3 no mail client, 4 the client failed.
        if (status != QProcess::NormalExit || codigo != 0)
            prompt().error(QString::fromUtf8(status == QProcess::NormalExit && codigo == 4 ? kErroEmailAberto : kErroEmail));
    });
    p->start(programa, args);
    // A program that never starts is deleted here and never joins the list.
    if (!p->waitForStarted(-1)) {
        delete p;
        prompt().error(QString::fromUtf8(kErroEmail));
        return -1;
    }
    abertos->append(p);
    // 0 only means the program started; its outcome is reported later by the finished handler.
    return 0;
}

// ---- database ----

QDateTime DataHoraServidor(TConexao *db) {
    // No connection, an engine not listed, no row, an invalid value or any std::exception all fall
    // back to the local clock.
    try {
        TConexao *c = db ? db : GetDatabase();
        if (!c || !c->Connected()) return QDateTime::currentDateTime();
        QString sql;
        switch (c->ServerType) {
        // Firebird needs a FROM clause for the select.
        case BD_FireBird: sql = QStringLiteral("select current_timestamp from empresa"); break;
        case BD_MySql:
        case BD_PostgreSQL: sql = QStringLiteral("select current_timestamp"); break;
        default: return QDateTime::currentDateTime();
        }
        auto q = CriaQuery(c);
        q->SQL << sql;
        q->Open();
        if (q->Eof() && c->ServerType == BD_FireBird) {
            // EMPRESA holds its one row once the exchange wrote it; until then ask the engine directly.
            q->Close();
            q->SetText(QStringLiteral("select current_timestamp from rdb$database"));
            q->Open();
        }
        if (q->Eof()) return QDateTime::currentDateTime();
        const QDateTime r = q->Field(0).toDateTime();
        return r.isValid() ? r : QDateTime::currentDateTime();
    } catch (const std::exception &) {
        return QDateTime::currentDateTime();
    }
}

double ValorIndice(const QString &moeda, const QDate &data, TConexao *db) {
    // The latest rate of the currency on or before data; 0.0 when there is none.
    auto q = CriaQuery(db);
    q->SQL << QStringLiteral("SELECT MOV_VLRALIQUOTA FROM MOVINDICES")
           << QStringLiteral("WHERE MOD_CODIGO = :MOD_CODIGO AND")
           << QStringLiteral("MOV_DATA <= :MOV_DATA")
           << QStringLiteral("ORDER BY MOV_DATA DESC");
    q->ParamByName(QStringLiteral("MOD_CODIGO"), moeda);
    q->ParamByName(QStringLiteral("MOV_DATA"), data);
    q->Open();
    return q->Eof() ? 0.0 : q->AsFloat(QStringLiteral("MOV_VLRALIQUOTA"));
}

double BuscaValorCorrecao(const QString &moeda, TConexao *db, double valor, const QDate &dataAtual,
                          const QDate &vencimento) {
    QString correcao;
    {
        auto q = CriaQuery(db);
        // A currency found in MOEDA is its own correction currency; otherwise PARAMETRO's
        // correction currency is read. The alias gives both queries the same column name.
        q->SQL << QStringLiteral("SELECT MOD_CODIGO AS MOD_CODCORRECAO FROM MOEDA")
               << QStringLiteral("WHERE MOD_CODIGO = :MOD_CODIGO");
        q->ParamByName(QStringLiteral("MOD_CODIGO"), moeda);
        q->Open();
        if (q->Eof()) {
            q->Close();
            q->ClearParams();
            q->SetText(QStringLiteral("SELECT MOD_CODCORRECAO FROM PARAMETRO"));
            q->Open();
        }
        if (!q->Eof()) correcao = q->AsString(QStringLiteral("MOD_CODCORRECAO")).trimmed();
    }
    // Without a correction currency the user is told and the operation is aborted.
    if (correcao.isEmpty()) {
        prompt().information(QString::fromUtf8(kSemMoedaCorrecao));
        Abort();
    }
    const double agora = ValorIndice(correcao, dataAtual, db);
    const double devido = ValorIndice(correcao, vencimento, db);
    if (agora <= 0 || devido <= 0) return 0;
    // The value scaled by the index now over the index at the due date, less the value, to two
    // decimals: 100 with indices 1.10 and 1.00 gives 10.00. A missing index or a negative result
    // gives 0.
    const double r = Round_(2, agora * valor / devido - valor);
    return r < 0 ? 0 : r;
}

// ---- column sizes and their log ----

void RegistraDicionarioRotinas(const TDicionarioClass *dicionario) {
    g_dicionario = dicionario;
    instalaLogTamanho();
}

QString DelimitaTamanhoString(bool log, const QString &tabela, const QString &campo, const QString &texto) {
    instalaLogTamanho();
    if (!g_dicionario) return texto;
    return g_dicionario->DelimitaTamanho(log, tabela, campo, texto);
}

// LOG/LOGERROS.TXT under the application base directory.
QString ArquivoLogErros() { return QDir(AppPaths::base()).filePath(QStringLiteral("LOG/LOGERROS.TXT")); }

void AnexaLogErros(const QString &linha) {
    const QString caminho = ArquivoLogErros();
    // Creates the LOG directory when it is missing.
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    // It quotes the data of imported files: the owner's alone, as the error log.
    if (!AppPaths::openPrivate(f, QIODevice::WriteOnly | QIODevice::Append))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho, f.errorString()));
    // Appended in Windows-1252 with CRLF; a short write raises an Exception naming the file.
    const QByteArray b = toWin1252(linha) + "\r\n";
    if (f.write(b) != b.size())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(caminho, f.errorString()));
}

void RegistraLogTamanho(const QString &tabela, const QString &campo) {
    // One line per overflow: the current date and time, the table and the field.
    AnexaLogErros(Formats::DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral(" Tabela [") + tabela
                  + QStringLiteral("] Campo \"") + campo
                  + QString::fromUtf8("\": texto informado é maior que o tamanho do campo"));
    LogTamanhoRegistrado = true;
}
