/*
 * Lists a taxpayer's received notes of one month with their retention receipts, creates
 * provisional receipt rows for the notes marked to send, transmits each one through the exchange
 * and stores the receipt number the server returns. It can also give marked receipts new numbers
 * so they can be reissued. BuscaNotas fills Notas, and the caller marks rows through Enviar;
 * GeraRecibos and ReemiteRecibos then act only on rows marked "S". Every query runs on one
 * connection, either the given one or the exchange's principal. Most failures are shown through
 * the prompt service, but a failing number update in envia propagates.
 */
#include "reciboretencao.h"
#include "cityhallexchange.h"
#include "leitorpacote.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QDate>
#include <utility>

namespace {

const char *const MsgSemContribuinte = "É necessário informar um Contribuinte!";
const char *const MsgErroTransacao = "Erro ao executar a transação!\r\nErro:";
const char *const MsgProblemasServidor = "Problemas no servidor!";
const char *const MsgReemitir = "Selecione as notas que você deseja reeviar.\r\nDepois clique em Gerar Recibo para "
                                "reenviar as notas selecionadas!";
const char *const MsgErroReemitir = "Ocorreu um erro ao tentar reenviar as notas!\r\n";

// Built once, on first use, and used by every send for which the exchange gives no dictionary.
const TDicionarioClass &dicionarioPadrao() {
    static const TDicionarioBase d;
    return d;
}

// The note's key in RECIBORETENCAO, whose note number is text.
const char *const ChaveRecibo =
    "CAD_CNPJCPF = :CAD_CNPJCPF AND NFR_SERIE = :NFR_SERIE AND NFR_NUMERONF = :NFR_NUMERONF AND PDT_CNPJCPF = :PDT_CNPJCPF";

// Binds the receipt key with the note number as text, the form RECIBORETENCAO stores. Queries on
// the note tables therefore rebind NFR_NUMERONF as an integer after calling this.
void chave(TQuery &q, const TLinhaRecibo &l, const QString &cnpj) {
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("NFR_SERIE", l.Serie);
    q.ParamByName("NFR_NUMERONF", QString::number(l.NumeroNF));
    q.ParamByName("PDT_CNPJCPF", l.PdtCnpjCpf);
}

} // namespace

// A null db falls back to the exchange's principal connection.
TReciboRetencao::TReciboRetencao(CityHallExchange &troca, TConexao *db)
    : m_troca(troca), m_db(db ? db : troca.Principal()) {}

TReciboRetencao::Busca TReciboRetencao::BuscaNotas() {
    if (CnpjCpf.trimmed().isEmpty()) {
        prompt().information(QString::fromUtf8(MsgSemContribuinte));
        return Busca::SemContribuinte;
    }
    // The month runs from day 1 to its last day. For example, month 2 of 2024 gives 2024-02-01 to
    // 2024-02-29 through daysInMonth.
    const QDate ini(Ano, Mes, 1);
    TQuery q(m_db);
    // The receipt join casts the note's integer number to text to match RECIBORETENCAO. Rows come
    // out ordered by receipt number, then issuer, series and note.
    q.SQL << "SELECT DISTINCT NFR.CAD_CNPJCPF, NFR.NFR_SERIE, NFR.NFR_NUMERONF, NFR.PDT_CNPJCPF, CAD.CAD_RAZSOCIAL,"
          << "  RRT.RRT_NUMERO"
          << "FROM NFRECEBIDA NFR"
          << "LEFT JOIN CADASTRO CAD ON CAD.CAD_CNPJCPF = NFR.PDT_CNPJCPF"
          << "LEFT JOIN RECIBORETENCAO RRT ON RRT.CAD_CNPJCPF = NFR.CAD_CNPJCPF AND RRT.NFR_SERIE = NFR.NFR_SERIE AND"
          << "  RRT.NFR_NUMERONF = CAST(NFR.NFR_NUMERONF AS VARCHAR(12)) AND RRT.PDT_CNPJCPF = NFR.PDT_CNPJCPF"
          << "WHERE NFR.CAD_CNPJCPF = :CAD_CNPJCPF AND NFR.NFR_DTEMISSAO BETWEEN :INICIO AND :FIM"
          << "ORDER BY RRT.RRT_NUMERO, NFR.PDT_CNPJCPF, NFR.NFR_SERIE, NFR.NFR_NUMERONF";
    q.ParamByName("CAD_CNPJCPF", CnpjCpf.trimmed());
    q.ParamByName("INICIO", ini);
    q.ParamByName("FIM", QDate(Ano, Mes, ini.daysInMonth()));
    q.Open();
    Notas.clear();
    for (; !q.Eof(); q.Next()) {
        TLinhaRecibo l;
        const int n = q.AsInteger("RRT_NUMERO");
        // Only a receipt number above zero counts as sent. A row numbered -3, say, is listed as
        // Numero 0 with the not-sent status.
        l.Numero = n > 0 ? n : 0;
        l.Status = n > 0 ? StatusEnviado() : StatusNaoEnviado();
        l.PdtCnpjCpf = q.AsString("PDT_CNPJCPF").trimmed();
        l.RazSocial = q.AsString("CAD_RAZSOCIAL");
        l.Serie = q.AsString("NFR_SERIE");
        l.NumeroNF = q.AsLargeInt("NFR_NUMERONF");
        l.CadCnpjCpf = q.AsString("CAD_CNPJCPF").trimmed();
        Notas << l;
    }
    if (Notas.isEmpty()) {
        prompt().information("Contribuinte com a Inscrição " + CnpjCpf + " não tem nenhuma Nota Recebida neste Mês!");
        return Busca::SemNotas;
    }
    return Busca::Listadas;
}

// True when any receipt row exists for the note's key, whatever its number.
bool TReciboRetencao::temRecibo(const TLinhaRecibo &l) {
    TQuery c(m_db);
    c.SetText(QString("SELECT COUNT(*) AS N FROM RECIBORETENCAO WHERE ") + ChaveRecibo);
    chave(c, l, CnpjCpf.trimmed());
    c.Open();
    return c.AsInteger("N") > 0;
}

void TReciboRetencao::criaProvisorio(const TLinhaRecibo &l) {
    if (temRecibo(l)) return;
    try {
        // Each provisional receipt commits by itself: a failure undoes only its own row.
        bool primeira = true;
        // The callback receives the number to insert. On any run after the first, it checks again
        // and inserts nothing if the note got a receipt in the meantime.
        InsereComProximoCodigo("RECIBORETENCAO", "RRT_NUMERO", [&](int numero) {
            // Refused because another user numbered this same note meanwhile: his receipt serves.
            if (!std::exchange(primeira, false) && temRecibo(l)) return;
            TQuery q(m_db);
            q.SQL << "INSERT INTO RECIBORETENCAO (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, PDT_CNPJCPF, RRT_NUMERO, RRT_DATA,"
                  << "  RRT_CANCELADO, PTL_PROTOCOLORECEB)"
                  << "VALUES (:CAD_CNPJCPF, :NFR_SERIE, :NFR_NUMERONF, :PDT_CNPJCPF, :RRT_NUMERO, :RRT_DATA, 'N', '0')";
            chave(q, l, CnpjCpf.trimmed());
            q.ParamByName("RRT_NUMERO", numero);
            q.ParamByName("RRT_DATA", QDate::currentDate());
            q.ExecSQL();
        }, {}, m_db, true);
    } catch (const Exception &e) {
        // The error is shown, not rethrown, so GeraRecibos goes on with the next marked note.
        prompt().error(QString::fromUtf8(MsgErroTransacao) + e.Message());
    }
}

void TReciboRetencao::envia(TLinhaRecibo &l) {
    const TDicionarioClass &dic = m_troca.Dicionario ? *m_troca.Dicionario : dicionarioPadrao();
    const QString cnpj = CnpjCpf.trimmed();
    TMemTable recibos = DatasetVazio(dic, "RECIBORETENCAO");
    TMemTable nota = DatasetVazio(dic, "NFRECEBIDA");
    TMemTable itens = DatasetVazio(dic, "NFRECEBIDAITENS");
    {
        TQuery q(m_db);
        // Only receipt rows numbered zero or below are loaded, so a note whose receipt already has
        // a positive number sends an empty receipt dataset.
        q.SetText(QString("SELECT * FROM RECIBORETENCAO WHERE ") + ChaveRecibo + " AND RRT_NUMERO <= 0");
        chave(q, l, cnpj);
        q.Open();
        recibos.CarregaDe(q);
    }
    // The note and its items, by the note's integer number.
    const auto carrega = [&](TMemTable &t, const char *tabela) {
        TQuery q(m_db);
        q.SetText(QString("SELECT * FROM ") + tabela + " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFR_SERIE = :NFR_SERIE AND "
                  "NFR_NUMERONF = :NFR_NUMERONF AND PDT_CNPJCPF = :PDT_CNPJCPF");
        chave(q, l, cnpj);
        q.ParamByName("NFR_NUMERONF", l.NumeroNF);
        q.Open();
        t.CarregaDe(q);
    };
    // Without such a receipt the note dataset stays empty, while the items are always loaded.
    if (recibos.QtLinhas() > 0) carrega(nota, "NFRECEBIDA");
    carrega(itens, "NFRECEBIDAITENS");
    TContextoEnvio ctx;
    ctx.Mes = Mes;
    ctx.Ano = Ano;
    // Receipts are never part of a complementary declaration.
    ctx.GeraGuiaComplementar = QStringLiteral("N");
    {
        TQuery c(m_db);
        c.SetText("SELECT * FROM CONTADOR");
        c.Open();
        if (!c.Eof()) {
            ctx.CRCContador = c.AsString("CTD_CODIGOCRC");
            ctx.CNPJContador = c.AsString("CTD_CNPJCPF");
            ctx.EmailContador = c.AsString("CTD_EMAIL");
        }
    }
    // The row shows what its own exchange said, never an earlier note's status.
    m_troca.ProximoNumRecibo = 0;
    m_troca.FStatusEnvio.clear();
    m_troca.GeraArquivoXml(cnpj, {&recibos, &nota, &itens}, {"RECIBORETENCAO", "NFRECEBIDA", "NFRECEBIDAITENS"}, true,
                           QString(), QString(), kTipoReciboRetencao, 0, ctx);
    // On a transport error the row takes the exchange's status and the stored receipt is left
    // untouched.
    if (m_troca.FErroEnvio) {
        l.Status = m_troca.FStatusEnvio;
        prompt().error(QString::fromUtf8(MsgProblemasServidor));
        return;
    }
    // When the server gave no number, the row shows the send status, or else the server's message.
    // If both are blank, the row keeps its previous status.
    if (m_troca.ProximoNumRecibo == 0) {
        const QString s = !m_troca.FStatusEnvio.trimmed().isEmpty() ? m_troca.FStatusEnvio : m_troca.FMensagemServidor;
        if (!s.trimmed().isEmpty()) l.Status = s;
        return;
    }
    // A row that already had a number keeps it, and that number is what gets written back below.
    if (l.Numero == 0) {
        l.Numero = m_troca.ProximoNumRecibo;
        l.Status = StatusEnviado();
    }
    // A note numbered 0 stores nothing.
    if (l.NumeroNF == 0) return;
    EmTransacao(*m_db, [&] {
        TQuery q(m_db);
        q.SetText(QString("UPDATE RECIBORETENCAO SET RRT_NUMERO = :RRT_NUMERO WHERE ") + ChaveRecibo);
        chave(q, l, cnpj);
        q.ParamByName("RRT_NUMERO", l.Numero);
        q.ExecSQL();
    });
}

// Every provisional receipt is created before the first send. Progress then counts each row,
// marked or not; for example, 3 notes report (0,3), (1,3), (2,3) and (3,3).
void TReciboRetencao::GeraRecibos(const std::function<void(int, int)> &progresso) {
    for (const TLinhaRecibo &l : Notas)
        if (l.Enviar == QLatin1String("S")) criaProvisorio(l);
    const int total = int(Notas.size());
    if (progresso) progresso(0, total);
    for (int i = 0; i < total; ++i) {
        if (Notas[i].Enviar == QLatin1String("S")) envia(Notas[i]);
        if (progresso) progresso(i + 1, total);
    }
}

void TReciboRetencao::ReemiteRecibos() {
    try {
        // All renumberings share one transaction. Each row is matched on its current number as
        // well as its key, using the row's own CadCnpjCpf, so a receipt renumbered elsewhere is
        // not changed.
        EmTransacao(*m_db, [&] {
            for (const TLinhaRecibo &l : Notas) {
                if (l.Enviar != QLatin1String("S") || l.Numero == 0) continue;
                TQuery q(m_db);
                q.SetText(QString("UPDATE RECIBORETENCAO SET RRT_NUMERO = :NOVO WHERE ") + ChaveRecibo +
                          " AND RRT_NUMERO = :RRT_NUMERO");
                chave(q, l, l.CadCnpjCpf);
                // A fresh code is drawn for every row, so two reissued receipts never share a
                // number.
                q.ParamByName("NOVO", GeraProximoCodigo("RECIBORETENCAO", "RRT_NUMERO", {}, true, m_db));
                q.ParamByName("RRT_NUMERO", l.Numero);
                q.ExecSQL();
            }
        });
        // The list is read again so the rows show their new numbers before the user marks them for
        // sending.
        BuscaNotas();
        prompt().information(QString::fromUtf8(MsgReemitir));
    } catch (const Exception &e) {
        prompt().error(QString::fromUtf8(MsgErroReemitir) + e.Message());
    }
}
