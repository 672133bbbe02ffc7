/*
 * Runs the withholding receipt window in two pages: the first picks a taxpayer, month and year,
 * and the second lists the notes found, with a tick per note. A lazily built TReciboRetencao,
 * shared by every action, holds the search parameters and the note list. The grid is rebuilt from
 * that list after each step, and its ticks are copied back into it before any generate or reissue.
 * A second dialog lists one note's items read from NFRECEBIDAITENS.
 */
#include "reciboretencaowindow.h"
#include "exchange/dmconexao.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aplicacao.h"
#include "shell/acoesprincipal.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

// These hooks are set from outside the window. While they are empty, printing shows the
// unavailable-window message and no report permissions are inserted.
std::function<void(TfrmReciboRetencao &)> TfrmReciboRetencao::Impressao;
std::function<void(TfrmReciboRetencao &)> TfrmReciboRetencao::InserePermissaoRelatorios;

namespace {
// Grid columns in display order. cTotal is the count (8), and cContribuinte holds the taxpayer
// key, hidden from view.
enum Coluna { cEnviar, cNumero, cPrestador, cRazao, cSerie, cNota, cStatus, cContribuinte, cTotal };
// Labels are read as UTF-8 so accented captions such as Próximo keep their letters. Object names
// are read as Latin-1.
QPushButton *botao(const char *texto, const char *nome, QWidget *pai) {
    auto *b = new QPushButton(QString::fromUtf8(texto), pai);
    b->setObjectName(QString::fromLatin1(nome));
    return b;
}
} // namespace

TfrmReciboRetencao::TfrmReciboRetencao(QWidget *parent, CityHallExchange *troca, TConexao *db)
    : TfrmTemplateGeral(parent), m_troca(troca), m_db(db) {
    setObjectName(QStringLiteral("frmReciboRetencao"));
    setWindowTitle(QStringLiteral("Recibo de retenção"));
    auto *barra = new QMenuBar(this);
    mnOpcoes = barra->addMenu(QStringLiteral("Opções"));
    mnOpcoes->setObjectName(QStringLiteral("mnOpcoes"));
    Corpo()->setMenuBar(barra);
    Paginas = new QStackedWidget(this);

    auto *p1 = new QWidget(Paginas);
    auto *l1 = new QVBoxLayout(p1);
    frameConsultaContribuinte2 = new TframeConsultaContribuinte(p1);
    frameConsultaContribuinte2->setObjectName(QStringLiteral("frameConsultaContribuinte2"));
    cbMes = new QComboBox(p1);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    // Each entry carries its month number as data, so index 0 is month 1. BuscaNotas reads the
    // data, not the index.
    for (int m = 1; m <= 12; ++m) cbMes->addItem(Formats::LongMonthName(m), m);
    spAno = new QSpinBox(p1);
    spAno->setObjectName(QStringLiteral("spAno"));
    spAno->setRange(1900, 2999);
    auto *periodo = new QHBoxLayout;
    periodo->addWidget(new QLabel(QStringLiteral("Mês:"), p1));
    periodo->addWidget(cbMes);
    periodo->addWidget(new QLabel(QStringLiteral("Ano:"), p1));
    periodo->addWidget(spAno);
    periodo->addStretch();
    auto *obs = new QLabel(QStringLiteral("Obs: Para Gerar o Recibo de Retenção na fonte, o sistema se conectará ao "
                                          "servidor da prefeitura."), p1);
    obs->setWordWrap(true);
    btFechar1 = botao("Fechar", "btFechar1", p1);
    btProximo = botao("Próximo", "btProximo", p1);
    auto *b1 = new QHBoxLayout;
    b1->addStretch();
    b1->addWidget(btFechar1);
    b1->addWidget(btProximo);
    l1->addWidget(frameConsultaContribuinte2);
    l1->addLayout(periodo);
    l1->addWidget(obs);
    l1->addStretch();
    l1->addLayout(b1);

    auto *p2 = new QWidget(Paginas);
    auto *l2 = new QVBoxLayout(p2);
    gridSemMovPrest = new QTableWidget(0, cTotal, p2);
    gridSemMovPrest->setObjectName(QStringLiteral("gridSemMovPrest"));
    gridSemMovPrest->setHorizontalHeaderLabels({QStringLiteral(" + "), QStringLiteral("Número"), QStringLiteral("CNPJ/CPF"),
                                                QStringLiteral("Razão social"), QStringLiteral("Série"),
                                                QStringLiteral("Nº nota fiscal"), QStringLiteral("Status envio"),
                                                QStringLiteral("CAD_CNPJCPF")});
    gridSemMovPrest->setColumnHidden(cContribuinte, true);
    gridSemMovPrest->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSemMovPrest->horizontalHeader()->setStretchLastSection(true);
    gridSemMovPrest->verticalHeader()->hide();
    btAnterior = botao("Anterior", "btAnterior", p2);
    btReemiteRecibo = botao("Reemitir recibo", "btReemiteRecibo", p2);
    btGeraRecibo = botao("Gerar recibo", "btGeraRecibo", p2);
    btImpressao = botao("Impressão", "btImpressao", p2);
    btFechar2 = botao("Fechar", "btFechar2", p2);
    auto *b2 = new QHBoxLayout;
    b2->addWidget(btAnterior);
    b2->addStretch();
    for (QPushButton *b : {btReemiteRecibo, btGeraRecibo, btImpressao, btFechar2}) b2->addWidget(b);
    l2->addWidget(gridSemMovPrest, 1);
    l2->addLayout(b2);
    Paginas->addWidget(p1);
    Paginas->addWidget(p2);
    Corpo()->addWidget(Paginas, 1);
    resize(760, 460);

    if (InserePermissaoRelatorios) InserePermissaoRelatorios(*this);
    const QDate hoje = QDate::currentDate();
    spAno->setValue(hoje.year());
    // Starts on the current month and year. For example, March gives index 2, whose data is 3.
    cbMes->setCurrentIndex(hoje.month() - 1);

    // Wraps a member handler in a slot that runs it through ExecutaAcao, so each button below is
    // wired the same way.
    const auto acao = [this](void (TfrmReciboRetencao::*f)()) {
        return [this, f] { ExecutaAcao([this, f] { (this->*f)(); }); };
    };
    connect(btProximo, &QPushButton::clicked, this, acao(&TfrmReciboRetencao::BuscaNotas));
    connect(btAnterior, &QPushButton::clicked, this, [this] { Paginas->setCurrentIndex(0); });
    connect(btGeraRecibo, &QPushButton::clicked, this, acao(&TfrmReciboRetencao::btGeraReciboClick));
    connect(btReemiteRecibo, &QPushButton::clicked, this, acao(&TfrmReciboRetencao::btReemiteReciboClick));
    connect(btImpressao, &QPushButton::clicked, this, acao(&TfrmReciboRetencao::btImpressaoClick));
    for (QPushButton *b : {btFechar1, btFechar2}) connect(b, &QPushButton::clicked, this, &QWidget::close);
    connect(gridSemMovPrest, &QTableWidget::cellDoubleClicked, this,
            [this](int linha, int) { ExecutaAcao([&] { abreDetalhe(linha); }); });
}

TfrmReciboRetencao::~TfrmReciboRetencao() = default;

// Created on first use and then reused, so the notes listed by BuscaNotas are the ones later
// generated, reissued or opened. The exchange given to the constructor wins over the connection
// module's. With neither, the call throws before anything is built.
TReciboRetencao &TfrmReciboRetencao::Controle() {
    if (!m_controle) {
        if (!m_troca && !dmConexao) throw Exception(QStringLiteral("A conexão com o banco de dados não foi iniciada."));
        m_controle = std::make_unique<TReciboRetencao>(m_troca ? *m_troca : dmConexao->Troca, m_db);
    }
    return *m_controle;
}

// Every time the window is shown, it returns to the first page with the legal-entity option ticked
// and its handler run, and puts focus in the CNPJ/CPF box.
void TfrmReciboRetencao::showEvent(QShowEvent *e) {
    TfrmTemplateGeral::showEvent(e);
    Paginas->setCurrentIndex(0);
    frameConsultaContribuinte2->rbTpJuridica->setChecked(true);
    frameConsultaContribuinte2->rbTpJuridicaClick();
    frameConsultaContribuinte2->medCnpjCpf->setFocus();
}

// Closing is refused while m_enviando is set by btGeraReciboClick.
void TfrmReciboRetencao::closeEvent(QCloseEvent *e) {
    if (m_enviando) {
        e->ignore();
        return;
    }
    TfrmTemplateGeral::closeEvent(e);
}

void TfrmReciboRetencao::BuscaNotas() {
    TReciboRetencao &c = Controle();
    c.CnpjCpf = frameConsultaContribuinte2->Numero();
    c.Mes = cbMes->currentData().toInt();
    c.Ano = spAno->value();
    const TReciboRetencao::Busca b = c.BuscaNotas();
    // A search without a taxpayer puts focus back on the CNPJ/CPF box. The grid is refilled
    // whatever the result, so a failed search leaves no rows from an earlier one. Only a Listadas
    // result moves on to the second page.
    if (b == TReciboRetencao::Busca::SemContribuinte) frameConsultaContribuinte2->medCnpjCpf->setFocus();
    preencheGrade();
    if (b == TReciboRetencao::Busca::Listadas) Paginas->setCurrentIndex(1);
}

// Throws away and recreates every cell from Controle().Notas, so grid row i is note i. leSelecao
// and abreDetalhe rely on that alignment.
void TfrmReciboRetencao::preencheGrade() {
    const QList<TLinhaRecibo> &n = Controle().Notas;
    gridSemMovPrest->setRowCount(int(n.size()));
    for (int i = 0; i < n.size(); ++i) {
        const TLinhaRecibo &l = n[i];
        auto *marca = new QTableWidgetItem;
        marca->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        marca->setCheckState(l.Enviar == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
        gridSemMovPrest->setItem(i, cEnviar, marca);
        // Indexed by the Coluna values: textos[cNumero] is the note's Numero and
        // textos[cContribuinte] is the hidden CadCnpjCpf. Entry 0 is unused because the tick cell
        // is built above.
        const QStringList textos = {QString(), QString::number(l.Numero), l.PdtCnpjCpf, l.RazSocial, l.Serie,
                                    QString::number(l.NumeroNF), l.Status, l.CadCnpjCpf};
        // Black for sent, blue for not sent, red for the server's other answers.
        const QString s = l.Status.trimmed().toLower();
        // Status is compared after trimming and lower-casing, so " Enviado " is black and "NÃO
        // ENVIADO" is blue. An empty status falls to red.
        const QColor cor = s == QLatin1String("enviado") ? QColor(Qt::black)
                           : s == QStringLiteral("não enviado") ? QColor(Qt::blue) : QColor(Qt::red);
        // Text cells are read-only; only the tick column can be checked by the user.
        for (int c = cNumero; c < cTotal; ++c) {
            auto *it = new QTableWidgetItem(textos[c]);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            it->setForeground(cor);
            gridSemMovPrest->setItem(i, c, it);
        }
        marca->setForeground(cor);
    }
    gridSemMovPrest->resizeColumnsToContents();
}

void TfrmReciboRetencao::leSelecao() {
    QList<TLinhaRecibo> &n = Controle().Notas;
    // Writes each tick back as S or N on the note with the same index, stopping at whichever of
    // the grid and the list is shorter.
    for (int i = 0; i < n.size() && i < gridSemMovPrest->rowCount(); ++i)
        n[i].Enviar = gridSemMovPrest->item(i, cEnviar)->checkState() == Qt::Checked ? QStringLiteral("S") : QStringLiteral("N");
}

void TfrmReciboRetencao::btGeraReciboClick() {
    // The ticks go into the notes before generating, so the controller sees the user's current
    // choice.
    leSelecao();
    btGeraRecibo->setEnabled(false);
    // Set before the progress dialog exists; closeEvent ignores close requests while it is true.
    m_enviando = true;
    // Empty cancel text gives no cancel button, and a 0..0 range shows a busy bar until the first
    // callback sets a maximum.
    QProgressDialog pgbEnvio(QStringLiteral("Enviando dados da receita... "), QString(), 0, 0, this);
    pgbEnvio.setObjectName(QStringLiteral("pgbEnvio"));
    pgbEnvio.setWindowModality(Qt::WindowModal);
    pgbEnvio.setMinimumDuration(0);
    // The destructor runs when the method leaves, whether on return or on an exception from
    // GeraRecibos. It re-enables the button, allows closing again and makes the grid show the
    // final statuses.
    struct Fim {
        TfrmReciboRetencao *w;
        ~Fim() {
            w->m_enviando = false;
            w->btGeraRecibo->setEnabled(true);
            w->preencheGrade();
        }
    } fim{this};
    // Each progress step also refills the grid, so statuses change on screen while notes are sent.
    Controle().GeraRecibos([&](int pos, int max) {
        pgbEnvio.setMaximum(max);
        pgbEnvio.setValue(pos);
        preencheGrade();
        // It paints; input meanwhile is dropped, not kept for after the send.
        ProcessaEventos();
    });
}

// Reads the ticks the same way as generating does, but without the progress dialog or the closing
// lock.
void TfrmReciboRetencao::btReemiteReciboClick() {
    leSelecao();
    Controle().ReemiteRecibos();
    preencheGrade();
}

void TfrmReciboRetencao::btImpressaoClick() {
    if (Impressao) Impressao(*this);
    else prompt().information(QString::fromUtf8(MsgJanelaIndisponivel));
}

// Ignores rows outside the note list, then shows the chosen note's items in a modal dialog. It
// uses m_db, or the default database when none was given.
void TfrmReciboRetencao::abreDetalhe(int linha) {
    if (linha < 0 || linha >= Controle().Notas.size()) return;
    TfrmDetalheReciboRetencao d(Controle().Notas[linha], m_db ? m_db : GetDatabase(), this);
    d.exec();
}

// Fills the grid once, at construction, from the note's items. The items are keyed by taxpayer,
// provider, series and note number, and ordered by item sequence. Nothing refreshes the grid
// later.
TfrmDetalheReciboRetencao::TfrmDetalheReciboRetencao(const TLinhaRecibo &nota, TConexao *db, QWidget *parent)
    : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmDetalheReciboRetencao"));
    setWindowTitle(QStringLiteral("Itens da NFRecebida"));
    // Pairs of column title and field name; the grid's column order follows this list.
    static const QList<QPair<const char *, const char *>> colunas = {
        {"Série", "NFR_SERIE"}, {"Número", "NFR_NUMERONF"}, {"Cód.Serv.", "NRI_CODSERVICO"},
        {"Descrição", "NRI_DESCSERVICO"}, {"Tomador", "PDT_CNPJCPF"}, {"Aliq.", "NRI_ALIQISS"},
        {"Vlr.ISS", "NRI_VLRISS"}, {"Vlr.Total", "NRI_VLRTOTAL"}, {"CST", "CST_CODIGO"}, {"Ativ.", "ATV_CODIGO"}};
    gridItens = new QTableWidget(0, int(colunas.size()), this);
    gridItens->setObjectName(QStringLiteral("gridItens"));
    QStringList titulos;
    for (const auto &c : colunas) titulos << QString::fromUtf8(c.first);
    gridItens->setHorizontalHeaderLabels(titulos);
    gridItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridItens->verticalHeader()->hide();
    TQuery q(db);
    q.SetText("SELECT * FROM NFRECEBIDAITENS WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND PDT_CNPJCPF = :PDT_CNPJCPF AND "
              "NFR_SERIE = :NFR_SERIE AND NFR_NUMERONF = :NFR_NUMERONF ORDER BY NRI_CODSEQ");
    q.ParamByName("CAD_CNPJCPF", nota.CadCnpjCpf);
    q.ParamByName("PDT_CNPJCPF", nota.PdtCnpjCpf);
    q.ParamByName("NFR_SERIE", nota.Serie);
    q.ParamByName("NFR_NUMERONF", nota.NumeroNF);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int r = gridItens->rowCount();
        gridItens->insertRow(r);
        for (int c = 0; c < colunas.size(); ++c) {
            const QString campo = QString::fromLatin1(colunas[c].second);
            const QVariant v = q.FieldByName(campo);
            // Money and rate fields (NRI_VLRISS, NRI_VLRTOTAL and NRI_ALIQISS) are formatted with
            // the pattern #,##0.00, so 1234.5 shows grouped with two decimals. The other fields
            // show as trimmed text.
            const bool valor = campo.startsWith("NRI_VLR") || campo == QLatin1String("NRI_ALIQISS");
            gridItens->setItem(r, c, new QTableWidgetItem(valor ? Formats::FormatFloat("#,##0.00", v.toDouble())
                                                                : v.toString().trimmed()));
        }
    }
    gridItens->resizeColumnsToContents();
    btFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btFechar->setObjectName(QStringLiteral("btFechar"));
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(btFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(gridItens, 1);
    Corpo()->addLayout(b);
    resize(760, 300);
    connect(btFechar, &QPushButton::clicked, this, &QWidget::close);
}
