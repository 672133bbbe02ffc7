#include "servidorparado.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/excecao.h"
#include "foundation/support/sessao.h"
#include "shell/acoesprincipal.h"
#include "shell/direitos.h"
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <thread>

using namespace shelltest;

namespace {
class Direitos : public TesteAcesso {
protected:
    void SetUp() override {
        TesteAcesso::SetUp();
        auto u = [this](int c, QVariant g) {
            exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_ATIVO, GUS_CODIGO) VALUES (:C, :L, 'S', :G)",
                 {{"C", c}, {"L", QString("U%1").arg(c)}, {"G", g}});
        };
        exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Um')");
        exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Dois')");
        u(0, 0);
        u(1, 1);
        u(2, 2);                      // group without rows
        u(3, QVariant(QMetaType::fromType<int>()));   // no group
        u(4, 5);                      // a group that is not registered, its rows left behind
        priv(1, 1, "acCadUF", "S", "S", "N", "S");
        priv(1, 2, "ACNFEMITIDAS", "N", "S", "S", "S");
        priv(0, 1, "acCadUF", "N", "N", "N", "N");
        priv(5, 1, "acCadUF", "S", "S", "S", "S");
    }
    void priv(int g, int c, const char *acao, const char *ativo, const char *inc, const char *alt, const char *exc) {
        exec(amb->db(),
             "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_ATIVO, PGU_INCLUSAO, PGU_ALTERACAO, "
             "PGU_EXCLUSAO, PGU_TAGACTION) VALUES (:G, :C, :N, :A, :I, :L, :E, 0)",
             {{"G", g}, {"C", c}, {"N", acao}, {"A", ativo}, {"I", inc}, {"L", alt}, {"E", exc}});
    }
};
} // namespace

TEST_P(Direitos, WindowRightsByGroup) {
    const TDireitosJanela nada, tudo{true, true, true}, parcial{true, false, true};
    struct Caso { int usuario; const char *acao; TDireitosJanela antes; TDireitosJanela esperado; };
    const Caso casos[] = {
        {1, "acCadUF", nada, {true, false, true}},          // the group's row
        {1, " accaduf ", nada, {true, false, true}},        // trimmed, any case
        {1, "acNFEmitidas", nada, {true, true, true}},      // PGU_ATIVO plays no part
        {1, "acParametros", nada, nada},                    // no row: keeps what it had
        {1, "acParametros", parcial, parcial},
        {2, "acCadUF", nada, nada},                         // group without any row
        {0, "acCadUF", nada, tudo},                         // group 0: all, whatever its rows say
        {3, "acCadUF", tudo, nada},                         // no group: nothing
        {99, "acCadUF", tudo, nada},                        // no user row: nothing (not group 0's)
        {4, "acCadUF", tudo, nada},                         // unregistered group: nothing, whatever its rows
    };
    for (const Caso &c : casos)
        EXPECT_EQ(DireitosJanela(c.usuario, c.acao, c.antes), c.esperado) << c.usuario << " " << c.acao;
}

TEST_P(Direitos, LoginEnablingFollowsPguAtivo) {
    const QStringList acoes = {"acCadUF", "acNFEmitidas", "acParametros"};
    auto e1 = EstadosAcoesLogin(1, acoes);
    EXPECT_EQ(e1.value("acCadUF"), true);
    EXPECT_FALSE(e1.contains("acNFEmitidas"));   // "ACNFEMITIDAS" is another name at login
    EXPECT_FALSE(e1.contains("acParametros"));
    auto e0 = EstadosAcoesLogin(0, acoes);
    EXPECT_EQ(e0.value("acCadUF", true), false);  // group 0's rows govern at login
    EXPECT_TRUE(EstadosAcoesLogin(2, acoes).isEmpty());
    for (int semGrupo : {99, 4}) {
        const auto sem = EstadosAcoesLogin(semGrupo, acoes);
        EXPECT_EQ(sem.size(), 3) << semGrupo;
        for (bool b : sem) EXPECT_FALSE(b) << semGrupo;
    }
    EXPECT_EQ(GrupoAusenteDoUsuario(4), 5);
    for (int u : {0, 1, 3, 99}) EXPECT_FALSE(GrupoAusenteDoUsuario(u)) << u;
}

TEST_P(Direitos, UserPermissionFlags) {
    auto flag = [this](int u, const char *n, const char *v) {
        exec(amb->db(), "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONATIVO) VALUES (:U, :N, :V)",
             {{"U", u}, {"N", n}, {"V", v}});
    };
    flag(1, "acACESSO_GERADOR_RELATORIO", "S");
    flag(2, "acACESSO_GERADOR_RELATORIO", "N");
    const QString f = "acACESSO_GERADOR_RELATORIO";
    EXPECT_TRUE(VerificarPermissaoUsuario(f, 1, "S"));
    EXPECT_FALSE(VerificarPermissaoUsuario(f, 2, "S"));
    EXPECT_TRUE(VerificarPermissaoUsuario(f, 2, "N"));
    EXPECT_FALSE(VerificarPermissaoUsuario(f, 3, "S"));
    EXPECT_TRUE(VerificarPermissaoUsuario(f, -9, "S"));
    EXPECT_FALSE(VerificarPermissaoUsuario(f, -2, "S"));
    SessaoPrograma().CodUsuario = 1;
    EXPECT_TRUE(VerificarPermissaoUsuario(f, -1, "S"));
    SessaoPrograma().CodUsuario = 2;
    EXPECT_FALSE(VerificarPermissaoUsuario(f, -1, "S"));
    EXPECT_FALSE(VerificarPermissaoUsuario("x' OR '1'='1", -9, "S"));
}

// A rights read that fails at login grants nothing: every governed action
// denied, whatever its laid-out state, the failure said and a new read
// offered; read again once the database answers, the rows count.
TEST_P(Direitos, ALoginWhoseRightsReadFailsGetsNothingAndMayReadAgain) {
    const QHash<QString, bool> acoes = {{"acCadUF", false}, {"acNFEmitidas", true}, {"acRelatorio1", true}};
    renomeiaColunaDireitos(amb->db(), "PGU_ATIVO", "PGU_ATIVO_X");
    QStringList ditos;
    auto r = DireitosDoLogin(1, acoes, [&](const QString &m) {
        ditos << m;
        return ditos.size() < 2;   // once again, then give up
    });
    ASSERT_EQ(ditos.size(), 2);
    EXPECT_TRUE(ditos[0].startsWith(MsgDireitos::FalhaLeitura(QString()).section("\r\n", 0, 0))) << ditos[0].toStdString();
    EXPECT_EQ(r.Falha, ditos[1]);
    EXPECT_EQ(r.Estados.size(), 3);
    for (auto it = r.Estados.cbegin(); it != r.Estados.cend(); ++it) EXPECT_FALSE(*it) << it.key().toStdString();

    // The second offer finds the database whole again.
    int vezes = 0;
    r = DireitosDoLogin(1, acoes, [&](const QString &) {
        renomeiaColunaDireitos(amb->db(), "PGU_ATIVO_X", "PGU_ATIVO");
        return ++vezes == 1;
    });
    EXPECT_EQ(vezes, 1);
    EXPECT_TRUE(r.Falha.isEmpty());
    EXPECT_EQ(r.Estados, (QHash<QString, bool>{{"acCadUF", true}, {"acNFEmitidas", true}, {"acRelatorio1", true}}));
    // Without a row an action keeps its own state; group 0's rows govern too.
    EXPECT_EQ(DireitosDoLogin(2, acoes).Estados, acoes);
    EXPECT_FALSE(DireitosDoLogin(0, acoes).Estados.value("acCadUF", true));
}

INSTANTIATE_TEST_SUITE_P(Bancos, Direitos, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(AcoesPrincipal, CatalogueIsConsistent) {
    QSet<QString> nomes;
    for (const TAcaoPrincipal &a : AcoesPrincipal()) {
        EXPECT_FALSE(nomes.contains(a.Nome)) << a.Nome.toStdString();
        nomes.insert(a.Nome);
        EXPECT_TRUE(a.Tag == -1 || a.Tag == 0 || a.Tag == 1) << a.Nome.toStdString();
        EXPECT_EQ(a.Tag == -1, a.Modo == TModoAbertura::Nenhum || a.Nome == "acSobre") << a.Nome.toStdString();
    }
    for (const QString &n : BarraTarefasPrincipal())
        if (!n.isEmpty()) { EXPECT_TRUE(AcaoPrincipal(n) && AcaoPrincipal(n)->BarraTarefas) << n.toStdString(); }
    EXPECT_EQ(AcoesPermissao().size(), 35);
    EXPECT_EQ(AcoesPermissao().first().Nome, "acACESSO_GERADOR_RELATORIO");
    for (const auto &p : AcoesPermissao()) EXPECT_FALSE(nomes.contains(p.Nome));
    EXPECT_EQ(GetHelpContext(106), 390);
    EXPECT_EQ(GetHelpContext(7), 0);
}

class DireitosServidorParado : public TesteServidorParado {};
INSTANTIATE_TEST_SUITE_P(Servidores, DireitosServidorParado,
                         ::testing::Values(testdb::Engine::Postgres, testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

// The designer's right read while the database server stops answering (a
// link that forwards nothing more): the window's thread waits in the job
// service's wait, whose Cancelar ends the check after its grace with a
// message, and the program goes on.
TEST_P(DireitosServidorParado, CancelarEndsTheRightsCheck) {
    TConexao &direta = servidor->Direta();
    exec(direta, "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONATIVO) VALUES (1, :N, 'S')",
         {{"N", "acACESSO_GERADOR_RELATORIO"}});
    TReleBanco &rb = servidor->Rele();
    const QString f = "acACESSO_GERADOR_RELATORIO";
    EXPECT_TRUE(VerificarPermissaoUsuario(f, 1, "S", &rb.Conexao()));
    const auto d = rb.Parado([&] { return VerificarPermissaoUsuario(f, 1, "S", &rb.Conexao()) ? "lida" : "sem direito"; });
    EXPECT_EQ(d.Mensagem, MsgLeituraCancelada);
    // The grace is 3 s; room for a loaded machine, far below the relay's 40 s.
    EXPECT_LT(d.Ms, 20000);
    // The session's worker reads again once the server answers.
    EXPECT_TRUE(VerificarPermissaoUsuario(f, 1, "S", &rb.Conexao()));
    EXPECT_TRUE(VerificarPermissaoUsuario(f, 1, "S", &direta));
    // A record window's rights, read at each of its commands, and the
    // menu's at the login end the same way.
    const auto j = rb.Parado([&] { return DireitosJanela(1, "acCadastro", {}, &rb.Conexao()).Incluir ? "lida" : "sem direito"; });
    EXPECT_EQ(j.Mensagem, MsgLeituraCancelada);
    EXPECT_LT(j.Ms, 20000);
    const auto l = rb.Parado([&] { return QString::number(EstadosAcoesLogin(1, {"acCadastro"}, &rb.Conexao()).size()); });
    EXPECT_EQ(l.Mensagem, MsgLeituraCancelada);
    EXPECT_LT(l.Ms, 20000);
}

// The login's rights read on a server that stops answering: Cancelar in
// the wait, or the watch's cut when no one cancels, ends it denied, said,
// and read again once the server answers.
TEST_P(DireitosServidorParado, ALoginReadCancelledOrCutGrantsNothing) {
    exec(servidor->Direta(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Um')");
    exec(servidor->Direta(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_ATIVO, GUS_CODIGO) VALUES (1, 'U1', 'S', 1)");
    TReleBanco &rb = servidor->Rele();
    const QHash<QString, bool> acoes = {{"acNFEmitidas", true}, {"acRelatorio1", true}};
    for (const int cancelMs : {300, -1}) {
        TDireitosLogin r;
        const auto d = rb.Parado(
            [&] {
                r = DireitosDoLogin(1, acoes, [](const QString &) { return false; }, &rb.Conexao());
                return r.Falha;
            },
            cancelMs);
        EXPECT_TRUE(d.Mensagem.startsWith(MsgDireitos::FalhaLeitura(QString()).section("\r\n", 0, 0)))
            << cancelMs << " " << d.Mensagem.toStdString();
        if (cancelMs >= 0) {
            EXPECT_TRUE(d.Mensagem.contains(MsgLeituraCancelada)) << d.Mensagem.toStdString();
        }
        EXPECT_LT(d.Ms, 30000);
        EXPECT_EQ(r.Estados, (QHash<QString, bool>{{"acNFEmitidas", false}, {"acRelatorio1", false}})) << cancelMs;
        const auto lido = DireitosDoLogin(1, acoes, {}, &rb.Conexao());
        EXPECT_TRUE(lido.Falha.isEmpty()) << lido.Falha.toStdString();
        EXPECT_EQ(lido.Estados, acoes);
    }
}
