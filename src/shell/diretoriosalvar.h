#pragma once
#include <QString>

// The folder chosen in the save-folder dialog: a folder as shown, without a
// trailing separator; the root of a volume stays the root ("/").
QString DiretorioEscolhido(const QString &pasta);
