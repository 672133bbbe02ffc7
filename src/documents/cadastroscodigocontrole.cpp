#include "cadastroscodigocontrole.h"
#include "cadastroscodigoregras.h"
#include "gradedetalhe.h"
#include "foundation/prompt.h"
#include "foundation/rotinas.h"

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

const TDefRegistroCodigo *RegistroCodigo(const QString &classe) {
    for (const auto &d : RegistrosCodigo())
        if (d.classe == classe) return &d;
    return nullptr;
}

TCadastroCodigoControle::TCadastroCodigoControle(TTemplateBD &bd, const TDefRegistroCodigo &def)
    : Def(def), legenda(def.legenda), m_bd(bd) {}

void TCadastroCodigoControle::mostraLegenda(bool comRegistro) {
    if (comRegistro && !Def.colunaLegenda.isEmpty())
        legenda = Def.prefixoLegenda + " ---- [" + valores.value(Def.colunaLegenda).toString() + "]";
    else
        legenda = Def.prefixoLegenda;
}

void TCadastroCodigoControle::LimpaTela() {
    chave.clear();
    valores.clear();
}

void TCadastroCodigoControle::Novo(int novaChave) {
    LimpaTela();
    FTipoAcao = ta_Inserindo;
    FIndexDado = -1;
    FNovaChave = novaChave;
    if (Def.chaveInteira && Def.tabela != "UF") chave = QString::number(novaChave);
    mostraLegenda(false);
}

void TCadastroCodigoControle::BuscarRegistros(int index) {
    FIndexDado = index;
    if (index < 0) return;
    const TDadosObj *o = m_bd.Mestre(index);
    valores.clear();
    for (const TColunaDados &c : o->Colunas()) valores.insert(c.Nome, o->GetValueCampo(c.Nome));
    chave = valores.value(Def.chave).toString();
    mostraLegenda(true);
}

void TCadastroCodigoControle::SairChave() {
    if (chave.isEmpty() || (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando)) return;
    if (Def.chaveInteira) {
        const auto n = NormalizaCodigoInteiro(chave);
        if (!n) {
            prompt().warning(msgCod::SoNumeros);
            return;
        }
        chave = *n;
    }
    const QString digitado = chave;
    m_bd.FLista.Clear();
    bool achou = false;
    bool ok = true;
    const QVariant valor = Def.chaveInteira ? QVariant(chave.toLongLong(&ok)) : QVariant(chave);
    if (ok) achou = m_bd.Consultar(Def.chave, valor);
    if (achou) {
        BuscarRegistros(m_bd.FIndex);
        m_bd.Mestre(m_bd.FIndex)->SetFStatus(ta_Consultando);
        FTipoAcao = ta_Consultando;
        return;
    }
    if (FTipoAcao != ta_Inserindo) LimpaTela();
    FTipoAcao = ta_Inserindo;
    FIndexDado = -1;
    chave = digitado;
    mostraLegenda(false);
}

bool TCadastroCodigoControle::Gravar() {
    if (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando) return false;
    if (Def.tabela == "CONTADOR")
        for (const auto &c : Def.obrigatorios) valores[c.second] = valores.value(c.second).toString().trimmed();
    QList<QPair<QString, QString>> campos;
    for (const auto &c : Def.obrigatorios)
        campos.append({c.first, c.second == Def.chave ? chave : valores.value(c.second).toString()});
    if (const auto f = PrimeiroCampoVazio(campos)) {
        switch (Def.checagem) {
        case TDefRegistroCodigo::CamposAmarelos: prompt().information(msgCod::CamposAmarelos); return false;
        case TDefRegistroCodigo::PorCampo: prompt().warning(f->second); return false;
        case TDefRegistroCodigo::PorCampoInformacao: prompt().information(f->second); return false;
        case TDefRegistroCodigo::Nenhuma: break;
        }
    }
    if (Def.tabela == "CONTADOR") {
        const QString n = SoNumero(valores.value("CTD_NUMERO").toString());
        valores["CTD_NUMERO"] = n.isEmpty() ? QStringLiteral("0") : n;
    }
    if (!GravaRegistro(m_bd, [this] { EnviarRegistros(); })) return false;
    FTipoAcao = ta_Consultando;
    return true;
}

void TCadastroCodigoControle::EnviarRegistros() {
    if (FTipoAcao == ta_Inserindo) {
        FIndexDado = m_bd.PreparaReceberDados();
        m_bd.FIndex = FIndexDado;
    }
    TDadosObj *o = m_bd.Mestre(FIndexDado);
    o->setTabela(Def.tabela, &m_bd.Dicionario());
    o->SetFStatus(FTipoAcao);
    if (FTipoAcao == ta_Inserindo) {
        if (Def.tabela == "CONTADOR") chave = QStringLiteral("1");
        else if (Def.chaveInteira) chave = SoNumero(chave).isEmpty() ? QString::number(FNovaChave) : *NormalizaCodigoInteiro(chave);
        else if (Def.tabela == "PLANOCTABC") chave = chave.trimmed();
        else if (Def.tabela == "UF") chave = chave.toUpper();
        o->SetValueCampo(Def.chave, Def.chaveInteira ? QVariant(chave.toInt()) : QVariant(chave));
    }
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        if (it.key() == Def.chave || !o->TemPropriedade(it.key())) continue;
        QVariant v = it.value();
        if (it.key() == "UF_SIGLA") v = v.toString().toUpper();
        if (it.key() == "PBC_CODREDUZIDO") v = v.toString().trimmed();
        o->SetValueCampo(it.key(), v);
    }
    mostraLegenda(true);
}

bool TCadastroCodigoControle::Excluir() {
    if (chave.isEmpty() || FTipoAcao != ta_Consultando || FIndexDado < 0) return false;
    std::optional<QString> vinculo;
    if (Def.tabela == "CIDADE") vinculo = VerificaExclusaoCidade(chave.toInt(), m_bd.Database());
    else if (Def.tabela == "UF") vinculo = VerificaExclusaoUF(chave, m_bd.Database());
    if (vinculo) {
        prompt().information(*vinculo);
        return false;
    }
    m_bd.Mestre(FIndexDado)->SetFStatus(ta_Excluindo);
    const bool ok = ExcluiRegistro(m_bd);
    if (ok) {
        LimpaTela();
        FIndexDado = -1;
        FTipoAcao = ta_Done;
        mostraLegenda(false);
    }
    return ok;
}

void TCadastroCodigoControle::CarregaUnico() {
    m_bd.FLista.Clear();
    if (m_bd.Consultar(QString(), QVariant())) {
        BuscarRegistros(m_bd.FIndex);
        m_bd.Mestre(m_bd.FIndex)->SetFStatus(ta_Consultando);
        FTipoAcao = ta_Consultando;
    }
}
