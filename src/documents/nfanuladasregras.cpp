/*
 * Holds the rules for cancelled and lost notes: the message texts, the single-note save checks,
 * the look-ups of an issued note and of a stored protocol, and the range cancellation. For a
 * range, VerificaIntervalo checks the boxes and ConfirmacaoIntervalo builds the question for a
 * large range. CancelaIntervaloNotas then inserts each free number inside one transaction or
 * savepoint, skipping numbers already cancelled or issued, and returns both lists.
 */
#include "nfanuladasregras.h"
#include "nfemitidasregras.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/support/formats.h"
#include <QSet>

namespace msgNFA {
const QString ObrigContribuinte = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF");
const QString ObrigSerie = QStringLiteral("Obrigatório o preenchimento do campo:\rSérie");
const QString ObrigNumero = QStringLiteral("Obrigatório o preenchimento do campo:\rNº da Nota");
const QString ObrigDataCancelamento = QStringLiteral("Obrigatório o preenchimento do campo:\rData Cancelamento");
const QString ExisteEmitida = QStringLiteral("Para poder Cancelar esta Nota é necessário excluir a NF Emitida com a Série ");
const QString AlterarTransmitida = QStringLiteral(
    "Nota Fiscal Cancelada/Extraviada já transmitida com sucesso!\r\nDeseja realmente alterar o registro?\r\n"
    "Caso deseje alterar as informações você deverá retransmitir o registro alterado.");
const QString ExcluirTransmitida = QStringLiteral(
    "Nota Fiscal Anulada já transmitida com sucesso!\r\nDeseja realmente Excluir o registro?\r\n"
    "Caso deseje Excluir as informações você deverá retransmitir o novo registro.");
const QString SoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes.");
const QString InformeNota = QStringLiteral("Necessário Informar Contribuinte, Série e Nº da Nota!");
const QString ObrigNotaInicial = QStringLiteral("Obrigatório o preenchimento do campo:\rNota Inicial");
const QString ObrigNotaFinal = QStringLiteral("Obrigatório o preenchimento do campo:\rNota Final");
const QString InicialMaior = QStringLiteral(
    "           Nº Nota Inicial é maior que Nº Nota Final!\r"
    "Insira um Nº da Nota Inicial menor que o Nº da Nota Final");
const QString JaExistem = QStringLiteral("As Notas com Nº: ");
const QString Sucesso = QStringLiteral("Cancelamento de Notas Efetuado com Sucesso!");
const QString Caption = QStringLiteral("|::.. Notas Fiscais Canceladas");
const QString CaptionIntervalo = QStringLiteral("Cancela Intervalo de Notas - Modelo [");
const QString Interrompido = QStringLiteral(
    "Cancelamento do intervalo interrompido pelo usuário!\r\nNenhuma nota do intervalo foi gravada.");
const QString Gravando = QStringLiteral("Gravando as notas do intervalo...");
const QString Desfazendo = QStringLiteral("Desfazendo as notas já gravadas do intervalo...");
} // namespace msgNFA

namespace {
bool numeroIntervalo(const QString &texto, qlonglong &n) {
    bool ok = false;
    n = texto.trimmed().toLongLong(&ok);
    // Accepts 0 to 999999999 after trimming: " 15 " gives 15, while "12a" and "-3" fail.
    return ok && n >= 0 && n <= 999999999;
}
// Invalid dates and any date up to 1899-12-30 count as not filled.
bool dataValida(const QDate &d) { return d.isValid() && d > QDate(1899, 12, 30); }

// The numbers of the range present in a table of the taxpayer's series.
QSet<qlonglong> presentes(TConexao *db, const QString &tabela, const QString &prefixo, const TIntervaloNotas &i,
                          qlonglong ini, qlonglong fim) {
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT %1_NUMERONF FROM %2").arg(prefixo, tabela)
          << QStringLiteral("WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND %1_SERIE = :SERIE").arg(prefixo)
          << QStringLiteral("  AND %1_NUMERONF BETWEEN :INI AND :FIM").arg(prefixo);
    q.ParamByName("CAD_CNPJCPF", i.contribuinte);
    q.ParamByName("SERIE", i.serie.trimmed());
    q.ParamByName("INI", ini);
    q.ParamByName("FIM", fim);
    q.Open();
    QSet<qlonglong> s;
    // Column 0 is the number; a set makes the per-number tests in the range loop cheap.
    for (; !q.Eof(); q.Next()) s.insert(q.Field(0).toLongLong());
    return s;
}
} // namespace

std::optional<TFalhaNFA> VerificaGravacaoNFAnulada(const TTelaNFAnulada &t, TConexao *db) {
    // Every failure here carries true as its third field; among the range checks, only the order
    // check passes false.
    auto falha = [](const QString &m, TFocoNFA f) { return std::optional<TFalhaNFA>(TFalhaNFA{m, f, true}); };
    if (t.contribuinte.trimmed().isEmpty()) return falha(msgNFA::ObrigContribuinte, TFocoNFA::Contribuinte);
    if (t.serie.trimmed().isEmpty()) return falha(msgNFA::ObrigSerie, TFocoNFA::Serie);
    if (t.numero.trimmed().isEmpty()) return falha(msgNFA::ObrigNumero, TFocoNFA::Numero);
    if (!dataValida(t.cancelamento)) return falha(msgNFA::ObrigDataCancelamento, TFocoNFA::DataCancelamento);
    // An issued note with the same taxpayer, series and number blocks the cancellation; the
    // message names all three and moves no focus.
    if (ExisteNFEmitida(t.contribuinte, t.serie, t.numero, db))
        return falha(msgNFA::ExisteEmitida + t.serie + "\r\n" + "Nº " + t.numero + " e CNPJ/CPF do Contribuinte " +
                         t.contribuinte,
                     TFocoNFA::Nenhum);
    return std::nullopt;
}

bool ExisteNFEmitida(const QString &cnpj, const QString &serie, const QString &numero, TConexao *db) {
    qlonglong n;
    // An invalid key answers false without querying.
    if (!ChaveNotaValida(serie, numero, n)) return false;
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM NFEMITIDA"
          << "WHERE NFE_NUMERONF = :NFE_NUMERONF AND NFE_SERIE = :NFE_SERIE AND CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("NFE_NUMERONF", n);
    q.ParamByName("NFE_SERIE", serie.trimmed());
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.Open();
    // COUNT(*) always returns one row, so the field is read without an Eof test.
    return q.Field(0).toLongLong() > 0;
}

std::optional<QString> ProtocoloNotaAnulada(const QString &cnpj, const QString &serie, const QString &numero,
                                            TConexao *db) {
    const bool comNumero = !numero.trimmed().isEmpty();
    qlonglong n = 0;
    // Without a number, "0" serves only to validate the series. The query then matches any number
    // in that series and returns the protocol of the first row read.
    if (cnpj.trimmed().isEmpty() || !ChaveNotaValida(serie, comNumero ? numero : QStringLiteral("0"), n))
        return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT PTL_PROTOCOLORECEB FROM NFANULADA"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFA_SERIE = :NFA_SERIE";
    if (comNumero) q.SQL << "  AND NFA_NUMERONF = :NFA_NUMERONF";
    q.ParamByName("CAD_CNPJCPF", cnpj.trimmed());
    q.ParamByName("NFA_SERIE", serie.trimmed());
    if (comNumero) q.ParamByName("NFA_NUMERONF", n);
    q.Open();
    if (q.Eof()) return std::nullopt;
    // Unlike ProtocoloAnual, the protocol is returned untrimmed, so a blank one comes back as " ".
    return q.AsString("PTL_PROTOCOLORECEB");
}

QString TResultadoIntervalo::ListaExistentes() const {
    QStringList l;
    // Numbers join in the order they were recorded, which is ascending: "11 - 14".
    for (qlonglong n : existentes) l << QString::number(n);
    return l.join(QStringLiteral(" - "));
}

std::optional<TFalhaNFA> VerificaIntervalo(const TIntervaloNotas &i) {
    qlonglong ini = 0, fim = 0;
    if (!numeroIntervalo(i.notaInicial, ini)) return TFalhaNFA{msgNFA::ObrigNotaInicial, TFocoNFA::NotaInicial, true};
    // An end that is no number would otherwise end the run half-way.
    if (!numeroIntervalo(i.notaFinal, fim)) return TFalhaNFA{msgNFA::ObrigNotaFinal, TFocoNFA::NotaFinal, true};
    // Checked only after both bounds parse, so 20 to 10 reports the order, not a missing field.
    if (fim < ini) return TFalhaNFA{msgNFA::InicialMaior, TFocoNFA::NotaFinal, false};
    if (!dataValida(i.cancelamento))
        return TFalhaNFA{msgNFA::ObrigDataCancelamento, TFocoNFA::DataCancelamento, true};
    return std::nullopt;
}

QString ConfirmacaoIntervalo(const TIntervaloNotas &i) {
    const qlonglong ini = i.notaInicial.trimmed().toLongLong(), fim = i.notaFinal.trimmed().toLongLong();
    const qlonglong n = fim - ini + 1;
    // Ranges of up to IntervaloSemConfirmacao notes need no question: 1 to 10 is 10 notes.
    if (n <= IntervaloSemConfirmacao) return {};
    return QStringLiteral("O intervalo informado tem ") + Formats::FormatFloat(QStringLiteral("#,##0"), double(n)) +
           QStringLiteral(" notas (Nº ") + QString::number(ini) + QStringLiteral(" a ") + QString::number(fim) +
           QStringLiteral(").\r\nDeseja realmente cancelar todas elas?");
}

TResultadoIntervalo CancelaIntervaloNotas(const TIntervaloNotas &i, TConexao *db,
                                          const std::function<void(qlonglong)> &progresso,
                                          const std::function<void(qlonglong)> &desfazendo) {
    // A null connection falls back to the program's default connection.
    TConexao *c = db ? db : GetDatabase();
    const qlonglong ini = i.notaInicial.trimmed().toLongLong(), fim = i.notaFinal.trimmed().toLongLong();
    const QString serie = i.serie.trimmed();
    const QString tipo = i.extraviada ? EXTRAVIADA : CANCELADA;
    const QDateTime data(i.cancelamento, QTime());
    const QString ponto = QStringLiteral("CANCELA_INTERVALO");
    // A fresh transaction is opened when none is running; inside a caller's transaction a
    // savepoint is used instead, so a failure undoes only the range.
    const bool propria = !c->InTransaction();
    // Starts at ini - 1, so a failure before the first number reports no progress.
    qlonglong ultimo = ini - 1;   // the last number gone through
    if (propria) c->StartTransaction();
    else c->Savepoint(ponto);
    TResultadoIntervalo r;
    try {
        // Read once for the range: the transaction keeps them as they are.
        const QSet<qlonglong> anuladas = presentes(c, QStringLiteral("NFANULADA"), QStringLiteral("NFA"), i, ini, fim);
        const QSet<qlonglong> emitidas = presentes(c, QStringLiteral("NFEMITIDA"), QStringLiteral("NFE"), i, ini, fim);
        // One statement prepared once; only the number changes from row to row.
        TQuery q(c);
        q.SetReutilizaPreparo(true);
        q.SQL << "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO,"
              << "  NFA_DTANULACAO, NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF)"
              << "VALUES (:CAD_CNPJCPF, :USU_CODIGO, :NFA_SERIE, :NFA_NUMERONF, :NFA_TIPOANULACAO,"
              << "  :NFA_DTANULACAO, :NFA_OBSERVACAO, :PTL_PROTOCOLORECEB, :BD_INTREF)";
        q.ParamByName("CAD_CNPJCPF", i.contribuinte);
        q.ParamByName("USU_CODIGO", i.usuario);
        q.ParamByName("NFA_SERIE", serie);
        // A first binding so the statement is complete when prepared; the loop rebinds only the
        // number.
        q.ParamByName("NFA_NUMERONF", ini);
        q.ParamByName("NFA_TIPOANULACAO", tipo);
        q.ParamByName("NFA_DTANULACAO", data);
        q.ParamByName("NFA_OBSERVACAO", i.observacao);
        // Not-null column; a blank protocol is a month not transmitted.
        q.ParamByName("PTL_PROTOCOLORECEB", QStringLiteral(" "));
        q.ParamByName("BD_INTREF", 0);
        for (qlonglong n = ini; n <= fim; ++n) {
            // A number present in either table is listed and skipped: in a range of 10 to 13 with
            // 11 issued, 10, 12 and 13 are inserted and 11 is listed.
            if (anuladas.contains(n) || emitidas.contains(n)) {
                r.existentes << n;
            } else {
                q.ParamByName("NFA_NUMERONF", n);
                q.ExecSQL();
                r.inseridas << n;
            }
            ultimo = n;
            // Reported after each number, inserted or skipped, so progress covers the whole range.
            if (progresso) progresso(n);
        }
        // Commit or release only after every number went through; nothing is kept partially.
        if (propria) c->Commit();
        else c->ReleaseSavepoint(ponto);
    } catch (...) {
        // One rollback undoes the whole range (the engine drops a large
        // transaction at once); the caller shows it is being undone meanwhile.
        if (desfazendo) desfazendo(ultimo);
        if (propria) {
            if (c->InTransaction()) c->Rollback();
        } else {
            c->RollbackToSavepoint(ponto);
        }
        // The second call, with ini - 1, signals that nothing of the range remains.
        if (desfazendo) desfazendo(ini - 1);
        // The error reaches the caller only after the rollback has run.
        throw;
    }
    return r;
}
