// Start-up steps of the connection module that other modules carry out:
// the dictionary, the version record, the schema check and restructuring,
// the search object and the key generator, the backup restore. Each body is
// empty until its module fills it; the start-up already calls them in order.
#include "dmtemplateconexao.h"

void TdmTemplateConexao::ConstroiDicionario() {}

bool TdmTemplateConexao::VerificarAlteracaoVersao(int) { return false; }

void TdmTemplateConexao::AtualizaVersaoRelease(bool) {}

bool TdmTemplateConexao::VerificaEstrutura() { return true; }

void TdmTemplateConexao::AtualizaBase() {}

void TdmTemplateConexao::CriaProcurarEChave() {}

void TdmTemplateConexao::LiberaEtapas() {}

// Nothing restored until the backup module exists.
bool TdmTemplateConexao::RestauraBackup() { return true; }
