#include "login.h"
#include "foundation/records/gravacaoguardada.h"
#include "senhahash.h"
#include "acoesprincipal.h"
#include "direitos.h"
#include "foundation/support/apppaths.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/logerro.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/settings.h"
#include "foundation/support/segredos.h"
#include "foundation/support/cifras.h"
#include <QDateTime>
#include <QDir>

namespace {
const char *const kInvalido = "Usuário/Senha inválido!!!";
const char *const kInativo = "Usuário inativo no sistema";
const char *const kErroLog = "Erro ao atualizar log de usuários\r\n";
const char *const kErroIP = "Erro ao recuperar IP da máquina";
const char *const kErroArquivo = "Erro ao gravar arquivo de Login!\r\n";
const char *const kErroSenha = "Erro ao atualizar senha do usuário!\r\n";
const char *const kSenhaAlterada = "Senha alterada com sucesso!";

QString S(const char *t) { return QString::fromUtf8(t); }

TConexao &conexao(TConexao *db) {
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

// Without a network the machine is still itself: the loopback address.
QString enderecoMaquina() {
    const QString ip = GetIP();
    return ip.isEmpty() ? QStringLiteral("127.0.0.1") : ip;
}

// A USUARIOS row as the login's check reads it.
struct TUsuarioLido {
    QString Senha;           // as compared (CHAR trimmed)
    QString SenhaGuardada;   // as stored, for the guarded rewrite
    bool Ativo;
    int Codigo;
    QString Nome;
};

// The work of fn in a transaction of its own (a savepoint in an open one).
template <typename F> void emTransacao(TConexao &db, F fn) { EmTransacao(db, fn); }

using TConfirma = TTrabalhoBanco::TConfirma;

// The machine as the session row names it, looked up (and its failure told)
// on the window's thread before the writes go.
struct TMaquina {
    QString Ip;
    bool NovaSeq = true;   // the session takes the row's number
};
TMaquina maquina() {
    try {
        return {enderecoMaquina() + u'/' + GetHostNome(), true};
    } catch (const Exception &e) {
        prompt().warning(S(kErroIP) + e.Message());
        return {QStringLiteral("Local ") + e.Message(), false};
    }
}

// A failed write of the login's record, said as such; a cancel stays one.
[[noreturn]] void falhaRegistro() {
    try {
        throw;
    } catch (const ETarefaCancelada &) {
        throw;
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(S(kErroLog) + e.Message(), e.Code, e.TextoMotor);
    } catch (const std::exception &e) {
        throw Exception(S(kErroLog) + LogErro::MensagemExcecao(e));
    }
}
} // namespace

TLoginPadrao TLoginPadrao::Le() {
    TRegistroWin r;
    const QString k = QStringLiteral("LOGIN");
    return {r.BuscaRegistro(k, QStringLiteral("USUARIOPADRAO1"), "QUOLT"),
            r.BuscaRegistro(k, QStringLiteral("SENHAPADRAO1"), "QUOLT"),
            r.BuscaRegistro(k, QStringLiteral("USUARIOPADRAO2"), "QXV"),
            r.BuscaRegistro(k, QStringLiteral("SENHAPADRAO2"), "QXV")};
}

TLoginBD::TLoginBD(int modo, TConexao *db, TSessao &sessao) : m_db(db), m_sessao(sessao), m_modo(modo) {
    m_usuariosExistem = UserExists();
}

bool TLoginBD::UserExists() {
    // Off the window's thread, as the password check below.
    return TTrabalhoBanco::DaSessao(conexao(m_db)).Executa([](TConexao &c) {
        TQuery q(&c);
        q.SQL << QStringLiteral("SELECT COUNT(USU_CODIGO) AS QT FROM USUARIOS");
        q.Open();
        return !q.Eof() && q.AsInteger(QStringLiteral("QT")) > 0;
    });
}

bool TLoginBD::PodeConfirmar(int modo, const QString &usuario, const QString &senha, const QString &novaSenha,
                             const QString &confSenha) {
    if (usuario.isEmpty() || senha.isEmpty()) return false;
    return modo != 2 || (!novaSenha.isEmpty() && !confSenha.isEmpty());
}

bool TLoginBD::confereSenha(const QString &senha, const QString &armazenada, bool *formaAntiga) const {
    *formaAntiga = false;
    if (SenhaHash::EhHash(armazenada)) return SenhaHash::Confere(senha, armazenada);
    // The old enciphered form: compared once, then replaced by its hash.
    const QString t = armazenada.trimmed();
    if (t.isEmpty()) return false;
    TCryptoSenha cifra;
    if (cifra.Criptografa(senha).toUpper() != t.toUpper()) return false;
    *formaAntiga = true;
    return true;
}

namespace {
// A user's row as the login read its password.
TLinhaLida senhaLida(int codigo, const QString &armazenada) {
    return {QStringLiteral("USUARIOS"), {{QStringLiteral("USU_CODIGO"), codigo}}, {{QStringLiteral("USU_SENHA"), armazenada}}};
}
} // namespace

namespace {
// An old-form password rewritten to its hash, only over the one the login
// read. False when an administrator set another meanwhile: his stays.
bool trocaPorHash(TConexao &db, int codigo, const QString &armazenada, const QString &hash) {
    try {
        emTransacao(db, [&] { AlteraGuardado(db, senhaLida(codigo, armazenada), {{QStringLiteral("USU_SENHA"), hash}}); });
        return true;
    } catch (const ERegistroAlterado &) {
        return false;
    }
}

// The previous user's session row stamped at a change of user.
void fechaSessaoAnterior(TConexao &db, int seq, const QString &executavel, int codAnterior) {
    TQuery q(&db);
    // Stamps this program's own session row only: no other user writes it.
    q.SQL << QStringLiteral("UPDATE USUARIOSLOG SET USU_DTHORALOGOUT = CURRENT_TIMESTAMP ")
          << QStringLiteral(" WHERE USU_CODSEQ = :SEQ AND USU_EXECUTAVEL = :USU_EXECUTAVEL ")
          << QStringLiteral(" AND USU_CODIGO = :USU_CODIGO ");
    q.ParamByName(QStringLiteral("SEQ"), seq);
    q.ParamByName(QStringLiteral("USU_EXECUTAVEL"), executavel);
    q.ParamByName(QStringLiteral("USU_CODIGO"), codAnterior);
    q.ExecSQL();
}

// The session's row of USUARIOSLOG; its number. Sessions of the same user
// opened at once each take their own.
// antes: what goes in the same transaction, before it (again at each try).
int insereSessao(TConexao &db, int codigo, const QString &login, const QString &ip, const QString &executavel,
                 const QString &versao, const std::function<void()> &antes, const TConfirma &confirma) {
    return InsereComProximoCodigo(
        QStringLiteral("USUARIOSLOG"), QStringLiteral("USU_CODSEQ"),
        [&](int codSeq) {
            if (antes) antes();
            TQuery q(&db);
            q.SQL << QStringLiteral("INSERT INTO USUARIOSLOG ( USU_CODIGO, USU_CODSEQ, USU_NOME, USU_DTHORA, USU_IP, USU_EXECUTAVEL, USU_VERSAOEXEC )")
                  << QStringLiteral("VALUES ( :USU_CODIGO, :USU_CODSEQ, :USU_NOME, :USU_DTHORA, :USU_IP, :USU_EXECUTAVEL, :USU_VERSAOEXEC )");
            q.ParamByName(QStringLiteral("USU_CODIGO"), codigo);
            q.ParamByName(QStringLiteral("USU_CODSEQ"), codSeq);
            q.ParamByName(QStringLiteral("USU_NOME"), login);
            q.ParamByName(QStringLiteral("USU_DTHORA"), QDateTime::currentDateTime());
            q.ParamByName(QStringLiteral("USU_EXECUTAVEL"), executavel);
            q.ParamByName(QStringLiteral("USU_VERSAOEXEC"), versao);
            q.ParamByName(QStringLiteral("USU_IP"), ip);
            q.ExecSQL();
            confirma();
        },
        {{QStringLiteral("USU_CODIGO"), codigo}}, &db);
}
} // namespace

void TLoginBD::semeiaPrimeiroUsuario() {
    const TLoginPadrao p = TLoginPadrao::Le();
    // A new base's first login: written off the window's thread too, so a
    // server that stops answering holds the wait window and its Cancelar.
    // The work takes copies: a wait given up returns while it may still run.
    const TAcaoPermissao gerador = AcoesPermissao().first();
    TTrabalhoBanco::DaSessao(conexao(m_db)).Grava([p, gerador](TConexao &db, const TConfirma &confirma) { emTransacao(db, [&] {
        TQuery q(&db);
        q.SQL << QStringLiteral("INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO,USU_EMAIL)")
              << QStringLiteral("VALUES (0, :USU_NOME, :USU_LOGIN, :USU_SENHA, 'S', 0, :USU_EMAIL)");
        q.ParamByName(QStringLiteral("USU_NOME"), p.Usuario1.toUpper());
        q.ParamByName(QStringLiteral("USU_LOGIN"), p.Usuario1.toUpper());
        q.ParamByName(QStringLiteral("USU_SENHA"), SenhaHash::Gera(p.Senha1.toUpper()));
        q.ParamByName(QStringLiteral("USU_EMAIL"), QString());
        q.ExecSQL();
        // The first administrator may design reports from the start.
        TQuery f(&db);
        f.SQL << QStringLiteral("INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, PGU_ACTIONATIVO)")
              << QStringLiteral("VALUES (0, :PGU_ACTIONNOME, :PGU_ACTIONDESC, 'S')");
        f.ParamByName(QStringLiteral("PGU_ACTIONNOME"), gerador.Nome);
        f.ParamByName(QStringLiteral("PGU_ACTIONDESC"), gerador.Caption);
        f.ExecSQL();
        confirma();
    }); return true; });
}

TLoginBD::TResultado TLoginBD::Confirma(const QString &usuario, const QString &senhaDigitada, const QString &novaSenha) {
    const QString login = usuario.trimmed().toUpper();
    const QString senha = senhaDigitada.toUpper();
    for (const QString &s : {senhaDigitada, senha, novaSenha, novaSenha.trimmed().toUpper()}) Segredos::Registra(s);
    bool achou = false;
    bool ativo = true;
    std::optional<int> grupoAusente;   // read with the login's writes (grupoLido)
    bool grupoLido = false;

    if (m_usuariosExistem) {
        // Read off the window's thread: a server that stops answering holds
        // the wait window, whose Cancelar ends the login's check.
        const auto linhas = TTrabalhoBanco::DaSessao(conexao(m_db)).Executa([login](TConexao &c) {
            TQuery q(&c);
            q.SQL << QStringLiteral("SELECT * FROM USUARIOS") << QStringLiteral("WHERE UPPER(USU_LOGIN) = :USU_LOGIN");
            q.ParamByName(QStringLiteral("USU_LOGIN"), login);
            q.Open();
            QList<TUsuarioLido> r;
            for (; !q.Eof(); q.Next())
                r.append({q.AsString(QStringLiteral("USU_SENHA")), q.FieldByName(QStringLiteral("USU_SENHA")).toString(),
                          q.AsString(QStringLiteral("USU_ATIVO")).trimmed() != QLatin1String("N"),
                          q.AsInteger(QStringLiteral("USU_CODIGO")), q.AsString(QStringLiteral("USU_NOME"))});
            return r;
        });
        bool formaAntiga = false;
        for (const TUsuarioLido &u : linhas) {
            if (!confereSenha(senha, u.Senha, &formaAntiga)) continue;
            achou = true;
            m_senhaLida = u.SenhaGuardada;
            ativo = u.Ativo;
            m_codUsuario = u.Codigo;
            m_nomeUsuario = u.Nome;
            break;
        }
        AppPaths::folder(QStringLiteral("INI"));
        // An inactive user's login changes nothing of the session.
        if (achou && ativo) {
            // The writes go together through the worker; the session is this
            // user's only once they are stored: a write cancelled, cut or
            // failed refuses the login and leaves the session as it was.
            const TMaquina m = maquina();
            const QString hash = formaAntiga ? SenhaHash::Gera(senha) : QString();
            const QString armazenada = *m_senhaLida, executavel = AppPaths::executableName(), versao = PegaVersao(0);
            const int codigo = m_codUsuario, anterior = m_sessao.CodUsuario, seqAnterior = m_sessao.SeqSessao;
            const bool fecha = m_modo == 1, grupo = m_modo != 2;
            struct TGravado {
                bool Hash = false;
                int Seq = 0;
                std::optional<int> GrupoAusente;
            };
            TGravado g;
            try {
                g = TTrabalhoBanco::DaSessao(conexao(m_db)).Grava([=](TConexao &db, const TConfirma &confirma) {
                    TGravado r;
                    r.Seq = insereSessao(db, codigo, login, m.Ip, executavel, versao, [&] {
                        // Read with the writes: one that fails stores nothing.
                        if (grupo) r.GrupoAusente = GrupoAusenteDoUsuario(codigo, &db);
                        if (!hash.isEmpty()) r.Hash = trocaPorHash(db, codigo, armazenada, hash);
                        if (fecha) fechaSessaoAnterior(db, seqAnterior, executavel, anterior);
                    }, confirma);
                    return r;
                });
            } catch (...) {
                falhaRegistro();
            }
            if (g.Hash) m_senhaLida = hash;
            m_sessao.ArquivoConfigUsuario =
                QStringLiteral("CONFIGPR_") + QString::number(NumeroModulo) + u'_' + QString::number(m_codUsuario);
            m_sessao.CodUsuario = m_codUsuario;
            if (m.NovaSeq) m_sessao.SeqSessao = g.Seq;
            grupoAusente = g.GrupoAusente;
            grupoLido = true;
            GravaArquivoLogin(usuario);
        }
    } else {
        semeiaPrimeiroUsuario();
        m_usuariosExistem = UserExists();
        const TLoginPadrao p = TLoginPadrao::Le();
        achou = (login == p.Usuario1.toUpper() && senha == p.Senha1.toUpper()) ||
                (login == p.Usuario2.toUpper() && senha == p.Senha2.toUpper());
        if (achou) m_codUsuario = m_sessao.CodUsuario;
    }

    if (!achou) {
        prompt().warning(S(kInvalido));
        if (++m_falhas >= 3) return TResultado::Encerrar;
        return TResultado::Invalido;
    }
    if (!ativo) {
        prompt().warning(S(kInativo));
        return TResultado::Inativo;
    }
    // The other instances' list of sessions names this one by its user.
    TConexao::DefineUsuarioPrograma(login);
    if (m_modo == 2) {
        if (!GravaNovaSenha(novaSenha)) return TResultado::SenhaNaoAlterada;
        prompt().information(S(kSenhaAlterada));
    } else if (const auto grupo = grupoLido ? grupoAusente : GrupoAusenteDoUsuario(m_codUsuario, &conexao(m_db))) {
        prompt().warning(MsgDireitos::GrupoAusente(*grupo));
    }
    return TResultado::Aceito;
}

void TLoginBD::GravaUsuarioLog(int codigo, const QString &login) {
    const TMaquina m = maquina();
    int seq = 0;
    try {
        seq = TTrabalhoBanco::DaSessao(conexao(m_db)).Grava([codigo, login, ip = m.Ip, executavel = AppPaths::executableName(),
                                        versao = PegaVersao(0)](TConexao &db, const TConfirma &confirma) {
            return insereSessao(db, codigo, login, ip, executavel, versao, {}, confirma);
        });
    } catch (...) {
        falhaRegistro();
    }
    if (m.NovaSeq) m_sessao.SeqSessao = seq;
}

bool TLoginBD::GravaNovaSenha(const QString &novaSenha) {
    try {
        const QString hash = SenhaHash::Gera(novaSenha.trimmed().toUpper());
        // Through the worker as the login's own writes: one given up is
        // never stored afterwards, so "not changed" stays true.
        TTrabalhoBanco::DaSessao(conexao(m_db)).Grava([hash, lida = m_senhaLida, codigo = m_codUsuario](TConexao &db, const TConfirma &confirma) {
            emTransacao(db, [&] {
                // Only over the password just checked: one an administrator set
                // meanwhile refuses the change; a row gone meanwhile says so.
                if (lida) {
                    AlteraGuardado(db, senhaLida(codigo, *lida), {{QStringLiteral("USU_SENHA"), hash}});
                } else {
                    TQuery q(&db);
                    q.SQL << QStringLiteral("UPDATE USUARIOS") << QStringLiteral("SET USU_SENHA = :USU_NOVASENHA")
                          << QStringLiteral("WHERE USU_CODIGO = :USU_CODIGO");
                    q.ParamByName(QStringLiteral("USU_NOVASENHA"), hash);
                    q.ParamByName(QStringLiteral("USU_CODIGO"), codigo);
                    q.ExecSQL();
                    if (q.RowsAffected() == 0) throw ERegistroAlterado(false);
                }
                confirma();
            });
            return true;
        });
        m_senhaLida = hash;
        return true;
    } catch (const std::exception &e) {
        prompt().warning(S(kErroSenha) + LogErro::MensagemExcecao(e));
        return false;
    }
}

QString TLoginBD::ArquivoLogin() { return AppPaths::file(QStringLiteral("CONFIGTELA.INI")); }

TLoginBD::TPreenchimento TLoginBD::LeArquivoLogin() const {
    const TLoginPadrao p = TLoginPadrao::Le();
    const QString padrao = p.Usuario1.toLower();
    TPreenchimento r;
    const QString arq = ArquivoLogin();
    if (!QFileInfo::exists(arq)) return {padrao, p.Senha1.toLower()};
    TIniFile ini(arq);
    r.Usuario = ini.ReadString(QStringLiteral("LOGIN"), QStringLiteral("USER"), padrao);
    if (ini.ReadString(QStringLiteral("LOGIN"), QStringLiteral("autologin"), QStringLiteral("N")) == QLatin1String("S"))
        r.Senha = p.Senha1.toLower();
    return r;
}

void TLoginBD::GravaArquivoLogin(const QString &usuario) const {
    TIniFile ini(ArquivoLogin());
    ini.setDeferWrites(true);
    ini.WriteString(QStringLiteral("LOGIN"), QStringLiteral("USER"), usuario.trimmed());
    if (!ini.UpdateFile()) prompt().warning(S(kErroArquivo) + ArquivoLogin());
}
