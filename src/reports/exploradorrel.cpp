#include "exploradorrel.h"
#include "dicionariorel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/gravacaoguardada.h"
#include "foundation/support/excecao.h"
#include "shell/direitos.h"
#include <QSet>

namespace {

TConexao &conexao(TConexao *db) {
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

void executa(TConexao &c, const QString &sql, const QList<QPair<QString, QVariant>> &valores) {
    TQuery q(&c);
    q.SetText(sql);
    for (const auto &[n, v] : valores) q.ParamByName(n, v);
    q.ExecSQL();
}

QString nomeValido(const QString &nome) {
    const QString n = nome.trimmed();
    if (n.isEmpty()) throw Exception(QStringLiteral("Informe o nome."));
    return n.left(60);
}

// The folder and every folder under it.
QList<int> arvore(int pasta, const QList<TPastaRel> &todas) {
    QList<int> r{pasta};
    for (int i = 0; i < r.size(); ++i)
        for (const TPastaRel &p : todas)
            if (p.Pai == r[i] && !r.contains(p.Id)) r << p.Id;
    return r;
}

} // namespace

TAvisoRelatorios &TAvisoRelatorios::Instancia() {
    static TAvisoRelatorios a;
    return a;
}

void AvisaRelatoriosAlterados() { emit TAvisoRelatorios::Instancia().Alterados(); }

bool AcessoGeradorRelatorio(TConexao *db) {
    return VerificarPermissaoUsuario(QStringLiteral("acACESSO_GERADOR_RELATORIO"), -1, QStringLiteral("S"), db);
}

void ConfereAcessoGerador(TConexao *db) {
    if (!AcessoGeradorRelatorio(db)) throw Exception(QString::fromUtf8(MsgSemGerador));
}

QList<TPastaRel> PastasRelatorio(TConexao *db) {
    TQuery q(&conexao(db));
    q.SetText(QStringLiteral("SELECT GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID FROM GRELPASTA "
                             "WHERE MOD_CODIGO = :M ORDER BY GRP_DESCRICAO"));
    q.ParamByName("M", ModuloRelatorios);
    QList<TPastaRel> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append({q.AsInteger("GRP_PASTAID"), q.AsString("GRP_DESCRICAO"), q.AsInteger("GRP_PASTAPAIID")});
    return r;
}

QList<TItemRel> ItensDaPasta(int pasta, TConexao *db) {
    TQuery q(&conexao(db));
    q.SetText(QStringLiteral("SELECT GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO, GRI_TAMANHO, GRI_TIPOITEM, GRI_MODIFICADO "
                             "FROM GRELITEM WHERE GRP_PASTAID = :P AND MOD_CODIGO = :M ORDER BY GRI_DESCRICAO"));
    q.ParamByName("P", pasta);
    q.ParamByName("M", ModuloRelatorios);
    QList<TItemRel> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append({q.AsInteger("GRP_PASTAID"), q.AsInteger("GRI_ITEMID"), q.AsString("GRI_DESCRICAO"),
                  q.AsInteger("GRI_TAMANHO"), q.AsInteger("GRI_TIPOITEM"), q.FieldByName("GRI_MODIFICADO").toDate()});
    return r;
}

int CriaPastaRelatorio(int pai, const QString &nome, const TDicionarioClass &dic, TConexao *db) {
    TConexao &c = conexao(db);
    const QString n = nomeValido(nome);
    const int id = ProximoIdPasta(dic, &c);
    if (id <= 0) throw Exception(QStringLiteral("Não foi possível numerar a pasta."));
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID, GRP_NOMEFORM) "
                                  "VALUES (:M, :P, :D, :PAI, 'Nome')"),
                {{"M", ModuloRelatorios}, {"P", id}, {"D", n}, {"PAI", pai}});
    });
    AvisaRelatoriosAlterados();
    return id;
}

namespace {
// A folder and a report as the explorer showed them: what a write of them is checked against.
TLinhaLida pastaLida(const TPastaRel &p, const TValoresColunas &lidos) {
    return {QStringLiteral("GRELPASTA"), {{QStringLiteral("GRP_PASTAID"), p.Id}}, lidos};
}
TLinhaLida itemLido(const TItemRel &i, const TValoresColunas &lidos) {
    return {QStringLiteral("GRELITEM"), {{QStringLiteral("GRI_ITEMID"), i.Id}}, lidos};
}
} // namespace

void RenomeiaPastaRelatorio(const TPastaRel &lida, const QString &nome, TConexao *db) {
    TConexao &c = conexao(db);
    const QString n = nomeValido(nome);
    EmTransacao(c, [&] {
        AlteraGuardado(c, pastaLida(lida, {{QStringLiteral("GRP_DESCRICAO"), lida.Nome}}), {{QStringLiteral("GRP_DESCRICAO"), n}});
    });
    AvisaRelatoriosAlterados();
}

void RenomeiaRelatorio(const TItemRel &lido, const QString &nome, TConexao *db) {
    TConexao &c = conexao(db);
    const QString n = nomeValido(nome);
    EmTransacao(c, [&] {
        // Where it was listed too: a report another user took to the bin
        // meanwhile is not renamed there unseen.
        AlteraGuardado(c, itemLido(lido, {{QStringLiteral("GRI_DESCRICAO"), lido.Nome}, {QStringLiteral("GRP_PASTAID"), lido.Pasta}}),
                       {{QStringLiteral("GRI_DESCRICAO"), n}, {QStringLiteral("GRI_MODIFICADO"), QDate::currentDate()}});
    });
    AvisaRelatoriosAlterados();
}

void MoveRelatorio(const TItemRel &lido, int pastaDestino, TConexao *db) {
    TConexao &c = conexao(db);
    EmTransacao(c, [&] {
        AlteraGuardado(c, itemLido(lido, {{QStringLiteral("GRP_PASTAID"), lido.Pasta}}), {{QStringLiteral("GRP_PASTAID"), pastaDestino}});
        // The links follow the report they belong to, moved by this same guarded change.
        if (pastaDestino != PastaLixeira)
            executa(c, QStringLiteral("UPDATE GRELTELA SET GRP_PASTAID = :P WHERE GRI_ITEMID = :I"),
                    {{"P", pastaDestino}, {"I", lido.Id}});
    });
    AvisaRelatoriosAlterados();
}

void MovePastaRelatorio(const TPastaRel &lida, int novoPai, TConexao *db) {
    TConexao &c = conexao(db);
    if (arvore(lida.Id, PastasRelatorio(&c)).contains(novoPai))
        throw Exception(QStringLiteral("Uma pasta não pode ser movida para dentro dela mesma."));
    EmTransacao(c, [&] {
        AlteraGuardado(c, pastaLida(lida, {{QStringLiteral("GRP_PASTAPAIID"), lida.Pai}}), {{QStringLiteral("GRP_PASTAPAIID"), novoPai}});
    });
    AvisaRelatoriosAlterados();
}

void ExcluiRelatorio(const TItemRel &lido, TConexao *db) {
    TConexao &c = conexao(db);
    // As a folder: what the user saw when he chose it (its name and place).
    const TLinhaLida l = itemLido(lido, {{QStringLiteral("GRI_DESCRICAO"), lido.Nome}, {QStringLiteral("GRP_PASTAID"), lido.Pasta}});
    EmTransacao(c, [&] {
        if (lido.Pasta == PastaLixeira) {
            ExcluiGuardado(c, l);
            // The links of a report removed for good, in its guarded transaction.
            executa(c, QStringLiteral("DELETE FROM GRELTELA WHERE GRI_ITEMID = :I"), {{"I", lido.Id}});
        } else {
            // The links keep the old folder: the report leaves the windows'
            // menus while in the bin and comes back with them if moved back.
            AlteraGuardado(c, l, {{QStringLiteral("GRP_PASTAID"), PastaLixeira}, {QStringLiteral("GRI_DELETADO"), QDate::currentDate()}});
        }
    });
    AvisaRelatoriosAlterados();
}

void ExcluiPastaRelatorio(const TPastaRel &lida, TConexao *db) {
    TConexao &c = conexao(db);
    EmTransacao(c, [&] {
        ExcluiGuardado(c, pastaLida(lida, {{QStringLiteral("GRP_DESCRICAO"), lida.Nome}, {QStringLiteral("GRP_PASTAPAIID"), lida.Pai}}));
        // The tree as it is now, read inside the change: what another user put
        // under the folder meanwhile goes to the bin too, where it can be restored.
        for (int p : arvore(lida.Id, PastasRelatorio(&c))) {
            executa(c, QStringLiteral("DELETE FROM GRELTELA WHERE GRP_PASTAID = :P AND GRI_ITEMID = -1"), {{"P", p}});
            executa(c, QStringLiteral("UPDATE GRELITEM SET GRP_PASTAID = :L, GRI_DELETADO = :H WHERE GRP_PASTAID = :P"),
                    {{"L", PastaLixeira}, {"H", QDate::currentDate()}, {"P", p}});
            executa(c, QStringLiteral("DELETE FROM GRELPASTA WHERE GRP_PASTAID = :P"), {{"P", p}});
        }
    });
    AvisaRelatoriosAlterados();
}

void EsvaziaLixeira(TConexao *db) {
    TConexao &c = conexao(db);
    // Only what is in the bin when it runs: a report another user restored
    // meanwhile has left it and stays.
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("DELETE FROM GRELTELA WHERE GRI_ITEMID IN (SELECT GRI_ITEMID FROM GRELITEM WHERE GRP_PASTAID = :L)"),
                {{"L", PastaLixeira}});
        executa(c, QStringLiteral("DELETE FROM GRELITEM WHERE GRP_PASTAID = :L AND MOD_CODIGO = :M"),
                {{"L", PastaLixeira}, {"M", ModuloRelatorios}});
    });
    AvisaRelatoriosAlterados();
}
