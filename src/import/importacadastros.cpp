#include "importacadastros.h"
#include "importadores.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "importacao.h"
#include "validadoresimportacao.h"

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

// TipoPessoaPorNumero decides; any result other than Juridica gives "F".
QString TipoPessoaDocumento(const QString &numero) {
    const bool juridica = Formats::TipoPessoaPorNumero(numero, false) == Formats::TTipoPessoa::Juridica;
    return juridica ? QStringLiteral("J") : QStringLiteral("F");
}

TPosicoesCadastro PosicoesCadastro(bool layout1704) {
    // Aggregates filled in the member order of TPosicoesCadastro; the two layouts put the same
    // fields at different numbers.
    return layout1704 ? TPosicoesCadastro{6, 5, 2, 3, 4, 27} : TPosicoesCadastro{2, 3, 4, 5, 6, 18};
}

// A foreign party is 9 characters of kind EFM; it skips the document check and the city check.
bool EhExterior(const TCadastroLido &c) { return c.cnpj.size() == 9 && c.tipo == msgImpCad::TipoEFM; }

// The checks run in order and the first failure is returned: empty number, kind not EIM/EMC/EFM,
// EMC with a bad registration, refused document, blank name.
TVerificacao VerificaCadastro(const TCadastroLido &c, const TPosicoesCadastro &p, const TValidaDocumento &valida) {
    using namespace msgImpCad;
    const QString colCnpj = QStringLiteral("CAD_CNPJCPF");
    if (c.cnpj.isEmpty()) return TFalhaCampo{p.cnpj, colCnpj, CNPJInvalido};
    if (c.tipo != QLatin1String("EIM") && c.tipo != QLatin1String("EMC") && c.tipo != TipoEFM)
        return TFalhaCampo{p.tipo, QStringLiteral("CAD_TIPOCADASTRO"), TipoInvalido};
    if (c.tipo == QLatin1String("EMC") && !validaInscMunicipal(c.inscricao))
        return TFalhaCampo{p.inscricao, QStringLiteral("CAD_INSCMUNICIPAL"), InscricaoInvalida};
    // The kind comes from the number itself, so the length check compares the number with its own
    // kind.
    if (!EhExterior(c) && !valida(TipoPessoaDocumento(c.cnpj), c.cnpj)) return TFalhaCampo{p.cnpj, colCnpj, CNPJInvalido};
    if (c.razao.trimmed().isEmpty()) return TFalhaCampo{p.razao, QStringLiteral("CAD_RAZSOCIAL"), RazaoInvalida};
    return std::nullopt;
}

TVerificacao VerificaCidade(const QString &campo, int posicao, const std::function<bool(int)> &cidadeExiste) {
    const int codigo = InteiroOuZero(campo);
    // A code of 0, a field that is not a number, or a code missing from CIDADE all fail on
    // CAD_CODIBGE.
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
    // With cepAntesDaUf the CEP is at offset 7 and the UF at 8; otherwise the reverse. With first
    // field 3 that is CEP 10 and UF 11, or UF 10 and CEP 11.
    s.uf = campo(primeiro + (cepAntesDaUf ? 8 : 7));
    s.cep = campo(primeiro + (cepAntesDaUf ? 7 : 8));
    return s;
}

TVerificacao VerificaSocio(const TSocioLido &s, const TValidaDocumento &valida) {
    using namespace msgImpCad;
    auto aceito = [&](QString d) {
        d = d.trimmed();
        // A 9-character document is taken without the validator, as foreign parties are.
        return !d.isEmpty() && (d.size() == 9 || valida(TipoPessoaDocumento(d), d));
    };
    // Field numbers 2, 3, 4 and 9 are in the "O"/"11" numbering, wherever the block was read from.
    if (!aceito(s.contribuinte)) return TFalhaCampo{2, QStringLiteral("CAD_CNPJCPF"), DeclaranteInvalido};
    if (!aceito(s.documento))
        return TFalhaCampo{4, QStringLiteral("CAC_CNPJCPFSOCIORESP"), SocioInvalido};
    if (s.nome.trimmed().isEmpty()) return TFalhaCampo{3, QStringLiteral("CAC_SOCRESPONSAVEL"), NomeSocioInvalido};
    if (s.cidade.trimmed().isEmpty()) return TFalhaCampo{9, QStringLiteral("CAC_CIDADESOC"), CidadeSocioInvalida};
    return std::nullopt;
}

QString TomadorInvalido(const QString &numero) {
    // The pieces are joined around the number with no space added.
    return msgImpCad::TomadorInvalido1 + numero + msgImpCad::TomadorInvalido2;
}

namespace {
using namespace msgImpCad;

// Each named parameter matches its column; all 17 columns are bound by InsereCadastro.
const QString kInsereCadastro = QStringLiteral(
    "INSERT INTO CADASTRO ( CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_RAZSOCIAL, CAD_NOMEFANTASIA,"
    " CAD_LOGRADOURO, CAD_NUMERO, CAD_COMPLEMENTO, CAD_BAIRRO, CAD_CIDADE, CAD_CEP, CAD_UF, CAD_FONE, CAD_FAX,"
    " CAD_EMAIL, CAD_HOMEPAGE, CAD_CODIBGE) VALUES( :CAD_CNPJCPF, :CAD_TIPOCADASTRO, :CAD_INSCMUNICIPAL,"
    " :CAD_RAZSOCIAL, :CAD_NOMEFANTASIA, :CAD_LOGRADOURO, :CAD_NUMERO, :CAD_COMPLEMENTO, :CAD_BAIRRO, :CAD_CIDADE,"
    " :CAD_CEP, :CAD_UF, :CAD_FONE, :CAD_FAX, :CAD_EMAIL, :CAD_HOMEPAGE, :CAD_CODIBGE)");
const QString kAtualizaCadastro = QStringLiteral(
    "UPDATE CADASTRO SET CAD_TIPOCADASTRO = :CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL = :CAD_INSCMUNICIPAL,"
    " CAD_RAZSOCIAL = :CAD_RAZSOCIAL, CAD_NOMEFANTASIA = :CAD_NOMEFANTASIA, CAD_LOGRADOURO = :CAD_LOGRADOURO,"
    " CAD_NUMERO = :CAD_NUMERO, CAD_COMPLEMENTO = :CAD_COMPLEMENTO, CAD_BAIRRO = :CAD_BAIRRO, CAD_CIDADE ="
    " :CAD_CIDADE, CAD_CEP = :CAD_CEP, CAD_UF = :CAD_UF, CAD_FONE = :CAD_FONE, CAD_FAX = :CAD_FAX, CAD_EMAIL ="
    " :CAD_EMAIL, CAD_HOMEPAGE = :CAD_HOMEPAGE, CAD_CODIBGE = :CAD_CODIBGE WHERE CAD_CNPJCPF = :CAD_CNPJCPF");
// A "T" line carries neither a home page nor a city code: it leaves a
// registered party's values of both as they are.
const QString kInsereTomador = QStringLiteral(
    "INSERT INTO CADASTRO ( CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL, CAD_RAZSOCIAL, CAD_NOMEFANTASIA,"
    " CAD_LOGRADOURO, CAD_NUMERO, CAD_COMPLEMENTO, CAD_BAIRRO, CAD_CIDADE, CAD_CEP, CAD_UF, CAD_FONE, CAD_FAX,"
    " CAD_EMAIL) VALUES( :CAD_CNPJCPF, :CAD_TIPOCADASTRO, :CAD_INSCMUNICIPAL, :CAD_RAZSOCIAL, :CAD_NOMEFANTASIA,"
    " :CAD_LOGRADOURO, :CAD_NUMERO, :CAD_COMPLEMENTO, :CAD_BAIRRO, :CAD_CIDADE, :CAD_CEP, :CAD_UF, :CAD_FONE,"
    " :CAD_FAX, :CAD_EMAIL)");
const QString kAtualizaTomador = QStringLiteral(
    "UPDATE CADASTRO SET CAD_TIPOCADASTRO = :CAD_TIPOCADASTRO, CAD_INSCMUNICIPAL = :CAD_INSCMUNICIPAL,"
    " CAD_RAZSOCIAL = :CAD_RAZSOCIAL, CAD_NOMEFANTASIA = :CAD_NOMEFANTASIA, CAD_LOGRADOURO = :CAD_LOGRADOURO,"
    " CAD_NUMERO = :CAD_NUMERO, CAD_COMPLEMENTO = :CAD_COMPLEMENTO, CAD_BAIRRO = :CAD_BAIRRO, CAD_CIDADE ="
    " :CAD_CIDADE, CAD_CEP = :CAD_CEP, CAD_UF = :CAD_UF, CAD_FONE = :CAD_FONE, CAD_FAX = :CAD_FAX, CAD_EMAIL ="
    " :CAD_EMAIL WHERE CAD_CNPJCPF = :CAD_CNPJCPF");
const QString kInsereSocio = QStringLiteral(
    "INSERT INTO CADASTROCOMP ( CAD_CNPJCPF , CAC_SOCRESPONSAVEL , CAC_CNPJCPFSOCIORESP , CAC_LOGRADOUROSOC ,"
    " CAD_NUMEROSOC , CAC_COMPLEMENTOSOC , CAC_BAIRROSOC , CAC_CIDADESOC , CAC_UFSOC , CAC_CEPSOCIO) VALUES("
    " :CAD_CNPJCPF , :CAC_SOCRESPONSAVEL , :CAC_CNPJCPFSOCIORESP , :CAC_LOGRADOUROSOC , :CAD_NUMEROSOC ,"
    " :CAC_COMPLEMENTOSOC , :CAC_BAIRROSOC , :CAC_CIDADESOC , :CAC_UFSOC , :CAC_CEPSOCIO)");
// Keyed by the taxpayer's CAD_CNPJCPF, so a taxpayer has at most one partner row, updated in
// place.
const QString kAtualizaSocio = QStringLiteral(
    "UPDATE CADASTROCOMP SET CAC_SOCRESPONSAVEL = :CAC_SOCRESPONSAVEL, CAC_CNPJCPFSOCIORESP ="
    " :CAC_CNPJCPFSOCIORESP, CAC_LOGRADOUROSOC = :CAC_LOGRADOUROSOC, CAD_NUMEROSOC = :CAD_NUMEROSOC,"
    " CAC_COMPLEMENTOSOC = :CAC_COMPLEMENTOSOC, CAC_BAIRROSOC = :CAC_BAIRROSOC, CAC_CIDADESOC = :CAC_CIDADESOC,"
    " CAC_UFSOC = :CAC_UFSOC, CAC_CEPSOCIO = :CAC_CEPSOCIO WHERE CAD_CNPJCPF = :CAD_CNPJCPF");

// The address columns shared by "C" / "10" (fields 7 to 17) and "T" (8 to 17, no home page).
struct TColunaEndereco {
    const char *coluna;
    bool soDigitos;
};
// Order matters: bindEndereco takes the first entries from consecutive fields, so a count of 10
// stops before CAD_HOMEPAGE.
const TColunaEndereco kEndereco[] = {
    {"CAD_LOGRADOURO", false}, {"CAD_NUMERO", false}, {"CAD_COMPLEMENTO", false}, {"CAD_BAIRRO", false},
    {"CAD_CIDADE", false},     {"CAD_CEP", true},     {"CAD_UF", false},          {"CAD_FONE", false},
    {"CAD_FAX", false},        {"CAD_EMAIL", false},  {"CAD_HOMEPAGE", false},
};

// Fields primeiro to primeiro+quantos-1 map to entries 0 to quantos-1: "C" passes 7 and 11 (fields
// 7 to 17), "T" passes 8 and 10 (fields 8 to 17). quantos must stay within the 11 entries.
void bindEndereco(TLinhaImportacao &l, TQuery &g, int primeiro, int quantos) {
    for (int i = 0; i < quantos; ++i) {
        const QString col = QString::fromLatin1(kEndereco[i].coluna);
        const QString v = l.Le(primeiro + i, col);
        // The CEP is reduced to its digits before the cut to the column size.
        g.ParamByName(col, CorteImportacao(TabelaCadastro, col, kEndereco[i].soDigitos ? SoNumero(v) : v));
    }
}

TValidaDocumento validador(TImportacao &run) {
    // Captures the run by reference; the validator must not outlive it.
    return [&run](const QString &tipo, const QString &doc) { return ValidaCNPJCPF(run, tipo, doc); };
}

bool cidadeExiste(TImportacao &run, int codigo) {
    return run
        .Cache(QStringLiteral("CIDADE:") + QString::number(codigo),
               [&]() -> QVariant {
                   return ExisteRegistro(QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"), codigo, &run.Conexao());
               })
        .toBool();
}

// Registrations written by a line change what the per-run look-ups of parties read.
void gravaCadastro(TLinhaImportacao &l, TQuery &g, bool existe) {
    g.ExecSQL();
    // Dropped only after ExecSQL returns; a statement that throws leaves the cache as it was.
    l.Run().Esquece(QStringLiteral("CADASTRO:"));
    ContaGravacao(l, existe);
}

// InsereSOCIO: the taxpayer's one partner row, inserted or updated; fields
// named by their "O" / "11" numbers wherever the block comes from.
void insereSocio(TLinhaImportacao &l, const QString &contribuinte, bool contando, int primeiro, bool cepAntesDaUf) {
    const auto campo = [&](int n) { return l.Campo(n); };
    // The numbers are checked as written: a formatted one is refused, not cut into shape.
    if (const TVerificacao f = VerificaSocio(LeSocio(contribuinte, campo, primeiro, cepAntesDaUf), validador(l.Run())))
        Falha(l, *f);
    struct Valor {
        int campo;   // in the "O" / "11" numbering
        const char *coluna;
        int deslocamento;   // from the block's first field
    };
    // Same offsets as LeSocio; the field in the "O" numbering is 3 plus the offset, so with
    // cepAntesDaUf the UF is field 11 and the CEP field 10.
    const int uf = cepAntesDaUf ? 8 : 7, cep = cepAntesDaUf ? 7 : 8;
    const Valor valores[] = {
        {3, "CAC_SOCRESPONSAVEL", 0}, {4, "CAC_CNPJCPFSOCIORESP", 1}, {5, "CAC_LOGRADOUROSOC", 2},
        {6, "CAD_NUMEROSOC", 3},      {7, "CAC_COMPLEMENTOSOC", 4},   {8, "CAC_BAIRROSOC", 5},
        {9, "CAC_CIDADESOC", 6},      {3 + uf, "CAC_UFSOC", uf},     {3 + cep, "CAC_CEPSOCIO", cep},
    };
    const QString chave = CorteImportacao(TabelaSocio, QStringLiteral("CAD_CNPJCPF"), contribuinte);
    // Asked directly, with no cache, since partner rows are not in the run's cache.
    const bool existe = ExisteRegistro(TabelaSocio, QStringLiteral("CAD_CNPJCPF"), chave, &l.Conexao());
    // Separate named queries for update and insert; SetText is given on every call all the same.
    TQuery &g = l.Run().Consulta(existe ? QStringLiteral("CADASTROCOMP:ATUALIZA") : QStringLiteral("CADASTROCOMP:INSERE"));
    g.SetText(existe ? kAtualizaSocio : kInsereSocio);
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    g.ParamByName(QStringLiteral("CAD_CNPJCPF"), chave);
    for (const Valor &v : valores) {
        const QString col = QString::fromLatin1(v.coluna);
        l.Marca(v.campo, col);
        g.ParamByName(col, CorteImportacao(TabelaSocio, col, l.Campo(primeiro + v.deslocamento)));
    }
    g.ExecSQL();
    if (contando) ContaGravacao(l, existe);
}
} // namespace

void InsereCadastro(TLinhaImportacao &l) {
    const bool v1704 = l.Layout1704();
    const TPosicoesCadastro p = PosicoesCadastro(v1704);
    QString cnpj;
    bool existe = false;
    if (v1704) {
        // Field 2 is the registration: a taxpayer that has it is updated, keeping its number.
        const QString inscricao = DocumentoImportacao(l.Campo(2));
        const QString achado = DeclaranteLinha(l);
        // Field 2 "12345" found in CADASTRO gives that party's CNPJ/CPF, which differs from
        // "12345", so the row is updated under it. Not found, DeclaranteLinha returns "12345"
        // itself and the number is read from p.cnpj instead.
        if (!inscricao.isEmpty() && achado != inscricao) {
            cnpj = achado;
            existe = true;
        }
    }
    if (!existe) {
        l.Marca(p.cnpj, QStringLiteral("CAD_CNPJCPF"));
        // Cut to the column size before the look-up, so the key checked is the key written.
        cnpj = CorteImportacao(TabelaCadastro, QStringLiteral("CAD_CNPJCPF"), DocumentoImportacao(l.Campo(p.cnpj)));
        // A number registered already is updated, in every layout.
        existe = CadastroExiste(l.Run(), cnpj);
    }
    TCadastroLido c;
    c.cnpj = cnpj;
    c.tipo = l.Campo(p.tipo).trimmed().toUpper();
    c.inscricao = DelimitaTamanhoString(false, TabelaCadastro, QStringLiteral("CAD_INSCMUNICIPAL"), l.Campo(p.inscricao).trimmed());
    c.razao = l.Campo(p.razao);
    // Checked after the key is chosen: in the found case the number verified is the registered
    // one.
    if (const TVerificacao f = VerificaCadastro(c, p, validador(l.Run()))) Falha(l, *f);

    TQuery &g = l.Run().Consulta(existe ? QStringLiteral("CADASTRO:ATUALIZA") : QStringLiteral("CADASTRO:INSERE"));
    g.SetText(existe ? kAtualizaCadastro : kInsereCadastro);
    l.Marca(p.cnpj, QStringLiteral("CAD_CNPJCPF"));
    g.ParamByName(QStringLiteral("CAD_CNPJCPF"), cnpj);
    l.Marca(p.tipo, QStringLiteral("CAD_TIPOCADASTRO"));
    g.ParamByName(QStringLiteral("CAD_TIPOCADASTRO"), c.tipo);
    g.ParamByName(QStringLiteral("CAD_INSCMUNICIPAL"),
                  CorteImportacao(TabelaCadastro, QStringLiteral("CAD_INSCMUNICIPAL"),
                                  l.Le(p.inscricao, QStringLiteral("CAD_INSCMUNICIPAL")).trimmed()));
    g.ParamByName(QStringLiteral("CAD_RAZSOCIAL"), TextoCampo(l, p.razao, TabelaCadastro, QStringLiteral("CAD_RAZSOCIAL")));
    g.ParamByName(QStringLiteral("CAD_NOMEFANTASIA"),
                  TextoCampo(l, p.fantasia, TabelaCadastro, QStringLiteral("CAD_NOMEFANTASIA")));
    // Address fields 7 to 17, the same in both layouts.
    bindEndereco(l, g, 7, 11);
    // Foreign parties skip the city check, but their code is still bound: 0 when it is not a
    // number.
    if (!EhExterior(c)) {
        const auto existeCidade = [&](int codigo) { return cidadeExiste(l.Run(), codigo); };
        if (const TVerificacao f = VerificaCidade(l.Campo(p.codCidade), p.codCidade, existeCidade)) Falha(l, *f);
    }
    g.ParamByName(QStringLiteral("CAD_CODIBGE"), InteiroOuZero(l.Le(p.codCidade, QStringLiteral("CAD_CODIBGE"))));
    gravaCadastro(l, g, existe);
    if (!v1704) return;

    // The partner block of an old-layout line: in a savepoint of its own, so
    // that its failure keeps the registration; it counts for nothing.
    try {
        // If insereSocio throws, the savepoint is left without Commit, so the partner writes are
        // undone and the registration written above stays.
        TTransacao sp(l.Conexao());
        insereSocio(l, cnpj, false, InicioSocioCadastro1704, false);
        sp.Commit();
    } catch (const std::exception &e) {
        // The error is recorded against CADASTROCOMP, and the line ends without throwing.
        l.Run().RegistraErro(l.TextoErro(TabelaSocio, e));
    }
}

void InsereComplemento(TLinhaImportacao &l) {
    const QString contribuinte = l.Campo(2).trimmed();
    // Layouts V211 and V220 put the CEP before the UF.
    const bool cepAntesDaUf = l.Layout() == TLayoutImportacao::V211 || l.Layout() == TLayoutImportacao::V220;
    // An "O"/"11" block starts at field 3 and counts as a write.
    insereSocio(l, contribuinte, true, 3, cepAntesDaUf);
}

void InsereTomador17(TLinhaImportacao &l) {
    // A registration found in CADASTRO selects its party; otherwise the digits
    // are the party's number, updated when it is registered already.
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    const QString cnpj = CorteImportacao(TabelaCadastro, QStringLiteral("CAD_CNPJCPF"), DeclaranteLinha(l));
    // An empty number is never looked up, so it takes the insert route.
    const bool existe = !cnpj.isEmpty() && CadastroExiste(l.Run(), cnpj);
    TQuery &g = l.Run().Consulta(existe ? QStringLiteral("TOMADOR:ATUALIZA") : QStringLiteral("TOMADOR:INSERE"));
    g.SetText(existe ? kAtualizaTomador : kInsereTomador);
    // An empty number is reported and the line goes on, binding a null key.
    if (cnpj.isEmpty()) MensagemCampoVazio(l.Run(), QStringLiteral("CNPJ/CPF Contribuinte"), QStringLiteral("TOMADOR"), l.Indice());
    g.ParamByName(QStringLiteral("CAD_CNPJCPF"), cnpj.isEmpty() ? QVariant() : QVariant(cnpj));
    g.ParamByName(QStringLiteral("CAD_TIPOCADASTRO"), TipoEFM);
    g.ParamByName(QStringLiteral("CAD_INSCMUNICIPAL"),
                  CorteImportacao(TabelaCadastro, QStringLiteral("CAD_INSCMUNICIPAL"),
                                  l.Le(3, QStringLiteral("CAD_INSCMUNICIPAL")).trimmed()));
    g.ParamByName(QStringLiteral("CAD_RAZSOCIAL"), TextoCampo(l, 4, TabelaCadastro, QStringLiteral("CAD_RAZSOCIAL")));
    g.ParamByName(QStringLiteral("CAD_NOMEFANTASIA"), TextoCampo(l, 5, TabelaCadastro, QStringLiteral("CAD_NOMEFANTASIA")));
    // Fields 8 to 17, stopping before CAD_HOMEPAGE.
    bindEndereco(l, g, 8, 10);
    // Checked after binding, with an empty kind (11 or 14 digits). A refused number makes the run
    // skip the line with a message, and nothing is written.
    if (!ValidaCNPJCPF(l.Run(), QString(), cnpj)) {
        l.Run().Ignora(l.Prefixo() + TomadorInvalido(cnpj));
        return;
    }
    gravaCadastro(l, g, existe);
}

void RegistraImportadoresCadastros(TRegistroImportacao &r) {
    // Each entry gives the first line code, the second code ("T" has none), the table and the
    // handler.
    r.Registra({QStringLiteral("C"), QStringLiteral("10"), TabelaCadastro, InsereCadastro, {}});
    r.Registra({QStringLiteral("O"), QStringLiteral("11"), TabelaSocio, InsereComplemento, {}});
    r.Registra({QStringLiteral("T"), QString(), TabelaCadastro, InsereTomador17, {}});
}
