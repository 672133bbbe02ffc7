#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/db/dialeto.h"
#include <gtest/gtest.h>

namespace shelltest {

void exec(TConexao &db, const QString &sql, const QVariantMap &params) {
    db.StartTransaction();
    TQuery q(&db);
    q.SetText(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.ParamByName(it.key(), it.value());
    q.ExecSQL();
    db.Commit();
}

QVariant valor(TConexao &db, const QString &sql, const QVariantMap &params) {
    TQuery q(&db);
    q.SetText(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.ParamByName(it.key(), it.value());
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0);
}

void criaTabelasAcesso(TConexao &db) {
    const char *const ddl[] = {
        "CREATE TABLE GRUPOUSUARIO (GUS_CODIGO INTEGER NOT NULL PRIMARY KEY, GUS_DESCRICAO VARCHAR(60))",
        "CREATE TABLE USUARIOS (USU_CODIGO INTEGER NOT NULL PRIMARY KEY, USU_NOME VARCHAR(100), "
        "USU_LOGIN VARCHAR(20), USU_SENHA VARCHAR(200), USU_EMAIL VARCHAR(100), USU_ATIVO CHAR(1), GUS_CODIGO INTEGER, "
        "USU_HISTORICO CHAR(1))",
        "CREATE TABLE USUARIOSLOG (USU_CODIGO INTEGER NOT NULL, USU_CODSEQ INTEGER NOT NULL, USU_NOME VARCHAR(100), "
        "USU_DTHORA TIMESTAMP, USU_IP VARCHAR(130), USU_EXECUTAVEL VARCHAR(100), USU_VERSAOEXEC VARCHAR(100), "
        "USU_DTHORALOGOUT TIMESTAMP, PRIMARY KEY (USU_CODIGO, USU_CODSEQ))",
        "CREATE TABLE PRIVILEGGRUPO (GUS_CODIGO INTEGER NOT NULL, PGU_CODIGO INTEGER NOT NULL, PGU_NOMEACTION VARCHAR(50), "
        "PGU_DESCACTION VARCHAR(60), PGU_ATIVO CHAR(1), PGU_INCLUSAO CHAR(1), PGU_ALTERACAO CHAR(1), PGU_EXCLUSAO CHAR(1), "
        "PGU_TAGACTION INTEGER, PRIMARY KEY (GUS_CODIGO, PGU_CODIGO))",
        "CREATE TABLE PRIVILEGUSUARIO (USU_CODIGO INTEGER NOT NULL, PGU_ACTIONNOME VARCHAR(100) NOT NULL, "
        "PGU_ACTIONDESC VARCHAR(150), PGU_ACTIONATIVO CHAR(1), PRIMARY KEY (USU_CODIGO, PGU_ACTIONNOME))",
        "CREATE TABLE PARAMETROS (PRT_CODIGO INTEGER NOT NULL PRIMARY KEY, PRT_LINKMANUAL VARCHAR(200), "
        "PRT_CLIENTESDIVERSO VARCHAR(18))",
    };
    for (const char *s : ddl) exec(db, QString::fromLatin1(s));
}

Ambiente::Ambiente(testdb::Engine e) : m_fresh(e) {
    m_oldCfg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_cfg.path().toUtf8());
    SetMainDatabase(&m_fresh.conn());
    SessaoPrograma().CodUsuario = 0;
    SessaoPrograma().SeqSessao = 0;
    SessaoPrograma().NomeAcao.clear();
    SessaoPrograma().ArquivoConfigUsuario.clear();
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_oldPrompt = setPrompt(m_prompt);
}

Ambiente::~Ambiente() {
    setPrompt(m_oldPrompt);
    SetMainDatabase(nullptr);
    if (m_oldCfg.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", m_oldCfg);
    SessaoPrograma().CodUsuario = 0;
    SessaoPrograma().SeqSessao = 0;
}

void TesteCadastro::preparaCadastro(const QStringList &tabelas) {
    SetDicionarioPadrao(&dic);
    criaTabelasDicionario(amb->db(), dic, tabelas);
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                    "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
    SessaoPrograma().CodUsuario = 0;
    SessaoPrograma().NomeAcao = "acCadUF";
}

void TesteCadastro::entraComDireitosUF(const char *inclui, const char *altera, const char *exclui) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'G')");
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                    "VALUES (1, 'B', 'B', 'x', 'S', 1, '')");
    exec(amb->db(), "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_DESCACTION, "
                    "PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (1, 1, 'S', 'acCadUF', 'UF', :I, :A, :E, 0)",
         {{"I", inclui}, {"A", altera}, {"E", exclui}});
    exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('MG', 'Minas')");
    SessaoPrograma().CodUsuario = 1;
}

void TesteCadastro::TearDown() {
    SetDicionarioPadrao(nullptr);
    amb.reset();   // the database goes before the dictionary it was made from
}

} // namespace shelltest
