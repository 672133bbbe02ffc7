// Start-up steps of the connection module that other modules carry out:
// the dictionary, the version record, the schema check and restructuring,
// the search object and the key generator, the backup restore. Each body is
// empty until its module fills it; the start-up already calls them in order.
#include "dmtemplateconexao.h"
#include "dadosobj.h"
#include "rotinasbd.h"
#include "rotinasprograma.h"

// The built-in tables first, so the dictionary is in place even when the
// meta-table extension fails (the start-up then ends with the error).
void TdmTemplateConexao::ConstroiDicionario() {
    FDicionario = std::make_unique<TDicionarioBase>();
    SetDicionarioPadrao(FDicionario.get());
    RegistraDicionarioRotinas(FDicionario.get());
    if (TabelaCriadaBanco(&sdbConexao, QStringLiteral("VULTABELAS")))
        FDicionario->AtualizaDicionarioBase(QString(), &sdbConexao);
}

bool TdmTemplateConexao::VerificarAlteracaoVersao(int) { return false; }

void TdmTemplateConexao::AtualizaVersaoRelease(bool) {}

bool TdmTemplateConexao::VerificaEstrutura() { return true; }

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
