#include "servidorparado.h"
#include "shell/direitos.h"
#include "foundation/support/sessao.h"
#include "shellfixture.h"
#include "shell/login.h"
#include "shell/senhahash.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/cifras.h"
#include "foundation/support/inifile.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/rotinasprograma.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/support/errobanco.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QTimer>
#include <mutex>
#include <thread>

using namespace shelltest;
using R = TLoginBD::TResultado;

namespace {
class Login : public TesteAcesso {
protected:
    void SetUp() override {
        TesteAcesso::SetUp();
        exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Um')");
    }
    void usuario(int cod, const QString &login, const QString &senhaArmazenada, const char *ativo = "S", int grupo = 1) {
        exec(amb->db(),
             "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) "
             "VALUES (:C, :N, :L, :S, :A, :G)",
             {{"C", cod}, {"N", login + " NOME"}, {"L", login}, {"S", senhaArmazenada}, {"A", ativo}, {"G", grupo}});
    }
};
} // namespace

TEST_P(Login, FirstRunSeedsUserZeroAndAcceptsOnlyTheDefaultPairs) {
    {
        TLoginBD l(0);
        EXPECT_FALSE(l.UsuariosExistem());
        EXPECT_EQ(l.Confirma("qxv", "QXV"), R::Aceito);
    }
    // Seeded: code 0, group 0, hashed password, no session row.
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOS").toInt(), 1);
    EXPECT_EQ(v("SELECT GUS_CODIGO FROM USUARIOS WHERE USU_CODIGO = 0").toInt(), 0);
    EXPECT_EQ(v("SELECT USU_LOGIN FROM USUARIOS WHERE USU_CODIGO = 0").toString(), "QUOLT");
    const QString armazenada = v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 0").toString();
    EXPECT_TRUE(SenhaHash::Confere("QUOLT", armazenada));
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG").toInt(), 0);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 0);
    // ... and may design reports.
    EXPECT_TRUE(VerificarPermissaoUsuario("acACESSO_GERADOR_RELATORIO", 0, "S"));
    EXPECT_EQ(v("SELECT PGU_ACTIONDESC FROM PRIVILEGUSUARIO WHERE USU_CODIGO = 0").toString(),
              QStringLiteral("Possui Acesso ao Gerador de Relatório"));

    // From now on the table decides: QXV is no user of it.
    TLoginBD l2(0);
    EXPECT_TRUE(l2.UsuariosExistem());
    EXPECT_EQ(l2.Confirma("QXV", "QXV"), R::Invalido);
    EXPECT_EQ(l2.Confirma("quolt", "quolt"), R::Aceito);
    EXPECT_EQ(SessaoPrograma().CodUsuario, 0);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 1);
    EXPECT_EQ(SessaoPrograma().ArquivoConfigUsuario, "CONFIGPR_6_0");
}

TEST_P(Login, WrongPasswordsCountAndTheThirdEndsTheLogin) {
    usuario(5, "ANA", SenhaHash::Gera("SEGREDO", 1000));
    TLoginBD l(0);
    EXPECT_EQ(l.Confirma("ANA", "ERRADA"), R::Invalido);
    EXPECT_EQ(l.Confirma("BIA", "SEGREDO"), R::Invalido);
    EXPECT_EQ(l.Confirma("ANA", ""), R::Encerrar);
    EXPECT_EQ(amb->prompt().texts(),
              QStringList({"Usuário/Senha inválido!!!", "Usuário/Senha inválido!!!", "Usuário/Senha inválido!!!"}));
    EXPECT_EQ(SessaoPrograma().CodUsuario, 0);
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG").toInt(), 0);
}

TEST_P(Login, InactiveUserIsRefusedAndChangesNothing) {
    usuario(5, "ANA", SenhaHash::Gera("SEGREDO", 1000), "N");
    TLoginBD l(0);
    EXPECT_EQ(l.Confirma("ana", "segredo"), R::Inativo);
    EXPECT_EQ(amb->prompt().last(), "Usuário inativo no sistema");
    EXPECT_EQ(SessaoPrograma().CodUsuario, 0);
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG").toInt(), 0);
}

TEST_P(Login, OldEncipheredPasswordIsAcceptedOnceAndReplacedByItsHash) {
    usuario(7, "CAIO", TCryptoSenha().Criptografa("ABC123"));
    TLoginBD l(0);
    EXPECT_EQ(l.Confirma("CAIO", "abc123"), R::Aceito);
    const QString agora = v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 7").toString();
    EXPECT_TRUE(SenhaHash::Confere("ABC123", agora));
    // The old form is gone: a login now goes through the hash only.
    TLoginBD l2(0);
    EXPECT_EQ(l2.Confirma("CAIO", "ABC123"), R::Aceito);
    EXPECT_EQ(l2.Confirma("CAIO", TCryptoSenha().Criptografa("ABC123")), R::Invalido);
}

TEST_P(Login, SessionNumbersPerUserAndChangeOfUserStampsThePreviousRow) {
    usuario(1, "ANA", SenhaHash::Gera("A", 1000));
    usuario(2, "BIA", SenhaHash::Gera("B", 1000));
    EXPECT_EQ(TLoginBD(0).Confirma("ANA", "A"), R::Aceito);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 1);
    // The other instances' list of sessions names this one by its user.
    EXPECT_TRUE(TConexao::NomeAplicacao().endsWith("/ANA")) << TConexao::NomeAplicacao().toStdString();
    EXPECT_EQ(TLoginBD(0).Confirma("ANA", "A"), R::Aceito);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 2);
    EXPECT_EQ(v("SELECT USU_NOME FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 2").toString(), "ANA");
    EXPECT_EQ(v("SELECT USU_EXECUTAVEL FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 2").toString(),
              AppPaths::executableName());
    EXPECT_TRUE(v("SELECT USU_IP FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 2").toString().contains('/'));

    TLoginBD troca(1);
    EXPECT_EQ(troca.Confirma("BIA", "B"), R::Aceito);
    EXPECT_EQ(SessaoPrograma().CodUsuario, 2);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 1);   // BIA's first session
    EXPECT_TRUE(TConexao::NomeAplicacao().endsWith("/BIA")) << TConexao::NomeAplicacao().toStdString();
    EXPECT_FALSE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 2").isNull());
    EXPECT_TRUE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 1").isNull());
    EXPECT_TRUE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 2").isNull());

}


// Two logins in one process, each with its own session: each keeps its user,
// settings file and session row, and a change of user stamps its own row only.
TEST_P(Login, TwoSessionsSideBySideKeepTheirOwnLogin) {
    usuario(1, "ANA", SenhaHash::Gera("A", 1000));
    usuario(2, "BIA", SenhaHash::Gera("B", 1000));
    TSessao ana, bia;
    EXPECT_EQ(TLoginBD(0, nullptr, ana).Confirma("ANA", "A"), R::Aceito);
    EXPECT_EQ(TLoginBD(0, nullptr, bia).Confirma("BIA", "B"), R::Aceito);
    EXPECT_EQ(TLoginBD(0, nullptr, bia).Confirma("BIA", "B"), R::Aceito);
    EXPECT_EQ(ana.CodUsuario, 1);
    EXPECT_EQ(ana.SeqSessao, 1);
    EXPECT_EQ(ana.ArquivoConfigUsuario, "CONFIGPR_6_1");
    EXPECT_EQ(bia.CodUsuario, 2);
    EXPECT_EQ(bia.SeqSessao, 2);
    EXPECT_EQ(bia.ArquivoConfigUsuario, "CONFIGPR_6_2");
    EXPECT_EQ(SessaoPrograma().CodUsuario, 0);
    EXPECT_EQ(SessaoPrograma().SeqSessao, 0);

    EXPECT_EQ(TLoginBD(1, nullptr, ana).Confirma("BIA", "B"), R::Aceito);
    EXPECT_EQ(ana.CodUsuario, 2);
    EXPECT_EQ(ana.SeqSessao, 3);
    EXPECT_EQ(bia.SeqSessao, 2);
    EXPECT_FALSE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 1 AND USU_CODSEQ = 1").isNull());
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG WHERE USU_CODIGO = 2 AND USU_DTHORALOGOUT IS NULL").toInt(), 3);
}

// A machine without a network: the session is recorded on the loopback
// address without a warning, and closing the program stamps its logout.
TEST_P(Login, WithoutANetworkTheSessionIsRecordedAndStampedAtTheEnd) {
    struct SemRede {
        SemRede() { SetFonteIP([] { return QString(); }); }
        ~SemRede() { SetFonteIP({}); }
    } semRede;
    usuario(5, "ANA", SenhaHash::Gera("A", 1000));
    EXPECT_EQ(TLoginBD(0).Confirma("ANA", "A"), R::Aceito);
    EXPECT_TRUE(amb->prompt().texts().isEmpty()) << amb->prompt().texts().join('|').toStdString();
    EXPECT_EQ(SessaoPrograma().SeqSessao, 1);
    EXPECT_EQ(v("SELECT USU_IP FROM USUARIOSLOG WHERE USU_CODIGO = 5 AND USU_CODSEQ = 1").toString(),
              "127.0.0.1/" + GetHostNome());
    {
        TdmTemplateConexao m{QStringList{"vardomensal"}};
        ClonaConexao(amb->db(), m.sdbConexao);
        m.sdbConexao.Open();
        m.FConectado = true;
        m.FQySistema = std::make_unique<TQySistema>();
        m.FQySistema->SetDatabase(&m.sdbConexao);
    }
    SetMainDatabase(&amb->db());
    EXPECT_FALSE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 5 AND USU_CODSEQ = 1").isNull());
}

// Three machines of the same user logging in at once: each session gets a
// row of its own, and nobody is shown the engine's refusal of a taken number.
TEST_P(Login, SessionsOpenedAtOnceEachGetTheirOwnNumber) {
    struct SemRede {
        SemRede() { SetFonteIP([] { return QString(); }); }
        ~SemRede() { SetFonteIP({}); }
    } semRede;
    struct PromptSeguro : ScriptedPrompt {
        std::mutex m;
        void warning(const QString &t, const QString &c = QString()) override {
            const std::lock_guard l(m);
            ScriptedPrompt::warning(t, c);
        }
    };
    auto p = std::make_shared<PromptSeguro>();
    const auto antigo = setPrompt(p);
    usuario(1, "ANA", SenhaHash::Gera("A", 1000));
    constexpr int porMaquina = 30;
    std::vector<std::thread> maquinas;
    for (int m = 0; m < 3; ++m)
        maquinas.emplace_back([&, m] {
            TConexao c(QStringLiteral("maquina%1").arg(m));
            ClonaConexao(amb->db(), c);
            c.Open();
            TLoginBD l(0, &c);
            for (int i = 0; i < porMaquina; ++i) l.GravaUsuarioLog(1, QStringLiteral("ANA"));
            c.Close();
        });
    for (std::thread &t : maquinas) t.join();
    setPrompt(antigo);
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();
    EXPECT_EQ(v("SELECT COUNT(DISTINCT USU_CODSEQ) FROM USUARIOSLOG WHERE USU_CODIGO = 1").toInt(), 3 * porMaquina);
    EXPECT_EQ(v("SELECT MAX(USU_CODSEQ) FROM USUARIOSLOG WHERE USU_CODIGO = 1").toInt(), 3 * porMaquina);
}

TEST_P(Login, ChangeOfPasswordStoresTheNewHash) {
    usuario(3, "DUDA", SenhaHash::Gera("VELHA", 1000));
    TLoginBD l(2);
    EXPECT_FALSE(TLoginBD::PodeConfirmar(2, "DUDA", "VELHA", "NOVA", ""));
    EXPECT_TRUE(TLoginBD::PodeConfirmar(2, "DUDA", "VELHA", "NOVA", "NOVA"));
    EXPECT_EQ(l.Confirma("DUDA", "VELHA", " nova "), R::Aceito);
    ASSERT_EQ(amb->prompt().shown.size(), 1);
    EXPECT_EQ(amb->prompt().shown.last().kind, "information");
    EXPECT_EQ(amb->prompt().last(), "Senha alterada com sucesso!");
    const QString s = v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 3").toString();
    EXPECT_TRUE(SenhaHash::Confere("NOVA", s));
    EXPECT_EQ(TLoginBD(0).Confirma("DUDA", "VELHA"), R::Invalido);
    EXPECT_EQ(TLoginBD(0).Confirma("DUDA", "NOVA"), R::Aceito);
}

// A new password the database refuses: the user is warned, the result says
// so (the login itself stands), and the old password keeps working.
TEST_P(Login, AFailedChangeOfPasswordIsReportedAndKeepsTheOldOne) {
    const QString velha = SenhaHash::Gera("VELHA", 1000);
    usuario(3, "DUDA", velha);
    exec(amb->db(), "ALTER TABLE USUARIOS ADD CONSTRAINT CK_SENHA_FIXA CHECK (USU_SENHA = '" + velha + "')");
    TLoginBD l(2);
    EXPECT_EQ(l.Confirma("DUDA", "VELHA", "NOVA"), R::SenhaNaoAlterada);
    EXPECT_EQ(amb->prompt().shown.last().kind, "warning");
    EXPECT_TRUE(amb->prompt().last().startsWith("Erro ao atualizar senha do usuário!\r\n"))
        << amb->prompt().last().toStdString();
    EXPECT_EQ(SessaoPrograma().CodUsuario, 3);
    EXPECT_FALSE(amb->db().InTransaction());
    EXPECT_EQ(v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 3").toString(), velha);
    EXPECT_EQ(TLoginBD(0).Confirma("DUDA", "VELHA"), R::Aceito);
}

TEST_P(Login, RemembersTheUserInConfigTela) {
    TLoginBD l(0);
    // No file yet: the default user and password are offered.
    const auto p = l.LeArquivoLogin();
    EXPECT_EQ(p.Usuario, "quolt");
    EXPECT_EQ(p.Senha, "quolt");
    l.GravaArquivoLogin("  ana ");
    const auto p2 = l.LeArquivoLogin();
    EXPECT_EQ(p2.Usuario, "ana");
    EXPECT_TRUE(p2.Senha.isEmpty());
    TIniFile ini(TLoginBD::ArquivoLogin());
    ini.WriteString("LOGIN", "autologin", "S");
    EXPECT_EQ(l.LeArquivoLogin().Senha, "quolt");
}

// The login's reads on a server that stops answering wait off the window's
// thread, so the wait window's Cancelar ends them; the login stays where it
// was and goes through once the server answers.
TEST(LoginServidorParado, TheLoginsReadsEndAtCancelarAndWriteNothing) {
    if (!testdb::available(testdb::Engine::Postgres) && !qEnvironmentVariableIsSet("CI"))
        GTEST_SKIP() << "sem PostgreSQL";
    Ambiente amb(testdb::Engine::Postgres);
    criaTabelasAcesso(amb.db());
    TReleBanco rb(amb.db());
    const int antes = SessaoPrograma().CodUsuario;
    {
        // A new base's first login writes its first user the same way.
        TLoginBD novo(0, &rb.Conexao());
        const TLoginPadrao p = TLoginPadrao::Le();
        const auto d = rb.Parado([&] { return novo.Confirma(p.Usuario1, p.Senha1) == R::Aceito ? "aceito" : "recusado"; });
        EXPECT_EQ(d.Mensagem, MsgLeituraCancelada);
        EXPECT_TRUE(d.Cancelada);
        EXPECT_LT(d.Ms, 20000);
        EXPECT_EQ(SessaoPrograma().CodUsuario, antes);
        EXPECT_EQ(valor(amb.db(), "SELECT COUNT(*) FROM USUARIOS").toInt(), 0);
    }
    exec(amb.db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Um')");
    exec(amb.db(),
         "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) "
         "VALUES (1, 'ANA', 'ANA', :S, 'S', 1)",
         {{"S", SenhaHash::Gera("SEGREDO")}});
    // The dialog's first read, whether there are users at all, the same way.
    const auto abre = rb.Parado([&] { return TLoginBD(0, &rb.Conexao()).UsuariosExistem() ? "com" : "sem"; });
    EXPECT_EQ(abre.Mensagem, MsgLeituraCancelada);
    EXPECT_TRUE(abre.Cancelada);
    EXPECT_LT(abre.Ms, 20000);
    TLoginBD l(0, &rb.Conexao());
    const auto d = rb.Parado([&] { return l.Confirma("ana", "segredo") == R::Aceito ? "aceito" : "recusado"; });
    EXPECT_EQ(d.Mensagem, MsgLeituraCancelada);
    EXPECT_TRUE(d.Cancelada);
    // Ended by Cancelar (above), not by the watch's cut; the bound is room
    // for a loaded machine, far below the relay's 40 s.
    EXPECT_LT(d.Ms, 20000);
    EXPECT_EQ(SessaoPrograma().CodUsuario, antes);
    EXPECT_EQ(valor(amb.db(), "SELECT COUNT(*) FROM USUARIOSLOG").toInt(), 0);
    EXPECT_EQ(l.Confirma("ana", "segredo"), R::Aceito);
    EXPECT_EQ(SessaoPrograma().CodUsuario, 1);
}

// The login's writes (an old password's rewrite, the previous session's
// stamp, the new session's row) on a server behind the stalling relay:
// PostgreSQL's test cluster or a Firebird server of the test's own.
class LoginEscritaServidorParado : public TesteServidorParado {
protected:
    void SetUp() override {
        TesteServidorParado::SetUp();
        if (IsSkipped()) return;
        exec(servidor->Direta(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Um')");
        // The session numbers' look-up binds by the column's type, as the
        // program's dictionary declares it (the catalogue is not asked).
        SetTiposColunaPadrao(&tipos);
    }
    void TearDown() override { SetTiposColunaPadrao(nullptr); }
    struct : TTiposColuna {
        bool TipoDeclarado(const QString &tabela, const QString &coluna, TTypeCampo &tipo) const override {
            if (tabela.compare("USUARIOSLOG", Qt::CaseInsensitive) != 0 || coluna.compare("USU_CODIGO", Qt::CaseInsensitive) != 0)
                return false;
            tipo = tc_Integer;
            return true;
        }
    } tipos;
    void usuario(int cod, const QString &login, const QString &senha) {
        exec(servidor->Direta(),
             "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) "
             "VALUES (:C, :L, :L, :S, 'S', 1)",
             {{"C", cod}, {"L", login}, {"S", senha}});
    }
    QVariant v(const QString &sql) { return valor(servidor->Direta(), sql); }

    // f with the relay forwarding until the login asks for the machine's
    // address (after the password check, before its writes), stopped from
    // then on. A wait no window announced brings its own, as the wait window
    // does (counted in esperas), whose Cancelar comes cancelMs later
    // (negative: never). The relay forwards again at the end.
    TReleBanco::Desfecho paradoNaEscrita(const std::function<QString()> &f, int cancelMs) {
        TReleBanco &rb = servidor->Rele();
        std::atomic<bool> parado{false};
        struct Restaura {
            ~Restaura() {
                TTrabalhoBanco::DefineEsperaPadrao({});
                SetFonteIP({});
            }
        } restaura;
        SetFonteIP([&] {
            rb.Rele().Para();
            parado = true;
            return QString();
        });
        TTrabalhoBanco::DefineEsperaPadrao([&, cancelMs]() -> std::shared_ptr<void> {
            if (!parado) return {};
            ++esperas;
            struct Janela {
                TLeituraCancelavel escopo;
                QTimer cancelar;
            };
            auto j = std::make_shared<Janela>();
            if (cancelMs >= 0) {
                j->cancelar.setSingleShot(true);
                QObject::connect(&j->cancelar, &QTimer::timeout, [e = &j->escopo] { e->Cancela(); });
                j->cancelar.start(cancelMs);
            }
            return j;
        });
        return rb.Vigiado(f);
    }
    int esperas = 0;
};
INSTANTIATE_TEST_SUITE_P(Servidores, LoginEscritaServidorParado,
                         ::testing::Values(testdb::Engine::Postgres, testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

// A change of user whose writes meet a stopped server: the wait window's
// Cancelar, or the watch's cut when no one cancels, refuses the login, the
// previous user's session goes on, and nothing of it lands once the server
// answers again; the next OK logs in.
TEST_P(LoginEscritaServidorParado, ALoginWhoseWritesAreCancelledOrCutIsRefusedAndWritesNothingLater) {
    TConexao &via = servidor->Rele().Conexao();
    usuario(1, "ANA", SenhaHash::Gera("A", 1000));
    const QString antiga = TCryptoSenha().Criptografa("B");
    usuario(2, "BIA", antiga);
    for (const int cancelMs : {300, -1}) {
        exec(servidor->Direta(), "DELETE FROM USUARIOSLOG");
        exec(servidor->Direta(), "UPDATE USUARIOS SET USU_SENHA = :S WHERE USU_CODIGO = 2", {{"S", antiga}});
        ASSERT_EQ(TLoginBD(0, &via).Confirma("ANA", "A"), R::Aceito);
        const TSessao ana = SessaoPrograma();
        amb->prompt().shown.clear();
        esperas = 0;
        TLoginBD troca(1, &via);
        const auto d = paradoNaEscrita([&] { return troca.Confirma("BIA", "B") == R::Aceito ? "aceito" : "recusado"; },
                                       cancelMs);
        if (cancelMs >= 0) {
            EXPECT_EQ(d.Mensagem, MsgLeituraCancelada) << d.Mensagem.toStdString();
            EXPECT_TRUE(d.Cancelada);
            // Cancelar plus the grace; room for a loaded machine, far below
            // the relay's 40 s.
            EXPECT_LT(d.Ms, 20000);
        } else {
            EXPECT_EQ(d.Mensagem, QString::fromUtf8("Erro ao atualizar log de usuários\r\n") +
                                      QString::fromUtf8(ErroBanco::SemServidor))
                << d.Mensagem.toStdString();
            EXPECT_LT(d.Ms, 30000);
        }
        EXPECT_GE(esperas, 1) << cancelMs;
        EXPECT_TRUE(amb->prompt().shown.isEmpty()) << amb->prompt().texts().join('|').toStdString();
        EXPECT_EQ(SessaoPrograma().CodUsuario, 1);
        EXPECT_EQ(SessaoPrograma().SeqSessao, ana.SeqSessao);
        EXPECT_EQ(SessaoPrograma().ArquivoConfigUsuario, ana.ArquivoConfigUsuario);
        EXPECT_TRUE(TConexao::NomeAplicacao().endsWith("/ANA")) << TConexao::NomeAplicacao().toStdString();
        // What the given-up work still held reaches the server now: none of it stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG WHERE USU_CODIGO = 2").toInt(), 0) << cancelMs;
        EXPECT_TRUE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 1").isNull()) << cancelMs;
        EXPECT_EQ(v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 2").toString().trimmed(), antiga) << cancelMs;

        EXPECT_EQ(troca.Confirma("BIA", "B"), R::Aceito);
        EXPECT_EQ(SessaoPrograma().CodUsuario, 2);
        EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOSLOG WHERE USU_CODIGO = 2").toInt(), 1);
        EXPECT_FALSE(v("SELECT USU_DTHORALOGOUT FROM USUARIOSLOG WHERE USU_CODIGO = 1").isNull());
        EXPECT_TRUE(SenhaHash::Confere("B", v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 2").toString()));
    }
}

// A change of password given up on a stopped server: the old password
// stays, also once the server answers, and the next try stores the new one.
TEST_P(LoginEscritaServidorParado, ANewPasswordGivenUpIsNotStoredLater) {
    TConexao &via = servidor->Rele().Conexao();
    const QString velha = SenhaHash::Gera("VELHA", 1000);
    usuario(3, "DUDA", velha);
    TLoginBD l(0, &via);
    ASSERT_EQ(l.Confirma("DUDA", "VELHA"), R::Aceito);
    amb->prompt().shown.clear();
    const auto d = servidor->Rele().Parado([&] { return l.GravaNovaSenha("NOVA") ? "gravada" : "recusada"; });
    EXPECT_EQ(d.Mensagem, "recusada");
    EXPECT_LT(d.Ms, 20000);
    EXPECT_EQ(amb->prompt().texts(),
              QStringList{QString::fromUtf8("Erro ao atualizar senha do usuário!\r\n") + MsgLeituraCancelada})
        << amb->prompt().texts().join('|').toStdString();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 3").toString().trimmed(), velha);
    EXPECT_TRUE(l.GravaNovaSenha("NOVA"));
    EXPECT_TRUE(SenhaHash::Confere("NOVA", v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 3").toString()));
}

INSTANTIATE_TEST_SUITE_P(Bancos, Login, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
