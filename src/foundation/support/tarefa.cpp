#include "tarefa.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

// ---- the cancel token ----

struct TCancelamento::Acao {
    std::mutex m;   // held while it runs: the end of its reach waits for it
    std::function<void()> f;
    bool viva = true;

    void executa() {
        std::lock_guard l(m);
        if (viva) f();
    }
};

namespace {
// The actions run off the thread that cancels, one after the other.
void executaFora(std::vector<std::shared_ptr<TCancelamento::Acao>> acoes) {
    if (acoes.empty()) return;
    TCancelamento::EmSegundoPlano([acoes = std::move(acoes)] {
        for (const auto &a : acoes) a->executa();
    });
}
} // namespace

void TCancelamento::EmSegundoPlano(std::function<void()> f) { std::thread(std::move(f)).detach(); }

void TCancelamento::Cancela() {
    std::vector<std::shared_ptr<Acao>> acoes;
    {
        std::lock_guard l(m_trava);
        if (m_fechado) {
            m_recusado = true;
            return;
        }
        if (m_cancelado.exchange(true)) return;
        acoes = m_acoes;
    }
    executaFora(std::move(acoes));
}

void TCancelamento::Confere() const {
    if (Cancelado()) throw ETarefaCancelada();
}

bool TCancelamento::Fecha() {
    std::lock_guard l(m_trava);
    if (m_cancelado) return false;
    m_fechado = true;
    return true;
}

bool TCancelamento::Fechado() const {
    std::lock_guard l(m_trava);
    return m_fechado;
}

bool TCancelamento::Recusado() const {
    std::lock_guard l(m_trava);
    return m_recusado;
}

void TCancelamento::Repete() {
    std::vector<std::shared_ptr<Acao>> acoes;
    {
        std::lock_guard l(m_trava);
        if (!m_cancelado) return;
        acoes = m_acoes;
    }
    executaFora(std::move(acoes));
}

TCancelamento::Alcance TCancelamento::Alcanca(std::function<void()> acao) {
    auto a = std::make_shared<Acao>();
    a->f = std::move(acao);
    bool jaCancelado;
    {
        std::lock_guard l(m_trava);
        m_acoes.push_back(a);
        jaCancelado = m_cancelado;
    }
    if (jaCancelado) executaFora({a});
    return Alcance(this, std::move(a));
}

TCancelamento::Alcance &TCancelamento::Alcance::operator=(Alcance &&o) noexcept {
    if (this != &o) {
        Alcance velho(std::move(*this));
        m_dono = std::exchange(o.m_dono, nullptr);
        m_acao = std::move(o.m_acao);
    }
    return *this;
}

TCancelamento::Alcance::~Alcance() {
    if (!m_dono) return;
    {
        std::lock_guard l(m_dono->m_trava);
        std::erase(m_dono->m_acoes, m_acao);
    }
    std::lock_guard l(m_acao->m);
    m_acao->viva = false;
    m_acao->f = nullptr;
}

// The time limits of the tokens: one thread for the whole program, made at
// the first limit and left to the process.
namespace {
struct TPrazos {
    std::mutex m;
    std::condition_variable cv;
    std::multimap<std::chrono::steady_clock::time_point, TCancelamento *> fila;
    bool rodando = false;

    void poe(TCancelamento *c, int ms) {
        std::lock_guard l(m);
        fila.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), c);
        if (!rodando) {
            rodando = true;
            std::thread([this] { roda(); }).detach();
        }
        cv.notify_all();
    }
    // After it returns the token's cancel is not running and will not run.
    void tira(TCancelamento *c) {
        std::lock_guard l(m);
        std::erase_if(fila, [c](const auto &p) { return p.second == c; });
    }
    void roda() {
        std::unique_lock l(m);
        for (;;) {
            if (fila.empty()) {
                cv.wait(l);
                continue;
            }
            const auto prazo = fila.begin()->first;
            if (std::chrono::steady_clock::now() < prazo) {
                cv.wait_until(l, prazo);
                continue;
            }
            TCancelamento *c = fila.begin()->second;
            fila.erase(fila.begin());
            c->Cancela();   // under m: the token cannot go meanwhile
        }
    }
};

TPrazos &prazos() {
    static TPrazos *p = new TPrazos;
    return *p;
}
} // namespace

TCancelamento::~TCancelamento() {
    if (m_comPrazo) prazos().tira(this);
}

void TCancelamento::CancelaApos(int ms) {
    if (ms <= 0) return;
    m_comPrazo = true;
    prazos().poe(this, ms);
}

// ---- the input policy ----

namespace {
std::vector<TEntradaPermitida *> &permissoes() {
    static std::vector<TEntradaPermitida *> p;
    return p;
}

bool ehEntrada(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:   // not its override query: dropping that would drop the key itself
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// On the application while a wait pumps events: input the policy does not
// let through is dropped.
class FiltroEntrada : public QObject {
public:
    bool eventFilter(QObject *destino, QEvent *e) override {
        if (!ehEntrada(e->type()) || TEntradaPermitida::Permite(destino, e)) return false;
        // A close dropped is a close refused: whoever asked must not take it as done.
        if (e->type() == QEvent::Close) e->ignore();
        return true;
    }
};
} // namespace

TEntradaPermitida::TEntradaPermitida(std::function<bool(QObject *)> permite)
    : TEntradaPermitida([p = std::move(permite)](QObject *destino, QEvent *) { return p && p(destino); }) {}

TEntradaPermitida::TEntradaPermitida(std::function<bool(QObject *, QEvent *)> permite) : m_permite(std::move(permite)) {
    permissoes().push_back(this);
}

TEntradaPermitida::~TEntradaPermitida() { std::erase(permissoes(), this); }

bool TEntradaPermitida::Permite(QObject *destino, QEvent *evento) {
    for (const TEntradaPermitida *p : permissoes())
        if (p->m_permite && p->m_permite(destino, evento)) return true;
    return false;
}

TEntradaFiltrada::TEntradaFiltrada() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    m_filtro = std::make_unique<FiltroEntrada>();
    app->installEventFilter(m_filtro.get());
}

TEntradaFiltrada::~TEntradaFiltrada() = default;   // the filter leaves the application as it goes

void ProcessaEventos(bool esperaMais) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    const QEventLoop::ProcessEventsFlags flags =
        esperaMais ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents;
    const TEntradaFiltrada politica;
    QCoreApplication::processEvents(flags);
}

// ---- the worker ----

struct TTrabalhador::Estado {
    std::mutex m;
    std::condition_variable cvFila;   // the worker waits for work
    std::condition_variable cv;       // the caller waits for the work's end or a call; the work for its call
    std::deque<std::function<void()>> fila;
    bool fim = false;
    bool abandonado = false;
    // A call handed back to the waiting thread, and its error.
    const std::function<void()> *pedido = nullptr;
    std::exception_ptr erroPedido;
    QAbstractEventDispatcher *eventos = nullptr;   // the waiting thread's, while it waits
    bool aguardando = false;                        // a thread is in Aguarda for this worker
    std::thread t;

    // Under m: wakes whoever waits for the work.
    void acorda() {
        cv.notify_all();
        if (eventos) eventos->wakeUp();
    }

    // On the waiting thread, under m: runs the call handed back, if any.
    bool atende(std::unique_lock<std::mutex> &l) {
        if (!pedido) return false;
        const std::function<void()> *f = pedido;
        l.unlock();
        std::exception_ptr erro;
        try {
            (*f)();
        } catch (...) {
            erro = std::current_exception();
        }
        l.lock();
        erroPedido = erro;
        pedido = nullptr;
        cv.notify_all();
        return true;
    }
};

namespace {
thread_local TTrabalhador::Estado *g_estado = nullptr;   // on a worker: its own
std::atomic<int> g_vigiaChamadorMs{0};
}

int TTrabalhador::VigiaChamador(int ms) { return g_vigiaChamadorMs.exchange(qMax(0, ms)); }

TTrabalhador::TTrabalhador(std::function<void()> aoIniciar, std::function<void()> aoTerminar)
    : m(std::make_shared<Estado>()) {
    m->t = std::thread([x = m, aoIniciar = std::move(aoIniciar), aoTerminar = std::move(aoTerminar)] {
        g_estado = x.get();
        if (aoIniciar) aoIniciar();
        for (;;) {
            std::unique_lock l(x->m);
            x->cvFila.wait(l, [&] { return x->abandonado || x->fim || !x->fila.empty(); });
            if (x->abandonado) return;   // what it holds goes with the process
            if (x->fila.empty()) break;
            std::function<void()> trabalho = std::move(x->fila.front());
            x->fila.pop_front();
            l.unlock();
            trabalho();
            l.lock();
            x->acorda();
        }
        if (aoTerminar) aoTerminar();
    });
}

TTrabalhador::~TTrabalhador() {
    {
        std::lock_guard l(m->m);
        m->fim = true;
    }
    m->cvFila.notify_all();
    if (m->t.joinable()) m->t.join();
}

void TTrabalhador::poe(std::function<void()> trabalho) {
    {
        std::lock_guard l(m->m);
        if (m->abandonado) return;   // the future says broken_promise
        m->fila.push_back(std::move(trabalho));
    }
    m->cvFila.notify_all();
}

void TTrabalhador::Abandona() {
    {
        std::lock_guard l(m->m);
        if (m->abandonado) return;
        m->abandonado = true;
        m->fila.clear();
    }
    m->cvFila.notify_all();
    // Work that ignores every interrupt keeps its thread busy: at the lowest
    // priority it takes only what nothing else wants,
    // and all such threads share one processor.
    sched_param p{};
    pthread_setschedparam(m->t.native_handle(), SCHED_IDLE, &p);
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        for (int i = CPU_SETSIZE - 1; i >= 0; --i)
            if (CPU_ISSET(i, &cpus)) {
                CPU_ZERO(&cpus);
                CPU_SET(i, &cpus);
                pthread_setaffinity_np(m->t.native_handle(), sizeof cpus, &cpus);
                break;
            }
    m->t.detach();
}

bool TTrabalhador::Abandonado() const {
    std::lock_guard l(m->m);
    return m->abandonado;
}

void TTrabalhador::NoChamador(const std::function<void()> &f) {
    Estado *x = g_estado;
    if (!x) {
        f();
        return;
    }
    std::unique_lock l(x->m);
    x->pedido = &f;
    x->erroPedido = nullptr;
    x->acorda();
    // Work given up waits here for good: no one answers.
    const int vigia = g_vigiaChamadorMs;
    bool vigiado = vigia > 0;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(vigia);
    while (x->pedido) {
        if (!vigiado) {
            x->cv.wait(l);
        } else if (x->cv.wait_until(l, prazo) == std::cv_status::timeout && x->pedido) {
            // Someone answers (or the work was given up): wait as usual.
            if (x->aguardando || x->abandonado) {
                vigiado = false;
                continue;
            }
            // Taken back under the lock: no wait has it, and none will run it now.
            x->pedido = nullptr;
            throw std::logic_error("Trabalho devolveu uma chamada ao chamador, mas nenhuma thread o aguarda em "
                                   "TTrabalhador::Aguarda (get() ou wait() direto no futuro?)");
        }
    }
    std::exception_ptr erro = std::exchange(x->erroPedido, nullptr);
    l.unlock();
    if (erro) std::rethrow_exception(erro);
}

TFimEspera TTrabalhador::aguarda(const std::function<bool()> &pronta, const TEspera &espera) {
    using relogio = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    Estado &x = *m;
    const auto cancelada = [&espera] { return espera.Cancelamento && espera.Cancelamento->Cancelado(); };
    QAbstractEventDispatcher *eventos = QCoreApplication::instance() ? QAbstractEventDispatcher::instance() : nullptr;
    const auto inicio = relogio::now();
    const auto limite = espera.LimiteMs > 0 ? inicio + milliseconds(espera.LimiteMs) : relogio::time_point::max();
    const qint64 base = espera.LimiteMemoria > 0 ? (espera.MemoriaInicial > 0 ? espera.MemoriaInicial : MemoriaResidente())
                                                 : 0;
    auto proximaMedida = inicio;
    auto acimaDesde = relogio::time_point::max();
    TFimEspera motivo = TFimEspera::Pronta;
    relogio::time_point fimGraca, proximaRepeticao;
    std::unique_ptr<QTimer> ronda;
    std::unique_lock l(x.m);
    x.eventos = eventos;
    x.aguardando = true;
    bool abandona = false;
    for (;;) {
        if (x.atende(l)) continue;
        if (pronta()) break;
        const auto agora = relogio::now();
        if (motivo == TFimEspera::Pronta) {
            if (cancelada())
                motivo = TFimEspera::Cancelada;
            else if (agora >= limite)
                motivo = TFimEspera::Tempo;
            else if (base > 0 && agora >= proximaMedida) {
                // Growth that lasts a quarter of a second: a collection in
                // work given up earlier only passes through.
                proximaMedida = agora + milliseconds(20);
                if (MemoriaResidente() - base <= espera.LimiteMemoria) acimaDesde = relogio::time_point::max();
                else if (acimaDesde == relogio::time_point::max()) acimaDesde = agora;
                else if (agora - acimaDesde >= milliseconds(250)) motivo = TFimEspera::Memoria;
            }
            if (motivo != TFimEspera::Pronta) {
                fimGraca = agora + milliseconds(qMax(0, espera.GracaMs));
                proximaRepeticao = agora + milliseconds(250);
                l.unlock();
                if (espera.Cancelamento) espera.Cancelamento->Cancela();
                l.lock();
                continue;
            }
        } else if (agora >= fimGraca) {
            abandona = true;
            break;
        } else if (espera.Cancelamento && agora >= proximaRepeticao) {
            proximaRepeticao = agora + milliseconds(250);
            l.unlock();
            espera.Cancelamento->Repete();
            l.lock();
            continue;
        }
        auto prazo = std::min(agora + milliseconds(20), motivo == TFimEspera::Pronta ? limite : fimGraca);
        // Short work ends here without touching the events.
        if (!eventos || agora - inicio < milliseconds(50)) {
            x.cv.wait_until(l, prazo, [&] { return x.pedido || pronta(); });
            continue;
        }
        l.unlock();
        if (!ronda) {
            // The limits, and a cancel from another thread, come with no event.
            ronda = std::make_unique<QTimer>();
            ronda->start(20);
        }
        ProcessaEventos(true);
        l.lock();
    }
    x.eventos = nullptr;
    x.aguardando = false;
    l.unlock();
    if (abandona) Abandona();
    // Work that ended because of a cancel sent elsewhere ended cancelled.
    if (motivo == TFimEspera::Pronta && cancelada()) motivo = TFimEspera::Cancelada;
    return motivo;
}

qint64 MemoriaResidente() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long total = 0, residente = 0;
    const int lidos = std::fscanf(f, "%ld %ld", &total, &residente);
    std::fclose(f);
    return lidos == 2 ? qint64(residente) * sysconf(_SC_PAGESIZE) : 0;
}
