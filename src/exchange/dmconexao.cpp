#include "dmconexao.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/globais.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/sinalencerramento.h"
#include <QCoreApplication>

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
        // Connected: SIGTERM/SIGINT now end the program through its event
        // loop rather than shutting the database client down under it.
        InstalaEncerramentoPorSinal([] { QCoreApplication::exit(0); });
        ClonaConexao(sdbConexao, sdbConexaux);
        ClonaConexao(sdbConexao, sdbBoleto);
        // A transmission connection that fails to open is shown and logged;
        // the program goes on without it.
        try {
            sdbBoleto.Open();
        } catch (const std::exception &e) {
            ApplicationEvents1Exception(e);
        }
    }
    // The exchange reads the same dictionary the start-up built (with the meta-table extension).
    if (FDicionario) Troca.Dicionario = FDicionario.get();
    return ok;
}

void TdmConexao::Adiciona_Estruturas_Comparar(const QString &tabelaServidor, const QString &tabelaLocal,
                                              const QString &campoServidor, const QString &campoLocal) {
    EstruturasComparar.append({tabelaServidor, tabelaLocal, campoServidor, campoLocal});
}
