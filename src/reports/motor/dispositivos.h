#pragma once
#include "exibicao.h"
#include "paginador.h"
#include <QFont>
#include <QString>
#include <QStringList>

class QPainter;

// The file devices. Each writes what the display list holds and throws
// ERelatorio (Portuguese message) when the file cannot be written; a
// progress callback answering false stops it (ETarefaCancelada). A file
// is put in place only when complete, so a failed or cancelled run leaves
// the older one untouched; a run without pages writes nothing.
enum class TTipoExportacao { HTML = 0, PDF = 1, JPG = 2, XLSX = 3, RTF = 4, TXT = 5 };

// ".HTML", ".PDF", ".JPG", ".XLSX", ".RTF", ".TXT".
QString ExtensaoExportacao(TTipoExportacao tipo);

// The picture of page n (from 1) of a graphic run: IMG0001.JPG to
// IMG0009.JPG, IMG0010.JPG to IMG0099.JPG, then IMG00100.JPG... (the
// "IMG00" prefix before two and more digits).
QString NomePaginaImagem(int pagina);

void GravaPDF(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso = {});
// One picture per page in the folder, named by NomePaginaImagem; gives the
// files written.
QStringList GravaJPG(const TDocumentoExibicao &doc, const QString &pasta, int dpi = 150,
                     const TProgresso &progresso = {});
void GravaHTML(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso = {});
void GravaRTF(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso = {});
void GravaXLSX(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso = {});
void GravaTXT(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso = {});
// The device of the type: a file for every type but JPG, whose argument
// is the folder of the pictures. Gives the files written.
QStringList Exporta(const TDocumentoExibicao &doc, TTipoExportacao tipo, const QString &destino,
                    const TProgresso &progresso = {});

// Draws one page on a painter whose device has pxPorMm pixels per mm (the
// printer, the preview, the PDF and the pictures all draw through here).
void DesenhaPagina(QPainter &p, const TPaginaExibicao &pagina, double pxPorMm);
// The Qt font of a report font at a size given in hundredths of a mm per
// pixel (the layout's unit): Liberation for Arial, Courier New and Times.
QFont FonteQt(const TFonte &fonte);
