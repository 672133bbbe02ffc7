/*
 * The register window's rules, kept apart from its widgets. They cover the number's label, the
 * register-type list chosen by the organisation setting, the CPF/CNPJ checks, the ordered save
 * checks, the activity-grid helpers and the delete check. The window gathers its boxes into a
 * TTelaCadastro, and VerificaGravacaoCadastro returns the first failing check with its message,
 * its severity and the box to focus. Checks that need stored data query CIDADE, PARAMETROS,
 * EMPRESA, CNAE or DECLARACAOANUAL through the connection passed in. Deleting goes through
 * PreparaExclusaoCadastro, which refuses while yearly rows exist and otherwise marks the partner
 * and activity rows to go with the party.
 */
#include "cadastrounicoregras.h"
#include "cadastroscodigoregras.h"
#include "tipocadastrobd.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/query.h"
#include "foundation/support/settings.h"
#include "shell/detalhe.h"
#include <algorithm>

namespace msgCad {
const QString ObrigTipo = QStringLiteral("Obrigatório o preenchimento do campo:\rTipo cadastro");
const QString ObrigNumero = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF");
const QString ObrigRazao = QStringLiteral("Obrigatório o preenchimento do campo:\rRazão social");
const QString ObrigCodMunicipio = QStringLiteral("Obrigatório o preenchimento do campo:\rCód. município");
const QString ObrigInscricao = QStringLiteral("Obrigatório o preenchimento do campo: Inscrição Municipal");
const QString UmaPrincipal = QStringLiteral("Selecione apenas uma Atividade Principal!");
const QString EmailInvalido = QStringLiteral("E-Mail Inválido!");
const QString EmailSinais = QStringLiteral("E-Mail Inválido!\rCaracteres '<' e '>' não são permitidos.");
const QString ClienteDiverso = QStringLiteral("Tipo Cadastro inválido para contribuinte Cliente Diversos.");
const QString ExteriorSoEFM = QStringLiteral("Tipo Exterior somente permitido para Empresas de Fora do Municipio.");
const QString CPFInvalido = QStringLiteral("CPF inválido!\r\nDeseja redigitar?");
const QString CNPJInvalido = QStringLiteral("CNPJ inválido!\r\nDeseja redigitar?");
const QString MunicipioNaoCadastrado = QStringLiteral("Municipio não cadastrado!");
const QString CNAEExiste = QStringLiteral("CNAE já Existe!");
const QString TemDeclaracaoAnual = QStringLiteral(
    "Este cadastro possui informações econômicas anuais.\r\n"
    "Para excluí-lo é necessário excluir antes essas informações.");
} // namespace msgCad

// Only Juridica and Exterior have their own label; every other person type, Fisica included, falls
// to "CPF:".
QString RotuloNumero(TTipoPessoa t) {
    switch (t) {
    case TTipoPessoa::Juridica: return QStringLiteral("CNPJ:");
    case TTipoPessoa::Exterior: return QStringLiteral("DUNS NUMBER:");
    default: return QStringLiteral("CPF:");
    }
}

// Position matters: ListaTiposCadastro splits this list by index, 0–2 for ordinary installs and
// 3–5 for the organisation's, and only the fifth caption carries the municipality name.
QList<TItemTipoCadastro> TodosTiposCadastro(const QString &municipio) {
    return {{QStringLiteral("EIM Empresa do Município"), QStringLiteral("EIM")},
            {QStringLiteral("EMC Empresa do Município (Cliente)"), QStringLiteral("EMC")},
            {QStringLiteral("EFM Empresa Fora do Município"), QStringLiteral("EFM")},
            {QStringLiteral("EMC Declarante"), QStringLiteral("EMC")},
            {QStringLiteral("EIM Cliente/Fornecedor de ") + municipio, QStringLiteral("EIM")},
            {QStringLiteral("EFM Cliente/Fornecedor de Outro Município"), QStringLiteral("EFM")}};
}

QList<TItemTipoCadastro> ListaTiposCadastro(const QString &cnpjOrganizacao, const QString &municipio, TConexao *db) {
    TQuery q(db);
    q.SQL << "SELECT * FROM EMPRESA";
    q.Open();
    // The setting may be typed with its punctuation.
    const QString org = SoNumero(cnpjOrganizacao);
    // Only EMPRESA's first row is compared. Example: a setting of "12.345.678/0001-90" and an
    // EMP_CGC of "12345678000190" reduce to the same digits, so the last three entries are
    // returned. An empty setting or an empty EMPRESA gives the first three.
    const bool organizacao = !q.Eof() && !org.isEmpty() && SoNumero(q.AsString("EMP_CGC")) == org;
    const auto todos = TodosTiposCadastro(municipio);
    return organizacao ? todos.mid(3) : todos.mid(0, 3);
}

QList<TItemTipoCadastro> ListaTiposCadastroConfigurada(TConexao *db) {
    // Municipio is trimmed before it goes into the fifth caption; the CNPJ needs no trim, since
    // ListaTiposCadastro keeps only its digits.
    const TRegistroWin r;
    return ListaTiposCadastro(r.BuscaRegistro(ConfigCadastro::Chave, ConfigCadastro::CNPJOrganizacao, QString()),
                              r.BuscaRegistro(ConfigCadastro::Chave, ConfigCadastro::Municipio, QString()).trimmed(), db);
}

bool AbaSocioVisivel(const QString &tipoCadastro) {
    // Trimmed first, so a value padded by its column, such as "EIM ", still shows the tab; EFM
    // never shows it.
    const QString t = tipoCadastro.trimmed();
    return t == QLatin1String("EIM") || t == QLatin1String("EMC");
}

std::optional<QString> UFCidade(const QString &codigo, TConexao *db) {
    bool ok = false;
    const qlonglong c = codigo.toLongLong(&ok);
    // A code that is not a whole number, such as "35a", returns nullopt without querying.
    if (!ok) return std::nullopt;
    return DescricaoCodigo(QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"), QStringLiteral("UF_SIGLA"), c, db);
}

bool EhClienteDiverso(const QString &numero, TConexao *db) {
    // An empty number returns false without running the query.
    if (numero.isEmpty()) return false;
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM PARAMETROS WHERE PRT_CLIENTESDIVERSO = :PRT_CLIENTESDIVERSO";
    q.ParamByName("PRT_CLIENTESDIVERSO", numero);
    q.Open();
    return q.Field(0).toLongLong() > 0;
}

namespace {
// Check digits that fail; the all-zero number stands for one not informed and passes.
bool cpfInvalido(const QString &n) { return n != "00000000000" && !TestCPF(n); }
bool cnpjInvalido(const QString &n) { return SoNumero(n) != "00000000000000" && !TestCGC(n); }
} // namespace

TSaidaNumero AvaliaNumeroCadastro(const QString &numero, const QString &tipoCadastro, TTipoPessoa pessoa, bool existe,
                                  bool clienteDiverso) {
    // Order decides the outcome. An existing number wins over everything else, and a
    // client-diverse number skips the check digits: with type EIM it returns Novo. Exterior
    // numbers are never checked.
    if (existe) return TSaidaNumero::Existente;
    if (clienteDiverso) return tipoCadastro == "EMC" ? TSaidaNumero::ClienteDiversoEMC : TSaidaNumero::Novo;
    if (pessoa == TTipoPessoa::Fisica && cpfInvalido(numero)) return TSaidaNumero::CPFInvalido;
    if (pessoa == TTipoPessoa::Juridica && cnpjInvalido(numero)) return TSaidaNumero::CNPJInvalido;
    return TSaidaNumero::Novo;
}

QString VerificaDocumento(TTipoPessoa pessoa, const QString &numero) {
    const QString v = numero.trimmed();
    // A blank number returns empty, the same as a pass, without any digit check.
    if (v.isEmpty()) return {};
    if (pessoa == TTipoPessoa::Fisica && cpfInvalido(v)) return msgCad::CPFInvalido;
    if (pessoa == TTipoPessoa::Juridica && cnpjInvalido(v)) return msgCad::CNPJInvalido;
    return {};
}

namespace {
bool cidadeExiste(const QString &codigo, TConexao *db) {
    bool ok = false;
    const qlonglong c = codigo.toLongLong(&ok);
    // Digits too long for a qlonglong also fail the conversion and count as no city.
    if (!ok) return false;
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM CIDADE WHERE CID_CODIGO = :CID_CODIGO";
    q.ParamByName("CID_CODIGO", c);
    q.Open();
    return q.Field(0).toLongLong() > 0;
}
} // namespace

std::optional<TFalhaCadastro> VerificaGravacaoCadastro(const TTelaCadastro &t, TConexao *db) {
    using M = TTipoMensagem;
    // Each check returns at the first failure, so the order below is the order in which the user
    // meets the messages.
    auto falha = [](const QString &m, M tipo, TFocoCad f) { return std::optional<TFalhaCadastro>(TFalhaCadastro{m, tipo, f}); };
    if (t.tipo.trimmed().isEmpty()) return falha(msgCad::ObrigTipo, M::Aviso, TFocoCad::Tipo);
    if (t.numero.trimmed().isEmpty()) return falha(msgCad::ObrigNumero, M::Aviso, TFocoCad::Numero);
    if (t.razaoSocial.trimmed().isEmpty()) return falha(msgCad::ObrigRazao, M::Aviso, TFocoCad::Razao);
    // More than one main activity fails; none at all passes here.
    if (t.atividadesPrincipais > 1) return falha(msgCad::UmaPrincipal, M::Informacao, TFocoCad::Atividades);
    // Both e-mail checks run only when something is typed: the syntax check first, then the angle
    // brackets.
    if (!t.email.isEmpty()) {
        if (!ConsistenciaEmail(t.email)) return falha(msgCad::EmailInvalido, M::Aviso, TFocoCad::Email);
        if (t.email.contains('<') || t.email.contains('>')) return falha(msgCad::EmailSinais, M::Aviso, TFocoCad::Email);
    }
    const QString cod = SoNumero(t.codIBGE);
    // Exterior parties skip the city check. For everyone else the code is reduced to digits, so
    // "35.503-08" is looked up as 3550308. An empty or unregistered code fails.
    if (t.pessoa != TTipoPessoa::Exterior && (cod.isEmpty() || !cidadeExiste(cod, db)))
        return falha(msgCad::ObrigCodMunicipio, M::Aviso, TFocoCad::CodIBGE);
    // PARAMETROS is queried only when the type is EMC.
    if (t.tipo == "EMC" && EhClienteDiverso(t.numero, db)) return falha(msgCad::ClienteDiverso, M::Informacao, TFocoCad::Nenhum);
    if (t.pessoa == TTipoPessoa::Exterior && t.tipo != "EFM") return falha(msgCad::ExteriorSoEFM, M::Informacao, TFocoCad::Nenhum);
    // The last check: an EMC party must have a municipal registration.
    if (t.tipo == "EMC" && t.inscMunicipal.trimmed().isEmpty())
        return falha(msgCad::ObrigInscricao, M::Aviso, TFocoCad::InscMunicipal);
    return std::nullopt;
}

bool ExisteAtividade(const TDetalheDataset &ativ, const QString &codigo) {
    for (int i = 0; i < ativ.Visiveis(); ++i)
        if (ativ.Valor(i, QStringLiteral("CNE_CODIGO")).toString().trimmed() == codigo.trimmed()) return true;
    return false;
}

int QtdAtivPrincipais(const TDetalheDataset &ativ) {
    int n = 0;
    for (int i = 0; i < ativ.Visiveis(); ++i)
        n += ativ.Valor(i, QStringLiteral("CNE_PRINCIPAL")).toString() == QLatin1String("S");
    return n;
}

QVariantMap NovaAtividade(const TDetalheDataset &ativ, const QString &numero, const QString &codigo,
                          const QString &descricao) {
    return {{QStringLiteral("CAD_CNPJCPF"), numero},
            {QStringLiteral("CNE_CODIGO"), codigo},
            {QStringLiteral("CNE_DESCRICAO"), descricao},
            {QStringLiteral("CNE_PRINCIPAL"), ativ.Visiveis() == 0 ? QStringLiteral("S") : QStringLiteral("N")}};
}

void DescreveAtividades(const TDadosList &ativ, TConexao *db) {
    for (int i = 0; i < ativ.Count(); ++i) {
        TDadosObj *o = ativ.GetObject(i);
        const QList<TCamposBD> &extras = o->CamposExtras();
        // The description is an extra column not loaded from the table. It is added only when
        // absent, so loading the same rows again does not add it twice.
        if (std::none_of(extras.cbegin(), extras.cend(), [](const TCamposBD &c) { return c.Nome == "CNE_DESCRICAO"; }))
            o->AdicionaCampos(QStringLiteral("CNE_DESCRICAO"), tc_Varchar);
        // A code missing from CNAE sets an empty description, not the one held before.
        o->SetValueCampo(QStringLiteral("CNE_DESCRICAO"),
                         DescricaoCodigo(QStringLiteral("CNAE"), QStringLiteral("CNE_CODIGO"),
                                         QStringLiteral("CNE_DESCRICAO"), o->GetValueCampo(QStringLiteral("CNE_CODIGO")), db)
                             .value_or(QString()));
    }
}

bool TemLinhaDeOutroNumero(const TDetalheDataset &d, const QString &numero) {
    for (int i = 0; i < d.Visiveis(); ++i)
        if (d.Valor(i, QStringLiteral("CAD_CNPJCPF")).toString().trimmed() != numero) return true;
    return false;
}

std::optional<QString> VerificaExclusaoCadastro(const QString &numero, TConexao *db) {
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM DECLARACAOANUAL WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", numero);
    q.Open();
    // Any yearly row blocks the delete, whatever its count.
    if (q.Field(0).toLongLong() > 0) return msgCad::TemDeclaracaoAnual;
    return std::nullopt;
}

std::optional<QString> PreparaExclusaoCadastro(TCAD_DADOS &cad, TConexao *db) {
    // On refusal the party is set back to ta_Consultando, so the window treats it as loaded rather
    // than being deleted.
    if (auto motivo = VerificaExclusaoCadastro(cad.CAD_CNPJCPF().trimmed(), db)) {
        cad.SetFStatus(ta_Consultando);
        return motivo;
    }
    // Every row of both detail lists is marked, so the delete removes them together with the
    // party.
    for (TDadosList *l : {&cad.Socios(), &cad.Atividades()})
        for (int j = 0; j < l->Count(); ++j) l->GetObject(j)->SetFStatus(ta_Excluindo);
    return std::nullopt;
}
