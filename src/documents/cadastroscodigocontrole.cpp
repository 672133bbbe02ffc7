/*
 * Defines how each of the code registers behaves, and the controller that adds that behaviour to
 * the generic editing cycle of TTemplateCadastro and its TTemplateBD. A window finds its
 * definition by class name with RegistroCodigo, then builds a TCadastroCodigoControle over its
 * template. The window calls SairChave when the key edit is left, VerificaCampos and then
 * EnviaRegistro on save, and AntesDeExcluir before a delete, followed by LegendaAposExcluir.
 * Per-table differences (key fixes, trimming, link checks) are chosen by Def.tabela inside these
 * methods rather than by subclasses.
 */
#include "cadastroscodigocontrole.h"
#include "cadastroscodigoregras.h"
#include "cadastrounicoregras.h"
#include "foundation/support/excecao.h"
#include "foundation/records/procurarbd.h"
#include "shell/templatecadastro.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"

// Built once on first call, so RegistroCodigo can hand out pointers that stay valid for the whole
// run. Example, the UF entry: text key UF_SIGLA, caption showing UF_NOME, and an empty Sigla or
// Nome raising the yellow-fields message.
const QList<TDefRegistroCodigo> &RegistrosCodigo() {
    using D = TDefRegistroCodigo;
    static const QList<D> r = {
        {"TfrmCadCidade", "Cadastro de Cidades", "CIDADE", "CID_CODIGO", true, "CID_DESCRICAO",
         "|::.. Cadastro de Cidades", D::Nenhuma, {}},
        {"TfrmCadUF", "Cadastro de Estados", "UF", "UF_SIGLA", false, "UF_NOME", "|::.. Cadastro de Estados",
         D::CamposAmarelos, {{"Sigla", "UF_SIGLA"}, {"Nome Estado", "UF_NOME"}}},
        {"TfrmCadCNAE", "Código Item da Lista", "CNAE", "CNE_CODIGO", false, "", "Código Item da Lista", D::PorCampo,
         {{"Código", "CNE_CODIGO"}, {"Descrição", "CNE_DESCRICAO"}, {"Alíquota", "CNE_ALIQUOTA"}}},
        {"TfrmCadCodigoPrestacaoServico", "CFPS - Código Fiscal de Prestação de Serviço", "CODFISCALSERVICOS",
         "FPS_CODIGO", true, "", "CFPS - Código Fiscal de Prestação de Serviço", D::PorCampo,
         {{"Código", "FPS_CODIGO"}, {"Descrição", "FPS_DESCRICAO"}}},
        {"TfrmCadSituacaoTributaria", "CST - Código Situação Tributária", "SITUACAOTRIB", "CST_CODIGO", true,
         "CST_DESCRICAO", "CST - Código Situação Tributária", D::PorCampo,
         {{"Código", "CST_CODIGO"}, {"Descrição", "CST_DESCRICAO"}}},
        {"TfrmPlanoConta", "Plano de Conta do Banco", "PLANOCTABC", "PBC_CONTA", false, "", "Plano de Conta do Banco",
         D::PorCampo, {{"Código", "PBC_CONTA"}, {"Código Reduzido", "PBC_CODREDUZIDO"}, {"Descrição Banco", "PBC_DESCRICAOBC"}}},
        {"TfrmCadContador", "Cadastro de contador", "CONTADOR", "CTD_CODIGO", true, "", "Cadastro de contador",
         D::PorCampoInformacao,
         {{"Nome", "CTD_NOME"}, {"CRC", "CTD_CODIGOCRC"}, {"CNPJ", "CTD_CNPJCPF"}, {"Logradouro", "CTD_LOGRADOURO"},
          {"Bairro", "CTD_BAIRRO"}, {"Cidade", "CTD_CIDADE"}, {"UF", "CTD_UF"}, {"Telefone", "CTD_TELEFONE"}}},
    };
    return r;
}

// Linear search returning the first entry with that window class, or null for an unknown class.
const TDefRegistroCodigo *RegistroCodigo(const QString &classe) {
    for (const auto &d : RegistrosCodigo())
        if (d.classe == classe) return &d;
    return nullptr;
}

// Def and m_bd are references: def and the template's BD() object must exist and outlive this
// controller.
TCadastroCodigoControle::TCadastroCodigoControle(TTemplateCadastro &ctl, const TDefRegistroCodigo &def)
    : Def(def), m_ctl(ctl), m_bd(*ctl.BD()) {}

QString TCadastroCodigoControle::Legenda(const TDadosObj *registro) const {
    // Example: a city whose CID_DESCRICAO is "  Vila Nova " gives "|::.. Cadastro de Cidades ----
    // [Vila Nova]". A register without a caption column, or a null record, gets only the prefix.
    if (registro && !Def.colunaLegenda.isEmpty())
        return Def.prefixoLegenda + " ---- [" + registro->GetValueCampo(Def.colunaLegenda).toString().trimmed() + "]";
    return Def.prefixoLegenda;
}

TCadastroCodigoControle::TSaidaChave TCadastroCodigoControle::SairChave(QString &texto) {
    const TTipoAcao t = m_ctl.FTipoAcao();
    // Empty text, or any state other than inserting or editing, leaves the screen untouched.
    if (texto.isEmpty() || (t != ta_Inserindo && t != ta_Alterando)) return TSaidaChave::Nada;
    if (Def.chaveInteira) {
        // For example "007" becomes "7". On failure texto is left as typed and no search is made.
        const auto n = NormalizaCodigoInteiro(texto);
        if (!n) {
            prompt().warning(MsgCodigoSoNumeros);
            return TSaidaChave::Invalida;
        }
        texto = *n;
    }
    // Achou when a stored record of that key was found and shown; Novo when none exists and a new
    // record starts with it.
    return m_ctl.ExitBuscaDadosCampoCodigo(texto) ? TSaidaChave::Achou : TSaidaChave::Novo;
}

bool TCadastroCodigoControle::VerificaCampos(const std::function<QString(const QString &)> &texto,
                                             QString *coluna) const {
    // The pairs keep Def.obrigatorios' order, so the first empty field in that order is the one
    // reported.
    QList<QPair<QString, QString>> campos;
    for (const auto &c : Def.obrigatorios) campos.append({c.first, texto(c.second)});
    const auto f = PrimeiroCampoVazio(campos);
    if (!f) return true;
    // The check mode only chooses how the complaint is shown; Nenhuma accepts the record even with
    // an empty field.
    switch (Def.checagem) {
    case TDefRegistroCodigo::Nenhuma: return true;
    case TDefRegistroCodigo::CamposAmarelos: prompt().information(msgCod::CamposAmarelos); break;
    case TDefRegistroCodigo::PorCampo: prompt().warning(f->second); break;
    case TDefRegistroCodigo::PorCampoInformacao: prompt().information(f->second); break;
    }
    // campos was built index for index from Def.obrigatorios, so f->first also picks the column of
    // the empty field.
    if (coluna) *coluna = Def.obrigatorios.at(f->first).second;
    return false;
}

void TCadastroCodigoControle::EnviaRegistro(const std::function<void()> &copiaTela) {
    const bool inserindo = m_ctl.FTipoAcao() == ta_Inserindo;
    QVariant chave;   // an edited record keeps its key: the update finds its row by it
    // An out-of-range index leaves chave null.
    if (!inserindo && m_ctl.FIndexDado() >= 0 && m_ctl.FIndexDado() < m_bd.FLista.Count())
        chave = m_bd.Mestre(m_ctl.FIndexDado())->GetValueCampo(Def.chave);
    // The key was read first because copying the screen would put the edit box's text in its
    // place.
    copiaTela();
    // o is the record that copiaTela has just filled, the one at the list's current index.
    TDadosObj *o = m_bd.Mestre(m_bd.FIndex);
    auto texto = [o](const char *c) { return o->GetValueCampo(QLatin1String(c)).toString(); };
    // Only one of these applies. An edit restores the kept key. An insert fixes the accountant's
    // key at 1, stores a state's abbreviation trimmed and upper-cased ("  pr " becomes "PR"), or
    // stores an account trimmed.
    if (!inserindo) o->SetValueCampo(Def.chave, chave);
    else if (Def.tabela == "CONTADOR") o->SetValueCampo(Def.chave, 1);
    else if (Def.tabela == "UF") o->SetValueCampo("UF_SIGLA", texto("UF_SIGLA").trimmed().toUpper());
    else if (Def.tabela == "PLANOCTABC") o->SetValueCampo("PBC_CONTA", texto("PBC_CONTA").trimmed());
    // Unlike the chain above, these fixes run on both insert and edit.
    if (Def.tabela == "CIDADE") o->SetValueCampo("UF_SIGLA", texto("UF_SIGLA").trimmed().toUpper());
    if (Def.tabela == "PLANOCTABC") o->SetValueCampo("PBC_CODREDUZIDO", texto("PBC_CODREDUZIDO").trimmed());
    if (Def.tabela == "CONTADOR") {
        // Only non-null values are trimmed, so an empty column stays null instead of becoming an
        // empty string.
        for (const auto &c : Def.obrigatorios)
            if (!o->GetValueCampo(c.second).isNull()) o->SetValueCampo(c.second, o->GetValueCampo(c.second).toString().trimmed());
        // "12-A" is stored as "12", and text without digits such as "s/n" is stored as "0".
        o->SetValueCampo("CTD_NUMERO", NumeroEndereco(texto("CTD_NUMERO")));
    }
}

bool TCadastroCodigoControle::AntesDeExcluir(const QString &chave) const {
    // Only cities and states are checked for links; every other register may always be deleted.
    if (Def.tabela != "CIDADE" && Def.tabela != "UF") return true;
    // A blank key, or any state but viewing a record, refuses the delete without a message.
    if (chave.trimmed().isEmpty() || m_ctl.FTipoAcao() != ta_Consultando) return false;
    // A city is checked by its integer code, as VerificaCodigo gives it from the key text; a state
    // is checked by its abbreviation.
    const auto vinculo = Def.tabela == "CIDADE" ? VerificaExclusaoCidade(m_ctl.VerificaCodigo(chave), m_bd.Database())
                                                : VerificaExclusaoUF(chave, m_bd.Database());
    if (!vinculo) return true;
    prompt().information(*vinculo);
    return false;
}

std::optional<QString> TCadastroCodigoControle::LegendaAposExcluir() const {
    // The caption without a record is returned when the action is done, when the register shows no
    // record in its caption, or for situation codes. Otherwise null keeps the current caption.
    if (m_ctl.FTipoAcao() == ta_Done || Def.colunaLegenda.isEmpty() || Def.tabela == "SITUACAOTRIB")
        return Legenda(nullptr);
    return std::nullopt;
}

void TCadastroCodigoControle::CarregaUnico() {
    // The list is cleared first, so a failed query leaves it empty and the action state unchanged.
    m_bd.FLista.Clear();
    // An empty filter reads the whole table; the accountant's register keeps a single row there.
    if (!m_bd.Consultar(QString(), QVariant())) return;
    m_ctl.BuscarRegistros(m_bd.FIndex);
    m_ctl.SetFTipoAcao(ta_Consultando);
}

QString TCadastroCodigoControle::PerguntaCnpjCpf(bool juridica, const QString &numero, TConexao *db) {
    // Only the digits are checked, so punctuation in "12.345.678/0001-95" does not matter. No
    // digits, or the miscellaneous-clients number, means no question.
    const QString n = SoNumero(numero);
    if (n.isEmpty() || EhClienteDiverso(n, db)) return {};
    return VerificaDocumento(juridica ? TTipoPessoa::Juridica : TTipoPessoa::Fisica, n);
}

QString TCadastroCodigoControle::NumeroEndereco(const QString &texto) {
    const QString n = SoNumero(texto);
    return n.isEmpty() ? QStringLiteral("0") : n;
}

std::optional<QString> TCadastroCodigoControle::NomeUF(TProcurarBD &procura, const QString &sigla) {
    // The lookup is exact on UF_SIGLA after trimming and upper-casing. Null when the text is blank
    // or no state matches.
    const QString s = sigla.trimmed().toUpper();
    if (s.isEmpty() || !procura.ExecutarProcura(QStringLiteral("UF"), QStringLiteral("UF_SIGLA"), s, QString(), QString()))
        return std::nullopt;
    return procura.QyProcura.AsString(QStringLiteral("UF_NOME"));
}
