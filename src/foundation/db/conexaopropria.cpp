#include "conexaopropria.h"
#include "cancelamentobd.h"
#include <QCoreApplication>
#include <QThread>
#include <utility>
#include <algorithm>

TConexaoPropria::TConexaoPropria(const TConexao &origem, const QString &nome,
                                 std::shared_ptr<TCancelamento> cancelamento)
    : m_modelo(std::make_unique<TConexao>(nome)), m_cancelamento(std::move(cancelamento)) {
    origem.CloneTo(*m_modelo);
    m_modelo->AfterReconnect = nullptr;
}

TConexaoPropria::~TConexaoPropria() { Fecha(); }

void TConexaoPropria::alcanca(TConexao *alvo) {
    m_alcance = {};
    TCancelamento *token = m_resguardo ? m_resguardo : m_cancelamento.get();
    if (token && alvo) m_alcance = AlcancaComando(*token, *alvo);
}

namespace {
thread_local TConexaoPropria *g_daThread = nullptr;   // on a worker: the one it opened
}

TConexao &TConexaoPropria::Conexao() {
    g_daThread = this;
    if (m_conexao) return *m_conexao;
    auto c = std::make_unique<TConexao>(m_modelo->Name);
    m_modelo->CloneTo(*c);
    c->Open();
    m_conexao = std::move(c);
    // A connection opened again is another one to the engine.
    m_conexao->AfterReconnect = [this](TConexao *reaberta) { alcanca(reaberta); };
    alcanca(m_conexao.get());
    return *m_conexao;
}

void TConexaoPropria::Fecha() {
    // What was made over the connection goes before it.
    while (!m_guardados.empty()) m_guardados.pop_back();
    m_alcance = {};
    m_conexao.reset();
    if (g_daThread == this) g_daThread = nullptr;
}

bool TConexaoPropria::Guarda(std::shared_ptr<void> x) {
    if (!g_daThread || !g_daThread->m_conexao) return false;
    g_daThread->m_guardados.push_back(std::move(x));
    return true;
}

void TConexaoPropria::Solta(const std::weak_ptr<void> &x) {
    const auto igual = [&x](const std::shared_ptr<void> &g) { return !g.owner_before(x) && !x.owner_before(g); };
    const auto it = std::find_if(m_guardados.begin(), m_guardados.end(), igual);
    if (it == m_guardados.end()) return;
    const std::shared_ptr<void> vai = std::move(*it);   // goes here, on the worker
    m_guardados.erase(it);
}

TConexaoPropria::Mira::Mira(TConexaoPropria &propria, TConexao &alvo)
    : m_propria(propria), m_outra(&alvo != propria.m_conexao.get()) {
    if (m_outra) propria.alcanca(&alvo);
}

TConexaoPropria::Mira::~Mira() {
    if (m_outra) m_propria.alcanca(m_propria.m_conexao.get());
}

TConexaoPropria::Resguardo::Resguardo(TConexaoPropria &propria, TCancelamento &outro)
    : m_propria(propria), m_antes(std::exchange(propria.m_resguardo, &outro)) {
    propria.alcanca(propria.m_conexao.get());
}

TConexaoPropria::Resguardo::~Resguardo() {
    m_propria.m_resguardo = m_antes;
    m_propria.alcanca(m_propria.m_conexao.get());
}

std::unique_ptr<TTrabalhador> TConexaoPropria::Trabalhador(std::shared_ptr<TConexaoPropria> propria,
                                                           std::function<void()> aoIniciar,
                                                           std::function<void()> aoTerminar) {
    // Held by the worker's hooks, which end on the worker whether it ends
    // or is given up: that is where the connection closes.
    struct Fechamento {
        std::shared_ptr<TConexaoPropria> p;
        ~Fechamento() {
            if (p) p->Fecha();
        }
    };
    auto fecha = std::make_shared<Fechamento>();
    fecha->p = std::move(propria);
    return std::make_unique<TTrabalhador>(std::move(aoIniciar), [fecha, aoTerminar = std::move(aoTerminar)] {
        if (aoTerminar) aoTerminar();
    });
}

// ---- the one wait on the database off the window's thread ----

TTrabalhoBanco::TTrabalhoBanco(TConexao &origem) : m_origem(origem), m_sessao(origem.Sessao()) {}

TTrabalhoBanco::~TTrabalhoBanco() { larga(); }

bool TTrabalhoBanco::direto() const {
    return !m_origem.Connected() || m_origem.InTransaction();
}

void TTrabalhoBanco::larga() {
    const auto pendente = [](const std::future<void> &f, int ms) {
        return f.valid() && f.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready;
    };
    // What was handed to the worker goes there before its connection
    // closes; one that answered its last call gets the grace for it, one
    // held by a stalled server is given up and lets it go when it can.
    if (m_trabalhador && !m_trabalhador->Abandonado() &&
        (pendente(m_pendente, 0) || pendente(m_descarte, m_preso ? 0 : GracaMs)))
        m_trabalhador->Abandona();
    m_descarte = {};
    m_pendente = {};
    m_trabalhador.reset();
    m_propria.reset();
    m_cancelamento.reset();
    m_preso = false;
}

void TTrabalhoBanco::prepara() {
    if (m_trabalhador) return;
    m_cancelamento = std::make_shared<TCancelamento>();
    m_propria = std::make_shared<TConexaoPropria>(m_origem, m_cancelamento);
    m_trabalhador = TConexaoPropria::Trabalhador(m_propria);
}

std::future<void> TTrabalhoBanco::inicia(std::function<void(TConexao &)> f) {
    prepara();
    return m_trabalhador->Executa([propria = m_propria, f = std::move(f)] { f(propria->Conexao()); });
}

namespace {
TTrabalhoBanco::TFabricaEspera &fabricaEspera() {
    static TTrabalhoBanco::TFabricaEspera f;
    return f;
}
} // namespace

void TTrabalhoBanco::DefineEsperaPadrao(TFabricaEspera f) { fabricaEspera() = std::move(f); }

std::shared_ptr<void> TTrabalhoBanco::esperaPadrao() {
    const auto *app = QCoreApplication::instance();
    if (TLeituraCancelavel::Atual() || !fabricaEspera() || !app || QThread::currentThread() != app->thread()) return {};
    return fabricaEspera()();
}

void TTrabalhoBanco::executa(const std::function<void(TConexao &)> &f) {
    // A wait already cancelled starts nothing more, as any read of its scope.
    if (const TLeituraCancelavel *escopo = TLeituraCancelavel::Atual(); escopo && escopo->Cancelada())
        throw ETarefaCancelada(MsgLeituraCancelada);
    prepara();
    // An open that fails (a server that has just stopped) ends the call with
    // its own error: the work never falls back to the caller's thread, where
    // nothing could cancel it.
    auto futuro = m_trabalhador->Executa([propria = m_propria, f]() -> std::exception_ptr {
        TConexao *c = nullptr;
        try {
            c = &propria->Conexao();
        } catch (const Exception &) {
            return std::current_exception();
        }
        f(*c);
        return nullptr;
    });
    // Before the scope it makes becomes the one this wait follows.
    const std::shared_ptr<void> janela = esperaPadrao();
    TEspera espera;
    espera.Cancelamento = m_cancelamento.get();
    espera.GracaMs = GracaMs;
    espera.LimiteMs = LimiteMs;
    TFimEspera fim;
    {
        const auto segue = TLeituraCancelavel::Segue(*m_cancelamento);   // the wait window's cancel
        fim = m_trabalhador->Aguarda(futuro, espera);
    }
    if (fim != TFimEspera::Pronta || m_cancelamento->Cancelado()) {
        // A token once cancelled stays so: the next call starts afresh.
        m_preso = fim != TFimEspera::Pronta;
        larga();
        throw ETarefaCancelada(MsgLeituraCancelada);
    }
    if (const std::exception_ptr naoAbriu = futuro.get()) std::rethrow_exception(naoAbriu);
}

void TTrabalhoBanco::Descarta(std::weak_ptr<void> x) {
    if (x.expired() || !m_trabalhador) return;
    // Only a weak hold travels: a queue dropped here frees nothing of the worker's.
    m_descarte = m_trabalhador->Executa([propria = std::weak_ptr<TConexaoPropria>(m_propria), x = std::move(x)] {
        if (const auto p = propria.lock()) p->Solta(x);
    });
}

namespace {
// The session connection's kept worker, a child of the connection: it goes
// with that object, whatever comes later at its address.
class TTrabalhoDaSessao : public QObject {
public:
    explicit TTrabalhoDaSessao(TConexao &origem) : QObject(&origem), t(std::make_unique<TTrabalhoBanco>(origem)) {}
    std::unique_ptr<TTrabalhoBanco> t;
};
} // namespace

TTrabalhoBanco &TTrabalhoBanco::DaSessao(TConexao &origem) {
    TTrabalhoDaSessao *kept = nullptr;
    for (QObject *filho : origem.children())
        if ((kept = dynamic_cast<TTrabalhoDaSessao *>(filho))) break;
    if (!kept) kept = new TTrabalhoDaSessao(origem);
    // Opened again since (another database, a reconnect): a worker of its own again.
    if (!kept->t->De(origem)) kept->t = std::make_unique<TTrabalhoBanco>(origem);
    return *kept->t;
}

TTrabalhoBanco &TTrabalhoBanco::DaSessao(TConexao *origem) {
    if (!origem) origem = GetDatabase();
    if (!origem) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    return DaSessao(*origem);
}
