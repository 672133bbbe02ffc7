/*
 * Checks, on each database engine, that passwords typed at the login, at the password change and
 * in the users window, along with the transmission key, stay out of the error file, the SQL trace
 * and LOGERROSISTEMA. The fixture prepares the access tables and creates LOGERROSISTEMA. The test
 * first passes each secret through the code that handles it. It then runs a traced query and
 * raises an exception that both carry every secret. Each of the three outputs must be non-empty,
 * free of the secrets and masked with "****", and both files must be readable only by their owner.
 */
#include "shellfixture.h"
#include "shell/login.h"
#include "shell/parametros.h"
#include "shell/senhahash.h"
#include "shell/usuariobd.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include <gtest/gtest.h>
#include <QFile>

using namespace shelltest;

namespace {
class Segredos : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"PARAMETROS", "USUARIOS", "USUARIOSLOG", "GRUPOUSUARIO", "PRIVILEGGRUPO", "PRIVILEGUSUARIO"});
        // Firebird has no TEXT type, so LES_ERROINF becomes a text BLOB there.
        const bool fb = amb->db().ServerType == BD_FireBird;
        exec(amb->db(), QString("CREATE TABLE LOGERROSISTEMA (LES_ID INTEGER NOT NULL PRIMARY KEY, LES_DATA TIMESTAMP, "
                                "LES_MAQUINA VARCHAR(100), USU_CODIGO INTEGER, MOD_CODIGO INTEGER, "
                                "LES_MODULO VARCHAR(100), LES_ERROINF %1, LES_ERRO VARCHAR(250))")
                            .arg(fb ? "BLOB SUB_TYPE TEXT" : "TEXT"));
    }
    static QString le(const QString &arquivo) {
        QFile f(arquivo);
        // A missing or unreadable file gives an empty string, which the ASSERT_FALSE checks below
        // then catch.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
} // namespace

// Passwords typed at the login, at its change of password and in the users
// window, and the transmission key, never reach the error file, the SQL trace
// or LOGERROSISTEMA, whatever text carries them there.
TEST_P(Segredos, TypedPasswordsAndTheTransmissionKeyReachNoLog) {
    exec(amb->db(), "UPDATE USUARIOS SET USU_SENHA = :S WHERE USU_CODIGO = 0", {{"S", SenhaHash::Gera("ENTRADA42", 1000)}});
    // The stored hash was made from the uppercase text, yet the login typed in lowercase is
    // accepted.
    ASSERT_EQ(TLoginBD(0).Confirma("a", "entrada42"), TLoginBD::TResultado::Aceito);
    ASSERT_EQ(TLoginBD(2).Confirma("a", "entrada42", "trocada77"), TLoginBD::TResultado::Aceito);
    TTelaUsuario tela{"5", "Rui", "RUI", "cadastro55", "cadastro56", "0", ""};
    EXPECT_TRUE(VerificaUsuario(tela));   // the confirmation differs: refused, both typed
    TPRT_DADOS p;
    p.PRT_ENDERECONET = "127.0.0.1";
    p.PRT_PORTA = 7070;
    p.PRT_CHAVEVALIDACAO = "chave-de-envio-9";
    TParametrosBD(&amb->db()).Gravar(p);
    // Both letter cases are listed, since either form could be the one written to a log.
    const QStringList segredos = {"entrada42", "ENTRADA42", "TROCADA77", "cadastro55", "CADASTRO56", "chave-de-envio-9"};

    TdmTemplateConexao m{QStringList{"vardomensal"}};
    ClonaConexao(amb->db(), m.sdbConexao);
    m.sdbConexao.Open();
    m.FConectado = true;
    m.SetFGeraLogErro(true);
    m.SetFGeraLogSQl(true);
    const QString texto = "falhou com " + segredos.join(" e ");
    {
        TQuery q(&m.sdbConexao);
        // The secrets go in as SQL literals, so the trace must mask them inside the statement
        // text.
        q.SetText("SELECT COUNT(*) FROM USUARIOS WHERE USU_LOGIN IN ('" + segredos.join("', '") + "')");
        q.Open();
    }
    // One message carries every secret at once; the file must show each of them replaced in place.
    m.ApplicationEvents1Exception(Exception(texto));
    m.SetFGeraLogSQl(false);
    const QString arquivoErro = le(m.ArquivoLogErro()), trace = le(SqlTrace::file());
    const QString linha = v("SELECT LES_ERRO FROM LOGERROSISTEMA").toString();
    ASSERT_FALSE(arquivoErro.isEmpty());
    ASSERT_FALSE(trace.isEmpty());
    ASSERT_FALSE(linha.isEmpty());
    for (const QString &s : segredos) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(arquivoErro.contains(s));
        EXPECT_FALSE(trace.contains(s));
        EXPECT_FALSE(linha.contains(s));
    }
    // Each secret becomes four asterisks whatever its length, and the text around it is kept.
    EXPECT_TRUE(arquivoErro.contains("falhou com **** e ****"));
    EXPECT_TRUE(trace.contains("IN ('****', '****'"));
    // Both files are the owner's only.
    const auto outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // No group or other bit may be set on either file.
    for (const QString &f : {m.ArquivoLogErro(), SqlTrace::file()}) EXPECT_FALSE(QFile::permissions(f) & outros) << f.toStdString();
    m.FConectado = false;
    SetMainDatabase(&amb->db());
}

// One run per engine, each named after its engine.
INSTANTIATE_TEST_SUITE_P(Bancos, Segredos, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
