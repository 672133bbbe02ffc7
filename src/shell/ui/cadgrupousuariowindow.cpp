/*
 * The user-group register window and its privilege tree dialog. The window binds a code box and a
 * description box to the group's columns and keeps a hidden PRIVILEGGRUPO detail grid. Its
 * "Privilégios..." button puts the record in edit, adds the rights rows the group lacks, saves
 * through the cycle, and only after a save opens the tree for the code shown. The tree loads a
 * TPrivilegiosGrupo for one group and module and holds every tick in m_priv, redrawing the checks
 * from it with mostra. m_mostrando keeps the check changes made by code from being taken as
 * clicks, and Gravar writes m_priv.
 */
#include "cadgrupousuariowindow.h"
#include "foundation/records/gravacaoguardada.h"
#include "cadusuariowindow.h"
#include "saidacontrole.h"
#include "shell/detalhe.h"
#include "shell/grupousuariobd.h"
#include "shell/usuariobd.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/tarefa.h"
#include "foundation/logerro.h"
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// When set, SpeedButton1Click passes the built tree to it instead of calling exec(). It is static,
// so it applies to every window of this class.
std::function<void(TfrmPrivilegioGruposTreeview &)> TfrmCadGrupoUsuario::ExecutorArvore;

namespace {
constexpr int kIndice = Qt::UserRole;        // the action's position in the rights
constexpr int kDireito = Qt::UserRole + 1;   // level 2: the right; -1 otherwise
constexpr int kTag = Qt::UserRole + 2;       // level 0: the tag of its actions
// Indexed by the right's position d, which mostra and MarcarDesmarcarNodes cast to
// TPrivilegiosGrupo::TDireito. For example, "Excluir" is d = 2.
const char *const kDireitos[] = {"Inserir", "Alterar", "Excluir", "Consultar"};
} // namespace

TfrmCadGrupoUsuario::TfrmCadGrupoUsuario(QWidget *parent) : TfrmTemplateCadastroCS(parent) {
    setObjectName(QStringLiteral("frmCadGrupoUsuario"));
    setWindowTitle(QStringLiteral("|::.. Grupo de Usuários"));
    auto *f = new QFormLayout(tbPrincipal);
    edCodigo = new QLineEdit(tbPrincipal);
    edCodigo->setObjectName(QStringLiteral("edCodigo"));
    edCodigo->setMaxLength(9);
    // The trailing button of the code box fires the same action as "Consultar".
    QAction *b = edCodigo->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    b->setObjectName(QStringLiteral("edCodigoButton"));
    connect(b, &QAction::triggered, acConsultar, &QAction::trigger);
    edDesc = new QLineEdit(tbPrincipal);
    edDesc->setObjectName(QStringLiteral("edDesc"));
    edDesc->setMaxLength(60);
    SpeedButton1 = new QToolButton(tbPrincipal);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Privilégios..."));
    SpeedButton1->setToolTip(QStringLiteral("Privilégio Grupos"));
    auto *d = new QHBoxLayout;
    d->addWidget(edDesc, 1);
    d->addWidget(SpeedButton1);
    f->addRow(QStringLiteral("Código:"), edCodigo);
    f->addRow(QStringLiteral("Descrição:"), d);
    // The rights grid stays hidden: the way to the rights is the button.
    lbPrivilegios = new QLabel(MsgGrupo::OndeDireitos, tbPrincipal);
    lbPrivilegios->setObjectName(QStringLiteral("lbPrivilegios"));
    lbPrivilegios->setWordWrap(true);
    f->addRow(lbPrivilegios);
    grdPrivilegios = new QTableView(tbPrincipal);
    grdPrivilegios->setObjectName(QStringLiteral("grdPrivilegios"));
    grdPrivilegios->setVisible(false);
    f->addRow(grdPrivilegios);
    // The group's privilege rows. SpeedButton1Click fills them, and they are emptied for a new
    // record by posNovo and edCodigoExit.
    cdsPrivilegioGrupo = AdicionaDetalhe(
        grdPrivilegios, QStringLiteral("PRIVILEGGRUPO"),
        {"PGU_DESCACTION", "PGU_ATIVO", "PGU_INCLUSAO", "PGU_ALTERACAO", "PGU_EXCLUSAO", "PGU_TAGACTION", "GUS_CODIGO",
         "PGU_CODIGO", "PGU_NOMEACTION"},
        {QStringLiteral("Descrição"), QStringLiteral("Permissão"), QStringLiteral("Permite Incluir"),
         QStringLiteral("Permite Alterar"), QStringLiteral("Permite Excluir")},
        QStringLiteral("PGU_CODIGO"));
    connect(edDesc, &QLineEdit::textChanged, this, [this](const QString &t) {
        setWindowTitle(t.isEmpty() ? QStringLiteral("|::.. Grupo de Usuários")
                                   : QStringLiteral("|::.. Grupo de Usuários  [ ") + t + QStringLiteral(" ]"));
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { executa([this] { SpeedButton1Click(); }); });
    Vincula(edCodigo, QStringLiteral("GUS_CODIGO"));
    Vincula(edDesc, QStringLiteral("GUS_DESCRICAO"));
    // edCodigoExit is the code box's exit check, run by eventFilter when the user leaves the box.
    RegistraSaida(edCodigo, [this] { return edCodigoExit(); });
    Inicializa(std::make_unique<TGrupoUsuarioBD>());
    // posNovo returns unless the state is ta_Inserindo, so a Novo that was refused leaves the
    // screen as it was.
    connect(acNovo, &QAction::triggered, this, &TfrmCadGrupoUsuario::posNovo);
}

// It starts the new group with no privilege rows, shows the generated key FNovaChave as its code,
// and puts the focus in the description.
void TfrmCadGrupoUsuario::posNovo() {
    if (Controle().FTipoAcao() != ta_Inserindo) return;
    cdsPrivilegioGrupo->Limpa();
    edCodigo->setText(QString::number(Controle().FNovaChave()));
    edDesc->setFocus();
}

void TfrmCadGrupoUsuario::MostraRegistro(int index) { TfrmTemplateCadastroCS::MostraRegistro(index); }

// A description that is blank or only spaces (such as "   ") warns, takes the focus there and
// throws EAbort, which ends the save.
void TfrmCadGrupoUsuario::antesDeGravar() {
    if (!edDesc->text().trimmed().isEmpty()) return;
    prompt().warning(MsgGrupo::Descricao);
    edDesc->setFocus();
    throw EAbort();
}

// A code with no stored record (Novo) empties the privilege rows, so the previous record's rights
// are not saved under the new code. Only Invalido refuses to leave the box.
bool TfrmCadGrupoUsuario::edCodigoExit() {
    const TSaidaCodigo r = SaidaCodigoInteiro(Controle(), edCodigo);
    if (r == TSaidaCodigo::Novo) cdsPrivilegioGrupo->Limpa();
    return r != TSaidaCodigo::Invalido;
}

bool TfrmCadGrupoUsuario::eventFilter(QObject *o, QEvent *e) {
    // Leaving the code box looks up what was typed in it.
    if (o == edCodigo && SaiuPeloUsuario(o, e)) ExecutaSaidaPendente(edCodigo);
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

void TfrmCadGrupoUsuario::SpeedButton1Click() {
    TTemplateCadastro &c = Controle();
    // The tree writes the group's rights: not for a user the change was refused to.
    if (!c.AtualizaTipoAcao()) return;
    int grupo = 0;
    // When inserting, or when no record is selected, grupo stays 0 and that is what
    // LinhasDireitosFaltantes receives.
    if (c.FTipoAcao() == ta_Alterando && c.FIndexDado() >= 0)
        grupo = static_cast<TGrupoUsuarioBD *>(FTemplateBD())->Grupo(c.FIndexDado())->GUS_CODIGO();
    // The existing rows are gathered with DetalheFiltroExcluido off, and the missing ones are
    // compared against them and added. The filter is turned back on before the save.
    cdsPrivilegioGrupo->DetalheFiltroExcluido(false);
    QList<QVariantMap> existentes;
    for (const auto &l : cdsPrivilegioGrupo->Linhas()) existentes << l.Valores;
    for (const QVariantMap &m : LinhasDireitosFaltantes(existentes, grupo)) cdsPrivilegioGrupo->Adiciona(m);
    cdsPrivilegioGrupo->DetalheFiltroExcluido(true);
    if (!c.Gravar()) return;   // abandoned: no tree
    // The code is read back from the box after the save; text that is not a number gives 0.
    TfrmPrivilegioGruposTreeview arvore(edCodigo->text().trimmed().toInt(), edDesc->text(), this);
    if (ExecutorArvore) ExecutorArvore(arvore);
    else arvore.exec();
}

// ---- privilege tree ----

TfrmPrivilegioGruposTreeview::TfrmPrivilegioGruposTreeview(int grupo, const QString &descricao, QWidget *parent)
    : QDialog(parent), m_grupo(grupo) {
    setObjectName(QStringLiteral("frmPrivilegioGruposTreeview"));
    setWindowTitle(QStringLiteral("Privilégio Grupos"));
    auto *v = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    edtGrupousuarios = new QLineEdit(QString::number(grupo) + QStringLiteral(" - ") + descricao, this);
    edtGrupousuarios->setObjectName(QStringLiteral("edtGrupousuarios"));
    edtGrupousuarios->setReadOnly(true);
    cbModulos = new QComboBox(this);
    cbModulos->setObjectName(QStringLiteral("cbModulos"));
    cbModulos->setEditable(false);
    cbModulos->addItem(QStringLiteral("Todos"), -1);
    for (const auto &m : TPrivilegiosGrupo::Modulos()) cbModulos->addItem(m.Nome, m.Codigo);
    bbBuscar = new QPushButton(QStringLiteral("Consultar"), this);
    bbBuscar->setObjectName(QStringLiteral("bbBuscar"));
    topo->addWidget(new QLabel(QStringLiteral("Grupo Usuários"), this));
    topo->addWidget(edtGrupousuarios, 1);
    topo->addWidget(new QLabel(QStringLiteral("Módulo"), this));
    topo->addWidget(cbModulos);
    topo->addWidget(bbBuscar);
    v->addLayout(topo);
    fcPrivilegios = new QTreeWidget(this);
    fcPrivilegios->setObjectName(QStringLiteral("fcPrivilegios"));
    fcPrivilegios->setHeaderHidden(true);
    fcPrivilegios->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(fcPrivilegios, 1);
    auto *base = new QHBoxLayout;
    gugProcesso = new QProgressBar(this);
    gugProcesso->setObjectName(QStringLiteral("gugProcesso"));
    btnGravar = new QPushButton(QStringLiteral("Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    base->addWidget(gugProcesso, 1);
    base->addWidget(btnGravar);
    base->addWidget(btnFechar);
    v->addLayout(base);

    auto *menu = new QMenu(this);
    QAction *marcar = menu->addAction(QStringLiteral("Marcar todos"));
    marcar->setObjectName(QStringLiteral("Marcartodos1"));
    QAction *desmarcar = menu->addAction(QStringLiteral("Desmarcar todos"));
    desmarcar->setObjectName(QStringLiteral("Desmarcartodos1"));
    auto selecionado = [this](bool m) {
        if (QTreeWidgetItem *i = fcPrivilegios->currentItem()) MarcarDesmarcarNodes(i, m);
    };
    connect(marcar, &QAction::triggered, this, [selecionado] { selecionado(true); });
    connect(desmarcar, &QAction::triggered, this, [selecionado] { selecionado(false); });
    connect(fcPrivilegios, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(fcPrivilegios->viewport()->mapToGlobal(p)); });
    // setCheckState from code also emits itemChanged, so m_mostrando drops those signals and only
    // user ticks reach MarcarDesmarcarNodes.
    connect(fcPrivilegios, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *i, int) {
        if (m_mostrando) return;
        MarcarDesmarcarNodes(i, i->checkState(0) == Qt::Checked);
    });
    // A double click toggles only leaves: the right nodes, or report actions, which have no
    // children.
    connect(fcPrivilegios, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i, int) {
        if (i->childCount() == 0) MarcarDesmarcarNodes(i, i->checkState(0) != Qt::Checked);
    });
    // A load failure from "Consultar" becomes a warning, but the constructor's own load at its end
    // is not caught, so there the exception leaves the constructor.
    connect(bbBuscar, &QPushButton::clicked, this, [this] {
        try {
            CarregaPrivilegioGrupos(m_grupo, cbModulos->currentData().toInt());
        } catch (const std::exception &e) {
            prompt().warning(LogErro::MensagemExcecao(e));
        }
    });
    connect(btnGravar, &QPushButton::clicked, this, &TfrmPrivilegioGruposTreeview::btnGravarClick);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    TIniFile ini(AppPaths::file(QStringLiteral("CONFIGTELA.INI")));
    const QString s = QStringLiteral("frmPrivilegioGruposTreeview");
    // The saved size defaults to 560x480 and is written back by the destructor.
    resize(ini.ReadInteger(s, QStringLiteral("Width"), 560), ini.ReadInteger(s, QStringLiteral("Height"), 480));
    CarregaPrivilegioGrupos(grupo, -1);
}

TfrmPrivilegioGruposTreeview::~TfrmPrivilegioGruposTreeview() {
    TIniFile ini(AppPaths::file(QStringLiteral("CONFIGTELA.INI")));
    const QString s = QStringLiteral("frmPrivilegioGruposTreeview");
    ini.WriteInteger(s, QStringLiteral("Width"), width());
    ini.WriteInteger(s, QStringLiteral("Height"), height());
}

// Tags are expected to be 0 or 1, the two slots of topo. Each top node is created at the first
// action of its tag, so the order of the top nodes follows the order of the actions.
void TfrmPrivilegioGruposTreeview::CarregaPrivilegioGrupos(int grupo, int modulo) {
    m_priv.Carrega(grupo, modulo);
    m_mostrando = true;
    fcPrivilegios->clear();
    QTreeWidgetItem *topo[2] = {nullptr, nullptr};
    for (int i = 0; i < m_priv.Acoes().size(); ++i) {
        const auto &a = m_priv.Acoes()[i];
        QTreeWidgetItem *&t = topo[a.Tag];
        if (!t) {
            t = new QTreeWidgetItem(fcPrivilegios, {a.Tag == 0 ? QStringLiteral("Cadastro") : QStringLiteral("Relatórios")});
            t->setData(0, kIndice, -1);
            t->setData(0, kDireito, -1);
            t->setData(0, kTag, a.Tag);
            // mostra never sets the top nodes, so they stay checked until MarcarDesmarcarNodes
            // sets one of them.
            t->setCheckState(0, Qt::Checked);
        }
        auto *n = new QTreeWidgetItem(t, {a.Descricao()});
        n->setData(0, kIndice, i);
        n->setData(0, kDireito, -1);
        // Only register actions (tag 0) get the four right nodes; their kIndice points at the
        // parent action's position.
        if (a.Tag == 0)
            for (int d = 0; d < 4; ++d) {
                auto *r = new QTreeWidgetItem(n, {QString::fromLatin1(kDireitos[d])});
                r->setData(0, kIndice, i);
                r->setData(0, kDireito, d);
            }
    }
    fcPrivilegios->expandAll();
    // Set for the whole build, so the items added and checked here emit no clicks.
    m_mostrando = false;
    mostra();
}

// It redraws the action checks from Ativo and the right checks from Marcado, using the position in
// m_priv.Acoes that each node keeps in kIndice.
void TfrmPrivilegioGruposTreeview::mostra() {
    m_mostrando = true;
    for (int t = 0; t < fcPrivilegios->topLevelItemCount(); ++t) {
        QTreeWidgetItem *top = fcPrivilegios->topLevelItem(t);
        for (int k = 0; k < top->childCount(); ++k) {
            QTreeWidgetItem *n = top->child(k);
            const auto &a = m_priv.Acoes()[n->data(0, kIndice).toInt()];
            n->setCheckState(0, a.Ativo ? Qt::Checked : Qt::Unchecked);
            for (int d = 0; d < n->childCount(); ++d)
                n->child(d)->setCheckState(0, a.Marcado(TPrivilegiosGrupo::TDireito(d)) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_mostrando = false;
}

// The data roles tell the node's kind: kIndice < 0 is a top node, kDireito < 0 is an action, and
// anything else is a right. For example, "Alterar" under action 3 gives i = 3 and d = 1, so
// MarcaDireito(3, TDireito(1)). A top node sets its own check, because mostra does not redraw it.
void TfrmPrivilegioGruposTreeview::MarcarDesmarcarNodes(QTreeWidgetItem *node, bool marcado) {
    const int i = node->data(0, kIndice).toInt(), d = node->data(0, kDireito).toInt();
    if (i < 0) {
        m_mostrando = true;
        node->setCheckState(0, marcado ? Qt::Checked : Qt::Unchecked);
        m_mostrando = false;
        m_priv.MarcaTag(node->data(0, kTag).toInt(), marcado);
    } else if (d < 0) {
        m_priv.MarcaAcao(i, marcado);
    } else {
        m_priv.MarcaDireito(i, TPrivilegiosGrupo::TDireito(d), marcado);
    }
    mostra();
}

// It looks for an action node by its exact text, skipping top and right nodes by their roles. With
// a right given, it returns that child instead. It returns the first match, or nullptr when there
// is none.
QTreeWidgetItem *TfrmPrivilegioGruposTreeview::Node(const QString &descricao, const QString &direito) const {
    const auto l = fcPrivilegios->findItems(descricao, Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem *n : l) {
        if (n->data(0, kDireito).toInt() != -1 || n->data(0, kIndice).toInt() < 0) continue;
        if (direito.isEmpty()) return n;
        for (int k = 0; k < n->childCount(); ++k)
            if (n->child(k)->text(0) == direito) return n->child(k);
    }
    return nullptr;
}

// The button stays disabled and the bar busy until Grava returns, then both are put back before
// any message decides what follows.
void TfrmPrivilegioGruposTreeview::btnGravarClick() {
    btnGravar->setEnabled(false);
    btnGravar->setText(QStringLiteral("Gravando..."));
    gugProcesso->setRange(0, 0);   // busy while the one transaction runs
    // Paints the above before the transaction holds the thread; a click
    // meanwhile is dropped, not run after the save.
    ProcessaEventos();
    bool ok = false, recarrega = false;
    try {
        m_priv.Grava();
        ok = true;
    } catch (const ERegistroAlterado &e) {
        // Another administrator changed one of these rights meanwhile: nothing
        // was written, and the tree shows what is stored now.
        prompt().information(e.Message());
        recarrega = true;
    } catch (const std::exception &e) {
        // Nothing was written: the ticks stay on screen for another try.
        prompt().information(MsgGrupo::ErroGravar + LogErro::MensagemExcecao(e));
    }
    btnGravar->setText(QStringLiteral("Gravar"));
    btnGravar->setEnabled(true);
    gugProcesso->setRange(0, 100);
    gugProcesso->reset();   // empty again, as before the save: not "0%"
    // The reload uses the module chosen in the combo, so the tree keeps the same filter while
    // showing the stored ticks.
    if (recarrega) {
        try {
            CarregaPrivilegioGrupos(m_grupo, cbModulos->currentData().toInt());
        } catch (const std::exception &e) {
            prompt().warning(LogErro::MensagemExcecao(e));
        }
    }
    // Only a save that went through closes the dialog with accept; a refused or failed one leaves
    // it open.
    if (!ok) return;
    prompt().information(MsgGrupo::Finalizada);
    accept();
}
