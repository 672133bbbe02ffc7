#include "cancelamentobd.h"
#include "cargafirebird.h"
#include <QSqlDriver>
#include <atomic>
#include <libpq-fe.h>

// ---- the engine's own cancel ----

isc_db_handle AnexoFirebird(const TConexao &db) { return db.db().driver()->handle().value<isc_db_handle>(); }

namespace {
// The engine's cancel of whatever the attachment runs; any thread may send it.
void cancelaFirebird(isc_db_handle anexo) {
    ISC_STATUS_ARRAY st;
    fb_cancel_operation(st, &anexo, fb_cancel_raise);
}
} // namespace

PGconn *ConexaoPg(const TConexao &db) {
    if (db.ServerType != BD_PostgreSQL) return nullptr;
    const QSqlDatabase d = db.db();
    if (!d.isOpen() || !d.driver()) return nullptr;
    const QVariant h = d.driver()->handle();
    // The driver names the type by libpq's struct tag.
    if (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0) return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

// Only where the engine's own cancel can reach the statement.
bool ComandoCancelavel(const TConexao &db) { return ConexaoPg(db) || TCargaFirebird::Disponivel(db); }

namespace {

// The engine's cancel of what one connection runs now; any thread may send
// it. It blocks while the server does not answer, so it is sent from a
// thread of its own (EmSegundoPlano), one at a time, and lives while sent.
struct TCancelNativo {
    PGcancel *pg = nullptr;
    isc_db_handle fb = 0;
    std::atomic<bool> enviando{false};

    explicit TCancelNativo(const TConexao *db = nullptr, isc_db_handle anexo = 0) : fb(anexo) {
        if (!db) return;
        if (PGconn *c = ConexaoPg(*db)) pg = PQgetCancel(c);
        else if (TCargaFirebird::Disponivel(*db)) fb = AnexoFirebird(*db);
    }
    ~TCancelNativo() {
        if (pg) PQfreeCancel(pg);
    }
    TCancelNativo(const TCancelNativo &) = delete;
    TCancelNativo &operator=(const TCancelNativo &) = delete;
    bool vazio() const { return !pg && !fb; }
    void envia() {
        if (enviando.exchange(true)) return;
        if (pg) {
            char erro[256];
            PQcancel(pg, erro, sizeof erro);
        }
        if (fb) cancelaFirebird(fb);
        enviando = false;
    }
};

// The cancel's action: quick, the round trip goes on a thread of its own.
void enviaFora(const std::shared_ptr<TCancelNativo> &nativo) {
    if (nativo && !nativo->vazio()) TCancelamento::EmSegundoPlano([nativo] { nativo->envia(); });
}

} // namespace

TCancelamento::Alcance AlcancaComando(TCancelamento &cancelamento, TConexao &db) {
    auto nativo = std::make_shared<TCancelNativo>(&db);
    if (nativo->vazio()) return {};
    return cancelamento.Alcanca([nativo] { enviaFora(nativo); });
}

TCancelamento::Alcance AlcancaAnexoFirebird(TCancelamento &cancelamento, isc_db_handle anexo) {
    auto nativo = std::make_shared<TCancelNativo>(nullptr, anexo);
    return cancelamento.Alcanca([nativo] { enviaFora(nativo); });
}

// ---- the scope a wait window's cancel reaches ----

namespace {
thread_local TLeituraCancelavel *g_atual = nullptr;
} // namespace

TLeituraCancelavel::TLeituraCancelavel() : m_anterior(g_atual) { g_atual = this; }

TLeituraCancelavel::~TLeituraCancelavel() { g_atual = m_anterior; }

void TLeituraCancelavel::Cancela() { m_cancelamento->Cancela(); }

bool TLeituraCancelavel::Cancelada() const { return m_cancelamento->Cancelado(); }

TCancelamento::Alcance TLeituraCancelavel::Segue(TCancelamento &t) {
    if (!g_atual) return {};
    return g_atual->m_cancelamento->Alcanca([&t] { t.Cancela(); });
}

TLeituraCancelavel *TLeituraCancelavel::Atual() { return g_atual; }
