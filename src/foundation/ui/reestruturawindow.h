#pragma once
#include "templategeralwindow.h"

class TReestruturaBase;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

// The restructure window: shows the comparison, runs the restructuring by
// itself on its first activation and lets the user go on with "&Prosseguir"
// (confirmed once a run has finished) or leave it cancelled.
class TfrmReestruturaBase : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmReestruturaBase(TReestruturaBase &reestrutura, QWidget *parent = nullptr);
    ~TfrmReestruturaBase() override;

    // Installs this window and the wait window in the restructuring.
    static void Instala();

    void FormActivate();
    void btn_iniciarClick();          // "&Reestruturar"
    void bbProsseguirClick();
    void btn_fecharClick();
    void btn_excluirClick();          // "Excluir Índices"
    void Button1Click();              // "Excluir Primarys Key"
    void Button2Click();              // "cria Primarys Key"
    void bbExecutaManutencaoClick();
    void btnScriptClick();
    void AlternaIndices();            // Alt+F3

    // Refills the grid from the comparison rows.
    void MostraEstrutura();
    bool Iniciado() const { return m_iniciado; }
    int ResultadoProsseguir() const { return m_resultado; }

    QTabWidget *PageControl1;
    QWidget *tsEstruturacao, *tsIndices, *tsScripts, *tsManutencao, *tsLog;
    QProgressBar *ProgressBar1;
    QTreeWidget *cxGridEstrutura;
    QPushButton *btn_excluir, *Button1, *Button2, *btnScript, *bbExecutaManutencao;
    QCheckBox *chkCriaPrimary, *chkManutencao;
    QTableWidget *cxTableScript;
    QPlainTextEdit *Memo1;
    QLabel *lblStatus, *lblStatus2;
    QPushButton *bbProsseguir, *btn_iniciar, *btn_fechar;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void fimDeExecucao();
    TReestruturaBase &m_r;
    bool m_iniciado = false;
    int m_resultado;
};
