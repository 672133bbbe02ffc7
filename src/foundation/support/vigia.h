#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Watches a piece of work from a thread of its own: when the time runs out
// before the object goes, the action runs once on that thread. The action
// must be safe to call from another thread (a driver's cancel,
// QJSEngine::setInterrupted).
class TVigia {
public:
    // limiteMs <= 0: no time limit.
    TVigia(int limiteMs, std::function<void()> acao);
    ~TVigia();
    TVigia(const TVigia &) = delete;
    TVigia &operator=(const TVigia &) = delete;

    bool Disparou() const { return m_disparou; }

private:
    std::function<void()> m_acao;
    std::mutex m_trava;
    std::condition_variable m_cv;
    bool m_fim = false;
    std::atomic<bool> m_disparou{false};
    std::thread m_thread;
};
