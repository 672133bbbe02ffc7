#pragma once
#include "foundation/records/procurarbd.h"
#include <QAbstractTableModel>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolButton;

// Installs the search window as the one every TProcurarBD shows.
void InstalaJanelaProcura();

// A box whose value is typed anew rather than mended (a code, an amount):
// entered by a click as by Tab, what it holds comes selected, so what is
// typed replaces it instead of joining it. A click in the box already
// focused edits in place. The record windows make every code box one, and
// every money box is one (a second call does nothing).
void SelecionaAoEntrar(QLineEdit *caixa);

// The rows of a search, read from the database a page at a time as the
// grid scrolls.
class TModeloProcura : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TModeloProcura(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void Define(TResultadoProcura *r, const QList<TFieldProcura> &colunas);
    int rowCount(const QModelIndex &p = QModelIndex()) const override;
    int columnCount(const QModelIndex &p = QModelIndex()) const override;
    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;
    bool canFetchMore(const QModelIndex &p) const override;
    void fetchMore(const QModelIndex &p) override;
    const TFieldProcura &Coluna(int i) const { return m_colunas[i]; }
    // Reads pages until the row is in (or every row, for -1); false when there is no such row.
    bool Garante(int linha);
    static constexpr int Pagina = TResultadoProcura::Pagina;

private:
    TResultadoProcura *m_r = nullptr;
    QList<TFieldProcura> m_colunas;
    QList<int> m_indices;   // result column of each grid column
};

// The column chooser ("Colunas visíveis").
class TFrm_Check : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Check(QWidget *parent = nullptr);
    QListWidget *CheckListBox1;
    QPushButton *SPBOK;
    QToolButton *SpeedButton2;   // check all
    QToolButton *SpeedButton3;   // uncheck all
    bool temCheckSelecionado() const;
    bool Alterado = false;
};

// The search dialog.
class TfrmProcurar : public QDialog, public IJanelaProcura {
    Q_OBJECT
public:
    explicit TfrmProcurar(QWidget *parent = nullptr);
    bool Executa(TProcurarBD &procura) override;

    QComboBox *cbTipoProcura;
    QCheckBox *cbTrazDados;
    QTableWidget *DBCtrlGrid1;     // filter rows: field, operator, value, joining word
    QPushButton *Label4;           // "Adicionar"
    QPushButton *Label5;           // "Excluir"
    QTableView *dbGrProcurar;
    QToolButton *dbGrProcurarIButton;
    QLabel *lblRegistro;
    QWidget *wwDBNavigator1;
    // first, back 10, prior, next, forward 10, last
    QToolButton *btPrimeiro, *btRetroceder, *btAnterior, *btProximo, *btAvancar, *btUltimo;
    QPushButton *bbOk, *bbCancelar, *bbBuscar, *bbTodos, *BitBtn1;
    TFrm_Check *Colunas;
    TModeloProcura *Modelo;

    // Actions the buttons run (tests call them too).
    void Buscar();
    void AdicionaLinha();
    void ExcluiLinha();
    void OrdenaColuna(int coluna);
    void AbreColunas();
    bool ConfirmaColunas();       // chooser OK; false when no column is checked
    void Confirma(bool todos);
    // Navigator: moves the current row by passo (clamped); Ultimo reads every row.
    void Navega(int passo);
    void Primeiro() { irPara(0); }
    void Ultimo();
    // Grid columns in screen order, as stored for the user.
    QList<TColunaLayout> LayoutAtual() const;
    // A filter row's widgets by row: field combo, operator combo, value edit, joining combo.
    void DefineFiltro(int linha, int campo, const QString &operacao, const QString &valor, const QString &condicao = "AND");

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void montaFiltros();
    void linhaFiltro(int linha, int indiceFiltro);
    void sincronizaFiltros();
    bool aplicaColunas();
    void aplicaLayout();
    void colunaFiltroPrimeiro();
    void gravaLayout();
    void posBusca(bool aberto);
    void irPara(int linha);
    void atualizaBotoes();
    void atualizaNavegador();
    void contador();
    void aplicaRegraValor(int linha);
    void normalizaValor(int linha);
    TProcurarBD *m_p = nullptr;
    TProcurarBD::TConfigJanela m_inicial;
    QList<int> m_linhaFiltro;      // filter index of each row of DBCtrlGrid1
    int m_total = 0;               // rows of the last search
    bool m_aplicandoLayout = false;
};
