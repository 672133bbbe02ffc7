#pragma once
#include "foundation/db/conexao.h"
#include "foundation/support/prompt.h"
#include "testdb.h"
#include <QString>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

// The tables the fixed reports read, made from the dictionary without keys
// (rows may leave columns out), one database per engine for the run; each
// test starts with them empty.
namespace bancorel {

TConexao &BancoLimpo(testdb::Engine e);
// INSERT of the row's columns into the table, every value bound.
void insere(TConexao &c, const QString &tabela, const QVariantMap &linha);
void exec(TConexao &c, const QString &sql);

inline const QString CONTRIB = QStringLiteral("11222333000181");
inline const QString TOMADOR = QStringLiteral("52998224725");

// Fixture: the emptied database as the main connection, a scripted prompt.
class BancoRel : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    TConexao &c() { return *m_c; }
    std::shared_ptr<ScriptedPrompt> p;
private:
    TConexao *m_c = nullptr;
    std::shared_ptr<IPrompt> m_anterior;
};
std::string NomeBanco(const ::testing::TestParamInfo<testdb::Engine> &i);

} // namespace bancorel

#define BANCOREL_INSTANCIA(Classe)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Bancos, Classe, ::testing::ValuesIn(testdb::engines()), bancorel::NomeBanco)
