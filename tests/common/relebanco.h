#pragma once
// A connection through a stalling relay, for tests of a wait on the
// database that a stopped server holds: Conexao() reaches the server of
// origem (PostgreSQL's test cluster unless another server's port is given)
// through the relay; Parado() runs f with the relay stopped, under
// a wait scope (what a wait window holds) cancelled after a moment, and
// says how f ended and when. Whatever happens the relay forwards again
// after RetomaAposMs, as a server that resumes, so work that holds its
// thread fails on the clock instead of hanging the run.
#include "relepausavel.h"
#include "foundation/db/conexao.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/excecao.h"
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class TReleBanco {
public:
    explicit TReleBanco(const TConexao &origem,
                        int portaServidor = qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt())
        : m_rele(portaServidor), m_via(QStringLiteral("viarele")) {
        origem.CloneTo(m_via);
        const QString banco = origem.RemoteDatabase.section(u':', -1);
        m_via.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(m_rele.Porta()).arg(banco);
        m_via.Open();
    }
    TConexao &Conexao() { return m_via; }
    TRelePausavel &Rele() { return m_rele; }

    struct Desfecho {
        QString Mensagem;   // the exception's, or what f returned
        bool Cancelada = false;
        qint64 Ms = 0;
    };
    static constexpr int RetomaAposMs = 40000;

    // f runs on the calling thread with the relay stopped; cancelMs after
    // the start the scope is cancelled (negative: never). The relay goes
    // on forwarding afterwards.
    Desfecho Parado(const std::function<QString()> &f, int cancelMs = 300) {
        return Vigiado([&] {
            m_rele.Para();
            TLeituraCancelavel escopo;
            QObject contexto;
            if (cancelMs >= 0) QTimer::singleShot(cancelMs, &contexto, [&escopo] { escopo.Cancela(); });
            return f();
        });
    }

    // f on the calling thread, timed, with the relay forwarding again after
    // RetomaAposMs whatever f does, and at the end.
    Desfecho Vigiado(const std::function<QString()> &f) {
        std::atomic<bool> fim{false};
        std::thread guarda([&] {
            for (int i = 0; i < RetomaAposMs / 50 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_rele.Retoma();
        });
        Desfecho d;
        QElapsedTimer relogio;
        relogio.start();
        try {
            d.Mensagem = f();
        } catch (const Exception &e) {
            d.Mensagem = e.Message();
            d.Cancelada = CanceladaPeloUsuario(e);
        }
        d.Ms = relogio.elapsed();
        fim = true;
        guarda.join();
        m_rele.Retoma();
        return d;
    }

private:
    TRelePausavel m_rele;
    TConexao m_via;
};
