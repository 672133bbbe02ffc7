#pragma once
#include "templategeralwindow.h"
#include "foundation/configbd.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QAction;

// The connection dialog of TConfigBD: the edit fields, with the error of the
// last failed connection above them in mode 2; Ctrl+E shows or hides the error.
class TfrmConfigBD : public TfrmTemplateGeral {
    Q_OBJECT
public:
    explicit TfrmConfigBD(QWidget *parent = nullptr);

    void SetFPermissaoConfigBD(int modo);
    int FPermissaoConfigBD() const { return m_modo; }

    // Fills the dialog; cbBancoDadosChange answers a change of engine.
    void Carrega(const TDadosConfigBD &d, std::function<TValoresBanco(const QString &)> troca = {});
    void Descarrega(TDadosConfigBD &d) const;
    bool RestauracaoEscolhida() const { return m_restauracao; }

    // Installs this dialog as TConfigBD's.
    static void Instala();

    QWidget *pgConfig;        // the error (after a failure) above the edit fields
    QWidget *tbError, *tbAltera;
    QLabel *edMensagem;
    QPlainTextEdit *Memo1;
    QComboBox *cbBancoDados;
    QLineEdit *edHostIP, *edPorta, *edCaminho, *edUsuario, *edSenha;
    QLabel *lbCaminho;
    QToolButton *SpeedButton1;
    QCheckBox *ckVerificarBD;
    QPlainTextEdit *mmParametros;
    QToolBar *tbManutencaoBD;
    QAction *Restaurarbackup1, *acTroca;
    QPushButton *bbOk, *bbCancelar;

    void bbOkClick();
    void bbCancelarClick();
    void Restaurarbackup1Click();
    void SpeedButton1Click();
    void acTrocaExecute();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Shows the boxes the chosen engine needs: a file with its button for
    // the file-based engines, a database name and a port for the servers.
    void adaptaAoBanco();
    void mostraHost(const QString &host);
    int m_modo = 0;
    QChar m_separadorPorta = QLatin1Char('/');
    bool m_restauracao = false;
    std::function<TValoresBanco(const QString &)> m_troca;
};
