#pragma once
// A TCP relay on 127.0.0.1 in front of a server, for tests of a network or
// server that stops answering: Para() keeps every connection (and accepts
// new ones) but forwards nothing more, as a stalled link does; Retoma()
// forwards again what the connections made before the stop hold; Solta()
// closes them all, so whatever still waits on one wakes up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TRelePausavel {
public:
    explicit TRelePausavel(int portaDestino) : m_destino(portaDestino) {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(m_escuta, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_escuta, 16);
        socklen_t n = sizeof a;
        ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        m_porta = ntohs(a.sin_port);
        m_laco = std::thread([this] { roda(); });
    }
    ~TRelePausavel() {
        m_fim = true;
        m_laco.join();
        Solta();
        ::close(m_escuta);
    }
    int Porta() const { return m_porta; }
    void Para() { m_parado = true; }
    void Retoma() { m_parado = false; }
    void Solta() {
        std::lock_guard l(m_trava);
        for (int s : m_sockets) ::shutdown(s, SHUT_RDWR);
    }

private:
    static int conecta(int porta) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(porta));
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    void roda() {
        std::vector<std::pair<int, int>> pares;   // client, server
        while (!m_fim) {
            std::vector<pollfd> fds{{m_escuta, POLLIN, 0}};
            if (!m_parado)
                for (auto [c, s] : pares) {
                    fds.push_back({c, POLLIN, 0});
                    fds.push_back({s, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(m_escuta, nullptr, nullptr);
                const int s = m_parado ? -1 : conecta(m_destino);
                std::lock_guard l(m_trava);
                m_sockets.push_back(c);
                if (s >= 0) {
                    m_sockets.push_back(s);
                    pares.emplace_back(c, s);
                }
            }
            std::vector<size_t> fechados;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const auto &p = pares[(i - 1) / 2];
                const int de = fds[i].fd, para = de == p.first ? p.second : p.first;
                char buf[65536];
                const ssize_t n = ::read(de, buf, sizeof buf);
                if (n <= 0) {
                    ::shutdown(para, SHUT_RDWR);
                    ::shutdown(de, SHUT_RDWR);
                    fechados.push_back((i - 1) / 2);
                    continue;
                }
                for (ssize_t feito = 0; feito < n;) {
                    const ssize_t w = ::write(para, buf + feito, size_t(n - feito));
                    if (w <= 0) break;
                    feito += w;
                }
            }
            std::sort(fechados.begin(), fechados.end());
            fechados.erase(std::unique(fechados.begin(), fechados.end()), fechados.end());
            for (auto it = fechados.rbegin(); it != fechados.rend(); ++it)
                if (*it < pares.size()) pares.erase(pares.begin() + long(*it));
        }
    }
    int m_destino, m_escuta = -1, m_porta = 0;
    std::atomic<bool> m_fim{false}, m_parado{false};
    std::mutex m_trava;
    std::vector<int> m_sockets;
    std::thread m_laco;
};
