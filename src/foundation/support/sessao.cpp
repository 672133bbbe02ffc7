/*
 * Keeps the program-wide session, made on first use, and derives the default settings-file name.
 */
#include "sessao.h"

TSessao &SessaoPrograma() {
    static TSessao s;
    return s;
}

QString TSessao::ArquivoConfig() const {
    return ArquivoConfigUsuario.isEmpty() ? QStringLiteral("CONFIGPR_%1_%2").arg(NumeroModulo).arg(CodUsuario)
                                          : ArquivoConfigUsuario;
}
