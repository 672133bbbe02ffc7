#include "backupdados.h"
#include "backupinterno.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <unistd.h>

using namespace BackupInterno;

// A restore replaces the whole database: the other sessions on it are named
// before it starts, and it goes on only on request.

namespace {

const char *const kOutrasSessoes = "Há outras sessões conectadas a este banco de dados:";
const char *const kSubstituiTudo =
    "A restauração substitui o banco de dados inteiro: os outros usuários devem sair do sistema antes dela.";

QString texto(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// "usuário X, máquina Y (programa Z), conectada desde dd/MM/yyyy hh:mm:ss"
QString descreve(const QString &usuario, const QString &maquina, const QString &programa, const QVariant &desde) {
    QString l = QStringLiteral("usuário ") + (usuario.isEmpty() ? QStringLiteral("?") : usuario);
    if (!maquina.isEmpty()) l += QStringLiteral(", máquina ") + maquina;
    if (!programa.isEmpty()) l += QStringLiteral(" (") + programa + ')';
    const QDateTime d = desde.toDateTime();
    if (d.isValid()) l += QStringLiteral(", conectada desde ") + d.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return l;
}

// One line per program instance: each holds several connections (main,
// transmission, reports, error log), read here in the order they were
// opened. A connection of no known instance is a line of its own.
class Instancias {
public:
    void acrescenta(const QString &instancia, const QString &usuario, const QString &maquina, const QString &programa,
                    const QVariant &desde) {
        const QString chave = instancia.isEmpty() ? QString::number(m_linhas.size()) : maquina + u'|' + instancia;
        if (const auto i = m_posicao.constFind(chave); i != m_posicao.cend()) {
            // Its connections opened before the login do not know the user.
            if (m_linhas[*i].usuario.isEmpty()) m_linhas[*i].usuario = usuario;
            return;
        }
        m_posicao.insert(chave, int(m_linhas.size()));
        m_linhas.append({usuario, maquina, programa, desde});
    }
    QStringList linhas() const {
        QStringList r;
        for (const Linha &l : m_linhas) r << descreve(l.usuario, l.maquina, l.programa, l.desde);
        return r;
    }

private:
    struct Linha {
        QString usuario, maquina, programa;
        QVariant desde;
    };
    QList<Linha> m_linhas;
    QHash<QString, int> m_posicao;
};

} // namespace

QStringList TVulXMLBackup::OutrasSessoes() const {
    Instancias r;
    if (m_db->ServerType == BD_PostgreSQL) {
        const QSet<qint64> proprios = TConexao::ProcessosProprios();
        // This program names its connections "vardomensal/<pid>[/<login>]" (TConexao::NomeAplicacao).
        static const QRegularExpression nossa(QStringLiteral("^vardomensal/(\\d+)(?:/(.*))?$"));
        TQuery q(m_db);
        q.SetText(QStringLiteral(
            "SELECT pid, usename, client_addr, client_hostname, application_name, backend_start "
            "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
            "AND COALESCE(backend_type, 'client backend') = 'client backend' ORDER BY backend_start"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            if (proprios.contains(q.Field(0).toLongLong())) continue;
            QString maquina = texto(q.Field(3)).isEmpty() ? texto(q.Field(2)) : texto(q.Field(3));
            if (maquina.isEmpty()) maquina = QStringLiteral("local");
            const QString aplicacao = texto(q.Field(4));
            if (const QRegularExpressionMatch m = nossa.match(aplicacao); m.hasMatch())
                r.acrescenta(m.captured(1), m.captured(2).trimmed(), maquina, QString(), q.Field(5));
            else r.acrescenta(QString(), texto(q.Field(1)), maquina, aplicacao, q.Field(5));
        }
    } else if ((m_db->ServerType == BD_FireBird || m_db->ServerType == BD_Interbase) && !m_db->Host().isEmpty()) {
        // This program's other attachments come from this process of this program.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString programa = QCoreApplication::applicationFilePath();
        TQuery q(m_db);
        q.SetText(QStringLiteral(
            "SELECT MON$USER, MON$REMOTE_ADDRESS, MON$REMOTE_PROCESS, MON$TIMESTAMP, MON$REMOTE_PID "
            "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "AND COALESCE(MON$SYSTEM_FLAG, 0) = 0 ORDER BY MON$TIMESTAMP"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            if (q.Field(4).toLongLong() == pid && texto(q.Field(2)) == programa) continue;
            // A process is one instance; the engine knows no login of it.
            const QString processo = q.Field(4).isNull() ? QString() : texto(q.Field(4)) + u'|' + texto(q.Field(2));
            r.acrescenta(processo, texto(q.Field(0)), texto(q.Field(1)), texto(q.Field(2)), q.Field(3));
        }
    }
    return r.linhas();
}

// Asked before a restore begins; false when there are others and the user
// does not go on (No by default). A failed look asks nothing.
bool TVulXMLBackup::confirmaSessoes() {
    QStringList outras;
    try {
        outras = OutrasSessoes();
    } catch (const Exception &) {
        return true;
    }
    if (outras.isEmpty()) return true;
    return prompt().yesNo(S(kOutrasSessoes) + nl() + outras.join(nl()) + nl() + S(kSubstituiTudo) + nl() +
                              S(kRestaurarAssim),
                          QString(), false);
}
