/*
 * Imports issued and received note header lines through one routine, importa, which a TNota value
 * steers between the two tables and column prefixes. A line is checked field by field, then
 * refused for a month without movement or an unregistered party. It is then classed against stored
 * notes as new, existing or another party's number, using a run-wide cache filled 512 numbers at a
 * time. An existing note is updated only after the user confirms. The note's fate is recorded
 * under ChaveNFEmitida or ChaveNFRecebida for the item importers, and each inserted note is added
 * to the cache for later lines.
 */
#include "importanotas.h"
#include "foundation/support/sessao.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "importadores.h"
#include "validacaonotas.h"
#include "validadoresimportacao.h"
#include <QSet>
#include <cmath>

TCamposNota CamposNota(TLayoutImportacao layout, bool emitida) {
    if (layout != TLayoutImportacao::V1704) return {14, 12, 8, 7, 9, 11, 10, 13};
    return emitida ? TCamposNota{7, 8, 9, 10, 11, 12, 13, 14} : TCamposNota{7, 8, 9, 10, 13, 11, 12, 14};
}

// The fate key of an issued note is the declarant, the cut series and the number under
// "NFEMITIDA".
QString ChaveNFEmitida(const QString &cnpj, const QString &serieCortada, qlonglong numero) {
    return ChaveNota(QStringLiteral("NFEMITIDA"), cnpj, serieCortada, numero);
}

// Received notes add the issuer, the same fourth key column that the received statements match on.
QString ChaveNFRecebida(const QString &cnpj, const QString &serieCortada, qlonglong numero, const QString &emissor) {
    return ChaveNota(QStringLiteral("NFRECEBIDA"), cnpj, serieCortada, numero, emissor);
}

namespace {

// What differs between the two twins.
struct TNota {
    // Selects the statements, the lookup column and several per-kind rules inside importa.
    bool emitida;
    QString tabela, pre;   // "NFEMITIDA", "NFE_" / "NFRECEBIDA", "NFR_"
    QString col(const char *nome) const { return pre + QLatin1String(nome); }
};

const QString kInsereEmitida = QStringLiteral(
    "INSERT INTO NFEMITIDA(CAD_CNPJCPF, USU_CODIGO, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMMES, NFE_QAMANO, "
    "FPS_CODIGO, PDT_CNPJCPF, NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, "
    "NFE_VLRSERVICO, NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, NFE_CODIBGE, BD_INTREF) "
    "VALUES( :CAD_CNPJCPF, :USU_CODIGO, :NFE_SERIE, :NFE_NUMERONF, :NFE_DTEMISSAO, :NFE_QAMMES, :NFE_QAMANO, "
    ":FPS_CODIGO, :PDT_CNPJCPF, :NFE_VLRBASECALCISS, :NFE_VLRISS, :NFE_VLRBASEISSSUBSTRF, "
    ":NFE_VLRISSSUBSTITUICAORF, :NFE_VLRSERVICO, :NFE_VLRPRODUTO, :NFE_VLRTOTAL, :NFE_COMPLEMENTAR, "
    ":PTL_PROTOCOLORECEB, :NFE_CODIBGE, :BD_INTREF)");
// The update advances the row version in the same statement. Issued notes are keyed by declarant,
// series and number only, so their other party can change.
const QString kAtualizaEmitida = QStringLiteral(
    "UPDATE NFEMITIDA SET  USU_CODIGO = :USU_CODIGO, NFE_DTEMISSAO = :NFE_DTEMISSAO, NFE_QAMMES = :NFE_QAMMES, "
    "NFE_QAMANO = :NFE_QAMANO, FPS_CODIGO = :FPS_CODIGO, PDT_CNPJCPF = :PDT_CNPJCPF, NFE_VLRBASECALCISS = "
    ":NFE_VLRBASECALCISS, NFE_VLRISS = :NFE_VLRISS, NFE_VLRBASEISSSUBSTRF = :NFE_VLRBASEISSSUBSTRF, "
    "NFE_VLRISSSUBSTITUICAORF = :NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO = :NFE_VLRSERVICO, NFE_VLRPRODUTO = "
    ":NFE_VLRPRODUTO, NFE_VLRTOTAL = :NFE_VLRTOTAL, NFE_COMPLEMENTAR = :NFE_COMPLEMENTAR, NFE_CODIBGE = "
    ":NFE_CODIBGE, ") + SqlTemplate::AvancaVersao() + QStringLiteral(
    " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND  NFE_SERIE = :NFE_SERIE AND  NFE_NUMERONF = :NFE_NUMERONF");
const QString kInsereRecebida = QStringLiteral(
    "INSERT INTO NFRECEBIDA(CAD_CNPJCPF, USU_CODIGO, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, FPS_CODIGO, "
    "PDT_CNPJCPF, NFR_VLRISS, NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS, NFR_VLRSERVICO, "
    "NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR, PTL_PROTOCOLORECEB, NFR_CODIBGE, BD_INTREF)VALUES( "
    ":CAD_CNPJCPF, :USU_CODIGO, :NFR_SERIE, :NFR_NUMERONF, :NFR_DTEMISSAO, :FPS_CODIGO, :PDT_CNPJCPF, :NFR_VLRISS, "
    ":NFR_VLRBASESBTISSRF, :NFR_VLRISSSUBSTITUICAORF, :NFR_VLRBASECALCISS, :NFR_VLRSERVICO, :NFR_VLRPRODUTO, "
    ":NFR_VLRTOTAL, :NFR_COMPLEMENTAR, :PTL_PROTOCOLORECEB, :NFR_CODIBGE, :BD_INTREF)");
// Received updates also match PDT_CNPJCPF, so the issuer is part of the key and is never changed
// here.
const QString kAtualizaRecebida = QStringLiteral(
    "UPDATE NFRECEBIDA SET  USU_CODIGO = :USU_CODIGO, NFR_DTEMISSAO = :NFR_DTEMISSAO, FPS_CODIGO = :FPS_CODIGO, "
    "NFR_VLRISS = :NFR_VLRISS, NFR_VLRBASESBTISSRF = :NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF = "
    ":NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS = :NFR_VLRBASECALCISS, NFR_VLRSERVICO = :NFR_VLRSERVICO, "
    "NFR_VLRPRODUTO = :NFR_VLRPRODUTO, NFR_VLRTOTAL = :NFR_VLRTOTAL, NFR_COMPLEMENTAR = :NFR_COMPLEMENTAR, "
    "NFR_CODIBGE = :NFR_CODIBGE, ") + SqlTemplate::AvancaVersao() + QStringLiteral(
    "  WHERE CAD_CNPJCPF = :CAD_CNPJCPF  AND NFR_SERIE = :NFR_SERIE  AND NFR_NUMERONF = :NFR_NUMERONF  AND "
    "PDT_CNPJCPF = :PDT_CNPJCPF");

// The other party of a note: digits, cut to its column, digits again.
QString outraParte(const QString &tabela, const QString &campo) {
    return SoNumero(CorteImportacao(tabela, QStringLiteral("PDT_CNPJCPF"), DocumentoImportacao(campo)));
}

// Nova means no row for the number. Existe means a row with this declarant and other party.
// DeOutro means rows exist only for other parties.
enum class TSituacaoNota { Nova, Existe, DeOutro };

// The stored notes a run looks up, read a block of numbers at a time (one
// statement per block instead of one per line). A note this run inserts is
// added, so a later line of the file finds it as it would in the table.
struct TNotasGuardadas {
    // Declarant and other party of each note, by group and number.
    QHash<QString, QList<QPair<QString, QString>>> porNumero;
    // Keys are the group plus '#' plus the block start, so each block of each group is queried at
    // most once per run.
    QSet<QString> blocosLidos;
};
constexpr int kBlocoNumeros = 512;

// The group of a note in the run's look-up: the table, the party the
// look-up fixes and the series as stored.
QString grupoNota(const TNota &n, const QString &parte, const QString &serie) {
    // Issued notes are grouped by declarant and received ones by issuer, matching the column the
    // block query filters on.
    return n.tabela + QLatin1Char('|') + parte + QLatin1Char('|') + serie;
}
QString chaveNumero(const QString &grupo, int numero) {
    return grupo + QLatin1Char('|') + QString::number(numero);
}

// Reads the block of numbers around numero once per run.
TNotasGuardadas &notasGuardadas(TImportacao &run, const TNota &n, const QString &parte, const QString &serie,
                                int numero) {
    // Run-wide data shared with notaInserida under the same name.
    auto &g = run.Dados<TNotasGuardadas>(QStringLiteral("notas.guardadas"));
    const QString grupo = grupoNota(n, parte, serie);
    // The block start comes from floor division. Number 1000 gives 1000 / 512 = 1.95, floor 1,
    // start 512, so numbers 512 to 1023 are read together.
    const qint64 inicio = qint64(std::floor(double(numero) / kBlocoNumeros)) * kBlocoNumeros;
    const QString bloco = grupo + QLatin1Char('#') + QString::number(inicio);
    if (g.blocosLidos.contains(bloco)) return g;
    // One cached statement per table, given its text again each time a new block is read.
    TQuery &q = run.Consulta(n.tabela + QStringLiteral(":situacao"));
    q.SetText(QStringLiteral("SELECT CAD_CNPJCPF, PDT_CNPJCPF, ") + n.col("NUMERONF") + QStringLiteral(" FROM ")
              + n.tabela + QStringLiteral(" WHERE ")
              + (n.emitida ? QStringLiteral("CAD_CNPJCPF = :C") : QStringLiteral("PDT_CNPJCPF = :C"))
              + QStringLiteral(" AND ") + n.col("SERIE") + QStringLiteral(" = :S AND ") + n.col("NUMERONF")
              + QStringLiteral(" BETWEEN :N1 AND :N2"));
    q.ParamByName(QStringLiteral("C"), parte);
    q.ParamByName(QStringLiteral("S"), serie);
    q.ParamByName(QStringLiteral("N1"), int(inicio));
    q.ParamByName(QStringLiteral("N2"), int(inicio + kBlocoNumeros - 1));
    q.Open();
    // Both document columns are trimmed before being compared with the values importa passes.
    // Several rows may share one number.
    for (; !q.Eof(); q.Next())
        g.porNumero[chaveNumero(grupo, q.Field(2).toInt())].append(
            {q.Field(0).toString().trimmed(), q.Field(1).toString().trimmed()});
    q.Close();
    // Recorded even when the block is empty, so an absent number never causes a second query.
    g.blocosLidos.insert(bloco);
    return g;
}

// One look-up answers both questions: is the note stored (declarant, series
// as stored, number, other party), and else does its number belong to
// another party: for an issued note the declarant's same number with another
// taker, for a received one the issuer's same number under another
// declarant (outroExistente: that row's PDT_CNPJCPF).
TSituacaoNota situacaoNota(TImportacao &run, const TNota &n, const QString &cnpj, const QString &serie, int numero,
                           const QString &outra, QString &outroExistente) {
    // The party that fixes the lookup: the declarant for issued notes and the issuer for received
    // ones.
    const QString parte = n.emitida ? cnpj : outra;
    const TNotasGuardadas &g = notasGuardadas(run, n, parte, serie, numero);
    TSituacaoNota r = TSituacaoNota::Nova;
    // Worked case: an issued note 10 of declarant A with taker B reads rows (A,C) then (A,B). The
    // first row sets DeOutro and keeps C, and the second returns Existe. An exact match anywhere
    // wins, and only the first mismatch's party is kept.
    for (const auto &[cad, pdt] : g.porNumero.value(chaveNumero(grupoNota(n, parte, serie), numero))) {
        if (cad == cnpj && pdt == outra) return TSituacaoNota::Existe;
        if (r == TSituacaoNota::Nova) {
            r = TSituacaoNota::DeOutro;
            outroExistente = pdt;
        }
    }
    return r;
}

// A note this run has just inserted, for the look-ups of the lines after it.
void notaInserida(TImportacao &run, const TNota &n, const QString &cnpj, const QString &serie, int numero,
                  const QString &outra) {
    auto &g = run.Dados<TNotasGuardadas>(QStringLiteral("notas.guardadas"));
    // Appended under the group and number the lookup reads. The block was loaded just before, so a
    // later line for the same note sees it as Existe.
    g.porNumero[chaveNumero(grupoNota(n, n.emitida ? cnpj : outra, serie), numero)].append({cnpj, outra});
}

void importa(TLinhaImportacao &l, const TNota &n) {
    TImportacao &run = l.Run();
    const TLayoutImportacao layout = l.Layout();
    const TCamposNota c = CamposNota(layout, n.emitida);
    const QString h = l.Prefixo() + QStringLiteral(" ] - [") + n.tabela + QStringLiteral("] ");
    // The unidentified-clients document is exempt from the registration check and, for issued
    // notes, from the document check.
    const QString diversos = DocumentoClientesDiversos(run);
    const QString declarante = CorteImportacao(n.tabela, QStringLiteral("CAD_CNPJCPF"), DeclaranteLinha(l));
    // The other party: digits, cut to its column, digits again.
    const QString outra = outraParte(n.tabela, l.Campo(5));
    // The series is uppercased and cut to the note table's column, then used in the key, the
    // lookups and SQL. Messages show the uncut text.
    const QString serie = CorteImportacao(n.tabela, n.col("SERIE"), l.Campo(3).trimmed().toUpper());
    const int numero = InteiroOuZero(l.Campo(4));
    const QString chave = n.emitida ? ChaveNFEmitida(declarante, serie, numero)
                                    : ChaveNFRecebida(declarante, serie, numero, outra);
    // Until it is stored, the note's items follow a refused note.
    run.DestinoNota(chave, TDestinoNota::Recusada);

    // Field checks.
    if (declarante.isEmpty())
        FalhaCampo(l, 2, QStringLiteral("CAD_CNPJCPF"), QStringLiteral(" CNPJ/CPF do declarante inválido!"));
    if (TipoCadastro(run, declarante) == QLatin1String("EIM"))
        FalhaCampo(l, 2, QStringLiteral("CAD_CNPJCPF"),
                   QStringLiteral("Só é possível informar pessoas Jurídicas ou Físicas que são de dentro do Município "
                                  "e são Clientes."));
    if (l.Campo(3).trimmed().isEmpty())
        FalhaCampo(l, 3, n.col("SERIE"), QStringLiteral(" Série da nota fiscal inválida!"));
    if (!InteiroNaoZero(l.Campo(4)))
        FalhaCampo(l, 4, n.col("NUMERONF"), QStringLiteral(" Nº da nota fiscal inválido!"));
    // Only the presence of digits is checked here; the full document check comes last.
    if (SoNumero(l.Campo(5)).isEmpty())
        FalhaCampo(l, 5, QStringLiteral("PDT_CNPGCPF"),
                   n.emitida ? QStringLiteral(" CNPJ/CPF do cliente inválido!")
                             : QStringLiteral(" CNPJ/CPF do fornecedor inválido!"));
    QDateTime emissao;
    // A blank date, or one DataHoraImportacao cannot read, fails. On success emissao supplies the
    // stored date and, for issued notes, the month and year.
    if (l.Campo(6).trimmed().isEmpty() || !DataHoraImportacao(run, l.Campo(6), emissao))
        FalhaCampo(l, 6, n.col("DTEMISSAO"), QStringLiteral(" Data de emissão da nota fiscal inválida!"));
    int cfps = 0;
    // The CFPS must be a readable integer other than -1.
    if (l.Campo(c.cfps).trimmed().isEmpty() || !Formats::TryStrToInt(l.Campo(c.cfps).trimmed(), cfps) || cfps == -1)
        FalhaCampo(l, c.cfps, QStringLiteral("FPS_CODIGO"), QStringLiteral(" CFPS inválido!"));
    const QString complementar = l.Campo(15).trimmed().toUpper();
    // Layout 2.1 leaves the complementary flag unchecked; the other layouts accept only S or N
    // after trimming and uppercasing.
    if (layout != TLayoutImportacao::V21 && complementar != QLatin1String("S") && complementar != QLatin1String("N"))
        FalhaCampo(l, 15, n.col("COMPLEMENTAR"), QStringLiteral(" Nota fiscal complementar inválido!"));
    int ibge = 0;
    // Only the V220 layout requires a non-zero service location code in field 16.
    if (layout == TLayoutImportacao::V220
        && (l.Campo(16).trimmed().isEmpty() || !Formats::TryStrToInt(l.Campo(16).trimmed(), ibge) || ibge == 0))
        FalhaCampo(l, 16, n.col("CODIBGE"), QStringLiteral(" Local da prestação do serviço inválido!"));

    // A month declared without movement refuses the note (not as an ignored line).
    if (VerificaMovimento(run, declarante, l.Campo(6), n.emitida ? 0 : 1)) {
        ++run.Contadores().SemMovimento;
        run.Registra(h + QStringLiteral("O Contribuinte possui Declaração Sem Movimento para o periodo de Emissão "
                                        "da Nota."));
        return;
    }
    // Both parties registered (the unidentified clients' value needs no row).
    if (!existeCadastro(l, declarante, n.emitida ? QStringLiteral("Emissor") : QStringLiteral("Recebedor"), n.tabela))
        return;
    // existeCadastro returning false ends the line, and the role labels swap with the kind.
    if (outra != diversos
        && !existeCadastro(l, outra, n.emitida ? QStringLiteral("Recebedor") : QStringLiteral("Emissor"), n.tabela))
        return;

    // The stored key, compared with the series as it is stored (cut).
    QString outroExistente;
    const TSituacaoNota situacao = situacaoNota(run, n, declarante, serie, numero, outra, outroExistente);
    const bool existe = situacao == TSituacaoNota::Existe;
    // For another party's number, the message puts the declarant or the stored row's party on the
    // provider and taker sides according to the kind, and the line counts as ignored.
    if (situacao == TSituacaoNota::DeOutro) {
        const QString prestador = n.emitida ? declarante : outroExistente;
        const QString tomador = n.emitida ? outroExistente : declarante;
        run.RegistraErro(h + QStringLiteral("Já existe uma nota fiscal com essas informações para outro "
                                            "contribuinte. (Prestador: ")
                         + prestador + QStringLiteral(", Nota: ") + l.Campo(4).trimmed() + QStringLiteral(", Série: '")
                         + l.Campo(3).trimmed().toUpper() + QStringLiteral("', Tomador: ") + tomador + QLatin1Char(')'));
        ++run.Contadores().Ignorados;
        return;
    }

    // Cached per table and operation, for example "NFEMITIDA:U". Every parameter is bound before
    // the update question, so a confirmed line only runs the final checks.
    TQuery &q = run.Consulta(n.tabela + (existe ? QStringLiteral(":U") : QStringLiteral(":I")));
    q.SetText(n.emitida ? (existe ? kAtualizaEmitida : kInsereEmitida) : (existe ? kAtualizaRecebida : kInsereRecebida));
    auto num = [&](int campo, const char *coluna) {
        l.Marca(campo, n.col(coluna));
        q.ParamByName(n.col(coluna), NumeroImportacao(l.Campo(campo)));
    };
    l.Marca(2, QStringLiteral("CAD_CNPJCPF"));
    q.ParamByName(QStringLiteral("CAD_CNPJCPF"), declarante);
    q.ParamByName(QStringLiteral("USU_CODIGO"), run.Sessao().CodUsuario);
    l.Marca(3, n.col("SERIE"));
    q.ParamByName(n.col("SERIE"), serie);
    l.Marca(4, n.col("NUMERONF"));
    // The number is read again with InteiroImportacao for binding, separately from the
    // InteiroOuZero value used in the keys.
    q.ParamByName(n.col("NUMERONF"), InteiroImportacao(l.Campo(4)));
    l.Marca(5, n.emitida && !existe ? QStringLiteral("PDT_CNPGCPF") : QStringLiteral("PDT_CNPJCPF"));
    q.ParamByName(QStringLiteral("PDT_CNPJCPF"), outra);
    l.Marca(6, n.col("DTEMISSAO"));
    q.ParamByName(n.col("DTEMISSAO"), emissao.date());
    // Only the issued statements have the month and year columns.
    if (n.emitida) {
        q.ParamByName(QStringLiteral("NFE_QAMMES"), emissao.date().month());
        q.ParamByName(QStringLiteral("NFE_QAMANO"), emissao.date().year());
    }
    num(c.total, "VLRTOTAL");
    num(c.servicos, "VLRSERVICO");
    // An issued note's update with a blank ISS field binds 0.0 instead of parsing it.
    if (n.emitida && existe && l.Campo(c.iss).trimmed().isEmpty())
        q.ParamByName(QStringLiteral("NFE_VLRISS"), 0.0);
    else
        num(c.iss, "VLRISS");
    l.Marca(c.cfps, QStringLiteral("FPS_CODIGO"));
    // A new issued note strips non-digits from the CFPS field before reading it.
    q.ParamByName(QStringLiteral("FPS_CODIGO"),
                  n.emitida && !existe ? InteiroOuZero(SoNumero(l.Campo(c.cfps))) : InteiroOuZero(l.Campo(c.cfps)));
    num(c.base, "VLRBASECALCISS");
    num(c.baseRF, n.emitida ? "VLRBASEISSSUBSTRF" : "VLRBASESBTISSRF");
    num(c.issRF, "VLRISSSUBSTITUICAORF");
    num(c.produtos, "VLRPRODUTO");
    // Layout 2.1 stores the field unchecked; the others store the flag they checked.
    l.Marca(15, n.col("COMPLEMENTAR"));
    q.ParamByName(n.col("COMPLEMENTAR"), layout == TLayoutImportacao::V21
                                             ? CorteImportacao(n.tabela, n.col("COMPLEMENTAR"), l.Campo(15))
                                             : complementar);
    l.Marca(16, n.col("CODIBGE"));
    q.ParamByName(n.col("CODIBGE"), layout == TLayoutImportacao::V220 ? ibge : 0);
    // Only the insert statements carry the protocol and BD_INTREF columns, which start as a single
    // space and 0.
    if (!existe) {
        q.ParamByName(QStringLiteral("PTL_PROTOCOLORECEB"), QStringLiteral(" "));
        q.ParamByName(QStringLiteral("BD_INTREF"), 0);
    }

    if (existe) {
        const QString pergunta = (n.emitida ? QStringLiteral("Deseja Atualizar a Nota Fiscal Emitida Número: ")
                                            : QStringLiteral("Deseja Atualizar a Nota Fiscal Recebida Número: "))
                                 + l.Campo(4) + QStringLiteral(", Série: ") + l.Campo(3) + QLatin1Char('?');
        // Declining records Declinada, so this note's items are skipped with the user message
        // instead of the refused one. Any later return leaves Recusada in place.
        if (!run.PerguntaAtualizacao(pergunta)) {
            run.DestinoNota(chave, TDestinoNota::Declinada);
            run.Ignora(h + QStringLiteral("Atualização da nota ignorada pelo usuário."));
            return;
        }
    }

    // Final checks.
    if (declarante == outra) {
        run.Ignora(h + QStringLiteral("Não é permitido o mesmo emissor e tomador na mesma nota."));
        return;
    }
    const double servicos = NumeroImportacao(l.Campo(c.servicos)), produtos = NumeroImportacao(l.Campo(c.produtos)),
                 total = NumeroImportacao(l.Campo(c.total));
    // validaValoresNota judges services, products and total, and the message shows each with the
    // #,##0.00 mask.
    if (!validaValoresNota(servicos, produtos, total)) {
        const QString m = QStringLiteral("#,##0.00");
        run.Ignora(h + QStringLiteral("Os valores da nota estão incorretos: Valor dos Serviços: ")
                   + Formats::FormatFloat(m, servicos) + QStringLiteral(";  Valor dos Produtos: ")
                   + Formats::FormatFloat(m, produtos) + QStringLiteral(";  Valor Total: ")
                   + Formats::FormatFloat(m, total));
        return;
    }
    // Issued notes to unidentified clients skip the document check. A nine-character value passes
    // even when ValidaCNPJCPF refuses it.
    if ((!n.emitida || outra != diversos) && !ValidaCNPJCPF(run, QString(), outra) && outra.size() != 9) {
        // Updates use the table header as the message prefix and inserts use a shorter one.
        run.Ignora((existe ? h + QStringLiteral("O CNPJ/CPF:") : l.Prefixo() + QStringLiteral(" ] - CNPJ/CPF:")) + outra
                   + QStringLiteral("do Tomador/Prestador inválido!"));
        return;
    }
    // Before an update, DesatualizaEntregue gets the same key columns as the update's WHERE.
    if (existe) {
        TCondicoesNota chaveNota{{QStringLiteral("CAD_CNPJCPF"), declarante},
                                 {n.col("SERIE"), serie},
                                 {n.col("NUMERONF"), InteiroImportacao(l.Campo(4))}};
        if (!n.emitida) chaveNota.append({QStringLiteral("PDT_CNPJCPF"), outra});
        DesatualizaEntregue(&run.Conexao(), n.tabela, chaveNota, DicionarioPadrao());
    }
    q.ExecSQL();
    // The cache learns the note only after ExecSQL returns, so later lines in the file find it.
    if (!existe) notaInserida(run, n, declarante, serie, numero, outra);
    // The final fate lets the item importers go on and, through gravadaNaExecucao, skip their own
    // version bump.
    if (existe) {
        ++run.Contadores().Atualizados;
        run.DestinoNota(chave, TDestinoNota::Atualizada);
    } else {
        ++run.Contadores().Inseridos;
        run.DestinoNota(chave, TDestinoNota::Inserida);
    }
}

} // namespace

void InsereNFEmitida20(TLinhaImportacao &l) { importa(l, {true, QStringLiteral("NFEMITIDA"), QStringLiteral("NFE_")}); }
void InsereNFRecebida20(TLinhaImportacao &l) {
    importa(l, {false, QStringLiteral("NFRECEBIDA"), QStringLiteral("NFR_")});
}

void RegistraImportadoresNotas(TRegistroImportacao &r) {
    // Unlike the item importers, the header registrations pass a validator as the last member.
    r.Registra({QStringLiteral("E"), QStringLiteral("20"), QStringLiteral("NFEMITIDA"), InsereNFEmitida20,
                ValidaNFEmitida});
    r.Registra({QStringLiteral("R"), QStringLiteral("30"), QStringLiteral("NFRECEBIDA"), InsereNFRecebida20,
                ValidaNFRecebida});
}
