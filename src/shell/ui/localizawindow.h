#pragma once
#include "shell/localiza.h"
#include <QDialog>
#include <QFrame>
#include <memory>

class QComboBox;
class QToolButton;
class TFrm_Check;
class QLabel;
class QPushButton;
class QTableWidget;
class QScrollArea;
class QVBoxLayout;

// One filter row of the listing window.
class TframeLocaliza : public QFrame {
    Q_OBJECT
public:
    TframeLocaliza(const QList<TCampoLocaliza> &campos, QWidget *pai);

    QComboBox *cmbCampo, *cmbOperacao, *cmb_condicao;
    QLabel *lblAdicionar;
    QWidget *Valor() const { return m_valor; }

    TFiltroLocaliza Filtro() const;
    void cmbCampoChange();

signals:
    void Adicionar();
    void Buscar();

private:
    QList<TCampoLocaliza> m_campos;
    QWidget *m_valor = nullptr;
    TCaixaValor m_caixa = TCaixaValor::Nenhuma;
};

// The listing a register window assembles of its master table
// ("Relatório cadastral").
class TfrmLocaliza : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLocaliza(QWidget *pai = nullptr);
    ~TfrmLocaliza() override;

    QVBoxLayout *pnlFiltros;
    QScrollArea *rolagem = nullptr;   // the filter panel
    QTableWidget *grdResultado;
    QLabel *lblTotal;
    QPushButton *btnBuscar, *btnLimpar, *btnOk, *btnCancelar;
    QToolButton *btnConfigura;   // opens the column chooser
    TFrm_Check *frmList;         // the column chooser ("Campos visíveis")

    // Opens modally for a listing of the first table; true when closed with "Ok".
    static bool RelatorioModal(const QStringList &tabelas, QWidget *pai = nullptr);
    void Prepara(const QStringList &tabelas);
    void abrirPesquisa();
    void Limpar();
    TframeLocaliza *NovoFiltro();
    void AbreEscolha();
    // The chooser's confirmation: false (and the chooser stays) when nothing is ticked.
    bool onClickFrmList();
    // Keeps the grid's column order and widths as the user's.
    void GravaGrade();
    const QList<TframeLocaliza *> &Filtros() const { return m_filtros; }

protected:
    void done(int r) override;

private:
    void aplicaGrade(const QStringList &campos);
    std::unique_ptr<TLocaliza> m_loc;
    QStringList m_campos;   // the result field of each grid column
    QList<TframeLocaliza *> m_filtros;
};
