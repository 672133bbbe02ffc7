#pragma once
#include "reports/armazemrel.h"
#include "reports/motor/definicao.h"
#include "reports/projetorel.h"
#include <QMainWindow>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QCheckBox;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// Which band of the report: a fixed one, or a group's header or footer.
struct TRefBanda {
    TTipoBanda Tipo = TTipoBanda::Detalhe;
    int Grupo = -1;
    bool operator==(const TRefBanda &o) const { return Tipo == o.Tipo && Grupo == o.Grupo; }
};

// The report designer ("Gerador de relatórios"): a data tab (query over the
// report dictionary), a layout tab (bands, elements, properties and a canvas
// on a 1 mm grid), a code tab (event code and the report functions) and a
// preview tab. Restricted: no data and no code tab, and no new report.
// A storage with views of its own (the payment slip's) gets a data tab that
// lists their fields instead of the query over the dictionary.
class TfrmGeradorRelatorios : public QMainWindow {
public:
    // item 0: a new report of that folder.
    TfrmGeradorRelatorios(int pasta, int item, bool completo, QWidget *parent = nullptr);
    TfrmGeradorRelatorios(std::unique_ptr<TArmazemRelatorio> armazem, bool completo, QWidget *parent = nullptr);
    ~TfrmGeradorRelatorios() override;

    TRelatorio &Relatorio() { return *m_rel; }
    TConsultaDesenho &Consulta() { return m_consulta; }
    int Item() const { return m_armazem->Codigo(); }
    // The storage's own views (empty: the report queries the dictionary).
    const QList<TVisaoFixa> &VisoesFixas() const { return m_fixas; }
    // A field of one of those views, placed in the selected band.
    TElemento &AdicionaCampoVisao(const QString &visao, const QString &campo);

    // The editing steps the window's controls run (tests drive them too).
    // A table with more than one link to the query's tables asks which
    // one (EscolheLigacao); each link may also be its own use of the table.
    void AdicionaTabela(const QString &tabela);
    // Removes the join at that row of the join list; a table it leaves
    // without a link to the others goes too, once the user agrees.
    void RemoveJuncao(int indice);
    // Removes a table of the query, and those only it linked, once the user agrees.
    void RemoveTabela(const QString &nome);
    void AdicionaCampo(const QString &tabela, const QString &campo);
    void AdicionaCriterio(const QString &tabela, const QString &campo, TOperadorBusca operador, const QString &valor,
                          bool autoProcura, bool mandatorio);
    void AdicionaOrdem(const QString &tabela, const QString &campo);
    TGrupo &AdicionaGrupo(const QString &campoQuebra);
    TElemento &AdicionaElemento(const TRefBanda &banda, const TElemento &e);
    void SelecionaElemento(const TRefBanda &banda, int indice);
    TElemento *ElementoSelecionado();
    // Snaps to the 1 mm grid and stores the new place of the selected element.
    void MoveElementoSelecionado(const QRectF &area);
    // Saves under that name; the report id (new reports get theirs here).
    int Salva(const QString &nome);
    // The design differs from the one loaded or last saved (closing asks then).
    bool Alterado();
    // Runs the report into the preview tab; the pages made.
    int Visualiza();
    // The field's report data type from the dictionary ("dtString" when unknown).
    QString TipoDoCampo(const QString &tabela, const QString &campo) const;

    QTabWidget *Abas() const { return m_abas; }

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TBanda *banda(const TRefBanda &r);
    QList<QPair<TRefBanda, QString>> bandas() const;
    void montaDados();
    void montaDadosFixos();
    void montaDesenho();
    void montaCodigo();
    void montaVisualizacao();
    void atualizaDados();
    void atualizaSql();
    void atualizaArvore();
    void atualizaCanvas();
    void atualizaPropriedades();
    void gravaPropriedades();
    // The link the user picks for a new table: its index, the count of
    // links for "each as its own use of the table", -1 when cancelled.
    int escolheLigacao(const QString &tabela, const QList<TJuncaoConsulta> &ligacoes);
    // The stored name, else the definition's (a new one: "Novo relatório").
    QString nomeRelatorio() const;
    // The design in its stored form (ModeloDesenho); confere false: for a
    // comparison, a query left without a join refused by no one.
    QByteArray modelo(bool confere = true);
    // Asks the name and saves; false when cancelled or refused (said).
    bool salvaComNome();

    std::unique_ptr<TArmazemRelatorio> m_armazem;
    QList<TVisaoFixa> m_fixas;
    bool m_completo;
    std::unique_ptr<TRelatorio> m_rel;
    TConsultaDesenho m_consulta;
    TRefBanda m_bandaSel;
    int m_elementoSel = -1;
    bool m_atualizando = false;
    bool m_selecionaTexto = false;   // a new text element: the first edit replaces its text
    QByteArray m_modeloSalvo;        // the design as loaded or last saved

    QTabWidget *m_abas = nullptr;
    // data
    QListWidget *m_dicionario = nullptr;
    QTreeWidget *m_campos = nullptr;
    QListWidget *m_juncoes = nullptr;
    QTableWidget *m_criterios = nullptr;
    QListWidget *m_ordem = nullptr;
    QPlainTextEdit *m_sql = nullptr;
    QCheckBox *m_sqlEditado = nullptr;
    // layout
    QTreeWidget *m_arvore = nullptr;
    QGraphicsScene *m_cena = nullptr;
    QGraphicsView *m_canvas = nullptr;
    QLineEdit *m_pNome = nullptr, *m_pTexto = nullptr, *m_pFormato = nullptr;
    QComboBox *m_pCampo = nullptr;
    QLineEdit *m_pVisao = nullptr;   // only with views of the storage
    QDoubleSpinBox *m_pX = nullptr, *m_pY = nullptr, *m_pL = nullptr, *m_pA = nullptr, *m_pFonte = nullptr,
                   *m_pAlturaBanda = nullptr;
    QCheckBox *m_pNegrito = nullptr;
    // code
    QComboBox *m_codElemento = nullptr, *m_codEvento = nullptr;
    QPlainTextEdit *m_codigo = nullptr, *m_modulo = nullptr;
    // preview
    QVBoxLayout *m_paginas = nullptr;
};

// Opens the designer on a report (item 0: a new one in that folder) as a
// child of the main window.
void AbreGeradorRelatorios(int pasta, int item, bool completo);
