/*
 * Implements the report window base: the buttons, the criteria grid, the date helpers and the run.
 * A click goes through ExecutaAcao to the subclass's Imprimir, which calls ExecutaImprimir. That
 * fills the header, calls ExecutaSQL and, only if it returns true, Emite, which ends in
 * EmiteRelatorio for the preview or printing.
 */
#include "templaterelatoriowindow.h"
#include "reports/relnotas.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "reports/motor/paginador.h"
#include "reports/motor/ui/visualizacao.h"
#include "foundation/ui/caixadata.h"
#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

TfrmTemplateRelatorioBase::TfrmTemplateRelatorioBase(const QString &caption, QWidget *parent)
    : TfrmTemplateGeral(parent), qyConsulta(nullptr) {
    setWindowTitle(caption);
    setWindowIcon(TAplicacao::IconePrograma());
    // The window deletes itself when closed, so Fechar also frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    lbRelatorio = caption;

    m_criterios = new QGridLayout;
    Corpo()->addLayout(m_criterios);
    // The stretch keeps the criteria at the top and the buttons at the bottom.
    Corpo()->addStretch();

    auto botao = [this](const char *nome, const QString &texto, const QString &dica) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(QLatin1String(nome));
        b->setToolTip(dica);
        // Without auto-default, Enter is not taken as a click; keyPressEvent moves the focus
        // instead.
        b->setAutoDefault(false);
        return b;
    };
    bbVisualizar = botao("bbVisualizar", QStringLiteral("&Visualizar"), QStringLiteral("Visualizar relatório"));
    bbImprimir = botao("bbImprimir", QStringLiteral("Im&primir"), QStringLiteral("Imprimir relatório"));
    bbFechar = botao("bbFechar", QStringLiteral("&Fechar"), QStringLiteral("Fechar"));
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(bbVisualizar);
    botoes->addWidget(bbImprimir);
    botoes->addWidget(bbFechar);
    Corpo()->addLayout(botoes);

    connect(bbVisualizar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { bbVisualizarClick(); }); });
    connect(bbImprimir, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { bbImprimirClick(); }); });
    connect(bbFechar, &QPushButton::clicked, this, &QWidget::close);
}

QDateEdit *TfrmTemplateRelatorioBase::CaixaData(const char *nome, QWidget *dono) {
    auto *d = new TCaixaData(dono);
    d->setObjectName(QLatin1String(nome));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The minimum is the zero date, so a picker can show it, but ChecaData rejects it.
    d->setMinimumDate(QDate(1899, 12, 30));
    return d;
}

void TfrmTemplateRelatorioBase::ChecaData(QDateEdit *data, const QString &mensagem) {
    // Any date after 30/12/1899 passes; the zero date itself fails.
    if (data->date() > QDate(1899, 12, 30)) return;
    prompt().information(mensagem);
    data->setFocus();
    Abort();
}

void TfrmTemplateRelatorioBase::PreencheCabecalho() {
    lbSistema = kPrefixoSistema + TrazUltimaVersao();
    lbNomeEmp = TrazEmpresa();
}

void TfrmTemplateRelatorioBase::bbVisualizarClick() { ImprimirPelaBase(false); }
void TfrmTemplateRelatorioBase::bbImprimirClick() { ImprimirPelaBase(true); }

void TfrmTemplateRelatorioBase::ExecutaImprimir(bool impressora) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QPushButton *b : {bbVisualizar, bbImprimir, bbFechar}) b->setEnabled(false);
    // However the run ends, the window is usable again.
    struct Restaura {
        TfrmTemplateRelatorioBase *w;
        ~Restaura() {
            for (QPushButton *b : {w->bbVisualizar, w->bbImprimir, w->bbFechar}) b->setEnabled(true);
            if (w->bbFechar->isVisible()) w->bbFechar->setFocus();
            QApplication::restoreOverrideCursor();
        }
    } restaura{this};
    // Reset first, so a run that fails or finds nothing reports 0 pages and an empty document.
    m_paginas = 0;
    m_documento = {};
    // The header is filled before ExecutaSQL and Emite, so Cabecalho in Emite carries it.
    PreencheCabecalho();
    if (!ExecutaSQL()) return;
    m_paginas = Emite(impressora);
}

void TfrmTemplateRelatorioBase::keyPressEvent(QKeyEvent *e) {
    // Enter moves on to the next control, as the forms' key preview does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    TfrmTemplateGeral::keyPressEvent(e);
}

int TfrmTemplateRelatorioBase::EmiteRelatorio(TRelatorio &relatorio, bool impressora) {
    m_documento = GeraRelatorioComEspera(relatorio, this);
    // An empty document shows no preview and no print dialog.
    if (m_documento.PageCount() == 0) return 0;
    // The wait cursor is lifted while the preview or the print dialog waits on the user. Ampulheta
    // sets it again on every return, so Restaura's restore in ExecutaImprimir still pairs with a
    // set. The sequence set, restore, set, restore leaves no override behind.
    QApplication::restoreOverrideCursor();
    struct Ampulheta {
        ~Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    } volta;
    if (!impressora) {
        VisualizaRelatorio(m_documento, this);
        return m_documento.PageCount();
    }
    QPrinter impressoraQt(QPrinter::HighResolution);
    impressoraQt.setDocName(m_documento.Nome);
    QPrintDialog dialogo(&impressoraQt, this);
    // Cancelling the dialog prints nothing but still reports the pages produced.
    if (dialogo.exec() != QDialog::Accepted) return m_documento.PageCount();
    if (!ImprimeRelatorio(m_documento, impressoraQt))
        prompt().warning(QStringLiteral("Não foi possível iniciar a impressão na impressora escolhida."));
    return m_documento.PageCount();
}
