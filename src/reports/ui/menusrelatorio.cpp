// The stored reports in menus and toolbars, and the dialog that links them to a window.
#include "reports/dmgerarel.h"
#include "reports/menurel.h"
#include "reports/exploradorrel.h"
#include "foundation/records/gravacaoguardada.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/support/excecao.h"
#include "foundation/ui/rotinasjanela.h"
#include "execucaorelatorio.h"
#include "dialogoarvore.h"
#include <QApplication>
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/acoesprincipal.h"
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {

const char *const kRelArmazenado = "relArmazenado";
const char *const kFimRelatorios = "acFimRelArmazenados";
const char *const kBarraRelatorios = "barraRelatorios";

// The hidden mark that ends a menu's stored reports, with what they were
// built from: a rebuild that reads the same changes nothing.
class TFimRelatorios : public QAction {
public:
    using QAction::QAction;
    QList<TNoMenuRel> Montado;
    std::function<void()> AposMontar;
};

using TFonte = TdmGeraRel::TFonteParametros;

// The window's record as it is now goes with the request.
void executa(TdmGeraRel::TPedidoRelatorio p, const TFonte &registro = {}) {
    if (registro)
        if (std::optional<QList<TParametros>> v = registro()) {
            p.UsaParametros = true;
            p.Parametros = *v;
        }
    ExecutaAcao([&] {
        if (dmGeraRel && dmGeraRel->ExecutaRelatorio) dmGeraRel->ExecutaRelatorio(p);
        else ExecutaRelatorioArmazenado(p, QApplication::activeWindow());
    });
}

QAction *acao(QObject *dono, const QString &nome, const QString &texto, const TNoMenuRel &r, const QString &janela,
              const TFonte &registro, int tipo, bool imprimir = false, bool email = false) {
    auto *a = new QAction(texto, dono);
    a->setObjectName(nome);
    a->setToolTip(r.Nome);
    a->setProperty("grupo", r.PastaId);
    a->setProperty("janela", janela);
    a->setProperty("tag", tipo);
    const TdmGeraRel::TPedidoRelatorio p{r.PastaId, r.ItemId, r.Nome, janela, tipo, imprimir, email};
    QObject::connect(a, &QAction::triggered, a, [p, registro] { executa(p, registro); });
    return a;
}

// Preview, print and the six exports of a report. The menu and the toolbar
// name their actions apart: sufixo after the preview/print names, exporta
// the export names' stem.
void preencheRelatorio(QMenu *m, QObject *dono, const TNoMenuRel &r, const QString &janela, const QString &sufixo,
                       const QString &exporta, const TFonte &registro) {
    const QString i = QString::number(r.ItemId);
    m->addAction(acao(dono, "acRelPersonalizadoV" + i + sufixo, QStringLiteral("Visualizar"), r, janela, registro, -1));
    m->addAction(acao(dono, "acRelPersonalizadoI" + i + sufixo, QStringLiteral("Imprimir"), r, janela, registro, -1, true));
    m->addSeparator();
    const char *const tipos[] = {"HTML", "PDF", "JPG", "XLS", "RTF", "TXT"};
    const char *const textos[] = {"Exportar Html", "Exportar PDF", "Exportar JPG", "Exportar Excel", "Exportar Word", "Exportar TXT"};
    for (int t = 0; t < 6; ++t)
        m->addAction(acao(dono, exporta + QLatin1String(tipos[t]) + i + "TB", QString::fromUtf8(textos[t]), r, janela, registro, t));
}

// Top-level entries go before "antes" (appended when null) and are marked, so
// that a rebuild finds them.
void preencheMenu(QMenu *m, QObject *dono, const QList<TNoMenuRel> &nos, const QString &janela, const TFonte &registro,
                  QAction *antes = nullptr) {
    for (const TNoMenuRel &n : nos) {
        auto *sub = new QMenu(n.Nome, m);
        m->insertMenu(antes, sub);
        if (antes) sub->menuAction()->setProperty(kRelArmazenado, true);
        if (n.Pasta) {
            sub->setProperty("pasta", n.PastaId);
            // A folder with no report under it stays in sight but opens nothing.
            sub->menuAction()->setEnabled(n.TemRelatorio());
            preencheMenu(sub, dono, n.Filhos, janela, registro);
        } else {
            sub->menuAction()->setObjectName(NomeAcaoRelatorio(n.ItemId));
            sub->menuAction()->setToolTip(n.Nome);
            // Under the rights of the main window's actions.
            sub->menuAction()->setProperty("tag", 1);
            preencheRelatorio(sub, dono, n, janela, QString(), QStringLiteral("acRelImprimir2"), registro);
        }
    }
}

// The actions a removed menu put in dono go with it, when control is back
// in the event loop (the menu may be the one open).
void liberaMenu(QMenu *menu, QObject *dono) {
    QList<QMenu *> pendentes{menu};
    while (!pendentes.isEmpty()) {
        QMenu *sub = pendentes.takeLast();
        if (!sub) continue;
        for (QAction *a : sub->actions()) {
            if (a->menu()) pendentes << a->menu();
            else if (a->parent() == dono) a->deleteLater();
        }
    }
    if (menu) menu->deleteLater();
}

// Takes a stored-report entry out of its menu.
void retiraEntrada(QMenu *m, QAction *entrada, QObject *dono) {
    m->removeAction(entrada);
    liberaMenu(entrada->menu(), dono);
}

void avisoCarga(const std::exception &e) {
    prompt().warning(QStringLiteral("Ocorreu um erro ao carregar os relatórios personalizados!\r\n") +
                     QString::fromUtf8(e.what()));
}

// The stored reports as f reads them, off this thread: a stalled server
// holds only the wait, whose Cancelar ends it. Nothing when cancelled or
// unreadable (said only when avisa).
template <class F>
std::optional<QList<TNoMenuRel>> leNos(F f, bool avisa) {
    try {
        return TTrabalhoBanco::DaSessao(nullptr).Executa(std::move(f));
    } catch (const ETarefaCancelada &) {
        return std::nullopt;
    } catch (const std::exception &e) {
        if (avisa) avisoCarga(e);
        return std::nullopt;
    }
}

// A register window's report buttons with what each was built from. They
// follow what is stored: read again when the window is activated, when a
// button's menu opens and when a report is saved here; a read changes only
// the buttons of reports that came, went or were renamed.
class TBarraRelatorios : public QObject {
public:
    TBarraRelatorios(QToolBar *barra, QObject *acoes, const QString &janela, const TFonte &registro)
        : QObject(barra), m_barra(barra), m_acoes(acoes), m_janela(janela), m_registro(registro) {
        setObjectName(QLatin1String(kBarraRelatorios));
        m_jan = barra->window();
        m_jan->installEventFilter(this);
        ligaSubJanela();
        connect(&TAvisoRelatorios::Instancia(), &TAvisoRelatorios::Alterados, this, [this] { releDepois(); },
                Qt::QueuedConnection);
    }
    QString Janela() const { return m_janela; }

    // Shows nos; false when it is what is shown.
    bool Mostra(const QList<TNoMenuRel> &nos) {
        if (m_montado && MesmoMenu(nos, *m_montado)) return false;
        auto chave = [](const TNoMenuRel &n) { return std::tuple(n.PastaId, n.ItemId, n.Nome); };
        QList<TBotao> ficam;
        for (TBotao &b : m_botoes) {
            const bool ainda = std::any_of(nos.begin(), nos.end(), [&](const TNoMenuRel &n) { return chave(n) == chave(b.No); });
            if (ainda) ficam << b;
            else retira(b);
        }
        // Names order the bar: kept buttons out of that order go too (reports of the same name).
        QList<TBotao> emOrdem;
        for (const TNoMenuRel &n : nos)
            for (const TBotao &b : ficam)
                if (chave(b.No) == chave(n)) emOrdem << b;
        bool mesmaOrdem = emOrdem.size() == ficam.size();
        for (int k = 0; mesmaOrdem && k < ficam.size(); ++k) mesmaOrdem = ficam[k].Acao == emOrdem[k].Acao;
        if (!mesmaOrdem) {
            for (TBotao &b : ficam) retira(b);
            ficam.clear();
        }
        m_botoes.clear();
        int j = 0;
        for (const TNoMenuRel &n : nos) {
            if (j < ficam.size() && chave(ficam[j].No) == chave(n)) {
                m_botoes << ficam[j++];
                continue;
            }
            m_botoes << cria(n, j < ficam.size() ? ficam[j].Acao.data() : nullptr);
        }
        m_montado = nos;
        return true;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == m_jan) {
            // Every widget of an activated window hears it: only a window of
            // its own (not one inside the main window's area) takes it.
            if (e->type() == QEvent::WindowActivate && m_jan->isWindow()) releDepois();
            else if (e->type() == QEvent::ParentChange) ligaSubJanela();
        }
        return false;
    }

private:
    struct TBotao {
        TNoMenuRel No;
        QPointer<QAction> Acao;   // the button's place in the bar
        QPointer<QToolButton> Botao;
    };

    QObject *dono() const { return m_acoes ? m_acoes.data() : m_barra.data(); }

    // In the main window's area the window is activated as a sub-window.
    void ligaSubJanela() {
        auto *sub = m_jan ? qobject_cast<QMdiSubWindow *>(m_jan->parentWidget()) : nullptr;
        if (!sub || sub == m_sub) return;
        m_sub = sub;
        connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] { releDepois(); });
    }
    // An activation is no place for a wait, nor for a message (closing it
    // would activate the window again): the read comes next, said nowhere,
    // and only from the program's own loop, never inside another wait or
    // dialog (the next activation or menu reads then).
    void releDepois() {
        QTimer::singleShot(0, this, [this] {
            if (dmGeraRel && QThread::currentThread()->loopLevel() <= 1) dmGeraRel->ReconstroiBarra(m_barra, false);
        });
    }

    TBotao cria(const TNoMenuRel &r, QAction *antes) {
        auto *botao = new QToolButton(m_barra);
        auto *menu = new QMenu(botao);
        const QString i = QString::number(r.ItemId);
        preencheRelatorio(menu, dono(), r, m_janela, QStringLiteral("TB"), QStringLiteral("acRelImprimir"), m_registro);
        menu->addSeparator();
        QMenu *email = menu->addMenu(QStringLiteral("Enviar por e-mail"));
        email->addAction(acao(dono(), "acRelImprimirJPG" + i + "Email", QStringLiteral("Formato JPG"), r, m_janela, m_registro, 2, false, true));
        email->addAction(acao(dono(), "acRelImprimirPDF" + i + "Email", QStringLiteral("Formato PDF"), r, m_janela, m_registro, 1, false, true));
        botao->setText(r.Nome);
        botao->setToolTip(r.Nome);
        botao->setMenu(menu);
        botao->setPopupMode(QToolButton::InstantPopup);
        botao->setToolButtonStyle(Qt::ToolButtonTextOnly);
        BotaoMenuVoltaPlano(botao);
        // Opening a report's menu reads again: a report gone from the tables
        // closes its menu and leaves the bar.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, botao = QPointer<QToolButton>(botao), menu] {
            if (!dmGeraRel || !dmGeraRel->ReconstroiBarra(m_barra, true)) return;
            const bool ficou = std::any_of(m_botoes.begin(), m_botoes.end(), [&](const TBotao &b) { return b.Botao == botao; });
            if (!ficou) QTimer::singleShot(0, menu, &QMenu::close);
        });
        QAction *lugar = m_barra->insertWidget(antes, botao);
        return {r, lugar, botao};
    }
    void retira(TBotao &b) {
        if (!b.Acao) return;
        m_barra->removeAction(b.Acao);
        if (b.Botao) liberaMenu(b.Botao->menu(), dono());
        // The bar's place owns the button (and the button its menu).
        b.Acao->deleteLater();
    }

    QPointer<QToolBar> m_barra;
    QPointer<QObject> m_acoes;
    QString m_janela;
    TFonte m_registro;
    QPointer<QWidget> m_jan;
    QPointer<QMdiSubWindow> m_sub;
    QList<TBotao> m_botoes;
    std::optional<QList<TNoMenuRel>> m_montado;
};

// The dialog that says which stored reports a window offers.
class TfrmDlgTreeviewRelatorios : public QDialog {
public:
    TfrmDlgTreeviewRelatorios(const QString &janela, QWidget *pai) : QDialog(pai), m_janela(janela) {
        setObjectName(QStringLiteral("TfrmDlgTreeviewRelatorios"));
        setWindowTitle(QStringLiteral("Relatórios da Aplicação"));
        const TCorpoArvore corpo = MontaCorpoArvore(this, QStringLiteral("Marque os relatórios"),
                                                    QStringLiteral("tvRelatorios"));
        m_arvore = corpo.Arvore;
        connect(corpo.Botoes, &QDialogButtonBox::accepted, this, [this] { grava(); });
        resize(420, 460);
        m_nos = MontaArvorePermissao(janela);
        mostra(nullptr, m_nos);
        m_arvore->expandAll();
        connect(m_arvore, &QTreeWidget::itemChanged, this, [this] { ajusta(); });
    }

private:
    void mostra(QTreeWidgetItem *pai, const QList<TNoPermissaoRel> &nos) {
        for (const TNoPermissaoRel &n : nos) {
            auto *i = pai ? new QTreeWidgetItem(pai) : new QTreeWidgetItem(m_arvore);
            i->setText(0, n.Nome);
            i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
            i->setCheckState(0, n.Marcado ? Qt::Checked : Qt::Unchecked);
            mostra(i, n.Filhos);
        }
    }
    static void le(QTreeWidgetItem *i, TNoPermissaoRel &n) {
        n.Marcado = i->checkState(0) == Qt::Checked;
        for (int k = 0; k < n.Filhos.size(); ++k) le(i->child(k), n.Filhos[k]);
    }
    void leTudo() {
        for (int k = 0; k < m_nos.size(); ++k) le(m_arvore->topLevelItem(k), m_nos[k]);
    }
    void ajusta() {
        if (m_ajustando) return;
        m_ajustando = true;
        leTudo();
        AjustaMarcasPermissao(m_nos);
        for (int k = 0; k < m_nos.size(); ++k) {
            QTreeWidgetItem *t = m_arvore->topLevelItem(k);
            for (int f = 0; f < m_nos[k].Filhos.size(); ++f)
                t->child(f)->setCheckState(0, m_nos[k].Filhos[f].Marcado ? Qt::Checked : Qt::Unchecked);
        }
        m_ajustando = false;
    }
    void grava() {
        leTudo();
        try {
            GravaPermissaoRelatorios(m_janela, m_nos);
        } catch (const ERegistroAlterado &e) {
            // Another administrator changed these links meanwhile: nothing
            // was written; the tree shows what is stored now.
            prompt().information(e.Message());
            m_nos = MontaArvorePermissao(m_janela);
            const QSignalBlocker b(m_arvore);
            m_arvore->clear();
            mostra(nullptr, m_nos);
            m_arvore->expandAll();
            return;
        } catch (const std::exception &e) {
            prompt().warning(QStringLiteral("Erro ao gravar dados de controle do relatório\r\n\r\n") + QString::fromUtf8(e.what()));
            accept();
            return;
        }
        // The window's menu and buttons show the links now stored.
        AvisaRelatoriosAlterados();
        accept();
    }

    QString m_janela;
    QTreeWidget *m_arvore;
    QList<TNoPermissaoRel> m_nos;
    bool m_ajustando = false;
};


// The reports linked to one window, to preview, print or mail.
class TfrmDlgPrintViewRelatorios : public QDialog {
public:
    TfrmDlgPrintViewRelatorios(const QString &janela, QWidget *pai, const TFonte &registro)
        : QDialog(pai), m_janela(janela), m_registro(registro) {
        setObjectName(QStringLiteral("TfrmDlgPrintViewRelatorios"));
        setWindowTitle(QStringLiteral("Relatórios da Aplicação"));
        auto *l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Selecione o relatórios"), this));
        m_lista = new QListWidget(this);
        m_lista->setObjectName(QStringLiteral("lbRelatorios"));
        l->addWidget(m_lista);
        auto *botoes = new QHBoxLayout;
        auto *ver = new QPushButton(QStringLiteral("&Visualizar"), this);
        ver->setObjectName(QStringLiteral("btnVisualizar"));
        auto *imprimir = new QPushButton(QStringLiteral("Im&primir"), this);
        imprimir->setObjectName(QStringLiteral("btnImprimir"));
        auto *outlook = new QToolButton(this);
        outlook->setObjectName(QStringLiteral("btnOutlook"));
        outlook->setText(QStringLiteral("Outlook"));
        outlook->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(outlook);
        menu->addAction(QStringLiteral("Exportar Anexo PDF"), this, [this] { roda(1, false, true); });
        menu->addAction(QStringLiteral("Exportar Anexo JPG"), this, [this] { roda(2, false, true); });
        outlook->setMenu(menu);
        auto *fechar = new QPushButton(QStringLiteral("Fechar"), this);
        fechar->setObjectName(QStringLiteral("btnFechar"));
        for (QWidget *w : std::initializer_list<QWidget *>{ver, imprimir, outlook, fechar}) botoes->addWidget(w);
        l->addLayout(botoes);
        connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
        connect(ver, &QPushButton::clicked, this, [this] { roda(-1, false, false, true); });
        connect(imprimir, &QPushButton::clicked, this, [this] { roda(-1, true, false, true); });
        connect(m_lista, &QListWidget::itemDoubleClicked, this, [this] { roda(-1, false, false, true); });
        for (const TNoMenuRel &r : RelatoriosDaBarra(janela)) {
            auto *i = new QListWidgetItem(r.Nome, m_lista);
            i->setData(Qt::UserRole, r.PastaId);
            i->setData(Qt::UserRole + 1, r.ItemId);
        }
        const bool tem = m_lista->count() > 0;
        for (QWidget *w : std::initializer_list<QWidget *>{ver, imprimir, outlook}) w->setEnabled(tem);
        if (tem) m_lista->setCurrentRow(0);
        resize(380, 320);
    }

private:
    void roda(int tipo, bool imprimir, bool email, bool fecha = false) {
        QListWidgetItem *i = m_lista->currentItem();
        if (!i) return;   // nothing chosen: nothing to run
        const TdmGeraRel::TPedidoRelatorio p{i->data(Qt::UserRole).toInt(), i->data(Qt::UserRole + 1).toInt(), i->text(),
                                             m_janela, tipo, imprimir, email};
        if (fecha) hide();
        executa(p, m_registro);
        if (fecha) accept();
    }
    QString m_janela;
    TFonte m_registro;
    QListWidget *m_lista;
};

} // namespace

void TdmGeraRel::GeradorPrintPreview(const QString &nomeJanela, QWidget *pai, const TFonteParametros &registro) {
    TfrmDlgPrintViewRelatorios d(nomeJanela, pai, registro);
    d.exec();
}

void TdmGeraRel::CriaMenu(int pastaPai, QMenu *item, const QString &classeJanela, QObject *acoes, int separador,
                          QMenu *, const TFonteParametros &registro) {
    if (!item) return;
    if (separador == 1) item->addSeparator();
    if (pastaPai != 0) return;
    // A hidden mark ends the stored reports: a rebuild puts the new ones there.
    auto *fim = new TFimRelatorios(item);
    fim->setObjectName(QLatin1String(kFimRelatorios));
    fim->setVisible(false);
    item->addAction(fim);
    ReconstroiMenu(item, classeJanela, acoes, registro);
    // Another PC's reports and folders tell nothing here: the menu reads the
    // tables each time it opens, and is rebuilt only when they changed.
    QObject::connect(item, &QMenu::aboutToShow, fim,
                     [item, classeJanela, acoes = QPointer<QObject>(acoes), registro] {
                         if (dmGeraRel) dmGeraRel->ReconstroiMenu(item, classeJanela, acoes ? acoes.data() : item, registro);
                     });
}

bool TdmGeraRel::ReconstroiMenu(QMenu *item, const QString &classeJanela, QObject *acoes, const TFonteParametros &registro) {
    auto *fim = item ? dynamic_cast<TFimRelatorios *>(
                           item->findChild<QAction *>(QLatin1String(kFimRelatorios), Qt::FindDirectChildrenOnly))
                     : nullptr;
    if (!fim) return false;
    const auto lidos = leNos([classeJanela](TConexao &c) { return MontaMenuRelatorios(classeJanela, &c); }, true);
    if (!lidos) return false;   // the menu stays as it was
    const QList<TNoMenuRel> &nos = *lidos;
    if (MesmoMenu(nos, fim->Montado)) return false;
    QObject *dono = acoes ? acoes : item;
    for (QAction *a : item->actions())
        if (a->property(kRelArmazenado).toBool()) retiraEntrada(item, a, dono);
    preencheMenu(item, dono, nos, classeJanela, registro, fim);
    fim->Montado = nos;
    if (fim->AposMontar) fim->AposMontar();
    return true;
}

void TdmGeraRel::InstalaMenuPrincipal(QMenu *item, QObject *acoes, std::function<void()> aposMontar) {
    if (!item) return;
    CriaMenu(0, item, QString(), acoes, 1);
    if (auto *fim = dynamic_cast<TFimRelatorios *>(
            item->findChild<QAction *>(QLatin1String(kFimRelatorios), Qt::FindDirectChildrenOnly)))
        fim->AposMontar = std::move(aposMontar);
    InsereManutencaoPastas(item, 15);
    // Built from the tables, the menu follows them: a saved report is there at once.
    QObject::connect(&TAvisoRelatorios::Instancia(), &TAvisoRelatorios::Alterados, item,
                     [item, acoes = QPointer<QObject>(acoes)] {
                         if (dmGeraRel) dmGeraRel->ReconstroiMenu(item, QString(), acoes ? acoes.data() : item);
                     },
                     Qt::QueuedConnection);
}

void TdmGeraRel::CriaBarraRel(QToolBar *barra, QObject *acoes, const QString &classeJanela, const TFonteParametros &registro) {
    if (!barra) return;
    auto *b = new TBarraRelatorios(barra, acoes, classeJanela, registro);
    if (const auto nos = leNos([classeJanela](TConexao &c) { return RelatoriosDaBarra(classeJanela, &c); }, true))
        b->Mostra(*nos);
}

bool TdmGeraRel::ReconstroiBarra(QToolBar *barra, bool avisa) {
    auto *b = barra ? barra->findChild<TBarraRelatorios *>(QLatin1String(kBarraRelatorios), Qt::FindDirectChildrenOnly)
                    : nullptr;
    if (!b) return false;
    const QString janela = b->Janela();
    const auto nos = leNos([janela](TConexao &c) { return RelatoriosDaBarra(janela, &c); }, avisa);
    return nos && b->Mostra(*nos);
}

void TdmGeraRel::InserePermissaoRelatorios(QMenu *item, const QString &nomeJanela, int imagem) {
    if (!item) return;
    item->addSeparator();
    auto *a = new QAction(QStringLiteral("Permissão de relatórios"), item);
    a->setObjectName(QStringLiteral("acManutencaoTelaPorRelatorios"));
    a->setToolTip(a->text());
    a->setProperty("category", nomeJanela);
    a->setProperty("imageIndex", imagem);
    QObject::connect(a, &QAction::triggered, a, [nomeJanela] {
        ExecutaAcao([&] {
            TfrmDlgTreeviewRelatorios d(nomeJanela, QApplication::activeWindow());
            d.exec();
        });
    });
    item->addAction(a);
}
