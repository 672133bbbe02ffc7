/*
 * Imports the item lines of issued, received and entry notes, one item row per line, into
 * NFEMITIDAITENS, NFRECEBIDAITENS and NFENTRADAITEM. Each importer checks its key fields, finds
 * the parent note and asks segueNota whether the note's recorded fate in this run allows the item.
 * It then inserts or updates through statements cached in the run under the table name plus a
 * suffix such as ":I", ":U", ":D" or ":V". For issued and received items under a stored note whose
 * header this run did not write, avancaVersaoNota bumps the note's row version first. Issued items
 * also share a per-run set of note-and-code keys.
 */
#include "importaitens.h"
#include "convencoesimportacao.h"
#include "foundation/db/query.h"
#include "foundation/records/templatebd.h"
#include "foundation/support/rotinas.h"
#include <QSet>
#include "importadores.h"
#include "importanotas.h"
#include "validadoresimportacao.h"

// The series must already be cut to its column, because the same cut value is what the lookups
// compare.
QString ChaveNFEntrada(const QString &cnpj, const QString &serieCortada, qlonglong numero) {
    return ChaveNota(QStringLiteral("NFENTRADA"), cnpj, serieCortada, numero);
}

namespace {

// The key columns and NEI_CODSEQ are bound by InsereItensEmitidos20, and the six value columns are
// bound by valoresItem.
const QString kInsereEmitido = QStringLiteral(
    "INSERT INTO NFEMITIDAITENS (  CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
    "NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO) VALUES ( :CAD_CNPJCPF, "
    ":NFE_SERIE, :NFE_NUMERONF, :NEI_CODSERVICO, :NEI_CODSEQ, :NEI_DESCSERVICO, :NEI_ALIQISS, :NEI_VLRISS, "
    ":NEI_VLRTOTAL, :ATV_CODIGO, :CST_CODIGO)");
// Removes every row of one note and service code, whatever its sequence, so the insert that
// follows with sequence 1 leaves one row per code.
const QString kApagaEmitido = QStringLiteral(
    "DELETE FROM NFEMITIDAITENS\nWHERE CAD_CNPJCPF = :CAD_CNPJCPF\n  AND NFE_SERIE = :NFE_SERIE\n  AND NFE_NUMERONF = "
    ":NFE_NUMERONF\n  AND NEI_CODSERVICO = :NEI_CODSERVICO");
const QString kInsereRecebido = QStringLiteral(
    "INSERT INTO NFRECEBIDAITENS (  CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NRI_CODSERVICO, NRI_CODSEQ, PDT_CNPJCPF, "
    "NRI_DESCSERVICO, NRI_ALIQISS, NRI_VLRISS, NRI_VLRTOTAL, ATV_CODIGO, CST_CODIGO) VALUES ( :CAD_CNPJCPF, "
    ":NFR_SERIE, :NFR_NUMERONF, :NRI_CODSERVICO, :NRI_CODSEQ, :PDT_CNPJCPF, :NRI_DESCSERVICO, :NRI_ALIQISS, "
    ":NRI_VLRISS, :NRI_VLRTOTAL, :ATV_CODIGO, :CST_CODIGO)");
// The key includes the issuer (PDT_CNPJCPF), and the stored NRI_CODSEQ is left as it is.
const QString kAtualizaRecebido = QStringLiteral(
    "UPDATE NFRECEBIDAITENS SET  NRI_DESCSERVICO = :NRI_DESCSERVICO, NRI_ALIQISS = :NRI_ALIQISS, NRI_VLRISS = "
    ":NRI_VLRISS,  NRI_VLRTOTAL = :NRI_VLRTOTAL, ATV_CODIGO = :ATV_CODIGO, CST_CODIGO = :CST_CODIGO WHERE "
    "CAD_CNPJCPF = :CAD_CNPJCPF AND NFR_SERIE = :NFR_SERIE AND NFR_NUMERONF = :NFR_NUMERONF AND NRI_CODSERVICO = "
    ":NRI_CODSERVICO AND PDT_CNPJCPF = :PDT_CNPJCPF");
const QString kInsereEntrada = QStringLiteral(
    "INSERT INTO NFENTRADAITEM (  CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO, NOI_CODSEQ, NOI_DESCBENSOBJETOS, "
    "NOI_DESCSERVICOS, NOI_VLRESTIMADO) VALUES ( :CAD_CNPJCPF, :NEO_SERIE, :NEO_NUMERO, :NOI_CODSEQ, "
    ":NOI_DESCBENSOBJETOS, :NOI_DESCSERVICOS, :NOI_VLRESTIMADO)");
// The key is declarant, series and number, the same three conditions InsereItensEntrada20 tests
// existence with.
const QString kAtualizaEntrada = QStringLiteral(
    "UPDATE NFENTRADAITEM SET  NOI_DESCBENSOBJETOS = :NOI_DESCBENSOBJETOS,  NOI_DESCSERVICOS = :NOI_DESCSERVICOS, "
    "NOI_VLRESTIMADO = :NOI_VLRESTIMADO WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NEO_SERIE = :NEO_SERIE AND NEO_NUMERO = "
    ":NEO_NUMERO ");

const QString kSoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas que são de dentro do Município e são Clientes.");

// Skips an item whose note was refused or whose update was declined; true when skipped.
bool segueNota(TLinhaImportacao &l, const QString &chave, const QString &h, const QString &serie, int numero) {
    // A null fate means no line of this note came earlier in the run.
    TImportacao &run = l.Run();
    const TDestinoNota *d = run.Destino(chave);
    // importa records Recusada before its checks, so every early return of the note importer lands
    // here.
    if (d && *d == TDestinoNota::Recusada) {
        run.Ignora(h + QStringLiteral("Item ignorado: a nota fiscal deste item não foi importada (Série: %1 - Nº da "
                                      "Nota: %2).")
                           .arg(serie)
                           .arg(numero));
        return true;
    }
    // Declinada is skipped. With no fate at all, the run's most recent update answer decides.
    // Inserida and Atualizada fall through to false.
    if (d ? *d == TDestinoNota::Declinada : run.UltimaRespostaRecusou()) {
        run.Ignora(h + QStringLiteral("Atualização do item da nota ignorada pelo usuário."));
        return true;
    }
    return false;
}

// The checks of an issued or received item's key fields, in the order each twin gives.
void checaChave(TLinhaImportacao &l, const QString &cnpj, bool emitida) {
    // This prefix is used only for the column names passed to FalhaCampo; the service code column
    // also differs per table.
    const QString pre = emitida ? QStringLiteral("NFE_") : QStringLiteral("NFR_");
    if (cnpj.isEmpty())
        FalhaCampo(l, 2, QStringLiteral("CAD_CNPJCPF"), QStringLiteral(" CNPJ/CPF do declarante inválido!"));
    if (TipoCadastro(l.Run(), cnpj) == QLatin1String("EIM")) FalhaCampo(l, 2, QStringLiteral("CAD_CNPJCPF"), kSoClientes);
    if (l.Campo(3).trimmed().isEmpty())
        FalhaCampo(l, 3, pre + QStringLiteral("SERIE"), QStringLiteral(" Série da nota fiscal inválida!"));
    if (!InteiroNaoZero(l.Campo(4)))
        FalhaCampo(l, 4, pre + QStringLiteral("NUMERONF"), QStringLiteral(" Nº da nota fiscal inválido!"));
    // Field 5 is the item's service code, the last part of the item key.
    if (!InteiroNaoZero(l.Campo(5)))
        FalhaCampo(l, 5, emitida ? QStringLiteral("NEI_CODSERVICO") : QStringLiteral("NRI_CODSERVICO"),
                   QStringLiteral(" Item da NF inválido!"));
}

// The tax situation (the note windows' list for the kind) and the service-list item.
void checaCodigos(TLinhaImportacao &l, int campoCst, int campoAtv, TTipoNotaISS tipo) {
    // Unreadable codes become 0 through InteiroOuZero and still go through the list checks. The
    // CST list depends on tipo.
    if (!validaCST(l.Run(), InteiroOuZero(l.Campo(campoCst)), tipo))
        FalhaCampo(l, campoCst, QStringLiteral("CST_CODIGO"),
                   QStringLiteral(" Código da situação tributária inválido ou não cadastrado!"));
    if (!validaItemLista(l.Run(), InteiroOuZero(l.Campo(campoAtv))))
        FalhaCampo(l, campoAtv, QStringLiteral("ATV_CODIGO"),
                   QStringLiteral(" Código do item da lista de serviços inválido ou não cadastrado!"));
}

// Description, rate, ISS, total, service-list item and tax situation from
// field `primeiro` on, bound under the item table's column prefix.
void valoresItem(TLinhaImportacao &l, TQuery &q, const QString &tabela, const QString &pre, int primeiro) {
    // Marks which column the field feeds, then binds its parsed number.
    auto num = [&](int campo, const QString &coluna) {
        l.Marca(campo, coluna);
        q.ParamByName(coluna, NumeroImportacao(l.Campo(campo)));
    };
    l.Marca(primeiro, pre + QStringLiteral("DESCSERVICO"));
    q.ParamByName(pre + QStringLiteral("DESCSERVICO"),
                  CorteImportacao(tabela, pre + QStringLiteral("DESCSERVICO"), l.Campo(primeiro)));
    // Offsets from primeiro are +1 rate, +2 ISS, +3 total, +4 service-list item and +5 tax
    // situation. With primeiro 6 the last two are fields 10 and 11, as checaCodigos(l, 11, 10,
    // ...) checks for issued items. With 7 they are 11 and 12 for received items.
    num(primeiro + 1, pre + QStringLiteral("ALIQISS"));
    num(primeiro + 2, pre + QStringLiteral("VLRISS"));
    num(primeiro + 3, pre + QStringLiteral("VLRTOTAL"));
    l.Marca(primeiro + 4, QStringLiteral("ATV_CODIGO"));
    // ATV_CODIGO is bound as the text of the parsed integer and CST_CODIGO as the integer itself;
    // either one is 0 when the field is unreadable.
    q.ParamByName(QStringLiteral("ATV_CODIGO"), QString::number(InteiroOuZero(l.Campo(primeiro + 4))));
    l.Marca(primeiro + 5, QStringLiteral("CST_CODIGO"));
    q.ParamByName(QStringLiteral("CST_CODIGO"), InteiroOuZero(l.Campo(primeiro + 5)));
}

// The note's header was written by this run (its row version went on then).
bool gravadaNaExecucao(const TDestinoNota *destino) {
    // A null fate counts as not written.
    return destino && (*destino == TDestinoNota::Inserida || *destino == TDestinoNota::Atualizada);
}

// Items changed under a stored note whose header this run did not write:
// the note changed all the same, so its row version goes on, and a note the
// city hall holds sends its month again.
void avancaVersaoNota(TImportacao &run, const QString &tabela, const TCondicoesNota &nota) {
    DesatualizaEntregue(&run.Conexao(), tabela, nota, DicionarioPadrao());
    QStringList onde;
    // Adds one equality per condition, and each condition name doubles as its parameter name. For
    // an issued note: CAD_CNPJCPF = :CAD_CNPJCPF AND NFE_SERIE = :NFE_SERIE AND NFE_NUMERONF =
    // :NFE_NUMERONF.
    for (const auto &c : nota) onde << c.first + QStringLiteral(" = :") + c.first;
    // The statement is cached under the table name plus ":V", and its text is set again on every
    // call.
    TQuery &q = run.Consulta(tabela + QStringLiteral(":V"));
    q.SetText(QStringLiteral("UPDATE ") + tabela + QStringLiteral(" SET ") + SqlTemplate::AvancaVersao()
              + QStringLiteral(" WHERE ") + onde.join(QStringLiteral(" AND ")));
    for (const auto &c : nota) q.ParamByName(c.first, c.second);
    q.ExecSQL();
}

QString naoEncontrada(const QString &h, const QString &serie, int numero) {
    return h + QStringLiteral("Nota fiscal não encontrada (Série: %1 - Nº da Nota: %2).").arg(serie).arg(numero);
}

} // namespace

void InsereItensEmitidos20(TLinhaImportacao &l) {
    TImportacao &run = l.Run();
    const QString t = QStringLiteral("NFEMITIDAITENS");
    const QString h = l.Prefixo() + QStringLiteral(" ] - [NFEMITIDAITENS] ");
    const QString cnpj = CorteImportacao(t, QStringLiteral("CAD_CNPJCPF"), DeclaranteLinha(l));
    checaChave(l, cnpj, true);
    checaCodigos(l, 11, 10, TTipoNotaISS::Emitida);
    // serieTexto is the uppercased series shown in messages; serie is its cut form, used in keys
    // and SQL.
    const QString serieTexto = l.Campo(3).trimmed().toUpper();
    const QString serie = CorteImportacao(t, QStringLiteral("NFE_SERIE"), serieTexto);
    const int numero = InteiroOuZero(l.Campo(4));
    const QString codigo = CorteImportacao(t, QStringLiteral("NEI_CODSERVICO"), l.Campo(5));
    const QString chaveNota = ChaveNFEmitida(cnpj, serie, numero);
    const TDestinoNota *destino = run.Destino(chaveNota);
    const bool gravadaAgora = gravadaNaExecucao(destino);
    // A note written by this run is taken as present without a query. Otherwise its header must
    // exist in NFEMITIDA, or the line is ignored before segueNota runs.
    if (!gravadaAgora && !ExisteComCondicoes(run, QStringLiteral("NFEMITIDA"),
                            {{QStringLiteral("CAD_CNPJCPF"), cnpj},
                             {QStringLiteral("NFE_SERIE"), serie},
                             {QStringLiteral("NFE_NUMERONF"), numero}})) {
        run.Ignora(naoEncontrada(h, serieTexto, numero));
        return;
    }
    if (segueNota(l, chaveNota, h, serieTexto, numero)) return;

    // The item replaces the note's items of the same service code, so its
    // sequence is 1. A note inserted by this run has no items but its own:
    // only a code seen before needs the delete.
    const TCondicoesNota chave{{QStringLiteral("CAD_CNPJCPF"), cnpj},
                               {QStringLiteral("NFE_SERIE"), serie},
                               {QStringLiteral("NFE_NUMERONF"), numero},
                               {QStringLiteral("NEI_CODSERVICO"), codigo}};
    // The first three conditions form the note key without the service code. The bump is skipped
    // when this run's header insert or update already moved the version.
    if (!gravadaAgora) avancaVersaoNota(run, QStringLiteral("NFEMITIDA"), chave.mid(0, 3));
    // Per-run set of note-and-code keys already written to NFEMITIDAITENS, shared by every issued
    // item line.
    auto &codigosNovos = run.Dados<QSet<QString>>(QStringLiteral("itens.emitidos"));
    const QString chaveItem = chaveNota + QLatin1Char('|') + codigo;
    // Worked case: under a note inserted this run, the first line with code 5 finds its key absent
    // and skips the delete. A second line with code 5 finds the key and deletes the first row
    // before inserting. Under a stored or updated note, the delete always runs.
    if (!destino || *destino != TDestinoNota::Inserida || codigosNovos.contains(chaveItem)) {
        TQuery &apaga = run.Consulta(QStringLiteral("NFEMITIDAITENS:D"));
        apaga.SetText(kApagaEmitido);
        for (const auto &c : chave) apaga.ParamByName(c.first, c.second);
        apaga.ExecSQL();
    }
    codigosNovos.insert(chaveItem);

    TQuery &q = run.Consulta(QStringLiteral("NFEMITIDAITENS:I"));
    q.SetText(kInsereEmitido);
    for (const auto &c : chave) q.ParamByName(c.first, c.second);
    q.ParamByName(QStringLiteral("NEI_CODSEQ"), 1);
    // The item values start at field 6, right after the service code.
    valoresItem(l, q, t, QStringLiteral("NEI_"), 6);
    q.ExecSQL();
    // Counted as inserted even when it replaced deleted rows.
    ++run.Contadores().Inseridos;
}

void InsereItensRecebidos20(TLinhaImportacao &l) {
    TImportacao &run = l.Run();
    const QString t = QStringLiteral("NFRECEBIDAITENS");
    const QString h = l.Prefixo() + QStringLiteral(" ] - [NFRECEBIDAITENS] ");
    const QString cnpj = CorteImportacao(t, QStringLiteral("CAD_CNPJCPF"), DeclaranteLinha(l));
    const QString emissor = CorteImportacao(t, QStringLiteral("PDT_CNPJCPF"), DocumentoImportacao(l.Campo(6)));
    if (TipoCadastro(run, cnpj) == QLatin1String("EIM")) FalhaCampo(l, 2, QStringLiteral("CAD_CNPJCPF"), kSoClientes);
    checaChave(l, cnpj, false);
    if (emissor.isEmpty())
        FalhaCampo(l, 6, QStringLiteral("PDT_CNPJCPF"), QStringLiteral(" CNPJ/CPF do fornecedor inválido!"));
    // Received items carry the issuer at field 6, so the service-list item and tax situation move
    // to fields 11 and 12.
    checaCodigos(l, 12, 11, TTipoNotaISS::Recebida);
    const QString serieTexto = l.Campo(3).trimmed().toUpper();
    const QString serie = CorteImportacao(t, QStringLiteral("NFR_SERIE"), serieTexto);
    const int numero = InteiroOuZero(l.Campo(4));
    const QString codigo = CorteImportacao(t, QStringLiteral("NRI_CODSERVICO"), l.Campo(5));
    const TCondicoesNota nota{{QStringLiteral("CAD_CNPJCPF"), cnpj},
                              {QStringLiteral("NFR_SERIE"), serie},
                              {QStringLiteral("NFR_NUMERONF"), numero},
                              {QStringLiteral("PDT_CNPJCPF"), emissor}};
    // Unlike issued items, the header is always looked up in NFRECEBIDA, even for a note this run
    // inserted.
    if (!ExisteComCondicoes(run, QStringLiteral("NFRECEBIDA"), nota)) {
        run.Ignora(naoEncontrada(h, serieTexto, numero));
        return;
    }
    if (segueNota(l, ChaveNFRecebida(cnpj, serie, numero, emissor), h, serieTexto, numero)) return;

    TCondicoesNota item = nota;
    item.append({QStringLiteral("NRI_CODSERVICO"), codigo});
    const bool existe = ExisteComCondicoes(run, t, item);
    if (!existe) {
        QString outro;
        // Only a new item is checked here. The same issuer, series, number and service code under
        // another declarant is an error and counts as ignored. outro is filled by the check and
        // shown as Prestador.
        if (ExisteNotaIgualSemMesmoTomador(run, t,
                                           {{QStringLiteral("PDT_CNPJCPF"), emissor},
                                            {QStringLiteral("NFR_SERIE"), serie},
                                            {QStringLiteral("NFR_NUMERONF"), numero},
                                            {QStringLiteral("NRI_CODSERVICO"), codigo}},
                                           outro)) {
            run.RegistraErro(h + QStringLiteral("Já existe uma nota fiscal com essas informações para outro "
                                                "contribuinte. (Prestador: ")
                             + outro + QStringLiteral(", Nota: ") + l.Campo(4).trimmed() + QStringLiteral(", Série: '")
                             + serieTexto + QStringLiteral("', Tomador: ") + cnpj + QLatin1Char(')'));
            ++run.Contadores().Ignorados;
            return;
        }
    }
    TQuery &q = run.Consulta(existe ? QStringLiteral("NFRECEBIDAITENS:U") : QStringLiteral("NFRECEBIDAITENS:I"));
    q.SetText(existe ? kAtualizaRecebido : kInsereRecebido);
    for (const auto &c : item) q.ParamByName(c.first, c.second);
    if (!existe) {
        // item holds declarant, series, number, issuer and service code, so removing index 3 drops
        // the issuer from the sequence lookup.
        TCondicoesNota seq = item;
        seq.removeAt(3);   // the sequence does not depend on the issuer
        q.ParamByName(QStringLiteral("NRI_CODSEQ"), ProximoCodigo(run, t, QStringLiteral("NRI_CODSEQ"), seq));
    }
    valoresItem(l, q, t, QStringLiteral("NRI_"), 7);
    // The issuer is checked after binding but before any write, so a rejected line leaves neither
    // a version bump nor an item. A nine-character value passes either way.
    if (!ValidaCNPJCPF(run, QString(), emissor) && emissor.size() != 9) {
        run.Ignora(h + QStringLiteral("O CNPJ/CPF:") + emissor + QStringLiteral("do Contribuinte/Emissor inválido!"));
        return;
    }
    // The bump happens just before the item write, and only when this run did not write the
    // header.
    if (!gravadaNaExecucao(run.Destino(ChaveNFRecebida(cnpj, serie, numero, emissor))))
        avancaVersaoNota(run, QStringLiteral("NFRECEBIDA"), nota);
    q.ExecSQL();
    ++(existe ? run.Contadores().Atualizados : run.Contadores().Inseridos);
}

void InsereItensEntrada20(TLinhaImportacao &l) {
    TImportacao &run = l.Run();
    const QString t = QStringLiteral("NFENTRADAITEM");
    const QString h = l.Prefixo() + QStringLiteral(" ] - [NFENTRADAITENS] ");
    // A blank CNPJ ends the line as ignored, and a blank series and number are reported with it.
    // Those two are not checked when a CNPJ is present.
    if (l.Campo(2).trimmed().isEmpty()) {
        run.Registra(h + QStringLiteral("O campo CNPJ/CPF [Delimitador nº 2] não pode estar em branco!"));
        if (l.Campo(3).trimmed().isEmpty())
            run.Registra(h + QStringLiteral("O campo NEO_SERIE [Delimitador nº 3] não pode estar em branco!"));
        if (l.Campo(4).trimmed().isEmpty())
            run.Registra(h + QStringLiteral("O campo NEO_NUMERO [Delimitador nº 4] não pode estar em branco!"));
        ++run.Contadores().Ignorados;
        return;
    }
    // The CNPJ comes from field 2 through DocumentoImportacao, not from DeclaranteLinha as for the
    // other item kinds.
    const QString cnpj = CorteImportacao(t, QStringLiteral("CAD_CNPJCPF"), DocumentoImportacao(l.Campo(2)));
    const QString serie = CorteImportacao(t, QStringLiteral("NEO_SERIE"), l.Campo(3).trimmed().toUpper());
    const int numero = InteiroOuZero(l.Campo(4));
    const TCondicoesNota nota{{QStringLiteral("CAD_CNPJCPF"), cnpj},
                              {QStringLiteral("NEO_SERIE"), serie},
                              {QStringLiteral("NEO_NUMERO"), numero}};
    // Existence is tested in the item table. So segueNota is asked only when the note already has
    // items, and a first item goes on whatever its note's fate.
    const bool existe = ExisteComCondicoes(run, t, nota);
    if (existe
        && segueNota(l, ChaveNFEntrada(cnpj, serie, numero), l.Prefixo() + QStringLiteral(" ] - [NFENTRADAITEM] "),
                     serie, numero))
        return;
    TQuery &q = run.Consulta(existe ? QStringLiteral("NFENTRADAITEM:U") : QStringLiteral("NFENTRADAITEM:I"));
    q.SetText(existe ? kAtualizaEntrada : kInsereEntrada);
    for (const auto &c : nota) q.ParamByName(c.first, c.second);
    // An insert takes the next NOI_CODSEQ for the note key; an update binds none.
    if (!existe) q.ParamByName(QStringLiteral("NOI_CODSEQ"), ProximoCodigo(run, t, QStringLiteral("NOI_CODSEQ"), nota));
    // Fields 5, 6 and 7 hold the goods description, the services description and the estimated
    // value; the two texts are cut to their columns.
    l.Marca(5, QStringLiteral("NOI_DESCBENSOBJETOS"));
    q.ParamByName(QStringLiteral("NOI_DESCBENSOBJETOS"), CorteImportacao(t, QStringLiteral("NOI_DESCBENSOBJETOS"), l.Campo(5)));
    l.Marca(6, QStringLiteral("NOI_DESCSERVICOS"));
    q.ParamByName(QStringLiteral("NOI_DESCSERVICOS"), CorteImportacao(t, QStringLiteral("NOI_DESCSERVICOS"), l.Campo(6)));
    l.Marca(7, QStringLiteral("NOI_VLRESTIMADO"));
    q.ParamByName(QStringLiteral("NOI_VLRESTIMADO"), NumeroImportacao(l.Campo(7)));
    q.ExecSQL();
    ++(existe ? run.Contadores().Atualizados : run.Contadores().Inseridos);
}

void RegistraImportadoresItens(TRegistroImportacao &r) {
    // Each entry gives two record codes, the target table and the line importer. The last member
    // is left empty here, while the note header registrations pass a validator there.
    r.Registra({QStringLiteral("EI"), QStringLiteral("21"), QStringLiteral("NFEMITIDAITENS"), InsereItensEmitidos20, {}});
    r.Registra({QStringLiteral("RI"), QStringLiteral("31"), QStringLiteral("NFRECEBIDAITENS"), InsereItensRecebidos20, {}});
    r.Registra({QStringLiteral("NI"), QStringLiteral("41"), QStringLiteral("NFENTRADAITENS"), InsereItensEntrada20, {}});
}
