#pragma once
class QMdiSubWindow;
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QUrl;
class QTableView;
class QToolButton;
class QWidget;
class TConexao;

// ---- single-instance child windows ----
// The main window's MDI area; without one the windows open as top-level windows.
void setMdiArea(QMdiArea *area);
QMdiArea *mdiArea();
// One window per class name: the first request creates it (factory) and shows
// it as an MDI child; later requests restore it when minimised and bring it to
// the front. Closing the window deletes it, so the next request creates a new
// one. A factory that throws leaves nothing registered, the cursor reset.
// Puts a window in the work area (shown alone when there is none), keeping
// the size it chose within the area; its frame, or null. A window that sets
// kMolduraGuardada (a QRect) while it is first shown has its frame put there
// instead, and maximised when it sets kMolduraMaximizada.
inline constexpr char kMolduraGuardada[] = "molduraGuardada";
inline constexpr char kMolduraMaximizada[] = "molduraMaximizada";
class QMdiSubWindow *ColocaNaArea(QWidget *w);
QWidget *CriaForm(const QString &classe, const std::function<QWidget *()> &fabrica);
// Brings an MDI child to the front with the keyboard focus in it.
void AtivaSubJanela(QMdiSubWindow *s);
template <class T>
T *CriaForm() {
    return static_cast<T *>(CriaForm(QString::fromLatin1(T::staticMetaObject.className()), [] { return new T(); }));
}
// The open window of that class, or null.
QWidget *FormAberto(const QString &classe);

// A button that pops up its menu goes flat again once the menu is gone: the
// mouse left it for the menu, so no leave reached it.
void BotaoMenuVoltaPlano(QToolButton *botao);

// ---- key states ----
// True when the key is down now. Shift, Control and Alt (Windows virtual-key
// codes 0x10, 0x11, 0x12 and their left/right forms) are read from the
// keyboard modifiers; any other key reads as up.
bool tbKeyIsDown(int codigoVirtual);

// ---- grids ----
// A number too wide for its cell shows "###", as spreadsheets mark it,
// never cut into another number ("9.876.543…"); texts elide as usual.
void NumerosInteirosNaGrade(QAbstractItemView *grade);

// ---- grid export ----
enum class TipoExportacao { Pdf = 1, Html = 2, Excel = 3 };
// Save dialog "Salvar Procura..." and export of the grid's rows and visible
// columns with a title row; failures show "Problemas para salvar o arquivo.".
void ExportaGrid(QTableView *grade);
// The export itself; HTML gets ".html" when the name has no extension.
// Throws Exception on failure. Returns the file written.
QString ExportaGridArquivo(QTableView *grade, const QString &arquivo, TipoExportacao tipo);

// ---- grid headings ----
// Widens each column (resized by the user, not stretched) that is narrower
// than its heading or the values of the rows read, so neither shows cut (a
// very long value up to 50 characters); wider columns keep their width.
void LarguraDosTitulos(QTableView *grade);

// A read-only box showing a name found from a code: wide enough for most
// names (40 capitals, or its maximum length when shorter).
void LarguraDeNome(QLineEdit *caixa);

// ---- value of an edit control ----
// Date-time edit: date and time; line edit (masked or not) and spin boxes:
// the value's text; date edit: the date. Any other control is left alone.
void InsereValorComponente(QWidget *controle, const QVariant &valor);
// Date-time edit: QDateTime; line edit and spin boxes: their text (a masked
// edit without the trailing blanks and literals of an unfilled mask); date
// edit: QDate. Any other control leaves the value unchanged.
void retornaValorComponente(QWidget *controle, QVariant &valor);

// ---- combo box filled from a table ----
// Items show the display column; each item's data (Qt::UserRole) is the value
// column. A filter column "1" with the value "1" takes every row; the extra
// conditions (TCondicoesCampo) narrow it further. An empty result leaves the
// combo box as it was. Names must be plain identifiers.
void PreencheComboBoxValue(QComboBox *combo, const QString &tabela, const QString &colunaExibe,
                           const QString &colunaValor, const QString &colunaFiltro, const QVariant &valorFiltro,
                           const QList<QPair<QString, QVariant>> &condicoesExtra, bool limpa,
                           TConexao *db = nullptr);

// ---- web pages ----
// Opens the address in the desktop's browser without waiting for it. When no
// browser takes it (no opener, or the opener gives up) the user is told so,
// with the address to open by hand.
void AbreNavegador(const QUrl &url);
QString MensagemSemNavegador(const QUrl &url);
// The same for any address the desktop opens (a file, a folder): aviso is
// what the user is told when nothing takes it.
void AbreNoDesktop(const QUrl &url, const QString &aviso);
// The warning of a file or folder no program opened, with its path.
QString MensagemSemVisualizador(const QString &caminho);
// Stands in for the desktop's opener (tests): it says whether the address was taken.
void SetAbridorNavegador(std::function<bool(const QUrl &)> abridor);

// The wait cursor while a scope runs; put back however the scope ends.
struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};
