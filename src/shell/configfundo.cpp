/*
 * Loads and saves the main window's wallpaper settings under one registry key, lists the placement
 * names and computes where a picture sits in an area. Le and Grava use the same three value names,
 * so what Grava writes is what Le reads back. When a value is missing, Le falls back to active,
 * centred and an empty path.
 */
#include "configfundo.h"
#include "foundation/support/settings.h"

namespace {
const QString kChave = QStringLiteral("FUNDODETELA");
}

TConfigFundoTela TConfigFundoTela::Le() {
    TRegistroWin r;
    TConfigFundoTela c;
    // Each read falls back to the same value the struct's member initialiser gives, so a machine
    // that has never saved looks like a default-built TConfigFundoTela.
    c.Ativo = r.BuscaRegistro(kChave, QStringLiteral("ATIVO"), true);
    c.Modo = r.BuscaRegistro(kChave, QStringLiteral("MODE40"), "wpCenter");
    c.Caminho = r.BuscaRegistro(kChave, QStringLiteral("CAMINHOIMAGEM"), "");
    return c;
}

void TConfigFundoTela::Grava() const {
    TRegistroWin r;
    r.GravaRegistro(kChave, QStringLiteral("ATIVO"), Ativo);
    r.GravaRegistro(kChave, QStringLiteral("MODE40"), Modo);
    r.GravaRegistro(kChave, QStringLiteral("CAMINHOIMAGEM"), Caminho);
}

const QStringList &ModosFundo() {
    static const QStringList m = {"wpTile", "wpCenter", "wpTopLeft", "wpStretch", "wpTopRight", "wpBottomLeft",
                                  "wpBottomRight", "wpTop", "wpLeft", "wpBottom", "wpRight"};
    return m;
}

// The mode name is read in parts. The position starts centred, a "Left" or "Right" part fixes x,
// and a "wpTop" or "wpBottom" prefix fixes y. For an 800x600 area and a 200x100 picture,
// wpBottomRight starts at (300,250), and then x becomes 600 and y becomes 500. wpTop stays at x
// 300 with y 0. An unknown name stays centred, and a picture larger than the area gets negative
// offsets.
QPoint PosicaoFundo(const QString &m, const QSize &area, const QSize &img) {
    if (m == QLatin1String("wpTile") || m == QLatin1String("wpStretch")) return {0, 0};
    int x = (area.width() - img.width()) / 2, y = (area.height() - img.height()) / 2;
    if (m.contains(QLatin1String("Left"))) x = 0;
    if (m.contains(QLatin1String("Right"))) x = area.width() - img.width();
    if (m.startsWith(QLatin1String("wpTop"))) y = 0;
    if (m.startsWith(QLatin1String("wpBottom"))) y = area.height() - img.height();
    return {x, y};
}
