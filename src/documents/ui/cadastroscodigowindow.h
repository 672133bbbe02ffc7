#pragma once
#include "documents/cadastroscodigocontrole.h"
#include "shell/ui/templatecadastrowindow.h"
#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TProcurarBD;

// A code register's window: the record window with the register's
// controls on tbPrincipal. The key edit looks up the typed key when left and
// its button runs Consultar; the register's own checks come in through the
// record window's hooks.
class TfrmCadastroCodigo : public TfrmTemplateCadastroCS {
    Q_OBJECT
public:
    TCadastroCodigoControle &Codigo() const { return *m_codigo; }
    QLineEdit *Chave() const { return m_chave; }

    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    QStringList CamposObrigatoriosVazios() override { return {}; }
    void antesDeGravar() override;
    bool AntesDeExcluir() override;
    void Atualiza() override;

protected:
    TfrmCadastroCodigo(const QString &classe, QWidget *parent);
    // The last step of a register's constructor.
    void Inicia(std::unique_ptr<TTemplateBD> bd);

    QLineEdit *Edit(const char *nome, const QString &rotulo, const QString &coluna, int tamanho);
    // The key: a light-blue edit whose button runs Consultar.
    QLineEdit *EditChave(const char *nome, const QString &rotulo, int tamanho);
    QPlainTextEdit *Memo(const char *nome, const QString &rotulo, const QString &coluna, int tamanho);
    void Linha(const QString &rotulo, QWidget *w);

    // The shared search object (the window's own when the program has none).
    TProcurarBD &Procura() const;
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // The exit check of a control other than the key (handlers of the
    // registers); false: it refused what the control holds (the user retypes).
    virtual bool Saiu(QWidget *) { return true; }
    // The control that takes the focus after Novo and after a key not found.
    QWidget *FocoNovo = nullptr;
    // Cities and states: the input controls are enabled only while a record is typed.
    bool HabilitaNaEdicao = false;
    QFormLayout *Form = nullptr;

private:
    bool sairChave();   // false: the key was refused
    void posNovo();
    const TDefRegistroCodigo &m_def;
    std::unique_ptr<TCadastroCodigoControle> m_codigo;
    QLineEdit *m_chave = nullptr;
    bool m_saindo = false;
    bool m_mostrada = false;
    int m_habilitado = -1;
};

class TfrmCadCidade : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadCidade(QWidget *parent = nullptr);
    QLineEdit *cboCodCidade, *edtDescCidade, *ceSiglaUF, *edUF;
    QAction *ceSiglaUFButton;
    void MostraRegistro(int index) override;
    bool ceSiglaUFExit();
    void ceSiglaUFButtonClick();

protected:
    bool Saiu(QWidget *w) override;
};

class TfrmCadUF : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadUF(QWidget *parent = nullptr);
    QLineEdit *edSigla, *edNome;
};

class TfrmCadCNAE : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadCNAE(QWidget *parent = nullptr);
    QLineEdit *ceCodigo, *ceAliquota;
    QPlainTextEdit *edDescricao;
    QVariant ValorEditor(QWidget *editor, const QString &coluna) const override;
    void DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

class TfrmCadCodigoPrestacaoServico : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadCodigoPrestacaoServico(QWidget *parent = nullptr);
    QLineEdit *edCodigo;
    QPlainTextEdit *edDescricao;
};

class TfrmCadSituacaoTributaria : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadSituacaoTributaria(QWidget *parent = nullptr);
    QLineEdit *edCodigo, *edtDescSitTrib;
};

class TfrmPlanoConta : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmPlanoConta(QWidget *parent = nullptr);
    QLineEdit *edCodigo, *edCodRed;
    QPlainTextEdit *mmDescBanco;
};

class TfrmCadContador : public TfrmCadastroCodigo {
    Q_OBJECT
public:
    explicit TfrmCadContador(QWidget *parent = nullptr);
    QLineEdit *edNome, *edApelido, *edCRC, *medCnpjCpf, *edtLogradouro, *edNumero, *edComplemento, *edtBairro,
        *edtCidade, *edtCep, *edtTelefone, *edtFax, *edMail;
    QRadioButton *rbTpJuridica, *rbTpFisica;
    QLabel *lbCnpjCpf;
    QComboBox *edtUF;

    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void antesDeGravar() override;
    bool medCnpjCpfExit();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool Saiu(QWidget *w) override;

private:
    void mascara();
    bool m_carregado = false;
};

// Registers the documents' windows (issued notes, taxpayer and code
// registers) for the main window's actions.
void RegistraJanelasDocumentos();
