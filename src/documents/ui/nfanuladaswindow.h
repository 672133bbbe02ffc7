#pragma once
#include "documents/nfanuladascontrole.h"
#include "foundation/ui/templategeralwindow.h"
#include "cadastrologicawindow.h"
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
class TfrmNFCanceladas_Extraviadas : public TfrmCadastroLogica {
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

    // A new note starts at the taxpayer.
    void LimpaTela() override;
    void Atualiza() override;

    // Opens the range dialog for the note typed.
    void acOpcoesExecute();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    ITelaCadastro *Logica() const override { return m_nf.get(); }
    QList<QWidget *> CaixasChave() const override;
    void TelaParaControle() override;
    void ControleParaTela() override;

private:
    std::unique_ptr<TNFAnuladasControle> m_nf;
};

// "Cancela Intervalo de Notas": records a range of numbers of the owner
// window's taxpayer and series in one step, in the name of the owner window's
// user.
class TfrmCancelaIntervaloNotas : public TfrmTemplateGeral {
    Q_OBJECT
public:
    TfrmCancelaIntervaloNotas(const QString &contribuinte, const QString &serie, int usuario,
                              QWidget *parent = nullptr);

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
    int m_usuario;
};
