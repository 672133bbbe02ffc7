#include "conexao.h"
#include "motorfirebird.h"
#include "query.h"
#include "dialeto.h"
#include "vigiaresposta.h"
#include "esperatrava.h"
#include "foundation/support/excecao.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/segredos.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <utility>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <ibase.h>
#include <libpq-fe.h>
#include <dlfcn.h>
#include <QSqlDriver>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>

static const char *const kEngineNames[] = {"Interbase", "MySql", "Oracle", "SqlServer", "FireBird", "PostgreSQL"};

QString GetDescBancoDados(int engine) {
    if (engine < 0 || engine > 5) return QString();
    return QString::fromLatin1(kEngineNames[engine]);
}

const char *const MsgGravacaoIncerta = "O servidor do banco de dados parou de responder enquanto confirmava a gravação. "
                                       "Ela pode ter sido registrada: confira o registro antes de digitá-lo novamente.";
const char *const MsgEmUsoPorOutroUsuario = "Registro em uso por outro usuário. Aguarde alguns instantes e tente novamente.";

static TConexao *g_main = nullptr;
TConexao *GetDatabase() { return g_main; }
void SetMainDatabase(TConexao *db) { g_main = db; }

namespace {
// Every connection of the process, so ComTransacaoAberta can look at them all.
struct Registro {
    QMutex mutex;
    QList<TConexao *> conexoes;
    QString usuarioPrograma;
};
Registro &registro() {
    static Registro *r = new Registro;   // never destroyed: connections may outlive static objects
    return *r;
}
std::atomic<quint64> g_sessoes{0};
} // namespace

TConexao::TConexao(const QString &name, QObject *parent)
    : QObject(parent), Name(name),
      m_qtName(name + '_' + QUuid::createUuid().toString(QUuid::WithoutBraces)), m_sessao(++g_sessoes) {
    QMutexLocker l(&registro().mutex);
    registro().conexoes.append(this);
}

TConexao::~TConexao() {
    {
        QMutexLocker l(&registro().mutex);
        registro().conexoes.removeOne(this);
    }
    Close();
    if (QSqlDatabase::contains(m_qtName)) QSqlDatabase::removeDatabase(m_qtName);
}

static QString paramValue(const QStringList &params, const QString &key) {
    for (const QString &p : params) {
        const int eq = p.indexOf('=');
        if (eq > 0 && p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return p.mid(eq + 1);
    }
    return QString();
}

// Keys of Params that the connection itself uses; the rest are the extra
// connection parameter the user configured.
static bool parametroProprio(const QString &chave) {
    for (const char *k : {"USER NAME", "PASSWORD", "SQL DIALECT", "MAX CURSORS", "DRIVER"})
        if (chave.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// What each Qt driver takes as a connect option, in the spelling it expects.
// Host, database, login and anything that reads local files on the server's
// behalf stay out: those come from the configuration's own fields.
static QStringList opcoesAceitas(TBDSuportados motor) {
    switch (motor) {
    case BD_FireBird:
    case BD_Interbase:
        return {QStringLiteral("ISC_DPB_SQL_ROLE_NAME"), QStringLiteral("keepalives_idle"),
                QStringLiteral("keepalives_interval"), QStringLiteral("keepalives_count"),
                QStringLiteral("tcp_user_timeout"), QStringLiteral("vigia_espera_ms"),
                QStringLiteral("vigia_sonda_ms"), QStringLiteral("vigia_faltas"), QString::fromLatin1(ChaveEsperaTrava)};
    case BD_PostgreSQL:
        return {QStringLiteral("sslmode"), QStringLiteral("sslcert"), QStringLiteral("sslkey"),
                QStringLiteral("sslrootcert"), QStringLiteral("sslcrl"), QStringLiteral("connect_timeout"),
                QStringLiteral("application_name"), QStringLiteral("keepalives"), QStringLiteral("keepalives_idle"),
                QStringLiteral("keepalives_interval"), QStringLiteral("keepalives_count"),
                QStringLiteral("target_session_attrs"), QStringLiteral("gssencmode"), QStringLiteral("krbsrvname"),
                QStringLiteral("channel_binding"), QStringLiteral("tcp_user_timeout"),
                QStringLiteral("vigia_espera_ms"), QStringLiteral("vigia_sonda_ms"), QStringLiteral("vigia_faltas"),
                QString::fromLatin1(ChaveEsperaTrava)};
    case BD_MySql:
        return {QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT"), QStringLiteral("MYSQL_OPT_READ_TIMEOUT"),
                QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT"), QStringLiteral("MYSQL_OPT_RECONNECT"),
                QStringLiteral("MYSQL_OPT_SSL_MODE"), QStringLiteral("MYSQL_OPT_SSL_KEY"),
                QStringLiteral("MYSQL_OPT_SSL_CERT"), QStringLiteral("MYSQL_OPT_SSL_CA"),
                QStringLiteral("MYSQL_OPT_SSL_CAPATH"), QStringLiteral("MYSQL_OPT_SSL_CIPHER"),
                QStringLiteral("MYSQL_OPT_SSL_CRL"), QStringLiteral("MYSQL_OPT_SSL_CRLPATH"),
                QStringLiteral("CLIENT_COMPRESS"), QStringLiteral("CLIENT_SSL"), QStringLiteral("UNIX_SOCKET")};
    case BD_SqlServer:
        return {QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT"), QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"),
                QStringLiteral("SQL_ATTR_PACKET_SIZE")};
    case BD_Oracle:
        return {QStringLiteral("OCI_ATTR_PREFETCH_ROWS"), QStringLiteral("OCI_ATTR_PREFETCH_MEMORY")};
    }
    return {};
}

QString TConexao::OpcoesConexao() const {
    const QStringList aceitas = opcoesAceitas(ServerType);
    QStringList opcoes;
    for (const QString &linha : Params) {
        // One line may carry several options separated by ";".
        for (const QString &parte : linha.split(u';', Qt::SkipEmptyParts)) {
            const QString p = parte.trimmed();
            if (p.isEmpty()) continue;
            const int eq = p.indexOf(u'=');
            const QString chave = (eq > 0 ? p.left(eq) : p).trimmed();
            if (parametroProprio(chave)) continue;
            const QString valor = eq > 0 ? p.mid(eq + 1).trimmed() : QString();
            const auto it = std::find_if(aceitas.cbegin(), aceitas.cend(), [&](const QString &a) {
                return a.compare(chave, Qt::CaseInsensitive) == 0;
            });
            if (it == aceitas.cend() || eq <= 0 || valor.isEmpty() || valor.contains(QRegularExpression(QStringLiteral("\\s"))))
                throw EDatabaseError(QStringLiteral("O parâmetro de conexão \"%1\" não é aceito pelo banco de dados %2.\r\n"
                                                    "Parâmetros aceitos (NOME=valor): %3")
                                         .arg(p, GetDescBancoDados(ServerType),
                                              aceitas.isEmpty() ? QStringLiteral("nenhum") : aceitas.join(QStringLiteral(", "))));
            opcoes << *it + u'=' + valor;
        }
    }
    return opcoes.join(u';');
}

// A dead link (a cable pulled, a router that lost the connection) never
// closes it: without keepalives a statement waits on it for as long as the
// network keeps it half-open. Connections to a server notice one within
// about half a minute (idle, then the probes; a write unacknowledged that
// long), then fail as a lost connection does and are opened again. Each is
// a setting: the extra parameter's own value wins. Firebird's driver takes
// none of them: there each is set as the socket option beside it.
static const struct {
    QLatin1StringView chave, padrao;
    int nivel, opcao;
} kVigia[] = {{QLatin1StringView("keepalives"), QLatin1StringView("1"), SOL_SOCKET, SO_KEEPALIVE},
              {QLatin1StringView("keepalives_idle"), QLatin1StringView("10"), IPPROTO_TCP, TCP_KEEPIDLE},
              {QLatin1StringView("keepalives_interval"), QLatin1StringView("5"), IPPROTO_TCP, TCP_KEEPINTVL},
              {QLatin1StringView("keepalives_count"), QLatin1StringView("3"), IPPROTO_TCP, TCP_KEEPCNT},
              {QLatin1StringView("tcp_user_timeout"), QLatin1StringView("30000"), IPPROTO_TCP, TCP_USER_TIMEOUT}};

// A stopped server (frozen, its kernel still acknowledging) is no dead
// link: the keepalives are answered and a call waits on it for ever. A call
// that waited vigia_espera_ms has the server asked for a hello on a fresh
// connection, each probe given vigia_sonda_ms; vigia_faltas silent ones in
// a row end the call. 3 s + 2 x 2 s frees the window's thread within about
// 8 s of a stopped server (plus the watcher's 0.1 s tick), while a statement
// merely slow on a live server is never cut; two probes leave room for a SYN
// lost on a poor link, as the kernel resends it after 1 s. The program's
// own settings: kept from the driver.
static const struct {
    QLatin1StringView chave, padrao;
} kVigiaResposta[] = {{QLatin1StringView("vigia_espera_ms"), QLatin1StringView("3000")},
                      {QLatin1StringView("vigia_sonda_ms"), QLatin1StringView("2000")},
                      {QLatin1StringView("vigia_faltas"), QLatin1StringView("2")}};

// An open's bound, in seconds. libpq waits for a stopped server's hello
// without bound otherwise; libfbclient waits three minutes for its hello
// and for ever once it came (a listener that answers while the service
// behind it hangs), and takes no such setting from the driver: the watch
// keeps it.
static const QLatin1StringView kLimiteConexao("connect_timeout=10");
static QLatin1StringView chaveLimiteConexao() { return kLimiteConexao.sliced(0, kLimiteConexao.indexOf(u'=')); }

static bool ehFirebird(TBDSuportados motor) { return motor == BD_FireBird || motor == BD_Interbase; }

static bool chaveDada(const QStringList &l, QLatin1StringView chave) {
    return std::any_of(l.cbegin(), l.cend(), [&](const QString &o) { return o.section(u'=', 0, 0) == chave; });
}

static QString comVigiaDeRede(TBDSuportados motor, const QString &opcoes) {
    if (motor != BD_PostgreSQL && !ehFirebird(motor)) return opcoes;
    QStringList l = opcoes.split(u';', Qt::SkipEmptyParts);
    for (const auto &v : kVigia)
        if (!chaveDada(l, v.chave)) l << v.chave + u'=' + v.padrao;
    for (const auto &v : kVigiaResposta)
        if (!chaveDada(l, v.chave)) l << v.chave + u'=' + v.padrao;
    if (!chaveDada(l, chaveLimiteConexao())) l << kLimiteConexao;
    return l.join(u';');
}

static bool opcaoDeResposta(const QString &opcao) {
    const QString chave = opcao.section(u'=', 0, 0);
    return std::any_of(std::begin(kVigiaResposta), std::end(kVigiaResposta), [&](const auto &v) { return v.chave == chave; });
}

// Zero or not a number: the default.
static TTemposResposta temposResposta(const QString &opcoes) {
    TTemposResposta t;
    for (const QString &o : opcoes.split(u';', Qt::SkipEmptyParts)) {
        const QString chave = o.section(u'=', 0, 0);
        const int v = o.section(u'=', 1).toInt();
        if (v <= 0) continue;
        if (chave == kVigiaResposta[0].chave) t.esperaMs = v;
        else if (chave == kVigiaResposta[1].chave) t.sondaMs = v;
        else if (chave == kVigiaResposta[2].chave) t.faltas = v;
    }
    return t;
}

// Zero or not a number: the default.
static int limiteConexaoMs(const QString &opcoes) {
    int s = kLimiteConexao.sliced(kLimiteConexao.indexOf(u'=') + 1).toInt();
    for (const QString &o : opcoes.split(u';', Qt::SkipEmptyParts))
        if (o.section(u'=', 0, 0).trimmed() == chaveLimiteConexao() && o.section(u'=', 1).toInt() > 0)
            s = o.section(u'=', 1).toInt();
    return s * 1000;
}

// The server keeps a session whose program lost its link (and the locks of
// its transaction) until its own keepalives, two hours by default, notice:
// the session asks it for the times this side uses. Settings any user may
// set; a link by socket file ignores them.
static void vigiaLadoServidor(const QSqlDatabase &d, const QString &opcoes) {
    const QStringList l = opcoes.split(u';', Qt::SkipEmptyParts);
    const auto valor = [&l](QLatin1StringView chave) {
        for (const QString &o : l)
            if (o.section(u'=', 0, 0).trimmed() == chave) return o.section(u'=', 1).trimmed();
        return QString();
    };
    if (valor(QLatin1StringView("keepalives")) == QLatin1String("0")) return;
    static const std::pair<QLatin1StringView, QLatin1StringView> nomes[] = {
        {QLatin1StringView("keepalives_idle"), QLatin1StringView("tcp_keepalives_idle")},
        {QLatin1StringView("keepalives_interval"), QLatin1StringView("tcp_keepalives_interval")},
        {QLatin1StringView("keepalives_count"), QLatin1StringView("tcp_keepalives_count")},
        {QLatin1StringView("tcp_user_timeout"), QLatin1StringView("tcp_user_timeout")}};
    QSqlQuery q(d);
    for (const auto &[cliente, servidor] : nomes) {
        bool numero = false;
        const int v = valor(cliente).toInt(&numero);
        if (!numero || v <= 0 || !q.prepare(QStringLiteral("SELECT set_config(?, ?, false)"))) continue;
        q.addBindValue(QString(servidor));
        q.addBindValue(QString::number(v));
        q.exec();
    }
}

namespace {
QMutex g_travaProprios;
QSet<qint64> g_processosProprios;
}

// Read from the client library, without a statement.
static qint64 processoNoServidor(const QSqlDatabase &d) {
    void *pq = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    if (!pq) return 0;
    qint64 r = 0;
    using TPid = int (*)(const void *);
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    if (const auto pid = reinterpret_cast<TPid>(::dlsym(pq, "PQbackendPID"));
        pid && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        if (const void *c = *static_cast<void *const *>(h.constData())) r = pid(c);
    ::dlclose(pq);
    return r;
}

QSet<qint64> TConexao::ProcessosProprios() {
    QMutexLocker l(&g_travaProprios);
    return g_processosProprios;
}

static bool opcaoDeVigia(const QString &opcao) {
    const QString chave = opcao.section(u'=', 0, 0);
    return std::any_of(std::begin(kVigia), std::end(kVigia), [&](const auto &v) { return v.chave == chave; });
}

namespace {
// The sockets of the process now, by descriptor and inode: a descriptor
// closed and taken again by another socket meanwhile counts as new.
using TSockets = std::set<std::pair<int, ino_t>>;
// The watch's own probes to the same server are not the open's.
TSockets socketsDoProcesso() {
    TSockets r;
    const auto semVigia = TravaSocketsDaVigia();
    DIR *d = ::opendir("/proc/self/fd");
    if (!d) return r;
    // By the links' names ("socket:[inode]"): a descriptor another thread
    // closes meanwhile is never touched.
    while (const dirent *e = ::readdir(d)) {
        const int fd = std::atoi(e->d_name);
        char alvo[64] = {};
        const std::string caminho = std::string("/proc/self/fd/") + e->d_name;
        unsigned long long inode = 0;
        if (fd > 2 && ::readlink(caminho.c_str(), alvo, sizeof alvo - 1) > 0 &&
            std::sscanf(alvo, "socket:[%llu]", &inode) == 1 && !SocketDaVigia(ino_t(inode)))
            r.emplace(fd, ino_t(inode));
    }
    ::closedir(d);
    return r;
}

int portaDoSocket(const sockaddr_storage &a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return -1;
}
} // namespace

// "host/3051" or "host/servico"; none is Firebird's own 3050.
static int portaFirebird(const QString &porta) {
    if (porta.isEmpty()) return 3050;
    bool numero = false;
    const int p = porta.toInt(&numero);
    if (numero) return p;
    const servent *s = ::getservbyname(porta.toLocal8Bit().constData(), "tcp");
    return s ? ntohs(uint16_t(s->s_port)) : -1;
}

// The socket an open made: the one that appeared since the listing before
// it, connected to the server's port (an event channel to another port
// keeps its own).
static int socketNovo(const TSockets &antes, int porta) {
    for (const auto &s : socketsDoProcesso()) {
        if (antes.count(s)) continue;
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        if (::getpeername(s.first, reinterpret_cast<sockaddr *>(&a), &n) == 0 && portaDoSocket(a) == porta) return s.first;
    }
    return -1;
}

// QIBASE passes no socket options, and libfbclient turns keepalives on with
// the kernel's times (the first probe after two hours) and has no setting
// of its own for them: its ConnectionTimeout bounds the connect only, and
// DummyPacketInterval is the server's watch over its clients. So the times
// go straight onto the client's socket, the one the open made.
static void vigiaSocketFirebird(int socket, const QString &opcoes) {
    if (socket < 0) return;
    for (const QString &o : opcoes.split(u';', Qt::SkipEmptyParts))
        for (const auto &v : kVigia) {
            // Zero or not a number: the kernel's own, as libpq takes it.
            const int valor = o.section(u'=', 1).toInt();
            if (o.section(u'=', 0, 0) == v.chave && valor > 0) ::setsockopt(socket, v.nivel, v.opcao, &valor, sizeof valor);
        }
}

QString TConexao::UserName() const { return paramValue(Params, QStringLiteral("USER NAME")); }
QString TConexao::Password() const { return paramValue(Params, QStringLiteral("PASSWORD")); }

// "host:path" -> host; a drive-less local path has no host. A Windows drive
// letter ("C:\...") is not a host either.
QString TConexao::Host() const {
    const int c = RemoteDatabase.indexOf(':');
    if (c <= 0) return QString();
    if (c == 1 && RemoteDatabase.size() > 2 && (RemoteDatabase[2] == '\\' || RemoteDatabase[2] == '/')) return QString();
    return RemoteDatabase.left(c);
}

THostPorta SeparaHostPorta(const QString &texto) {
    for (const QChar sep : {QLatin1Char('/'), QLatin1Char(',')}) {
        const int p = int(texto.indexOf(sep));
        if (p > 0) return {texto.left(p), texto.mid(p + 1).trimmed(), sep};
    }
    return {texto, QString(), QChar()};
}

bool BancoDeArquivo(const QString &nomeBanco) {
    const QString b = nomeBanco.toUpper();
    return b == QLatin1String("INTERBASE") || b == QLatin1String("FIREBIRD");
}

QString TConexao::DatabasePath() const {
    const QString h = Host();
    return h.isEmpty() ? RemoteDatabase : RemoteDatabase.mid(h.size() + 1);
}

bool TConexao::IsEmbedded() const {
    return (ServerType == BD_FireBird || ServerType == BD_Interbase) && Host().isEmpty();
}

const TDialeto &TConexao::Dialeto() const {
    if (!m_dialeto || m_dialetoFor != ServerType) {
        m_dialeto = TDialeto::create(ServerType);
        m_dialetoFor = ServerType;
    }
    return *m_dialeto;
}

QSqlDatabase TConexao::db() const {
    if (m_leitor) std::exchange(m_leitor, nullptr)->RetemLinhas();
    return QSqlDatabase::database(m_qtName, false);
}

void TConexao::applyToQt() {
    const QString driver = Dialeto().qtDriver();
    if (ehFirebird(ServerType)) ConfiguraMotorFirebirdEmbutido();   // before the client library's first use
    if (QSqlDatabase::contains(m_qtName)) {
        if (QSqlDatabase::database(m_qtName, false).driverName() != driver) QSqlDatabase::removeDatabase(m_qtName);
    }
    if (!QSqlDatabase::contains(m_qtName)) {
        if (!QSqlDatabase::isDriverAvailable(driver))
            throw EDatabaseError(QStringLiteral("O driver de acesso ao banco de dados %1 (%2) não está instalado.")
                                     .arg(GetDescBancoDados(ServerType), driver));
        QSqlDatabase::addDatabase(driver, m_qtName);
    }
    QSqlDatabase d = QSqlDatabase::database(m_qtName, false);
    const THostPorta hostPorta = SeparaHostPorta(Host());
    const QString host = hostPorta.Host;
    const QString path = DatabasePath();
    const int port = hostPorta.Porta.toInt();
    switch (ServerType) {
    case BD_FireBird:
    case BD_Interbase:
        d.setHostName(host);
        d.setDatabaseName(path);
        if (port > 0) d.setPort(port);
        break;
    case BD_SqlServer: {
        QString drv = paramValue(Params, QStringLiteral("DRIVER"));
        if (drv.isEmpty()) drv = QStringLiteral("{ODBC Driver 18 for SQL Server}");
        QString cs = QStringLiteral("DRIVER=%1;SERVER=%2%3;DATABASE=%4;TrustServerCertificate=yes")
                         .arg(drv, host, port > 0 ? ',' + QString::number(port) : QString(), path);
        d.setDatabaseName(cs);
        break;
    }
    default:
        d.setHostName(host.isEmpty() ? QStringLiteral("localhost") : host);
        d.setDatabaseName(path);
        if (port > 0) d.setPort(port);
        break;
    }
    d.setUserName(UserName());
    d.setPassword(Password());
    QStringList opcoes = comVigiaDeRede(ServerType, OpcoesConexao()).split(u';', Qt::SkipEmptyParts);
    // Firebird's watch is set on the socket after the open, not by the driver.
    if (ehFirebird(ServerType))
        opcoes.removeIf([](const QString &o) { return opcaoDeVigia(o) || o.section(u'=', 0, 0) == chaveLimiteConexao(); });
    opcoes.removeIf(opcaoDeResposta);
    opcoes.removeIf([](const QString &o) { return o.section(u'=', 0, 0) == QLatin1String(ChaveEsperaTrava); });
    d.setConnectOptions(opcoes.join(u';'));
}

namespace {
// Firebird server opens go one at a time: an open's socket is the one that
// appeared between the listings around it, and another thread's open
// meanwhile would add its own (and take this one's times). An open waiting
// its turn ends with the one before it when the watch cut that one (its
// server stopped), and at its own bound anyway: a stuck open holds no other
// for longer than the watch holds it.
std::timed_mutex g_aberturaFirebird;
QMutex g_travaCortes;
QHash<QString, quint64> g_aberturasCortadas;   // by server, under g_travaCortes

quint64 aberturasCortadas(const QString &servidor) {
    QMutexLocker l(&g_travaCortes);
    return g_aberturasCortadas.value(servidor);
}
} // namespace

void TConexao::Open() {
    if (Connected()) return;
    if (m_aberta) Reconnect();
    else abre();
}

// The watch's own session on the server (see MantemTestemunha): the same
// address, user and link options, on the cluster's maintenance database so
// it never holds the program's own database (a restore drops it).
static std::string conninfoDaVigia(const QSqlDatabase &d) {
    const auto par = [](const QString &chave, const QString &valor) {
        QString v = valor;
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return chave + QStringLiteral("='") + v + QStringLiteral("' ");
    };
    QString c = par(QStringLiteral("host"), d.hostName()) + par(QStringLiteral("dbname"), QStringLiteral("postgres")) +
                par(QStringLiteral("user"), d.userName()) + par(QStringLiteral("password"), d.password()) +
                par(QStringLiteral("application_name"), TConexao::NomeAplicacao() + QStringLiteral("/vigia"));
    if (d.port() > 0) c += par(QStringLiteral("port"), QString::number(d.port()));
    for (const QString &o : d.connectOptions().split(u';', Qt::SkipEmptyParts)) {
        const QString chave = o.section(u'=', 0, 0).trimmed();
        if (chave != QLatin1String("application_name")) c += par(chave, o.section(u'=', 1).trimmed());
    }
    return c.toStdString();
}

void TConexao::abre() {
    applyToQt();
    QSqlDatabase d = db();
    SqlTrace::log(Name, QStringLiteral("Connect"), RemoteDatabase);
    const bool vigiaFirebird = ehFirebird(ServerType) && !IsEmbedded();
    const QString opcoes = comVigiaDeRede(ServerType, OpcoesConexao());
    const TTemposResposta tempos = temposResposta(opcoes);
    m_alvo.reset();
    int socket = -1;
    {
        std::unique_lock umaDeCadaVez(g_aberturaFirebird, std::defer_lock);
        const QString servidor = Host();
        const int limiteMs = limiteConexaoMs(opcoes);
        if (vigiaFirebird) {
            const quint64 cortes = aberturasCortadas(servidor);
            const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
            while (!umaDeCadaVez.try_lock_for(std::chrono::milliseconds(50)) && std::chrono::steady_clock::now() < fim)
                if (aberturasCortadas(servidor) != cortes) break;
            if (!umaDeCadaVez.owns_lock() || aberturasCortadas(servidor) != cortes)
                throw ServidorParou(QStringLiteral("Outra abertura neste servidor ficou sem resposta."));
        }
        const TSockets antes = vigiaFirebird ? socketsDoProcesso() : TSockets();
        const int porta = vigiaFirebird ? portaFirebird(SeparaHostPorta(Host()).Porta) : -1;
        // The watch bounds a Firebird open (see kLimiteConexao); PostgreSQL's
        // connect_timeout bounds its own.
        auto abrindo = std::make_shared<TAlvoResposta>();
        abrindo->tempos = tempos;
        if (vigiaFirebird) {
            abrindo->limiteMs = limiteMs;
            abrindo->achaNaAbertura = [antes, porta, tempos] {
                return AlvoDoSocket(socketNovo(antes, porta), TProtocoloServidor::Firebird, tempos);
            };
        }
        bool cortada = false;
        if (!Vigiada(TAlvoCompartilhado(abrindo), cortada, [&] { return d.open(); })) {
            const QSqlError e = d.lastError();
            if (cortada) {
                if (vigiaFirebird) {
                    QMutexLocker l(&g_travaCortes);
                    ++g_aberturasCortadas[servidor];   // before the next open gets its turn
                }
                throw ServidorParou(e.text());
            }
            AguardaFimPorSinal();
            QString msg = e.databaseText().isEmpty() ? e.text() : e.databaseText();
            if (!e.driverText().isEmpty() && !msg.contains(e.driverText())) msg = e.driverText() + "\r\n" + msg;
            throw ErroBancoTraduzido(msg.trimmed(), e.nativeErrorCode().toInt());
        }
        if (vigiaFirebird) vigiaSocketFirebird(socket = socketNovo(antes, porta), opcoes);
    }
    if (ServerType == BD_PostgreSQL) {
        const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
        if (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0)
            socket = PQsocket(*static_cast<PGconn *const *>(h.constData()));
    }
    m_alvo = std::make_shared<const TAlvoResposta>(
        AlvoDoSocket(socket, vigiaFirebird ? TProtocoloServidor::Firebird : TProtocoloServidor::PostgreSQL, tempos));
    if (ServerType == BD_PostgreSQL) MantemTestemunha(*m_alvo, conninfoDaVigia(d));
    m_sessao = ++g_sessoes;
    m_aberta = true;
    m_inTransaction = false;
    if (ServerType == BD_PostgreSQL && (m_processoServidor = processoNoServidor(d)) > 0) {
        QMutexLocker l(&g_travaProprios);
        g_processosProprios.insert(m_processoServidor);
    }
    aplicaNomeAplicacao();
    if (ServerType == BD_PostgreSQL) vigiaLadoServidor(db(), opcoes);
    aplicaEsperaTrava(opcoes);
}

// Zero or not a number: the default.
static int esperaTravaMs(const QString &opcoes) {
    for (const QString &o : opcoes.split(u';', Qt::SkipEmptyParts))
        if (o.section(u'=', 0, 0) == QLatin1String(ChaveEsperaTrava)) {
            const int v = o.section(u'=', 1).toInt();
            if (v > 0) return v;
        }
    return EsperaTravaPadraoMs;
}

static isc_db_handle anexoFirebird(const QSqlDatabase &d) {
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    return h.metaType() == QMetaType::fromType<isc_db_handle>() ? h.value<isc_db_handle>() : 0;
}

// The session's own bound on a wait for another session's lock.
void TConexao::aplicaEsperaTrava(const QString &opcoes) {
    const int ms = esperaTravaMs(opcoes);
    if (ehFirebird(ServerType)) {
        if (const isc_db_handle a = anexoFirebird(db())) DefineEsperaTravaFirebird(a, (ms + 999) / 1000);
    } else if (ServerType == BD_PostgreSQL) {
        QSqlQuery q(db());
        if (!q.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"))) return;
        q.addBindValue(QString::number(ms) + QStringLiteral("ms"));
        q.exec();
    }
}

QString TConexao::NomeAplicacao() {
    QMutexLocker l(&registro().mutex);
    const QString base = QStringLiteral("vardomensal/") + QString::number(QCoreApplication::applicationPid());
    return registro().usuarioPrograma.isEmpty() ? base : base + u'/' + registro().usuarioPrograma;
}

void TConexao::DefineUsuarioPrograma(const QString &login) {
    QList<TConexao *> daqui;
    {
        QMutexLocker l(&registro().mutex);
        registro().usuarioPrograma = login.trimmed();
        for (TConexao *c : std::as_const(registro().conexoes))
            if (c->thread() == QThread::currentThread()) daqui << c;
    }
    // A name set inside a transaction would go with its rollback: those
    // connections take it when they are opened again.
    for (TConexao *c : std::as_const(daqui))
        if (!c->m_inTransaction && c->Connected()) c->aplicaNomeAplicacao();
}

// Only a name: a failure to set it changes nothing else.
void TConexao::aplicaNomeAplicacao() {
    if (ServerType != BD_PostgreSQL ||
        std::any_of(Params.cbegin(), Params.cend(),
                    [](const QString &p) { return p.contains(QLatin1String("application_name"), Qt::CaseInsensitive); }))
        return;
    QSqlQuery q(db());
    if (q.prepare(QStringLiteral("SELECT set_config('application_name', ?, false)"))) {
        q.addBindValue(NomeAplicacao());
        q.exec();
    }
}

namespace {
constexpr int MaximoPreparadas = 128;
}

std::optional<QSqlQuery> TPreparadas::toma(const QString &sql) {
    const auto it = m_porTexto.find(sql);
    if (it == m_porTexto.end()) return std::nullopt;
    std::optional<QSqlQuery> q(std::move(it->second.q));
    m_porTexto.erase(it);
    return q;
}

void TPreparadas::devolve(const QString &sql, QSqlQuery &&q) {
    if (m_porTexto.count(sql)) return;   // one of this text is enough
    if (m_porTexto.size() >= MaximoPreparadas) {
        auto velha = m_porTexto.begin();
        for (auto it = m_porTexto.begin(); it != m_porTexto.end(); ++it)
            if (it->second.uso < velha->second.uso) velha = it;
        m_porTexto.erase(velha);
    }
    q.finish();
    m_porTexto.emplace(sql, Guardada{std::move(q), ++m_uso});
}

std::vector<QSqlQuery> TPreparadas::esvazia() {
    std::vector<QSqlQuery> r;
    for (auto &[sql, g] : m_porTexto) r.push_back(std::move(g.q));
    m_porTexto.clear();
    return r;
}

std::weak_ptr<TPreparadas> TConexao::Preparadas() const {
    if (ServerType != BD_PostgreSQL) return {};
    if (!m_preparadas) m_preparadas = std::make_shared<TPreparadas>();
    return m_preparadas;
}

// The kept statements are deallocated while the connection that prepared
// them is still open.
void TConexao::EsquecePreparadas() {
    if (m_preparadas && m_inTransaction)
        for (QSqlQuery &q : m_preparadas->esvazia()) LiberaPreparada(std::move(q));
    m_preparadas.reset();
}

void TConexao::LiberaPreparada(QSqlQuery q) {
    if (ServerType != BD_PostgreSQL || !m_inTransaction) return;
    q.finish();
    m_preparadasALiberar.push_back(std::move(q));
}

void TConexao::Close() {
    m_aberta = false;
    if (m_processoServidor > 0) {
        QMutexLocker l(&g_travaProprios);
        g_processosProprios.remove(std::exchange(m_processoServidor, 0));
    }
    if (!QSqlDatabase::contains(m_qtName)) return;
    EsquecePreparadas();
    QSqlDatabase d = db();
    if (d.isOpen()) {
        if (ehFirebird(ServerType))
            if (const isc_db_handle a = anexoFirebird(d)) DefineEsperaTravaFirebird(a, 0);
        bool cortada = false;
        if (m_inTransaction) Vigiada(m_alvo, cortada, [&] { return d.rollback(); });
        liberaPreparadas();
        SqlTrace::log(Name, QStringLiteral("Disconnect"), QString());
        d.close();
    }
    m_alvo = {};
    m_inTransaction = false;
    m_transacaoPropria = false;
    liberaPreparadas();
    m_niveis.clear();
    m_savepoints.clear();
    m_liberacaoPendente.clear();
}

QStringList TConexao::ComTransacaoAberta() {
    QStringList nomes;
    QMutexLocker l(&registro().mutex);
    for (const TConexao *c : std::as_const(registro().conexoes))
        if (c->m_inTransaction) nomes << c->Name;
    return nomes;
}

bool TConexao::Connected() const {
    return QSqlDatabase::contains(m_qtName) && db().isOpen();
}

// The driver knows nothing of the other one: a transaction or savepoint of
// its own now would not be part of it.
static void recusaSobrePropria(bool propria) {
    if (propria) throw EDatabaseError(QStringLiteral("Há uma carga de dados em andamento nesta conexão."));
}

void TConexao::AbreTransacaoPropria() {
    recusaSobrePropria(m_transacaoPropria);
    if (m_inTransaction) throw EDatabaseError(QStringLiteral("Já há uma transação aberta nesta conexão."));
    SqlTrace::log(Name, QStringLiteral("StartTransaction"), QString());
    m_inTransaction = m_transacaoPropria = true;
}

void TConexao::FechaTransacaoPropria(bool commit) {
    if (!m_transacaoPropria) return;
    SqlTrace::log(Name, commit ? QStringLiteral("Commit") : QStringLiteral("Rollback"), QString());
    m_inTransaction = m_transacaoPropria = false;
    m_niveis.clear();
    m_savepoints.clear();
    m_liberacaoPendente.clear();
}

void TConexao::StartTransaction() {
    if (!Connected()) Open();
    recusaSobrePropria(m_transacaoPropria);
    if (m_inTransaction) return;
    SqlTrace::log(Name, QStringLiteral("StartTransaction"), QString());
    QSqlDatabase d = db();
    bool cortada = false;
    if (!Vigiada(m_alvo, cortada, [&] { return d.transaction(); })) {
        const QSqlError e = d.lastError();
        if (cortada) throw ServidorParou(e.text());
        if (IsConnectionLost(e)) {
            Reconnect();
            d = db();
            if (d.transaction()) { m_inTransaction = true; return; }
        }
        throw ErroDoMotor(d.lastError(), d.lastError().text());
    }
    m_inTransaction = true;
}

void TConexao::Commit() {
    SqlTrace::log(Name, QStringLiteral("Commit"), QString());
    QSqlDatabase d = db();
    bool cortada = false;
    const bool ok = Vigiada(m_alvo, cortada, [&] { return d.commit(); });
    m_inTransaction = false;
    liberaPreparadas();
    m_niveis.clear();
    m_savepoints.clear();
    m_liberacaoPendente.clear();
    if (cortada) {
        const QString motor = d.lastError().text();
        ServidorParou(motor);
        throw EDatabaseError(QString::fromUtf8(MsgGravacaoIncerta), 0, motor);
    }
    if (!ok) throw ErroDoMotor(d.lastError(), d.lastError().text());
}

void TConexao::Rollback() {
    SqlTrace::log(Name, QStringLiteral("Rollback"), QString());
    QSqlDatabase d = db();
    bool cortada = false;
    const bool ok = Vigiada(m_alvo, cortada, [&] { return d.rollback(); });
    m_inTransaction = false;
    liberaPreparadas();
    m_niveis.clear();
    m_savepoints.clear();
    m_liberacaoPendente.clear();
    if (!ok) throw ErroDaChamada(d.lastError(), d.lastError().text(), cortada);
}

static void execPlain(TConexao &c, const QString &sql) {
    if (sql.isEmpty()) return;   // an engine without that statement (SQL Server has no release)
    QSqlQuery q(c.db());
    SqlTrace::log(c.Name, QStringLiteral("Execute"), sql);
    bool cortada = false;
    if (!Vigiada(c.AlvoResposta(), cortada, [&] { return q.exec(sql); }))
        throw c.ErroDaChamada(q.lastError(), q.lastError().text(), cortada);
}

// A line of an import opens and releases a savepoint: on Firebird the two
// statements are prepared once per transaction instead of once per line.
void execSavepoint(TConexao &c, const QString &sql) {
    if (sql.isEmpty() || c.ServerType != BD_FireBird) {
        execPlain(c, sql);
        return;
    }
    auto it = c.m_savepoints.find(sql);
    if (it == c.m_savepoints.end()) {
        QSqlQuery q(c.db());
        if (!q.prepare(sql)) throw EDatabaseError(q.lastError().text());
        it = c.m_savepoints.insert(sql, q);
    }
    SqlTrace::log(c.Name, QStringLiteral("Execute"), sql);
    bool cortada = false;
    if (!Vigiada(c.AlvoResposta(), cortada, [&] { return it->exec(); })) {
        const QSqlError erro = it->lastError();
        c.m_savepoints.erase(it);
        throw c.ErroDaChamada(erro, erro.text(), cortada);
    }
}

void TConexao::Savepoint(const QString &name) {
    if (!m_liberacaoPendente.isEmpty()) {
        const QString pendente = std::exchange(m_liberacaoPendente, QString());
        if (pendente == name) {
            // Firebird releases a savepoint when its name is set again.
            if (ServerType == BD_FireBird) execSavepoint(*this, Dialeto().savepointSql(name));
            else execPlain(*this, Dialeto().releaseSavepointSql(name) + QStringLiteral("; ") + Dialeto().savepointSql(name));
            return;
        }
        execSavepoint(*this, Dialeto().releaseSavepointSql(pendente));
    }
    execSavepoint(*this, Dialeto().savepointSql(name));
}
void TConexao::ReleaseSavepoint(const QString &name) {
    m_liberacaoPendente.clear();
    execSavepoint(*this, Dialeto().releaseSavepointSql(name));
}
void TConexao::RollbackToSavepoint(const QString &name) {
    m_liberacaoPendente.clear();
    execSavepoint(*this, Dialeto().rollbackToSavepointSql(name));
    liberaPreparadas();
}

int TConexao::AbreNivel() {
    recusaSobrePropria(m_transacaoPropria);
    if (!InTransaction()) {
        StartTransaction();
        m_niveis = {QString()};
        return 0;
    }
    // A transaction opened without a guard is its caller's: this level nests inside it.
    // Named by depth: open levels form a stack, so a name is reused only
    // after its earlier level has ended, and the statements repeat.
    const QString sp = QStringLiteral("SP_VARDO_%1").arg(m_niveis.size());
    Savepoint(sp);
    m_niveis << sp;
    return int(m_niveis.size()) - 1;
}

void TConexao::FechaNivel(int nivel, bool commit) {
    if (nivel < 0 || nivel >= m_niveis.size()) return;   // already ended with its transaction
    const QString sp = m_niveis[nivel];
    m_niveis.resize(nivel);
    if (!InTransaction()) { m_niveis.clear(); return; }
    if (sp.isEmpty()) {
        if (commit) Commit(); else Rollback();
    } else if (commit && (ServerType == BD_PostgreSQL || ServerType == BD_FireBird)) {
        m_liberacaoPendente = sp;   // any later one is inside it
    } else if (commit) {
        ReleaseSavepoint(sp);
    } else {
        RollbackToSavepoint(sp);
        ReleaseSavepoint(sp);
    }
}

EDatabaseError TConexao::ServidorParou(const QString &textoMotor) {
    Close();
    return EDatabaseError(QString::fromUtf8(ErroBanco::SemServidor), 0, textoMotor.trimmed());
}

bool TConexao::IsConnectionLost(const QSqlError &e) const {
    if (e.type() == QSqlError::NoError) return false;
    if (!db().isOpen()) return true;
    return Dialeto().isConnectionLost(e);
}

// Every reopening of a lost link comes here, so the error log records each.
// Until it opens, the connection stays one to reopen so.
void TConexao::Reconnect() {
    Close();
    m_aberta = true;
    if (ReconnectTimeout > 0) QThread::msleep(ReconnectTimeout);
    abre();
    if (AfterReconnect) AfterReconnect(this);
}

EDatabaseError TConexao::ErroDaChamada(const QSqlError &e, const QString &texto, bool cortada) {
    return cortada ? ServidorParou(texto) : ErroDoMotor(e, texto);
}

EDatabaseError TConexao::ErroDoMotor(const QSqlError &e, const QString &texto) const {
    AguardaFimPorSinal();
    const int codigo = e.nativeErrorCode().toInt();
    if (Dialeto().travaDeOutraSessao(e)) return EDatabaseError(QString::fromUtf8(MsgEmUsoPorOutroUsuario), codigo, texto);
    if (Connected() && !IsConnectionLost(e)) return EDatabaseError(texto, codigo);
    // A lost link is the server out of reach, whatever words the engine (or
    // the driver, refusing a call on a link it knows lost) found for it.
    const QString linha = LinhaErroBanco(texto);
    return EDatabaseError(linha.isEmpty() ? QString::fromUtf8(ErroBanco::SemServidor) : linha, codigo, texto);
}

void TConexao::CloneTo(TConexao &dst) const {
    const bool wasOpen = dst.Connected();
    dst.Close();
    dst.SessionName = SessionName;
    dst.LoginPrompt = LoginPrompt;
    dst.RemoteDatabase = RemoteDatabase;
    dst.AfterReconnect = AfterReconnect;
    dst.ReconnectTimeout = ReconnectTimeout;
    dst.Params = Params;
    dst.ServerType = ServerType;
    dst.ServerTypeSet = ServerTypeSet;
    dst.ReadCommitted = ReadCommitted;
    if (wasOpen) dst.Open();
}

// ---- Firebird database creation through the C API ----

bool CriaBancoFirebird(const QString &path, const QString &user, const QString &password, QString *error) {
    ConfiguraMotorFirebirdEmbutido();
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QString p = path;
    p.replace('\'', QStringLiteral("''"));
    QString u = user; u.replace('\'', QStringLiteral("''"));
    QString pw = password; pw.replace('\'', QStringLiteral("''"));
    QString sql = QStringLiteral("CREATE DATABASE '%1' USER '%2'").arg(p, u);
    if (!password.isEmpty()) sql += QStringLiteral(" PASSWORD '%1'").arg(pw);
    sql += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8");
    const QByteArray s = sql.toUtf8();
    if (isc_dsql_execute_immediate(st, &db, &tr, 0, s.constData(), 3, nullptr)) {
        if (error) {
            char buf[512];
            const ISC_STATUS *pv = st;
            QStringList parts;
            while (fb_interpret(buf, sizeof buf, &pv)) parts << QString::fromLocal8Bit(buf);
            *error = parts.join(QStringLiteral("\r\n"));
        }
        return false;
    }
    isc_detach_database(st, &db);
    return true;
}

// ---- SQL trace ----

namespace {
struct TraceState {
    QMutex mutex;
    bool active = false;
    QString file;
};
TraceState &trace() { static TraceState t; return t; }
}

void SqlTrace::setActive(bool on) { QMutexLocker l(&trace().mutex); trace().active = on; }
bool SqlTrace::active() { QMutexLocker l(&trace().mutex); return trace().active; }
void SqlTrace::setFile(const QString &path) { QMutexLocker l(&trace().mutex); trace().file = path; }
QString SqlTrace::file() {
    QMutexLocker l(&trace().mutex);
    return trace().file.isEmpty() ? AppPaths::file(QStringLiteral("logsql.txt")) : trace().file;
}

void SqlTrace::log(const QString &connection, const QString &event, const QString &text) {
    if (!active()) return;
    const QString path = file();
    QMutexLocker l(&trace().mutex);
    QFile f(path);
    if (!AppPaths::openPrivate(f, QIODevice::Append)) return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz")) + ' ' +
                         connection + ' ' + event + (text.isEmpty() ? QString() : ": " + Segredos::Oculta(text)) +
                         "\r\n";
    f.write(line.toUtf8());
}
