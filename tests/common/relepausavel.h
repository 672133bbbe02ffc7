#pragma once
// A TCP relay on 127.0.0.1 in front of a server, for tests of a network or
// server that stops answering: Para() keeps every connection (and accepts
// new ones) but forwards nothing more, as a stalled link does; Retoma()
// forwards again what every connection holds, those made during the stop
// too, as a server that resumes answers what waited for it; Solta()
// closes them all, so whatever still waits on one wakes up. Derruba() is a
// dead link: the relay forgets its connections without a word to the
// client (no FIN, no reset; a packet the client sends later meets no
// connection), and forwards the new ones; it needs CAP_NET_ADMIN (the
// kernel's repair mode closes a socket silently). ParaNovas() stalls only
// the connections made from then on, as a server whose listener stopped
// while its sessions go on; AtrasaNovas(ms) forwards a new connection only
// after ms, as a slow listener. ParaNovasAposResposta() forwards a new
// connection until the server's first reply has reached the client, then
// nothing more: a server whose listener answers a hello while its service
// hangs.
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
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
    // True when the connections were dropped silently; false (with errno
    // kept in Erro()) when the kernel refused the repair mode.
    bool Derruba() {
        m_derruba = 1;
        while (m_derruba == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_erro == 0;
    }
    int Erro() const { return m_erro; }
    // A test's guard: shuts this process's own sockets to the relay, so a
    // client stuck on a forgotten connection wakes up.
    void SoltaClientes() const {
        DIR *d = ::opendir("/proc/self/fd");
        if (!d) return;
        while (dirent *e = ::readdir(d)) {
            const int fd = std::atoi(e->d_name);
            sockaddr_in a{};
            socklen_t n = sizeof a;
            if (fd > 2 && ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0 && a.sin_family == AF_INET &&
                ntohs(a.sin_port) == m_porta)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::closedir(d);
    }
    void Para() { m_parado = true; }
    void Retoma() {
        m_parado = false;
        m_novasParadas = false;
        m_umaResposta = false;
    }
    void ParaNovas() { m_novasParadas = true; }
    void AtrasaNovas(int ms) { m_atrasoMs = ms; }
    void ParaNovasAposResposta() { m_umaResposta = true; }
    // Connections accepted so far.
    int Aceitas() const { return m_aceitas; }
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
        std::vector<std::chrono::steady_clock::time_point> liberados;   // each pair's, from when it forwards
        std::vector<int> umaResposta;   // each pair's: 1 stalls after the server's first reply, 2 stalled
        while (!m_fim) {
            if (m_derruba == 1) {
                derruba(pares);
                liberados.clear();
                umaResposta.clear();
                m_derruba = 0;
            }
            std::vector<pollfd> fds{{m_escuta, POLLIN, 0}};
            std::vector<size_t> indices;   // of the pairs polled
            const auto agora = std::chrono::steady_clock::now();
            if (!m_parado)
                for (size_t i = 0; i < pares.size(); ++i) {
                    if (liberados[i] > agora || (umaResposta[i] == 2 && m_umaResposta)) continue;
                    fds.push_back({pares[i].first, POLLIN, 0});
                    fds.push_back({pares[i].second, POLLIN, 0});
                    indices.push_back(i);
                }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(m_escuta, nullptr, nullptr);
                const int s = m_novasParadas ? -1 : conecta(m_destino);
                ++m_aceitas;
                std::lock_guard l(m_trava);
                m_sockets.push_back(c);
                if (s >= 0) {
                    m_sockets.push_back(s);
                    pares.emplace_back(c, s);
                    liberados.push_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_atrasoMs));
                    umaResposta.push_back(m_umaResposta ? 1 : 0);
                }
            }
            std::vector<size_t> fechados;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const size_t par = indices[(i - 1) / 2];
                const auto &p = pares[par];
                const int de = fds[i].fd, para = de == p.first ? p.second : p.first;
                char buf[65536];
                const ssize_t n = ::read(de, buf, sizeof buf);
                if (n <= 0) {
                    ::shutdown(para, SHUT_RDWR);
                    ::shutdown(de, SHUT_RDWR);
                    fechados.push_back(par);
                    continue;
                }
                if (de == p.second && umaResposta[par] == 1) umaResposta[par] = 2;
                for (ssize_t feito = 0; feito < n;) {
                    // A side the client shut down is no reason to die of SIGPIPE.
                    const ssize_t w = ::send(para, buf + feito, size_t(n - feito), MSG_NOSIGNAL);
                    if (w <= 0) break;
                    feito += w;
                }
            }
            std::sort(fechados.begin(), fechados.end());
            fechados.erase(std::unique(fechados.begin(), fechados.end()), fechados.end());
            for (auto it = fechados.rbegin(); it != fechados.rend(); ++it)
                if (*it < pares.size()) {
                    pares.erase(pares.begin() + long(*it));
                    liberados.erase(liberados.begin() + long(*it));
                    umaResposta.erase(umaResposta.begin() + long(*it));
                }
        }
    }
    void derruba(std::vector<std::pair<int, int>> &pares) {
        std::lock_guard l(m_trava);
        m_erro = 0;
        for (auto [c, s] : pares) {
            int um = 1;
            if (::setsockopt(c, IPPROTO_TCP, TCP_REPAIR, &um, sizeof um) != 0) {
                m_erro = errno;
                ::shutdown(c, SHUT_RDWR);
            }
            ::close(c);
            ::shutdown(s, SHUT_RDWR);
            ::close(s);
            std::erase(m_sockets, c);
            std::erase(m_sockets, s);
        }
        pares.clear();
        m_parado = false;
    }
    int m_destino, m_escuta = -1, m_porta = 0;
    std::atomic<int> m_derruba{0}, m_erro{0}, m_atrasoMs{0}, m_aceitas{0};
    std::atomic<bool> m_fim{false}, m_parado{false}, m_novasParadas{false}, m_umaResposta{false};
    std::mutex m_trava;
    std::vector<int> m_sockets;
    std::thread m_laco;
};
