/*
 * Fills the note tables for the note report tests through esquema::exec with positional :P
 * parameters, on top of what esquema::insereNotaBasica writes. Each local helper inserts one row,
 * with the columns the tests never vary written straight into the SQL. insereDados then places
 * notes of three taxpayers inside and outside March 2026: some with items and some without, some
 * complementary, and cancellations of two types.
 */
#include "notasrel.h"
#include <QDate>

using esquema::CONTRIB;
using esquema::TOMADOR;
using esquema::exec;

namespace notasrel {
namespace {
void emitida(TConexao &c, const QString &cad, const QString &serie, int numero, const QDate &data,
             const QString &tomador, double total, double iss, double retido, const char *complementar) {
    // The total is bound once as :P6 and reused for the calculation base, the service value and
    // the total. The product value and the substitution base are zero, retido fills the
    // substitution ISS, and FPS_CODIGO 1 matches the CODFISCALSERVICOS row inserted below.
    exec(c,
         "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
         " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, USU_CODIGO, BD_INTREF)"
         " VALUES (:P1, :P2, :P3, :P4, 1, :P5, :P6, :P7, 0, :P8, :P6, 0, :P6, :P9, ' ', 0, 0)",
         {cad, serie, numero, data, tomador, total, iss, retido, complementar});
}
void itemEmitido(TConexao &c, const QString &cad, const QString &serie, int numero, int seq, const QString &servico,
                 const QString &descricao, double aliq, double iss, double total, int cst) {
    // The value list follows the :P numbering, so seq is bound as :P5 even though it comes after
    // numero in the signature. ATV_CODIGO is a single space.
    exec(c,
         "INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ,"
         " NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO)"
         " VALUES (:P1, :P2, :P3, :P4, :P5, :P6, :P7, :P8, :P9, ' ', :P10)",
         {cad, serie, numero, servico, seq, descricao, aliq, iss, total, cst});
}
void recebida(TConexao &c, const QString &cad, const QString &serie, int numero, const QDate &data,
              const QString &prestador, double total, double iss, const char *complementar) {
    // iss is :P6 and total is :P7. The total is repeated as the calculation base, the service
    // value and the total, and both substitution columns are zero.
    exec(c,
         "INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFR_VLRISS, NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS, NFR_VLRSERVICO,"
         " NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR, PTL_PROTOCOLORECEB, BD_INTREF, USU_CODIGO)"
         " VALUES (:P1, :P2, :P3, :P4, 1, :P5, :P6, 0, 0, :P7, :P7, 0, :P7, :P8, ' ', 0, 0)",
         {cad, serie, numero, data, prestador, iss, total, complementar});
}
void itemRecebido(TConexao &c, const QString &cad, const QString &prestador, const QString &serie, int numero,
                  int seq, const QString &servico, const QString &descricao, double aliq, double iss, double total,
                  int cst) {
    // The value list follows the SQL column order, not the signature. prestador, the second
    // argument, is bound as :P6 after seq, so changing one order without the other shifts every
    // value.
    exec(c,
         "INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NRI_CODSERVICO, NRI_CODSEQ,"
         " PDT_CNPJCPF, NRI_DESCSERVICO, NRI_ALIQISS, NRI_VLRISS, NRI_VLRTOTAL, CST_CODIGO, ATV_CODIGO)"
         " VALUES (:P1, :P2, :P3, :P4, :P5, :P6, :P7, :P8, :P9, :P10, :P11, ' ')",
         {cad, serie, numero, servico, seq, prestador, descricao, aliq, iss, total, cst});
}
void anulada(TConexao &c, const QString &cad, const QString &serie, int numero, const QDate &data, const char *tipo,
             const QString &obs) {
    exec(c,
         "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO, NFA_DTANULACAO,"
         " NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF) VALUES (:P1, 0, :P2, :P3, :P4, :P5, :P6, ' ', 0)",
         {cad, serie, numero, tipo, data, obs});
}
} // namespace

void insereDados(TConexao &c) {
    esquema::insereNotaBasica(c);
    // One statement serves both taxpayers, and each is registered as 'EMC'.
    const QString cad = "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EMC', :P2)";
    exec(c, cad, {DUNS, "GLOBAL INC"});
    exec(c, cad, {DIVERSOS, "CONSUMIDOR FINAL"});
    // PRT_CLIENTESDIVERSO points at DIVERSOS, the party that takes complementary note 2 and issues
    // received note 2.
    exec(c, "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 0, :P1)",
         {DIVERSOS});
    // Without a column list, the values must follow the table's own column order. This adds CST 2,
    // which the "Treinamento" item and DUNS's received item use.
    exec(c, "INSERT INTO SITUACAOTRIB VALUES (2, 'Isento', 0, 0, 'N', 2)");
    exec(c, "INSERT INTO CODFISCALSERVICOS (FPS_CODIGO, FPS_DESCRICAO) VALUES (1, 'Consultoria')");

    // Dates are offsets from 1 March: addDays(9) is 10 March, addDays(11) is 12 March, and so on
    // up to addDays(19), which is 20 March.
    const QDate mar(2026, 3, 1);
    // The two item totals, 600 + 400, add up to the note's 1000.
    emitida(c, CONTRIB, "A", 1, mar.addDays(9), TOMADOR, 1000, 50, 0, "N");
    itemEmitido(c, CONTRIB, "A", 1, 1, "1.01", "Consultoria", 5, 30, 600, 1);
    itemEmitido(c, CONTRIB, "A", 1, 2, "1.02", "Treinamento", 2.5, 10, 400, 2);
    emitida(c, CONTRIB, "A", 2, mar.addDays(11), DIVERSOS, 200, 10, 4, "S");   // no items
    emitida(c, CONTRIB, "A", 3, QDate(2026, 4, 10), TOMADOR, 999, 9, 0, "N");  // after March
    emitida(c, DUNS, "B", 7, mar.addDays(14), TOMADOR, 300, 15, 0, "N");
    itemEmitido(c, DUNS, "B", 7, 1, "7.02", "Obra", 5, 15, 300, 1);
    // TOMADOR issues a note to CONTRIB, so CONTRIB also appears as the taking party. The ISS is
    // 1234.5 × 0.2% = 2.469, stored as 2.47.
    emitida(c, TOMADOR, "C", 5, mar.addDays(19), CONTRIB, 1234.5, 2.47, 0, "N");
    itemEmitido(c, TOMADOR, "C", 5, 1, "1.01", "Consultoria", 0.2, 2.47, 1234.5, 1);

    // The ISS is 500 × 5% = 25, matching the single item. DUNS's received note 3 below works the
    // same way: 60 × 5% = 3.
    recebida(c, CONTRIB, "R", 1, mar.addDays(4), TOMADOR, 500, 25, "N");
    itemRecebido(c, CONTRIB, TOMADOR, "R", 1, 1, "1.01", "Consultoria", 5, 25, 500, 1);
    recebida(c, CONTRIB, "R", 2, mar.addDays(5), DIVERSOS, 80, 4, "S");   // no items
    recebida(c, DUNS, "R", 3, mar.addDays(6), CONTRIB, 60, 3, "N");
    itemRecebido(c, DUNS, CONTRIB, "R", 3, 1, "7.02", "Obra", 5, 3, 60, 2);

    // Four cancellations fall on 5 to 8 March and one on 1 April. Two types are used, "CANCELADA"
    // and "EXTRAVIADA", and three taxpayers are covered.
    anulada(c, CONTRIB, "A", 10, mar.addDays(4), "CANCELADA", "Erro de digitação");
    anulada(c, CONTRIB, "A", 11, mar.addDays(5), "EXTRAVIADA", "Talão perdido");
    anulada(c, DUNS, "B", 3, mar.addDays(6), "CANCELADA", "Duplicada");
    anulada(c, TOMADOR, "C", 1, mar.addDays(7), "CANCELADA", "Valor errado");
    anulada(c, CONTRIB, "A", 12, QDate(2026, 4, 1), "CANCELADA", "Abril");
}
} // namespace notasrel
