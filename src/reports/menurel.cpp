/*
 * Builds the report menu and the per-window permission tree from the folder table (GRELPASTA), the
 * report table (GRELITEM) and the window-link table (GRELTELA), and saves permission changes back.
 * Folders and reports are read as flat lists, then a recursive walk starting at folder id 0 nests
 * subfolders and reports under their parents, and a visited set stops a folder from being placed
 * twice. Each permission node keeps its mark as read next to its current mark. Saving writes only
 * the nodes whose mark differs, in one transaction, so it depends on the Marcado, MarcadoLido and
 * Ligado values set by MontaArvorePermissao.
 */
#include "menurel.h"
#include "dicionariorel.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/gravacaoguardada.h"
#include "foundation/support/excecao.h"
#include <QSet>
#include <algorithm>

namespace {

// Uses the connection passed in, or GetDatabase() when it is null, and throws when neither gives
// one, so callers always get a reference.
TConexao &conexao(TConexao *db) {
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

struct Ligacoes {
    QSet<QPair<int, int>> pares;   // (folder, item); item -1 for a folder row
    QSet<int> pastas;              // folders with any row
    bool contem(int pasta, int item) const { return pares.contains({pasta, item}); }
};

// Reads every link row for the window. The pastas set lets a folder count as linked when any of
// its reports is linked, even if the folder has no -1 row of its own.
Ligacoes ligacoes(TConexao &db, const QString &janela) {
    Ligacoes l;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT GRP_PASTAID, GRI_ITEMID FROM GRELTELA WHERE GRT_NOMEFORM = :GRT_NOMEFORM"));
    q.ParamByName("GRT_NOMEFORM", janela);
    for (q.Open(); !q.Eof(); q.Next()) {
        const int p = q.AsInteger("GRP_PASTAID");
        l.pares.insert({p, q.AsInteger("GRI_ITEMID")});
        l.pastas.insert(p);
    }
    return l;
}

struct Pasta {
    int id;
    QString nome;
    int pai;
};

// ordem is spliced into the ORDER BY clause exactly as written. soModulo limits the rows to
// ModuloRelatorios.
QList<Pasta> pastas(TConexao &db, bool soModulo, const QString &ordem) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID FROM GRELPASTA") +
              (soModulo ? QStringLiteral(" WHERE MOD_CODIGO = :MOD_CODIGO") : QString()) + QStringLiteral(" ORDER BY ") + ordem);
    if (soModulo) q.ParamByName("MOD_CODIGO", ModuloRelatorios);
    QList<Pasta> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append({q.AsInteger("GRP_PASTAID"), q.AsString("GRP_DESCRICAO"), q.AsInteger("GRP_PASTAPAIID")});
    return r;
}

struct Item {
    int pasta;
    int id;
    QString nome;
};

QList<Item> itens(TConexao &db, bool soModulo, const QString &ordem) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO FROM GRELITEM") +
              (soModulo ? QStringLiteral(" WHERE MOD_CODIGO = :MOD_CODIGO") : QString()) + QStringLiteral(" ORDER BY ") + ordem);
    if (soModulo) q.ParamByName("MOD_CODIGO", ModuloRelatorios);
    QList<Item> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append({q.AsInteger("GRP_PASTAID"), q.AsInteger("GRI_ITEMID"), q.AsString("GRI_DESCRICAO")});
    return r;
}

TNoMenuRel relatorio(const Item &i) {
    TNoMenuRel n;
    n.PastaId = i.pasta;
    n.ItemId = i.id;
    n.Nome = i.nome;
    return n;
}

// Appends to destino, depth-first, each folder whose parent is pai, with the folder's reports
// first and its subfolders after. With a window name, a folder that has no link row is skipped
// along with its whole subtree, and a report is shown only when its own pair is linked.
void filhosMenu(int pai, QList<TNoMenuRel> &destino, const QList<Pasta> &ps, const QList<Item> &is,
                const QString &janela, const Ligacoes &l, QSet<int> &visitadas) {
    for (const Pasta &p : ps) {
        // Without the id check, a folder that names itself as parent would match its own call and
        // recurse without end.
        if (p.pai != pai || p.id == pai) continue;
        if (!janela.isEmpty() && !l.pastas.contains(p.id)) continue;
        if (visitadas.contains(p.id)) continue;   // a folder cycle in the table ends here
        visitadas.insert(p.id);
        TNoMenuRel f;
        f.Pasta = true;
        f.PastaId = p.id;
        f.Nome = p.nome;
        for (const Item &i : is)
            if (i.pasta == p.id && (janela.isEmpty() || l.contem(i.pasta, i.id))) f.Filhos.append(relatorio(i));
        filhosMenu(p.id, f.Filhos, ps, is, janela, l, visitadas);
        destino.append(f);
    }
}

} // namespace

// A report leaf counts. A folder counts only if some descendant is a report, so a chain of empty
// folders gives false.
bool TNoMenuRel::TemRelatorio() const {
    return !Pasta || std::any_of(Filhos.begin(), Filhos.end(), [](const TNoMenuRel &f) { return f.TemRelatorio(); });
}

// std::equal with four iterators also compares the lengths, so trees with different numbers of
// nodes at any level are unequal.
bool MesmoMenu(const QList<TNoMenuRel> &a, const QList<TNoMenuRel> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TNoMenuRel &x, const TNoMenuRel &y) {
        return x.Pasta == y.Pasta && x.PastaId == y.PastaId && x.ItemId == y.ItemId && x.Nome == y.Nome &&
               MesmoMenu(x.Filhos, y.Filhos);
    });
}

// The root holds reports in folder 0, ordered by description, followed by top-level folders in id
// order. An empty window name skips the link filter.
QList<TNoMenuRel> MontaMenuRelatorios(const QString &nomeJanela, TConexao *db) {
    TConexao &c = conexao(db);
    const Ligacoes l = nomeJanela.isEmpty() ? Ligacoes{} : ligacoes(c, nomeJanela);
    const QList<Pasta> ps = pastas(c, true, QStringLiteral("GRP_PASTAID"));
    const QList<Item> is = itens(c, true, QStringLiteral("GRI_DESCRICAO"));
    QList<TNoMenuRel> raiz;
    for (const Item &i : is)
        if (i.pasta == 0 && (nomeJanela.isEmpty() || l.contem(0, i.id))) raiz.append(relatorio(i));
    QSet<int> visitadas;
    filhosMenu(0, raiz, ps, is, nomeJanela, l, visitadas);
    return raiz;
}

// With no window name there is no WHERE clause, so every report is listed. DISTINCT removes the
// repeats that the LEFT JOIN makes when a report is linked to several windows.
QList<TNoMenuRel> RelatoriosDaBarra(const QString &nomeJanela, TConexao *db) {
    TQuery q(&conexao(db));
    q.SetText(QStringLiteral(
        "SELECT DISTINCT GRELITEM.GRP_PASTAID, GRELITEM.GRI_ITEMID, GRELITEM.GRI_DESCRICAO FROM GRELITEM\n"
        "LEFT JOIN GRELTELA ON (( GRELITEM.GRP_PASTAID = GRELTELA.GRP_PASTAID ) AND ( GRELITEM.GRI_ITEMID = GRELTELA.GRI_ITEMID ))\n"
        "%1ORDER BY GRELITEM.GRI_DESCRICAO")
                  .arg(nomeJanela.isEmpty() ? QString() : QStringLiteral("WHERE GRELTELA.GRT_NOMEFORM = :GRT_NOMEFORM\n")));
    if (!nomeJanela.isEmpty()) q.ParamByName("GRT_NOMEFORM", nomeJanela);
    QList<TNoMenuRel> r;
    for (q.Open(); !q.Eof(); q.Next())
        r.append(relatorio({q.AsInteger("GRP_PASTAID"), q.AsInteger("GRI_ITEMID"), q.AsString("GRI_DESCRICAO")}));
    return r;
}

namespace {

// MarcadoLido keeps the mark as read, so alterados can later find the nodes whose mark changed.
TNoPermissaoRel noPermissao(int pasta, int item, const QString &nome, bool marcado, bool ligado) {
    TNoPermissaoRel n;
    n.PastaId = pasta;
    n.ItemId = item;
    n.Nome = nome;
    n.Marcado = n.MarcadoLido = marcado;
    n.Ligado = ligado;
    return n;
}

// Unlike filhosMenu, subfolders come before reports here, and no folder is filtered out. A folder
// is marked when any link row names it, but Ligado is true only for its own -1 row. For example, a
// folder 5 whose only row is (5, 12) is marked but not Ligado.
void filhosPermissao(int pai, QList<TNoPermissaoRel> &destino, const QList<Pasta> &ps, const QList<Item> &is,
                     const Ligacoes &l, QSet<int> &visitadas) {
    for (const Pasta &p : ps) {
        if (p.pai != pai || p.id == pai || visitadas.contains(p.id)) continue;
        visitadas.insert(p.id);
        TNoPermissaoRel f = noPermissao(p.id, -1, p.nome, l.pastas.contains(p.id), l.contem(p.id, -1));
        filhosPermissao(p.id, f.Filhos, ps, is, l, visitadas);
        for (const Item &i : is)
            if (i.pasta == p.id) f.Filhos.append(noPermissao(i.pasta, i.id, i.nome, l.contem(i.pasta, i.id), l.contem(i.pasta, i.id)));
        destino.append(f);
    }
}

// The nodes whose mark changed, in tree order.
void alterados(QList<TNoPermissaoRel> &nos, QList<TNoPermissaoRel *> &r) {
    for (TNoPermissaoRel &n : nos) {
        if (n.Marcado != n.MarcadoLido) r.append(&n);
        alterados(n.Filhos, r);
    }
}

} // namespace

// Reports are read twice: root reports ordered by description, nested ones by folder and id.
// Folders are ordered by description.
QList<TNoPermissaoRel> MontaArvorePermissao(const QString &nomeJanela, TConexao *db) {
    TConexao &c = conexao(db);
    const Ligacoes l = ligacoes(c, nomeJanela);
    const QList<Pasta> ps = pastas(c, false, QStringLiteral("GRP_DESCRICAO"));
    QList<TNoPermissaoRel> raiz;
    for (const Item &i : itens(c, false, QStringLiteral("GRI_DESCRICAO")))
        if (i.pasta == 0) raiz.append(noPermissao(0, i.id, i.nome, l.contem(0, i.id), l.contem(0, i.id)));
    QSet<int> visitadas;
    filhosPermissao(0, raiz, ps, itens(c, false, QStringLiteral("GRP_PASTAID, GRI_ITEMID")), l, visitadas);
    return raiz;
}

// Works one level deep only: an unmarked top-level node clears its direct children, and deeper
// descendants keep their marks.
void AjustaMarcasPermissao(QList<TNoPermissaoRel> &arvore) {
    for (TNoPermissaoRel &n : arvore)
        if (!n.Marcado)
            for (TNoPermissaoRel &f : n.Filhos) f.Marcado = false;
}

// Writes only the changed nodes, inside one transaction. If an exception leaves EmTransacao, the
// loop after it is not reached, so the nodes keep their read state and a retry writes the same
// changes.
void GravaPermissaoRelatorios(const QString &nomeJanela, QList<TNoPermissaoRel> &arvore, TConexao *db) {
    TConexao &c = conexao(db);
    QList<TNoPermissaoRel *> r;
    alterados(arvore, r);
    EmTransacao(c, [&] {
        for (const TNoPermissaoRel *n : std::as_const(r)) {
            const TLinhaLida l{QStringLiteral("GRELTELA"),
                               {{QStringLiteral("GRP_PASTAID"), n->PastaId},
                                {QStringLiteral("GRI_ITEMID"), n->ItemId},
                                {QStringLiteral("GRT_NOMEFORM"), nomeJanela}},
                               {}};
            if (!n->Marcado) {
                // A folder shown marked by its reports' rows alone has no row of its own.
                if (n->Ligado) ExcluiGuardado(c, l);
                continue;
            }
            ExigeAusente(c, l);
            TQuery q(&c);
            // The row is stored under ModuloRelatorios, the same module that pastas and itens
            // filter on when soModulo is set.
            q.SetText(QStringLiteral("INSERT INTO GRELTELA ( GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO ) "
                                     "VALUES (:P, :I, :N, :M)"));
            q.ParamByName("P", n->PastaId);
            q.ParamByName("I", n->ItemId);
            q.ParamByName("N", nomeJanela);
            q.ParamByName("M", ModuloRelatorios);
            q.ExecSQL();
        }
    });
    // After the writes, the read state matches the marks, so saving again without new changes
    // writes nothing.
    for (TNoPermissaoRel *n : std::as_const(r)) {
        n->Ligado = n->Marcado;
        n->MarcadoLido = n->Marcado;
    }
}
