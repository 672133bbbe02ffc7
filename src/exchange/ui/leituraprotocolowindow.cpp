/*
 * Lets the user pick a returned XML file and process it. The path box enables Processar, and the
 * browse button fills the path. Processar hands the trimmed path and a connection to
 * ProcessaArquivoRetorno, which reports progress line by line into the read-only log. Errors
 * thrown by the processing are shown as a message, and the window stays open for another try.
 */
#include "leituraprotocolowindow.h"
#include "foundation/ui/rotinasjanela.h"
#include "exchange/importaretorno.h"
#include "foundation/db/conexao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

TfrmLeituraProtocolo::TfrmLeituraProtocolo(QWidget *parent, TConexao *db) : TfrmTemplateGeral(parent), m_db(db) {
    setObjectName(QStringLiteral("frmLeituraProtocolo"));
    setWindowTitle(QStringLiteral("|::.. Leitura de Protocolo de Recebimento"));
    setProperty("tag", 18);
    auto *rotulo = new QLabel(QStringLiteral("Arquivo recebido"), this);
    edtcaminho = new QLineEdit(this);
    edtcaminho->setObjectName(QStringLiteral("edtcaminho"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    auto *linha = new QHBoxLayout;
    linha->addWidget(edtcaminho, 1);
    linha->addWidget(SpeedButton1);
    auto *rotuloLog = new QLabel(QStringLiteral("Log de Processamentos"), this);
    mmLog = new QPlainTextEdit(this);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    btnProcessar = new QPushButton(QStringLiteral("Processar"), this);
    btnProcessar->setObjectName(QStringLiteral("btnProcessar"));
    btnProcessar->setEnabled(false);
    BitBtn1 = new QPushButton(QStringLiteral("Sair"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnProcessar);
    botoes->addWidget(BitBtn1);
    // The buttons clear of the log and of the window's edges.
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->setSpacing(6);
    Corpo()->addWidget(rotulo);
    Corpo()->addLayout(linha);
    Corpo()->addWidget(rotuloLog);
    Corpo()->addWidget(mmLog, 1);
    Corpo()->addLayout(botoes);
    setTabOrder(edtcaminho, SpeedButton1);
    setTabOrder(SpeedButton1, btnProcessar);
    setTabOrder(btnProcessar, BitBtn1);
    resize(560, 400);

    // Processar is enabled only while the path has non-blank text, so a path of only spaces keeps
    // it disabled. The same trimming is applied when processing.
    connect(edtcaminho, &QLineEdit::textChanged, this,
            [this](const QString &t) { btnProcessar->setEnabled(!t.trimmed().isEmpty()); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmLeituraProtocolo::SpeedButton1Click);
    connect(btnProcessar, &QPushButton::clicked, this, &TfrmLeituraProtocolo::btnProcessarClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
}

TfrmLeituraProtocolo::~TfrmLeituraProtocolo() = default;

void TfrmLeituraProtocolo::SpeedButton1Click() {
    // The file dialog starts at whatever the path box holds. A cancelled dialog returns an empty
    // name, which leaves the typed path untouched.
    const QString f = QFileDialog::getOpenFileName(this, QString(), edtcaminho->text(),
                                                   QStringLiteral("Arquivo XML (*.XML *.xml)"));
    if (!f.isEmpty()) edtcaminho->setText(f);
}

void TfrmLeituraProtocolo::btnProcessarClick() {
    try {
        // This object is held for the whole processing call and destroyed on the way out, whether
        // the call returns or throws.
        const CursorEspera espera;
        // Without a connection given to the constructor, the program's default database is used.
        ProcessaArquivoRetorno(edtcaminho->text().trimmed(), m_db ? m_db : GetDatabase(), [this](const QString &l) {
            // Caps the log. Once it holds more than 300 blocks, the next line clears it first, so
            // at 301 lines the following line starts a fresh log of one.
            if (mmLog->document()->blockCount() > 300) mmLog->clear();
            mmLog->appendPlainText(l);
        });
    } catch (const Exception &e) {
        prompt().error(e.Message());
    }
}
