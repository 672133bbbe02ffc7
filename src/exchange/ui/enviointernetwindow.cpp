/*
 * Builds the declaration transmission window: a stack of four pages (choice of individual or
 * collective sending, a single-taxpayer form, a taxpayer grid and a normal/complementary type
 * choice), a table model over the window's list of rows, and a password dialog. The model holds a
 * reference to the window's m_linhas and shows only the indices in m_visiveis; its check-box edits
 * write "S"/"N" and call back into the window. Sending and saving both build a TThreadEnvio on the
 * window's CityHallExchange and fill it from the widgets through configura. While a send runs,
 * m_envio points at it, and that pointer blocks closing, re-entry and the header's bulk toggle; a
 * local Restaura destructor puts the window back on every way out.
 */
#include "enviointernetwindow.h"
#include "exchange/cityhallexchange.h"
#include "exchange/dmconexao.h"
#include "exchange/estadoenvio.h"
#include "foundation/support/segredos.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/logerro.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/loggerais.h"
#include "shell/ui/ferramentaswindow.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>

namespace {

// Green marks transmitted rows, the legend label and a status box whose text equals
// envio::Transmitido; red marks every other status.
const QColor kVerde(192, 220, 192);
const QColor kVermelho(255, 100, 100);
const QString kSelecioneContribuinte = QStringLiteral("É necessário selecionar um contribuinte!");
const QString kTodos = QStringLiteral("Todos os contribuintes");
const QString kFalhaSenha = QStringLiteral("Problemas ao gravar senha de acesso!");
const QString kAguardandoResposta = QStringLiteral("Aguardando resposta do servidor… (Cancelar)");

// Indexed 0 to 11; caixaMes pairs each name with its two-digit month number.
const char *const kMeses[] = {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho",
                              "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};

QPushButton *botao(QWidget *pai, const char *nome, const QString &texto) {
    auto *b = new QPushButton(texto, pai);
    b->setObjectName(QString::fromLatin1(nome));
    return b;
}

// Each item shows the month's name and carries its zero-padded number as data, e.g. index 2 shows
// "Março" with data "03", which mesDe turns back into 3. The current month is preselected.
QComboBox *caixaMes(QWidget *pai, const char *nome) {
    auto *c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    for (int i = 0; i < 12; ++i) c->addItem(QString::fromUtf8(kMeses[i]), QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0')));
    c->setCurrentIndex(QDate::currentDate().month() - 1);
    return c;
}

// Starts at the current year and accepts 1900 to 9999; it is wide enough for five digits plus a
// margin.
QLineEdit *caixaAno(QWidget *pai, const char *nome) {
    auto *e = new QLineEdit(QString::number(QDate::currentDate().year()), pai);
    e->setObjectName(QString::fromLatin1(nome));
    e->setValidator(new QIntValidator(1900, 9999, e));
    e->setMaxLength(4);
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    return e;
}

// The stretch goes first, so the buttons sit at the right in the order given.
QHBoxLayout *linhaBotoes(const QList<QPushButton *> &botoes) {
    auto *l = new QHBoxLayout;
    l->addStretch();
    for (QPushButton *b : botoes) l->addWidget(b);
    return l;
}

// True when CADASTRO has at least one row with this CNPJ/CPF; the individual save builds its row
// only then.
bool cadastrado(const QString &cnpj, TConexao *db) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT CAD_CNPJCPF FROM CADASTRO WHERE CAD_CNPJCPF = :CNPJ"));
    q.ParamByName(QStringLiteral("CNPJ"), cnpj);
    q.Open();
    return !q.Eof();
}

// Sets the Base role, which is the background of an editable field such as a QLineEdit.
void pinta(QWidget *w, const QColor &cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, cor);
    w->setPalette(p);
}

} // namespace

// ---- the grid's table --------------------------------------------------------

TModeloGradeEnvio::TModeloGradeEnvio(QList<TLinhaEnvio> &linhas, QObject *parent)
    : QAbstractTableModel(parent), m_linhas(linhas) {}

// Rows are positions in m_visiveis, not in m_linhas, so a filter changes the count without
// touching the data. The table is flat, so a valid parent has no rows or columns.
int TModeloGradeEnvio::rowCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_visiveis.size()); }
int TModeloGradeEnvio::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : QtColunas; }

// The titles are looked up by section number, so their order has to follow the column constants.
QVariant TModeloGradeEnvio::headerData(int secao, Qt::Orientation o, int role) const {
    static const char *const titulos[] = {"Envia", "CNPJ/CPF", "Nome fantasia", "Insc. municipal", "Mês",
                                          "Ano", "Status", "Link", "Gerar guia complementar"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && secao >= 0 && secao < QtColunas)
        return QString::fromUtf8(titulos[secao]);
    return QAbstractTableModel::headerData(secao, o, role);
}

// The view row goes through Linha to an index into m_linhas; an unmapped row returns an empty
// value for every role. The two check columns answer only CheckStateRole ("S" is checked); the
// others answer DisplayRole. With FColoreStatus off every row is green. With it on, the status is
// trimmed and upper-cased first, e.g. " enviada " becomes ENVIADA and keeps the default
// background, while TRANSMITIDO is green and anything else, an empty status included, is red.
QVariant TModeloGradeEnvio::data(const QModelIndex &i, int role) const {
    const int l = Linha(i.row());
    if (l < 0 || l >= m_linhas.size()) return {};
    const TLinhaEnvio &r = m_linhas[l];
    const bool marca = i.column() == TRANSMITE || i.column() == GerarGuiaComplementar;
    if (role == Qt::CheckStateRole && marca) {
        const QString &v = i.column() == TRANSMITE ? r.TRANSMITE : r.GerarGuiaComplementar;
        return v == QLatin1String("S") ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole && !marca) {
        switch (i.column()) {
        case CAD_CNPJCPF: return r.CAD_CNPJCPF;
        case RAZAOSOCIAL: return r.RAZAOSOCIAL;
        case CAD_INSCMUNICIPAL: return r.CAD_INSCMUNICIPAL;
        case MES: return r.MES;
        case ANO: return r.ANO;
        case Status: return r.Status;
        case Link: return r.Link;
        default: return {};
        }
    }
    if (role == Qt::BackgroundRole) {
        if (!FColoreStatus) return kVerde;
        const QString s = r.Status.trimmed().toUpper();
        if (s == QLatin1String("TRANSMITIDO")) return kVerde;
        if (s == QLatin1String("ENVIADA")) return {};
        return kVermelho;
    }
    if (role == Qt::ToolTipRole) return QStringLiteral("Clique duas vezes para imprimir o boleto");
    return {};
}

// Only the two check columns become user-checkable; no cell becomes editable as text.
Qt::ItemFlags TModeloGradeEnvio::flags(const QModelIndex &i) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    if (i.column() == TRANSMITE || i.column() == GerarGuiaComplementar) f |= Qt::ItemIsUserCheckable;
    return f;
}

// Accepts only check-state changes on a mapped row and in one of the two check columns. It
// repaints the whole row, since the row's colour and other cells may depend on the change.
// Alterado receives the index into m_linhas, not the view row.
bool TModeloGradeEnvio::setData(const QModelIndex &i, const QVariant &v, int role) {
    const int l = Linha(i.row());
    if (role != Qt::CheckStateRole || l < 0) return false;
    const QString sn = v.toInt() == Qt::Checked ? QStringLiteral("S") : QStringLiteral("N");
    if (i.column() == TRANSMITE) m_linhas[l].TRANSMITE = sn;
    else if (i.column() == GerarGuiaComplementar) m_linhas[l].GerarGuiaComplementar = sn;
    else return false;
    emit dataChanged(index(i.row(), 0), index(i.row(), QtColunas - 1));
    if (Alterado) Alterado(l, i.column());
    return true;
}

// Each filter change resets the model, so views drop their selection.
void TModeloGradeEnvio::SetFiltro(TFiltroGrade f) {
    m_filtro = f;
    Recarrega();
}

// A full reset, needed after m_linhas is replaced or changed in bulk, because views keep the row
// count they were last told.
void TModeloGradeEnvio::Recarrega() {
    beginResetModel();
    m_visiveis = LinhasVisiveis(m_linhas, m_filtro);
    endResetModel();
}

// Takes an index into m_linhas and finds its view row; a row hidden by the filter emits nothing.
void TModeloGradeEnvio::LinhaAlterada(int linha) {
    const int v = int(m_visiveis.indexOf(linha));
    if (v >= 0) emit dataChanged(index(v, 0), index(v, QtColunas - 1));
}

// ---- the password dialog -----------------------------------------------------

TfrmSenhaTransm::TfrmSenhaTransm(QWidget *parent, TConexao *db) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("frmSenhaTransm"));
    setWindowTitle(QStringLiteral("Senha de transmissão"));
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Digite a senha"), this));
    edSenha = new QLineEdit(this);
    edSenha->setObjectName(QStringLiteral("edSenha"));
    edSenha->setEchoMode(QLineEdit::Password);
    l->addWidget(edSenha);
    ckGravar = new QCheckBox(QStringLiteral("Gravar nos parâmetros do sistema"), this);
    ckGravar->setObjectName(QStringLiteral("ckGravar"));
    l->addWidget(ckGravar);
    btnConfirmar = botao(this, "btnConfirmar", QStringLiteral("Confirmar"));
    btnFechar = botao(this, "btnFechar", QStringLiteral("Fechar"));
    btnConfirmar->setDefault(true);
    l->addLayout(linhaBotoes({btnConfirmar, btnFechar}));
    // Confirmar stores the password before accepting; Fechar rejects, so Senha stays unset for the
    // caller.
    connect(btnConfirmar, &QPushButton::clicked, this, &TfrmSenhaTransm::btnConfirmarClick);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

// Senha keeps the text as typed, while the trimmed text is registered with Segredos. Storing it in
// PARAMETROS runs inside EmTransacao. A storage failure is shown, but the dialog is still
// accepted, so this send goes on with the password.
void TfrmSenhaTransm::btnConfirmarClick() {
    Senha = edSenha->text();
    Segredos::Registra(Senha.trimmed());
    if (ckGravar->isChecked()) {
        try {
            EmTransacao(m_db ? *m_db : *GetDatabase(), [&] {
                TQuery q(m_db);
                q.SetText(QStringLiteral("UPDATE PARAMETROS SET PRT_CHAVEVALIDACAO = :CHAVE"));
                q.ParamByName(QStringLiteral("CHAVE"), Senha);
                q.ExecSQL();
            });
        } catch (const std::exception &e) {
            prompt().error(kFalhaSenha + QStringLiteral("\r\n") + LogErro::MensagemExcecao(e));
        }
    }
    accept();
}

// ---- the window ---------------------------------------------------------------


TfrmEnvioInternet::TfrmEnvioInternet(QWidget *parent, CityHallExchange *troca)
    : TfrmTemplateGeral(parent), m_troca(troca ? troca : dmConexao ? &dmConexao->Troca : nullptr) {
    // Uses the exchange it was given, otherwise the shared dmConexao one. With neither, it throws
    // before any widget is built.
    if (!m_troca) throw Exception(QStringLiteral("A conexão de transmissão não está disponível."));
    setObjectName(QStringLiteral("frmEnvioInternet"));
    setWindowTitle(QStringLiteral("|::.. Transmitir declaração"));
    // The model refers to m_linhas, which the window owns; Alterado routes the grid's check-box
    // edits to linhaAlterada.
    m_modelo = new TModeloGradeEnvio(m_linhas, this);
    m_modelo->Alterado = [this](int l, int c) { linhaAlterada(l, c); };

    pcPaginas = new QStackedWidget(this);
    pcPaginas->setObjectName(QStringLiteral("pcPaginas"));
    Corpo()->addWidget(pcPaginas);

    // Principal
    tsPrincipal = new QWidget;
    tsPrincipal->setObjectName(QStringLiteral("tsPrincipal"));
    rgFormaTransmissao = new QGroupBox(QStringLiteral(" Forma de tranmissão"), tsPrincipal);
    rgFormaTransmissao->setObjectName(QStringLiteral("rgFormaTransmissao"));
    rbIndividual = new QRadioButton(QStringLiteral("Individual"), rgFormaTransmissao);
    rbIndividual->setObjectName(QStringLiteral("rbIndividual"));
    rbColetiva = new QRadioButton(QStringLiteral("Coletiva"), rgFormaTransmissao);
    rbColetiva->setObjectName(QStringLiteral("rbColetiva"));
    rbIndividual->setChecked(true);
    auto *lr = new QVBoxLayout(rgFormaTransmissao);
    lr->addWidget(rbIndividual);
    lr->addWidget(rbColetiva);
    btnAvancar = botao(tsPrincipal, "btnAvancar", QStringLiteral("Avançar"));
    btnFechar = botao(tsPrincipal, "btnFechar", QStringLiteral("Fechar"));
    btnVoltarPrincipal = botao(tsPrincipal, "btnVoltarPrincipal", QStringLiteral("Voltar"));
    // Hidden from the start; if shown, it leads to the type page, which the page stack has no
    // other way to reach.
    btnVoltarPrincipal->hide();
    auto *lp = new QVBoxLayout(tsPrincipal);
    lp->addWidget(rgFormaTransmissao);
    lp->addStretch();
    lp->addLayout(linhaBotoes({btnVoltarPrincipal, btnAvancar, btnFechar}));

    // Individual
    tsIndividual = new QWidget;
    tsIndividual->setObjectName(QStringLiteral("tsIndividual"));
    frameContribuinte = new TframeConsultaContribuinte(tsIndividual);
    cbMes = caixaMes(tsIndividual, "cbMes");
    edAno = caixaAno(tsIndividual, "edAno");
    edStatus = new QLineEdit(tsIndividual);
    edStatus->setObjectName(QStringLiteral("edStatus"));
    edStatus->setReadOnly(true);
    ckGuiaComplementar = new QCheckBox(QStringLiteral("Gerar guia complementar"), tsIndividual);
    ckGuiaComplementar->setObjectName(QStringLiteral("ckGuiaComplementar"));
    btnGerarBoleto = botao(tsIndividual, "btnGerarBoleto", QStringLiteral("Gerar Boleto"));
    // Shown only when the individual status is 2 or when a send reports MostraBoleto.
    btnGerarBoleto->hide();
    lbLink = new QLabel(tsIndividual);
    lbLink->setObjectName(QStringLiteral("lbLink"));
    lbLink->hide();
    btnVoltarIndividual = botao(tsIndividual, "btnVoltarIndividual", QStringLiteral("Voltar"));
    btnEnviar = botao(tsIndividual, "btnEnviar", QStringLiteral("Enviar internet"));
    btnSalvarIndividual = botao(tsIndividual, "btnSalvarIndividual", QStringLiteral("Salvar em diretório"));
    btnFecharIndividual = botao(tsIndividual, "btnFecharIndividual", QStringLiteral("Fechar"));
    auto *li = new QVBoxLayout(tsIndividual);
    li->addWidget(frameContribuinte);
    auto *lm = new QHBoxLayout;
    lm->addWidget(new QLabel(QStringLiteral("Mês:"), tsIndividual));
    lm->addWidget(cbMes);
    lm->addWidget(new QLabel(QStringLiteral("Ano:"), tsIndividual));
    lm->addWidget(edAno);
    lm->addStretch();
    li->addLayout(lm);
    auto *ls = new QHBoxLayout;
    ls->addWidget(new QLabel(QStringLiteral("Status de envio:"), tsIndividual));
    ls->addWidget(edStatus, 1);
    li->addLayout(ls);
    auto *lg = new QHBoxLayout;
    lg->addWidget(ckGuiaComplementar);
    lg->addStretch();
    lg->addWidget(btnGerarBoleto);
    li->addLayout(lg);
    li->addWidget(lbLink);
    li->addStretch();
    li->addLayout(linhaBotoes({btnVoltarIndividual, btnEnviar, btnSalvarIndividual, btnFecharIndividual}));

    // Coletiva
    tsColetiva = new QWidget;
    tsColetiva->setObjectName(QStringLiteral("tsColetiva"));
    cbMesColetivo = caixaMes(tsColetiva, "cbMesColetivo");
    edAnoColetivo = caixaAno(tsColetiva, "edAnoColetivo");
    BitBtn3 = botao(tsColetiva, "BitBtn3", QStringLiteral("Consultar"));
    wwDBGrid1 = new QTableView(tsColetiva);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setModel(m_modelo);
    wwDBGrid1->setToolTip(QStringLiteral("Clique duas vezes para imprimir o boleto"));
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    wwDBGrid1->verticalHeader()->hide();
    wwDBGrid1->horizontalHeader()->setSectionsClickable(true);
    wwDBGrid1->resizeColumnsToContents();
    lbLegenda = new QLabel(QStringLiteral("Transmitido"), tsColetiva);
    lbLegenda->setObjectName(QStringLiteral("lbLegenda"));
    lbLegenda->setAutoFillBackground(true);
    {
        QPalette pl = lbLegenda->palette();
        pl.setColor(QPalette::Window, kVerde);
        lbLegenda->setPalette(pl);
    }
    ckRetificar = new QCheckBox(QStringLiteral("Retificar declarações de informações fiscais já enviadas"), tsColetiva);
    ckRetificar->setObjectName(QStringLiteral("ckRetificar"));
    // Checked by default; executaEnvio passes it to the send as Retificar.
    ckRetificar->setChecked(true);
    ckFiltrar = new QCheckBox(QStringLiteral("Filtrar apenas contribuintes sem transmissão"), tsColetiva);
    ckFiltrar->setObjectName(QStringLiteral("ckFiltrar"));
    lbLinkColetivo = new QLabel(tsColetiva);
    lbLinkColetivo->setObjectName(QStringLiteral("lbLinkColetivo"));
    lbLinkColetivo->hide();
    btnVoltarColetivo = botao(tsColetiva, "btnVoltarColetivo", QStringLiteral("Voltar"));
    btEnviarInternetColetivo = botao(tsColetiva, "btEnviarInternetColetivo", QStringLiteral("Enviar internet"));
    // Stays off until a query, a header toggle or a check-box edit in the grid turns it on.
    btEnviarInternetColetivo->setEnabled(false);
    btnSalvarColetivo = botao(tsColetiva, "btnSalvarColetivo", QStringLiteral("Salvar em diretório"));
    btnFecharColetivo = botao(tsColetiva, "btnFecharColetivo", QStringLiteral("Fechar"));
    auto *lc = new QVBoxLayout(tsColetiva);
    auto *lcm = new QHBoxLayout;
    lcm->addWidget(new QLabel(QStringLiteral("Mês:"), tsColetiva));
    lcm->addWidget(cbMesColetivo);
    lcm->addWidget(new QLabel(QStringLiteral("Ano:"), tsColetiva));
    lcm->addWidget(edAnoColetivo);
    lcm->addWidget(BitBtn3);
    lcm->addStretch();
    lcm->addWidget(lbLegenda);
    lc->addLayout(lcm);
    lc->addWidget(wwDBGrid1, 1);
    lc->addWidget(ckRetificar);
    lc->addWidget(ckFiltrar);
    lc->addWidget(lbLinkColetivo);
    lc->addLayout(linhaBotoes({btnVoltarColetivo, btEnviarInternetColetivo, btnSalvarColetivo, btnFecharColetivo}));

    // Tipo
    tsTipo = new QWidget;
    tsTipo->setObjectName(QStringLiteral("tsTipo"));
    rgTipo = new QGroupBox(QStringLiteral("Tipo de Transmissão"), tsTipo);
    rgTipo->setObjectName(QStringLiteral("rgTipo"));
    rbNormal = new QRadioButton(QStringLiteral("Normal"), rgTipo);
    rbNormal->setObjectName(QStringLiteral("rbNormal"));
    rbComplementar = new QRadioButton(QStringLiteral("Complementar"), rgTipo);
    rbComplementar->setObjectName(QStringLiteral("rbComplementar"));
    rbNormal->setChecked(true);
    auto *lt = new QVBoxLayout(rgTipo);
    lt->addWidget(rbNormal);
    lt->addWidget(rbComplementar);
    btnCancelarTipo = botao(tsTipo, "btnCancelarTipo", QStringLiteral("Cancelar"));
    btnAvancarTipo = botao(tsTipo, "btnAvancarTipo", QStringLiteral("Avançar"));
    auto *ltp = new QVBoxLayout(tsTipo);
    ltp->addWidget(rgTipo);
    ltp->addStretch();
    ltp->addLayout(linhaBotoes({btnCancelarTipo, btnAvancarTipo}));

    for (QWidget *w : {tsPrincipal, tsIndividual, tsColetiva, tsTipo}) pcPaginas->addWidget(w);
    pcPaginas->setCurrentWidget(tsPrincipal);

    // The range starts at 0 to 1, and auto close and reset are off, so only the Progresso callback
    // decides what the dialog shows. reset and hide keep the dialog, whose minimum duration is
    // zero, off screen until a positive maximum arrives.
    pgbEnvio = new QProgressDialog(envio::Aguarde, QStringLiteral("Cancelar"), 0, 1, this);
    pgbEnvio->setObjectName(QStringLiteral("pgbEnvio"));
    pgbEnvio->setWindowTitle(envio::Aguarde);
    pgbEnvio->setWindowModality(Qt::WindowModal);
    pgbEnvio->setAutoClose(false);
    pgbEnvio->setAutoReset(false);
    pgbEnvio->setMinimumDuration(0);
    // Wide enough for its own caption.
    pgbEnvio->setMinimumWidth(pgbEnvio->fontMetrics().horizontalAdvance(envio::Aguarde) + 160);
    pgbEnvio->reset();
    pgbEnvio->hide();
    resize(720, 460);

    // Pages.
    connect(btnAvancar, &QPushButton::clicked, this, &TfrmEnvioInternet::btnAvancarClick);
    connect(btnVoltarPrincipal, &QPushButton::clicked, this, [this] { pcPaginas->setCurrentWidget(tsTipo); });
    for (QPushButton *b : {btnVoltarIndividual, btnVoltarColetivo})
        connect(b, &QPushButton::clicked, this, [this] { pcPaginas->setCurrentWidget(tsPrincipal); });
    for (QPushButton *b : {btnFechar, btnFecharIndividual, btnFecharColetivo, btnCancelarTipo})
        connect(b, &QPushButton::clicked, this, &QWidget::close);
    // FComplementarSN is "S" or "N". Every state query and collective search reads it as a flag
    // through == "S".
    connect(btnAvancarTipo, &QPushButton::clicked, this, [this] {
        FComplementarSN = rbComplementar->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
        pcPaginas->setCurrentWidget(tsPrincipal);
    });
    connect(rbColetiva, &QRadioButton::toggled, this, [this](bool coletiva) {
        frameContribuinte->medCnpjCpf->setEnabled(!coletiva);
        frameContribuinte->edRazaoPrestador->setText(coletiva ? kTodos : QString());
        frameContribuinte->edRazaoPrestador->setEnabled(!coletiva);
    });
    // Individual.
    connect(cbMes, &QComboBox::currentIndexChanged, this, [this] { ExecutaAcao([this] { AtualizaStatusIndividual(); }); });
    connect(edAno, &QLineEdit::editingFinished, this, [this] { ExecutaAcao([this] { AtualizaStatusIndividual(); }); });
    connect(frameContribuinte, &TframeConsultaContribuinte::Alterado, this,
            [this] { ExecutaAcao([this] { AtualizaStatusIndividual(); }); });
    // Any text change, whether typed or set by a send, also recolours the box.
    connect(edStatus, &QLineEdit::textChanged, this, [this](const QString &t) {
        // A long server message reads from its start; the whole of it on hover.
        edStatus->setCursorPosition(0);
        edStatus->setToolTip(t);
        coloreStatus();
    });
    connect(btnEnviar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnEnviarClick(); }); });
    connect(btnGerarBoleto, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnGerarBoletoClick(); }); });
    for (QPushButton *b : {btnSalvarIndividual, btnSalvarColetivo})
        connect(b, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnSalvarArquivoIndividualClick(); }); });
    // Collective.
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { BitBtn3Click(); }); });
    connect(btEnviarInternetColetivo, &QPushButton::clicked, this,
            [this] { ExecutaAcao([this] { btEnviarInternetColetivoClick(); }); });
    connect(wwDBGrid1, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { ExecutaAcao([this, i] { wwDBGrid1DblClick(i); }); });
    connect(ckFiltrar, &QCheckBox::toggled, this, [this](bool f) {
        m_modelo->SetFiltro(f ? TFiltroGrade::SemTransmissao : TFiltroGrade::Nenhum);
    });
    // A click on the send column's header sets every row, hidden ones included, to the opposite of
    // the current row's value. With no current index, qMax turns -1 into 0, so the first visible
    // row decides. Example: a current row of "S" makes all rows "N". Nothing happens with no rows
    // or during a send.
    connect(wwDBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
        if (secao != TModeloGradeEnvio::TRANSMITE || m_linhas.isEmpty() || m_envio) return;
        const int atual = m_modelo->Linha(qMax(0, wwDBGrid1->currentIndex().row()));
        const QString novo = atual >= 0 && m_linhas[atual].TRANSMITE == QLatin1String("S") ? QStringLiteral("N")
                                                                                              : QStringLiteral("S");
        for (TLinhaEnvio &l : m_linhas) l.TRANSMITE = novo;
        m_modelo->Recarrega();
        btEnviarInternetColetivo->setEnabled(true);
    });
    connect(pgbEnvio, &QProgressDialog::canceled, this, &TfrmEnvioInternet::pgbEnvioCancel);
    // Gives the status box its colour before any status has been read.
    coloreStatus();
}

TfrmEnvioInternet::~TfrmEnvioInternet() = default;

// Every query in the window uses the exchange's Principal connection.
TConexao *TfrmEnvioInternet::db() const { return m_troca->Principal(); }

// Reads the month back from the item's data, e.g. "03" gives 3.
int TfrmEnvioInternet::mesDe(const QComboBox *cb) const { return cb->currentData().toString().toInt(); }

void TfrmEnvioInternet::closeEvent(QCloseEvent *e) {
    // A send in progress finishes (or is cancelled) before the window goes.
    if (m_envio) {
        e->ignore();
        return;
    }
    TfrmTemplateGeral::closeEvent(e);
}

void TfrmEnvioInternet::done(int r) {
    if (m_envio) return;   // Esc or reject would hide the window under the send
    TfrmTemplateGeral::done(r);
}

void TfrmEnvioInternet::btnAvancarClick() {
    pcPaginas->setCurrentWidget(rbColetiva->isChecked() ? tsColetiva : tsIndividual);
}

// Green only on an exact match with envio::Transmitido; a status with different case or spacing is
// red.
void TfrmEnvioInternet::coloreStatus() {
    pinta(edStatus, edStatus->text() == envio::Transmitido ? kVerde : kVermelho);
}

// m_tag10 is cleared first, so a flag left from another taxpayer or month does not survive an
// empty selection. State 1 sets it again, and the send then asks about the earlier slip.
void TfrmEnvioInternet::AtualizaStatusIndividual() {
    m_tag10 = false;
    const QString cnpj = frameContribuinte->Numero();
    if (cnpj.isEmpty()) return;
    const TEstadoMes e = PesquisaSeExisteRegistro(cnpj, mesDe(cbMes), edAno->text().toInt(), FComplementarSN == "S", db());
    // The box stays as the user left it: the send asks whether the slip of
    // the earlier delivery was paid.
    if (e.Estado == 1) m_tag10 = true;
    edStatus->setText(envio::StatusIndividual(e.Estado));
}

// The state is queried again at click time and checked by envio::GateIndividual; a refusal shows
// an information or a warning box and ends here. State 2 shows the slip button and the link.
// ConfirmaGuiaComplementar can change marcado through its reference or stop the send.
void TfrmEnvioInternet::btnEnviarClick() {
    const QString cnpj = frameContribuinte->Numero();
    const int mes = mesDe(cbMes), ano = edAno->text().toInt();
    if (!cnpj.trimmed().isEmpty()) {
        const TEstadoMes e = PesquisaSeExisteRegistro(cnpj, mes, ano, FComplementarSN == "S", db());
        const envio::TRecusaGate gate = envio::GateIndividual(e, frameContribuinte->Nome());
        if (gate.Recusado()) {
            if (gate.Informacao) prompt().information(gate.Texto);
            else prompt().warning(gate.Texto);
            return;
        }
        if (e.Estado == 1) m_tag10 = true;
        edStatus->setText(envio::StatusIndividual(e.Estado));
        if (e.Estado == 2) {
            btnGerarBoleto->show();
            lbLink->setText(Montalinksefaz(cnpj, db()).toString());
        }
        bool marcado = ckGuiaComplementar->isChecked();
        if (!envio::ConfirmaGuiaComplementar(m_tag10, marcado, cbMes->currentData().toString(), edAno->text())) return;
        ckGuiaComplementar->setChecked(marcado);
    }
    // Checked after the block, so an empty taxpayer skips the queries and gets only this message.
    if (cnpj.trimmed().isEmpty()) {
        prompt().information(kSelecioneContribuinte);
        return;
    }
    TLinhaEnvio l;
    l.CAD_CNPJCPF = cnpj;
    l.RAZAOSOCIAL = frameContribuinte->Nome();
    l.MES = mes;
    l.ANO = ano;
    l.Status = edStatus->text();
    l.GerarGuiaComplementar = ckGuiaComplementar->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    // The single row replaces whatever the grid held, so the model has to reload before
    // executaEnvio reads Visiveis.
    m_linhas = {l};
    m_modelo->Recarrega();
    executaEnvio(false);
}

// Restaura runs on every way out, exceptions from ConsultaColetiva included. It reloads and
// resizes the grid, scrolls to the last row and turns both buttons back on. So the collective send
// becomes enabled after any query, even one that found nothing.
void TfrmEnvioInternet::BitBtn3Click() {
    const CursorEspera espera;
    BitBtn3->setEnabled(false);
    // Rows are coloured by status again; the save path turns this off.
    m_modelo->FColoreStatus = true;
    m_linhas.clear();
    struct Restaura {
        TfrmEnvioInternet &w;
        ~Restaura() {
            w.m_modelo->Recarrega();
            w.wwDBGrid1->resizeColumnsToContents();
            if (w.m_modelo->rowCount() > 0) w.wwDBGrid1->scrollToBottom();
            w.BitBtn3->setEnabled(true);
            w.btEnviarInternetColetivo->setEnabled(true);
        }
    } restaura{*this};
    // ConsultaColetiva refills m_linhas and returns how many rows it counted; zero brings the "no
    // movements" message.
    const int contados = ConsultaColetiva(m_linhas, mesDe(cbMesColetivo), edAnoColetivo->text().toInt(),
                                          FComplementarSN == "S", ckFiltrar->isChecked(), db());
    if (contados == 0) prompt().information(envio::SemMovimentosPeriodo);
}

void TfrmEnvioInternet::btEnviarInternetColetivoClick() {
    // The send sees only the rows of this filter: NaoTransmitido when ckFiltrar is checked,
    // otherwise ComTransmitido. Restaura unchecks ckFiltrar with its signals blocked, so the
    // toggled handler does not apply a second filter, and then sets Nenhum itself. It also
    // disables the button until the next query.
    m_modelo->SetFiltro(ckFiltrar->isChecked() ? TFiltroGrade::NaoTransmitido : TFiltroGrade::ComTransmitido);
    struct Restaura {
        TfrmEnvioInternet &w;
        ~Restaura() {
            const QSignalBlocker b(w.ckFiltrar);
            w.ckFiltrar->setChecked(false);
            w.btEnviarInternetColetivo->setEnabled(false);
            w.m_modelo->SetFiltro(TFiltroGrade::Nenhum);
        }
    } restaura{*this};
    // Counts the visible rows, that is, those left after the send filter.
    if (m_modelo->rowCount() == 0) {
        prompt().information(envio::SemRegistrosSalvar);
        return;
    }
    executaEnvio(true);
}

// The loop on this window's grid, taxpayer-month and log.
void TfrmEnvioInternet::configura(TThreadEnvio &t, bool coletivo) {
    t.Coletivo = coletivo;
    t.Linhas = &m_linhas;
    t.FComplementarSN = FComplementarSN;
    t.FCNPJ = frameContribuinte->Numero();
    t.FNomeContribuinte = frameContribuinte->Nome();
    t.FMes = mesDe(cbMes);
    t.FAno = edAno->text().toInt();
    t.FGeraGuiaComplementar = ckGuiaComplementar->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    t.StatusIndividual = edStatus->text();
    t.LinhaAlterada = [this](int l) {
        m_modelo->LinhaAlterada(l);
        // A refusal's reason is read whole, not cut at the column's width.
        wwDBGrid1->resizeColumnToContents(TModeloGradeEnvio::Status);
    };
    t.MostraLog = [this](const QStringList &linhas) {
        TLogGerais log;
        log.Caption = windowTitle();
        log.Linhas = linhas;
        log.MostraLog();
    };
}

void TfrmEnvioInternet::executaEnvio(bool coletivo) {
    // A second request while one runs is dropped, since m_envio is still set.
    if (m_envio) return;
    TThreadEnvio t(*m_troca);
    configura(t, coletivo);
    t.Visiveis = m_modelo->Visiveis();
    t.Retificar = ckRetificar->isChecked();
    // A PedeSenha hook, when set, replaces the dialog; either way the password reaches the send
    // only when the user confirmed.
    t.PedeSenha = PedeSenha ? PedeSenha : std::function<bool(QString &)>([this](QString &senha) {
        TfrmSenhaTransm d(this, db());
        if (d.exec() != QDialog::Accepted) return false;
        senha = d.Senha;
        return true;
    });
    // A maximum of zero or less hides the dialog. Otherwise the maximum is set before the value,
    // so e.g. pos 3 of max 10 is within range when shown.
    t.Progresso = [this](int pos, int max) {
        if (max <= 0) {
            pgbEnvio->reset();
            pgbEnvio->hide();
            return;
        }
        pgbEnvio->setMaximum(max);
        pgbEnvio->setValue(pos);
        if (!pgbEnvio->isVisible()) pgbEnvio->show();
    };
    // A server that takes its time is no frozen bar: the dialog says it waits, and that it can be cancelled.
    m_troca->AguardandoResposta = [this](bool esperando) {
        pgbEnvio->setLabelText(esperando ? kAguardandoResposta : envio::Aguarde);
    };
    m_modelo->FColoreStatus = true;
    btnEnviar->setEnabled(false);
    pcPaginas->setEnabled(false);
    // m_envio points at the local t. Restaura is declared after t, so it is destroyed first and
    // clears the pointer before t goes away. It also detaches AguardandoResposta and gives the
    // pages and button back.
    m_envio = &t;
    struct Restaura {
        TfrmEnvioInternet &w;
        ~Restaura() {
            w.m_troca->AguardandoResposta = nullptr;
            w.pgbEnvio->setLabelText(envio::Aguarde);
            w.m_envio = nullptr;
            w.pcPaginas->setEnabled(true);
            w.btnEnviar->setEnabled(true);
            w.pgbEnvio->reset();
            w.pgbEnvio->hide();
        }
    } restaura{*this};
    // While the send waits, of the input only the progress window's gets through (its "Cancelar", Esc).
    const TEntradaPermitida permite(EntradaDe(pgbEnvio));
    t.Execute();
    // Only the individual mode copies the send's final status and slip flag back to the form.
    if (!coletivo) {
        edStatus->setText(t.StatusIndividual);
        if (t.MostraBoleto) btnGerarBoleto->show();
    }
}

// Has effect only during a send. In individual mode the box shows at once whatever status the send
// holds after Cancela.
void TfrmEnvioInternet::pgbEnvioCancel() {
    if (!m_envio) return;
    m_envio->Cancela();
    if (!m_envio->Coletivo) edStatus->setText(m_envio->StatusIndividual);
}

// The individual mode rebuilds m_linhas as one row, and only for a registered taxpayer; otherwise
// the list is empty and the message appears. The collective mode saves the rows already in
// m_linhas, whatever the filter shows.
void TfrmEnvioInternet::btnSalvarArquivoIndividualClick() {
    const bool coletivo = pcPaginas->currentWidget() == tsColetiva;
    const QString cnpj = frameContribuinte->Numero();
    if (!coletivo) {
        m_linhas.clear();
        if (!cnpj.isEmpty() && cadastrado(cnpj, db())) {
            TLinhaEnvio l;
            l.CAD_CNPJCPF = cnpj;
            l.RAZAOSOCIAL = frameContribuinte->Nome();
            l.MES = mesDe(cbMes);
            l.ANO = edAno->text().toInt();
            l.Status = edStatus->text();
            m_linhas << l;
        }
        m_modelo->Recarrega();
    }
    if (m_linhas.isEmpty()) {
        prompt().information(envio::SemRegistrosSalvarExc);
        return;
    }
    // While saving, every row is painted green, since status colours do not apply here.
    m_modelo->FColoreStatus = false;
    QString pasta;
    // An EscolhePasta hook replaces the folder dialog; the dialog's folder is used when it was
    // accepted or its FOk is set.
    if (EscolhePasta) {
        pasta = EscolhePasta();
    } else {
        TfrmDiretorioSalvar d(this);
        if (d.exec() == QDialog::Accepted || d.FOk) pasta = d.FDiretorio;
    }
    if (pasta.isEmpty()) {
        // With no folder chosen, the collective grid is queried again, which also brings back its
        // status colours.
        if (coletivo) BitBtn3Click();
        return;
    }
    const CursorEspera espera;
    TThreadEnvio t(*m_troca);
    configura(t, coletivo);
    // The same send object writes the files instead of transmitting them; its status is copied
    // back in individual mode.
    t.SalvaEmDiretorio(pasta);
    if (!coletivo) edStatus->setText(t.StatusIndividual);
    m_modelo->Recarrega();
}

// Montalinksefaz fills erro when it cannot build a usable link; only a link that LinkAbrivel
// accepts reaches the browser.
void TfrmEnvioInternet::abreLink(const QString &cnpj) {
    QString erro;
    const QUrl u = Montalinksefaz(cnpj, db(), &erro);
    if (!LinkAbrivel(u)) {
        prompt().error(erro);
        return;
    }
    AbreNavegador(u);
}

void TfrmEnvioInternet::btnGerarBoletoClick() { abreLink(frameContribuinte->Numero()); }

// Only rows whose status trims and upper-cases to TRANSMITIDO open their slip link; others ignore
// the double click.
void TfrmEnvioInternet::wwDBGrid1DblClick(const QModelIndex &i) {
    const int l = m_modelo->Linha(i.row());
    if (l < 0 || m_linhas[l].Status.trimmed().toUpper() != QLatin1String("TRANSMITIDO")) return;
    abreLink(m_linhas[l].CAD_CNPJCPF);
}

// A send-column tick only enables the send button. A guide-column tick queries the row's state for
// the collective month and year. envio::GuiaComplementarDaLinha then decides the row's final
// value, which may undo the tick, and the row is repainted.
void TfrmEnvioInternet::linhaAlterada(int linha, int coluna) {
    if (coluna == TModeloGradeEnvio::TRANSMITE) {
        btEnviarInternetColetivo->setEnabled(true);
        return;
    }
    TLinhaEnvio &l = m_linhas[linha];
    const int estado = PesquisaSeExisteRegistro(l.CAD_CNPJCPF, mesDe(cbMesColetivo), edAnoColetivo->text().toInt(),
                                                FComplementarSN == "S", db())
                           .Estado;
    l.GerarGuiaComplementar = envio::GuiaComplementarDaLinha(estado, l.GerarGuiaComplementar, l.RAZAOSOCIAL,
                                                             cbMesColetivo->currentData().toString(), edAnoColetivo->text());
    m_modelo->LinhaAlterada(linha);
}
