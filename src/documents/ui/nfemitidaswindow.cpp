#include "nfemitidaswindow.h"
#include "caixavalor.h"
#include "nfitens.h"
#include "documents/issregras.h"
#include "foundation/formats.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}
const struct { const char *coluna; const char *titulo; bool valor; } COLUNAS[] = {
    {"NEI_CODSERVICO", "Cód.serv.", false}, {"NEI_DESCSERVICO", "Descrição serviço", false},
    {"ATV_CODIGO", "Cód. ativ.", false},    {"CST_CODIGO", "CST", false},
    {"NEI_VLRTOTAL", "Vlr. total", true},   {"NEI_ALIQISS", "Alíq. ISS", true},
    {"NEI_VLRISS", "Vlr. ISS", true},
};
} // namespace

TfrmNFEmitidas::TfrmNFEmitidas(QWidget *parent) : QWidget(parent) {
    setObjectName("frmNFEmitidas");
    setWindowTitle(QStringLiteral("Notas fiscais emitidas"));
    m_bd = std::make_unique<TNFEmitidasBD>();
    m_controle = std::make_unique<TNFEmitidasControle>(*m_bd);

    const QString fundo = QStringLiteral("background-color: rgb(240, 250, 255);");
    const auto digitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor "), this);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    medCnpjCpf->setStyleSheet(fundo);
    medCnpjCpf->setValidator(digitos);
    medCnpjCpf->setMaxLength(14);
    ceContEmis = nomeado(new QToolButton, "ceContEmis");
    ceContEmis->setText(QStringLiteral("..."));
    edRazaoPrestador = nomeado(new QLineEdit, "edRazaoPrestador");
    edRazaoPrestador->setReadOnly(true);
    edRazaoPrestador->setMaxLength(70);
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(ceContEmis, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Razão social / Nome do prestador de serviços:")), 0, 3);
        g->addWidget(edRazaoPrestador, 1, 3);
    }
    auto *tom = new QGroupBox(QStringLiteral(" Tomador /  Recebedor "), this);
    rbTpJuridica1 = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica1");
    rbTpFisica1 = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica1");
    rdTpExterior = nomeado(new QRadioButton(QStringLiteral("Exterior")), "rdTpExterior");
    medCnpjCpf1 = nomeado(new QLineEdit, "medCnpjCpf1");
    medCnpjCpf1->setValidator(digitos);
    medCnpjCpf1->setMaxLength(14);
    ceTomRec1 = nomeado(new QToolButton, "ceTomRec1");
    ceTomRec1->setText(QStringLiteral("..."));
    edRazaoTomador = nomeado(new QLineEdit, "edRazaoTomador");
    edRazaoTomador->setReadOnly(true);
    edRazaoTomador->setMaxLength(70);
    {
        auto *g = new QGridLayout(tom);
        g->addWidget(rbTpJuridica1, 0, 0);
        g->addWidget(rbTpFisica1, 0, 1);
        g->addWidget(rdTpExterior, 0, 2);
        g->addWidget(medCnpjCpf1, 1, 0, 1, 3);
        g->addWidget(ceTomRec1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Razão social / Nome do tomador de serviços:")), 0, 4);
        g->addWidget(edRazaoTomador, 1, 4);
    }

    edt_serie = nomeado(new QLineEdit, "edt_serie");
    edt_serie->setMaxLength(3);
    edt_serie->setStyleSheet(fundo);
    edNota = nomeado(new QLineEdit, "edNota");
    edNota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    edNota->setStyleSheet(fundo);
    dtEmissao = nomeado(new QDateEdit(QDate::currentDate()), "dtEmissao");
    dtEmissao->setCalendarPopup(true);
    dtEmissao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ceCodIBGE = nomeado(new QLineEdit, "ceCodIBGE");
    ceCodIBGE->setValidator(digitos);
    ceCodIBGE->setMaxLength(20);
    edCidade = nomeado(new QLineEdit, "edCidade");
    edCidade->setReadOnly(true);
    edCidade->setMaxLength(70);
    auto *nota = new QHBoxLayout;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Série:", edt_serie}, {"Nº da nota:", edNota},
                             {"Emissão:", dtEmissao}, {"Local da prestação de serviço:", ceCodIBGE}}) {
        nota->addWidget(new QLabel(QString::fromUtf8(rotulo)));
        nota->addWidget(w);
    }
    nota->addWidget(edCidade, 1);

    gridNFEmitidaItens = nomeado(new QTableWidget(0, int(std::size(COLUNAS))), "gridNFEmitidaItens");
    QStringList titulos;
    for (const auto &c : COLUNAS) titulos << QString::fromUtf8(c.titulo);
    gridNFEmitidaItens->setHorizontalHeaderLabels(titulos);
    gridNFEmitidaItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridNFEmitidaItens->setSelectionMode(QAbstractItemView::SingleSelection);
    gridNFEmitidaItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridNFEmitidaItens->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto acao = [this](const char *nome, const QString &texto, const QKeySequence &k) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(k);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    acNovo = acao("acNovo", QStringLiteral("Novo"), Qt::Key_F2);
    acExcluir = acao("acExcluir", QStringLiteral("Excluir"), Qt::Key_F4);
    acGravar = acao("acGravar", QStringLiteral("Gravar"), Qt::Key_F5);
    acNovoRecebedor = acao("acNovoRecebedor", QStringLiteral("Novo recebedor"), Qt::Key_F9);
    acNovaSerie = acao("acNovaSerie", QStringLiteral("Nova série de NF"), Qt::Key_F10);
    acInserirItem = acao("acInserirItem", QStringLiteral("Inserir Item"), QKeySequence(Qt::CTRL | Qt::Key_2));
    acAlterarItem = acao("acAlterarItem", QStringLiteral("Alterar Item"), QKeySequence(Qt::CTRL | Qt::Key_3));
    acExcluirItem = acao("acExcluirItem", QStringLiteral("Excluir Item"), QKeySequence(Qt::CTRL | Qt::Key_4));
    auto *barra = new QToolBar(this);
    barra->addActions({acNovo, acGravar, acExcluir, acNovoRecebedor, acNovaSerie});
    auto *barraItens = new QToolBar(this);
    barraItens->setOrientation(Qt::Vertical);
    barraItens->addActions({acInserirItem, acAlterarItem, acExcluirItem});
    auto *itens = new QHBoxLayout;
    itens->addWidget(gridNFEmitidaItens, 1);
    itens->addWidget(barraItens);

    auto caixa = [this](const char *nome, bool editavel) {
        auto *c = nomeado(new TCaixaValor, nome);
        c->setReadOnly(!editavel);
        return c;
    };
    cedTotServico = caixa("cedTotServico", false);
    cedBaseCalcISS = caixa("cedBaseCalcISS", false);
    cedISS = caixa("cedISS", false);
    cedBasCalcISSSub = caixa("cedBasCalcISSSub", false);
    cedVlrIssSub = caixa("cedVlrIssSub", false);
    cedTotProduto = caixa("cedTotProduto", true);
    cedTotProduto->setPontoViraVirgula(true);
    cedTotProduto->setAceitaNegativo(true);
    cedTotNota = caixa("cedTotNota", false);
    auto *totais = new QGridLayout;
    int col = 0;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Total serviços:", cedTotServico},
                             {"Base cálc. serviços:", cedBaseCalcISS}, {"Valor ISS:", cedISS},
                             {"Base ISS subst. R.F.:", cedBasCalcISSSub}, {"Vlr. ISS substit. R.F.:", cedVlrIssSub},
                             {"Total produtos:", cedTotProduto}, {"Total da nota:", cedTotNota}}) {
        totais->addWidget(new QLabel(QString::fromUtf8(rotulo)), 0, col);
        totais->addWidget(w, 1, col++);
    }
    lbEstado = nomeado(new QLabel, "lbEstado");
    auto *rodape = new QLabel(QStringLiteral(
        " F9 - Insere com o mesmo contribuinte  F10 - Insere com o mesmo contribuinte e o mesmo recebedor"));

    auto *v = new QVBoxLayout(this);
    v->addWidget(barra);
    auto *partes = new QHBoxLayout;
    partes->addWidget(contrib);
    partes->addWidget(tom);
    v->addLayout(partes);
    v->addLayout(nota);
    v->addLayout(itens, 1);
    v->addLayout(totais);
    v->addWidget(rodape);
    v->addWidget(lbEstado);

    for (QWidget *w : {static_cast<QWidget *>(medCnpjCpf), static_cast<QWidget *>(medCnpjCpf1),
                       static_cast<QWidget *>(edt_serie), static_cast<QWidget *>(edNota),
                       static_cast<QWidget *>(ceCodIBGE), static_cast<QWidget *>(cedTotProduto)})
        w->installEventFilter(this);
    connect(edt_serie, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int p = edt_serie->cursorPosition();
        edt_serie->setText(t.toUpper());
        edt_serie->setCursorPosition(p);
    });
    connect(rbTpJuridica1, &QRadioButton::clicked, this, [this] { m_controle->pessoaTomador = TTipoPessoa::Juridica; });
    connect(rbTpFisica1, &QRadioButton::clicked, this, [this] { m_controle->pessoaTomador = TTipoPessoa::Fisica; });
    connect(rdTpExterior, &QRadioButton::clicked, this, [this] { m_controle->pessoaTomador = TTipoPessoa::Exterior; });

    TNFEmitidasControle &c = *m_controle;
    c.Foco = [this](TFocoNF f) {
        QWidget *w = nullptr;
        switch (f) {
        case TFocoNF::Contribuinte: w = medCnpjCpf; break;
        case TFocoNF::Tomador: w = medCnpjCpf1; break;
        case TFocoNF::Serie: w = edt_serie; break;
        case TFocoNF::Numero: w = edNota; break;
        case TFocoNF::Emissao: w = dtEmissao; break;
        case TFocoNF::LocalPrestacao: w = ceCodIBGE; break;
        case TFocoNF::TotalNota: w = cedTotNota; break;
        case TFocoNF::Nenhum: break;
        }
        if (w && w->isEnabled()) w->setFocus();
    };
    c.DialogoItem = [this](TItemNF &item, const QString &modo) {
        // A new dialog for each item: it is modal and goes when closed.
        TfrmNFItens d(this);
        d.Modo = modo;
        d.Contribuinte = m_controle->contribuinte.trimmed();
        d.OutraParte = m_controle->tomador.trimmed();
        d.TipoNota = 'E';
        d.Item = item;
        d.setCodigoProposto(item.codigo);
        if (d.exec() != QDialog::Accepted) return false;
        item = d.Item;
        return true;
    };
    c.CadastroUnico = [] { RegistroJanelas::Executa(QStringLiteral("acCadUnico"), nullptr); };

    connect(acNovo, &QAction::triggered, this, [this] { executa([this] { m_controle->Novo(); }); });
    connect(acGravar, &QAction::triggered, this, [this] { executa([this] { m_controle->Gravar(); }); });
    connect(acExcluir, &QAction::triggered, this, [this] { executa([this] { m_controle->Excluir(); }); });
    connect(acNovoRecebedor, &QAction::triggered, this, [this] { executa([this] { m_controle->NovoRecebedor(); }); });
    connect(acNovaSerie, &QAction::triggered, this, [this] { executa([this] { m_controle->NovaSerie(); }); });
    connect(acInserirItem, &QAction::triggered, this, [this] { executa([this] { m_controle->InserirItem(); }); });
    auto linhaAtual = [this] {
        const int r = gridNFEmitidaItens->currentRow();
        const auto v = m_controle->itens.Visiveis();
        return r >= 0 && r < v.size() ? v[r] : -1;
    };
    connect(acAlterarItem, &QAction::triggered, this, [this, linhaAtual] {
        const int l = linhaAtual();
        executa([this, l] { m_controle->AlterarItem(l); });
    });
    connect(gridNFEmitidaItens, &QTableWidget::cellDoubleClicked, acAlterarItem, &QAction::trigger);
    connect(acExcluirItem, &QAction::triggered, this, [this, linhaAtual] {
        const int l = linhaAtual();
        executa([this, l] { m_controle->ExcluirItem(l); });
    });
    rbTpJuridica->setChecked(true);
    rbTpJuridica1->setChecked(true);
    ControleParaTela();
}

TfrmNFEmitidas::~TfrmNFEmitidas() = default;

void TfrmNFEmitidas::executa(const std::function<void()> &f) {
    TelaParaControle();
    f();
    ControleParaTela();
}

void TfrmNFEmitidas::TelaParaControle() {
    TNFEmitidasControle &c = *m_controle;
    c.contribuinte = medCnpjCpf->text();
    c.tomador = medCnpjCpf1->text();
    c.serie = edt_serie->text();
    c.numero = edNota->text();
    c.emissao = dtEmissao->date();
    c.codIBGE = ceCodIBGE->text();
    c.cidade = edCidade->text();
    c.totProduto = cedTotProduto->centesimos();
    c.pessoaTomador = rbTpJuridica1->isChecked() ? TTipoPessoa::Juridica
                      : rbTpFisica1->isChecked() ? TTipoPessoa::Fisica
                                                 : TTipoPessoa::Exterior;
}

void TfrmNFEmitidas::ControleParaTela() {
    const TNFEmitidasControle &c = *m_controle;
    m_sincronizando = true;
    medCnpjCpf->setText(c.contribuinte);
    edRazaoPrestador->setText(c.razaoPrestador);
    (c.pessoaContribuinte == TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    medCnpjCpf1->setText(c.tomador);
    edRazaoTomador->setText(c.razaoTomador);
    (c.pessoaTomador == TTipoPessoa::Fisica    ? rbTpFisica1
     : c.pessoaTomador == TTipoPessoa::Exterior ? rdTpExterior
                                                : rbTpJuridica1)->setChecked(true);
    edt_serie->setText(c.serie);
    edNota->setText(c.numero);
    dtEmissao->setDate(c.emissao);
    ceCodIBGE->setText(c.codIBGE);
    edCidade->setText(c.cidade);
    cedTotServico->setCentesimos(c.totServico);
    cedBaseCalcISS->setCentesimos(c.baseCalcISS);
    cedISS->setCentesimos(c.valorISS);
    cedBasCalcISSSub->setCentesimos(c.baseISSSubst);
    cedVlrIssSub->setCentesimos(c.valorISSSubst);
    cedTotProduto->setCentesimos(c.totProduto);
    cedTotNota->setCentesimos(c.totNota);
    const auto linhas = c.itens.Visiveis();
    gridNFEmitidaItens->setRowCount(int(linhas.size()));
    for (int r = 0; r < linhas.size(); ++r)
        for (int k = 0; k < int(std::size(COLUNAS)); ++k) {
            const QVariant v = c.itens.Valor(linhas[r], QLatin1String(COLUNAS[k].coluna));
            QString t = v.toString().trimmed();
            if (COLUNAS[k].valor)
                t = Formats::FormatFloat(k == 5 ? QStringLiteral("#0.0###") : QStringLiteral("#,##0.00"), v.toDouble());
            gridNFEmitidaItens->setItem(r, k, new QTableWidgetItem(t));
        }
    lbEstado->setText(TipoAcaoNome(c.FTipoAcao));
    m_sincronizando = false;
}

bool TfrmNFEmitidas::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::FocusOut && !m_sincronizando) {
        TNFEmitidasControle &c = *m_controle;
        if (o == medCnpjCpf) executa([&c] { c.medCnpjCpfExit(); });
        else if (o == medCnpjCpf1) executa([&c] { c.medCnpjCpf1Exit(); });
        else if (o == edt_serie) executa([&c] { c.edt_serieExit(); });
        else if (o == edNota) executa([&c] { c.edNotaExit(); });
        else if (o == ceCodIBGE) executa([&c] { c.ceCodIBGEExit(); });
        else if (o == cedTotProduto) executa([&c] { c.TotaisExit(); });
    }
    return QWidget::eventFilter(o, e);
}

