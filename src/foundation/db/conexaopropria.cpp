#include "conexaopropria.h"
#include "leituraprotegida.h"
#include <utility>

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
