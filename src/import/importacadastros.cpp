#include "importacadastros.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"

namespace msgImpCad {
const QString TabelaCadastro = QStringLiteral("CADASTRO");
const QString TabelaSocio = QStringLiteral("CADASTROCOMP");
const QString CNPJInvalido = QStringLiteral(" CNPJ/CPF inválido!");
const QString TipoInvalido = QStringLiteral(" Tipo de cadastro inválido.");
const QString InscricaoInvalida = QStringLiteral(" Inscrição municipal inválida.");
const QString RazaoInvalida = QStringLiteral(" Razão social/Nome inválido!");
const QString CidadeInvalida = QStringLiteral(" Código da cidade inválido ou não cadastrado!");
const QString DeclaranteInvalido = QStringLiteral(" CNPJ/CPF do declarante inválido!");
const QString SocioInvalido = QStringLiteral(" CNPJ/CPF do sócio responsável inválido!");
const QString NomeSocioInvalido = QStringLiteral(" Nome do sócio responsável inválido!");
const QString CidadeSocioInvalida = QStringLiteral(" Cidade do sócio inválido!");
const QString TomadorInvalido1 = QStringLiteral(" ] - [CADASTRO] O CNPJ/CPF:");
const QString TomadorInvalido2 = QStringLiteral("do Tomador/Prestador inválido!");
const QString TipoEFM = QStringLiteral("EFM");
} // namespace msgImpCad

QString TipoPessoaDocumento(const QString &numero) {
    return numero.size() > 11 ? QStringLiteral("J") : QStringLiteral("F");
}

TPosicoesCadastro PosicoesCadastro(bool layout17) {
    return layout17 ? TPosicoesCadastro{6, 5, 2, 3, 4, 27} : TPosicoesCadastro{2, 3, 4, 5, 6, 18};
}

bool EhExterior(const TCadastroLido &c) { return c.cnpj.size() == 9 && c.tipo == msgImpCad::TipoEFM; }

TVerificacao VerificaCadastro(const TCadastroLido &c, const TPosicoesCadastro &p, const TValidaDocumento &valida) {
    using namespace msgImpCad;
    const QString colCnpj = QStringLiteral("CAD_CNPJCPF");
    if (c.cnpj.isEmpty()) return TFalhaCampo{p.cnpj, colCnpj, CNPJInvalido};
    if (c.tipo != QLatin1String("EIM") && c.tipo != QLatin1String("EMC") && c.tipo != TipoEFM)
        return TFalhaCampo{p.tipo, QStringLiteral("CAD_TIPOCADASTRO"), TipoInvalido};
    if (c.tipo == QLatin1String("EMC") && SoNumero(c.inscricao).isEmpty())
        return TFalhaCampo{p.inscricao, QStringLiteral("CAD_INSCMUNICIPAL"), InscricaoInvalida};
    if (!EhExterior(c) && !valida(TipoPessoaDocumento(c.cnpj), c.cnpj)) return TFalhaCampo{p.cnpj, colCnpj, CNPJInvalido};
    if (c.razao.trimmed().isEmpty()) return TFalhaCampo{p.razao, QStringLiteral("CAD_RAZSOCIAL"), RazaoInvalida};
    return std::nullopt;
}

TVerificacao VerificaCidade(const QString &campo, int posicao, const std::function<bool(int)> &cidadeExiste) {
    const int codigo = InteiroOuZero(campo);
    if (codigo == 0 || !cidadeExiste(codigo))
        return TFalhaCampo{posicao, QStringLiteral("CAD_CODIBGE"), msgImpCad::CidadeInvalida};
    return std::nullopt;
}

TSocioLido LeSocio(const QString &contribuinte, const std::function<QString(int)> &campo, int primeiro,
                   bool cepAntesDaUf) {
    TSocioLido s;
    s.contribuinte = contribuinte;
    s.nome = campo(primeiro);
    s.documento = campo(primeiro + 1);
    s.logradouro = campo(primeiro + 2);
    s.numero = campo(primeiro + 3);
    s.complemento = campo(primeiro + 4);
    s.bairro = campo(primeiro + 5);
    s.cidade = campo(primeiro + 6);
    s.uf = campo(primeiro + (cepAntesDaUf ? 8 : 7));
    s.cep = campo(primeiro + (cepAntesDaUf ? 7 : 8));
    return s;
}

TVerificacao VerificaSocio(const TSocioLido &s, const TValidaDocumento &valida) {
    using namespace msgImpCad;
    auto aceito = [&](const QString &d) {
        return !d.isEmpty() && (d.size() == 9 || valida(TipoPessoaDocumento(d), d));
    };
    if (!aceito(s.contribuinte)) return TFalhaCampo{2, QStringLiteral("CAD_CNPJCPF"), DeclaranteInvalido};
    if (!aceito(s.documento.trimmed()))
        return TFalhaCampo{4, QStringLiteral("CAC_CNPJCPFSOCIORESP"), SocioInvalido};
    if (s.nome.trimmed().isEmpty()) return TFalhaCampo{3, QStringLiteral("CAC_SOCRESPONSAVEL"), NomeSocioInvalido};
    if (s.cidade.trimmed().isEmpty()) return TFalhaCampo{9, QStringLiteral("CAC_CIDADESOC"), CidadeSocioInvalida};
    return std::nullopt;
}

QString TomadorInvalido(const QString &numero) {
    return msgImpCad::TomadorInvalido1 + numero + msgImpCad::TomadorInvalido2;
}
