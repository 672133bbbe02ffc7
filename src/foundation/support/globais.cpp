/*
 * Defines the process-wide values declared in globais.h and gives each TTipoAcao its enumerator's
 * name.
 */
#include "globais.h"

QMutex SecaoLogExcecao;
const unsigned char TipoModulo = 0;
const bool UsaModuloNovo = false;
const QString EmailRelatorio;
const QString MascaraCampoFiltro;
const TEntidade EntidadeAtual;
const bool LogSemLimite = false;
const bool LogDesativado = false;

QString TipoAcaoNome(TTipoAcao t) {
    static const char *const names[] = {"ta_Inserindo", "ta_Alterando", "ta_Consultando", "ta_Excluindo",
                                        "ta_Done", "ta_Cancelando", "ta_ExclusaoDetalhe"};
    const int i = int(t);
    // Any value outside 0..6 gives an empty string, and the names follow the enum's order, so a
    // new enumerator needs its name added here.
    return (i >= 0 && i < 7) ? QString::fromLatin1(names[i]) : QString();
}
