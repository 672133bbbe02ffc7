// The job service: a worker of its own, one cancel token, one wait.
#include "foundation/support/tarefa.h"
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>

// Work runs in order on one worker (its hooks there too, first and last);
// the future gives the value or the work's own exception; a call the work
// hands back runs on the waiting thread and its exception goes back.
TEST(Tarefa, WorkRunsOnItsWorkerAndItsErrorsComeBack) {
    const auto chamador = std::this_thread::get_id();
    std::thread::id inicio, fim, devolvida;
    std::vector<int> ordem;
    {
        TTrabalhador t([&] { inicio = std::this_thread::get_id(); }, [&] { fim = std::this_thread::get_id(); });
        auto um = t.Executa([&] { ordem.push_back(1); return std::this_thread::get_id(); });
        auto erro = t.Executa([&]() -> int {
            ordem.push_back(2);
            throw std::runtime_error("falhou no trabalhador");
        });
        auto volta = t.Executa([&] {
            try {
                TTrabalhador::NoChamador([&] {
                    devolvida = std::this_thread::get_id();
                    throw std::runtime_error("falhou no chamador");
                });
            } catch (const std::runtime_error &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        });
        EXPECT_EQ(t.Aguarda(volta, {}), TFimEspera::Pronta);
        EXPECT_EQ(volta.get(), "falhou no chamador");
        const auto trabalhador = um.get();
        EXPECT_NE(trabalhador, chamador);
        EXPECT_EQ(inicio, trabalhador);
        try {
            erro.get();
            ADD_FAILURE() << "sem erro";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "falhou no trabalhador");
        }
    }
    EXPECT_EQ(devolvida, chamador);
    EXPECT_EQ(fim, inicio);
    EXPECT_EQ(ordem, (std::vector<int>{1, 2}));
}

// A cancel (the token, or another sign of it) and the time limit end the
// wait: the token's actions reach the work, which ends; work that ignores
// them is given up after the grace, the wait never held longer. Clocks are
// generous for a loaded machine.
// A plain get() on work that hands a call back would hang for ever: with the
// watch on it fails loudly, while a call answered late by Aguarda still runs.
TEST(Tarefa, ACallHandedBackThatNoWaitAnswersFailsLoudly) {
    struct Vigia {
        int antes = TTrabalhador::VigiaChamador(200);
        ~Vigia() { TTrabalhador::VigiaChamador(antes); }
    } vigia;
    TTrabalhador t;
    bool rodou = false;
    auto semEspera = t.Executa([&] { TTrabalhador::NoChamador([&] { rodou = true; }); });
    EXPECT_THROW(semEspera.get(), std::logic_error);
    EXPECT_FALSE(rodou);

    // Aguarda answers, even when the call outlasts the watch.
    auto lenta = t.Executa([&] {
        TTrabalhador::NoChamador([&] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
        return 7;
    });
    EXPECT_EQ(t.Aguarda(lenta, {}), TFimEspera::Pronta);
    EXPECT_EQ(lenta.get(), 7);
}

TEST(Tarefa, ACancelOrTheLimitEndsTheWaitAndWorkThatIgnoresItIsGivenUp) {
    // porOutro: the cancel comes from a token this one follows.
    struct Caso { bool obedece; bool porTempo; bool porOutro; TFimEspera fim; };
    const Caso casos[] = {
        {true, false, false, TFimEspera::Cancelada},
        {true, true, false, TFimEspera::Tempo},
        {false, false, true, TFimEspera::Cancelada},
        {false, true, false, TFimEspera::Tempo},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(int(&c - casos));
        auto parar = std::make_shared<std::atomic<bool>>(false);
        auto t = std::make_unique<TTrabalhador>();
        auto futuro = t->Executa([parar] {
            while (!*parar) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        TCancelamento cancelamento;
        const auto alcance = cancelamento.Alcanca([parar, obedece = c.obedece] {
            if (obedece) *parar = true;
        });
        TCancelamento outro;
        const auto segue = outro.Alcanca([&cancelamento] { cancelamento.Cancela(); });
        std::thread outra;
        if (!c.porTempo)
            outra = std::thread([&cancelamento, &outro, porOutro = c.porOutro] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                (porOutro ? outro : cancelamento).Cancela();
            });
        TEspera espera;
        espera.Cancelamento = &cancelamento;
        espera.LimiteMs = c.porTempo ? 200 : 60000;
        espera.GracaMs = 300;
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(t->Aguarda(futuro, espera), c.fim);
        EXPECT_LT(relogio.elapsed(), 10000);
        EXPECT_TRUE(cancelamento.Cancelado());
        EXPECT_EQ(t->Abandonado(), !c.obedece);
        if (outra.joinable()) outra.join();
        t.reset();   // given up: not waited for
        *parar = true;
    }
}

// A token's own time limit cancels it (its actions run once, on another
// thread); one that goes first is never cancelled, and the tokens' limits
// keep their own order.
TEST(Tarefa, ATokensTimeLimitCancelsItUnlessItGoesFirst) {
    std::atomic<int> disparos{0};
    auto cedo = std::make_unique<TCancelamento>();
    auto cedoAlcance = std::make_unique<TCancelamento::Alcance>(cedo->Alcanca([&] { ++disparos; }));
    cedo->CancelaApos(150);
    TCancelamento tarde;
    std::thread::id onde;
    const auto alcance = tarde.Alcanca([&] {
        onde = std::this_thread::get_id();
        ++disparos;
    });
    tarde.CancelaApos(300);
    TCancelamento nunca;
    nunca.CancelaApos(0);
    cedoAlcance.reset();
    cedo.reset();   // before its limit
    QElapsedTimer relogio;
    relogio.start();
    while (!tarde.Cancelado() && relogio.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(relogio.elapsed(), 250);
    ASSERT_TRUE(tarde.Cancelado());
    // The actions run off the canceller's thread, just after the flag.
    while (disparos == 0 && relogio.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(disparos, 1);
    EXPECT_NE(onde, std::this_thread::get_id());
    EXPECT_FALSE(nunca.Cancelado());
}

// The wait bounds the growth of the program's memory too.
TEST(Tarefa, TheMemoryLimitEndsTheWait) {
    TTrabalhador t;
    auto parar = std::make_shared<std::atomic<bool>>(false);
    auto futuro = t.Executa([parar] {
        std::vector<std::vector<char>> blocos;
        while (!*parar && blocos.size() < 200) {
            blocos.emplace_back(4 << 20, 'x');
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    TCancelamento cancelamento;
    const auto alcance = cancelamento.Alcanca([parar] { *parar = true; });
    TEspera espera;
    espera.Cancelamento = &cancelamento;
    espera.LimiteMemoria = 64 << 20;
    espera.GracaMs = 10000;   // the blocks' release is slow under the race checker
    EXPECT_EQ(t.Aguarda(futuro, espera), TFimEspera::Memoria);
    EXPECT_FALSE(t.Abandonado());
}
