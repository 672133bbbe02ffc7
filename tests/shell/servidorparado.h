#pragma once
// A database server that can stop answering, on either engine: the
// PostgreSQL test cluster (the Ambiente's own database) or a throw-away
// Firebird server over TCP (an embedded engine has no link to stall). Each
// is reached straight, to set up and check, and through the stalling relay.
#include "fbservidor.h"
#include "relebanco.h"
#include "shellfixture.h"
#include <gtest/gtest.h>
#include <memory>

namespace shelltest {

class TServidorParado {
public:
    TServidorParado(Ambiente &amb, testdb::Engine e) {
        if (e == testdb::Engine::Postgres) {
            m_direta = &amb.db();
            m_rele = std::make_unique<TReleBanco>(amb.db());
            return;
        }
        m_firebird = std::make_unique<TServidorFirebird>();
        m_propria = std::make_unique<TConexao>(QStringLiteral("servidorfb"));
        m_propria->ServerType = BD_FireBird;
        m_propria->RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(m_firebird->Porta()).arg(m_firebird->Banco());
        m_propria->Params = {QStringLiteral("USER NAME=SYSDBA"), QStringLiteral("PASSWORD=") + m_firebird->Senha()};
        m_propria->Open();
        m_direta = m_propria.get();
        m_rele = std::make_unique<TReleBanco>(*m_direta, m_firebird->Porta());
    }
    TConexao &Direta() { return *m_direta; }
    TReleBanco &Rele() { return *m_rele; }

private:
    std::unique_ptr<TServidorFirebird> m_firebird;
    std::unique_ptr<TConexao> m_propria;
    TConexao *m_direta = nullptr;
    std::unique_ptr<TReleBanco> m_rele;
};

// The rights tables on a server behind the stalling relay, a test per
// engine: PostgreSQL's test cluster, or a Firebird server of the test's own.
class TesteServidorParado : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override {
        if (GetParam() == testdb::Engine::Postgres && !testdb::available(testdb::Engine::Postgres) &&
            !qEnvironmentVariableIsSet("CI"))
            GTEST_SKIP() << "sem PostgreSQL";
        amb = std::make_unique<Ambiente>(GetParam());
        servidor = std::make_unique<TServidorParado>(*amb, GetParam());
        criaTabelasAcesso(servidor->Direta());
    }
    std::unique_ptr<Ambiente> amb;
    std::unique_ptr<TServidorParado> servidor;
};

} // namespace shelltest
