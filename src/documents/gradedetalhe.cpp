/*
 * Wraps the data-access object's save and delete so that an EAbort raised while copying the
 * screen, or by the object itself, turns into false; any other exception passes through.
 */
#include "gradedetalhe.h"
#include "foundation/excecao.h"

bool GravaRegistro(TTemplateBD &bd, const std::function<void()> &enviar) {
    try {
        enviar();
        return bd.Gravar();
    } catch (const EAbort &) {
        return false;
    }
}

bool ExcluiRegistro(TTemplateBD &bd) {
    try {
        return bd.Excluir();
    } catch (const EAbort &) {
        return false;
    }
}
