/*
 * Window for importing delimited text files. A file chosen in the dialog or typed in the path box
 * is loaded into a monospace editor. "Importar" then runs `TImportacao` over the editor's lines,
 * using the selected layout and delimiter, behind a modal wait window that can cancel the run.
 * `m_carregado` (the path the editor holds) and `m_importando` together decide when "Importar" is
 * enabled and when the window may close. After the run, the lines the import changed are written
 * back into the editor and the log is shown when the result asks for it.
 */
#include "importacaodados.h"
#include "foundation/db/conexao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include "import/importacao.h"
#include "shell/loggerais.h"
#include "shell/ui/registrojanelas.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmImportacaoDados::TfrmImportacaoDados(QWidget *parent) : TfrmTemplateGeral(parent) {
    setObjectName(QStringLiteral("frmImportacaoDados"));
    setWindowTitle(QStringLiteral("Importação de dados"));
    setProperty("tag", 30);
    setProperty("helpContext", 30);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto *lblArquivo = new QLabel(QStringLiteral("Arquivo a ser importado:"), this);
    edtcaminhoArq = new QLineEdit(this);
    edtcaminhoArq->setObjectName(QStringLiteral("edtcaminhoArq"));
    lblArquivo->setBuddy(edtcaminhoArq);
    btnAbrirArquivo = new QPushButton(QStringLiteral("..."), this);
    btnAbrirArquivo->setObjectName(QStringLiteral("btnAbrirArquivo"));
    btnAbrirArquivo->setFixedWidth(28);

    memoArqTxt = new QPlainTextEdit(this);
    memoArqTxt->setObjectName(QStringLiteral("memoArqTxt"));
    QFont fonte(QStringLiteral("Courier New"));
    fonte.setStyleHint(QFont::Monospace);
    fonte.setFixedPitch(true);
    memoArqTxt->setFont(fonte);
    memoArqTxt->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *lblDelim = new QLabel(QStringLiteral("Delimitador:"), this);
    cbDelimitador = new QComboBox(this);
    cbDelimitador->setObjectName(QStringLiteral("cbDelimitador"));
    cbDelimitador->setEditable(true);
    cbDelimitador->addItems({QStringLiteral("#"), QStringLiteral(";"), QStringLiteral(",")});
    cbDelimitador->setCurrentIndex(0);
    lblDelim->setBuddy(cbDelimitador);
    auto *lblVersao = new QLabel(QStringLiteral("Versão:"), this);
    cbVersao = new QComboBox(this);
    cbVersao->setObjectName(QStringLiteral("cbVersao"));
    const QStringList layouts = NomesLayouts();
    // These values are stored as item data paired with the layout names by position. The import
    // itself uses the combo's index, not this data.
    const int valores[] = {17, 20, 21, 22};
    for (int i = 0; i < layouts.size(); ++i) cbVersao->addItem(layouts[i], valores[i]);
    // `showEvent` moves the selection to index 3 every time the window is shown, so this starting
    // index holds only until then.
    cbVersao->setCurrentIndex(1);
    lblVersao->setBuddy(cbVersao);

    btnImportar = new QPushButton(QStringLiteral("Importar"), this);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    // Stays disabled until a file has been loaded; `habilitaImportar` decides afterwards.
    btnImportar->setEnabled(false);
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));

    auto *grade = new QGridLayout;
    grade->addWidget(lblArquivo, 0, 0, 1, 2);
    grade->addWidget(edtcaminhoArq, 1, 0);
    grade->addWidget(btnAbrirArquivo, 1, 1);
    auto *opcoes = new QHBoxLayout;
    opcoes->addWidget(lblDelim);
    opcoes->addWidget(cbDelimitador);
    opcoes->addSpacing(12);
    opcoes->addWidget(lblVersao);
    opcoes->addWidget(cbVersao, 1);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnImportar);
    botoes->addWidget(btnFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addLayout(grade);
    Corpo()->addWidget(memoArqTxt, 1);
    Corpo()->addLayout(opcoes);
    Corpo()->addLayout(botoes);
    resize(720, 480);

    setTabOrder(edtcaminhoArq, btnAbrirArquivo);
    setTabOrder(btnAbrirArquivo, memoArqTxt);
    setTabOrder(memoArqTxt, cbDelimitador);
    setTabOrder(cbDelimitador, cbVersao);
    setTabOrder(cbVersao, btnImportar);
    setTabOrder(btnImportar, btnFechar);

    // The default chooser accepts a single existing `.TXT` file. A cancelled dialog returns an
    // empty string, which `btnAbrirArquivoClick` treats as no choice.
    EscolheArquivo = [this] {
        QFileDialog d(this, QString(), QString(), QStringLiteral("Arquivos TXT(*.TXT)"));
        d.setObjectName(QStringLiteral("OpenDialog"));
        d.setFileMode(QFileDialog::ExistingFile);
        d.setOption(QFileDialog::DontUseNativeDialog);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    // Any edit of the path re-evaluates the button, so a path that differs from the loaded one
    // disables "Importar" at once.
    connect(edtcaminhoArq, &QLineEdit::textChanged, this, [this] { habilitaImportar(); });
    // A path typed or pasted is read as one chosen in the dialog, on Enter or on leaving the box.
    connect(edtcaminhoArq, &QLineEdit::editingFinished, this, [this] {
        const QString caminho = edtcaminhoArq->text().trimmed();
        // The path already loaded is not read again. This keeps leaving the box from discarding
        // edits made in the editor, and nothing is loaded while an import runs.
        if (!m_importando && !caminho.isEmpty() && caminho != m_carregado)
            ExecutaAcao([this, caminho] { CarregaArquivo(caminho); });
    });
    connect(btnAbrirArquivo, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnAbrirArquivoClick(); }); });
    connect(btnImportar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnImportarClick(); }); });
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmImportacaoDados::showEvent(QShowEvent *e) {
    TfrmTemplateGeral::showEvent(e);
    // Runs on every show, overriding the index set in the constructor.
    cbVersao->setCurrentIndex(3);
}

void TfrmImportacaoDados::closeEvent(QCloseEvent *e) {
    // A running import finishes first: it holds the editor's lines.
    if (m_importando) {
        e->ignore();
        return;
    }
    TfrmTemplateGeral::closeEvent(e);
}

void TfrmImportacaoDados::btnAbrirArquivoClick() {
    // An unset chooser behaves like a cancelled dialog.
    const QString f = EscolheArquivo ? EscolheArquivo() : QString();
    if (!f.isEmpty()) CarregaArquivo(f);
}

bool TfrmImportacaoDados::CarregaArquivo(const QString &caminho) {
    QStringList linhas;
    QString erro;
    // On a read failure the error is shown and the editor, `m_carregado` and the box all stay as
    // they were.
    if (!LeArquivoImportacao(caminho, linhas, erro)) {
        prompt().error(erro);
        return false;
    }
    memoArqTxt->clear();
    memoArqTxt->setPlainText(linhas.join(QLatin1Char('\n')));
    // `m_carregado` is set before `setText` so that the `textChanged` handler already compares the
    // box against the new path. It is stored trimmed because the comparisons trim the box text.
    m_carregado = caminho.trimmed();
    edtcaminhoArq->setText(caminho);
    habilitaImportar();
    return true;
}

void TfrmImportacaoDados::habilitaImportar() {
    // The editor holds the file the box names: a path typed and not yet read is not imported.
    btnImportar->setEnabled(!m_importando && !m_carregado.isEmpty() && edtcaminhoArq->text().trimmed() == m_carregado);
}

void TfrmImportacaoDados::btnImportarClick() {
    // Guards against a second run starting while one is in progress.
    if (m_importando) return;
    // The error log file is removed so that it holds only this run's errors.
    QFile::remove(ArquivoLogErros());
    LogTamanhoRegistrado = false;
    // The editor's current text is imported, including any edits, not the file on disk. The run
    // keeps working on this list, and it is written back to the editor at the end.
    QStringList linhas = memoArqTxt->toPlainText().split(QLatin1Char('\n'));
    // The delimiter combo is editable; a typed delimiter that matches none of the three items
    // gives -1 here.
    const int posicao = cbDelimitador->findText(cbDelimitador->currentText());
    TImportacao run(*GetDatabase(), linhas, TLayoutImportacao(cbVersao->currentIndex()),
                    DelimitadorImportacao(posicao));

    TCancelamento cancelamento;
    Tfrm_Aguarde aguarde;
    aguarde.setWindowModality(Qt::ApplicationModal);
    aguarde.Spb_CAncelar->setVisible(true);
    QString passo;
    // The wait window's maximum and caption are reset, and the window shown, only when the step
    // text changes. Every call advances the bar by one. For example, N calls with "Validando"
    // followed by calls with "Gravando" reset it twice.
    run.Progresso = [&](int, int maximo, const QString &texto) {
        if (texto != passo) {
            passo = texto;
            aguarde.setaMaximo(maximo, texto, 1, 10);
            aguarde.show();
        }
        aguarde.incrementa();
    };
    // The wait window's cancel button and the run share this local `cancelamento`, which lives
    // until `Executa` returns.
    aguarde.CancelaTambem(cancelamento);
    run.Cancelamento = &cancelamento;
    run.Terminou = [&] { aguarde.finaliza(); };

    // The controls stay still while the import runs over the editor's lines.
    m_importando = true;
    // Fechar is disabled as well, and `closeEvent` refuses to close while `m_importando` is set.
    for (QWidget *w : {static_cast<QWidget *>(btnImportar), static_cast<QWidget *>(btnAbrirArquivo),
                       static_cast<QWidget *>(memoArqTxt), static_cast<QWidget *>(btnFechar),
                       static_cast<QWidget *>(cbDelimitador), static_cast<QWidget *>(cbVersao),
                       static_cast<QWidget *>(edtcaminhoArq)})
        w->setEnabled(false);
    const TResultadoImportacao r = run.Executa();
    m_importando = false;
    // "Importar" is left out here; `habilitaImportar` decides it from the path box and the loaded
    // file.
    for (QWidget *w : {static_cast<QWidget *>(btnAbrirArquivo), static_cast<QWidget *>(memoArqTxt),
                       static_cast<QWidget *>(btnFechar), static_cast<QWidget *>(cbDelimitador),
                       static_cast<QWidget *>(cbVersao), static_cast<QWidget *>(edtcaminhoArq)})
        w->setEnabled(true);
    habilitaImportar();

    // The editor shows the changed lines, such as "_" marks and zeroed fields, unless the layout
    // was refused; in that case it keeps its text.
    if (!r.layoutRecusado) memoArqTxt->setPlainText(linhas.join(QLatin1Char('\n')));
    if (r.mostraLog) {
        TLogGerais log;
        log.Caption = windowTitle();
        log.Linhas = r.log;
        log.MostraLog();
    }
    LogTamanhoRegistrado = false;
}

void RegistraJanelasImportacao() {
    // The factory ignores its parent argument and creates a window that deletes itself on close.
    RegistroJanelas::Registra(QStringLiteral("TfrmImportacaoDados"), [](QWidget *) -> QWidget * { return new TfrmImportacaoDados; });
}
