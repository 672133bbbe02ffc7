#include "dmgerarel.h"
#include "foundation/support/apppaths.h"
#include "foundation/db/rotinasbd.h"

TdmGeraRel *dmGeraRel = nullptr;

TdmGeraRel::TdmGeraRel(QObject *parent)
    : QObject(parent), ArquivoConfigGR(AppPaths::file(QStringLiteral("CONFIGGR.INI"))) {
    dmGeraRel = this;
    if (TConexao *principal = GetDatabase()) ClonaConexao(*principal, sdbRelatorio);
}

TdmGeraRel::~TdmGeraRel() {
    sdbRelatorio.Close();
    if (dmGeraRel == this) dmGeraRel = nullptr;
}
