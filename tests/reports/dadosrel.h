/*
 * Writes the shared report rows through bancorel::insere, with one helper per table that fixes
 * every column the tests leave alone. mesDeMarco calls the helpers in turn to build the month.
 * Nothing here deletes rows, so it expects an emptied database; calling a helper twice inserts its
 * row twice.
 */
#pragma once
#include "bancorel.h"
#include <QDate>
#include <QTime>

// A small month of one taxpayer that the receipt and statement tests share:
// March 2026 of CONTRIB ("ACME SERVICOS"), delivered under protocol "P-MAR"
// (an earlier delivery "P-OLD" replaced), February under "P-FEV".
//   issued  1/A 100,00: items CST 10 ISS 1,00 and CST 11 ISS 2,50 (base 50,00 each)
//   issued  2/A 200,00: items CST 12 ISS 4,00 and CST 15 ISS 9,00 (15 has no tax situation row)
//   issued  3/A in April under the same protocol (another month: left out)
//   received 7/B from TOMADOR 80,00: items CST 21 ISS 3,00 and CST 23 ISS 1,50
//   two cancelled notes under "P-MAR"; yearly information of 2025
namespace dadosrel {

// Only the number, name and type vary; the municipal registration and the address are the same for
// every taxpayer.
inline void contribuinte(TConexao &c, const QString &cnpj, const QString &nome, const QString &tipo = "EMC") {
    bancorel::insere(c, "CADASTRO", {{"CAD_CNPJCPF", cnpj}, {"CAD_TIPOCADASTRO", tipo}, {"CAD_RAZSOCIAL", nome},
                                     {"CAD_INSCMUNICIPAL", "9988"}, {"CAD_CIDADE", "CURITIBA"}, {"CAD_UF", "PR"},
                                     {"CAD_CEP", "80010000"}, {"CAD_LOGRADOURO", "RUA XV"}, {"CAD_NUMERO", "100"}});
}

inline void protocolo(TConexao &c, const QString &cnpj, const QString &prot, int ano, int mes,
                      const QString &tipo = "OFICIAL", const QVariant &atualizado = "S", QDate data = QDate(),
                      const QString &nfse = "N") {
    // A date left invalid becomes the fifth day of the following month. For ano 2026 and mes 3,
    // QDate(2026, 3, 1).addMonths(1) gives 1 April, and addDays(4) gives 5 April. For December,
    // addMonths carries the year over.
    if (!data.isValid()) data = QDate(ano, mes, 1).addMonths(1).addDays(4);
    // atualizado is a QVariant and is bound exactly as given. The time, the complement flag, the
    // channel and the IP are the same on every protocol.
    bancorel::insere(c, "PROTORECEBIQAM",
                     {{"CAD_CNPJCPF", cnpj}, {"PTL_PROTOCOLORECEB", prot}, {"PTL_QAMANO", ano}, {"PTL_QAMMES", mes},
                      {"PTL_TIPOPROTOCOLO", tipo}, {"PTL_ATUALIZADO", atualizado}, {"PTL_DATA", data},
                      {"PTL_HORA", QTime(14, 30)}, {"PTL_COMPLEMENTAR", "N"}, {"PTL_EMISSORNFSE", nfse},
                      {"PTL_FORMARECEB", "INTERNET"}, {"PTL_IP", "127.0.0.1"}});
}

inline void situacao(TConexao &c, int cst, const QString &descricao, const QString &debito, int sit) {
    // debito is stored as CST_GERADEBITO ("S" or "N") and sit as SIT_CODIGO. mesDeMarco uses sit 1
    // and 3 for issued CSTs and sit 2 for received ones.
    bancorel::insere(c, "SITUACAOTRIB", {{"CST_CODIGO", cst}, {"CST_DESCRICAO", descricao},
                                         {"CST_GERADEBITO", debito}, {"SIT_CODIGO", sit}});
}

inline void emitida(TConexao &c, const QString &cnpj, int numero, QDate data, double total, const QString &prot,
                    const QString &tomador = QString()) {
    // The series is always "A", the service value equals the total, the product value is zero and
    // the ISS on the note itself is zero. An empty tomador falls back to the same digits as
    // bancorel::TOMADOR.
    bancorel::insere(c, "NFEMITIDA", {{"CAD_CNPJCPF", cnpj}, {"NFE_SERIE", "A"}, {"NFE_NUMERONF", numero},
                                      {"NFE_DTEMISSAO", data}, {"PDT_CNPJCPF", tomador.isEmpty() ? QString("52998224725") : tomador},
                                      {"NFE_VLRTOTAL", total}, {"NFE_VLRSERVICO", total}, {"NFE_VLRPRODUTO", 0.0},
                                      {"NFE_VLRISS", 0.0}, {"NFE_CODIBGE", 4106902},
                                      {"PTL_PROTOCOLORECEB", prot}});
}

inline void itemEmitido(TConexao &c, const QString &cnpj, int numero, int seq, int cst, double base, double iss) {
    // base goes into NEI_VLRTOTAL. The rate is fixed at 5.0 and the activity at "1.05". The
    // description follows seq, so seq 2 gives "SERVICO 2".
    bancorel::insere(c, "NFEMITIDAITENS", {{"CAD_CNPJCPF", cnpj}, {"NFE_SERIE", "A"}, {"NFE_NUMERONF", numero},
                                           {"NEI_CODSEQ", seq}, {"CST_CODIGO", cst}, {"NEI_VLRTOTAL", base},
                                           {"NEI_VLRISS", iss}, {"NEI_ALIQISS", 5.0}, {"ATV_CODIGO", "1.05"},
                                           {"NEI_DESCSERVICO", QString("SERVICO %1").arg(seq)}});
}

inline void recebida(TConexao &c, const QString &cnpj, int numero, QDate data, double total, const QString &prot) {
    // The series is always "B", and the other party is always the TOMADOR digits; there is no
    // parameter for it.
    bancorel::insere(c, "NFRECEBIDA", {{"CAD_CNPJCPF", cnpj}, {"NFR_SERIE", "B"}, {"NFR_NUMERONF", numero},
                                       {"NFR_DTEMISSAO", data}, {"PDT_CNPJCPF", "52998224725"},
                                       {"NFR_VLRTOTAL", total}, {"NFR_VLRSERVICO", total}, {"NFR_VLRPRODUTO", 0.0},
                                       {"NFR_VLRISS", 0.0}, {"NFR_CODIBGE", 4106902},
                                       {"PTL_PROTOCOLORECEB", prot}});
}

inline void itemRecebido(TConexao &c, const QString &cnpj, int numero, int seq, int cst, double base, double iss) {
    // The rate is fixed at 2.0, the activity at "7.02" and the description at "OBRA". The other
    // party matches the one recebida writes.
    bancorel::insere(c, "NFRECEBIDAITENS", {{"CAD_CNPJCPF", cnpj}, {"NFR_SERIE", "B"}, {"NFR_NUMERONF", numero},
                                            {"PDT_CNPJCPF", "52998224725"}, {"NRI_CODSEQ", seq}, {"CST_CODIGO", cst},
                                            {"NRI_VLRTOTAL", base}, {"NRI_VLRISS", iss}, {"NRI_ALIQISS", 2.0},
                                            {"ATV_CODIGO", "7.02"}, {"NRI_DESCSERVICO", "OBRA"}});
}

inline void anulada(TConexao &c, const QString &cnpj, int numero, QDate data, const QString &prot) {
    // Every cancellation is in series "A" and of type "CANCELADA", with the same remark.
    bancorel::insere(c, "NFANULADA", {{"CAD_CNPJCPF", cnpj}, {"NFA_SERIE", "A"}, {"NFA_NUMERONF", numero},
                                      {"NFA_DTANULACAO", data}, {"NFA_TIPOANULACAO", "CANCELADA"},
                                      {"NFA_OBSERVACAO", "ERRO"}, {"PTL_PROTOCOLORECEB", prot}});
}

inline void contador(TConexao &c, const QString &cnpj, const QString &nome) {
    // CTD_CODIGO is always 1, so a second call adds a second accountant with the same code.
    bancorel::insere(c, "CONTADOR", {{"CTD_CODIGO", 1}, {"CTD_NOME", nome}, {"CTD_CNPJCPF", cnpj},
                                     {"CTD_CODIGOCRC", "PR-123"}, {"CTD_CEP", "80020000"}, {"CTD_UF", "PR"},
                                     {"CTD_CIDADE", "CURITIBA"}});
}

inline void semMovimento(TConexao &c, const QString &cnpj, int ano, int mes, const QString &prest,
                         const QString &tom, const QString &prot = QString()) {
    // prest and tom go into the two no-movement flag columns. prot defaults to an empty QString.
    bancorel::insere(c, "DECLARACAOMOV", {{"CAD_CNPJCPF", cnpj}, {"DCM_ANO", ano}, {"DCM_MES", mes},
                                          {"DCM_SEMMOVPRESTADOS", prest}, {"DCM_SEMMOVTOMADOS", tom},
                                          {"PTL_PROTOCOLORECEB", prot}});
}

inline void mesDeMarco(TConexao &c) {
    using bancorel::CONTRIB;
    contribuinte(c, CONTRIB, "ACME SERVICOS");
    bancorel::insere(c, "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"},
                                    {"EMP_SITE", "www.teste.gov.br"}});
    // Situations exist for CSTs 10, 11, 12, 21, 22 and 23. Item CST 15 has none, and no item uses
    // 22.
    situacao(c, 10, "Isento", "N", 1);
    situacao(c, 11, "Tributado", "S", 1);
    situacao(c, 12, "Fora", "S", 3);
    situacao(c, 21, "Retido", "S", 2);
    situacao(c, 22, "Retido outro", "S", 2);
    situacao(c, 23, "Tomado", "N", 2);
    // P-OLD and P-MAR both cover March 2026. P-OLD is typed RETIFICADO and dated 1 April, two days
    // before P-MAR.
    protocolo(c, CONTRIB, "P-OLD", 2026, 3, "RETIFICADO", "S", QDate(2026, 4, 1));
    protocolo(c, CONTRIB, "P-MAR", 2026, 3, "OFICIAL", "S", QDate(2026, 4, 3));
    protocolo(c, CONTRIB, "P-FEV", 2026, 2, "OFICIAL", "S", QDate(2026, 3, 2));
    // Each note's item bases add up to its total: 50 + 50 = 100 here, and 150 + 50 = 200 for note
    // 2. Item ISS sums to 3.50 for note 1 and to 13.00 for note 2, while the notes themselves
    // carry zero ISS.
    emitida(c, CONTRIB, 1, QDate(2026, 3, 5), 100.0, "P-MAR");
    itemEmitido(c, CONTRIB, 1, 1, 10, 50.0, 1.0);
    itemEmitido(c, CONTRIB, 1, 2, 11, 50.0, 2.5);
    emitida(c, CONTRIB, 2, QDate(2026, 3, 31), 200.0, "P-MAR");
    itemEmitido(c, CONTRIB, 2, 1, 12, 150.0, 4.0);
    itemEmitido(c, CONTRIB, 2, 2, 15, 50.0, 9.0);
    // The note is dated 1 April but filed under P-MAR, so a filter on protocol alone would take it
    // in, while one on the issue month would not.
    emitida(c, CONTRIB, 3, QDate(2026, 4, 1), 999.0, "P-MAR");
    itemEmitido(c, CONTRIB, 3, 1, 11, 999.0, 50.0);
    // The item bases are 50 + 30 = 80, which equals the note total, and the item ISS totals 4.50.
    recebida(c, CONTRIB, 7, QDate(2026, 3, 12), 80.0, "P-MAR");
    itemRecebido(c, CONTRIB, 7, 1, 21, 50.0, 3.0);
    itemRecebido(c, CONTRIB, 7, 2, 23, 30.0, 1.5);
    // Notes 8 and 9 are cancelled in March under P-MAR; note 10 is cancelled in February under
    // P-FEV.
    anulada(c, CONTRIB, 8, QDate(2026, 3, 20), "P-MAR");
    anulada(c, CONTRIB, 9, QDate(2026, 3, 21), "P-MAR");
    anulada(c, CONTRIB, 10, QDate(2026, 2, 21), "P-FEV");
    bancorel::insere(c, "DECLARACAOANUAL", {{"CAD_CNPJCPF", CONTRIB}, {"DEA_ANO", 2025}, {"DEA_FUNCATIVOSINI", 3},
                                            {"DEA_FUNCATIVOSFIM", 5}, {"DEA_VLRRECEITA", 12345.67},
                                            {"DEA_VLRDESPESA", 1000.0}});
}

} // namespace dadosrel
