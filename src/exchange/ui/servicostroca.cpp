#include "servicostroca.h"
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

std::function<void(TfrmBuscadadosPref &)> TfrmBuscadadosPref::Atualizacao;

TfrmBuscadadosPref::TfrmBuscadadosPref(QWidget *parent) : TfrmTemplateGeral(parent) {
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
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnAtualizar);
    botoes->addWidget(btnFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(mmAtualizacao, 1);
    Corpo()->addLayout(botoes);
    connect(btnAtualizar, &QPushButton::clicked, this, &TfrmBuscadadosPref::btnAtualizarClick);
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmBuscadadosPref::btnAtualizarClick() {
    mmAtualizacao->clear();
    if (Atualizacao) Atualizacao(*this);
}
