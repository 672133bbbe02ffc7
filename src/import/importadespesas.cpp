#include "importadespesas.h"
#include "foundation/support/sessao.h"
#include "importadores.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/globais.h"
#include "importacao.h"
#include "importaregras.h"
#include "validadoresimportacao.h"

namespace msgImpDespesas {
// The table named in the per-line error text of a "D" line; the row itself goes to DESPESAS.
const QString TabelaErro = QStringLiteral("DESPESA");
const QString CNPJVazio = QStringLiteral(" ] - [DESPESAS] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString AnoVazio = QStringLiteral(" ] - [DESPESAS] O campo DCT_ANO [Delimitador nº 3] não pode estar em branco!");
const QString MesVazio = QStringLiteral(" ] - [DESPESAS] O campo DCT_MES [Delimitador nº 4] não pode estar em branco!");
} // namespace msgImpDespesas

namespace msgImpAnual {
const QString Tabela = QStringLiteral("DECLARACAOANUAL");
const QString NaoLocalizado = QStringLiteral(
    " ] - [DECLARACAOANUAL] Contribuinte não localizado, o CNPJ/CPF [Delimitador nº 2] não está cadastrado na base de dados!");
const QString CNPJVazio =
    QStringLiteral(" ] - [DECLARACAOANUAL] O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!");
const QString AnoInvalido = QStringLiteral("Ano inválido, deve ter o tamanho de 4 caracteres!");
} // namespace msgImpAnual

// The year and month are looked at only when the taxpayer is empty, so a line with a taxpayer gets
// an empty list whatever fields 3 and 4 hold. The taxpayer is tested as given and the year and
// month after trimming, so a year of three spaces counts as blank.
QStringList VaziosDespesas(const QString &contribuinte, const QString &ano, const QString &mes) {
    using namespace msgImpDespesas;
    if (!contribuinte.isEmpty()) return {};
    QStringList r{CNPJVazio};
    if (ano.trimmed().isEmpty()) r << AnoVazio;
    if (mes.trimmed().isEmpty()) r << MesVazio;
    return r;
}

// Points become commas before the conversion, so both separators reach InteiroOuZero alike; a
// count that is not a whole number is stored as 0 instead of failing the line.
int FuncionariosDespesas(const QString &campo) { return InteiroOuZero(trocaPontoPorVirgula(campo)); }

namespace {
// The insert takes the protocol as a parameter, which the importer sets to a single space.
const QString kInsereDespesas = QStringLiteral(
    "INSERT INTO DESPESAS (  CAD_CNPJCPF, USU_CODIGO, DCT_ANO, DCT_MES, DCT_VLRAGUA, DCT_VLRENERGELETRICA,"
    " DCT_VLRTELEFONIA, DCT_VLRSERVCONTABEIS, DCT_VLRALUGUEL, DCT_VLRMATCONSUMO, DCT_VLRMANUTEQUIP,"
    " DCT_VLRCOMBUSTIVEIS, DCT_QTFUNCIONARIOS, DCT_VLRSALARIOSFUNC, DCT_VLRENCARGOSSOCIAIS, DCT_VLRRETIRADASOCIOS,"
    " DCT_VLRINVESTIMENTOS, DCT_VLRPUBLICIDADE, DCT_VLRIMPOSTOS, DCT_VLROUTRASDESPESAS, PTL_PROTOCOLORECEB) VALUES"
    " ( :CAD_CNPJCPF, :USU_CODIGO, :DCT_ANO, :DCT_MES, :DCT_VLRAGUA, :DCT_VLRENERGELETRICA, :DCT_VLRTELEFONIA,"
    " :DCT_VLRSERVCONTABEIS, :DCT_VLRALUGUEL, :DCT_VLRMATCONSUMO, :DCT_VLRMANUTEQUIP, :DCT_VLRCOMBUSTIVEIS,"
    " :DCT_QTFUNCIONARIOS, :DCT_VLRSALARIOSFUNC, :DCT_VLRENCARGOSSOCIAIS, :DCT_VLRRETIRADASOCIOS,"
    " :DCT_VLRINVESTIMENTOS, :DCT_VLRPUBLICIDADE, :DCT_VLRIMPOSTOS, :DCT_VLROUTRASDESPESAS, :PTL_PROTOCOLORECEB)");
// The key columns (taxpayer, year, month) appear only in the WHERE clause and the protocol is not
// touched, so an update keeps the row's key and protocol.
const QString kAtualizaDespesas = QStringLiteral(
    "UPDATE DESPESAS SET USU_CODIGO = :USU_CODIGO, DCT_VLRAGUA = :DCT_VLRAGUA, DCT_VLRENERGELETRICA ="
    " :DCT_VLRENERGELETRICA, DCT_VLRTELEFONIA = :DCT_VLRTELEFONIA, DCT_VLRSERVCONTABEIS = :DCT_VLRSERVCONTABEIS,"
    " DCT_VLRALUGUEL = :DCT_VLRALUGUEL, DCT_VLRMATCONSUMO = :DCT_VLRMATCONSUMO, DCT_VLRMANUTEQUIP ="
    " :DCT_VLRMANUTEQUIP, DCT_VLRCOMBUSTIVEIS = :DCT_VLRCOMBUSTIVEIS, DCT_QTFUNCIONARIOS = :DCT_QTFUNCIONARIOS,"
    " DCT_VLRSALARIOSFUNC = :DCT_VLRSALARIOSFUNC, DCT_VLRENCARGOSSOCIAIS = :DCT_VLRENCARGOSSOCIAIS,"
    " DCT_VLRRETIRADASOCIOS = :DCT_VLRRETIRADASOCIOS, DCT_VLRINVESTIMENTOS = :DCT_VLRINVESTIMENTOS,"
    " DCT_VLRPUBLICIDADE = :DCT_VLRPUBLICIDADE, DCT_VLRIMPOSTOS = :DCT_VLRIMPOSTOS, DCT_VLROUTRASDESPESAS ="
    " :DCT_VLROUTRASDESPESAS WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DCT_ANO = :DCT_ANO AND DCT_MES = :DCT_MES");
// Unlike the monthly insert, the protocol here is a single-space literal and no user column is
// written.
const QString kInsereAnual = QStringLiteral(
    "INSERT INTO DECLARACAOANUAL (CAD_CNPJCPF, DEA_ANO, DEA_VLRRECEITA, DEA_VLRDESPESA, DEA_FUNCATIVOSINI,"
    " DEA_FUNCATIVOSFIM, DEA_VLRATIVO, DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ, DEA_VLRCAPITALSOCIAL,"
    " PTL_PROTOCOLORECEB) VALUES (:CAD_CNPJCPF, :DEA_ANO, :DEA_VLRRECEITA, :DEA_VLRDESPESA, :DEA_FUNCATIVOSINI,"
    " :DEA_FUNCATIVOSFIM, :DEA_VLRATIVO, :DEA_VLRPASSIVO, :DEA_VLRPATRIMONIOLIQ, :DEA_VLRCAPITALSOCIAL, ' ')");
// Updates by taxpayer and year, leaving the key and the protocol as stored.
const QString kAtualizaAnual = QStringLiteral(
    "UPDATE DECLARACAOANUAL SET DEA_VLRRECEITA = :DEA_VLRRECEITA, DEA_VLRDESPESA = :DEA_VLRDESPESA,"
    " DEA_FUNCATIVOSINI = :DEA_FUNCATIVOSINI, DEA_FUNCATIVOSFIM = :DEA_FUNCATIVOSFIM, DEA_VLRATIVO ="
    " :DEA_VLRATIVO, DEA_VLRPASSIVO = :DEA_VLRPASSIVO, DEA_VLRPATRIMONIOLIQ = :DEA_VLRPATRIMONIOLIQ,"
    " DEA_VLRCAPITALSOCIAL = :DEA_VLRCAPITALSOCIAL WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DEA_ANO = :DEA_ANO");
// The value columns and their fields.
struct TColunaCampo {
    // Position of the field in the line, counted from 1 as CampoLinha counts.
    int campo;
    // Column name, used both as the parameter name and as the column handed to NumeroCampo for the
    // error text.
    const char *coluna;
};
// "D" from field 5 on; field 13, the employees, is not a value.
const TColunaCampo kValoresDespesas[] = {
    {5, "DCT_VLRAGUA"},           {6, "DCT_VLRENERGELETRICA"},   {7, "DCT_VLRTELEFONIA"},
    {8, "DCT_VLRSERVCONTABEIS"},  {9, "DCT_VLRALUGUEL"},         {10, "DCT_VLRMATCONSUMO"},
    {11, "DCT_VLRMANUTEQUIP"},    {12, "DCT_VLRCOMBUSTIVEIS"},   {14, "DCT_VLRSALARIOSFUNC"},
    {15, "DCT_VLRENCARGOSSOCIAIS"}, {16, "DCT_VLRRETIRADASOCIOS"}, {17, "DCT_VLRINVESTIMENTOS"},
    {18, "DCT_VLRPUBLICIDADE"},   {19, "DCT_VLRIMPOSTOS"},       {20, "DCT_VLROUTRASDESPESAS"},
};
// "60" fields 4 to 9 (the expenses come before the revenue); 10 and 11 are whole numbers.
const TColunaCampo kValoresAnual[] = {
    {4, "DEA_VLRDESPESA"}, {5, "DEA_VLRRECEITA"}, {6, "DEA_VLRATIVO"}, {7, "DEA_VLRPASSIVO"},
    {8, "DEA_VLRPATRIMONIOLIQ"}, {9, "DEA_VLRCAPITALSOCIAL"},
};
// Employee counts at the start and end of the year, converted as whole numbers rather than as
// values.
const TColunaCampo kFuncionariosAnual[] = {{10, "DEA_FUNCATIVOSINI"}, {11, "DEA_FUNCATIVOSFIM"}};

} // namespace

void InsereDespesas20(TLinhaImportacao &l) {
    using namespace msgImpDespesas;
    // The registration's taxpayer when one has it; else the digits as they are.
    const QString contribuinte = DeclaranteLinha(l);
    // The taxpayer passed is the one DeclaranteLinha resolved, so the blank messages follow from
    // its result rather than from field 2's raw text.
    const QStringList vazios = VaziosDespesas(contribuinte, l.Campo(3), l.Campo(4));
    if (!vazios.isEmpty()) {
        // Each blank field gets its own log line but the line is counted ignored only once, which
        // a single Ignora call per text would not give.
        for (const QString &t : vazios) l.Run().Registra(l.Prefixo() + t);
        ++l.Run().Contadores().Ignorados;
        return;
    }
    // Field 2 is only marked, because the taxpayer was already taken through DeclaranteLinha; the
    // mark still makes a later error name CAD_CNPJCPF.
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    // Reading through Le records DCT_ANO as the current field before the conversion, so any error
    // the conversion raises names that column; the month works the same way.
    const int ano = InteiroEstrito(l.Le(3, QStringLiteral("DCT_ANO")));
    const int mes = InteiroEstrito(l.Le(4, QStringLiteral("DCT_MES")));
    TGravacaoLinha g(l, QStringLiteral("DESPESAS"),
                     {{QStringLiteral("CAD_CNPJCPF"), contribuinte},
                      {QStringLiteral("DCT_ANO"), ano},
                      {QStringLiteral("DCT_MES"), mes}},
                     kAtualizaDespesas, kInsereDespesas);
    TQuery &q = g.Comando();
    // The session's user is recorded on the stored row, whether inserted or updated.
    q.ParamByName(QStringLiteral("USU_CODIGO"), l.Run().Sessao().CodUsuario);
    // Walks fields 5 to 20 except 13, converting each through NumeroCampo under its own column
    // name.
    for (const TColunaCampo &v : kValoresDespesas) {
        const QString col = QString::fromLatin1(v.coluna);
        q.ParamByName(col, NumeroCampo(l, v.campo, col));
    }
    // Field 13 is kept out of the value table and goes through FuncionariosDespesas, so "12"
    // stores 12 and a blank stores 0.
    q.ParamByName(QStringLiteral("DCT_QTFUNCIONARIOS"),
                  FuncionariosDespesas(l.Le(13, QStringLiteral("DCT_QTFUNCIONARIOS"))));
    // A single space as the protocol of an inserted row.
    q.ParamByName(QStringLiteral("PTL_PROTOCOLORECEB"), QStringLiteral(" "));
    g.Grava();
}

void InsereDeclaracaoAnual60(TLinhaImportacao &l) {
    using namespace msgImpAnual;
    // Unlike "D", the taxpayer comes straight from field 2 through DocumentoImportacao, not
    // through DeclaranteLinha.
    const QString contribuinte = DocumentoImportacao(l.Campo(2));
    // The registration check runs before the blank check, so a blank document reaches the
    // CNPJVazio message only when CadastroExiste accepts an empty key.
    if (!CadastroExiste(l.Run(), contribuinte)) {
        l.Run().Ignora(l.Prefixo() + NaoLocalizado);
        return;
    }
    if (contribuinte.isEmpty()) {
        l.Run().Ignora(l.Prefixo() + CNPJVazio);
        return;
    }
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    // The raw text is kept for the length check below; the number converted from it is the key.
    const QString campoAno = l.Le(3, QStringLiteral("DEA_ANO"));
    const int ano = InteiroEstrito(campoAno);
    TGravacaoLinha g(l, QStringLiteral("DECLARACAOANUAL"),
                     {{QStringLiteral("CAD_CNPJCPF"), contribuinte}, {QStringLiteral("DEA_ANO"), ano}}, kAtualizaAnual,
                     kInsereAnual);
    // Example: "2024" passes, while "24" fails with field 3 named. The check waits until after
    // TGravacaoLinha because the text depends on Existe: when no row exists, it starts with a
    // space.
    if (campoAno.size() != 4)
        Falha(l, TFalhaCampo{3, QStringLiteral("DEA_ANO"), g.Existe() ? AnoInvalido : QStringLiteral(" ") + AnoInvalido});
    TQuery &q = g.Comando();
    for (const TColunaCampo &v : kValoresAnual) {
        const QString col = QString::fromLatin1(v.coluna);
        q.ParamByName(col, NumeroCampo(l, v.campo, col));
    }
    // The employee counts go through InteiroEstrito directly, without the point-to-comma step of
    // the monthly count.
    for (const TColunaCampo &v : kFuncionariosAnual) {
        const QString col = QString::fromLatin1(v.coluna);
        q.ParamByName(col, InteiroEstrito(l.Le(v.campo, col)));
    }
    g.Grava();
}

// Each type has a code in only one layout family, the other left empty; neither has a validator,
// and errors escaping them are not dropped.
void RegistraImportadoresDespesas(TRegistroImportacao &r) {
    r.Registra({QStringLiteral("D"), QString(), msgImpDespesas::TabelaErro, InsereDespesas20, {}});
    r.Registra({QString(), QStringLiteral("60"), msgImpAnual::Tabela, InsereDeclaracaoAnual60, {}});
}
