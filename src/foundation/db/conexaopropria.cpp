#include "conexaopropria.h"
#include "leituraprotegida.h"
#include <utility>
#include <map>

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

TConexao &TConexaoPropria::Conexao() {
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
    m_alcance = {};
    m_conexao.reset();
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

TTrabalhoBanco::TTrabalhoBanco(TConexao &origem) : m_origem(origem) {}

TTrabalhoBanco::~TTrabalhoBanco() {
    QObject::disconnect(m_aoSair);
    larga();
}

bool TTrabalhoBanco::direto() const {
    return m_semConexao || !m_origem.Connected() || m_origem.InTransaction();
}

void TTrabalhoBanco::larga() {
    // A query handed over that has not gone yet holds the worker on a
    // stalled server: it is given up rather than waited for.
    const auto pendente = [](const std::future<void> &f) {
        return f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    };
    if (m_trabalhador && !m_trabalhador->Abandonado() && (pendente(m_descarte) || pendente(m_pendente)))
        m_trabalhador->Abandona();
    m_descarte = {};
    m_pendente = {};
    m_trabalhador.reset();
    m_propria.reset();
    m_cancelamento.reset();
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

void TTrabalhoBanco::executa(const std::function<void(TConexao &)> &f, const std::function<void()> &aqui) {
    prepara();
    auto futuro = m_trabalhador->Executa([propria = m_propria, f] {
        TConexao *c = nullptr;
        try {
            c = &propria->Conexao();
        } catch (const Exception &) {
            return false;
        }
        f(*c);
        return true;
    });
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
        larga();
        throw ELeituraCancelada();
    }
    if (futuro.get()) return;
    m_semConexao = true;
    larga();
    aqui();
}

void TTrabalhoBanco::Descarta(std::shared_ptr<void> x) {
    if (!x || !m_trabalhador) return;
    m_descarte = m_trabalhador->Executa([x = std::move(x)]() mutable { x.reset(); });
}

TTrabalhoBanco &TTrabalhoBanco::DaSessao(TConexao &origem) {
    // Made and used on the connection's thread only.
    static thread_local std::map<const TConexao *, std::unique_ptr<TTrabalhoBanco>> kept;
    auto &t = kept[&origem];
    if (!t) {
        t = std::make_unique<TTrabalhoBanco>(origem);
        t->m_aoSair = QObject::connect(&origem, &QObject::destroyed, [o = &origem] { kept.erase(o); });
    }
    return *t;
}
