#pragma once
#include "definicao.h"
#include <QDateTime>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVector>

// What a run produced, page by page, in millimetres from the sheet's
// top-left corner. Every device draws or writes from this one list.
enum class TTipoItem { Texto, Linha, Retangulo, Imagem, Barras };

struct TItemExibicao {
    TTipoItem Tipo = TTipoItem::Texto;
    QString Nome;                 // the element that made it
    QRectF Area;
    // Texto: one line of text as shown, and the typed value behind it (the
    // field's number or date; the text itself for labels and memos).
    QString Texto;
    QVariant Valor;
    // The whole text when the page shows it cut or marked to fit its
    // element; the data files (spreadsheet, HTML, RTF, text) carry it whole.
    QString TextoInteiro;
    const QString &TextoDados() const { return TextoInteiro.isEmpty() ? Texto : TextoInteiro; }
    QString Formato;              // the element's mask (spreadsheets keep numbers typed with it)
    TFonte Fonte;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    // Linha: from P1 to P2. Retangulo: Area with Forma. Barras: filled bars.
    QLineF Linha;
    TTipoForma Forma = TTipoForma::Retangulo;
    double Espessura = 0.2;
    QColor Cor = Qt::black;
    QColor CorFundo;
    QImage Imagem;
    QVector<QRectF> Barras;
};

struct TPaginaExibicao {
    int Numero = 0;               // from 1
    double Largura = 0, Altura = 0;
    QVector<TItemExibicao> Itens; // in the order they were laid out (top to bottom per band)
};

struct TDocumentoExibicao {
    QString Nome;                 // the report's name (document name of printers, file titles)
    TConfigPagina Pagina;
    QDateTime Gerado;
    QVector<TPaginaExibicao> Paginas;

    int PageCount() const { return int(Paginas.size()); }
    // Every text of the run in order, page after page (tests, text devices).
    QStringList Textos() const;
    // The texts of one page.
    QStringList Textos(int pagina) const;
};
