#include "servicostroca.h"
#include "exchange/dmconexao.h"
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
    pbAtualizacao = new QProgressBar(this);
    pbAtualizacao->setObjectName(QStringLiteral("pbAtualizacao"));
    pbAtualizacao->setValue(0);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnAtualizar);
    botoes->addWidget(btnFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(mmAtualizacao, 1);
    Corpo()->addLayout(botoes);
    Corpo()->addWidget(pbAtualizacao);
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnAtualizarClick(); }); });
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmBuscadadosPref::btnAtualizarClick() {
    mmAtualizacao->clear();
    CityHallExchange *troca = m_troca ? m_troca : (dmConexao ? &dmConexao->Troca : nullptr);
    static const TMapaRenomeacao vazio;
    const TMapaRenomeacao &mapa = m_mapa ? *m_mapa : (dmConexao ? dmConexao->EstruturasComparar : vazio);
    if (!troca) return;
    TAtualizaTabelas at(*troca, m_db, mapa);
    at.Log = [this](const QString &l) {
        mmAtualizacao->appendPlainText(l);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    at.Progresso = [this](int pos, int max) {
        pbAtualizacao->setMaximum(max);
        pbAtualizacao->setValue(pos);
    };
    // Nothing in the window starts or closes anything while the exchange runs.
    m_executando = true;
    btnAtualizar->setEnabled(false);
    btnFechar->setEnabled(false);
    struct Reabilita {
        TfrmBuscadadosPref *w;
        ~Reabilita() {
            w->m_executando = false;
            w->btnAtualizar->setEnabled(true);
            w->btnFechar->setEnabled(true);
        }
    } reabilita{this};
    at.BuscaDadosPrefeitura();
}

void TfrmBuscadadosPref::closeEvent(QCloseEvent *e) {
    if (m_executando) {
        e->ignore();
        return;
    }
    TfrmTemplateGeral::closeEvent(e);
}
