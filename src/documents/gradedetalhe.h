#pragma once
#include "foundation/templatebd.h"
#include <functional>

// The data-access object's save after the screen was copied (enviar), and its
// delete; false when refused or failed (the data-access object showed why).
bool GravaRegistro(TTemplateBD &bd, const std::function<void()> &enviar);
bool ExcluiRegistro(TTemplateBD &bd);
