/*
 * A thread sleeps up to the limit; the destructor's end flag wakes it early, otherwise the action
 * runs.
 */
#include "vigia.h"
#include <chrono>

TVigia::TVigia(int limiteMs, std::function<void()> acao) : m_acao(std::move(acao)) {
    // No thread at all: the destructor finds it unjoinable.
    if (limiteMs <= 0) return;
    m_thread = std::thread([this, limiteMs] {
        std::unique_lock l(m_trava);
        if (m_cv.wait_for(l, std::chrono::milliseconds(limiteMs), [this] { return m_fim; })) return;
        l.unlock();
        m_disparou = true;
        if (m_acao) m_acao();
    });
}

TVigia::~TVigia() {
    {
        std::lock_guard l(m_trava);
        m_fim = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}
