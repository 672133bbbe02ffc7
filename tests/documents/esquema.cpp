/*
 * Gives the document tests one database per engine, built once by the restructuring step from the
 * built-in dictionary and emptied before every test, plus helpers that run parameterized SQL and
 * insert standard rows. Statements bind their values by position as :P1, :P2 and so on. BancoLimpo
 * creates the databases on demand and keeps them in a static map, which a global test environment
 * clears when the run ends. OutraConexao and the BancoTeste fixture both go through BancoLimpo, so
 * the first test on an engine pays for the schema build. BancoTeste makes the emptied database the
 * main one for each test and restores the previous prompt afterwards.
 */
#include "esquema.h"
#include "foundation/support/excecao.h"
#include "foundation/support/sessao.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/db/rotinasbd.h"
#include <QDate>
#include <map>
#include <QTime>
#include "foundation/schema/dicionariobase.h"

namespace esquema {

// Each value is bound to P followed by its 1-based position, so {a, b} fills :P1 and :P2. The SQL
// text must name its placeholders that way.
void exec(TConexao &c, const QString &sql, const QVariantList &valores) {
    TQuery q(&c);
    q.SetText(sql);
    for (int i = 0; i < valores.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), valores[i]);
    q.ExecSQL();
}

// Binds values the same way as exec. Returns the first column of the first row, or a null QVariant
// when the query yields no row.
QVariant valor(TConexao &c, const QString &sql, const QVariantList &valores) {
    TQuery q(&c);
    q.SetText(sql);
    for (int i = 0; i < valores.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), valores[i]);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0);
}

// A null result from an empty query converts to 0.
qlonglong conta(TConexao &c, const QString &sql, const QVariantList &valores) {
    return valor(c, sql, valores).toLongLong();
}

const TDicionarioClass &Dicionario() {
    static const TDicionarioBase dic;
    return dic;
}

namespace {
// A function-local static, so the map exists before the first test asks for it and before
// Liberacao clears it.
std::map<testdb::Engine, std::unique_ptr<testdb::Fresh>> &bancos() {
    static std::map<testdb::Engine, std::unique_ptr<testdb::Fresh>> b;
    return b;
}
// The databases go before the application does.
class Liberacao : public ::testing::Environment {
public:
    // Destroying each Fresh drops its database. This runs in the environments' teardown, after the
    // last test.
    void TearDown() override { bancos().clear(); }
};
// Registered during static initialization, so it is in place before RUN_ALL_TESTS. Google Test
// takes ownership of the object.
[[maybe_unused]] const auto *liberacao = ::testing::AddGlobalTestEnvironment(new Liberacao);
} // namespace

// The operator[] inserts a null entry on first use. If restructuring fails, the function throws
// with the log and the entry stays null, so the next call tries again. Every call then empties the
// tables for a new test.
TConexao &BancoLimpo(testdb::Engine e) {
    auto &b = bancos()[e];
    if (!b) {
        auto f = std::make_unique<testdb::Fresh>(e);
        TReestruturaBase r;
        if (!r.Execute(&f->conn(), &Dicionario(), false, int(f->conn().ServerType)))
            throw EDatabaseError(QStringLiteral("Reestruturação falhou:\n") + r.Log.join('\n'));
        b = std::move(f);
    }
    TConexao &c = b->conn();
    // Rolls back a transaction a previous test left open, so the deletes below do not join its
    // uncommitted work.
    if (c.InTransaction()) c.Rollback();
    // BAIRRO is dropped rather than emptied because tests create it themselves. Tables the
    // dictionary does not know are left untouched.
    for (const QString &t : GetTabelasBanco(&c, false)) {
        if (t.compare("BAIRRO", Qt::CaseInsensitive) == 0) exec(c, "DROP TABLE BAIRRO");
        else if (Dicionario().Tabela(t)) exec(c, "DELETE FROM " + t);
    }
    LiberaListaTabelas();
    return c;
}

// Builds the shared database first when no test has used this engine yet, so the second connection
// sees the restructured schema.
std::unique_ptr<TConexao> OutraConexao(testdb::Engine e) {
    auto &b = bancos()[e];
    if (!b) BancoLimpo(e);
    return b->another();
}

// The database must exist and be emptied before it becomes the main database. The previous prompt
// is kept so TearDown can put it back.
void BancoTeste::SetUp() {
    m_c = &BancoLimpo(GetParam());
    SetMainDatabase(m_c);
    // Every message of these tests is checked to come with no transaction open.
    p = std::make_shared<ScriptedPrompt>();
    m_anterior = setPrompt(p);
}

// Undoes SetUp's steps in reverse order.
void BancoTeste::TearDown() {
    setPrompt(m_anterior);
    SetMainDatabase(nullptr);
}

// Test names carry the engine's name instead of a numeric index.
std::string NomeBanco(const ::testing::TestParamInfo<testdb::Engine> &i) {
    return testdb::engineName(i.param).toStdString();
}

// Both registers use city 4106902, which matches the CIDADE row inserted below.
void insereNotaBasica(TConexao &c) {
    const QString cad = "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                        " VALUES (:P1, :P2, :P3, 4106902, 'CURITIBA')";
    exec(c, cad, {CONTRIB, "EMC", "ACME SERVICOS"});
    exec(c, cad, {TOMADOR, "EIM", "FULANO"});
    exec(c, "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
    exec(c, "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
}

// Takes atualizado as a QVariant, so a test can pass a null value.
void insereProtocolo(TConexao &c, const QString &protocolo, const QVariant &atualizado) {
    exec(c,
         "INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, PTL_IP, PTL_FORMARECEB, CAD_CNPJCPF,"
         " PTL_QAMANO, PTL_QAMMES, PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_ATUALIZADO)"
         " VALUES (:P1, :P2, :P3, '127.0.0.1', 'INTERNET', :P4, 2026, 3, 'MENSAL', 'N', :P5)",
         {QDate(2026, 4, 2), QTime(10, 0), protocolo, CONTRIB, atualizado});
}

// Every amount is zero. The default protocol, an empty string, is bound to PTL_PROTOCOLORECEB.
void insereEmitidaSimples(TConexao &c, const QString &serie, int numero, const QString &protocolo) {
    exec(c,
         "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
         " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, USU_CODIGO, BD_INTREF)"
         " VALUES (:P1, :P2, :P3, :P4, 0, :P5, 0, 0, 0, 0, 0, 0, 0, 'N', :P6, 0, 0)",
         {CONTRIB, serie, numero, QDate(2026, 3, 10), TOMADOR, protocolo});
}

// The cancellation date is bound as a timestamp at midnight.
void insereAnulada(TConexao &c, const QString &serie, int numero, const QString &protocolo) {
    exec(c,
         "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO, NFA_DTANULACAO,"
         " NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF) VALUES (:P1, 0, :P2, :P3, 'EXTRAVIADA', :P4, 'Perdida', :P5, 0)",
         {CONTRIB, serie, numero, QDateTime(QDate(2026, 3, 5), QTime()), protocolo});
}

// Inserts group 1, user 7 in that group, and a privilege row for the action with PGU_ALTERACAO
// 'N'. The session switches to user 7 only after these rows exist.
void usuarioQueNaoAltera(TConexao &c, const QString &acao) {
    exec(c, "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Consulta')");
    exec(c, "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
            "VALUES (7, 'C', 'C', 'x', 'S', 1, '')");
    exec(c, "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_DESCACTION, "
            "PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (1, 1, 'S', :P1, 'Notas', 'S', 'N', 'S', 0)",
         {acao});
    SessaoPrograma().CodUsuario = 7;
}

} // namespace esquema
