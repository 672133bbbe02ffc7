#pragma once
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

// The main window's wallpaper settings (registry key FUNDODETELA).
struct TConfigFundoTela {
    bool Ativo = true;
    QString Modo = QStringLiteral("wpCenter");   // wpTile, wpStretch, wpCenter, wpTopLeft, ...
    QString Caminho;                             // the chosen picture; empty: the program's own
    static TConfigFundoTela Le();
    void Grava() const;
};

// The placement names, in the order the wallpaper dialog lists them.
const QStringList &ModosFundo();

// Top-left corner of a picture of size imagem placed by modo in an area of
// size area (wpTile and wpStretch cover the whole area from the origin).
QPoint PosicaoFundo(const QString &modo, const QSize &area, const QSize &imagem);
