#pragma once
#include <QList>
#include <QString>
#include <functional>

// The main window's actions as data: the window builds its menus, bars and
// actions from this table, and the rights, the groups register and the tests
// read it without a window.

enum class TModoAbertura {
    Nenhum,     // the window handles it itself (login, arrangement, exit...)
    Unica,      // one window per class (CriaForm)
    Nova,       // a new window each time
    Modal       // owned by the main window, shown modally
};

struct TAcaoPrincipal {
    QString Nome;          // component name, the rights key
    QString Caption;
    QString TextoMenu;     // menu text when it differs from the caption
    QString Hint;
    QString Grupo;         // menu group component name ("imCadastros", ...); empty: no menu item
    int Tag = 0;           // -1 not governed, 0 window/tool, 1 report, 10 permission only
    bool Oculta = false;   // no menu item or button shows it
    bool BarraTarefas = false;
    bool SeparadorAntes = false;
    QString Atalho;        // QKeySequence text
    QString Classe;        // window class opened
    TModoAbertura Modo = TModoAbertura::Nenhum;
};

struct TGrupoMenu {
    QString Nome;      // "imCadastros"
    QString Caption;   // "Cadastros"
    bool Oculto = false;
};

// The menu groups in bar order.
const QList<TGrupoMenu> &GruposMenuPrincipal();
// The actions of the main window (not the permission-only ones), in menu order.
const QList<TAcaoPrincipal> &AcoesPrincipal();
const TAcaoPrincipal *AcaoPrincipal(const QString &nome);
// The governed actions the program builds at run time from its tables: the
// stored reports of the "Relatórios" menu ("acREL" + id, tag 1). The reports
// register where they come from; none without it.
void RegistraAcoesRelatorio(std::function<QList<TAcaoPrincipal>()> fonte);
QList<TAcaoPrincipal> AcoesRelatorio();
// The action name of a stored report, and whether a name is one.
inline QString NomeAcaoRelatorio(int item) { return QStringLiteral("acREL") + QString::number(item); }
inline bool EhAcaoRelatorio(const QString &nome) { return nome.startsWith(QLatin1String("acREL")); }
// Task bar, left to right; an empty name is a separator.
const QStringList &BarraTarefasPrincipal();

// The permission-only actions, tag 10, in their fixed order (CriaActionsDoSistema).
struct TAcaoPermissao { QString Nome; QString Caption; };
const QList<TAcaoPermissao> &AcoesPermissao();

// Help topic of a window's tag; 0 when the table gives none.
int GetHelpContext(int tag);

// What the help action opens: the parameters' manual link, else the registry's
// (AJUDA, LINKMANUAL), whose default is the built-in address of the online manual.
QString EnderecoManual();
extern const char *const EnderecoManualPadrao;

// The address the help opens for a window's help topic (0: the manual's start).
QString EnderecoAjuda(const QString &manual, int topico);

// A menu text with a keyboard mnemonic: the text's own "&" when it has one,
// else one before its first letter not yet taken in the same menu.
QString ComMnemonico(const QString &texto, QString &usadas);

// The only message of every action whose window is not part of this build yet.
extern const char *const MsgJanelaIndisponivel;
