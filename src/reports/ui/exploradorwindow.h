#pragma once
#include "reports/exploradorrel.h"
#include <QMainWindow>
#include <QList>
#include <functional>

// The wait window's text while the designer right is read.
inline const QString MsgConferindoGerador = QStringLiteral("Conferindo o acesso ao gerador de relatórios...");

class QAction;
class QLabel;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QMdiArea;

// The report explorer: stored reports in folders, the recycle bin, and the
// commands that run, rename, move, delete and import them. One at a time.
class TfrmExploradorRelatorios : public QMainWindow {
public:
    // completo: the user may create and design reports and import templates.
    explicit TfrmExploradorRelatorios(bool completo, QWidget *parent = nullptr);
    ~TfrmExploradorRelatorios() override;

    static TfrmExploradorRelatorios *Aberto();
    int PastaAtual() const { return m_pasta; }
    void SelecionaPasta(int pasta);
    // The file chooser of "Carregar de arquivo" (tests answer it).
    static std::function<QString(QWidget *)> EscolheArquivo;

    QTreeWidget *Pastas() const { return m_pastas; }
    QTreeWidget *Itens() const { return m_itens; }

private:
    void recarrega();
    void listaItens();
    int itemSelecionado() const;
    QString nomeSelecionado() const;
    // The report of the listed folder, or the folder of the tree, as shown.
    TItemRel itemLido(int id) const;
    TPastaRel pastaLida(int id) const;
    void recusavel(const std::function<void()> &fn);
    void executa(bool imprimir);
    void desenho();
    void novaPasta();
    void novoRelatorio();
    void apaga();
    void renomeia();
    void esvazia();
    void carregaArquivo();
    void sobe();
    void move();
    void restaura();
    void solta(QChar tipo, int id, int destino);
    void mostraDireito(bool completo);
    void confereDireito();

    bool m_completo;
    int m_usuarioLido = -1;   // whose right the commands shown follow
    int m_pasta = 0;
    QTreeWidget *m_pastas = nullptr;
    QTreeWidget *m_itens = nullptr;
    QLabel *m_titulo = nullptr;
    QToolBar *m_botoes = nullptr;
    QAction *m_acRestaurar = nullptr;
    QList<QAction *> m_acoesGerador;   // shown with the designer right only
    QLabel *m_aviso = nullptr;         // says why they are missing
};

// The main window's child area (menus are windows of their own, so it is
// looked up among the top-level windows); null without a main window.
QMdiArea *AreaPrincipal();

// Opens the explorer as a child of the main window (or brings the open one
// forward); full settings only with the designer right.
void ManutencaoPastasRelatorios(QMdiArea *area);
