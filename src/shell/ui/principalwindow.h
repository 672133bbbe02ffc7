#pragma once
#include <QMainWindow>
#include <QHash>
#include <QList>
#include <QMdiArea>
#include <QPixmap>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTimer;
class QUrl;
class TfrmLogin;

// The frame's client area: an MDI area that may draw a picture behind the
// child windows (the wallpaper settings of FUNDODETELA).
class TMdiFundo : public QMdiArea {
    Q_OBJECT
public:
    using QMdiArea::QMdiArea;
    struct TFundo {
        bool Ativo = true;
        QString Modo = QStringLiteral("wpCenter");
        QString Caminho;
        QPixmap Imagem;
    };
    void setFundo(const TFundo &f);
    const TFundo &fundo() const { return m_fundo; }
protected:
    void paintEvent(QPaintEvent *e) override;
private:
    TFundo m_fundo;
};

// The program's main window: the MDI frame, its menus, task bar and actions.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // The start-up sequence of the window: caption, extensions, login, the
    // NFE switch. False when the login ended the program.
    bool Inicializa(const QStringList &argumentos);

    // Runs the login dialog (0 start-up, 1 change of user, 2 change of
    // password) and applies the group's rights to the actions afterwards.
    bool ChamaLogin(int modo);
    // Enables or disables the governed actions from the logged-in user's group.
    void AplicaDireitos();

    QAction *Acao(const QString &nome) const;
    // The stored reports of the "Relatórios" menu ("acREL" + id, tag 1),
    // governed like the fixed actions.
    QList<QAction *> AcoesRelatorio() const;
    const QList<QAction *> &Acoes() const { return m_acoes; }   // actPrincipal
    QMenu *Menu(const QString &grupo) const;                    // "imRelatorio", ...
    QMdiArea *Area() const { return m_area; }
    QToolBar *BarraTarefas() const { return m_barraTarefas; }
    QString TextoStatusUsuario() const;

    // Code that other libraries run when the window starts (report menus...).
    static void RegistraExtensao(std::function<void(TfrmPrincipal &)> f);
    // Tests drive the login dialog instead of exec().
    static std::function<int(TfrmLogin &)> ExecutorLogin;
    // The exit offers a backup only once the backup exists (its operation is registered).
    static bool BackupDisponivel();
    // The help topic of the window in front (0: none).
    int TopicoAjudaAtivo() const;

    // The version check two seconds after the start (asynchronous) and the
    // program update it offers; the transmission offers the same update.
    QTimer *Timer1 = nullptr;
    void Timer1Timer();
    void verifica33();
    void Atualiza();

    // Wallpaper settings (registry key FUNDODETELA).
    void ConfigTelaFundo(bool gravar, const QString &caminho = QString());

public slots:
    // Restores the window when minimised and brings it to the front.
    void TrazParaFrente();

protected:
    void closeEvent(QCloseEvent *e) override;
    // Ctrl+F4 closes the child window in front whatever holds the focus: a
    // box of a window without the record keys, or none after a dialog closed.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void criaAcoes();
    void criaMenus();
    void criaBarras();
    void CriaActionsDoSistema(bool pular);
    void executa(QAction *a);
    void abreJanela(const QString &classe, int modo);
    void acAjudaExecute();
    void acConfigFundoTelaExecute();
    void acCascata();
    void acMinimizaTodas();
    void acMaximizaTodas();

    TMdiFundo *m_area = nullptr;
    bool m_fechaAoTerminar = false;   // closing asked for while a backup or restore ran
    QList<QAction *> m_acoes;
    QHash<QString, QMenu *> m_menus;
    QToolBar *m_barraMenus = nullptr;
    QList<QToolButton *> m_botoesMenu;
    QToolBar *m_barraTarefas = nullptr;
    QLabel *m_lbDataHora = nullptr;
    QLabel *m_lbStatus = nullptr;
    QTimer *m_relogio = nullptr;
    QAction *m_cidades = nullptr;
};

// The main window while it exists.
extern TfrmPrincipal *frmPrincipal;
