#pragma once
#include "importaregras.h"
#include <functional>


// Registrations: taxpayers ("C" / "10"), their responsible partner ("O" /
// "11", and fields 18 to 27 of a 1.7.0.4 "C" line) and the other parties of
// the notes ("T", layout 1.7.0.4 only).
namespace msgImpCad {
extern const QString TabelaCadastro, TabelaSocio, CNPJInvalido, TipoInvalido, InscricaoInvalida, RazaoInvalida,
    CidadeInvalida, DeclaranteInvalido, SocioInvalido, NomeSocioInvalido, CidadeSocioInvalida, TomadorInvalido1,
    TomadorInvalido2, TipoEFM;
}

// ValidaCNPJCPF(person kind, document): the document's acceptance as a CPF or CNPJ.
using TValidaDocumento = std::function<bool(const QString &tipoPessoa, const QString &documento)>;
// "J" for a number above 11 characters, "F" otherwise.
QString TipoPessoaDocumento(const QString &numero);

// Field numbers of a "C" / "10" line. The 1.7.0.4 line puts the
// registration and the names before the number; it carries the kind in
// field 5 and the city code in field 27, after the partner block.
struct TPosicoesCadastro {
    int cnpj, tipo, inscricao, razao, fantasia, codCidade;
};
TPosicoesCadastro PosicoesCadastro(bool layout1704);
// The partner block of a 1.7.0.4 "C" line starts here.
inline constexpr int InicioSocioCadastro1704 = 18;

struct TCadastroLido {
    QString cnpj;        // digits, cut
    QString tipo;        // trimmed, upper case
    QString inscricao;   // trimmed, cut
    QString razao;
};
// A 9-digit number of kind "EFM": a party from abroad.
bool EhExterior(const TCadastroLido &c);
// The checks before the statement, in their order; the first failing one, or none.
TVerificacao VerificaCadastro(const TCadastroLido &c, const TPosicoesCadastro &p, const TValidaDocumento &valida);
// The city code: a non-zero whole number that CIDADE holds.
TVerificacao VerificaCidade(const QString &campo, int posicao, const std::function<bool(int)> &cidadeExiste);

// A responsible partner in the order of the "O" / "11" fields 2 to 11.
struct TSocioLido {
    QString contribuinte, nome, documento, logradouro, numero, complemento, bairro, cidade, uf, cep;
};
// The partner block's fields (from its first field, "O" field 3) in the
// layout's order: state then CEP in 1.7.0.4 and 2.1, CEP then state in 2.11 and 2.20.
TSocioLido LeSocio(const QString &contribuinte, const std::function<QString(int)> &campo, int primeiro,
                   bool cepAntesDaUf);
TVerificacao VerificaSocio(const TSocioLido &s, const TValidaDocumento &valida);

// The log text of a "T" line whose number is not accepted (after "[ LINHA - n").
QString TomadorInvalido(const QString &numero);

// The importers. None asks before it updates a registration.
void InsereCadastro(TLinhaImportacao &l);
void InsereComplemento(TLinhaImportacao &l);
void InsereTomador17(TLinhaImportacao &l);

