#include "importacaodados.h"
#include "foundation/rotinasprograma.h"
#include "shell/ui/registrojanelas.h"
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>

std::function<void(TfrmImportacaoDados &)> TfrmImportacaoDados::Importacao;

TfrmImportacaoDados::TfrmImportacaoDados(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmImportacaoDados"));
    setWindowTitle(QStringLiteral("Importação de dados"));
    setMinimumSize(480, 320);
    btnImportar = new QPushButton(QStringLiteral("Importar"), this);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnImportar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addStretch(1);
    Corpo()->addLayout(botoes);
    connect(btnImportar, &QPushButton::clicked, this, &TfrmImportacaoDados::btnImportarClick);
}

void TfrmImportacaoDados::btnImportarClick() {
    QFile::remove(ArquivoLogErros());
    LogTamanhoRegistrado = false;
    if (Importacao) Importacao(*this);
    LogTamanhoRegistrado = false;
}

// Offered once the import's work is installed: "Importar" never does nothing.
void RegistraJanelasImportacao() {
    if (!TfrmImportacaoDados::Importacao) return;
    RegistroJanelas::Registra(QStringLiteral("TfrmImportacaoDados"), [](QWidget *) -> QWidget * { return new TfrmImportacaoDados; });
}
