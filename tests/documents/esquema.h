#pragma once
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "testdb.h"
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// The tables these tests touch, made the way the schema step types them.
namespace esquema {
// The built-in dictionary the tests use.
const TDicionarioClass &Dicionario();
// One database per engine for the whole run, with the schema the
// restructuring makes; each test starts with every table empty.
TConexao &BancoLimpo(testdb::Engine e);
void exec(TConexao &c, const QString &sql, const QVariantList &valores = {});
qlonglong conta(TConexao &c, const QString &sqlCount, const QVariantList &valores = {});
QVariant valor(TConexao &c, const QString &sql, const QVariantList &valores = {});

// A taxpayer and a taker with valid check digits.
inline const QString CONTRIB = QStringLiteral("11222333000181");
inline const QString TOMADOR = QStringLiteral("52998224725");
// CONTRIB (a client, "ACME SERVICOS") and TOMADOR ("FULANO") in Curitiba,
// and CST 1 (issued notes, generates ISS).
void insereNotaBasica(TConexao &c);
// A protocol row of CONTRIB's March 2026.
void insereProtocolo(TConexao &c, const QString &protocolo, const QVariant &atualizado);
// An issued note of CONTRIB to TOMADOR on 10/03/2026, without items.
void insereEmitidaSimples(TConexao &c, const QString &serie, int numero, const QString &protocolo = QString());
// A cancelled note of CONTRIB recorded by user 0.
void insereAnulada(TConexao &c, const QString &serie, int numero, const QString &protocolo = QStringLiteral(" "));
// The session's user becomes user 7, whose group may insert and delete on
// that action but not change.
void usuarioQueNaoAltera(TConexao &c, const QString &acao);

// A second connection to the fixture's database of that engine (another user).
std::unique_ptr<TConexao> OutraConexao(testdb::Engine e);

// Fixture: the emptied database as the main connection, a scripted prompt.
class BancoTeste : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    TConexao &c() { return *m_c; }
    const TDicionarioClass *dic() { return &Dicionario(); }
    std::shared_ptr<ScriptedPrompt> p;
private:
    TConexao *m_c = nullptr;
    std::shared_ptr<IPrompt> m_anterior;
};
std::string NomeBanco(const ::testing::TestParamInfo<testdb::Engine> &i);
} // namespace esquema
