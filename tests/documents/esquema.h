#pragma once
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "testdb.h"
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

class QAction;
class TfrmPrincipal;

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
// Fixture of windows opened from the main window's actions: every right
// (user 0), the documents' windows registered, the main window shown.
class JanelaPrincipalTeste : public BancoTeste {
protected:
    JanelaPrincipalTeste();
    ~JanelaPrincipalTeste() override;
    void SetUp() override;
    void TearDown() override;
    // The main window's action (or its hidden menu item) of that name.
    QAction *acao(const QString &nome);
    std::unique_ptr<TfrmPrincipal> principal;
private:
    testdb::TempHome m_home;
    QTemporaryDir m_cfg;
    QByteArray m_xdg;
};

std::string NomeBanco(const ::testing::TestParamInfo<testdb::Engine> &i);
} // namespace esquema
