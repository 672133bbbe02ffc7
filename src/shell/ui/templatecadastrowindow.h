#pragma once
#include <QPointer>
#include "foundation/ui/templategeralwindow.h"
#include "shell/templatecadastro.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TDetalheDataset;
class TTemplateBD;

// The base window of every register and document window: an MDI child over
// the record-editing logic (TTemplateCadastro). It owns the tool bars, the
// menus, the actions and their keys, the status bar, and the mapping of
// editors and detail grids to the record's columns.
//
// How a descendant is built:
//   1. In its constructor, place its controls on tbPrincipal (or new pages
//      of PageControl1), mark them (Tags::SetObrigatorio, Tags::SetTag) and
//      bind them: Vincula(editor, "COLUNA"), AdicionaDetalhe(grid, ...).
//   2. As the last step of its constructor, Inicializa(its data-access object).
// A plain register needs nothing more. Windows with their own screen logic
// override the hooks below; the base versions do what is described.
//
// Overridable hooks (ITelaCadastro and this class):
//   LimpaTela            clears every control but tag -2 ones; empties the grids
//   MostraRegistro(i)    fills the bound editors and grids from record i
//   EnviaRegistro        copies the bound editors into the record and sends
//                        the grids (call the base, then add your own columns)
//   CamposObrigatoriosVazios  the required controls left empty (painted)
//   ExcluirRegistroDetalhe, AntesDeInserir, AntesDeAlterar,
//   antesDeGravar, depoisDeGravar       veto and hooks of the cycle
//   AtualizaTipoAcao     a key typed into the window (base: controller's)
//   AbreHistorico        Alt+F11 / "Histórico"
//   RelatorioCadastral   "Relatório cadastral"
//   ValorEditor/DefineValorEditor  how a bound editor reads and shows a value
// All shortcuts act only while the focus is inside this window, so with
// several MDI children only the active one reacts.
class TfrmTemplateCadastroCS : public TfrmTemplateGeral, public ITelaCadastro {
    Q_OBJECT
public:
    explicit TfrmTemplateCadastroCS(QWidget *parent = nullptr);
    ~TfrmTemplateCadastroCS() override;

    // The create step: the window takes its data-access object and starts
    // empty with the rights of the main-window action that opened it.
    void Inicializa(std::unique_ptr<TTemplateBD> bd);

    TTemplateCadastro &Controle() const { return *m_ctl; }
    // The record cycle exists (Inicializa has run).
    bool TemControle() const { return m_ctl != nullptr; }
    TTemplateBD *FTemplateBD() const { return m_bd.get(); }

    // Layout.
    QToolBar *ToolBar1, *ToolBar2, *ToolBar3, *ToolBarraRel;
    QToolButton *tbCadastro, *tbNavegar, *tbOpcoes, *tbRelatorios;
    QMenu *imCadastro, *imNavegar, *imOpcoes, *imRelatarios;
    QTabWidget *PageControl1;
    QWidget *tbPrincipal;
    QStatusBar *sbTemplateCadastro;
    QLabel *sbPainel[3];   // hint, "Reg. i/n", state text

    // Actions (acCadastros).
    QAction *acNovo, *acAlterar, *acExcluir, *acGravar, *acCancelar, *acConsultar, *acFechar;
    QAction *acPrimeiro, *acAnteriores10, *acAnterior, *acProximo, *acProximos10, *acUltimo;
    QAction *acHistorico, *acRelCadastral;
    QList<QAction *> acCadastros() const { return m_acoes; }

    // Binding: the editor shows and receives the record's column. The key
    // column of a new record goes through VerificaCodigo.
    void Vincula(QWidget *editor, const QString &coluna);
    QWidget *Editor(const QString &coluna) const { return m_vinculos.value(coluna.toUpper()); }
    // A detail grid: its in-memory table (owned by the window) bound to view.
    TDetalheDataset *AdicionaDetalhe(QTableView *view, const QString &tabela, const QStringList &colunas,
                                     const QStringList &titulos = {}, const QString &campoAutoInc = QString(),
                                     int posicaoDetalhe = 0);
    const QList<TDetalheDataset *> &Detalhes() const { return m_detalhes; }
    // Removes the grid's current row (DetalheExcluirTela).
    void DetalheExcluirTela(QTableView *view);

    // Control conventions (tags as dynamic properties, see tagscomponentes.h).
    void Habilitar(bool on);
    // True when a required control is empty; paints required ones (tool-tip
    // background when empty, window colour when filled). Visits all.
    bool VerificaCamposObrigatorios();
    // Attach to the key edit's editingFinished: shows the record of the key.
    void ExitBuscaDadosCampoCodigo(QWidget *editor);
    // Installs the window's key handler on controls created after the show.
    void InstalaTeclas(QWidget *w);

    // The exit check of a box (true: accepted). The window runs it when the
    // user leaves the box (ExecutaSaida from its focus handler) and, while
    // what was typed there is still unchecked, before any action that uses
    // the record: save, F9/F10, navigation, close with save.
    // The editor is a control of this window (it lives as long as the window).
    void RegistraSaida(QWidget *editor, std::function<bool()> saida);
    // Runs the box's exit check now; true when it accepted (or has none).
    bool ExecutaSaida(QWidget *editor);
    // ... only when it was typed into since its check last accepted it.
    bool ExecutaSaidaPendente(QWidget *editor);

    // Runs the main window's action of that name (a register opened from a
    // question); false when there is none.
    bool ExecutaAcaoPrincipal(const QString &nome);
    // Read-only boxes look it and are left out of the Tab order.
    static void SomenteLeitura(QWidget *editor, bool on);
    // A loaded grid's first row is its current row.
    static void PrimeiraLinhaAtual(QAbstractItemView *view);
    // Tab visits the controls in this order.
    static void OrdemTab(const QList<QWidget *> &ordem);
    // Controls a click reaches but Tab passes by (the "..." search buttons,
    // the person-type radios whose type the number typed decides): Tab goes
    // from one box the user types into to the next.
    static void SoClique(const QList<QWidget *> &controles);

    // Report menu seam: the report module adds its entries to "Relatórios"
    // and ToolBarraRel for each new window (keyed by its class name).
    static void RegistraRelatorios(std::function<void(TfrmTemplateCadastroCS &)> f);
    // What a report run from this window takes for its "$" criteria: the
    // record shown, none when there is no record.
    std::optional<QList<TParametros>> ParametrosRel() const;

    // ITelaCadastro.
    void LimpaTela() override;
    void BloqueiaParaFiscalSemPermissao(bool on) override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    QStringList CamposObrigatoriosVazios() override;
    void Atualiza() override;
    void MostraNovaChave(int chave) override;
    bool ConfirmaEdicaoFoco() override;
    bool NovoIntocado() override;
    void SemPermissao(const QString &texto) override;
    void TravaChave(bool on) override;

    virtual void AtualizaTipoAcao();
    virtual void AbreHistorico();
    virtual void RelatorioCadastral();
    virtual QVariant ValorEditor(QWidget *editor, const QString &coluna) const;
    virtual void DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor);

    // The action slots (tests and descendants may call them).
    void acNovoExecute();
    void acAlterarExecute();
    void acExcluirExecute();
    void acGravarExecute();
    void acCancelarExecute();
    void acConsultarExecute();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;
    // Runs an action's work; errors go to the prompt service.
    void executa(const std::function<void()> &f);
    // Name of a control in the required-field message.
    QString RotuloDe(QWidget *w) const;
    // The registered box w belongs to (w or an ancestor), or null.
    QWidget *caixaComSaida(QWidget *w) const;
    // The controls that give the record's key (boxes and the buttons that
    // fill them): read-only while the record is altered. Base: the editors
    // bound to the key columns.
    virtual QList<QWidget *> CaixasChave() const;
    // w is (inside) one of them.
    bool ehCaixaChave(const QWidget *w) const;

private:
    QAction *criaAcao(const char *nome, const QString &texto, const QString &dica, const QKeySequence &tecla,
                      bool habilitada, const QString &icone = QString());
    void limpa(QWidget *w);
    void instala(QWidget *w);
    bool ehCaixaCodigo(const QLineEdit *l) const;
    bool ehEditorVazio(QWidget *w) const;
    // Paints the required editors and returns the empty ones.
    QList<QWidget *> pintaObrigatorios();
    void tiraTintas();
    // What every editor and grid of the window shows, to tell an untouched
    // new record from one the user typed into.
    QStringList retratoTela() const;
    void guardaRetratoNovo();
    // F2..F5: the action of a key governed by the rights, or null.
    // The window's action with that key, if any.
    QAction *acaoDaTecla(const QKeySequence &k) const;
    QAction *acaoDireito(const QKeySequence &k) const;
    void recusaSemDireito(QAction *a);

    std::unique_ptr<TTemplateBD> m_bd;
    std::unique_ptr<TTemplateCadastro> m_ctl;
    QList<QAction *> m_acoes;
    QHash<QString, QWidget *> m_vinculos;
    QStringList m_ordemVinculos;
    QList<TDetalheDataset *> m_detalhes;
    QHash<TDetalheDataset *, QTableView *> m_viewsDetalhe;
    bool m_teclasInstaladas = false;
    bool m_fechando = false;
    QHash<QWidget *, std::function<bool()>> m_saidas;
    QSet<QWidget *> m_saidaPendente;   // typed into since its exit check last accepted it
    bool m_saidaRodando = false;
    bool m_saidasSuspensas = false;   // the focus leaves a box only to commit it
    std::optional<QStringList> m_retratoNovo;   // the screen as Novo left it
    QList<QPointer<QWidget>> m_chaveTravada;   // the key's controls the edit made read-only
};

// An empty masked box takes the digits typed next from its start, not after
// its mask's blanks.
void CursorNoInicioSeVazia(QLineEdit *e);
