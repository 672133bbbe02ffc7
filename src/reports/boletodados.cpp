/*
 * Data for the payment-slip window. Confere rejects a blank taxpayer, month or year and names the
 * field at fault. The Consulta functions build statements with bound values over the debit tables,
 * and the Le functions run them only after checking that the table and its columns exist.
 * MontaBoleto then merges the city hall's EMPRESA row and the taxpayer's CADASTRO and CADASTROCOMP
 * data into a debit row, under the names the layout prints.
 */
#include "boletodados.h"
#include "foundation/db/rotinasbd.h"

namespace BoletoDados {

TRecusa Confere(const QString &cnpjCpf, int mes, int ano) {
    // The checks run in order, so when every box is blank only the registration message comes
    // back; a text of blanks counts as blank.
    if (cnpjCpf.trimmed().isEmpty()) return {MsgInscricao, TCampo::Inscricao};
    // 0 or less stands for an empty box; any month of 1 or more passes here.
    if (mes <= 0) return {MsgMes, TCampo::Mes};
    if (ano <= 0) return {MsgAno, TCampo::Ano};
    // An empty TRecusa has Campo Nenhum, so Recusado() is false.
    return {};
}

TConsultaRel ConsultaLancamentos(const QString &cnpjCpf, int mes, int ano) {
    TConsultaRel r;
    r.linhas << "SELECT * FROM LANCDEBITOS"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND CDT_TIPOCADASTRO = 2"
          << "AND LCT_ANODEBITO = :LCT_ANODEBITO AND LCT_NRPARCELA = :LCT_NRPARCELA";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), cnpjCpf.trimmed()});
    r.parametros.append({QStringLiteral("LCT_ANODEBITO"), ano});
    // The month is matched against the installment number: month 3 selects installment 3 of that
    // year.
    r.parametros.append({QStringLiteral("LCT_NRPARCELA"), mes});
    return r;
}

TConsultaRel ConsultaMovReceber(const QString &cnpjCpf, int mes, int ano) {
    TConsultaRel r;
    r.linhas << "SELECT * FROM MOVRECEBER"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << "AND MRC_ANODIVIDA = :MRC_ANODIVIDA AND MRC_MESDIVIDA = :MRC_MESDIVIDA";
    r.parametros.append({QStringLiteral("CAD_CNPJCPF"), cnpjCpf.trimmed()});
    r.parametros.append({QStringLiteral("MRC_ANODIVIDA"), ano});
    r.parametros.append({QStringLiteral("MRC_MESDIVIDA"), mes});
    return r;
}

namespace {
bool temColunas(const QString &tabela, const QStringList &colunas, TConexao *db) {
    LiberaListaTabelas();   // the catalogue as it is now, not as first read
    // A missing table or a missing column makes the caller return no rows instead of running a
    // statement the database would refuse.
    if (!TabelaCriadaBanco(db, tabela)) return false;
    for (const QString &c : colunas)
        if (!VerificaSeCampoExiste(tabela, c, db)) return false;
    return true;
}
} // namespace

QList<TLinhaRel> LeLancamentos(const QString &cnpjCpf, int mes, int ano, TConexao *db) {
    if (!temColunas("LANCDEBITOS", {"CAD_CNPJCPF", "CDT_TIPOCADASTRO", "LCT_ANODEBITO", "LCT_NRPARCELA"}, db))
        return {};
    return LeLinhas(ConsultaLancamentos(cnpjCpf, mes, ano), db);
}

QList<TLinhaRel> LeMovReceber(const QString &cnpjCpf, int mes, int ano, TConexao *db) {
    if (!temColunas("MOVRECEBER", {"CAD_CNPJCPF", "MRC_ANODIVIDA", "MRC_MESDIVIDA"}, db)) return {};
    return LeLinhas(ConsultaMovReceber(cnpjCpf, mes, ano), db);
}

TLinhaRel MontaBoleto(const TLinhaRel &debito, const QString &cnpjCpf, TConexao *db) {
    // The work starts from a copy of the debit row, so the debit's own values for NOME, CNPJ and
    // the other filled keys win over the registers.
    TLinhaRel b = debito;
    TConsultaRel emp;
    emp.linhas << "SELECT EMP_CODIGO, EMP_RAZAOSOC, EMP_FANTASIA, EMP_LOGRADOURO, EMP_BAIRRO, EMP_CIDADE, EMP_CEP,"
            << "  EMP_CGC, EMP_FONE, EMP_FAX, UF_SIGLA FROM EMPRESA";
    const auto e = LeLinhas(emp, db);
    // Every column of the first EMPRESA row overwrites the same-named key, since insert replaces;
    // when EMPRESA has no rows, nothing is added.
    if (!e.isEmpty())
        for (auto it = e.first().begin(); it != e.first().end(); ++it) b.insert(it.key(), it.value());
    TConsultaRel cad;
    cad.linhas << "SELECT CAD.CAD_RAZSOCIAL, CAD.CAD_INSCMUNICIPAL, CAD.CAD_LOGRADOURO, CAD.CAD_BAIRRO, CAD.CAD_CIDADE,"
            << "  CAD.CAD_CEP, CAD.CAD_UF, CAC.CAC_SOCRESPONSAVEL, CAC.CAC_LOGRADOUROSOC, CAC.CAC_BAIRROSOC,"
            << "  CAC.CAC_CIDADESOC, CAC.CAC_CEPSOCIO, CAC.CAC_UFSOC, CAC.CAC_CNPJCPFSOCIORESP"
            << "FROM CADASTRO CAD LEFT JOIN CADASTROCOMP CAC ON CAC.CAD_CNPJCPF = CAD.CAD_CNPJCPF"
            << "WHERE CAD.CAD_CNPJCPF = :CAD_CNPJCPF";
    cad.parametros.append({QStringLiteral("CAD_CNPJCPF"), cnpjCpf.trimmed()});
    const auto c = LeLinhas(cad, db);
    // A taxpayer with no CADASTRO row gives an empty row, so the blank fields stay empty. The LEFT
    // JOIN gives CADASTRO data even without a CADASTROCOMP row.
    const TLinhaRel l = c.isEmpty() ? TLinhaRel() : c.first();
    // What the debit row already names stays; the registers fill the rest.
    auto poe = [&](const char *campo, const char *coluna) {
        const QString k = QString::fromLatin1(campo);
        // A key counts as blank when it is missing, null or only spaces: a debit row with NOME "
        // " gets CAD_RAZSOCIAL.
        if (b.value(k).toString().trimmed().isEmpty()) b.insert(k, l.value(QString::fromLatin1(coluna)));
    };
    poe("NOME", "CAD_RAZSOCIAL");
    poe("INSCRICAO", "CAD_INSCMUNICIPAL");
    poe("ENDERECO", "CAD_LOGRADOURO");
    poe("BAIRRO", "CAD_BAIRRO");
    poe("CIDADE", "CAD_CIDADE");
    poe("CEP", "CAD_CEP");
    poe("ESTADO", "CAD_UF");
    poe("CTB_SOCRESPONSAVEL", "CAC_SOCRESPONSAVEL");
    poe("CTB_LOGRADOUROSOC", "CAC_LOGRADOUROSOC");
    poe("CTB_BAIRROSOC", "CAC_BAIRROSOC");
    poe("CTB_CIDADESOC", "CAC_CIDADESOC");
    poe("CTB_CEPSOCIO", "CAC_CEPSOCIO");
    poe("CTB_UFSOC", "CAC_UFSOC");
    poe("CTB_CPFSOCIORESP", "CAC_CNPJCPFSOCIORESP");
    // With no CNPJ in the debit row, the typed document, trimmed, is used.
    if (b.value("CNPJ").toString().trimmed().isEmpty()) b.insert("CNPJ", cnpjCpf.trimmed());
    return b;
}

} // namespace BoletoDados
