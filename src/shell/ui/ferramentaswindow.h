#pragma once
#include "foundation/ui/templategeralwindow.h"
#include "shell/parametros.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeView;
class QFileSystemModel;
class TLogGerais;

// The system parameters' single row. The transmission key is masked unless
// "Mostrar chave" is ticked; saving needs the right to change the window's action.
class TfrmParametro : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmParametro(QWidget *parent = nullptr);
    ~TfrmParametro() override;

    QLineEdit *edEndereco, *edPorta, *edClientesDiversos, *edChave, *edLinkBoleto, *edBase;
    QCheckBox *ckMostraChave;
    QPushButton *bbGravar, *bbCancelar, *bbFechar;

    // Loads the row into the boxes (the window does it when shown).
    void Consultar();
    // Checks and saves what the boxes hold; true when saved.
    bool Gravar();
    static TfrmParametro *frmParametro;

protected:
    void showEvent(QShowEvent *e) override;

private:
    TPRT_DADOS m_dados;
    bool m_podeAlterar = true;
};

// Runs an SQL script against the database, after the access code.
class TfrmExecutaSQL : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmExecutaSQL(QWidget *parent = nullptr);

    QLineEdit *edCaminho;
    QPushButton *spArquivo, *bbExecutar, *bbFechar;
    QPlainTextEdit *mmScript;
    QSpinBox *spQtReg;

    void spArquivoClick();
    // Loads a script file into the editor; false (and a message) when unreadable.
    bool CarregaArquivo(const QString &arquivo);
    void bbExecutarClick();
    // Seam for tests: the file dialog.
    std::function<QString()> EscolheArquivo;
};

// The log window: read-only lines, "Fechar" and "Salvar log em arquivo".
class TfrmLogGerais : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogGerais(QWidget *parent = nullptr);
    QPlainTextEdit *mmLog;
    QPushButton *bbFechar, *bbSalvar;
    void Mostra(const TLogGerais &log);
    void bbSalvarClick();
    std::function<QString()> EscolheArquivo;   // the save dialog (tests replace it)
};

// The folder in which the transmission saves a declaration file.
class TfrmDiretorioSalvar : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDiretorioSalvar(QWidget *parent = nullptr);
    ~TfrmDiretorioSalvar() override;

    QComboBox *dcbDrive;
    QTreeView *dlbDiretorio;
    QLineEdit *edCaminho;
    QPushButton *bbOk, *bbCancelar;

    bool FOk = false;
    QString FDiretorio;
    void MudaDiretorio(const QString &pasta);
    void bbOkClick();
    static TfrmDiretorioSalvar *frmDiretorioSalvar;

private:
    QFileSystemModel *m_modelo;
};

// Registers the shell's windows and installs the log window.
void RegistraJanelasFerramentas();
