/*
 * Runs stored reports and asks for their criteria. ExecutaRelatorioArmazenado reads the template
 * under a wait window and prepares the report, using PerguntaCriterios when criteria must be
 * asked. It then builds the document and takes one of three paths: e-mail, on screen (preview or
 * print, when Tipo is negative), or export to a file. PerguntaCriterios builds one row per
 * criterion, picks the editor through EscolhePainel, keeps OK from closing while a mandatory row
 * is empty, and writes values back only on OK. Two std::function globals let the prompt and the
 * opening of exported files be replaced.
 */
#include "execucaorelatorio.h"
#include "reports/execucaorel.h"
#include "reports/motor/dispositivos.h"
#include "reports/motor/ui/visualizacao.h"
#include "exchange/dmconexao.h"
#include "foundation/records/procurarbd.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/ui/caixadata.h"
#include "foundation/ui/rotinasjanela.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// When this is set, PerguntaCriterios hands the list to it and shows no dialog.
std::function<bool(QList<TCriterioRel *> &)> PerguntaCriteriosTeste;
// With no program for the file the user is told so, as with a link.
void AbreNoVisualizador(const QString &caminho) {
    // When no program opens the file, the message comes from MensagemSemVisualizador and names the
    // path.
    AbreNoDesktop(QUrl::fromLocalFile(caminho), MensagemSemVisualizador(caminho));
}
// Starts as the desktop opening. The export question calls it with either the file or the folder.
std::function<void(const QString &)> AbreArquivoOuPasta = AbreNoVisualizador;

namespace {

const TDicionarioClass &dicionario() {
    // Uses the connection's dictionary when there is one. Otherwise it uses a built-in
    // TDicionarioBase, created once on first use and kept for the rest of the run.
    if (dmConexao && dmConexao->FDicionario) return *dmConexao->FDicionario;
    static const TDicionarioBase base;
    return base;
}

// One criterion's entry in the prompt.
struct Painel {
    TCriterioRel *c;
    // The editor kind chosen by EscolhePainel. It decides which of de, ate and texto are set; the
    // others stay null.
    TPainelBusca tipo;
    // Set for every row once the row is built. vazio and grava read it without checking.
    QCheckBox *todos = nullptr;
    QDateEdit *de = nullptr, *ate = nullptr;
    QLineEdit *texto = nullptr;

    bool vazio() const {
        return !todos->isChecked() && (tipo == TPainelBusca::Padrao || tipo == TPainelBusca::Procura) &&
               texto->text().trimmed().isEmpty();
    }
    void grava() const {
        c->MostraTodos = todos->isChecked();
        if (c->MostraTodos) return;
        switch (tipo) {
        case TPainelBusca::Periodo:
            c->Valor = de->date().toString(Formats::ShortDateFormat) + u',' + ate->date().toString(Formats::ShortDateFormat);
            break;
        case TPainelBusca::DataSimples: c->Valor = de->date().toString(Formats::ShortDateFormat); break;
        default: c->Valor = texto->text(); break;
        }
    }
};

QDateEdit *data(QWidget *pai, const QDate &d) {
    // A date that failed to parse is invalid, so the editor starts at today instead.
    auto *e = new TCaixaData(d.isValid() ? d : QDate::currentDate(), pai);
    e->setDisplayFormat(Formats::ShortDateFormat);
    e->setCalendarPopup(true);
    e->setMinimumWidth(125);
    return e;
}

} // namespace

bool PerguntaCriterios(QList<TCriterioRel *> &criterios, QWidget *pai) {
    // The test hook comes first, so nothing is shown when it is set.
    if (PerguntaCriteriosTeste) return PerguntaCriteriosTeste(criterios);
    QDialog d(pai);
    d.setObjectName(QStringLiteral("TmyAutoSearchDialog"));
    d.setWindowTitle(QStringLiteral("Informe os critérios do relatório"));
    auto *l = new QVBoxLayout(&d);
    auto *form = new QFormLayout;
    l->addLayout(form);
    QList<Painel> paineis;
    for (TCriterioRel *c : criterios) {
        // The editor kind follows the criterion's data type, its operator and its current value.
        Painel p{c, EscolhePainel(c->TipoDados, c->Operador, c->Valor)};
        auto *linha = new QWidget(&d);
        auto *h = new QHBoxLayout(linha);
        h->setContentsMargins(0, 0, 0, 0);
        // The current value is split at commas. For a range, items 0 and 1 seed the two pickers. A
        // missing item gives an empty string, which does not parse, so that picker starts at
        // today.
        const QStringList itens = ItensTextoVirgula(c->Valor);
        switch (p.tipo) {
        case TPainelBusca::Periodo:
            p.de = data(linha, QDate::fromString(itens.value(0), Formats::ShortDateFormat));
            p.ate = data(linha, QDate::fromString(itens.value(1), Formats::ShortDateFormat));
            h->addWidget(p.de);
            h->addWidget(new QLabel(QStringLiteral("e"), linha));
            h->addWidget(p.ate);
            break;
        case TPainelBusca::DataSimples:
            p.de = data(linha, QDate::currentDate());   // always starts at today
            h->addWidget(p.de);
            break;
        case TPainelBusca::Procura: {
            p.texto = new QLineEdit(linha);
            p.texto->setMinimumWidth(125);
            auto *botao = new QPushButton(QStringLiteral("..."), linha);
            botao->setFixedWidth(28);
            // The button's lambda takes copies of the expression and of the target box pointer,
            // because p is a loop local that is copied into paineis.
            const QString expressao = c->Valor;
            QLineEdit *alvo = p.texto;
            QObject::connect(botao, &QPushButton::clicked, &d, [expressao, alvo] {
                // An expression that ValidaAlvoProcura rejects is reported, and no search runs.
                const QString erro = ValidaAlvoProcura(expressao, dicionario());
                if (!erro.isEmpty()) {
                    prompt().information(erro);
                    return;
                }
                const auto a = AlvoProcura(expressao);
                // With no connection, or no search object on it, the click does nothing.
                if (!dmConexao || !dmConexao->FProcurarBD) return;
                TProcurarBD &procura = *dmConexao->FProcurarBD;
                // Only a confirmed search fills the box, using the chosen row's column. A null
                // field clears the box.
                if (procura.ExecutarProcura(a->Tabela, QString(), false)) {
                    const QVariant v = procura.QyProcura.FieldByName(a->Coluna);
                    alvo->setText(v.isNull() ? QString() : v.toString());
                }
            });
            h->addWidget(p.texto);
            h->addWidget(botao);
            break;
        }
        case TPainelBusca::Padrao:
            p.texto = new QLineEdit(c->Valor, linha);
            h->addWidget(p.texto);
            break;
        }
        p.todos = new QCheckBox(QStringLiteral("Todos"), linha);
        h->addWidget(p.todos);
        QList<QWidget *> entradas;
        for (QWidget *w : {static_cast<QWidget *>(p.de), static_cast<QWidget *>(p.ate), static_cast<QWidget *>(p.texto)})
            if (w) entradas << w;
        QObject::connect(p.todos, &QCheckBox::toggled, &d, [entradas](bool todos) {
            for (QWidget *w : entradas) w->setEnabled(!todos);
        });
        // Mandatory criteria get a trailing " *" on their label.
        form->addRow(c->Campo + (c->Mandatorio ? QStringLiteral(" *") : QString()), linha);
        paineis << p;
    }
    auto *botoes = new QDialogButtonBox(&d);
    botoes->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    botoes->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    l->addWidget(botoes);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // OK checks the rows in order and warns about the first mandatory row left empty, keeping the
    // dialog open. It accepts only when no mandatory row is empty. The captures by reference point
    // to d and paineis, which live until exec() returns.
    QObject::connect(botoes, &QDialogButtonBox::accepted, &d, [&] {
        for (const Painel &p : paineis)
            if (p.c->Mandatorio && p.vazio()) {
                prompt().warning(QStringLiteral("Informe o valor de %1.").arg(p.c->Campo));
                return;
            }
        d.accept();
    });
    if (d.exec() != QDialog::Accepted) return false;
    // Values reach the criteria only after OK. A cancel leaves every criterion unchanged.
    for (const Painel &p : paineis) p.grava();
    return true;
}

void ExecutaRelatorioArmazenado(const TdmGeraRel::TPedidoRelatorio &pedido, QWidget *pai) {
    // "$" criteria read the record the request carries, else ask the user.
    QByteArray modelo;
    {
        // The template is read under a wait window of its own: a server that
        // stops answering holds the wait, whose "Cancelar" ends it.
        TJanelaProgresso espera(QStringLiteral("Lendo o relatório..."), pai);
        // The wait window lives only in this block, so it is gone before any criteria prompt
        // appears.
        modelo = CarregaModeloRelatorio(pedido.Pasta, pedido.Item);
    }
    std::unique_ptr<TRelatorio> rel =
        PreparaRelatorioArmazenado(modelo, pedido.UsaParametros, pedido.Parametros,
                                   [pai](QList<TCriterioRel *> &cs) { return PerguntaCriterios(cs, pai); });
    // A null report ends the run with no message of its own.
    if (!rel) return;
    // A template with no name of its own takes the request's name.
    if (rel->Nome.isEmpty()) rel->Nome = pedido.Nome;
    // Each piece of work has its own wait window, gone when the work ends:
    // none stays over the preview, the print dialog or the question after.
    const TDocumentoExibicao doc = GeraRelatorioComEspera(*rel, pai);

    // Mail path. The address box is prefilled with EmailRelatorio. A cancel, or an address that
    // EnderecoEmailAceito refuses, ends the run with nothing sent.
    if (pedido.Email) {
        QString endereco = EmailRelatorio;
        if (!prompt().input(QStringLiteral("Envio de e-mail..."), QStringLiteral("Entre com o e-mail"), endereco) ||
            !EnderecoEmailAceito(endereco))
            return;
        const QString pasta = AppPaths::folder(QStringLiteral("EMAIL"));
        // The EMAIL folder is resolved first, but an empty document stops here with a message and
        // nothing is written or sent.
        if (doc.PageCount() == 0) {
            prompt().information(QStringLiteral("Nenhum arquivo gerado!"));
            return;
        }
        QString pdf;
        // PDF becomes one named file. Any other type is written as page pictures into the EMAIL
        // folder after LimpaPaginasJpg clears it. AnexosEmail then picks the attachments from the
        // type, the PDF path and the folder.
        if (pedido.Tipo == int(TTipoExportacao::PDF)) {
            pdf = PreparaArquivoExportacao(pasta, pedido.Nome, pedido.Tipo);
            GravaPDF(doc, pdf);
        } else {
            LimpaPaginasJpg(pasta);
            GravaJPG(doc, pasta);
        }
        // The argument list starts with the "Body=" entry, followed by the attachments.
        SendEMail(endereco, pedido.Nome, QStringList{QStringLiteral("Body=")} + AnexosEmail(pedido.Tipo, pdf, pasta));
        return;
    }
    // A negative Tipo means no export: the document is shown on screen or printed.
    if (pedido.Tipo < 0) {
        if (doc.PageCount() == 0) {
            prompt().information(QStringLiteral("Nenhum registro encontrado para o relatório."));
            return;
        }
        if (!pedido.Imprimir) {
            VisualizaRelatorio(doc, pai);
            return;
        }
        // The printer is high resolution and the job takes the request's name. Cancelling the
        // print dialog prints nothing. The progress window lives only while ImprimeRelatorio runs.
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setDocName(pedido.Nome);
        QPrintDialog dlg(&impressora, pai);
        if (dlg.exec() != QDialog::Accepted) return;
        TJanelaProgresso progresso(QStringLiteral("Imprimindo o relatório..."), pai);
        ImprimeRelatorio(doc, impressora, progresso.Progresso());
        return;
    }
    // Any non-negative Tipo is an export into the EXPORTADO folder. The target name is prepared
    // before the empty-document check.
    const QString pasta = AppPaths::folder(QStringLiteral("EXPORTADO"));
    const QString arquivo = PreparaArquivoExportacao(pasta, pedido.Nome, pedido.Tipo);
    if (doc.PageCount() == 0) {
        prompt().information(QStringLiteral("Nenhum arquivo gerado!"));
        return;
    }
    QStringList gravados;
    {
        TJanelaProgresso progresso(QStringLiteral("Gravando o arquivo..."), pai);
        // JPG writes one picture per page, so it gets the folder. Every other type gets the
        // prepared file path. Exporta returns the names it wrote.
        gravados = Exporta(doc, TTipoExportacao(pedido.Tipo), pedido.Tipo == int(TTipoExportacao::JPG) ? pasta : arquivo,
                           progresso.Progresso());
    }
    // HTML output has its files adjusted in the folder after the export.
    if (pedido.Tipo == int(TTipoExportacao::HTML)) AjustaArquivosHtm(pasta);
    bool abrePasta = false;
    // The pictures of a graphic run are named by page, not by the report.
    const QString pergunta = PerguntaExportacao(
        pedido.Tipo, pedido.Tipo == int(TTipoExportacao::JPG) ? ArquivosGerados(gravados) : arquivo, abrePasta);
    // PerguntaExportacao also sets abrePasta, which decides whether a yes opens the folder or the
    // file.
    if (prompt().yesNo(pergunta)) AbreArquivoOuPasta(abrePasta ? pasta : arquivo);
}
