/*
 * Reads and writes the PARAMETROS row. Gravar runs in one transaction: given the row as read,
 * alteraLido updates only the columns changed since, and only while they still hold their read
 * values; with no row read, or no row at all, it updates every row and then inserts. gravadas
 * lists the written columns once, for comparison, binding and guard alike.
 */
#include "parametros.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/segredos.h"

namespace {
const QString ColunasLidas = QStringLiteral(
    "SELECT PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO, PRT_BASE, PRT_LINKBOLETOSEFAZ, "
    "PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO, PRT_LINKMANUAL FROM PARAMETROS");

// The columns the window writes, as bound.
QList<QPair<QString, QVariant>> gravadas(const TPRT_DADOS &d) {
    // Key, base and boleto link are trimmed here, so alteraLido's change test also sees them
    // trimmed: a value that differs only by surrounding spaces counts as unchanged and is not
    // written.
    return {{QStringLiteral("PRT_ENDERECONET"), d.PRT_ENDERECONET},
            {QStringLiteral("PRT_PORTA"), d.PRT_PORTA},
            {QStringLiteral("PRT_CLIENTESDIVERSO"), d.PRT_CLIENTESDIVERSO},
            {QStringLiteral("PRT_CHAVEVALIDACAO"), d.PRT_CHAVEVALIDACAO.trimmed()},
            {QStringLiteral("PRT_BASE"), d.PRT_BASE.trimmed()},
            {QStringLiteral("PRT_LINKBOLETOSEFAZ"), d.PRT_LINKBOLETOSEFAZ.trimmed()}};
}

void vincula(TQuery &q, const TPRT_DADOS &d) {
    for (const auto &[nome, valor] : gravadas(d)) q.ParamByName(nome, valor);
}

// The row read changed by this user alone: the columns changed since, each
// found by its value as read (a NULL read as empty or 0). -1: no row at all.
int alteraLido(TConexao &db, const TPRT_DADOS &d, const TPRT_DADOS &lido) {
    const auto novos = gravadas(d);
    const auto antigos = gravadas(lido);
    // As read, not as the write would bind it.
    const QList<QVariant> comoLidos = {lido.PRT_ENDERECONET, lido.PRT_PORTA, lido.PRT_CLIENTESDIVERSO,
                                       lido.PRT_CHAVEVALIDACAO, lido.PRT_BASE, lido.PRT_LINKBOLETOSEFAZ};
    QStringList sets, onde;
    QList<QPair<QString, QVariant>> valores;
    for (int i = 0; i < novos.size(); ++i) {
        if (novos[i].second == antigos[i].second) continue;
        const QString &n = novos[i].first;
        const bool inteiro = n == QLatin1String("PRT_PORTA");
        sets << n + QStringLiteral(" = :") + n;
        // A NULL counts as 0 for the port and as empty for text. Example: port read 8080, typed
        // 9090 gives SET PRT_PORTA = :PRT_PORTA WHERE COALESCE(PRT_PORTA, 0) =
        // :PRT_PORTA_ANTERIOR, bound 9090 and 8080.
        onde << QStringLiteral("COALESCE(") + n + (inteiro ? QStringLiteral(", 0)") : QStringLiteral(", '')")) +
                    QStringLiteral(" = :") + n + QStringLiteral("_ANTERIOR");
        valores << qMakePair(n, novos[i].second) << qMakePair(n + QStringLiteral("_ANTERIOR"), comoLidos[i]);
    }
    // Nothing changed: counted as written, and no statement runs.
    if (sets.isEmpty()) return 1;
    TQuery q(&db);
    q.SetText(QStringLiteral("UPDATE PARAMETROS SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
              onde.join(QStringLiteral(" AND ")));
    for (const auto &[nome, valor] : valores) q.ParamByName(nome, valor);
    q.ExecSQL();
    // No row matched. Either another user changed a guarded column while a row exists (0,
    // refused), or the table is empty (-1, so Gravar inserts).
    if (q.RowsAffected() > 0) return 1;
    TQuery c(&db);
    c.SetText(QStringLiteral("SELECT COUNT(*) FROM PARAMETROS"));
    c.Open();
    return c.Field(0).toInt() > 0 ? 0 : -1;
}
} // namespace

// Only the first row returned is read, and a NULL port becomes 0. The key is registered with
// Segredos, trimmed, as soon as it is read.
std::optional<TPRT_DADOS> TParametrosBD::Consultar() const {
    TQuery q(m_db);
    q.SetText(ColunasLidas);
    q.Open();
    if (q.Eof()) return std::nullopt;
    TPRT_DADOS d;
    d.PRT_ENDERECONET = q.AsString(QStringLiteral("PRT_ENDERECONET"));
    d.PRT_PORTA = q.IsNull(QStringLiteral("PRT_PORTA")) ? 0 : q.AsInteger(QStringLiteral("PRT_PORTA"));
    d.PRT_CLIENTESDIVERSO = q.AsString(QStringLiteral("PRT_CLIENTESDIVERSO"));
    d.PRT_CHAVEVALIDACAO = q.AsString(QStringLiteral("PRT_CHAVEVALIDACAO"));
    Segredos::Registra(d.PRT_CHAVEVALIDACAO.trimmed());
    d.PRT_BASE = q.AsString(QStringLiteral("PRT_BASE"));
    d.PRT_LINKBOLETOSEFAZ = q.AsString(QStringLiteral("PRT_LINKBOLETOSEFAZ"));
    d.PRT_ENDERECODOWZENVO = q.AsString(QStringLiteral("PRT_ENDERECODOWZENVO"));
    d.PRT_OBRIGAATUALIZACAO = q.AsString(QStringLiteral("PRT_OBRIGAATUALIZACAO"));
    d.PRT_LINKMANUAL = q.AsString(QStringLiteral("PRT_LINKMANUAL"));
    return d;
}

// gravou is false only when alteraLido returned 0, that is when the row was changed meanwhile and
// nothing was written.
bool TParametrosBD::Gravar(const TPRT_DADOS &d, const TPRT_DADOS *lido) const {
    Segredos::Registra(d.PRT_CHAVEVALIDACAO.trimmed());
    TConexao &db = *(m_db ? m_db : GetDatabase());
    bool gravou = true;
    EmTransacao(db, [&] {
        if (lido) {
            const int r = alteraLido(db, d, *lido);
            gravou = r != 0;
            // Results 0 and 1 end here; only -1 goes on to the writes below.
            if (r >= 0) return;
        }
        // Unguarded only with no row read to guard by: the window always
        // passes its own, so here the table is empty and the insert follows.
        TQuery q(&db);
        // There is no WHERE clause, so every row present gets the six columns.
        q.SetText(QStringLiteral(
            "UPDATE PARAMETROS SET PRT_ENDERECONET = :PRT_ENDERECONET, PRT_PORTA = :PRT_PORTA, "
            "PRT_CLIENTESDIVERSO = :PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO = :PRT_CHAVEVALIDACAO, "
            "PRT_BASE = :PRT_BASE, PRT_LINKBOLETOSEFAZ = :PRT_LINKBOLETOSEFAZ"));
        vincula(q, d);
        q.ExecSQL();
        // If no row was updated, the table is empty and the row is inserted.
        if (q.RowsAffected() > 0) return;
        TQuery i(&db);
        i.SetText(QStringLiteral(
            "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO, PRT_BASE, "
            "PRT_LINKBOLETOSEFAZ, PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO, PRT_LINKMANUAL) VALUES "
            "(:PRT_ENDERECONET, :PRT_PORTA, :PRT_CLIENTESDIVERSO, :PRT_CHAVEVALIDACAO, :PRT_BASE, "
            ":PRT_LINKBOLETOSEFAZ, :PRT_ENDERECODOWZENVO, :PRT_OBRIGAATUALIZACAO, :PRT_LINKMANUAL)"));
        vincula(i, d);
        i.ParamByName(QStringLiteral("PRT_ENDERECODOWZENVO"), d.PRT_ENDERECODOWZENVO);
        // An empty PRT_OBRIGAATUALIZACAO is inserted as 'S'.
        i.ParamByName(QStringLiteral("PRT_OBRIGAATUALIZACAO"),
                      d.PRT_OBRIGAATUALIZACAO.isEmpty() ? QStringLiteral("S") : d.PRT_OBRIGAATUALIZACAO);
        i.ParamByName(QStringLiteral("PRT_LINKMANUAL"), d.PRT_LINKMANUAL);
        i.ExecSQL();
    });
    return gravou;
}

// Surrounding spaces are allowed: ' 80 ' gives 80, while '0', '65536' and 'abc' give nothing.
std::optional<int> PortaValida(const QString &texto) {
    bool ok = false;
    const int p = texto.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535) return std::nullopt;
    return p;
}

// The checks run in this order and the first failure's message is returned. The 80-character limit
// counts the untrimmed address.
QString ValidaParametros(const QString &endereco, const QString &porta) {
    if (endereco.trimmed().isEmpty()) return MsgParametros::EnderecoVazio;
    if (endereco.size() > 80) return MsgParametros::EnderecoLongo;
    if (!PortaValida(porta)) return MsgParametros::PortaInvalida;
    return {};
}
