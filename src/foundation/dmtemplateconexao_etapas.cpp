// Start-up steps of the connection module that other modules carry out:
// the dictionary, the version record, the schema check and restructuring,
// the search object and the key generator, the backup restore. Each body is
// empty until its module fills it; the start-up already calls them in order.
#include "dmtemplateconexao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/db/rotinasbd.h"
#include "rotinasprograma.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/records/templatebd.h"
#include "foundation/schema/versao.h"
#include "backupdados.h"


// The built-in tables first, so the dictionary is in place even when the
// meta-table extension fails (the start-up then ends with the error).
void TdmTemplateConexao::ConstroiDicionario() {
    FDicionario = std::make_unique<TDicionarioBase>();
    SetDicionarioPadrao(FDicionario.get());
    RegistraDicionarioRotinas(FDicionario.get());
    if (TabelaCriadaBanco(&sdbConexao, QStringLiteral("VULTABELAS")))
        FDicionario->AtualizaDicionarioBase(QString(), &sdbConexao);
}

// After a cancelled or failed restructuring the check writes no first row.
bool TdmTemplateConexao::VerificarAlteracaoVersao(int modo) {
    return TVersaoRelease(&sdbConexao).VerificarAlteracaoVersao(modo, m_gravaPrimeiraVersao);
}

void TdmTemplateConexao::AtualizaVersaoRelease(bool porExecutavel) {
    TVersaoRelease(&sdbConexao).AtualizaVersaoRelease(porExecutavel);
}

bool TdmTemplateConexao::VerificaEstrutura() {
    TReestruturaBase r;
    r.FCamposAdicionais = FConfigBD && FConfigBD->FCamposAdicionais;
    r.FPreencheTabelasCriadas = true;
    return r.Execute(&sdbConexao, FDicionario.get(), false, int(sdbConexao.ServerType));
}

void TdmTemplateConexao::AtualizaBase() {}

void TdmTemplateConexao::CriaProcurarEChave() {
    // Without a dictionary (cancelled or failed connection) it makes no keys.
    FProximaChave = std::make_unique<TProximaChave>(FDicionario.get());
    FProcurarBD = std::make_unique<TProcurarBD>(FDicionario.get(), &sdbConexao);
    TTemplateBD::SetRegistroErro(
        [this](const Exception *e, const QString &mensagem) { GravaLogErroSistema(e, mensagem); });
}

void TdmTemplateConexao::LiberaEtapas() {
    // The dictionary goes last: the objects above read it.
    TTemplateBD::SetRegistroErro(nullptr);
    FProcurarBD.reset();
    FProximaChave.reset();
    if (FDicionario && DicionarioPadrao() == FDicionario.get()) {
        SetDicionarioPadrao(nullptr);
        RegistraDicionarioRotinas(nullptr);
    }
    FDicionario.reset();
}

// The dump chosen in the connection dialog; cancelling the file choice counts as a failure.
TdmTemplateConexao::TRestauracao TdmTemplateConexao::RestauraBackup() {
    return RestauraBackupPostgres(&sdbConexao) > 0 ? TRestauracao::Restaurado : TRestauracao::Falhou;
}
