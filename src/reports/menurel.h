#pragma once
// What the report menus, toolbar buttons and permission dialog show, read
// from GRELPASTA, GRELITEM and GRELTELA. A window name ties reports to a
// window: a register window's class name, or "" for the main menu.

#include <QList>
#include <QString>

class TConexao;

struct TNoMenuRel {
    bool Pasta = false;
    int PastaId = 0;
    int ItemId = -1;          // -1 for a folder
    QString Nome;
    QList<TNoMenuRel> Filhos; // a folder's reports by name, then its sub-folders by id
    // A report, or a folder with a report somewhere under it: a folder
    // without any is shown but not opened.
    bool TemRelatorio() const;
};

// The report menu under parent folder 0: root reports first, then folders.
// With a window name only what GRELTELA links to it (a folder row with item
// -1 or any linked report makes a folder visible); the main menu ("") shows
// every folder of the module.
QList<TNoMenuRel> MontaMenuRelatorios(const QString &nomeJanela, TConexao *db = nullptr);
// Whether two menus read show the same entries.
bool MesmoMenu(const QList<TNoMenuRel> &a, const QList<TNoMenuRel> &b);

// The reports linked to a window, by name (its toolbar and print-view
// dialog); every report for an empty window name.
QList<TNoMenuRel> RelatoriosDaBarra(const QString &nomeJanela, TConexao *db = nullptr);

// The permission dialog's tree: root reports, then folders by name with
// their sub-folders and then their reports. Marca tells whether the window
// has the node linked.
struct TNoPermissaoRel {
    int PastaId = 0;
    int ItemId = -1;
    QString Nome;
    bool Marcado = false;
    QList<TNoPermissaoRel> Filhos;
    // As loaded: Marcado, and whether the window's row of exactly this node
    // (a folder's is its row of item -1) was stored.
    bool MarcadoLido = false;
    bool Ligado = false;
};
QList<TNoPermissaoRel> MontaArvorePermissao(const QString &nomeJanela, TConexao *db = nullptr);

// After a mark changes: a second-level node whose parent is not marked loses its mark.
void AjustaMarcasPermissao(QList<TNoPermissaoRel> &arvore);

// Writes, in one transaction, the links of the nodes whose mark the user
// changed: a node marked gets its row, one unmarked loses it. Each write
// requires the row as loaded (absent, present): another administrator's
// change of the same link meanwhile raises ERegistroAlterado and nothing is
// written. A failure keeps the links as they were and raises. Afterwards the
// tree's loaded state is what is stored.
void GravaPermissaoRelatorios(const QString &nomeJanela, QList<TNoPermissaoRel> &arvore, TConexao *db = nullptr);
