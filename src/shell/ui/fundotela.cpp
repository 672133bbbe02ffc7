/*
 * Edits the MDI area's background while the dialog is open. Each tick change, list row change or
 * newly loaded image copies area->fundo(), changes one part of it and writes it back with
 * setFundo. OK only closes the dialog, and nothing is undone. The list rows match ModosFundo() by
 * position.
 */
#include "fundotela.h"
#include "principalwindow.h"
#include "shell/acoesprincipal.h"
#include "shell/configfundo.h"
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TfrmConfigFundoTela::TfrmConfigFundoTela(TMdiFundo *area, QWidget *parent) : QDialog(parent), m_area(area) {
    setObjectName(QStringLiteral("frmConfigFundoTela"));
    setWindowTitle(QStringLiteral("Configura Fundo de Tela"));
    setProperty("tag", 83);
    setProperty("helpContext", GetHelpContext(83));
    auto *l = new QVBoxLayout(this);
    m_ligado = new QCheckBox(QStringLiteral("&Ligado"), this);
    m_ligado->setChecked(area->fundo().Ativo);
    l->addWidget(m_ligado);
    m_modo = new QListWidget(this);
    m_modo->addItems({"Tamanho da tela", "Centralizado", "Superior Esquerdo", "Esticado", "Superior Direito",
                      "Inferior Esquerdo", "Inferior Direito", "Topo", "Esquerda", "Abaixo", "Direita"});
    // The list opens on the picture's current placement, so ticking "Ligado"
    // does not change it.
    m_modo->setCurrentRow(std::max<int>(0, ModosFundo().indexOf(area->fundo().Modo)));
    l->addWidget(m_modo);
    auto *img = new QPushButton(QStringLiteral("Alterar imagem de fundo..."), this);
    l->addWidget(img);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    l->addWidget(ok);
    connect(m_ligado, &QCheckBox::toggled, this, &TfrmConfigFundoTela::aplica);
    connect(m_modo, &QListWidget::currentRowChanged, this, &TfrmConfigFundoTela::aplica);
    connect(img, &QPushButton::clicked, this, &TfrmConfigFundoTela::alteraImagem);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// A row outside ModosFundo(), such as -1 with no selection, leaves the stored mode as it is.
void TfrmConfigFundoTela::aplica() {
    TMdiFundo::TFundo f = m_area->fundo();
    f.Ativo = m_ligado->isChecked();
    const int i = m_modo->currentRow();
    if (i >= 0 && i < ModosFundo().size()) f.Modo = ModosFundo().at(i);
    m_area->setFundo(f);
}

// The filter lists every image format Qt can read, for example "*.png *.jpg". A cancelled dialog
// or a failed load leaves the background unchanged, and the path is stored only after the image
// has loaded.
void TfrmConfigFundoTela::alteraImagem() {
    QStringList padroes;
    for (const QByteArray &f : QImageReader::supportedImageFormats()) padroes << QStringLiteral("*.") + QString::fromLatin1(f);
    const QString arq = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                     QStringLiteral("Imagens (") + padroes.join(u' ') + u')');
    if (arq.isEmpty()) return;
    TMdiFundo::TFundo f = m_area->fundo();
    if (!f.Imagem.load(arq)) return;
    f.Caminho = arq;
    m_area->setFundo(f);
}
