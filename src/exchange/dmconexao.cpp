#include "dmconexao.h"
#include "foundation/apppaths.h"
#include "foundation/globais.h"
#include "foundation/rotinasbd.h"

TdmConexao *dmConexao = nullptr;

TdmConexao::TdmConexao(const QStringList &args, QObject *parent) : TdmTemplateConexao(args, parent) {
    dmConexao = this;
}

TdmConexao::~TdmConexao() {
    sdbBoleto.Close();
    FRetornoServidor.clear();
    if (dmConexao == this) dmConexao = nullptr;
}

bool TdmConexao::DataModuleCreate() {
    HelpFile = AppPaths::file(QStringLiteral("VARDOMENSAL.HLP"));
    const bool ok = TdmTemplateConexao::DataModuleCreate();
    if (FRecusado) return false;
    FRetornoServidor.clear();
    if (FConectado) {
        ClonaConexao(sdbConexao, sdbConexaux);
        ClonaConexao(sdbConexao, sdbBoleto);
        sdbBoleto.Open();
    }
    ProximoNumRecibo = 0;
    // The exchange reads the same dictionary the start-up built (with the meta-table extension).
    if (FDicionario) Troca.Dicionario = FDicionario.get();
    return ok;
}
