#pragma once
#include "exchange/threadenvio.h"
#include "foundation/ui/templategeralwindow.h"
#include <QAbstractTableModel>
#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

class CityHallExchange;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TConexao;
class TframeConsultaContribuinte;

// The status grid's rows as a table: the rows the filter lets through, in order.
class TModeloGradeEnvio : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { TRANSMITE, CAD_CNPJCPF, RAZAOSOCIAL, CAD_INSCMUNICIPAL, MES, ANO, Status, Link, GerarGuiaComplementar, QtColunas };
    explicit TModeloGradeEnvio(QList<TLinhaEnvio> &linhas, QObject *parent = nullptr);

    int rowCount(const QModelIndex &p = QModelIndex()) const override;
    int columnCount(const QModelIndex &p = QModelIndex()) const override;
    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int secao, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &i) const override;
    bool setData(const QModelIndex &i, const QVariant &v, int role) override;

    void SetFiltro(TFiltroGrade f);
    TFiltroGrade Filtro() const { return m_filtro; }
    // Rebuilds the view after the rows changed.
    void Recarrega();
    void LinhaAlterada(int linha);
    // The grid row (index into the rows) shown at a view row.
    int Linha(int visivel) const { return m_visiveis.value(visivel, -1); }
    const QList<int> &Visiveis() const { return m_visiveis; }

    bool FColoreStatus = false;
    // A row's "Envia" or "Gerar guia complementar" changed (grid row, column).
    std::function<void(int, int)> Alterado;

private:
    QList<TLinhaEnvio> &m_linhas;
    QList<int> m_visiveis;
    TFiltroGrade m_filtro = TFiltroGrade::Nenhum;
};

// "Senha de transmissão": the key typed when none is stored, optionally kept
// in the parameters.
class TfrmSenhaTransm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSenhaTransm(QWidget *parent = nullptr, TConexao *db = nullptr);
    QLineEdit *edSenha;
    QCheckBox *ckGravar;
    QPushButton *btnConfirmar, *btnFechar;
    QString Senha;
    void btnConfirmarClick();

private:
    TConexao *m_db;
};

// "Transmitir declaração": sends a month's declaration of one taxpayer or of
// every declaring taxpayer to the city hall, or saves it to a folder.
class TfrmEnvioInternet : public TfrmTemplateGeral {
    Q_OBJECT
public:
    // troca: the exchange (null: the program's connection module's).
    explicit TfrmEnvioInternet(QWidget *parent = nullptr, CityHallExchange *troca = nullptr);
    ~TfrmEnvioInternet() override;

    QStackedWidget *pcPaginas;
    QWidget *tsPrincipal, *tsIndividual, *tsColetiva, *tsTipo;
    // Principal
    QGroupBox *rgFormaTransmissao;
    QRadioButton *rbIndividual, *rbColetiva;
    QPushButton *btnAvancar, *btnFechar, *btnVoltarPrincipal;
    // Individual
    TframeConsultaContribuinte *frameContribuinte;
    QComboBox *cbMes;
    QLineEdit *edAno, *edStatus;
    QCheckBox *ckGuiaComplementar;
    QPushButton *btnGerarBoleto, *btnVoltarIndividual, *btnEnviar, *btnSalvarIndividual, *btnFecharIndividual;
    QLabel *lbLink;
    // Coletiva
    QComboBox *cbMesColetivo;
    QLineEdit *edAnoColetivo;
    QPushButton *BitBtn3;
    QTableView *wwDBGrid1;
    QLabel *lbLegenda, *lbLinkColetivo;
    QCheckBox *ckRetificar, *ckFiltrar;
    QPushButton *btnVoltarColetivo, *btEnviarInternetColetivo, *btnSalvarColetivo, *btnFecharColetivo;
    // Tipo
    QGroupBox *rgTipo;
    QRadioButton *rbNormal, *rbComplementar;
    QPushButton *btnCancelarTipo, *btnAvancarTipo;

    QProgressDialog *pgbEnvio;
    TModeloGradeEnvio *Modelo() const { return m_modelo; }
    QList<TLinhaEnvio> &Linhas() { return m_linhas; }

    QString FComplementarSN = QStringLiteral("N");
    bool EnvioEmAndamento() const { return m_envio != nullptr; }

    // Handlers.
    void btnAvancarClick();
    void btnEnviarClick();
    void BitBtn3Click();
    void btEnviarInternetColetivoClick();
    void btnSalvarArquivoIndividualClick();
    void btnGerarBoletoClick();
    void wwDBGrid1DblClick(const QModelIndex &i);
    void pgbEnvioCancel();
    void AtualizaStatusIndividual();

    // Seams: the folder dialog (empty: not confirmed), the password dialog.
    std::function<QString()> EscolhePasta;
    std::function<bool(QString &)> PedeSenha;

    void done(int r) override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void executaEnvio(bool coletivo);
    void configura(TThreadEnvio &t, bool coletivo);
    void abreLink(const QString &cnpj);
    void coloreStatus();
    void linhaAlterada(int linha, int coluna);
    int mesDe(const QComboBox *cb) const;
    TConexao *db() const;

    CityHallExchange *m_troca;
    QList<TLinhaEnvio> m_linhas;
    TModeloGradeEnvio *m_modelo;
    TThreadEnvio *m_envio = nullptr;
    bool m_tag10 = false;   // the month was transmitted before: the slip box asks when unticked
};
