#pragma once
#include "documents/nfanuladascontrole.h"
#include "foundation/ui/templategeralwindow.h"
#include "shell/ui/templatecadastrowindow.h"
#include <memory>

class QAction;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

// "|::.. Notas Fiscais Canceladas / Extraviadas": a record window over the
// cancelled-notes screen logic (TNFAnuladasControle).
class TfrmNFCanceladas_Extraviadas : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    explicit TfrmNFCanceladas_Extraviadas(QWidget *parent = nullptr);
    ~TfrmNFCanceladas_Extraviadas() override;

    TNFAnuladasControle &NF() { return *m_nf; }

    QRadioButton *rbTpJuridica, *rbTpFisica, *rbCancelada, *rbExtraviada;
    QLineEdit *medCnpjCpf, *edRazaoSoc, *edSerie, *edNota;
    QToolButton *ceTomRec;
    QDateEdit *dtCancelamento;
    QPlainTextEdit *mmObservacao;
    QPushButton *btCancelaIntervaloNotas;
    QAction *acOpcoes;

    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    bool AntesDeAlterar() override;
    bool AntesDeExcluir() override;
    void antesDeGravar() override;
    void AtualizaTipoAcao() override;
    void Atualiza() override;

    // Opens the range dialog for the note typed.
    void acOpcoesExecute();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    class Sincroniza;
    void roda(const std::function<void()> &f);
    void TelaParaControle();
    void ControleParaTela();
    std::unique_ptr<TNFAnuladasControle> m_nf;
    int m_profundidade = 0;
    bool m_ligado = false;
};

// "Cancela Intervalo de Notas": records a range of numbers of the owner
// window's taxpayer and series in one step.
class TfrmCancelaIntervaloNotas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    TfrmCancelaIntervaloNotas(const QString &contribuinte, const QString &serie, QWidget *parent = nullptr);

    QLineEdit *edNotaIni, *edNotaFim;
    QDateEdit *dtCancelamento;
    QRadioButton *rbCancelada, *rbExtraviada;
    QPlainTextEdit *mmObservacao;
    QProgressBar *pbCancela;
    QPushButton *btOk, *btCancela;

    // Set by the caller before the show.
    QDate Data;
    qlonglong NotaInicial = 0;

    void btOkClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QString m_contribuinte, m_serie;
};
