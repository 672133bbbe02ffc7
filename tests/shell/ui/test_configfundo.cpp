/*
 * Checks where the background picture sits in an area for each placement mode, and that the
 * settings dialog opened on an area keeps its stored mode when the picture is switched on.
 */
#include "shell/configfundo.h"
#include "shell/ui/fundotela.h"
#include "shell/ui/principalwindow.h"
#include <QCheckBox>
#include <gtest/gtest.h>

TEST(ConfigFundo, PictureSitsWhereItsModePlacesIt) {
    const QSize area(800, 600), img(200, 100);
    // Worked from the sizes, wpCenter gives ((800-200)/2, (600-100)/2) = (300, 250). Tile and
    // stretch start at the corner.
    const struct { const char *modo; QPoint esperado; } casos[] = {
        {"wpCenter", {300, 250}},      {"wpTopLeft", {0, 0}},        {"wpTopRight", {600, 0}},
        {"wpBottomLeft", {0, 500}},    {"wpBottomRight", {600, 500}}, {"wpTop", {300, 0}},
        {"wpBottom", {300, 500}},      {"wpLeft", {0, 250}},          {"wpRight", {600, 250}},
        {"wpTile", {0, 0}},            {"wpStretch", {0, 0}},
    };
    for (const auto &c : casos) EXPECT_EQ(PosicaoFundo(c.modo, area, img), c.esperado) << c.modo;
    // A picture larger than the area is centred across it, overflowing both sides.
    EXPECT_EQ(PosicaoFundo("wpCenter", QSize(100, 100), QSize(300, 200)), QPoint(-100, -50));
}

TEST(ConfigFundo, DialogOpensOnTheCurrentPlacementSoSwitchingOnKeepsIt) {
    TMdiFundo area;
    TMdiFundo::TFundo f;
    f.Ativo = false;
    f.Modo = QStringLiteral("wpRight");
    area.setFundo(f);
    TfrmConfigFundoTela dlg(&area);
    // Ticking the box changes the area's background straight away, with no accept of the dialog.
    dlg.findChild<QCheckBox *>()->setChecked(true);
    EXPECT_TRUE(area.fundo().Ativo);
    EXPECT_EQ(area.fundo().Modo, "wpRight");
}
