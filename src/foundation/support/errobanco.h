#pragma once
#include "excecao.h"
#include <QString>

// The database engines speak English. The common connection failures are
// said with a Portuguese line alone: database in use by another copy, file
// or database missing, access denied, wrong user or password, server
// unreachable. Other texts come back unchanged.
QString TraduzErroBanco(const QString &textoMotor);

// Only the Portuguese line; empty when the text is none of the common failures.
QString LinhaErroBanco(const QString &textoMotor);

// The error of an engine's text: its Portuguese line, with the engine's own
// text kept beside it for the error log; an unknown text as it is.
EDatabaseError ErroBancoTraduzido(const QString &textoMotor, int codigo = 0);

// The lines themselves.
namespace ErroBanco {
extern const char *const EmUso;
extern const char *const SemBase;
extern const char *const SemBaseServidor;   // a server engine: the name, not a file
extern const char *const SemAcesso;
extern const char *const Senha;
extern const char *const SemServidor;
} // namespace ErroBanco
