#include "dmgerarel.h"
// before rotinasbd.h: the exchange names a column kind as rotinasbd names a function
#include "exchange/dmconexao.h"
#include "foundation/support/apppaths.h"
#include "foundation/db/rotinasbd.h"
#include "dicionariorel.h"

TdmGeraRel *dmGeraRel = nullptr;

TdmGeraRel::TdmGeraRel(QObject *parent)
    : QObject(parent), ArquivoConfigGR(AppPaths::file(QStringLiteral("CONFIGGR.INI"))) {
    dmGeraRel = this;
    if (TConexao *principal = GetDatabase()) ClonaConexao(*principal, sdbRelatorio);
    // The designer's dictionary follows the schema: rebuilt only in a run
    // that compared the schema with the data dictionary.
    if (dmConexao && dmConexao->FVersaoAlterada && dmConexao->FDicionario && GetDatabase())
        AtualizaDicionarioRelatorio(*dmConexao->FDicionario);
}

TdmGeraRel::~TdmGeraRel() {
    sdbRelatorio.Close();
    if (dmGeraRel == this) dmGeraRel = nullptr;
}
