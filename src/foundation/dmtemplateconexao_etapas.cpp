// Start-up steps of the connection module that other modules carry out:
// the dictionary, the version record, the schema check and restructuring,
// the search object and the key generator, the backup restore. Each body is
// empty until its module fills it; the start-up already calls them in order.
#include "dmtemplateconexao.h"
#include "dadosobj.h"
#include "rotinasbd.h"
#include "rotinasprograma.h"
#include "excecao.h"
#include "reestrutura.h"
#include "versao.h"

// A cancelled or failed restructuring at this start records no version row.
static bool g_reestruturaFalhou = false;

// The built-in tables first, so the dictionary is in place even when the
// meta-table extension fails (the start-up then ends with the error).
void TdmTemplateConexao::ConstroiDicionario() {
    FDicionario = std::make_unique<TDicionarioBase>();
    SetDicionarioPadrao(FDicionario.get());
    RegistraDicionarioRotinas(FDicionario.get());
    if (TabelaCriadaBanco(&sdbConexao, QStringLiteral("VULTABELAS")))
        FDicionario->AtualizaDicionarioBase(QString(), &sdbConexao);
}

bool TdmTemplateConexao::VerificarAlteracaoVersao(int modo) {
    TVersaoRelease v(&sdbConexao);
    try {
        return v.VerificarAlteracaoVersao(modo, !g_reestruturaFalhou);
    } catch (const Exception &) {
        // A version table the failed restructuring never created.
        if (!g_reestruturaFalhou) throw;
        return false;
    }
}

void TdmTemplateConexao::AtualizaVersaoRelease(bool porExecutavel) {
    TVersaoRelease(&sdbConexao).AtualizaVersaoRelease(porExecutavel);
}

bool TdmTemplateConexao::VerificaEstrutura() {
    TReestruturaBase r;
    r.FCamposAdicionais = FConfigBD && FConfigBD->FCamposAdicionais;
    const bool ok = r.Execute(&sdbConexao, FDicionario.get(), false, int(sdbConexao.ServerType));
    g_reestruturaFalhou = !ok;
    return ok;
}

void TdmTemplateConexao::AtualizaBase() {}

void TdmTemplateConexao::CriaProcurarEChave() {}

void TdmTemplateConexao::LiberaEtapas() {
    // The dictionary goes last: the objects above read it.
    if (FDicionario && DicionarioPadrao() == FDicionario.get()) {
        SetDicionarioPadrao(nullptr);
        RegistraDicionarioRotinas(nullptr);
    }
    FDicionario.reset();
}

// Nothing restored until the backup module exists.
bool TdmTemplateConexao::RestauraBackup() { return true; }
