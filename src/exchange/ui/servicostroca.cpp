#include "servicostroca.h"
#include "exchange/dmconexao.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

TfrmBuscadadosPref::TfrmBuscadadosPref(QWidget *parent, CityHallExchange *troca, TConexao *db,
                                       const TMapaRenomeacao *mapa)
    : TfrmTemplateGeral(parent), m_troca(troca), m_db(db), m_mapa(mapa) {
    setObjectName(QStringLiteral("frmBuscadadosPref"));
    setWindowTitle(QStringLiteral("Atualizar tabelas do sistema"));
    mmAtualizacao = new QPlainTextEdit(this);
    mmAtualizacao->setObjectName(QStringLiteral("mmAtualizacao"));
    mmAtualizacao->setReadOnly(true);
    mmAtualizacao->setMinimumSize(420, 240);
    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), this);
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setEnabled(false);
    pbAtualizacao = new QProgressBar(this);
    pbAtualizacao->setObjectName(QStringLiteral("pbAtualizacao"));
    pbAtualizacao->setValue(0);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnAtualizar);
    botoes->addWidget(btnCancelar);
    botoes->addWidget(btnFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->setSpacing(6);   // the buttons and the bar apart from the log and from each other
    Corpo()->addWidget(mmAtualizacao, 1);
    Corpo()->addLayout(botoes);
    Corpo()->addWidget(pbAtualizacao);
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnAtualizarClick(); }); });
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
    connect(btnCancelar, &QPushButton::clicked, this, &TfrmBuscadadosPref::btnCancelarClick);
}

void TfrmBuscadadosPref::btnCancelarClick() {
    if (m_atualizacao) m_atualizacao->Cancela();
}

void TfrmBuscadadosPref::btnAtualizarClick() {
    mmAtualizacao->clear();
    pbAtualizacao->setValue(0);   // not the last refresh's end while this one waits
    CityHallExchange *troca = m_troca ? m_troca : (dmConexao ? &dmConexao->Troca : nullptr);
    static const TMapaRenomeacao vazio;
    const TMapaRenomeacao &mapa = m_mapa ? *m_mapa : (dmConexao ? dmConexao->EstruturasComparar : vazio);
    if (!troca) return;
    TAtualizaTabelas at(*troca, m_db, mapa);
    at.Log = [this](const QString &l) {
        mmAtualizacao->appendPlainText(l);
        // It paints; of the input meanwhile only Cancelar gets through.
        const TEntradaPermitida permite(EntradaDe(btnCancelar));
        ProcessaEventos();
    };
    at.Progresso = [this](int pos, int max) {
        // The reply is in: its tables are written at once, with no way back halfway.
        btnCancelar->setEnabled(false);
        pbAtualizacao->setMaximum(max);
        pbAtualizacao->setValue(pos);
    };
    // Nothing in the window starts anything while the exchange runs; Cancelar
    // (or closing the window) ends the exchange.
    m_atualizacao = &at;
    btnAtualizar->setEnabled(false);
    btnFechar->setEnabled(false);
    btnCancelar->setEnabled(true);
    struct Reabilita {
        TfrmBuscadadosPref *w;
        ~Reabilita() {
            w->m_atualizacao = nullptr;
            w->btnAtualizar->setEnabled(true);
            w->btnFechar->setEnabled(true);
            w->btnCancelar->setEnabled(false);
        }
    } reabilita{this};
    // While the exchange waits, of the input only this window's gets through (Cancelar, closing it).
    const TEntradaPermitida permite(EntradaDe(this));
    at.BuscaDadosPrefeitura();
}

void TfrmBuscadadosPref::closeEvent(QCloseEvent *e) {
    if (m_atualizacao) {
        // Closing while the refresh runs cancels it; the window stays to show the outcome.
        if (btnCancelar->isEnabled()) m_atualizacao->Cancela();
        e->ignore();
        return;
    }
    TfrmTemplateGeral::closeEvent(e);
}
