#include "dmgerarel.h"
#include "menurel.h"
#include "shell/acoesprincipal.h"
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
    // The groups' rights list the stored reports of the main menu.
    RegistraAcoesRelatorio([] {
        QList<TAcaoPrincipal> r;
        QList<TNoMenuRel> nos = MontaMenuRelatorios(QString());
        while (!nos.isEmpty()) {
            const TNoMenuRel n = nos.takeFirst();
            if (n.Pasta) {
                nos << n.Filhos;
                continue;
            }
            TAcaoPrincipal a;
            a.Nome = NomeAcaoRelatorio(n.ItemId);
            a.Caption = n.Nome;
            a.Tag = 1;
            r << a;
        }
        return r;
    });
}

TdmGeraRel::~TdmGeraRel() {
    sdbRelatorio.Close();
    RegistraAcoesRelatorio(nullptr);
    if (dmGeraRel == this) dmGeraRel = nullptr;
}
