/*
 * Checks the top-left point where PosicaoFundo places a background picture inside an area for each
 * placement mode.
 */
#include "shell/configfundo.h"
#include <gtest/gtest.h>

TEST(ConfigFundo, PictureSitsWhereItsModePlacesIt) {
    const QSize area(800, 600), img(200, 100);
    // With an 800x600 area and a 200x100 picture, centring gives (800-200)/2=300 and
    // (600-100)/2=250; tiled and stretched pictures start at the origin.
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
