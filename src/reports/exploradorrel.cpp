#include "exploradorrel.h"
#include "dicionariorel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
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

void RenomeiaPastaRelatorio(int pasta, const QString &nome, TConexao *db) {
    TConexao &c = conexao(db);
    const QString n = nomeValido(nome);
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("UPDATE GRELPASTA SET GRP_DESCRICAO = :D WHERE GRP_PASTAID = :P"), {{"D", n}, {"P", pasta}});
    });
    AvisaRelatoriosAlterados();
}

void RenomeiaRelatorio(int item, const QString &nome, TConexao *db) {
    TConexao &c = conexao(db);
    const QString n = nomeValido(nome);
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("UPDATE GRELITEM SET GRI_DESCRICAO = :D, GRI_MODIFICADO = :H WHERE GRI_ITEMID = :I"),
                {{"D", n}, {"H", QDate::currentDate()}, {"I", item}});
    });
    AvisaRelatoriosAlterados();
}

void MoveRelatorio(int item, int pastaDestino, TConexao *db) {
    TConexao &c = conexao(db);
    EmTransacao(c, [&] {
        if (pastaDestino != PastaLixeira)
            executa(c, QStringLiteral("UPDATE GRELTELA SET GRP_PASTAID = :P WHERE GRI_ITEMID = :I"),
                    {{"P", pastaDestino}, {"I", item}});
        executa(c, QStringLiteral("UPDATE GRELITEM SET GRP_PASTAID = :P WHERE GRI_ITEMID = :I"), {{"P", pastaDestino}, {"I", item}});
    });
    AvisaRelatoriosAlterados();
}

void MovePastaRelatorio(int pasta, int novoPai, TConexao *db) {
    TConexao &c = conexao(db);
    if (arvore(pasta, PastasRelatorio(&c)).contains(novoPai))
        throw Exception(QStringLiteral("Uma pasta não pode ser movida para dentro dela mesma."));
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("UPDATE GRELPASTA SET GRP_PASTAPAIID = :PAI WHERE GRP_PASTAID = :P"), {{"PAI", novoPai}, {"P", pasta}});
    });
    AvisaRelatoriosAlterados();
}

void ExcluiRelatorio(int item, TConexao *db) {
    TConexao &c = conexao(db);
    TQuery q(&c);
    q.SetText(QStringLiteral("SELECT GRP_PASTAID FROM GRELITEM WHERE GRI_ITEMID = :I"));
    q.ParamByName("I", item);
    q.Open();
    if (q.Eof()) return;
    const bool naLixeira = q.AsInteger("GRP_PASTAID") == PastaLixeira;
    q.Close();
    EmTransacao(c, [&] {
        if (naLixeira) {
            executa(c, QStringLiteral("DELETE FROM GRELTELA WHERE GRI_ITEMID = :I"), {{"I", item}});
            executa(c, QStringLiteral("DELETE FROM GRELITEM WHERE GRI_ITEMID = :I"), {{"I", item}});
        } else {
            // The links keep the old folder: the report leaves the windows'
            // menus while in the bin and comes back with them if moved back.
            executa(c, QStringLiteral("UPDATE GRELITEM SET GRP_PASTAID = :P, GRI_DELETADO = :H WHERE GRI_ITEMID = :I"),
                    {{"P", PastaLixeira}, {"H", QDate::currentDate()}, {"I", item}});
        }
    });
    AvisaRelatoriosAlterados();
}

void ExcluiPastaRelatorio(int pasta, TConexao *db) {
    TConexao &c = conexao(db);
    const QList<int> pastas = arvore(pasta, PastasRelatorio(&c));
    EmTransacao(c, [&] {
        for (int p : pastas) {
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
    EmTransacao(c, [&] {
        executa(c, QStringLiteral("DELETE FROM GRELTELA WHERE GRI_ITEMID IN (SELECT GRI_ITEMID FROM GRELITEM WHERE GRP_PASTAID = :L)"),
                {{"L", PastaLixeira}});
        executa(c, QStringLiteral("DELETE FROM GRELITEM WHERE GRP_PASTAID = :L AND MOD_CODIGO = :M"),
                {{"L", PastaLixeira}, {"M", ModuloRelatorios}});
    });
    AvisaRelatoriosAlterados();
}
